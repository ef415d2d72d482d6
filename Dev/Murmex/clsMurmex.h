#pragma once
// The chat plug-in's object for one bot: every event becomes a chat line, a change of the
// user list or of the channel caption in the bot's frmMurmex window. With "Run Scripts"
// checked it also runs the bot's script, hands it every event after its line, and shows the
// script log's lines in the pane.

#include "ScriptOutput.h"

#include <tavrix/TavrixPlugin.h>

#include <QtCore/QObject>
#include <QtCore/QPointer>

#include <initializer_list>
#include <memory>

class frmMurmex;
class ScriptSession;
struct ChatPiece;

class clsMurmex final : public QObject, public tavrix::IInterface, private ScriptOutput {
    Q_OBJECT

public:
    clsMurmex();
    ~clsMurmex() override;
    clsMurmex(const clsMurmex&) = delete;
    clsMurmex& operator=(const clsMurmex&) = delete;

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

    // The bot's window, made on first use so an event before Initialize still finds one.
    frmMurmex& Window();

    // The script file that runs, relative to the home folder; empty while none does.
    QString ScriptName() const;

private:
    void ScriptLine(const QString& line, Kind kind) override;
    void ScriptStatus(qint32 color, const QString& text) override;
    // Starts or stops the bot's script as the option is checked.
    void RunScripts(bool on);
    // Hands an event on to the script, while one runs.
    template <typename Handler, typename... Args>
    void Forward(Handler handler, Args&&... args);
    void Line(std::initializer_list<ChatPiece> pieces);
    void ProxyLine(quint32 color, const char* text);
    // A line of another user's text, marked and notified when the text mentions the bot.
    void UserLine(const QString& user, const QString& message, std::initializer_list<ChatPiece> pieces);
    // The line and the row of a user who is here or joined; "is here" or "joined" as verb.
    void AddUser(const QByteArray& Username, qint32 Ping, qint32 Flags, const QByteArray& Statstring, const char* verb, bool hidden);
    void UpdateCaption();

    tavrix::IBot* m_bot = nullptr;
    QPointer<frmMurmex> m_window;
    std::unique_ptr<ScriptSession> m_session;
};
