#include "HeadlessRunner.h"

#include "ClientFacts.h"
#include "ExampleProfile.h"
#include "SignalWatcher.h"
#include "TerminalText.h"
#include "clsBot.h"
#include "modBncsUtil.h"
#include "modBotHandling.h"
#include "modWinsock.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>

#include <csignal>
#include <cstdio>
#include <utility>
#include <unistd.h>

namespace {

// Output waiting for the event loop to pass is written early beyond this size.
constexpr qsizetype kOutputBatch = 64 * 1024;
// A line of standard input longer than this is refused: chat lines are far shorter, and the
// bound keeps a stream without line breaks from growing the buffer without end.
constexpr qsizetype kMaxInputLine = 64 * 1024;

QString colourName(qint32 color)
{
    switch (color) {
    case tavrix::ColorRed:
        return QStringLiteral("red");
    case tavrix::ColorWhite:
        return QStringLiteral("white");
    case tavrix::ColorGreen:
        return QStringLiteral("green");
    default:
        return QString::number(color);
    }
}

// A 24-bit colour with red in the lowest byte, as a terminal's true-colour escape. White is
// the terminal's own foreground, so progress stays readable on a light background too.
QString ansiColour(qint32 color)
{
    if (color == tavrix::ColorWhite)
        return QStringLiteral("\x1b[39m");
    return QStringLiteral("\x1b[38;2;%1;%2;%3m").arg(color & 0xFF).arg((color >> 8) & 0xFF).arg((color >> 16) & 0xFF);
}

// The required keys of a profile that are missing or empty, in the order the checks meet them.
QStringList missingKeys(const tavrix::IConfig& config)
{
    QStringList missing;
    const ClientFacts* facts = FindClient(config.Client());
    if (config.Cdkey().isEmpty())
        missing.append(QStringLiteral("Cdkey"));
    if (facts && facts->cdkeyExLength != 0 && config.CdkeyEx().isEmpty())
        missing.append(QStringLiteral("CdkeyEx"));
    if (config.Username().isEmpty())
        missing.append(QStringLiteral("Username"));
    if (config.Password().isEmpty())
        missing.append(QStringLiteral("Password"));
    if (config.Server().isEmpty())
        missing.append(QStringLiteral("Server"));
    return missing;
}

} // namespace

HeadlessRunner::HeadlessRunner(Options options)
    : m_options(std::move(options))
{
    if (m_options.clockSpeed != 1) {
        // Ticks are compared modulo 2^32, so the scaled count wraps as harmlessly as the real one.
        m_bots.clock().setSpeed(m_options.clockSpeed);
        m_bots.setKeepAliveInterval(Bots::KeepAliveInterval / m_options.clockSpeed);
    }
    connect(&m_bots, &Bots::statusChanged, this, &HeadlessRunner::printStatus);
    // A plug-in's note prints as its status lines did; a note taken back prints nothing.
    connect(&m_bots, &Bots::interfaceNoteChanged, this, [this](qint16 index, qint32 color, const QString& text) {
        if (!text.isEmpty())
            printStatus(index, color, text);
    });
    // Many bots print many lines at once: one write per pass of the event loop, not per line.
    connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::aboutToBlock, this, &HeadlessRunner::flushOutput);
}

HeadlessRunner::~HeadlessRunner()
{
    flushOutput();
}

void HeadlessRunner::flushOutput()
{
    if (m_output.isEmpty())
        return;
    std::fwrite(m_output.constData(), 1, size_t(m_output.size()), stdout);
    std::fflush(stdout);
    m_output.clear();
}

void HeadlessRunner::printLine(const QString& line, std::optional<qint32> color)
{
    const QString shown = TerminalText::Printable(line);
    QString out;
    if (!color)
        out = shown;
    else if (m_options.colour)
        out = ansiColour(*color) + shown + QStringLiteral("\x1b[0m");
    else
        out = shown + QStringLiteral(" [") + colourName(*color) + QLatin1Char(']');
    m_output += out.toUtf8() + '\n';
    if (m_output.size() >= kOutputBatch)
        flushOutput();
}

void HeadlessRunner::printNote(const QString& text)
{
    flushOutput();
    std::fprintf(stderr, "tavrix-headless: %s\n", qPrintable(TerminalText::Printable(text)));
}

void HeadlessRunner::printNotes(const QStringList& lines)
{
    for (const QString& line : lines)
        printNote(line);
}

void HeadlessRunner::printStatus(qint16 index, qint32 color, const QString& text)
{
    const clsBot* bot = m_bots.bot(index);
    printLine((bot ? bot->Profile() : QString::number(index)) + QStringLiteral(": ") + text, color);
}

