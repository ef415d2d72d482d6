#pragma once
// An in-process plug-in that prints every event of one bot as a line "PROFILE: OnEvent args".

#include "EventRecorder.h"

#include <functional>

class EventPrinter final : public EventRecorder {
public:
    using Sink = std::function<void(const QString& line)>;

    EventPrinter(QString profile, Sink sink);

    void record(const char* event, const QStringList& args) override;

protected:
    QStringList packet(quint8 id, const QByteArray& data, bool sent) const override;

private:
    QString m_profile;
    Sink m_sink;
};
