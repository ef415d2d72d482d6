#pragma once
// An in-process plug-in that prints every event of one bot as a line "PROFILE: OnEvent args".

#include <tavrix/TavrixPlugin.h>

#include <QtCore/QStringList>

#include <functional>

class EventPrinter final : public tavrix::IInterface {
public:
    using Sink = std::function<void(const QString& line)>;

    EventPrinter(QString profile, Sink sink);

    void Initialize(tavrix::IBot& oAPI) override;
    void Terminate() override;
    void OnPacketReceive(quint8& ID, QByteArray& Data) override;
    void OnPacketSent(quint8& ID, QByteArray& Data) override;
    void OnConnecting() override;
    void OnConnected() override;
    void OnDisconnect() override;
    void OnSocketError(qint16& Number, QString& Description) override;
    void OnProxyConnect() override;
    void OnProxyGranted() override;
    void OnProxyAuth() override;
    void OnProxyRejected(quint8& code) override;
    void OnProblem(tavrix::Problem& Err, QByteArray& Info) override;
    void OnUserTalk(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message) override;
    void OnUserEmote(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message) override;
    void OnUserWhisperTo(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message) override;
    void OnUserWhisperFrom(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message) override;
    void OnUserPresent(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring) override;
    void OnUserJoin(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring) override;
    void OnUserLeave(QByteArray& Username, qint32& Flags) override;
    void OnUserFlags(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring) override;
    void OnChannel(QByteArray& Channel, qint32& Flags) override;
    void OnChannelFull() override;
    void OnChannelEmpty() override;
    void OnChannelRestricted() override;
    void OnBroadcast(QByteArray& Username, QByteArray& Message) override;
    void OnInformation(QByteArray& Message) override;
    void OnError(QByteArray& Message) override;
    void OnSendText(QByteArray& Message) override;

private:
    void print(const char* event, const QStringList& args = {});
    void printUserEvent(const char* event, const QByteArray& username, qint32 ping, qint32 flags, const QByteArray& text);

    QString m_profile;
    Sink m_sink;
};
