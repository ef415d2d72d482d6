#pragma once
// The runner's opt-in status server: routes each request to the live status page, Prometheus
// metrics, a health check and, with a token, the bot list and commands. It only reads the
// bots, except for the commands a caller with the token sends. The JSON is StatusJson's, the
// page's updates LiveFeed's.

#include "BotStates.h"
#include "LiveFeed.h"

#include <QtHttpServer/QAbstractHttpServer>
#include <QtHttpServer/QHttpServerResponder>
#include <QtNetwork/QHostAddress>

#include <optional>

class StatusServer final : public QAbstractHttpServer {
    Q_OBJECT

public:
    struct Address {
        QHostAddress host;
        quint16 port = 0;
    };
    // "[ADDR:]PORT", the address on loopback when none is given; IPv6 addresses in brackets.
    static std::optional<Address> ParseAddress(const QString& text);
    // The token of a token file: its first line, trimmed; empty with the reason when unusable.
    static QByteArray ReadToken(const QString& file, QString* error);

    // An empty token answers every /api request with 403.
    StatusServer(BotStates& states, QByteArray token, QObject* parent = nullptr);
    ~StatusServer() override;

    // Listens; false with the reason.
    bool start(const Address& address, QString* error);
    // The address and port it listens on, as a URL.
    QString url() const;

protected:
    bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override;
    void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override;

private:
    void answerApi(const QHttpServerRequest& request, QHttpServerResponder& responder);
    void answerCommand(int row, const QString& command, const QByteArray& body, QHttpServerResponder& responder);
    bool authorised(const QHttpServerRequest& request) const;
    static bool fromOwnPage(const QHttpServerRequest& request);
    QByteArray metrics();
    void acceptLiveClients();

    BotStates& m_states;
    const QByteArray m_token;
    QHostAddress m_host;
    quint16 m_port = 0;
    LiveFeed m_live;
};
