// A request's head as the status server reads it, and its Host header checked. Properties:
// the head ends within the bytes, and a head that is read, written out again from its parts,
// reads as the same request.

#include "FuzzSupport.h"
#include "HostCheck.h"
#include "HttpRequest.h"

using FuzzSupport::Check;

namespace {

QByteArray written(const HttpRequest& request)
{
    QByteArray out = request.method + ' ' + request.target + " HTTP/1." + QByteArray::number(request.minorVersion) + "\r\n";
    for (const auto& [name, value] : request.headers)
        out += name + ": " + value + "\r\n";
    return out + "\r\n";
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    const qsizetype end = HttpRequest::HeadEnd(input);
    Check(end <= input.size(), "the head ends within the bytes", QString::number(input.size()), QString::number(end));
    if (end < 0)
        return 0;
    HttpRequest request;
    if (HttpRequest::Parse(QByteArrayView(input).first(end), &request) != 0)
        return 0;
    HostCheck(QHostAddress(QHostAddress::LocalHost), {QStringLiteral("proxy.example")}).allows(request.header("host"));
    const QByteArray again = written(request);
    HttpRequest reread;
    Check(HttpRequest::Parse(again, &reread) == 0, "a head read is read again when written out", {}, FuzzSupport::Hex(again));
    Check(reread.method == request.method && reread.target == request.target && reread.minorVersion == request.minorVersion
              && reread.headers == request.headers && reread.contentLength == request.contentLength,
          "a head written out reads as the same request", FuzzSupport::Hex(written(request)), FuzzSupport::Hex(written(reread)));
    return 0;
}
