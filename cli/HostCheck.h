#pragma once
// The names the status server answers to. A page of another site whose name a DNS server
// rebinds to this machine reaches it with that name in the Host header: only names that no
// other site can stand for are answered. Those are localhost, loopback addresses, the address
// the server listens on (every address of this machine when it listens on all of them) and
// the names the operator allows, such as a reverse proxy's.

#include <QtCore/QByteArrayView>
#include <QtCore/QStringList>
#include <QtNetwork/QHostAddress>

class HostCheck {
public:
    HostCheck() = default;
    HostCheck(const QHostAddress& listening, const QStringList& allowed);

    // Whether a Host header's name (its port aside) is one of these.
    bool allows(QByteArrayView host) const;
    // The name of a Host header without its port and brackets, in lower case; empty when the
    // header is no host.
    static QString Name(QByteArrayView host);
    // Whether NAME may be given to --http-allow-host: a host name or an IP address.
    static bool IsName(const QString& name);

private:
    bool isOwnAddress(const QHostAddress& address) const;

    QHostAddress m_listening;
    QStringList m_allowed;
};
