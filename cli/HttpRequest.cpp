/*
 * Finds and parses the head of an HTTP request held in a buffer. HeadEnd() tells the caller
 * whether the head is complete; Parse() then takes exactly those bytes, splits them into lines and
 * fills the request from the request line and then the headers. The first problem found ends the
 * parse with its status, which leaves the request partly filled, so its fields count only after a
 * 0. The body stays with the caller, who gets its length in contentLength.
 */
#include "HttpRequest.h"

#include <algorithm>
#include <cctype>

namespace {

// The characters of a method or a header name (RFC 9110's token).
bool isToken(QByteArrayView text)
{
    static constexpr QByteArrayView extra = "!#$%&'*+-.^_`|~";
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || extra.contains(c);
    });
}

// Visible characters, blanks and bytes above 0x7F: no control character.
bool isFieldValue(QByteArrayView text)
{
    // The cast matters where char is signed: bytes above 0x7F would be negative there, and so
    // refused as control characters.
    return std::none_of(text.begin(), text.end(), [](char c) { return (quint8(c) < 0x20 && c != '\t') || c == 0x7F; });
}

QByteArrayView trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && (text.front() == ' ' || text.front() == '\t'))
        text = text.sliced(1);
    while (!text.isEmpty() && (text.back() == ' ' || text.back() == '\t'))
        text.chop(1);
    return text;
}

int parseRequestLine(QByteArrayView line, HttpRequest* request)
{
    // In "GET /a?b HTTP/1.1" the blanks are at 3 and 8, which gives "GET", "/a?b" and "HTTP/1.1".
    // Taking the outermost blanks leaves an extra one inside the target, where it is refused
    // below.
    const qsizetype first = line.indexOf(' ');
    const qsizetype last = line.lastIndexOf(' ');
    if (first <= 0 || last == first)
        return 400;
    const QByteArrayView method = line.first(first);
    const QByteArrayView target = line.sliced(first + 1, last - first - 1);
    const QByteArrayView version = line.sliced(last + 1);
    // Only paths: the server is no proxy, and "*" and authority forms ask nothing of it.
    if (!isToken(method) || !target.startsWith('/') || target.contains(' ') || !isFieldValue(target))
        return 400;
    // The shape is checked before the number, so "HTTP/2.0" gets 505 but "HTTP/x" gets 400. The
    // size test also keeps the indexing within bounds.
    if (version.size() != 8 || !version.startsWith("HTTP/") || version[6] != '.' || !std::isdigit(quint8(version[5])) || !std::isdigit(quint8(version[7])))
        return 400;
    if (version[5] != '1' || (version[7] != '0' && version[7] != '1'))
        return 505;
    request->method = method.toByteArray();
    request->target = target.toByteArray();
    request->url = QUrl::fromEncoded(request->target);
    request->minorVersion = version[7] - '0';
    return request->url.isValid() ? 0 : 400;
}

int parseContentLength(QByteArrayView value, HttpRequest* request)
{
    // Eighteen digits always fit in 64 bits, so the conversion cannot overflow. Signs, blanks and
    // empty values are refused, so a stored length is never empty and an empty header() below
    // means that none came before.
    if (value.isEmpty() || value.size() > 18 || !std::all_of(value.begin(), value.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return 400;
    const qsizetype length = value.toLongLong();
    // Two different lengths leave the message's end in doubt.
    if (!request->header("content-length").isEmpty() && request->contentLength != length)
        return 400;
    // Parse() appends the header only after this call, so the check above sees earlier lengths
    // alone. A repeated equal length passes.
    request->contentLength = length;
    return 0;
}

} // namespace

QByteArray HttpRequest::header(QByteArrayView name) const
{
    // The comparison is exact, since Parse() stores names in lower case. The first of several
    // equal names wins.
    for (const auto& [key, value] : headers)
        if (key == name)
            return value;
    return {};
}

bool HttpRequest::keepAlive() const
{
    const QList<QByteArray> options = header("connection").toLower().split(',');
    const auto names = [&](QByteArrayView option) {
        return std::any_of(options.cbegin(), options.cend(), [&](const QByteArray& o) { return o.trimmed() == option; });
    };
    // HTTP/1.1 stays open unless told "close"; HTTP/1.0 closes unless told "keep-alive".
    return minorVersion == 1 ? !names("close") : names("keep-alive");
}

qsizetype HttpRequest::HeadEnd(QByteArrayView data)
{
    // Lines end in CRLF; a bare LF is read as one too.
    for (qsizetype at = data.indexOf('\n'); at >= 0; at = data.indexOf('\n', at + 1)) {
        // For "GET / HTTP/1.1\r\n\r\n" the first LF is at 15 and "\r\n" follows, so the head ends
        // at 18. Data that stops after "\n\r" is still incomplete.
        const QByteArrayView rest = data.sliced(at + 1);
        if (rest.startsWith('\n'))
            return at + 2;
        if (rest.startsWith("\r\n"))
            return at + 3;
    }
    return -1;
}

int HttpRequest::Parse(QByteArrayView head, HttpRequest* request)
{
    // These are views into head, which must outlive the parse; what the request keeps is copied.
    QList<QByteArrayView> lines;
    for (qsizetype start = 0; start < head.size();) {
        qsizetype end = head.indexOf('\n', start);
        if (end < 0)
            end = head.size();
        QByteArrayView line = head.sliced(start, end - start);
        // Only the CR before the line break goes; one elsewhere in a line is refused as a control
        // character.
        if (line.endsWith('\r'))
            line.chop(1);
        lines.append(line);
        start = end + 1;
    }
    while (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    if (lines.isEmpty())
        return 400;
    if (const int refusal = parseRequestLine(lines.takeFirst(), request))
        return refusal;
    int hosts = 0;
    for (const QByteArrayView line : std::as_const(lines)) {
        const qsizetype colon = line.indexOf(':');
        // A name with blanks around it, or a folded line, reads differently in other parsers.
        if (colon <= 0 || !isToken(line.first(colon)) || !isFieldValue(line))
            return 400;
        const QByteArray name = line.first(colon).toByteArray().toLower();
        const QByteArrayView value = trimmed(line.sliced(colon + 1));
        if (name == "content-length") {
            if (const int refusal = parseContentLength(value, request))
                return refusal;
        } else if (name == "transfer-encoding") {
            // Bodies here are one chat line: their length is known before they are sent.
            return 411;
        }
        hosts += name == "host" ? 1 : 0;
        request->headers.append({name, value.toByteArray()});
    }
    // HTTP/1.1 needs exactly one Host, while HTTP/1.0 may leave it out.
    if (hosts > 1 || (hosts == 0 && request->minorVersion == 1))
        return 400;
    return 0;
}
