/*
 * Translates the bot's events into coloured chat lines and user list changes, then hands each
 * event to the script session if one exists. Text from the server is decoded for display, while
 * the session is given the event's own arguments. Handlers reach the window through Window, which
 * makes it on demand, so they work before Initialize too. m_bot is set from Initialize to
 * Terminate, and a session lives only within that span. The window is updated before the script is
 * called, so a script's output follows the line of the event it answers.
 */
#include "clsMurmex.h"

#include "ScriptLog.h"
#include "ScriptSession.h"
#include "UserListModel.h"
#include "frmMurmex.h"
#include "modFormat.h"
#include "modListview.h"

using namespace tavrix;
using modFormat::ServerText;

namespace {

// The same number means different things in the two protocols, so the version is looked at first.
// Any version other than 4 is read as SOCKS5, including the 0 that OnProxyRejected passes without
// a bot. An unlisted code gives an empty text, for which the caller shows no line.
QString ProxyRejection(qint16 socksVersion, quint8 code)
{
    if (socksVersion == 4) {
        switch (code) {
        case 91: return QStringLiteral("[SOCKS4] Request rejected or failed!");
        case 92: return QStringLiteral("[SOCKS4] Request rejected because SOCKS cannot IDENT on the client!");
        case 93: return QStringLiteral("[SOCKS4] Request rejected because the client program and the ID report different userID's!");
        default: return {};
        }
    }
    switch (code) {
    case 1: return QStringLiteral("[SOCKS5] Request failed, general server failure!");
    case 2: return QStringLiteral("[SOCKS5] Request failed, connection not allowed by ruleset!");
    case 3: return QStringLiteral("[SOCKS5] Request failed, network unreachable!");
    case 4: return QStringLiteral("[SOCKS5] Request failed, host unreachable!");
    case 5: return QStringLiteral("[SOCKS5] Request failed, connection refused!");
    case 6: return QStringLiteral("[SOCKS5] Request failed, TTL expired!");
    case 7: return QStringLiteral("[SOCKS5] Request failed, command not supported!");
    case 8: return QStringLiteral("[SOCKS5] Request failed, address type not supported!");
    default: return {};
    }
}

// A problem without a text here gives an empty string; OnProblem then shows no line but still
// tells the script.
QString ProblemText(Problem err)
{
    switch (err) {
    case FailLogonType: return QStringLiteral("Unsupported logon type!");
    case FailHashes: return QStringLiteral("Hashes are missing!");
    case FailVersion: return QStringLiteral("Client version is invalid!");
    case FailDigest: return QStringLiteral("Digest is invalid!");
    case FailCdkeyDecoding: return QStringLiteral("Cdkey could not be decoded!");
    case FailCdkeyHashing: return QStringLiteral("Cdkey could not be hashed!");
    case FailCdkeyExDecoding: return QStringLiteral("Expansion cdkey could not be decoded!");
    case FailCdkeyExHashing: return QStringLiteral("Expansion cdkey could not be hashed!");
    default: return {};
    }
}

} // namespace

// Defined here and not in the header because the unique_ptr member needs the complete
// ScriptSession, which the header only declares.
clsMurmex::clsMurmex() = default;

clsMurmex::~clsMurmex()
{
    // The script goes first: it writes to the window and the bot.
    m_session.reset();
    if (!m_window)
        return;
    // A closing window can outlive this object, so it must not keep the pointer to the bot.
    m_window->API = nullptr;
    // A window that is closing deletes itself; any other one goes with its plug-in.
    if (!m_window->Closing())
        delete m_window;
}

frmMurmex& clsMurmex::Window()
{
    // The QPointer becomes null when the window is deleted, so a closed window is replaced at the
    // next call and the pointer never dangles.
    if (!m_window) {
        m_window = new frmMurmex;
        m_window->setAttribute(Qt::WA_DeleteOnClose);
        // toggled fires for any change of the check mark, also one made by code, so the session
        // follows the option however it is set.
        connect(m_window->mnuRunScripts, &QAction::toggled, this, &clsMurmex::RunScripts);
    }
    return *m_window;
}

void clsMurmex::Initialize(IBot& oAPI)
{
    // Set before the window is shown, because RunScripts starts nothing while there is no bot.
    m_bot = &oAPI;
    frmMurmex& window = Window();
    window.API = m_bot;
    window.show();
}

void clsMurmex::Terminate()
{
    // The session was built with a reference to the bot, so it has to end before the bot is let
    // go.
    m_session.reset();
    if (m_window) {
        // With WA_DeleteOnClose the window is deleted later from the event loop, so the pointer
        // can still be used on the next line.
        m_window->close();
        m_window->API = nullptr;
    }
    // From here on, handlers that need the bot's data use an empty name or version 0 in its place.
    m_bot = nullptr;
}

