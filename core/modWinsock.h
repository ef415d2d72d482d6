#pragma once
// IPv4 addresses as the SOCKS requests carry them: the system resolver, and conversions
// between the dotted text of an address and its four bytes in network order. And the
// number a socket failure is known by in "Connection Error #N".

#include <QtCore/QByteArray>
#include <QtNetwork/QAbstractSocket>

#include <functional>

class QObject;

namespace modWinsock {

// Asks the system resolver for the name without waiting for it: every bot shares one event
// loop, and a resolver may take seconds. answer gets the first IPv4 address of the name in
// dotted text, empty when the name does not resolve; it runs on context's thread, and never
// once context is gone. Returns the lookup's id for AbortResolve.
int ResolveHost(const QByteArray& host, QObject* context, std::function<void(const QByteArray&)> answer);
// Stops a lookup still running, sparing the resolver. An answer already on its way may still
// come, so an answer's receiver checks that it is still wanted.
void AbortResolve(int id);
// "a.b.c.d" of four bytes in network order; empty for anything but four bytes.
QByteArray DottedAddress(const QByteArray& fourBytes);
// Exactly four parts separated by ".", as an address is written; says nothing of their values.
bool IsDottedQuad(const QByteArray& host);
// The four bytes in network order of an address in dotted text. 0.0.0.0 when it is no IPv4
// address, so a proxy handed it refuses the request.
QByteArray AddressBytes(const QByteArray& dotted);
// The number of a server name that does not resolve (WSAHOST_NOT_FOUND).
constexpr qint16 HostNotFound = 11001;
// The conventional Windows Sockets number of a failure (10061 refused, 10060 timed out, 11001
// host not found, 10065 host unreachable, ...; the table is in modWinsock.cpp), which is what
// users and plug-in authors know and look up. Qt folds several system errors into one kind,
// so its description tells them apart. A failure without such a number keeps Qt's own.
qint16 ErrorNumber(QAbstractSocket::SocketError error, const QString& description);

} // namespace modWinsock
