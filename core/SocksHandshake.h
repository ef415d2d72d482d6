#pragma once
// The client's side of a SOCKS4 or SOCKS5 exchange that asks a proxy to connect on to a
// server: the requests to send, and what the proxy's replies so far amount to. Only an
// anonymous SOCKS4 user and the SOCKS5 method without authentication are offered.

#include <QtCore/QByteArray>

class SocksHandshake final {
public:
    enum class Verdict {
        // The reply is not whole yet; its bytes are kept for the next arrival.
        NeedsMore,
        // SOCKS5 only: the proxy takes the method offered; the connect request goes next.
        MethodAccepted,
        // The proxy has connected on: every later byte is the server's.
        Granted,
        // Anything but a grant ends the exchange, also bytes that are no reply at all: framed
        // instead, they would leave the next arrival to be taken for one.
        Refused,
    };
    struct Answer {
        Verdict verdict = Verdict::NeedsMore;
        // A refusal's code: the reply's second byte.
        quint8 code = 0;
    };

    // socksVer 4 speaks SOCKS4, anything else SOCKS5.
    explicit SocksHandshake(qint32 socksVer);

    // What opens the exchange: the SOCKS5 greeting; empty for SOCKS4, which opens with the request.
    QByteArray Greeting() const;
    // The connect request for an IPv4 address (four bytes) and port, both in network order.
    QByteArray Request(const QByteArray& address, quint16 port) const;
    // Takes one reply off the front of the arrival, after the bytes kept back from earlier
    // ones. On a grant or an accepted method what follows the reply stays in arrival; a
    // reply not yet whole is kept, and arrival is left empty.
    Answer Take(QByteArray& arrival);

private:
    // The length of the reply at the front of data: 0 while too little has come to tell,
    // -1 for a reply of no known length.
    qsizetype ReplyLength(const QByteArray& data) const;

    bool m_socks4;
    // SOCKS5: the next reply answers the connect request rather than the greeting.
    bool m_methodAccepted = false;
    // The front of a reply, waiting for the rest of it (at most 262 bytes).
    QByteArray m_held;
};
