/*
 * Writes bot rows, state counts and feed messages as JSON by appending to byte arrays. A feed
 * message is put together in two steps: Bots() turns a list of rows into an array, and
 * LiveMessage() wraps that finished array with the time and the counts. Nothing is kept between
 * calls; all data is read from the BotStates passed in.
 */
#include "StatusJson.h"

#include "clsBot.h"
#include "modDataHandling.h"

#include <QtCore/QDateTime>
#include <QtCore/QString>

namespace {

// The colour of a profile another process runs: 0x808080, grey in any byte order.
constexpr qint32 kGrey = 0x808080;

// The bot's colour, 0xBBGGRR, as CSS writes it.
QString cssColour(qint32 color)
{
    // Red sits in the lowest byte, so the bytes are written from the low end up: 0x3366CC becomes
    // #cc6633. The zero padding keeps each part at two digits.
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
    clsBot& bot = *states.bot(row);
    const std::optional<NotStarted> notStarted = states.notStarted(row);
    out += "{\"row\":" + QByteArray::number(row) + ",\"profile\":";
    appendString(out, bot.Profile());
    out += ",\"state\":\"" + BotStates::Name(states.state(row)).toLatin1() + "\",\"status\":";
    appendString(out, notStarted ? QStringLiteral("Not started: ") + notStarted->text : bot.StatusText());
    if (notStarted)
        out += ",\"reason\":\"" + NotStarted::Label(notStarted->reason).toLatin1() + '"';
    // A profile another process runs is no fault of this one's: grey, as the window shows it.
    const qint32 colour = !notStarted ? bot.StatusColor() : notStarted->reason == NotStarted::Reason::Locked ? kGrey : tavrix::ColorRed;
    out += ",\"colour\":\"" + cssColour(colour).toLatin1() + "\",\"channel\":";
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
        // More than the opening bracket means a bot was already written, so a comma is due; no
        // rows at all give [].
        if (out.size() > 1)
            out += ',';
        appendBot(out, states, row);
    }
    return out + ']';
}

QList<int> StatusJson::AllRows(const BotStates& states)
{
    return states.rows();
}

QByteArray StatusJson::LiveMessage(const BotStates& states, const char* type, const QByteArray& bots)
{
    // The type and the bots go in unescaped, so the type must be a plain word and the bots
    // finished JSON.
    return "{\"type\":\"" + QByteArray(type) + "\",\"now\":" + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ",\"counts\":" + counts(states)
        + ",\"bots\":" + bots + '}';
}
