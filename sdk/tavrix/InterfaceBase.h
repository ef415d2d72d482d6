#pragma once
// A starting point for plug-ins: every event of the contract does nothing, Initialize keeps the
// bot and Terminate lets go of it. A plug-in overrides only the events it cares about.

#include <tavrix/TavrixPlugin.h>

namespace tavrix {

class InterfaceBase : public IInterface {
public:
    void Initialize(IBot& oAPI) override { m_bot = &oAPI; }
    void Terminate() override { m_bot = nullptr; }
    void OnPacketReceive(quint8&, QByteArray&) override {}
    void OnPacketSent(quint8&, QByteArray&) override {}
    void OnConnecting() override {}
    void OnConnected() override {}
    void OnDisconnect() override {}
    void OnSocketError(qint16&, QString&) override {}
    void OnProxyConnect() override {}
    void OnProxyGranted() override {}
    void OnProxyAuth() override {}
    void OnProxyRejected(quint8&) override {}
    void OnProblem(Problem&, QByteArray&) override {}
    void OnUserTalk(QByteArray&, qint32&, qint32&, QByteArray&) override {}
    void OnUserEmote(QByteArray&, qint32&, qint32&, QByteArray&) override {}
    void OnUserWhisperTo(QByteArray&, qint32&, qint32&, QByteArray&) override {}
    void OnUserWhisperFrom(QByteArray&, qint32&, qint32&, QByteArray&) override {}
    void OnUserPresent(QByteArray&, qint32&, qint32&, QByteArray&) override {}
    void OnUserJoin(QByteArray&, qint32&, qint32&, QByteArray&) override {}
    void OnUserLeave(QByteArray&, qint32&) override {}
    void OnUserFlags(QByteArray&, qint32&, qint32&, QByteArray&) override {}
    void OnChannel(QByteArray&, qint32&) override {}
    void OnChannelFull() override {}
    void OnChannelEmpty() override {}
    void OnChannelRestricted() override {}
    void OnBroadcast(QByteArray&, QByteArray&) override {}
    void OnInformation(QByteArray&) override {}
    void OnError(QByteArray&) override {}
    void OnSendText(QByteArray&) override {}

protected:
    // The bot this object serves, between Initialize and Terminate.
    IBot* bot() const { return m_bot; }

private:
    IBot* m_bot = nullptr;
};

} // namespace tavrix
