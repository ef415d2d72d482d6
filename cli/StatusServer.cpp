#include "StatusServer.h"

#include "MetricsText.h"
#include "ProcessFigures.h"
#include "StatusJson.h"
#include "clsBot.h"
#include "modBotHandling.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QCryptographicHash>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtNetwork/QTcpSocket>
#include <QtWebSockets/QWebSocket>

#include <algorithm>

namespace {

// A chat line from the API longer than this is refused before it reaches a bot.
constexpr qsizetype kMaxChatBytes = 4096;
// The longest first line of a token file: a token, not a document.
constexpr qsizetype kMaxTokenLine = 4096;
// Connections the kernel keeps waiting to be accepted.
constexpr int kListenBacklog = 1024;

// The page's files, shipped inside the program.
struct PageFile {
    const char* path;
    const char* resource;
    const char* type;
};
constexpr PageFile kPageFiles[] = {
    {"/", ":/status/index.html", "text/html; charset=utf-8"},
    {"/status.js", ":/status/status.js", "text/javascript; charset=utf-8"},
    {"/status.css", ":/status/status.css", "text/css; charset=utf-8"},
};

void replyJson(HttpConnection& connection, int status, const QJsonObject& object)
{
    connection.reply(status, "application/json", QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// Compares hashes of equal length byte by byte to the end, so the time says nothing of the token.
bool sameToken(const QByteArray& given, const QByteArray& expected)
{
    const QByteArray a = QCryptographicHash::hash(given, QCryptographicHash::Sha256);
    const QByteArray b = QCryptographicHash::hash(expected, QCryptographicHash::Sha256);
    quint8 difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= quint8(a[i] ^ b[i]);
    return difference == 0;
}

} // namespace
std::optional<StatusServer::Address> StatusServer::ParseAddress(const QString& text)
{
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    QString host = colon < 0 ? QString() : text.left(colon);
    const QString portText = text.mid(colon + 1);
    bool ok = false;
    const uint port = portText.toUInt(&ok);
    if (!ok || port > 65535 || portText.startsWith(QLatin1Char('+')))
        return std::nullopt;
    if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
        host = host.mid(1, host.size() - 2);
    Address address {QHostAddress(QHostAddress::LocalHost), quint16(port)};
    if (host == QLatin1String("localhost") || (colon < 0))
        return address;
    if (!address.host.setAddress(host))
        return std::nullopt;
    return address;
}

QByteArray StatusServer::ReadToken(const QString& file, QString* error)
{
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read the token file %1: %2").arg(file, f.errorString());
        return {};
    }
    QByteArray line = f.readLine(kMaxTokenLine + 2);
    if (line.endsWith('\n'))
        line.chop(1);
    if (line.size() > kMaxTokenLine) {
        *error = QStringLiteral("the first line of the token file %1 is longer than %2 bytes").arg(file).arg(kMaxTokenLine);
        return {};
    }
    if (line.contains('\0')) {
        *error = QStringLiteral("the first line of the token file %1 holds NUL bytes").arg(file);
        return {};
    }
    const QByteArray token = line.trimmed();
    if (token.size() < 16)
        *error = QStringLiteral("the token file %1 holds no token of 16 characters or more on its first line").arg(file);
    return token.size() < 16 ? QByteArray() : token;
}

StatusServer::StatusServer(Settings settings, QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings))
    , m_webSockets(QCoreApplication::applicationName() + QLatin1Char('/') + QCoreApplication::applicationVersion(), QWebSocketServer::NonSecureMode)
{
    m_webSockets.setHandshakeTimeout(m_settings.limits.requestTimeout);
    connect(&m_server, &QTcpServer::newConnection, this, &StatusServer::acceptConnections);
    connect(&m_webSockets, &QWebSocketServer::newConnection, this, &StatusServer::acceptLiveClients);
}

StatusServer::~StatusServer() = default;

