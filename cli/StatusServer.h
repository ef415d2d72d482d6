#pragma once
// The runner's opt-in status server: routes each request to the live status page, Prometheus
// metrics, a health check and, with a token, the bot list and commands. It only reads the
// bots, except for the commands a caller with the token sends. It answers only to names of
// this machine (HostCheck), reads requests within bounds (HttpConnection) and holds a bounded
// number of connections, so no client can take the runner's memory or descriptors. The JSON
// is StatusJson's, the page's updates LiveFeed's.

#include "BotStates.h"
#include "HostCheck.h"
#include "HttpConnection.h"
#include "LiveFeed.h"

#include <QtNetwork/QTcpServer>
#include <QtWebSockets/QWebSocketServer>

#include <memory>
#include <optional>
#include <vector>

class StatusServer final : public QObject {
    Q_OBJECT

public:
    struct Address {
        QHostAddress host;
        quint16 port = 0;
    };
    struct Settings {
        // Empty: every /api request is answered with 403.
        QByteArray token;
        // Names the server answers to besides its own (--http-allow-host).
        QStringList allowedHosts;
        HttpConnection::Limits limits;
        LiveFeed::Limits live;
    };
    // Connections for requests at once; a further one takes the place of the one that waited
    // longest since its last whole request.
    static constexpr qsizetype MaxRequestConnections = 64;
    // The descriptors the server may hold at most: request connections and live pages.
    static qsizetype MaxDescriptors(const Settings& settings) { return MaxRequestConnections + settings.live.pages + 1; }

    // "[ADDR:]PORT", the address on loopback when none is given; IPv6 addresses in brackets.
    static std::optional<Address> ParseAddress(const QString& text);
    // The token of a token file: its first line, trimmed; empty with the reason when unusable.
    static QByteArray ReadToken(const QString& file, QString* error);

    explicit StatusServer(Settings settings, QObject* parent = nullptr);
    ~StatusServer() override;

    // Listens, answering nothing yet; false with the reason.
    bool listen(const Address& address, QString* error);
    // Answers requests about these bots from now on.
    void serve(BotStates& states);
    // The address and port it listens on, as a URL.
    QString url() const;

private:
    void acceptConnections();
    void handle(HttpConnection* connection, const HttpRequest& request);
    void answerPage(HttpConnection& connection, const HttpRequest& request);
    void answerApi(HttpConnection& connection, const HttpRequest& request);
    void answerCommand(HttpConnection& connection, int row, const QString& command, const QByteArray& body);
    void upgradeToLive(HttpConnection& connection, const HttpRequest& request);
    bool authorised(const HttpRequest& request) const;
    static bool fromOwnPage(const HttpRequest& request);
    QByteArray metrics();
    void acceptLiveClients();

    const Settings m_settings;
    QTcpServer m_server;
    HostCheck m_hosts;
    QWebSocketServer m_webSockets;
    BotStates* m_states = nullptr;
    std::unique_ptr<LiveFeed> m_live;
    std::vector<HttpConnection*> m_connections;
};
