/*
 * Serves the status page, a health check, metrics, a token-protected API and a WebSocket feed from
 * one HTTP server. Each request enters handleRequest(), which picks the answer by path; API calls
 * pass through answerApi() and, for commands, answerCommand(). Feed sockets take another way:
 * handleRequest() lets the upgrade through, acceptLiveClients() sends a snapshot and stores the
 * socket in m_live, and the m_batch timer then drives sendChanges() while pages are open. Both
 * ways read the same m_states, and refresh it before they build an answer from it.
 */
#include "StatusServer.h"

#include "MetricsText.h"
#include "ProcessFigures.h"
#include "clsBot.h"
#include "modBotHandling.h"
#include "modDataHandling.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtHttpServer/QHttpServerRequest>
#include <QtNetwork/QTcpServer>
#include <QtWebSockets/QWebSocket>

#include <algorithm>

namespace {

using Status = QHttpServerResponder::StatusCode;

// Live updates go out at most this often.
constexpr int kBatchMilliseconds = 250;
// A page connection this far behind is closed; the page opens a new one and starts afresh.
constexpr qint64 kLiveBacklogBytes = 8 * 1024 * 1024;
// A chat line from the API longer than this is refused before it reaches a bot.
constexpr qsizetype kMaxChatBytes = 4096;
// The colour of a profile another process runs: 0x808080, grey in any byte order.
constexpr qint32 kGrey = 0x808080;

// The page's files, shipped inside the program.
struct PageFile {
    const char* path;
    const char* resource;
    const char* type;
};
// Paths are matched exactly, so a further file needs a row here as well as its resource in the
// program.
constexpr PageFile kPageFiles[] = {
    {"/", ":/status/index.html", "text/html; charset=utf-8"},
    {"/status.js", ":/status/status.js", "text/javascript; charset=utf-8"},
    {"/status.css", ":/status/status.css", "text/css; charset=utf-8"},
};

// The content policy lets the page load scripts and styles from this server only, and inline ones
// do not run. That is why the script and the style sheet are files of their own in kPageFiles.
void reply(QHttpServerResponder& responder, Status status, const QByteArray& type, const QByteArray& body)
{
    // No cookies are ever set, and the page may be framed by no other site.
    responder.write(body,
                    {{"Content-Type", type},
                     {"Cache-Control", "no-store"},
                     {"X-Content-Type-Options", "nosniff"},
                     {"Content-Security-Policy", "default-src 'self'; frame-ancestors 'none'"}},
                    status);
}

void replyJson(QHttpServerResponder& responder, Status status, const QJsonDocument& document)
{
    reply(responder, status, "application/json", document.toJson(QJsonDocument::Compact));
}

// The text goes through QJsonObject, which does the escaping, so callers may put profile names and
// system messages in it as they are.
void replyError(QHttpServerResponder& responder, Status status, const QString& text)
{
    replyJson(responder, status, QJsonDocument(QJsonObject {{QStringLiteral("error"), text}}));
}

// The bot's colour, 0xBBGGRR, as CSS writes it.
QString cssColour(qint32 color)
{
    // The lowest byte is red, the highest blue, while CSS wants red first: 0xFF8000 becomes
    // #0080ff.
    return QStringLiteral("#%1%2%3")
        .arg(color & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((color >> 8) & 0xFF, 2, 16, QLatin1Char('0'))
        .arg((color >> 16) & 0xFF, 2, 16, QLatin1Char('0'));
}

// Compares hashes of equal length byte by byte to the end, so the time says nothing of the token.
bool sameToken(const QByteArray& given, const QByteArray& expected)
{
    // Hashing first makes both sides 32 bytes whatever the caller sent, so the loop can index both
    // arrays by the size of one.
    const QByteArray a = QCryptographicHash::hash(given, QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(expected, QCryptographicHash::Sha256);
    // Collects the differing bits of every byte pair; it stays 0 only when all pairs are equal.
    // Returning at the first difference would let the time depend on where it lies.
    quint8 difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= quint8(a[i] ^ b[i]);
    return difference == 0;
}

// A JSON string, written by hand: the page's updates are built many times a second.
void appendJsonString(QByteArray& out, const QString& text)
{
    out += '"';
    for (const char c : text.toUtf8()) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (quint8(c) < 0x20) {
            out += "\\u00";
            out += "0123456789abcdef"[quint8(c) >> 4];
            out += "0123456789abcdef"[quint8(c) & 0xF];
        } else {
            out += c;
        }
    }
    out += '"';
}

} // namespace

// Accepts a bare port, HOST:PORT and [IPV6]:PORT. "8080" means port 8080 on the IPv4 loopback
// address, and "[::1]:8080" gives host ::1. Host names other than localhost are not looked up:
// they fail to parse as an address and return nothing.
std::optional<StatusServer::Address> StatusServer::ParseAddress(const QString& text)
{
    // The last colon is the one before the port, as an IPv6 address has colons of its own. Without
    // a colon the index is -1, and mid(0) below takes the whole text as the port.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    QString host = colon < 0 ? QString() : text.left(colon);
    const QString portText = text.mid(colon + 1);
    bool ok = false;
    const uint port = portText.toUInt(&ok);
    // toUInt() would take "+80" as 80, so the sign is refused separately. Port 0 passes; start()
    // then learns the real port from the socket.
    if (!ok || port > 65535 || portText.startsWith(QLatin1Char('+')))
        return std::nullopt;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    Address address {QHostAddress(QHostAddress::LocalHost), quint16(port)};
    // An empty host is the default only when there was no colon: ":8080" goes on to setAddress(),
    // which rejects the empty text.
    if (host == QLatin1String("localhost") || (colon < 0))
        return address;
    if (!address.host.setAddress(host))
        return std::nullopt;
    return address;
}

// Returns an empty array and sets *error on failure; on success *error is left as it was. The
// caller must heed the failure, since a server built with an empty token runs with its API off.
QByteArray StatusServer::ReadToken(const QString& file, QString* error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the token file %1: %2").arg(file, f.errorString());
        return {};
    }
    // Only the first line counts, read up to a fixed bound so that a wrong file is not loaded
    // whole. Trimming removes the line end, which would otherwise become part of the token.
    const QByteArray token = f.readLine(4096).trimmed();
    if (token.size() < 16)
        *error = QStringLiteral("the token file %1 holds no token of 16 characters or more on its first line").arg(file);
    return token.size() < 16 ? QByteArray() : token;
}

