#pragma once
// The check for a newer version at start-up: fetches the update server's version, changes and
// download address, and offers the download when the server's version differs from ours.
// The program never downloads anything itself; an accepted offer opens the browser.

#include "Prompter.h"

#include <QtCore/QString>
#include <QtCore/QUrl>

#include <chrono>
#include <functional>
#include <optional>

class QNetworkAccessManager;

class UpdateCheck {
public:
    // Opens a web address in the user's browser without waiting for it; false when it could not.
    using Opener = std::function<bool(const QUrl&)>;

    // A document larger than this is no answer of the update server.
    static constexpr qint64 MaxDocumentBytes = 64 * 1024;

    // An empty baseUrl skips the check. timeout bounds each of the three fetches.
    UpdateCheck(Prompter& prompter, QString baseUrl = QStringLiteral(TAVRIX_UPDATE_URL),
        std::chrono::milliseconds timeout = std::chrono::milliseconds(TAVRIX_UPDATE_TIMEOUT_MS),
        Opener opener = defaultOpener(), QString version = QStringLiteral(TAVRIX_VERSION));

    // Runs the whole check, answering its boxes, and returns when it has ended. It runs a local
    // event loop while it waits, so windows keep painting.
    void run();

private:
    static Opener defaultOpener();
    std::optional<QString> fetch(QNetworkAccessManager& net, const QString& path) const;
    void reportServerDown();
    void offer(const QString& version, const QString& changes, const QString& address);
    void openDownload(const QString& address);

    Prompter& m_prompter;
    QString m_baseUrl;
    std::chrono::milliseconds m_timeout;
    Opener m_opener;
    QString m_version;
};