void HeadlessRunner::printSocketError(clsBot& bot, qint16 number, const QString& description)
{
    QString text = description;
    if (number == modWinsock::HostNotFound)
        text = QStringLiteral("the server name \"%1\" does not resolve (%2)").arg(QString::fromLatin1(bot.Config().Server()), description);
    // The reason belongs to the red line before it.
    printLine(bot.Profile() + QStringLiteral(": ") + text, tavrix::ColorRed);
}

bool HeadlessRunner::start(const QString& home, const QStringList& profiles)
{
    // Without the key decoder no logon can pass: the run ends before any bot starts.
    if (modBncsUtil::kd_init() == 0) {
        printNote(QStringLiteral("Cdkey decoder could not be initialized!"));
        const QString why = modBncsUtil::LoadFailure();
        if (!why.isEmpty())
            printNote(why);
        return false;
    }
    const bool existed = QFileInfo(home).isDir();
    QString error;
    if (!m_bots.Load(home, &error)) {
        printNote(error);
        return false;
    }
    if (!existed)
        printNote(QStringLiteral("created the home folder %1").arg(home));
    printNotes(m_bots.refusedNames());
    m_named = profiles;
    const QString folder = home + QStringLiteral("/Profiles");
    if (!checkNamedProfiles(folder) || !startSelection())
        return false;
    followProfiles();
    m_bots.startKeepAlive();
    m_input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(m_input.get(), &QSocketNotifier::activated, this, &HeadlessRunner::readInput);
    return true;
}

bool HeadlessRunner::checkNamedProfiles(const QString& folder)
{
    // In service mode a profile not there yet starts once its file is saved.
    const QString later = m_options.service ? QStringLiteral("; it starts as soon as it is saved") : QString();
    if (m_bots.count() == 0) {
        const QString example = ExampleProfile::Installed();
        if (example.isEmpty())
            printNote(QStringLiteral("no profile found in %1: put one NAME.ini per bot there (see \"Your first bot\" in the README)%2").arg(folder, later));
        else
            printNote(QStringLiteral("no profile found in %1: put one NAME.ini per bot there, starting from a copy of the documented example %2 "
                                     "(see \"Your first bot\" in the README)%3").arg(folder, example, later));
        return m_options.service;
    }
    for (const QString& name : std::as_const(m_named)) {
        if (!m_bots.find(name)) {
            printNote(QStringLiteral("no profile %1 in %2 (no file %1.ini)%3").arg(name, folder, later));
            if (!m_options.service)
                return false;
        }
    }
    return true;
}

bool HeadlessRunner::startSelection()
{
    QList<clsBot*> claimed;
    qsizetype asked = 0;
    for (clsBot* bot : m_bots.all()) {
        if (!m_named.isEmpty() && !m_named.contains(bot->Profile()))
            continue;
        ++asked;
        if (!m_options.shard.contains(bot->Profile())) {
            if (!m_named.isEmpty())
                printNote(QStringLiteral("%1: not run, it belongs to another shard than %2").arg(bot->Profile(), m_options.shard.text()));
            continue;
        }
        select(*bot);
        if (claimProfile(*bot))
            claimed.append(bot);
    }
    if (m_options.shard.sharded() || claimed.size() < asked) {
        const QString shard = m_options.shard.sharded() ? QStringLiteral("shard %1 ").arg(m_options.shard.text()) : QString();
        printNote(QStringLiteral("%1runs %2 of %3 profiles").arg(shard).arg(claimed.size()).arg(m_bots.count()));
    }
    const QString waiting = m_options.service ? QStringLiteral("; the runner stays and starts each profile that appears or is mended") : QString();
    if (claimed.isEmpty() && m_bots.count() > 0) {
        printNote(QStringLiteral("no profile left to run") + waiting);
        return m_options.service;
    }
    QList<clsBot*> attached;
    for (clsBot* bot : std::as_const(claimed)) {
        if (attachInterface(*bot)) {
            attached.append(bot);
        } else if (!m_options.service) {
            printNote(QStringLiteral("no bot connected: the plug-in %1 cannot be attached").arg(m_options.interfaceName));
            return false;
        }
    }
    int started = 0;
    for (clsBot* bot : std::as_const(attached))
        started += connectProfile(*bot) ? 1 : 0;
    if (started == 0 && !claimed.isEmpty()) {
        printNote(QStringLiteral("no profile can start; the lines above say what each one needs (see \"Your first bot\" in the README)") + waiting);
        if (!m_options.service) {
            // The plug-ins asked for were started; they end as in any run, but no bot went on line.
            for (clsBot* bot : std::as_const(claimed))
                bot->Cleanup();
            return false;
        }
    }
    return true;
}