StatusServer::StatusServer(BotStates& states, QByteArray token, QObject* parent)
    : QAbstractHttpServer(parent)
    , m_states(states)
    , m_token(std::move(token))
{
    // The timer is only set up here. It starts with the first page in acceptLiveClients() and
    // stops when the last one leaves, so a runner nobody watches does no periodic work for the
    // feed.
    m_batch.setInterval(kBatchMilliseconds);
    connect(&m_batch, &QTimer::timeout, this, &StatusServer::sendChanges);
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, &StatusServer::acceptLiveClients);
}

// Defined here, where QWebSocket is a complete type, as deleting the sockets held in m_live needs.
StatusServer::~StatusServer() = default;

// Listens on the address and begins to serve. On failure *error holds the reason, m_host and
// m_port keep their values, and the socket server is deleted at once instead of staying a child of
// this object.
bool StatusServer::start(const Address& address, QString* error)
{
    auto* server = new QTcpServer(this);
    if (!server->listen(address.host, address.port)) {
        *error = QStringLiteral("the status server cannot listen on %1 port %2: %3").arg(address.host.toString()).arg(address.port).arg(server->errorString());
        delete server;
        return false;
    }
    // Read back from the socket, not copied from the address: with port 0 the system picks a free
    // port, and url() must name that one.
    m_host = server->serverAddress();
    m_port = server->serverPort();
    bind(server);
    return true;
}

QString StatusServer::url() const
{
    const QString host = m_host.protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + m_host.toString() + QLatin1Char(']') : m_host.toString();
    return QStringLiteral("http://%1:%2/").arg(host).arg(m_port);
}