bool StatusServer::listen(const Address& address, QString* error)
{
    // A burst of connections waits in the kernel rather than losing a health check's.
    m_server.setListenBacklogSize(kListenBacklog);
    if (!m_server.listen(address.host, address.port)) {
        *error = QStringLiteral("the status server cannot listen on %1 port %2: %3").arg(address.host.toString()).arg(address.port).arg(m_server.errorString());
        return false;
    }
    m_hosts = HostCheck(m_server.serverAddress(), m_settings.allowedHosts);
    return true;
}

void StatusServer::serve(BotStates& states)
{
    m_states = &states;
    m_live = std::make_unique<LiveFeed>(states, m_settings.live);
    acceptConnections();
}

QString StatusServer::url() const
{
    const QHostAddress host = m_server.serverAddress();
    const QString name = host.protocol() == QAbstractSocket::IPv6Protocol ? QLatin1Char('[') + host.toString() + QLatin1Char(']') : host.toString();
    return QStringLiteral("http://%1:%2/").arg(name).arg(m_server.serverPort());
}

void StatusServer::acceptConnections()
{
    if (!m_states)
        return;
    while (QTcpSocket* socket = m_server.nextPendingConnection()) {
        if (qsizetype(m_connections.size()) >= MaxRequestConnections) {
            // Half-open and idle connections cannot crowd out a health check that comes later.
            const auto oldest = std::min_element(m_connections.begin(), m_connections.end(),
                                                 [](const HttpConnection* a, const HttpConnection* b) { return a->lastCompleted() < b->lastCompleted(); });
            (*oldest)->abort();
        }
        auto* connection = new HttpConnection(socket, m_settings.limits, this);
        connect(connection, &HttpConnection::requested, this, &StatusServer::handle);
        connect(connection, &HttpConnection::finished, this, [this](HttpConnection* finished) {
            m_connections.erase(std::remove(m_connections.begin(), m_connections.end(), finished), m_connections.end());
            finished->deleteLater();
        });
        m_connections.push_back(connection);
    }
}

void StatusServer::handle(HttpConnection* connection, const HttpRequest& request)
{
    // A page of another site whose name now points here reads nothing. Only HTTP/1.0 may leave
    // the Host out, and no browser speaks it.
    const QByteArray host = request.header("host");
    if (!m_hosts.allows(host) && !(host.isEmpty() && request.minorVersion == 0)) {
        connection->replyError(421, QStringLiteral("this runner answers to its own addresses, localhost and the names given with --http-allow-host only"));
        return;
    }
    const QString path = request.url.path();
    if (path == QLatin1String("/live") && request.header("upgrade").compare("websocket", Qt::CaseInsensitive) == 0)
        upgradeToLive(*connection, request);
    else if (path == QLatin1String("/api") || path.startsWith(QLatin1String("/api/")))
        answerApi(*connection, request);
    else
        answerPage(*connection, request);
}

void StatusServer::answerPage(HttpConnection& connection, const HttpRequest& request)
{
    const QString path = request.url.path();
    const bool get = request.method == "GET";
    if (path == QLatin1String("/healthz")) {
        get ? connection.reply(200, "text/plain; charset=utf-8", "ok\n") : connection.replyError(405, QStringLiteral("GET only"));
        return;
    }
    if (path == QLatin1String("/metrics")) {
        get ? connection.reply(200, "text/plain; version=0.0.4; charset=utf-8", metrics()) : connection.replyError(405, QStringLiteral("GET only"));
        return;
    }
    for (const PageFile& file : kPageFiles) {
        if (path != QLatin1String(file.path))
            continue;
        QFile resource(QString::fromLatin1(file.resource));
        if (!get)
            connection.replyError(405, QStringLiteral("GET only"));
        else if (!resource.open(QIODevice::ReadOnly))
            connection.replyError(500, QStringLiteral("the page is missing from this build"));
        else
            connection.reply(200, file.type, resource.readAll());
        return;
    }
    connection.replyError(404, QStringLiteral("no such page"));
}