bool HeadlessRunner::wanted(const QString& profile) const
{
    return (m_named.isEmpty() || m_named.contains(profile)) && m_options.shard.contains(profile);
}

void HeadlessRunner::select(clsBot& bot)
{
    m_selection.append(&bot);
    connect(&bot, &clsBot::socketError, this, [this, &bot](qint16 number, const QString& description) { printSocketError(bot, number, description); });
    emit selected(&bot);
}

bool HeadlessRunner::startProfile(clsBot& bot)
{
    return claimProfile(bot) && attachInterface(bot) && connectProfile(bot);
}

bool HeadlessRunner::claimProfile(clsBot& bot)
{
    const bool claimedBefore = bot.Claimed();
    QString reason;
    if (!bot.Claim(&reason)) {
        const NotStarted locked {NotStarted::Reason::Locked, reason};
        // Said once: a lock held elsewhere is news only when it is new.
        if (notStarted(&bot) != locked)
            printNote(QStringLiteral("%1: skipped, %2").arg(bot.Profile(), reason));
        setNotStarted(bot, locked);
        return false;
    }
    if (!claimedBefore)
        warnIfReadableByOthers(bot);
    return true;
}

QString HeadlessRunner::ReadableWarning(const QString& file, const QString& holds)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (!(QFileInfo(file).permissions() & others))
        return {};
    return QStringLiteral("warning: %1 is readable by other users, and it holds %2 (chmod 600 %1)").arg(file, holds);
}

void HeadlessRunner::warnIfReadableByOthers(const clsBot& bot)
{
    const QString warning = ReadableWarning(bot.file(), QStringLiteral("a password and CD-keys"));
    if (!warning.isEmpty())
        printNote(warning);
}

bool HeadlessRunner::attachInterface(clsBot& bot)
{
    if (bot.Interface())
        return true;
    if (m_options.events) {
        auto& printer = m_printers[&bot];
        printer = std::make_unique<EventPrinter>(bot.Profile(), [this](const QString& line) { printLine(line); });
        bot.AttachInterface(printer.get(), QStringLiteral("EventPrinter"));
    } else if (!m_options.interfaceName.isEmpty()) {
        // The bot's status line has said why; a bot without the plug-in asked for is not run.
        bot.SetInterface(m_options.interfaceName);
        if (!bot.Interface()) {
            const QString text = QStringLiteral("the plug-in %1 cannot be attached").arg(m_options.interfaceName);
            if (m_options.service)
                printNote(QStringLiteral("%1: not started, %2").arg(bot.Profile(), text));
            setNotStarted(bot, NotStarted {NotStarted::Reason::Interface, text});
            return false;
        }
    }
    return true;
}

bool HeadlessRunner::connectProfile(clsBot& bot)
{
    const std::optional<NotStarted> reason = explainProfile(bot);
    // Of a profile that cannot be read there is nothing more to say: its settings all read as empty.
    if (reason && reason->reason == NotStarted::Reason::Unreadable) {
        setNotStarted(bot, reason);
        return false;
    }
    QString message;
    if (!modBotHandling::CheckConfig(bot.Config(), message)) {
        printLine(bot.Profile() + QStringLiteral(": ") + message, tavrix::ColorRed);
        setNotStarted(bot, reason ? *reason : NotStarted {NotStarted::Reason::Invalid, message});
        return false;
    }
    setNotStarted(bot, std::nullopt);
    bot.Connect();
    return true;
}

std::optional<NotStarted> HeadlessRunner::explainProfile(clsBot& bot)
{
    // The checks stop at the first problem; a first run needs to see all of them at once.
    std::optional<NotStarted> reason;
    QString unreadable;
    if (!modBotHandling::ProfileReadable(bot.file(), unreadable)) {
        reason = NotStarted {NotStarted::Reason::Unreadable, unreadable};
    } else {
        const QStringList missing = missingKeys(bot.Config());
        if (!missing.isEmpty())
            reason = NotStarted {NotStarted::Reason::KeysMissing,
                                 QStringLiteral("%1 has no value for %2 in [Login]").arg(bot.file(), missing.join(QStringLiteral(", ")))};
    }
    if (reason)
        printNote(bot.Profile() + QStringLiteral(": ") + reason->text);
    return reason;
}