// Returns true when the request is dealt with and false to pass it on to missingHandler(). Every
// path but the WebSocket upgrade is answered here, unknown ones included.
bool StatusServer::handleRequest(const QHttpServerRequest& request, QTcpSocket* socket)
{
    const QString path = request.url().path();
    // Taken without an answer, the module turns the request into a WebSocket (acceptLiveClients);
    // declined, missingHandler refuses it.
    if (path == QLatin1String("/live") && request.value("Upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
        return fromOwnPage(request);
    // Made only after the upgrade check, because a request that is to become a WebSocket must not
    // get an HTTP answer.
    QHttpServerResponder responder = makeResponder(request, socket);
    // The slash in the prefix keeps a path such as /apix out of the API; it ends in the 404 below.
    if (path == QLatin1String("/api") || path.startsWith(QLatin1String("/api/"))) {
        answerApi(request, responder);
        return true;
    }
    // The method is checked inside each path's branch, so a POST to a known path gets 405 and one
    // to an unknown path 404.
    const bool get = request.method() == QHttpServerRequest::Method::Get;
    if (path == QLatin1String("/healthz")) {
        get ? reply(responder, Status::Ok, "text/plain; charset=utf-8", "ok\n") : replyError(responder, Status::MethodNotAllowed, QStringLiteral("GET only"));
        return true;
    }
    if (path == QLatin1String("/metrics")) {
        get ? reply(responder, Status::Ok, "text/plain; version=0.0.4; charset=utf-8", metrics()) : replyError(responder, Status::MethodNotAllowed, QStringLiteral("GET only"));
        return true;
    }
    for (const PageFile& file : kPageFiles) {
        if (path != QLatin1String(file.path))
            continue;
        QFile resource(QString::fromLatin1(file.resource));
        if (!get)
            replyError(responder, Status::MethodNotAllowed, QStringLiteral("GET only"));
        else if (!resource.open(QIODevice::ReadOnly))
            replyError(responder, Status::InternalServerError, QStringLiteral("the page is missing from this build"));
        else
            reply(responder, Status::Ok, file.type, resource.readAll());
        return true;
    }
    replyError(responder, Status::NotFound, QStringLiteral("no such page"));
    return true;
}

void StatusServer::missingHandler(const QHttpServerRequest& request, QTcpSocket* socket)
{
    QHttpServerResponder responder = makeResponder(request, socket);
    // Reached for /live when fromOwnPage() declined the upgrade. A plain GET of /live never gets
    // here: handleRequest() answers it with 404.
    if (request.url().path() == QLatin1String("/live"))
        replyError(responder, Status::Forbidden, QStringLiteral("the live updates are for this runner's own page"));
    else
        replyError(responder, Status::NotFound, QStringLiteral("no such page"));
}

bool StatusServer::fromOwnPage(const QHttpServerRequest& request)
{
    // WebSockets are not bound by the same-origin rule: another site's page in the user's
    // browser could otherwise read the status. Programs send no Origin.
    const QByteArray origin = request.value("Origin");
    // A browser sends Origin with every WebSocket handshake, so its absence means the client is
    // not a web page.
    if (origin.isEmpty())
        return true;
    const QUrl from(QString::fromLatin1(origin));
    const QUrl host(QStringLiteral("http://") + QString::fromLatin1(request.value("Host")));
    return from.host() == host.host() && from.port(80) == host.port(80);
}

bool StatusServer::authorised(const QHttpServerRequest& request) const
{
    // The scheme's name is compared without regard to case, the token exactly. The size test comes
    // first, so a header with nothing after the scheme is turned down before any hashing.
    const QByteArray header = request.value("Authorization");
    static const QByteArray scheme = "Bearer ";
    return header.size() > scheme.size() && header.left(scheme.size()).compare(scheme, Qt::CaseInsensitive) == 0
        && sameToken(header.mid(scheme.size()).trimmed(), m_token);
}

void StatusServer::answerApi(const QHttpServerRequest& request, QHttpServerResponder& responder)
{
    // Must come before the token check: an empty token means the API is off, not that an empty
    // token is accepted.
    if (m_token.isEmpty()) {
        replyError(responder, Status::Forbidden, QStringLiteral("the runner was started without --http-token-file, so the API is off"));
        return;
    }
    if (!authorised(request)) {
        // Written out here because reply() has no room for a further header, and a 401 answer has
        // to carry WWW-Authenticate.
        responder.write(QJsonDocument(QJsonObject {{QStringLiteral("error"), QStringLiteral("an Authorization: Bearer header with the token is required")}})
                            .toJson(QJsonDocument::Compact),
                        {{"Content-Type", "application/json"}, {"Cache-Control", "no-store"}, {"WWW-Authenticate", "Bearer"}}, Status::Unauthorized);
        return;
    }
    // Done after the checks above, so refused requests cause no refresh, and before the row lookup
    // and the listing, which both depend on it.
    m_states.refresh();
    const bool get = request.method() == QHttpServerRequest::Method::Get;
    const bool post = request.method() == QHttpServerRequest::Method::Post;
    // The leading slash gives an empty first part. /api/bots/My%20Bot/send splits into "", "api",
    // "bots", "My Bot" and "send", five parts, with the name already decoded for the lookup.
    // /api/bots/ has four and ends in 404.
    const QStringList parts = request.url().path(QUrl::FullyDecoded).split(QLatin1Char('/'));
    // "", "api", "bots"[, NAME, COMMAND]
    if (parts.size() == 3 && parts[2] == QLatin1String("bots")) {
        if (!get) {
            replyError(responder, Status::MethodNotAllowed, QStringLiteral("GET only"));
            return;
        }
        reply(responder, Status::Ok, "application/json", botsJson(allRows()));
        return;
    }
    static const QStringList commands = {QStringLiteral("connect"), QStringLiteral("disconnect"), QStringLiteral("send")};
    // An unknown command is a 404 whatever the method or profile; only then are the profile (404)
    // and the method (405) looked at.
    if (parts.size() != 5 || parts[2] != QLatin1String("bots") || !commands.contains(parts[4])) {
        replyError(responder, Status::NotFound, QStringLiteral("no such API path"));
        return;
    }
    const int row = m_states.row(parts[3]);
    if (row < 0)
        replyError(responder, Status::NotFound, QStringLiteral("this runner runs no profile named %1").arg(parts[3]));
    else if (!post)
        replyError(responder, Status::MethodNotAllowed, QStringLiteral("POST only"));
    else
        answerCommand(row, parts[4], request.body(), responder);
}

// Carries out one command for a row that answerApi() has already found. Each refusal answers and
// returns at once, so the shared reply at the end is reached only when the bot was given the
// command.
void StatusServer::answerCommand(int row, const QString& command, const QByteArray& body, QHttpServerResponder& responder)
{
    clsBot& bot = *m_states.bot(row);
    if (command == QLatin1String("connect")) {
        // The runner starts such a profile itself once its file is mended.
        if (const auto reason = m_states.notStarted(row)) {
            replyError(responder, Status::Conflict, QStringLiteral("not started: ") + reason->text);
            return;
        }
        QString message;
        // The configuration is checked before connecting so that the caller gets the problem in
        // words with the 409, instead of a 202.
        if (!modBotHandling::CheckConfig(bot.Config(), message)) {
            replyError(responder, Status::Conflict, message);
            return;
        }
        bot.Connect();
    } else if (command == QLatin1String("disconnect")) {
        bot.Disconnect();
    } else {
        // One request is one chat line, so line ends and null bytes are refused, even a single
        // line feed at the end. A client must send the text without it.
        if (body.isEmpty() || body.contains('\n') || body.contains('\r') || body.contains('\0')) {
            replyError(responder, Status::BadRequest, QStringLiteral("the body is the chat line: one line of text, not empty"));
            return;
        }
        // Counts UTF-8 bytes, not characters: 2048 two-byte letters just fit.
        if (body.size() > kMaxChatBytes) {
            replyError(responder, Status::PayloadTooLarge, QStringLiteral("a chat line is at most %1 bytes").arg(kMaxChatBytes));
            return;
        }
        // Chat sent during the logon would reach the server as a protocol error.
        if (!bot.Info().Online) {
            replyError(responder, Status::Conflict, QStringLiteral("the bot is not in chat"));
            return;
        }
        // The body is const, so the bot is handed a copy of its own.
        QByteArray text = body;
        bot.SendText(text);
    }
    // 202, not 200: the answer says the bot was told, not that it is connected or that the line
    // was sent. The bot's state shows the outcome later.
    replyJson(responder, Status::Accepted, QJsonDocument(QJsonObject {{QStringLiteral("profile"), bot.Profile()}, {QStringLiteral("command"), command}}));
}

// Appends one bot as a JSON object. For a profile that is not started, the status, reason and
// colour come from the NotStarted record instead of the bot; the reason key is left out for the
// others. The row must be valid, as bot() is dereferenced unchecked.
void StatusServer::appendBot(QByteArray& out, int row) const
{
    clsBot& bot = *m_states.bot(row);
    const std::optional<NotStarted> notStarted = m_states.notStarted(row);
    out += "{\"row\":" + QByteArray::number(row) + ",\"profile\":";
    appendJsonString(out, bot.Profile());
    out += ",\"state\":\"" + BotStates::Name(m_states.state(row)).toLatin1() + "\",\"status\":";
    appendJsonString(out, notStarted ? QStringLiteral("Not started: ") + notStarted->text : bot.StatusText());
    if (notStarted)
        out += ",\"reason\":\"" + NotStarted::Label(notStarted->reason).toLatin1() + '"';
    // A profile another process runs is no fault of this one's: grey, as the window shows it.
    const qint32 colour = !notStarted ? bot.StatusColor() : notStarted->reason == NotStarted::Reason::Locked ? kGrey : tavrix::ColorRed;
    out += ",\"colour\":\"" + cssColour(colour).toLatin1() + "\",\"channel\":";
    appendJsonString(out, modDataHandling::ServerText(bot.Info().Channel));
    out += ",\"since\":" + QByteArray::number(m_states.since(row)) + '}';
}

QByteArray StatusServer::botsJson(const QList<int>& rows) const
{
    QByteArray out = "[";
    // A rough size per bot to spare repeated growth; longer rows still fit, as the array grows
    // when needed.
    out.reserve(rows.size() * 160);
    for (const int row : rows) {
        // Anything beyond the opening bracket means an earlier bot was written, so a comma must
        // come first.
        if (out.size() > 1)
            out += ',';
        appendBot(out, row);
    }
    return out + ']';
}

QList<int> StatusServer::allRows() const
{
    return m_states.rows();
}

QByteArray StatusServer::countsJson() const
{
    QByteArray out = "{";
    // The names become keys unescaped, so they must stay free of quotes and backslashes. The comma
    // is written before each key but the first.
    for (int i = 0; i < BotStates::StateCount; ++i)
        out += (i ? ",\"" : "\"") + BotStates::Name(BotStates::State(i)).toLatin1() + "\":" + QByteArray::number(m_states.counts()[size_t(i)]);
    return out + '}';
}

// The bots argument must be finished JSON, as botsJson() returns it, since it is inserted as it
// is; so is the type.
QByteArray StatusServer::liveMessage(const char* type, const QByteArray& bots) const
{
    return "{\"type\":\"" + QByteArray(type) + "\",\"now\":" + QByteArray::number(QDateTime::currentMSecsSinceEpoch()) + ",\"counts\":" + countsJson()
        + ",\"bots\":" + bots + '}';
}

QByteArray StatusServer::metrics()
{
    m_states.refresh();
    const BotStates::Totals& totals = m_states.totals();
    MetricsText text;
    text.family("tavrix_bots", "gauge", "Bots this runner runs, by state.");
    // Stops at RunStateCount, not StateCount as countsJson() does; profiles that did not start
    // have the family below. A state with no bots still gets a sample of 0, so its series does not
    // vanish.
    for (int i = 0; i < BotStates::RunStateCount; ++i)
        text.sample("tavrix_bots", m_states.counts()[size_t(i)], {{"state", BotStates::Name(BotStates::State(i))}});
    text.family("tavrix_profiles_not_started", "gauge", "Profiles of this runner's selection that cannot start, by reason.");
    const auto notStarted = m_states.notStartedCounts();
    for (int i = 0; i < NotStarted::ReasonCount; ++i)
        text.sample("tavrix_profiles_not_started", notStarted[size_t(i)], {{"reason", NotStarted::Label(NotStarted::Reason(i))}});
    // Summed over all rows into one figure, so the number of series does not grow with the number
    // of bots.
    qsizetype queued = 0;
    for (const int row : m_states.rows())
        queued += m_states.bot(row)->QueuedLines();
    text.family("tavrix_send_queue_lines", "gauge", "Chat lines waiting in the send queues of this runner's bots.")
        .sample("tavrix_send_queue_lines", double(queued));
    text.family("tavrix_reconnects_pending", "gauge", "Bots waiting to reconnect, the same as tavrix_bots{state=\"waiting\"}.")
        .sample("tavrix_reconnects_pending", m_states.counts()[size_t(BotStates::State::Waiting)]);
    text.family("tavrix_logons_total", "counter", "Logons that reached chat, and connections that ended before chat.")
        .sample("tavrix_logons_total", double(totals.logonsSucceeded), {{"result", QStringLiteral("succeeded")}})
        .sample("tavrix_logons_total", double(totals.logonsFailed), {{"result", QStringLiteral("failed")}});
    text.family("tavrix_connect_errors_total", "counter", "Connection errors of the bots' sockets.")
        .sample("tavrix_connect_errors_total", double(totals.connectErrors));
    text.family("tavrix_chat_lines_total", "counter", "Chat lines sent by the bots and talk, emotes and whispers they received.")
        .sample("tavrix_chat_lines_total", double(totals.chatLinesIn), {{"direction", QStringLiteral("in")}})
        .sample("tavrix_chat_lines_total", double(totals.chatLinesOut), {{"direction", QStringLiteral("out")}});
    text.family("tavrix_status_page_connections", "gauge", "Status pages open with live updates.")
        .sample("tavrix_status_page_connections", double(m_live.size()));
    text.family("process_resident_memory_bytes", "gauge", "Resident memory size in bytes.")
        .sample("process_resident_memory_bytes", double(ProcessFigures::ResidentBytes()));
    text.family("process_cpu_seconds_total", "counter", "Total user and system CPU time spent in seconds.")
        .sample("process_cpu_seconds_total", ProcessFigures::CpuSeconds());
    text.family("process_open_fds", "gauge", "Number of open file descriptors.").sample("process_open_fds", double(ProcessFigures::OpenDescriptors()));
    text.family("process_max_fds", "gauge", "Maximum number of open file descriptors.").sample("process_max_fds", double(ProcessFigures::DescriptorLimit()));
    return text.text();
}

QByteArray StatusServer::snapshot()
{
    m_states.refresh();
    return liveMessage("snapshot", botsJson(allRows()));
}

void StatusServer::acceptLiveClients()
{
    // One signal may stand for several waiting connections, so the queue is emptied here.
    while (hasPendingWebSocketConnections()) {
        std::unique_ptr<QWebSocket> socket = nextPendingWebSocketConnection();
        // The handler needs a plain pointer to know its socket by, because the unique_ptr is moved
        // into m_live below.
        QWebSocket* live = socket.get();
        connect(live, &QWebSocket::disconnected, this, [this, live] {
            const auto it = std::find_if(m_live.begin(), m_live.end(), [live](const auto& s) { return s.get() == live; });
            if (it != m_live.end()) {
                // The socket is still emitting the signal that runs this handler, so it must not
                // be deleted here. Releasing it first keeps erase() from doing so; deleteLater()
                // frees it once control is back in the event loop.
                it->release()->deleteLater();
                m_live.erase(it);
            }
            if (m_live.empty())
                m_batch.stop();
        });
        // Sent before the socket joins m_live, so the snapshot comes ahead of any update, and
        // updates need carry only changed rows.
        live->sendBinaryMessage(snapshot());
        m_live.push_back(std::move(socket));
        m_batch.start();
    }
}

void StatusServer::sendChanges()
{
    m_states.refresh();
    // Both notes are taken before the early return, so neither is left over for the next tick.
    const QList<int> rows = m_states.takeChanged();
    // When profiles came or went the rows are no longer the page's: it starts afresh.
    const bool afresh = m_states.takeRowsChanged();
    if (rows.isEmpty() && !afresh)
        return;
    // Built once and sent to every page, so the cost of writing the JSON does not grow with the
    // pages open.
    const QByteArray update = afresh ? snapshot() : liveMessage("update", botsJson(rows));
    // Gathered first and aborted after the loop: abort() can emit disconnected at once, and that
    // handler erases from m_live, which would invalidate the loop's iterators.
    QList<QWebSocket*> behind;
    for (const auto& live : m_live) {
        // A page that does not read must not make the runner hold its updates without end.
        if (live->bytesToWrite() > kLiveBacklogBytes)
            behind.append(live.get());
        else
            live->sendBinaryMessage(update);
    }
    // abort() drops the connection without waiting for unsent data; a normal close would wait on a
    // page that is not reading.
    for (QWebSocket* live : std::as_const(behind))
        live->abort();
}
