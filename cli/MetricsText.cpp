/*
 * Builds the metrics text in one growing buffer; calls chain, and a family's lines must be
 * appended before its samples.
 */
#include "MetricsText.h"

namespace {

// Label values escape backslash, double quote and line feed, as the format asks.
QByteArray labelValue(const QString& value)
{
    QByteArray out;
    for (const char c : value.toUtf8()) {
        if (c == '\\' || c == '"')
            out += '\\';
        // A raw line feed would end the sample's line in the middle of the label.
        if (c == '\n') {
            out += "\\n";
            continue;
        }
        out += c;
    }
    return out;
}

} // namespace

MetricsText& MetricsText::family(const QByteArray& name, const QByteArray& type, const QByteArray& help)
{
    m_text += "# HELP " + name + ' ' + help + "\n# TYPE " + name + ' ' + type + '\n';
    return *this;
}

MetricsText& MetricsText::sample(const QByteArray& name, double value, const Labels& labels)
{
    m_text += name;
    if (!labels.isEmpty()) {
        m_text += '{';
        for (qsizetype i = 0; i < labels.size(); ++i)
            m_text += (i ? "," : "") + labels[i].first + "=\"" + labelValue(labels[i].second) + '"';
        m_text += '}';
    }
    // Fifteen significant digits keep large counts whole: 1234567 is written in full, where six
    // digits would give 1.23457e+06.
    m_text += ' ' + QByteArray::number(value, 'g', 15) + '\n';
    return *this;
}
