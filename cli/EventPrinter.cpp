#include "EventPrinter.h"

#include "modDataHandling.h"

using modDataHandling::ServerText;

namespace {

QString packet(quint8 id, const QByteArray& data)
{
    return QStringLiteral("0x%1 %2").arg(id, 2, 16, QLatin1Char('0')).arg(QString::fromLatin1(data.toHex(' ')));
}

} // namespace

EventPrinter::EventPrinter(QString profile, Sink sink)
    : m_profile(std::move(profile))
    , m_sink(std::move(sink))
{
}

void EventPrinter::print(const char* event, const QStringList& args)
{
    QString line = m_profile + QStringLiteral(": ") + QLatin1String(event);
    if (!args.isEmpty())
        line += QLatin1Char(' ') + args.join(QLatin1Char(' '));
    m_sink(line);
}

void EventPrinter::printUserEvent(const char* event, const QByteArray& username, qint32 ping, qint32 flags, const QByteArray& text)
{
    print(event, {ServerText(username), QString::number(ping), QString::number(flags), ServerText(text)});
}

void EventPrinter::Initialize(tavrix::IBot&) { print("Initialize"); }
void EventPrinter::Terminate() { print("Terminate"); }
void EventPrinter::OnPacketReceive(quint8& ID, QByteArray& Data) { print("OnPacketReceive", {packet(ID, Data)}); }
// What the bot sends carries password and CD-key hashes, so only its size is shown.
void EventPrinter::OnPacketSent(quint8& ID, QByteArray& Data)
{
    print("OnPacketSent", {QStringLiteral("0x%1 (%2 bytes)").arg(ID, 2, 16, QLatin1Char('0')).arg(Data.size())});
}
void EventPrinter::OnConnecting() { print("OnConnecting"); }
void EventPrinter::OnConnected() { print("OnConnected"); }
void EventPrinter::OnDisconnect() { print("OnDisconnect"); }
void EventPrinter::OnSocketError(qint16& Number, QString& Description) { print("OnSocketError", {QString::number(Number), Description}); }
void EventPrinter::OnProxyConnect() { print("OnProxyConnect"); }
void EventPrinter::OnProxyGranted() { print("OnProxyGranted"); }
void EventPrinter::OnProxyAuth() { print("OnProxyAuth"); }
void EventPrinter::OnProxyRejected(quint8& code) { print("OnProxyRejected", {QString::number(code)}); }
void EventPrinter::OnProblem(tavrix::Problem& Err, QByteArray& Info) { print("OnProblem", {QString::number(Err), ServerText(Info)}); }

void EventPrinter::OnUserTalk(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message) { printUserEvent("OnUserTalk", Username, Ping, Flags, Message); }
void EventPrinter::OnUserEmote(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message) { printUserEvent("OnUserEmote", Username, Ping, Flags, Message); }
void EventPrinter::OnUserWhisperTo(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message) { printUserEvent("OnUserWhisperTo", Username, Ping, Flags, Message); }
void EventPrinter::OnUserWhisperFrom(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message) { printUserEvent("OnUserWhisperFrom", Username, Ping, Flags, Message); }
void EventPrinter::OnUserPresent(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring) { printUserEvent("OnUserPresent", Username, Ping, Flags, Statstring); }
void EventPrinter::OnUserJoin(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring) { printUserEvent("OnUserJoin", Username, Ping, Flags, Statstring); }
void EventPrinter::OnUserFlags(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring) { printUserEvent("OnUserFlags", Username, Ping, Flags, Statstring); }
void EventPrinter::OnUserLeave(QByteArray& Username, qint32& Flags) { print("OnUserLeave", {ServerText(Username), QString::number(Flags)}); }
void EventPrinter::OnChannel(QByteArray& Channel, qint32& Flags) { print("OnChannel", {ServerText(Channel), QString::number(Flags)}); }
void EventPrinter::OnChannelFull() { print("OnChannelFull"); }
void EventPrinter::OnChannelEmpty() { print("OnChannelEmpty"); }
void EventPrinter::OnChannelRestricted() { print("OnChannelRestricted"); }
void EventPrinter::OnBroadcast(QByteArray& Username, QByteArray& Message) { print("OnBroadcast", {ServerText(Username), ServerText(Message)}); }
void EventPrinter::OnInformation(QByteArray& Message) { print("OnInformation", {ServerText(Message)}); }
void EventPrinter::OnError(QByteArray& Message) { print("OnError", {ServerText(Message)}); }
void EventPrinter::OnSendText(QByteArray& Message) { print("OnSendText", {ServerText(Message)}); }
