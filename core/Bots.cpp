#include "Bots.h"

#include "clsBot.h"
#include "modFileHandling.h"

Bots::Bots(QObject* parent)
    : QObject(parent)
{
    m_bots.resize(1);
    m_rowNames.append(QString());
    tmrKeepAlive.setInterval(KeepAliveInterval);
    connect(&tmrKeepAlive, &QTimer::timeout, this, &Bots::KeepAliveTick);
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
    bot->setProfile(fileName.left(fileName.lastIndexOf(QLatin1Char('.'))));
    bot->setFile(m_home + QStringLiteral("/Profiles/") + fileName);
    bot->setIndex(qint16(m_bots.size()));
    connect(bot.get(), &clsBot::statusChanged, this, &Bots::statusChanged);
    connect(bot.get(), &clsBot::interfaceNoteChanged, this, &Bots::interfaceNoteChanged);
    m_rowNames.append(fileName.left(fileName.indexOf(QLatin1Char('.'))));
    m_bots.push_back(std::move(bot));
    return m_bots.back().get();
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

bool Bots::Claim(const clsBot& bot, QString* error)
{
    return m_locks.take(bot.file(), error);
}

void Bots::KeepAliveTick()
{
    for (const auto& bot : all())
        bot->KeepAlive();
}

void Bots::Shutdown(const QList<clsBot*>& only)
{
    tmrKeepAlive.stop();
    for (const auto& bot : all()) {
        if (!only.isEmpty() && !only.contains(bot.get()))
            continue;
        bot->Disconnect();
        bot->Cleanup();
        bot->ClearCache();
    }
}