void StatusServer::upgradeToLive(HttpConnection& connection, const HttpRequest& request)
{
    if (!fromOwnPage(request)) {
        connection.replyError(403, QStringLiteral("the live updates are for this runner's own page"));
        return;
    }
    if (m_live->full()) {
        connection.replyError(503, QStringLiteral("%1 pages have live updates open, the most this runner serves").arg(m_settings.live.pages));
        return;
    }
    QTcpSocket* socket = connection.release();
    // A small kernel buffer, so what a page leaves unread shows in the feed's own count.
    socket->setSocketOption(QAbstractSocket::SendBufferSizeSocketOption, int(m_settings.live.socketBufferBytes));
    m_webSockets.handleConnection(socket);
    // The handshake waits in the socket already; no further readyRead would announce it.
    emit socket->readyRead();
}

bool StatusServer::fromOwnPage(const HttpRequest& request)
{
    // WebSockets are not bound by the same-origin rule: another site's page in the user's
    // browser could otherwise read the status. Programs send no Origin.
    const QByteArray origin = request.header("origin");
    if (origin.isEmpty())
        return true;
    const QUrl from(QString::fromLatin1(origin));
    const QUrl host(QStringLiteral("http://") + QString::fromLatin1(request.header("host")));
    return from.host() == host.host() && from.port(80) == host.port(80);
}

bool StatusServer::authorised(const HttpRequest& request) const
{
    const QByteArray header = request.header("authorization");
    static const QByteArray scheme = "Bearer ";
    return header.size() > scheme.size() && header.left(scheme.size()).compare(scheme, Qt::CaseInsensitive) == 0
        && sameToken(header.mid(scheme.size()).trimmed(), m_settings.token);
}

void StatusServer::answerApi(HttpConnection& connection, const HttpRequest& request)
{
    if (m_settings.token.isEmpty()) {
        connection.replyError(403, QStringLiteral("the runner was started without --http-token-file, so the API is off"));
        return;
    }
    if (!authorised(request)) {
        connection.replyError(401, QStringLiteral("an Authorization: Bearer header with the token is required"), {{"WWW-Authenticate", "Bearer"}});
        return;
    }
    m_states->refresh();
    const bool get = request.method == "GET";
    const bool post = request.method == "POST";
    const QStringList parts = request.url.path(QUrl::FullyDecoded).split(QLatin1Char('/'));
    // "", "api", "bots"[, NAME, COMMAND]
    if (parts.size() == 3 && parts[2] == QLatin1String("bots")) {
        if (!get) {
            connection.replyError(405, QStringLiteral("GET only"));
            return;
        }
        connection.reply(200, "application/json", StatusJson::Bots(*m_states, StatusJson::AllRows(*m_states)));
        return;
    }
    static const QStringList commands = {QStringLiteral("connect"), QStringLiteral("disconnect"), QStringLiteral("send")};
    if (parts.size() != 5 || parts[2] != QLatin1String("bots") || !commands.contains(parts[4])) {
        connection.replyError(404, QStringLiteral("no such API path"));
        return;
    }
    const int row = m_states->row(parts[3]);
    if (row < 0)
        connection.replyError(404, QStringLiteral("this runner runs no profile named %1").arg(parts[3]));
    else if (!post)
        connection.replyError(405, QStringLiteral("POST only"));
    else
        answerCommand(connection, row, parts[4], request.body);
}

