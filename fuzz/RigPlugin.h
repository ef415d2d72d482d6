#pragma once
// The plug-in a fuzz rig attaches: every event written down as text, in order, except the
// bot's own sends (they carry random tokens); a received packet is told by its identifier,
// length and a hash of its payload, which is as exact for comparing runs and costs far less
// than writing the payload out.

#include "EventRecorder.h"

class RigPlugin final : public EventRecorder {
public:
    QStringList events;

    void record(const char* event, const QStringList& args) override;
    void OnPacketSent(quint8&, QByteArray&) override {}

protected:
    QStringList packet(quint8 id, const QByteArray& data, bool sent) const override;
};