// Unchecking destroys the session at once. Checking keeps a session that is already there, so one
// bot has at most one.
void clsMurmex::RunScripts(bool on)
{
    if (!on)
        m_session.reset();
    else if (m_bot && !m_session) {
        // ScriptOutput is a private base, so the conversion is possible only inside this class;
        // make_unique could not do it from a plain *this.
        ScriptOutput& output = *this;
        m_session = std::make_unique<ScriptSession>(*m_bot, output);
    }
}

QString clsMurmex::ScriptName() const { return m_session ? m_session->ScriptName() : QString(); }

// Handler is a pointer to a ScriptSession member function. Arguments that are lvalues stay
// references on the way, so this step copies none of the event's data. Without a session the event
// ends here.
template <typename Handler, typename... Args>
void clsMurmex::Forward(Handler handler, Args&&... args)
{
    if (m_session)
        (m_session.get()->*handler)(std::forward<Args>(args)...);
}

// Goes through Line and not UserLine, so a script that prints the bot's name raises no mention.
void clsMurmex::ScriptLine(const QString& line, Kind kind)
{
    // The pane stamps the line itself; a script's text may hold line breaks, the pane's lines do not.
    const quint32 color = kind == Kind::Fault ? modFormat::Red : kind == Kind::Note ? modFormat::Grey : modFormat::White;
    Line({{color, QStringLiteral("Script: ") + modFormat::OneLine(ScriptLog::Text(line))}});
}

// Uses m_bot without a test: only the session is given this interface, it is made only when there
// is a bot, and Terminate destroys it before clearing the pointer.
void clsMurmex::ScriptStatus(qint32 color, const QString& text)
{
    // Without a flag this is the plug-in's note: the bot's status line and a pending reconnect stay.
    m_bot->Status(color, QStringLiteral("Murmex: ") + text);
}

void clsMurmex::Line(std::initializer_list<ChatPiece> pieces) { Window().AddChat(pieces); }

// The prefix takes the version from the configuration: 5 gives "[SOCKS5] Connected!". Without a
// bot the number is 0.
void clsMurmex::ProxyLine(quint32 color, const char* text)
{
    const qint16 version = m_bot ? m_bot->Config().SocksVer() : 0;
    Line({{color, QStringLiteral("[SOCKS%1] ").arg(version) + QLatin1String(text)}});
}

// Packets show nothing in the window; only a running script hears of them.
void clsMurmex::OnPacketReceive(quint8& ID, QByteArray& Data) { Forward(&ScriptSession::OnPacketReceive, ID, Data); }

void clsMurmex::OnPacketSent(quint8& ID, QByteArray& Data) { Forward(&ScriptSession::OnPacketSent, ID, Data); }

void clsMurmex::OnConnecting()
{
    Line({{modFormat::Yellow, QStringLiteral("Connecting..")}});
    Forward(&ScriptSession::OnConnecting);
}

void clsMurmex::OnConnected()
{
    Line({{modFormat::Green, QStringLiteral("Connected!")}});
    Forward(&ScriptSession::OnConnected);
}

void clsMurmex::OnDisconnect()
{
    frmMurmex& window = Window();
    Line({{modFormat::Red, QStringLiteral("Connection to Battle.Net terminated!")}});
    // Every way offline passes here: a bot that is offline shows nobody as present.
    window.UserList->Clear();
    window.SetChannelCaption(QString());
    Forward(&ScriptSession::OnDisconnect);
}

void clsMurmex::OnSocketError(qint16& Number, QString& Description)
{
    // arg() fills in the number before the description is appended, so a "%1" inside the
    // description stays as it is.
    Line({{modFormat::Red, QStringLiteral("#%1: ").arg(Number) + Description}});
    Forward(&ScriptSession::OnSocketError, Number, Description);
}

void clsMurmex::OnProxyConnect()
{
    ProxyLine(modFormat::Green, "Connected!");
    Forward(&ScriptSession::OnProxyConnect);
}

void clsMurmex::OnProxyGranted()
{
    ProxyLine(modFormat::Green, "Request granted!");
    Forward(&ScriptSession::OnProxyGranted);
}

void clsMurmex::OnProxyAuth()
{
    ProxyLine(modFormat::Yellow, "Authorizing..");
    Forward(&ScriptSession::OnProxyAuth);
}

