#pragma once
// The bot list: one bot per profile file of a home, with the keep-alive timer that drives
// keep-alive packets and reconnects, and the start tick every bot reports. Once it follows
// Profiles/, a profile file that appears gets its bot and one that goes loses it.
// The window, the headless runner and the tests all drive the bots through it.

#include "ProfileFolder.h"
#include "ProfileLocks.h"
#include "TickClock.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <memory>
#include <vector>

class clsBot;

class Bots final : public QObject {
    Q_OBJECT

public:
    static constexpr int KeepAliveInterval = 40000;

    explicit Bots(QObject* parent = nullptr);
    ~Bots() override;

    // Records the start tick, creates Profiles and Cache in the home folder and makes one bot
    // per Profiles/*.ini. Returns false with the reason when a folder cannot be created.
    [[nodiscard]] bool Load(const QString& home, QString* error = nullptr);
    // Follows Profiles/ from now on, taking up what changed since Load; false with the reason
    // when the system refuses (the bots stay as they are).
    bool FollowProfiles(QString* error = nullptr);
    // What Load says of profile files it skipped for a name that is no valid UTF-8, one line
    // each; later ones come as namesRefused.
    QStringList refusedNames() const { return m_refusedNames; }

    // The bot of a profile file of Profiles/ (its name, such as "main.ini"), taken up now
    // rather than when the folder's watch tells of it, so a profile written here is listed at
    // once, and never twice. nullptr when no such file is there or the list is full.
    clsBot* Add(const QString& fileName);

    // The bots, in row order: by file name, ignoring case, as start-up lists them.
    int count() const { return int(m_rows.size()); }
    const std::vector<clsBot*>& all() const { return m_rows; }
    clsBot* at(int row) const;
    // The bot's row; -1 for a bot not in the list.
    int rowOf(const clsBot* bot) const;
    // Bots by Index, counted from 1; the Index of a bot whose profile went is free until
    // another profile appears, and 0 or an unused Index yields no bot.
    clsBot* bot(int index) const;
    clsBot* find(const QString& profile) const;
    // The profile list's row text of the bot with that Index: the file name up to its first ".".
    QString rowName(int index) const;

    QString home() const { return m_home; }
    qint32 startTick() const { return m_startTick; }
    TickClock& clock() { return m_clock; }
    // Tests run the keep-alive with a short period instead of 40 seconds.
    void setKeepAliveInterval(int milliseconds) { tmrKeepAlive.setInterval(milliseconds); }
    void startKeepAlive() { tmrKeepAlive.start(); }
    void KeepAliveTick();
    // A lock file removed or replaced meanwhile is found within LockCheckInterval and the
    // locks are taken again on the new one; a bot whose profile another process took in
    // between lets the profile go and is disconnected, its status line saying so.
    static constexpr int LockCheckInterval = 2000;
    // The bots this process claimed are disconnected, their plug-ins released and their cache
    // files emptied; of the others only the plug-ins attached here are released, and no file of
    // theirs is touched: another process may run them.
    void Shutdown();

signals:
    // Every bot's status lines and plug-in notes, as clsBot gives them.
    void statusChanged(qint16 index, qint32 color, const QString& text);
    // A profile file appeared: its bot is about to take this row, then has taken it.
    void botAboutToBeAdded(int row);
    void botAdded(clsBot* bot);
    // A profile file went: its bot has been ended as at shutdown and is about to leave its
    // row, then has left the list. It is deleted once control is back in the event loop.
    void botAboutToBeRemoved(clsBot* bot, int row);
    void botRemoved(clsBot* bot);
    // A profile's file was written, replaced or had its rights changed.
    void profileChanged(clsBot* bot);
    // Profiles/ is no longer followed: why.
    void followingStopped(const QString& reason);
    // Profile files appeared under a name that is no valid UTF-8: one line each on them.
    void namesRefused(const QStringList& lines);
    // A plug-in's note on its bot changed.
    void interfaceNoteChanged(qint16 index, qint32 color, const QString& text);

private:
    QString profilesFolder() const { return m_home + QStringLiteral("/Profiles"); }
    QStringList refusalLines(const QStringList& shownNames) const;
    clsBot* addBot(const QString& fileName);
    void checkLocks();
    // The row a profile of that file name has, or would take.
    int rowFor(const QString& fileName) const;
    void removeBot(clsBot* bot);
    // Ends one bot as Shutdown does.
    void endBot(clsBot& bot);
    // Takes up changes of these profile names: new files get bots, bots of gone files go, and
    // the others are reported as changed when reportChanges is set.
    void takeChanges(const QStringList& names, bool reportChanges);
    // Lists the folder again after changes were lost.
    void rescan(bool reportChanges);

    QString m_home;
    qint32 m_startTick = 0;
    TickClock m_clock;
    QTimer tmrKeepAlive;
    QTimer tmrLocks;
    // Owners of the bots by Index (slot 0 unused); empty slots are listed in m_freeSlots.
    std::vector<std::unique_ptr<clsBot>> m_slots;
    QStringList m_rowNames;
    QStringList m_refusedNames;
    std::vector<qint16> m_freeSlots;
    std::vector<clsBot*> m_rows;
    QHash<QString, clsBot*> m_byProfile;
    // Bots whose profile went, kept until the code that removed them has returned.
    std::vector<std::unique_ptr<clsBot>> m_removed;
    // The profiles this list's bots own.
    ProfileLocks m_locks;
    ProfileFolder m_folder;
};
