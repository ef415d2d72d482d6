/*
 * Keeps the list of bots in step with the profile files of a home folder. Each bot is owned by its
 * slot in m_slots, whose number is its Index, while m_rows holds the same bots sorted by file name
 * and m_byProfile finds them by name; adding and removing must keep all three in agreement. Load
 * makes the first bots, and FollowProfiles then watches the folder. Later changes, whether from
 * the watch, Add or a rescan, go through takeChanges, which compares the files with the list.
 */
#include "Bots.h"

#include "clsBot.h"
#include "modFileHandling.h"

#include <QtCore/QFileInfo>

#include <algorithm>

namespace {

// Bot indexes are 16-bit: no more bots than this are made.
constexpr size_t kMaxSlots = 32768;

} // namespace

Bots::Bots(QObject* parent)
    : QObject(parent)
{
    // Slot 0 stays empty so that Index counts from 1. m_rowNames has an entry for every slot and
    // must grow together with m_slots.
    m_slots.resize(1);
    m_rowNames.append(QString());
    // Only the interval is set here; the timer runs once startKeepAlive is called.
    tmrKeepAlive.setInterval(KeepAliveInterval);
    connect(&tmrKeepAlive, &QTimer::timeout, this, &Bots::KeepAliveTick);
    tmrLocks.setInterval(LockCheckInterval);
    connect(&tmrLocks, &QTimer::timeout, this, &Bots::checkLocks);
    // Cheap while no lock is held: it looks only at the lock files opened.
    tmrLocks.start();
    connect(&m_folder, &ProfileFolder::changed, this, [this](QStringList names) {
        modFileHandling::SortNames(names);
        takeChanges(names, true);
    });
    // After an overflow it is unknown which files changed, so every profile still present is
    // reported as changed.
    connect(&m_folder, &ProfileFolder::overflowed, this, [this] { rescan(true); });
    connect(&m_folder, &ProfileFolder::refused, this, [this](const QStringList& names) { emit namesRefused(refusalLines(names)); });
    connect(&m_folder, &ProfileFolder::lost, this, [this] {
        emit followingStopped(QStringLiteral("%1 was removed or moved away: profiles that come or go are no longer noticed").arg(profilesFolder()));
    });
}

Bots::~Bots() = default;

bool Bots::Load(const QString& home, QString* error)
{
    m_home = home;
    // Taken before the bots are made, because addBot hands it to each of them.
    m_startTick = m_clock.now();
    // Profiles hold passwords and CD-keys, the cache holds chat: both are the owner's alone.
    if (!modFileHandling::EnsureFolder(profilesFolder(), error, true)
        || !modFileHandling::EnsureFolder(home + QStringLiteral("/Cache"), error, true))
        return false;
    QStringList refused;
    // The bots are appended in the order listed, and rowFor's binary search needs that to be the
    // order of NameBefore.
    for (const QString& name : ProfileFolder::List(profilesFolder(), &refused)) {
        if (clsBot* bot = addBot(name))
            m_rows.push_back(bot);
    }
    m_refusedNames = refusalLines(refused);
    return true;
}

QStringList Bots::refusalLines(const QStringList& shownNames) const
{
    QStringList lines;
    for (const QString& name : shownNames)
        lines.append(QStringLiteral("profile file %1/%2 is skipped: its name is not valid UTF-8, so it cannot name a bot; rename it").arg(profilesFolder(), name));
    return lines;
}

bool Bots::FollowProfiles(QString* error)
{
    // The watch starts before the rescan; the other way round, a file appearing between the two
    // would be missed. One noticed by both is still added once.
    if (!m_folder.follow(profilesFolder(), error))
        return false;
    // What came or went between the listing and the watch.
    rescan(false);
    return true;
}

// Makes and registers a bot but leaves m_rows to the caller, which knows the row. A freed slot is
// reused before the vector grows, the latest freed first. Returns nullptr when the list is full;
// the highest Index is then 32767, the most a qint16 holds.
clsBot* Bots::addBot(const QString& fileName)
{
    size_t slot = m_slots.size();
    if (!m_freeSlots.empty()) {
        slot = size_t(m_freeSlots.back());
        m_freeSlots.pop_back();
    } else if (slot >= kMaxSlots) {
        return nullptr;
    } else {
        m_slots.emplace_back();
        m_rowNames.append(QString());
    }
    auto bot = std::make_unique<clsBot>();
    bot->setHome(m_home);
    bot->setClock(&m_clock);
    bot->setStartTick(m_startTick);
    bot->setLocks(&m_locks);
    // The profile name ends at the last dot, the row name below at the first: "my.bot.ini" is
    // profile "my.bot" with row text "my".
    bot->setProfile(fileName.left(fileName.lastIndexOf(QLatin1Char('.'))));
    bot->setFile(profilesFolder() + QLatin1Char('/') + fileName);
    bot->setIndex(qint16(slot));
    connect(bot.get(), &clsBot::statusChanged, this, &Bots::statusChanged);
    connect(bot.get(), &clsBot::interfaceNoteChanged, this, &Bots::interfaceNoteChanged);
    m_rowNames[qsizetype(slot)] = fileName.left(fileName.indexOf(QLatin1Char('.')));
    m_byProfile.insert(bot->Profile(), bot.get());
    m_slots[slot] = std::move(bot);
    return m_slots[slot].get();
}

