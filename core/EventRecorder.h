#pragma once
// A plug-in that turns every event into its name and its arguments as text, for whoever
// writes them down: the headless runner prints them, tests compare them.

#include <tavrix/TavrixPlugin.h>

#include <QtCore/QStringList>

class EventRecorder : public tavrix::IInterface {
public:
    // Called once for every event, with the arguments in the event's order.
    virtual void record(const char* event, const QStringList& args) = 0;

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

protected:
    // A server text as shown: UTF-8 where it is valid UTF-8, else Latin-1.
    virtual QString text(const QByteArray& bytes) const;
    // A packet's arguments: its identifier and its payload, both in hexadecimal.
    virtual QStringList packet(quint8 id, const QByteArray& data, bool sent) const;

private:
    void recordUserEvent(const char* event, const QByteArray& username, qint32 ping, qint32 flags, const QByteArray& message);
};
