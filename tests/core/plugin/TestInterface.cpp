// A plug-in library built against the SDK header alone: each bot gets its own object, which
// detaches itself from inside an event when the bot sends "detach", throws from Initialize
// when the profile's [TestInterface] Fail is "Initialize", and counts its Terminate calls in
// the profile's [TestInterface] Terminated, where tests can read them after it is gone. The
// channel events it hears go to [TestInterface] Events, joined by "|".

#include <tavrix/InterfaceBase.h>

#include <QtCore/QList>
#include <QtCore/QObject>

#include <stdexcept>

namespace {

class SelfDetaching final : public tavrix::InterfaceBase {
public:
    void Initialize(tavrix::IBot& oAPI) override
    {
        if (oAPI.ReadSetting("TestInterface", "Fail") == "Initialize")
            throw std::runtime_error("refused to start");
        InterfaceBase::Initialize(oAPI);
    }
    void Terminate() override
    {
        if (!bot())
            return;
        const int count = bot()->ReadSetting("TestInterface", "Terminated").toInt();
        bot()->WriteSetting("TestInterface", "Terminated", QByteArray::number(count + 1));
        InterfaceBase::Terminate();
    }
    void OnUserTalk(QByteArray& Username, qint32&, qint32&, QByteArray& Message) override
    {
        record("OnUserTalk " + Username + " " + Message);
    }
    void OnUserPresent(QByteArray& Username, qint32&, qint32&, QByteArray&) override { record("OnUserPresent " + Username); }
    void OnChannel(QByteArray& Channel, qint32&) override { record("OnChannel " + Channel); }
    void OnSendText(QByteArray& Message) override
    {
        if (Message == "detach" && bot()) {
            bot()->Cleanup();
            // Still running on this object after the bot let go of it.
            m_detachedFromInside = true;
        }
    }

private:
    void record(const QByteArray& event)
    {
        if (!bot())
            return;
        m_events.append(event);
        bot()->WriteSetting("TestInterface", "Events", m_events.join('|'));
    }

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
