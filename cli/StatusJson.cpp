#include "StatusJson.h"

#include "clsBot.h"
#include "modDataHandling.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

#include <numeric>

namespace {

// The bot's colour, 0xBBGGRR, as CSS writes it.
QString cssColour(qint32 color)
{
    return QStringLiteral("#%1%2%3")
        .arg(color & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((color >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((color >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

void appendString(QByteArray& out, const QString& text)
{
    out += '"';
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (quint8(c) < 0x20) {
            out += "\\u00";
            out += "0123456789abcdef"[quint8(c) >> 4];
            out += "0123456789abcdef"[quint8(c) & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

void appendBot(QByteArray& out, const BotStates& states, int row)
{
    clsBot& bot = *states.bots()[row];
    out += "{\"row\":" + QByteArray::number(row) + ",\"profile\":";
    appendString(out, bot.Profile());
    out += ",\"state\":\"" + BotStates::Name(states.state(row)).toLatin1() + "\",\"status\":";
    appendString(out, bot.StatusText());
    out += ",\"colour\":\"" + cssColour(bot.StatusColor()).toLatin1() + "\",\"channel\":";
    appendString(out, modDataHandling::ServerText(bot.Info().Channel));
    out += ",\"since\":" + QByteArray::number(states.since(row)) + '}';
}

QByteArray counts(const BotStates& states)
{
    QByteArray out = "{";
    for (int i = 0; i < BotStates::StateCount; ++i)
        out += (i ? ",\"" : "\"") + BotStates::Name(BotStates::State(i)).toLatin1() + "\":" + QByteArray::number(states.counts()[size_t(i)]);
    return out + '}';
}

} // namespace

QByteArray StatusJson::Bots(const BotStates& states, const QList<int>& rows)
{
    QByteArray out = "[";
    out.reserve(rows.size() * 160);
    for (const int row : rows) {
        if (out.size() > 1)
            out += ',';
        appendBot(out, states, row);
    }
    return out + ']';
}

QList<int> StatusJson::AllRows(const BotStates& states)
{
    QList<int> rows(states.bots().size());
    std::iota(rows.begin(), rows.end(), 0);
    return rows;
}

QByteArray StatusJson::LiveMessage(const BotStates& states, const char* type, const QByteArray& bots)
{
    return "{\"type\":\"" + QByteArray(type) + "\",\"now\":" + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ",\"counts\":" + counts(states)
        + ",\"bots\":" + bots + '}';
}
