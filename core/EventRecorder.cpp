#include "EventRecorder.h"

#include "modDataHandling.h"

QString EventRecorder::text(const QByteArray& bytes) const
{
    return modDataHandling::ServerText(bytes);
}

QStringList EventRecorder::packet(quint8 id, const QByteArray& data, bool) const
{
    return {QString::number(id, 16), QString::fromLatin1(data.toHex(' '))};
}

void EventRecorder::recordUserEvent(const char* event, const QByteArray& username, qint32 ping, qint32 flags, const QByteArray& message)
{
    record(event, {text(username), QString::number(ping), QString::number(flags), text(message)});
}

void EventRecorder::Initialize(tavrix::IBot&) { record("Initialize", {}); }
void EventRecorder::Terminate() { record("Terminate", {}); }
void EventRecorder::OnPacketReceive(quint8& ID, QByteArray& Data) { record("OnPacketReceive", packet(ID, Data, false)); }
void EventRecorder::OnPacketSent(quint8& ID, QByteArray& Data) { record("OnPacketSent", packet(ID, Data, true)); }
void EventRecorder::OnConnecting() { record("OnConnecting", {}); }
void EventRecorder::OnConnected() { record("OnConnected", {}); }
void EventRecorder::OnDisconnect() { record("OnDisconnect", {}); }
void EventRecorder::OnSocketError(qint16& Number, QString& Description) { record("OnSocketError", {QString::number(Number), Description}); }
void EventRecorder::OnProxyConnect() { record("OnProxyConnect", {}); }
void EventRecorder::OnProxyGranted() { record("OnProxyGranted", {}); }
void EventRecorder::OnProxyAuth() { record("OnProxyAuth", {}); }
void EventRecorder::OnProxyRejected(quint8& code) { record("OnProxyRejected", {QString::number(code)}); }
void EventRecorder::OnProblem(tavrix::Problem& Err, QByteArray& Info) { record("OnProblem", {QString::number(Err), text(Info)}); }
void EventRecorder::OnUserTalk(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message) { recordUserEvent("OnUserTalk", Username, Ping, Flags, Message); }
void EventRecorder::OnUserEmote(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message) { recordUserEvent("OnUserEmote", Username, Ping, Flags, Message); }
void EventRecorder::OnUserWhisperTo(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message) { recordUserEvent("OnUserWhisperTo", Username, Ping, Flags, Message); }
void EventRecorder::OnUserWhisperFrom(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message) { recordUserEvent("OnUserWhisperFrom", Username, Ping, Flags, Message); }
void EventRecorder::OnUserPresent(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring) { recordUserEvent("OnUserPresent", Username, Ping, Flags, Statstring); }
void EventRecorder::OnUserJoin(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring) { recordUserEvent("OnUserJoin", Username, Ping, Flags, Statstring); }
void EventRecorder::OnUserFlags(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring) { recordUserEvent("OnUserFlags", Username, Ping, Flags, Statstring); }
void EventRecorder::OnUserLeave(QByteArray& Username, qint32& Flags) { record("OnUserLeave", {text(Username), QString::number(Flags)}); }
void EventRecorder::OnChannel(QByteArray& Channel, qint32& Flags) { record("OnChannel", {text(Channel), QString::number(Flags)}); }
void EventRecorder::OnChannelFull() { record("OnChannelFull", {}); }
void EventRecorder::OnChannelEmpty() { record("OnChannelEmpty", {}); }
void EventRecorder::OnChannelRestricted() { record("OnChannelRestricted", {}); }
void EventRecorder::OnBroadcast(QByteArray& Username, QByteArray& Message) { record("OnBroadcast", {text(Username), text(Message)}); }
void EventRecorder::OnInformation(QByteArray& Message) { record("OnInformation", {text(Message)}); }
void EventRecorder::OnError(QByteArray& Message) { record("OnError", {text(Message)}); }
void EventRecorder::OnSendText(QByteArray& Message) { record("OnSendText", {text(Message)}); }