void clsMurmex::OnProxyRejected(quint8& code)
{
    const QString text = ProxyRejection(m_bot ? m_bot->Config().SocksVer() : 0, code);
    if (!text.isEmpty())
        Line({{modFormat::Red, text}});
    Forward(&ScriptSession::OnProxyRejected, code);
}

void clsMurmex::OnProblem(Problem& Err, QByteArray& Info)
{
    const QString text = ProblemText(Err);
    if (!text.isEmpty())
        Line({{modFormat::Red, text}});
    Forward(&ScriptSession::OnProblem, Err, Info);
}

// Takes the message apart from the pieces, so only what the user wrote is searched for a mention
// and not the name in front of it.
void clsMurmex::UserLine(const QString& user, const QString& message, std::initializer_list<ChatPiece> pieces)
{
    const QString self = m_bot ? ServerText(m_bot->Info().Username) : QString();
    // The bot's own lines are left out, ignoring case: with the bot named "Abc", a line from "abc"
    // is no mention even if it holds that name.
    const bool mention = user.compare(self, Qt::CaseInsensitive) != 0 && modFormat::Mentions(message, self);
    frmMurmex& window = Window();
    window.AddChat(pieces, mention);
    if (mention) {
        QString text;
        // The notification repeats the whole line: "<Bob> " and "hi Abc" become "<Bob> hi Abc".
        // The trim removes the space that an emote's line ends with.
        for (const ChatPiece& piece : pieces)
            text += piece.text;
        window.NotifyMention(text.trimmed());
    }
}

void clsMurmex::OnUserTalk(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message)
{
    // The decoded copies serve the window and the mention test; the script is handed the bytes as
    // they came.
    const QString user = ServerText(Username), message = ServerText(Message);
    UserLine(user, message, {{modFormat::Yellow, QLatin1Char('<') + user + QStringLiteral("> ")}, {modFormat::White, message}});
    Forward(&ScriptSession::OnUserTalk, Username, Ping, Flags, Message);
}

void clsMurmex::OnUserEmote(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message)
{
    const QString user = ServerText(Username), message = ServerText(Message);
    // An emote puts name and text inside one pair of brackets and in one colour, such as "<Bob
    // waves> ".
    UserLine(user, message, {{modFormat::Yellow, QLatin1Char('<') + user + QLatin1Char(' ') + message + QStringLiteral("> ")}});
    Forward(&ScriptSession::OnUserEmote, Username, Ping, Flags, Message);
}

void clsMurmex::OnUserWhisperTo(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message)
{
    // This is text the bot sent, so it goes through Line: naming itself in a whisper notifies
    // nobody.
    Line({{modFormat::Yellow, QStringLiteral("<To: ") + ServerText(Username) + QStringLiteral("> ")}, {modFormat::Grey, ServerText(Message)}});
    Forward(&ScriptSession::OnUserWhisperTo, Username, Ping, Flags, Message);
}

void clsMurmex::OnUserWhisperFrom(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Message)
{
    const QString user = ServerText(Username), message = ServerText(Message);
    // An incoming whisper follows the same rule as open chat: it notifies only if its text
    // mentions the bot.
    UserLine(user, message, {{modFormat::Yellow, QStringLiteral("<From: ") + user + QStringLiteral("> ")}, {modFormat::Grey, message}});
    Forward(&ScriptSession::OnUserWhisperFrom, Username, Ping, Flags, Message);
}

// hidden suppresses only the chat line; the row and the caption are updated in either case. A
// shown line reads like "Bob joined (50ms, 0, ...)", with ping, flags and the product named by the
// first four bytes of the statstring.
void clsMurmex::AddUser(const QByteArray& Username, qint32 Ping, qint32 Flags, const QByteArray& Statstring, const char* verb, bool hidden)
{
    frmMurmex& window = Window();
    const QString name = ServerText(Username);
    // A name already listed keeps its one row: a server reports the bot's flags before its presence.
    window.UserList->AddUser(name, Ping, modListview::UserIcon(Statstring, Flags));
    if (!hidden) {
        // Concatenated, not arg()'d: a name may itself hold "%1".
        Line({{modFormat::Green, name + QLatin1Char(' ') + QLatin1String(verb) + QStringLiteral(" (") + QString::number(Ping)
                                     + QStringLiteral("ms, ") + QString::number(Flags) + QStringLiteral(", ")
                                     + modListview::ProductName(Statstring.left(4)) + QLatin1Char(')')}});
    }
    // Has to follow the change to the list, since the caption shows its row count.
    UpdateCaption();
}

void clsMurmex::OnUserPresent(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring)
{
    // Users already in the channel and users who join have separate options for hiding their
    // lines, so a full channel can be listed quietly while joins still show.
    AddUser(Username, Ping, Flags, Statstring, "is here", Window().HidePresent());
    Forward(&ScriptSession::OnUserPresent, Username, Ping, Flags, Statstring);
}

