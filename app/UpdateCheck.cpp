/*
 * Fetches three small text files from a web server and offers a download when the published
 * version differs from the program's own. run gets them one after another, and each fetch waits in
 * a local event loop until the reply finishes or is aborted. A full set leads to offer and, on a
 * yes, to openDownload; a failed fetch or an error page leads to reportServerDown. Messages go
 * through the Prompter and the browser through the Opener, so both can be replaced.
 */
#include "UpdateCheck.h"

#include <QtCore/QEventLoop>
#include <QtCore/QTimer>
#include <QtGui/QDesktopServices>
#include <QtNetwork/QNetworkAccessManager>
#include <QtNetwork/QNetworkReply>
#include <QtNetwork/QNetworkRequest>

#include <memory>

namespace {

const QString ProgramName = QStringLiteral("Tavrix");
const QString Crlf = QStringLiteral("\r\n");

bool isWebAddress(const QUrl& url)
{
    // QUrl puts the scheme in lower case, so HTTPS passes too. The host is tested because a URL
    // can be valid without one.
    return url.isValid() && !url.host().isEmpty()
        && (url.scheme() == u"http" || url.scheme() == u"https");
}

} // namespace

UpdateCheck::UpdateCheck(Prompter& prompter, QString baseUrl, std::chrono::milliseconds timeout,
    Opener opener, QString version)
    : m_prompter(prompter)
    , m_baseUrl(std::move(baseUrl))
    , m_timeout(timeout)
    , m_opener(std::move(opener))
    , m_version(std::move(version))
{
    // The fetched paths begin with a slash of their own. A base made of slashes alone ends up
    // empty, which turns the check off.
    while (m_baseUrl.endsWith(u'/'))
        m_baseUrl.chop(1);
}

UpdateCheck::Opener UpdateCheck::defaultOpener()
{
    return [](const QUrl& url) { return QDesktopServices::openUrl(url); };
}

void UpdateCheck::run()
{
    // Without a base address the check is off, and silently so.
    if (m_baseUrl.isEmpty())
        return;
    QNetworkAccessManager net;
    // The first failed fetch decides the outcome, so the others are not waited for.
    const auto version = fetch(net, QStringLiteral("/tavrix/version.txt"));
    const auto changes = version ? fetch(net, QStringLiteral("/tavrix/changes.txt")) : std::nullopt;
    // address has a value only when version and changes have one, so the single test below covers
    // all three before they are dereferenced.
    const auto address = changes ? fetch(net, QStringLiteral("/tavrix/file.txt")) : std::nullopt;
    // A web server's error page for a missing file carries "Error" in its text.
    if (!address || version->contains(u"rror")) {
        reportServerDown();
        return;
    }
    // Any difference counts, not just a higher number: with 1.2 here and 1.1 on the server, the
    // offer appears as well.
    if (*version != m_version)
        offer(*version, *changes, *address);
}

std::optional<QString> UpdateCheck::fetch(QNetworkAccessManager& net, const QString& path) const
{
    const std::unique_ptr<QNetworkReply> reply(net.get(QNetworkRequest(QUrl(m_baseUrl + path))));
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    // A total deadline rather than an idle one: a server that trickles bytes must not hold
    // start-up for longer than the time-out.
    QObject::connect(&deadline, &QTimer::timeout, reply.get(), &QNetworkReply::abort);
    QObject::connect(reply.get(), &QNetworkReply::downloadProgress, reply.get(),
        [r = reply.get()](qint64 received, qint64 total) {
            // total is -1 while the length is unknown, so received has to be tested too. abort
            // makes the reply finish, which ends the loop below.
            if (received > MaxDocumentBytes || total > MaxDocumentBytes)
                r->abort();
        });
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    deadline.start(m_timeout);
    // A reply that has already finished would not emit the signal again, and the loop would wait
    // in vain.
    if (!reply->isFinished())
        loop.exec();

    // Without an HTTP status this is 0, which the range test refuses.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status < 200 || status > 299)
        return std::nullopt;
    // One byte past the limit is enough to tell a body that is too long; one of exactly
    // MaxDocumentBytes passes.
    const QByteArray body = reply->read(MaxDocumentBytes + 1);
    if (body.size() > MaxDocumentBytes)
        return std::nullopt;
    return QString::fromUtf8(body);
}

void UpdateCheck::reportServerDown()
{
    // A base without a scheme parses to an empty host, so the message shows the text as
    // configured.
    QString host = QUrl(m_baseUrl).host();
    if (host.isEmpty())
        host = m_baseUrl;
    m_prompter.prompt(QMessageBox::Warning, QStringLiteral("Cannot Find Updates!"),
        QStringLiteral("Cannot get version, it seems that the server located at ") + host
            + QStringLiteral(" is down!"));
}

void UpdateCheck::offer(const QString& version, const QString& changes, const QString& address)
{
    const QString text = QStringLiteral("New Version Available!") + Crlf + Crlf
        + QStringLiteral("Version: ") + version + Crlf + changes + Crlf + Crlf
        + QStringLiteral("Do you want to download Tavrix ") + version + QStringLiteral("?");
    const auto answer = m_prompter.prompt(QMessageBox::Information,
        QStringLiteral("New Version Available!"), text, QMessageBox::Yes | QMessageBox::No);
    // A dismissed box returns NoButton and counts as a no.
    if (answer == QMessageBox::Yes)
        openDownload(address);
}

void UpdateCheck::openDownload(const QString& address)
{
    // The address file usually ends in a line break; the address itself never does.
    const QUrl url(address.trimmed(), QUrl::StrictMode);
    // The address is the server's text, and the desktop would hand other schemes to other
    // programs, so this test must stay ahead of the opener.
    if (!isWebAddress(url)) {
        m_prompter.prompt(QMessageBox::Warning, ProgramName,
            QStringLiteral("The download address \"%1\" is not a web address, so it was not opened.")
                .arg(address.trimmed()));
        return;
    }
    if (!m_opener(url))
        m_prompter.prompt(QMessageBox::Warning, ProgramName,
            QStringLiteral("The web browser could not be opened on %1.").arg(url.toString()));
}
