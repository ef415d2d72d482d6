/*
 * Sits between the bot's host and the script's session. Events come in through the overrides and
 * go on through Forward; what the script writes comes back through ScriptLine and ScriptStatus.
 * Status text goes straight to the bot, while log lines wait in m_pending until a queued ShowLines
 * puts them in the window. Initialize must come first, since the session and m_bot are set only
 * from then until Terminate.
 */
#include "clsScripts.h"

#include "ScriptLogView.h"
#include "ScriptLogWindows.h"
#include "ScriptSession.h"

// Defined here rather than in the header, where ScriptSession and ScriptLogView are incomplete and
// unique_ptr could not delete them.
clsScripts::clsScripts() = default;

clsScripts::~clsScripts() = default;

void clsScripts::Initialize(tavrix::IBot& oAPI)
{
    // Set before the session is made: its constructor loads the script at once, and a status
    // reported during that load goes through ScriptStatus, which uses m_bot.
    m_bot = &oAPI;
    ScriptOutput& output = *this;
    m_session = std::make_unique<ScriptSession>(oAPI, output);
}

void clsScripts::Terminate()
{
    // The session goes first, while the bot and the list it may write to are still there. Clearing
    // the list after it leaves a ShowLines already queued with nothing to show, so it cannot reach
    // MakeWindow with a null m_bot.
    m_session.reset();
    m_pending.clear();
    m_window.reset();
    m_bot = nullptr;
}

QString clsScripts::ScriptName() const
{
    return m_session ? m_session->ScriptName() : QString();
}

// Calls the session's method directly, so the host waits until it returns. Events before
// Initialize or after Terminate are dropped.
template <typename Handler, typename... Args>
void clsScripts::Forward(Handler handler, Args&&... args)
{
    if (m_session)
        (m_session.get()->*handler)(std::forward<Args>(args)...);
}

void clsScripts::ScriptLine(const QString& line, Kind kind)
{
    // Lines reach the window once the script's call has returned: loading the window library and
    // opening the window take time that must not count against the script's time limit.
    if (m_noWindow)
        return;
    // Tested before the append, so only the first line of a batch queues a call: three lines
    // written in one script call give one ShowLines.
    if (m_pending.isEmpty())
        QMetaObject::invokeMethod(this, &clsScripts::ShowLines, Qt::QueuedConnection);
    m_pending.append({line, kind});
}

void clsScripts::ShowLines()
{
    // The list is emptied before the loop, so a line that arrives while a window opens joins a new
    // batch and queues its own call.
    for (const auto& [line, kind] : std::exchange(m_pending, {})) {
        // The runtime's own notes open no window; once the user closes it, only a fault opens it again.
        if (!m_window) {
            if (kind == Kind::Note)
                continue;
            // Given up for good: the rest of this batch is dropped and ScriptLine keeps no more.
            if (!MakeWindow()) {
                m_noWindow = true;
                return;
            }
            m_window->Open();
        } else if (kind == Kind::Fault && !m_window->IsOpen()) {
            m_window->Open();
        }
        m_window->AddLine(line);
    }
}

bool clsScripts::MakeWindow()
{
    QString why;
    if (ScriptLogWindowFactory* factory = ScriptLogWindows::Factory(&why)) {
        m_window.reset(factory->CreateLogView(m_bot->Profile()));
        return true;
    }
    // An empty reason means a program without widgets, which is no failure to report. Factory
    // repeats a load failure at each call, but the flag lets it be shown once per bot.
    if (!why.isEmpty() && !m_windowFailureShown) {
        m_windowFailureShown = true;
        ScriptStatus(tavrix::ColorRed, why);
    }
    return false;
}

void clsScripts::ScriptStatus(qint32 color, const QString& text)
{
    // Without a flag this is the plug-in's note: the bot's status line and a pending reconnect stay.
    m_bot->Status(color, QStringLiteral("Scripts: ") + text);
}

// The contract passes references that could be written to, but the session takes a copy of ID and
// a const Data, so the host's arguments stay as they were. The same holds for the events below.
void clsScripts::OnPacketReceive(quint8& ID, QByteArray& Data) { Forward(&ScriptSession::OnPacketReceive, ID, Data); }

void clsScripts::OnPacketSent(quint8& ID, QByteArray& Data) { Forward(&ScriptSession::OnPacketSent, ID, Data); }

void clsScripts::OnConnecting() { Forward(&ScriptSession::OnConnecting); }

void clsScripts::OnConnected() { Forward(&ScriptSession::OnConnected); }

void clsScripts::OnDisconnect() { Forward(&ScriptSession::OnDisconnect); }

void clsScripts::OnSocketError(qint16& Number, QString& Description)
{
    Forward(&ScriptSession::OnSocketError, Number, Description);
}

void clsScripts::OnProxyConnect() { Forward(&ScriptSession::OnProxyConnect); }

void clsScripts::OnProxyGranted() { Forward(&ScriptSession::OnProxyGranted); }

void clsScripts::OnProxyAuth() { Forward(&ScriptSession::OnProxyAuth); }

void clsScripts::OnProxyRejected(quint8& code) { Forward(&ScriptSession::OnProxyRejected, code); }

void clsScripts::OnProblem(tavrix::Problem& Err, QByteArray& Info) { Forward(&ScriptSession::OnProblem, Err, Info); }

void clsScripts::OnUserTalk(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message)
{
    Forward(&ScriptSession::OnUserTalk, Username, Ping, Flags, Message);
}

void clsScripts::OnUserEmote(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message)
{
    Forward(&ScriptSession::OnUserEmote, Username, Ping, Flags, Message);
}

void clsScripts::OnUserWhisperTo(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message)
{
    Forward(&ScriptSession::OnUserWhisperTo, Username, Ping, Flags, Message);
}

void clsScripts::OnUserWhisperFrom(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message)
{
    Forward(&ScriptSession::OnUserWhisperFrom, Username, Ping, Flags, Message);
}

void clsScripts::OnUserPresent(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring)
{
    Forward(&ScriptSession::OnUserPresent, Username, Ping, Flags, Statstring);
}

void clsScripts::OnUserJoin(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring)
{
    Forward(&ScriptSession::OnUserJoin, Username, Ping, Flags, Statstring);
}

void clsScripts::OnUserLeave(QByteArray& Username, qint32& Flags) { Forward(&ScriptSession::OnUserLeave, Username, Flags); }

void clsScripts::OnUserFlags(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring)
{
    Forward(&ScriptSession::OnUserFlags, Username, Ping, Flags, Statstring);
}

void clsScripts::OnChannel(QByteArray& Channel, qint32& Flags) { Forward(&ScriptSession::OnChannel, Channel, Flags); }

void clsScripts::OnChannelFull() { Forward(&ScriptSession::OnChannelFull); }

void clsScripts::OnChannelEmpty() { Forward(&ScriptSession::OnChannelEmpty); }

void clsScripts::OnChannelRestricted() { Forward(&ScriptSession::OnChannelRestricted); }

void clsScripts::OnBroadcast(QByteArray& Username, QByteArray& Message)
{
    Forward(&ScriptSession::OnBroadcast, Username, Message);
}

void clsScripts::OnInformation(QByteArray& Message) { Forward(&ScriptSession::OnInformation, Message); }

void clsScripts::OnError(QByteArray& Message) { Forward(&ScriptSession::OnError, Message); }

void clsScripts::OnSendText(QByteArray& Message) { Forward(&ScriptSession::OnSendText, Message); }