void clsMurmex::OnUserJoin(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring)
{
    AddUser(Username, Ping, Flags, Statstring, "joined", Window().HideJL());
    Forward(&ScriptSession::OnUserJoin, Username, Ping, Flags, Statstring);
}

void clsMurmex::OnUserLeave(QByteArray& Username, qint32& Flags)
{
    frmMurmex& window = Window();
    const QString name = ServerText(Username);
    // A name that is not listed changes nothing in the list, yet the line below still appears
    // unless such lines are hidden.
    window.UserList->RemoveUser(name);
    if (!window.HideJL())
        Line({{modFormat::Green, name + QStringLiteral(" left the channel!")}});
    UpdateCaption();
    Forward(&ScriptSession::OnUserLeave, Username, Flags);
}

// For a listed user only the image changes: no line, no new ping, no new caption. An unlisted one
// is added as present, with row, line and caption, and a later presence event then finds the row
// and updates it.
void clsMurmex::OnUserFlags(QByteArray& Username, qint32& Ping, qint32& Flags, QByteArray& Statstring)
{
    frmMurmex& window = Window();
    // The script hears of flags as flags, even where the pane lists the user for them.
    if (!window.UserList->SetIcon(ServerText(Username), modListview::UserIcon(Statstring, Flags)))
        AddUser(Username, Ping, Flags, Statstring, "is here", window.HidePresent());
    Forward(&ScriptSession::OnUserFlags, Username, Ping, Flags, Statstring);
}

void clsMurmex::OnChannel(QByteArray& Channel, qint32& Flags)
{
    frmMurmex& window = Window();
    Line({{modFormat::Cyan, QStringLiteral("Joined Channel: ")}, {modFormat::White, ServerText(Channel)}});
    // Takes the name from the event, and the count is written as 0 because the list is emptied
    // next. The users of the new channel then raise the number through UpdateCaption.
    window.SetChannelCaption(ServerText(Channel) + QStringLiteral(" (0)"));
    window.UserList->Clear();
    Forward(&ScriptSession::OnChannel, Channel, Flags);
}

void clsMurmex::OnChannelFull()
{
    Line({{modFormat::Red, QStringLiteral("Channel is full!")}});
    Forward(&ScriptSession::OnChannelFull);
}

void clsMurmex::OnChannelEmpty()
{
    Line({{modFormat::Red, QStringLiteral("Channel is empty!")}});
    Forward(&ScriptSession::OnChannelEmpty);
}

void clsMurmex::OnChannelRestricted()
{
    Line({{modFormat::Red, QStringLiteral("Channel is restricted!")}});
    Forward(&ScriptSession::OnChannelRestricted);
}

void clsMurmex::OnBroadcast(QByteArray& Username, QByteArray& Message)
{
    // The sender gets a line of its own and the message follows on a second one, both in the same
    // colour.
    Line({{modFormat::Cyan, QStringLiteral("Broadcast from ") + ServerText(Username) + QLatin1Char(':')}});
    Line({{modFormat::Cyan, ServerText(Message)}});
    Forward(&ScriptSession::OnBroadcast, Username, Message);
}

void clsMurmex::OnInformation(QByteArray& Message)
{
    Line({{modFormat::Yellow, ServerText(Message)}});
    Forward(&ScriptSession::OnInformation, Message);
}

void clsMurmex::OnError(QByteArray& Message)
{
    Line({{modFormat::Red, ServerText(Message)}});
    Forward(&ScriptSession::OnError, Message);
}

void clsMurmex::OnSendText(QByteArray& Message)
{
    // The bot's own line, typed or sent by its script; commands show no line.
    if (!Message.startsWith('/')) {
        const QString self = m_bot ? ServerText(m_bot->Info().Username) : QString();
        Line({{modFormat::Cyan, QLatin1Char('<') + self + QStringLiteral("> ")}, {modFormat::White, ServerText(Message)}});
    }
    Forward(&ScriptSession::OnSendText, Message);
}

// Counts rows, not events, so a second report of a listed name leaves the number alone. A channel
// "Lobby" with three rows gives "Lobby (3)"; without a bot the name part is empty.
void clsMurmex::UpdateCaption()
{
    const QString channel = m_bot ? ServerText(m_bot->Info().Channel) : QString();
    frmMurmex& window = Window();
    window.SetChannelCaption(channel + QStringLiteral(" (") + QString::number(window.UserList->rowCount()) + QLatin1Char(')'));
}
