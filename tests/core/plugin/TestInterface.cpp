// A plug-in library built against the SDK header alone: each bot gets its own object, which
// detaches itself from inside an event when the bot sends "detach", throws from Initialize
// when the profile's [TestInterface] Fail is "Initialize", and counts its Terminate calls in
// the profile's [TestInterface] Terminated, where tests can read them after it is gone. The
// channel events it hears go to [TestInterface] Events, joined by "|".

#include <tavrix/TavrixPlugin.h>

#include <QtCore/QList>
#include <QtCore/QObject>

#include <stdexcept>

namespace {

class SelfDetaching final : public tavrix::IInterface {
public:
    void Initialize(tavrix::IBot& oAPI) override
    {
        if (oAPI.ReadSetting("TestInterface", "Fail") == "Initialize")
            throw std::runtime_error("refused to start");
        m_bot = &oAPI;
    }
    void Terminate() override
    {
        if (!m_bot)
            return;
        const int count = m_bot->ReadSetting("TestInterface", "Terminated").toInt();
        m_bot->WriteSetting("TestInterface", "Terminated", QByteArray::number(count + 1));
        m_bot = nullptr;
    }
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
    void OnProblem(tavrix::Problem&, QByteArray&) override {}
    void OnUserTalk(QByteArray& Username, qint32&, qint32&, QByteArray& Message) override
    {
        record("OnUserTalk " + Username + " " + Message);
    }
    void OnUserEmote(QByteArray&, qint32&, qint32&, QByteArray&) override {}
    void OnUserWhisperTo(QByteArray&, qint32&, qint32&, QByteArray&) override {}
    void OnUserWhisperFrom(QByteArray&, qint32&, qint32&, QByteArray&) override {}
    void OnUserPresent(QByteArray& Username, qint32&, qint32&, QByteArray&) override { record("OnUserPresent " + Username); }
    void OnUserJoin(QByteArray&, qint32&, qint32&, QByteArray&) override {}
    void OnUserLeave(QByteArray&, qint32&) override {}
    void OnUserFlags(QByteArray&, qint32&, qint32&, QByteArray&) override {}
    void OnChannel(QByteArray& Channel, qint32&) override { record("OnChannel " + Channel); }
    void OnChannelFull() override {}
    void OnChannelEmpty() override {}
    void OnChannelRestricted() override {}
    void OnBroadcast(QByteArray&, QByteArray&) override {}
    void OnInformation(QByteArray&) override {}
    void OnError(QByteArray&) override {}
    void OnSendText(QByteArray& Message) override
    {
        if (Message == "detach" && m_bot) {
            m_bot->Cleanup();
            // Still running on this object after the bot let go of it.
            m_detachedFromInside = true;
        }
    }

private:
    void record(const QByteArray& event)
    {
        if (!m_bot)
            return;
        m_events.append(event);
        m_bot->WriteSetting("TestInterface", "Events", m_events.join('|'));
    }

    tavrix::IBot* m_bot = nullptr;
    QList<QByteArray> m_events;
    bool m_detachedFromInside = false;
};

} // namespace

class TestInterface final : public QObject, public tavrix::IInterfaceFactory {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID TavrixInterface_iid FILE "TestInterface.json")
    Q_INTERFACES(tavrix::IInterfaceFactory)

public:
    tavrix::IInterface* CreateInterface() override { return new SelfDetaching; }
};

#include "TestInterface.moc"
