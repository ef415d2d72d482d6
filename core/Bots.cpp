#include "Bots.h"

#include "clsBot.h"
#include "modFileHandling.h"

#include <QtCore/QFileInfo>

Bots::Bots(QObject* parent)
    : QObject(parent)
{
    m_bots.resize(1);
    m_rowNames.append(QString());
    tmrKeepAlive.setInterval(KeepAliveInterval);
    connect(&tmrKeepAlive, &QTimer::timeout, this, &Bots::KeepAliveTick);
    tmrLocks.setInterval(LockCheckInterval);
    connect(&tmrLocks, &QTimer::timeout, this, &Bots::checkLocks);
    // Cheap while no lock is held: it looks only at the lock files opened.
    tmrLocks.start();
}

Bots::~Bots() = default;

bool Bots::Load(const QString& home, QString* error)
{
    m_home = home;
    m_startTick = m_clock.now();
    // Profiles hold passwords and CD-keys, the cache holds chat: both are the owner's alone.
    if (!modFileHandling::EnsureFolder(home + QStringLiteral("/Profiles"), error, true)
        || !modFileHandling::EnsureFolder(home + QStringLiteral("/Cache"), error, true))
        return false;
    for (const QString& name : modFileHandling::ListFiles(home + QStringLiteral("/Profiles/*.ini"))) {
        if (name.isEmpty() || !name.contains(QLatin1Char('.')))
            continue;
        addBot(name);
    }
    return true;
}

clsBot* Bots::addBot(const QString& fileName)
{
    // Bot indexes are 16-bit; further profiles are not loaded.
    if (m_bots.size() > 32767)
        return nullptr;
    auto bot = std::make_unique<clsBot>();
    bot->setHome(m_home);
    bot->setClock(&m_clock);
    bot->setStartTick(m_startTick);
    bot->setLocks(&m_locks);
    bot->setProfile(fileName.left(fileName.lastIndexOf(QLatin1Char('.'))));
    bot->setFile(m_home + QStringLiteral("/Profiles/") + fileName);
    bot->setIndex(qint16(m_bots.size()));
    connect(bot.get(), &clsBot::statusChanged, this, &Bots::statusChanged);
    connect(bot.get(), &clsBot::interfaceNoteChanged, this, &Bots::interfaceNoteChanged);
    m_rowNames.append(fileName.left(fileName.indexOf(QLatin1Char('.'))));
    m_bots.push_back(std::move(bot));
    return m_bots.back().get();
}

clsBot* Bots::Add(const QString& fileName)
{
    const QString file = m_home + QStringLiteral("/Profiles/") + fileName;
    for (const auto& bot : all()) {
        if (bot->file() == file)
            return bot.get();
    }
    clsBot* added = addBot(fileName);
    if (added)
        emit botAdded(added->Index());
    return added;
}

clsBot* Bots::bot(int index) const
{
    if (index < 1 || index >= int(m_bots.size()))
        return nullptr;
    return m_bots[size_t(index)].get();
}

clsBot* Bots::find(const QString& profile) const
{
    for (const auto& bot : all())
        if (bot->Profile() == profile)
            return bot.get();
    return nullptr;
}

QString Bots::rowName(int index) const
{
    return m_rowNames.value(index);
}

void Bots::checkLocks()
{
    for (const QString& file : m_locks.verify()) {
        for (const auto& bot : all()) {
            if (QFileInfo(bot->file()).absoluteFilePath() == file)
                bot->LoseClaim(QStringLiteral("Stopped: another process runs this profile (its lock file %1 was replaced)").arg(ProfileLocks::LockFile(file)));
        }
    }
}

void Bots::KeepAliveTick()
{
    for (const auto& bot : all())
        bot->KeepAlive();
}

void Bots::Shutdown()
{
    tmrKeepAlive.stop();
    for (const auto& bot : all())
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
