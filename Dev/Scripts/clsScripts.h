#pragma once
// The scripts plug-in's object for one bot: it runs the bot's script in a ScriptSession, hands
// it every event of the contract, and shows what the script writes: its faults and the
// runtime's notes on the bot's status line, its log in a log window where a widget application
// runs.

#include "ScriptOutput.h"

#include <tavrix/TavrixPlugin.h>

#include <QtCore/QList>
#include <QtCore/QObject>

#include <utility>

#include <memory>

class ScriptLogView;
class ScriptSession;

class clsScripts final : public QObject, public tavrix::IInterface, private ScriptOutput {
    Q_OBJECT

public:
    clsScripts();
    ~clsScripts() override;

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

    // The script file that runs, relative to the home folder; empty while none does.
    QString ScriptName() const;

private:
    void ScriptLine(const QString& line, Kind kind) override;
    void ScriptStatus(qint32 color, const QString& text) override;
    // Hands the lines written since the last call to the log window, making it at the first.
    void ShowLines();
    // Hands an event on to the script, while one is attached.
    template <typename Handler, typename... Args>
    void Forward(Handler handler, Args&&... args);
    // Makes the log window; false where there is none.
    bool MakeWindow();

    tavrix::IBot* m_bot = nullptr;
    std::unique_ptr<ScriptLogView> m_window;
    bool m_windowFailureShown = false;
    // Set where no window can be made: lines are no longer kept for one.
    bool m_noWindow = false;
    QList<std::pair<QString, Kind>> m_pending;
    // Declared last: the script goes before the window and the bot it writes to.
    std::unique_ptr<ScriptSession> m_session;
};
