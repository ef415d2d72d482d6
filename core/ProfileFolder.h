#pragma once
// The Profiles folder of a home: which of its files are profiles, and, once followed, every
// change of them as it happens. One inotify watch on the folder names each file that changed,
// so following 10,000 profiles costs nothing until one changes, and a change costs the same
// beside ten profiles as beside 10,000. Changes are handed on in batches a moment after the
// first, so an editor's save (a temporary file renamed over the profile) arrives as one.

#include <QtCore/QByteArrayView>
#include <QtCore/QObject>
#include <QtCore/QSet>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <memory>

class QSocketNotifier;

class ProfileFolder final : public QObject {
    Q_OBJECT

public:
    static constexpr int BatchMilliseconds = 200;

    explicit ProfileFolder(QObject* parent = nullptr);
    ~ProfileFolder() override;

    // A name start-up takes for a profile: not hidden, ending in ".ini". Editors' temporary
    // and backup files (".name.swp", "name.ini~", "name.ini.XXXXXX") are none.
    static bool IsProfileName(QByteArrayView name);
    // Whether path is an ordinary file, or a link to one, now.
    static bool IsFile(const QString& path);
    // The profile files of folder, sorted as modFileHandling::SortNames sorts; an unreadable
    // folder lists none. A profile name that is no valid UTF-8 cannot name a bot: such files
    // are left out, and go to refused as ShownName shows them.
    static QStringList List(const QString& folder, QStringList* refused = nullptr);
    // A file name fit for any message: printable ASCII as it is, every other byte, and the
    // backslash, as \xNN.
    static QString ShownName(QByteArrayView name);

    // Follows folder from now on; false with the reason when the system refuses a watch.
    bool follow(const QString& folder, QString* error);

signals:
    // Profile names whose files were made, written, removed, renamed or had their rights
    // changed since the last batch, in no particular order, each once.
    void changed(const QStringList& names);
    // Profile files that appeared under a name that is no valid UTF-8, as ShownName shows them.
    void refused(const QStringList& shownNames);
    // The system dropped changes: the folder has to be listed again.
    void overflowed();
    // The folder itself was removed or moved away; nothing more is reported.
    void lost();

private:
    void readEvents();
    void takeEvent(quint32 mask, QByteArrayView name);
    void flush();
    void stop();

    int m_fd = -1;
    std::unique_ptr<QSocketNotifier> m_notifier;
    QTimer m_batch;
    QSet<QString> m_changed;
    QSet<QString> m_refused;
    bool m_overflowed = false;
    bool m_lost = false;
};