clsBot* Bots::at(int row) const
{
    return row >= 0 && row < count() ? m_rows[size_t(row)] : nullptr;
}

// Binary search for the first row not sorted before the name. With rows a and c, "b.ini" gives 1,
// the place to insert it; a name after all others gives count().
int Bots::rowFor(const QString& fileName) const
{
    // Every profile's file name is its name and ".ini".
    const auto it = std::lower_bound(m_rows.begin(), m_rows.end(), fileName, [](const clsBot* b, const QString& name) {
        return modFileHandling::NameBefore(b->Profile() + QStringLiteral(".ini"), name);
    });
    return int(it - m_rows.begin());
}

int Bots::rowOf(const clsBot* bot) const
{
    const int row = bot ? rowFor(bot->Profile() + QStringLiteral(".ini")) : -1;
    // The search yields a position even for a bot that is not listed, so the bot found there is
    // compared.
    return at(row) == bot ? row : -1;
}

// Goes through takeChanges without reporting, so a listed profile is left alone. When the watch
// tells of the same file later, the bot is found and no second one is made.
clsBot* Bots::Add(const QString& fileName)
{
    takeChanges({fileName}, false);
    return find(fileName.left(fileName.lastIndexOf(QLatin1Char('.'))));
}

clsBot* Bots::bot(int index) const
{
    if (index < 1 || index >= int(m_slots.size()))
        return nullptr;
    return m_slots[size_t(index)].get();
}

clsBot* Bots::find(const QString& profile) const
{
    return m_byProfile.value(profile);
}

QString Bots::rowName(int index) const
{
    return bot(index) ? m_rowNames.value(index) : QString();
}

void Bots::checkLocks()
{
    for (const QString& file : m_locks.verify()) {
        for (const auto& bot : all()) {
            // Paths are compared in absolute form, since the home folder may have been given as a
            // relative one.
            if (QFileInfo(bot->file()).absoluteFilePath() == file)
                bot->LoseClaim(QStringLiteral("Stopped: another process runs this profile (its lock file %1 was replaced)").arg(ProfileLocks::LockFile(file)));
        }
    }
}

void Bots::KeepAliveTick()
{
    for (clsBot* bot : m_rows)
        bot->KeepAlive();
}

void Bots::Shutdown()
{
    tmrKeepAlive.stop();
    // The program is ending: what the folder does from now on is no longer its business.
    m_folder.disconnect(this);
    for (clsBot* bot : m_rows)
        endBot(*bot);
}

void Bots::endBot(clsBot& bot)
{
    if (bot.Claimed()) {
        bot.Disconnect();
        bot.Cleanup();
        bot.ClearCache();
    } else {
        bot.Cleanup();
    }
}

// Looks at what is on disk now instead of trusting the kind of change, so a file created and
// deleted again before this runs causes nothing. Names must end in ".ini", as four characters are
// cut off.
void Bots::takeChanges(const QStringList& names, bool reportChanges)
{
    for (const QString& name : names) {
        clsBot* bot = find(name.chopped(4));
        const bool present = ProfileFolder::IsFile(profilesFolder() + QLatin1Char('/') + name);
        if (present && !bot) {
            // Checked before the signal, so that botAboutToBeAdded is not sent for a bot that
            // cannot be made.
            if (m_freeSlots.empty() && m_slots.size() >= kMaxSlots)
                continue;
            const int row = rowFor(name);
            emit botAboutToBeAdded(row);
            clsBot* added = addBot(name);
            m_rows.insert(m_rows.begin() + row, added);
            emit botAdded(added);
        } else if (!present && bot) {
            removeBot(bot);
        } else if (present && reportChanges) {
            emit profileChanged(bot);
        }
    }
}

void Bots::removeBot(clsBot* bot)
{
    // The bot is ended while its lock is still held; released earlier, another process could start
    // the profile while this one is still emptying its cache.
    endBot(*bot);
    if (bot->Claimed())
        m_locks.release(bot->file());
    bot->disconnect(this);
    // The row is looked up before the erase, as receivers need it while the bot is still in place.
    const int row = rowOf(bot);
    emit botAboutToBeRemoved(bot, row);
    m_rows.erase(m_rows.begin() + row);
    m_byProfile.remove(bot->Profile());
    const qint16 slot = bot->Index();
    // Moving the bot out empties its slot, so bot() no longer finds it, yet the pointer stays
    // valid for botRemoved. The first bot in m_removed starts the timer; others removed before it
    // fires are deleted with it.
    m_removed.push_back(std::move(m_slots[size_t(slot)]));
    m_rowNames[slot].clear();
    m_freeSlots.push_back(slot);
    emit botRemoved(bot);
    // Deleted once the code that removed it, and a plug-in that may be running inside it, have returned.
    if (m_removed.size() == 1)
        QTimer::singleShot(0, this, [this] { m_removed.clear(); });
}

void Bots::rescan(bool reportChanges)
{
    // Listed bots are added to the names found, or vanished files would go unnoticed. With files a
    // and c and bots a and b, the names are a, b, c: b is removed and c added.
    QStringList names = ProfileFolder::List(profilesFolder());
    for (const clsBot* bot : m_rows)
        names.append(bot->Profile() + QStringLiteral(".ini"));
    names.removeDuplicates();
    modFileHandling::SortNames(names);
    takeChanges(names, reportChanges);
}
