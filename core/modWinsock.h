#pragma once
// IPv4 addresses as the SOCKS requests carry them: the system resolver, and conversions
// between the dotted text of an address and its four bytes in network order.

#include <QtCore/QByteArray>

namespace modWinsock {

// The first IPv4 address the system resolver gives for the name, in dotted text; empty when
// the name does not resolve. Blocks until the resolver answers.
QByteArray ResolveHost(const QByteArray& host);
// "a.b.c.d" of four bytes in network order; empty for anything but four bytes.
QByteArray DottedAddress(const QByteArray& fourBytes);
// Exactly four parts separated by ".", as an address is written; says nothing of their values.
bool IsDottedQuad(const QByteArray& host);
// The four bytes in network order of a host: four dotted parts are taken as the address
// itself, anything else is resolved first. 0.0.0.0 when neither gives an IPv4 address, so
// a proxy handed it refuses the request.
QByteArray AddressBytes(const QByteArray& host);

} // namespace modWinsock
