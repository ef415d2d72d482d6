#pragma once
// The Prometheus text exposition format (version 0.0.4): each family once with its HELP and
// TYPE lines, then its samples. A new figure is one more family() and sample() in the caller.

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QPair>
#include <QtCore/QString>

class MetricsText {
public:
    using Labels = QList<QPair<QByteArray, QString>>;

    // type: "counter" or "gauge".
    MetricsText& family(const QByteArray& name, const QByteArray& type, const QByteArray& help);
    MetricsText& sample(const QByteArray& name, double value, const Labels& labels = {});

    const QByteArray& text() const { return m_text; }

private:
    QByteArray m_text;
};