std::optional<NotStarted> HeadlessRunner::notStarted(const clsBot* bot) const
{
    const auto it = m_notStarted.constFind(bot);
    return it == m_notStarted.cend() ? std::nullopt : std::optional(*it);
}

void HeadlessRunner::setNotStarted(clsBot& bot, std::optional<NotStarted> reason)
{
    if (notStarted(&bot) == reason)
        return;
    if (reason)
        m_notStarted.insert(&bot, *reason);
    else
        m_notStarted.remove(&bot);
    emit startChanged(&bot);
}

void HeadlessRunner::followProfiles()
{
    connect(&m_bots, &Bots::botAdded, this, &HeadlessRunner::profileAdded);
    connect(&m_bots, &Bots::botAboutToBeRemoved, this, &HeadlessRunner::profileRemoved);
    connect(&m_bots, &Bots::profileChanged, this, &HeadlessRunner::profileChanged);
    connect(&m_bots, &Bots::followingStopped, this, &HeadlessRunner::printNote);
    connect(&m_bots, &Bots::namesRefused, this, &HeadlessRunner::printNotes);
    QString error;
    if (!m_bots.FollowProfiles(&error))
        printNote(error + QStringLiteral("; profiles that come or go are seen at the next start"));
}

void HeadlessRunner::profileAdded(clsBot* bot)
{
    if (!wanted(bot->Profile()))
        return;
    printNote(QStringLiteral("%1: new profile %2").arg(bot->Profile(), bot->file()));
    select(*bot);
    startProfile(*bot);
}

void HeadlessRunner::profileRemoved(clsBot* bot)
{
    if (!m_selection.removeOne(bot))
        return;
    printNote(QStringLiteral("%1: %2 is gone, so its bot has ended").arg(bot->Profile(), bot->file()));
    m_notStarted.remove(bot);
    // Its plug-in was released as the bot ended.
    m_printers.erase(bot);
    emit unselected(bot);
}

void HeadlessRunner::profileChanged(clsBot* bot)
{
    // A running bot reads its settings at the moment of use; one that could not start tries again.
    if (notStarted(bot))
        startProfile(*bot);
}

void HeadlessRunner::readInput()
{
    char chunk[16384];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
        // End of input: keep running, the bots stay on line until a signal ends the run.
        m_input->setEnabled(false);
        return;
    }
    // Only the new bytes are searched: the line so far is known to hold no break.
    QByteArrayView rest(chunk, qsizetype(n));
    while (!rest.isEmpty()) {
        const qsizetype newline = rest.indexOf('\n');
        const QByteArrayView piece = newline < 0 ? rest : rest.first(newline);
        if (!m_skippingLine && m_pendingInput.size() + piece.size() > kMaxInputLine) {
            m_pendingInput.clear();
            m_skippingLine = true;
            printNote(QStringLiteral("a line of standard input longer than %1 bytes was not read; reading goes on after its line break").arg(kMaxInputLine));
        }
        if (!m_skippingLine)
            m_pendingInput.append(piece);
        if (newline < 0)
            return;
        rest = rest.sliced(newline + 1);
        if (std::exchange(m_skippingLine, false))
            continue;
        QByteArray line = std::exchange(m_pendingInput, QByteArray());
        if (line.endsWith('\r'))
            line.chop(1);
        handleInputLine(line);
    }
}

void HeadlessRunner::handleInputLine(const QByteArray& line)
{
    const qsizetype colon = line.indexOf(": ");
    if (colon <= 0) {
        printNote(QStringLiteral("input lines read \"PROFILE: text\""));
        return;
    }
    const QString name = QString::fromUtf8(line.left(colon));
    clsBot* bot = m_bots.find(name);
    if (!bot) {
        printNote(QStringLiteral("no profile named %1").arg(name));
        return;
    }
    // Chat sent during the logon would reach the server as a protocol error.
    if (bot->State() != clsBot::ConnectionState::Chat) {
        printNote(QStringLiteral("%1: line not sent, the bot is not in chat").arg(name));
        return;
    }
    QByteArray text = line.mid(colon + 2);
    bot->SendText(text);
}

void HeadlessRunner::shutdown()
{
    m_bots.Shutdown();
}

bool HeadlessRunner::installSignalHandlers(HeadlessRunner* runner)
{
    auto* watcher = new SignalWatcher(runner);
    connect(watcher, &SignalWatcher::requested, runner, [runner] {
        runner->shutdown();
        QCoreApplication::quit();
    });
    return watcher->watch({SIGINT, SIGTERM});
}
