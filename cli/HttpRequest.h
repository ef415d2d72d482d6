#pragma once
// One HTTP/1.x request as the status server reads it: the head parsed strictly (origin-form
// targets, no folded header lines, one Content-Length), names of headers in lower case.

#include <QtCore/QByteArray>
#include <QtCore/QByteArrayView>
#include <QtCore/QList>
#include <QtCore/QUrl>

#include <utility>

struct HttpRequest {
    QByteArray method;
    // As sent: the path and query.
    QByteArray target;
    QUrl url;
    // 0 for HTTP/1.0, 1 for HTTP/1.1.
    int minorVersion = 1;
    QList<std::pair<QByteArray, QByteArray>> headers;
    qsizetype contentLength = 0;
    QByteArray body;

    // The value of the named header (lower case); empty when absent.
    QByteArray header(QByteArrayView name) const;
    // Whether the client wants the connection kept open after the answer.
    bool keepAlive() const;

    // Where the head ends in data (just past its empty line), or -1 while it is incomplete.
    static qsizetype HeadEnd(QByteArrayView data);
    // Parses a whole head. 0 when it is sound, else the status to refuse it with.
    static int Parse(QByteArrayView head, HttpRequest* request);
};
