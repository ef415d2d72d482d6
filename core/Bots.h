#pragma once
// The bot list: one bot per profile file, found once at start, with the keep-alive timer
// that drives keep-alive packets and reconnects, and the start tick every bot reports.
// The window, the headless runner and the tests all drive the bots through it.

#include "ProfileLocks.h"
#include "TickClock.h"

#include <QtCore/QList>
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
    // Makes this process the one owner of the bot's profile until it ends: false with the reason
    // when another process (or the lock file) stands in the way. Claiming again costs nothing.
    [[nodiscard]] bool Claim(const clsBot& bot, QString* error = nullptr);
    // Disconnects every bot, releases its plug-in and empties its cache file; given bots, only those.
    void Shutdown(const QList<clsBot*>& only = {});

signals:
    // Every bot's status lines and plug-in notes, as clsBot gives them.
    void statusChanged(qint16 index, qint32 color, const QString& text);
    void interfaceNoteChanged(qint16 index, qint32 color, const QString& text);

private:
    clsBot* addBot(const QString& fileName);

    QString m_home;
    qint32 m_startTick = 0;
    TickClock m_clock;
    QTimer tmrKeepAlive;
    std::vector<std::unique_ptr<clsBot>> m_bots;
    QStringList m_rowNames;
    // The profiles this list's bots own.
    ProfileLocks m_locks;
};
