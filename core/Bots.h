#pragma once
// The bot list: one bot per profile file, found once at start, with the keep-alive timer
// that drives keep-alive packets and reconnects, and the start tick every bot reports.
// The window, the headless runner and the tests all drive the bots through it.

#include "ProfileLocks.h"
#include "TickClock.h"

#include <QtCore/QObject>
#include <QtCore/QStringList>
#include <QtCore/QTimer>

#include <memory>
#include <span>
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

    // The bot of a profile file of Profiles/ (its name, such as "main.ini"), made now unless
    // the list already has one for that file, so a profile is never listed twice; botAdded
    // tells of a new one. nullptr when the list is full.
    clsBot* Add(const QString& fileName);

    // Bots are counted from 1; 0 and indexes past the end yield no bot.
    int count() const { return int(m_bots.size()) - 1; }
    clsBot* bot(int index) const;
    // Every bot in index order: for (const auto& bot : bots.all()) bot->Connect();
    std::span<const std::unique_ptr<clsBot>> all() const { return std::span(m_bots).subspan(1); }
    clsBot* find(const QString& profile) const;
    // The profile list's row text: the file name up to its first ".".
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
    // Add made bot index, the last of the list.
    void botAdded(qint16 index);
    void interfaceNoteChanged(qint16 index, qint32 color, const QString& text);

private:
    clsBot* addBot(const QString& fileName);
    void checkLocks();
    // Ends one bot as Shutdown does.
    void endBot(clsBot& bot);

    QString m_home;
    qint32 m_startTick = 0;
    TickClock m_clock;
    QTimer tmrKeepAlive;
    QTimer tmrLocks;
    std::vector<std::unique_ptr<clsBot>> m_bots;
    QStringList m_rowNames;
    // The profiles this list's bots own.
    ProfileLocks m_locks;
};