void StatusServer::answerCommand(HttpConnection& connection, int row, const QString& command, const QByteArray& body)
{
    clsBot& bot = *m_states->bot(row);
    if (command == QLatin1String("connect")) {
        // The runner starts such a profile itself once its file is mended.
        if (const auto reason = m_states->notStarted(row)) {
            connection.replyError(409, QStringLiteral("not started: ") + reason->text);
            return;
        }
        QString message;
        if (!modBotHandling::CheckConfig(bot.Config(), message)) {
            connection.replyError(409, message);
            return;
        }
        bot.Connect();
    } else if (command == QLatin1String("disconnect")) {
        bot.Disconnect();
    } else {
        if (body.isEmpty() || body.contains('\n') || body.contains('\r') || body.contains('\0')) {
            connection.replyError(400, QStringLiteral("the body is the chat line: one line of text, not empty"));
            return;
        }
        if (body.size() > kMaxChatBytes) {
            connection.replyError(413, QStringLiteral("a chat line is at most %1 bytes").arg(kMaxChatBytes));
            return;
        }
        // Chat sent during the logon would reach the server as a protocol error.
        if (bot.State() != clsBot::ConnectionState::Chat) {
            connection.replyError(409, QStringLiteral("the bot is not in chat"));
            return;
        }
        QByteArray text = body;
        bot.SendText(text);
    }
    replyJson(connection, 202, QJsonObject {{QStringLiteral("profile"), bot.Profile()}, {QStringLiteral("command"), command}});
}
QByteArray StatusServer::metrics()
{
    m_states->refresh();
    const BotStates::Totals& totals = m_states->totals();
    MetricsText text;
    text.family("tavrix_bots", "gauge", "Bots this runner runs, by state.");
    for (int i = 0; i < BotStates::RunStateCount; ++i)
        text.sample("tavrix_bots", m_states->counts()[size_t(i)], {{"state", BotStates::Name(BotStates::State(i))}});
    text.family("tavrix_profiles_not_started", "gauge", "Profiles of this runner's selection that cannot start, by reason.");
    const auto notStarted = m_states->notStartedCounts();
    for (int i = 0; i < NotStarted::ReasonCount; ++i)
        text.sample("tavrix_profiles_not_started", notStarted[size_t(i)], {{"reason", NotStarted::Label(NotStarted::Reason(i))}});
    qsizetype queued = 0;
    for (const int row : m_states->rows())
        queued += m_states->bot(row)->QueuedLines();
    text.family("tavrix_send_queue_lines", "gauge", "Chat lines waiting in the send queues of this runner's bots.")
        .sample("tavrix_send_queue_lines", double(queued));
    text.family("tavrix_reconnects_pending", "gauge", "Bots waiting to reconnect, the same as tavrix_bots{state=\"waiting\"}.")
        .sample("tavrix_reconnects_pending", m_states->counts()[size_t(BotStates::State::Waiting)]);
    text.family("tavrix_logons_total", "counter", "Logons that reached chat, and connections that ended before chat.")
        .sample("tavrix_logons_total", double(totals.logonsSucceeded), {{"result", QStringLiteral("succeeded")}})
        .sample("tavrix_logons_total", double(totals.logonsFailed), {{"result", QStringLiteral("failed")}});
    text.family("tavrix_connect_errors_total", "counter", "Connection errors of the bots' sockets.")
        .sample("tavrix_connect_errors_total", double(totals.connectErrors));
    text.family("tavrix_chat_lines_total", "counter", "Chat lines sent by the bots and talk, emotes and whispers they received.")
        .sample("tavrix_chat_lines_total", double(totals.chatLinesIn), {{"direction", QStringLiteral("in")}})
        .sample("tavrix_chat_lines_total", double(totals.chatLinesOut), {{"direction", QStringLiteral("out")}});
    text.family("tavrix_flood_warnings_total", "counter", "Chat lines the server dropped for its flood rule, by its warnings.")
        .sample("tavrix_flood_warnings_total", double(totals.floodWarnings));
    text.family("tavrix_status_page_connections", "gauge", "Status pages open with live updates.")
        .sample("tavrix_status_page_connections", double(m_live->count()));
    text.family("process_resident_memory_bytes", "gauge", "Resident memory size in bytes.")
        .sample("process_resident_memory_bytes", double(ProcessFigures::ResidentBytes()));
    text.family("process_cpu_seconds_total", "counter", "Total user and system CPU time spent in seconds.")
        .sample("process_cpu_seconds_total", ProcessFigures::CpuSeconds());
    text.family("process_open_fds", "gauge", "Number of open file descriptors.").sample("process_open_fds", double(ProcessFigures::OpenDescriptors()));
    text.family("process_max_fds", "gauge", "Maximum number of open file descriptors.").sample("process_max_fds", double(ProcessFigures::DescriptorLimit()));
    return text.text();
}

void StatusServer::acceptLiveClients()
{
    while (m_webSockets.hasPendingConnections())
        m_live->add(std::unique_ptr<QWebSocket>(m_webSockets.nextPendingConnection()));
}
