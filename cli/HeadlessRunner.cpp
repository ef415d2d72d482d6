#include "HeadlessRunner.h"

#include "SignalWatcher.h"
#include "clsBot.h"
#include "modBotHandling.h"

#include <QtCore/QAbstractEventDispatcher>
#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtNetwork/QAbstractSocket>

#include <csignal>
#include <cstdio>
#include <utility>
#include <unistd.h>

namespace {

// Output waiting for the event loop to pass is written early beyond this size.
constexpr qsizetype kOutputBatch = 64 * 1024;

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

// A 24-bit colour with red in the lowest byte, as a terminal's true-colour escape.
QString ansiColour(qint32 color)
{
    return QStringLiteral("\x1b[38;2;%1;%2;%3m").arg(color & 0xFF).arg((color >> 8) & 0xFF).arg((color >> 16) & 0xFF);
}

} // namespace

HeadlessRunner::HeadlessRunner(Options options)
    : m_options(std::move(options))
{
    if (m_options.clockSpeed != 1) {
        // Ticks are compared modulo 2^32, so the scaled count wraps as harmlessly as the real one.
        m_bots.clock().setSource([speed = m_options.clockSpeed] { return qint32(quint32(TickClock::SystemTick()) * quint32(speed)); });
        m_bots.setKeepAliveInterval(Bots::KeepAliveInterval / m_options.clockSpeed);
    }
    connect(&m_bots, &Bots::statusChanged, this, &HeadlessRunner::printStatus);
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

void HeadlessRunner::printLine(const QString& line, const QString& colour)
{
    // Server texts reach this line: their control characters must not steer the terminal.
    QString shown = line;
    for (QChar& c : shown)
        if (c.category() == QChar::Other_Control)
            c = QChar::ReplacementCharacter;
    m_output += (colour.isEmpty() ? shown : colour + shown + QStringLiteral("\x1b[0m")).toUtf8() + '\n';
    if (m_output.size() >= kOutputBatch)
        flushOutput();
}

void HeadlessRunner::printNote(const QString& text)
{
    flushOutput();
    std::fprintf(stderr, "tavrix-headless: %s\n", qPrintable(text));
}

void HeadlessRunner::printStatus(qint16 index, qint32 color, const QString& text)
{
    const clsBot* bot = m_bots.bot(index);
    const QString line = (bot ? bot->Profile() : QString::number(index)) + QStringLiteral(": ");
    if (m_options.colour)
        printLine(line + text, ansiColour(color));
    else
        printLine(line + text + QStringLiteral(" [") + colourName(color) + QLatin1Char(']'));
}

void HeadlessRunner::printSocketError(clsBot& bot, qint16 number, const QString& description)
{
    QString text = description;
    if (number == QAbstractSocket::HostNotFoundError)
        text = QStringLiteral("the server name \"%1\" does not resolve (%2)").arg(QString::fromLatin1(bot.Config().Server()), description);
    printLine(bot.Profile() + QStringLiteral(": ") + text);
}

bool HeadlessRunner::start(const QString& home, const QStringList& profiles)
{
    const bool existed = QFileInfo(home).isDir();
    QString error;
    if (!m_bots.Load(home, &error)) {
        printNote(error);
        return false;
    }
    if (!existed)
        printNote(QStringLiteral("created the home folder %1").arg(home));
    if (!selectProfiles(home, profiles))
        return false;
    for (clsBot* bot : std::as_const(m_run)) {
        warnIfReadableByOthers(*bot);
        connect(bot, &clsBot::socketError, this, [this, bot](qint16 number, const QString& description) { printSocketError(*bot, number, description); });
        if (!attachInterface(*bot))
            return false;
    }
    for (clsBot* bot : std::as_const(m_run))
        connectProfile(*bot);
    m_bots.startKeepAlive();
    m_input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(m_input.get(), &QSocketNotifier::activated, this, &HeadlessRunner::readInput);
    return true;
}

bool HeadlessRunner::selectProfiles(const QString& home, const QStringList& profiles)
{
    const QString folder = home + QStringLiteral("/Profiles");
    if (m_bots.count() == 0) {
        printNote(QStringLiteral("no profile found in %1: put one NAME.ini per bot there (see \"Your first bot\" in the README)").arg(folder));
        return false;
    }
    for (const QString& name : profiles) {
        if (!m_bots.find(name)) {
            printNote(QStringLiteral("no profile %1 in %2 (no file %1.ini)").arg(name, folder));
            return false;
        }
    }
    qsizetype asked = 0;
    for (const auto& bot : m_bots.all()) {
        if (!profiles.isEmpty() && !profiles.contains(bot->Profile()))
            continue;
        ++asked;
        if (takeProfile(*bot, !profiles.isEmpty()))
            m_run.append(bot.get());
    }
    if (m_options.shard.sharded() || m_run.size() < asked) {
        const QString shard = m_options.shard.sharded() ? QStringLiteral("shard %1 ").arg(m_options.shard.text()) : QString();
        printNote(QStringLiteral("%1runs %2 of %3 profiles").arg(shard).arg(m_run.size()).arg(m_bots.count()));
    }
    if (m_run.isEmpty()) {
        printNote(QStringLiteral("no profile left to run"));
        return false;
    }
    return true;
}

bool HeadlessRunner::takeProfile(const clsBot& bot, bool named)
{
    if (!m_options.shard.contains(bot.Profile())) {
        if (named)
            printNote(QStringLiteral("%1: not run, it belongs to another shard than %2").arg(bot.Profile(), m_options.shard.text()));
        return false;
    }
    QString reason;
    if (!m_bots.Claim(bot, &reason)) {
        printNote(QStringLiteral("%1: skipped, %2").arg(bot.Profile(), reason));
        return false;
    }
    return true;
}

void HeadlessRunner::warnIfReadableByOthers(const clsBot& bot)
{
    const QFileDevice::Permissions others = QFileDevice::ReadGroup | QFileDevice::ReadOther;
    if (QFileInfo(bot.file()).permissions() & others)
        printNote(QStringLiteral("warning: %1 is readable by other users, and it holds a password and CD-keys (chmod 600 %1)").arg(bot.file()));
}

bool HeadlessRunner::attachInterface(clsBot& bot)
{
    if (m_options.events) {
        m_printers.push_back(std::make_unique<EventPrinter>(bot.Profile(), [this](const QString& line) { printLine(line); }));
        bot.AttachInterface(m_printers.back().get(), QStringLiteral("EventPrinter"));
    } else if (!m_options.interfaceName.isEmpty()) {
        // The bot's status line has said why; bots without the plug-in asked for are not run.
        bot.SetInterface(m_options.interfaceName);
        if (!bot.Interface()) {
            printNote(QStringLiteral("no bot connected: the plug-in %1 cannot be attached").arg(m_options.interfaceName));
            return false;
        }
    }
    return true;
}

void HeadlessRunner::connectProfile(clsBot& bot)
{
    QString message;
    if (!modBotHandling::CheckConfig(bot.Config(), message)) {
        printLine(bot.Profile() + QStringLiteral(": ") + message);
        return;
    }
    bot.Connect();
}

void HeadlessRunner::readInput()
{
    char chunk[4096];
    const ssize_t n = ::read(STDIN_FILENO, chunk, sizeof chunk);
    if (n <= 0) {
        // End of input: keep running, the bots stay on line until a signal ends the run.
        m_input->setEnabled(false);
        return;
    }
    m_pendingInput.append(chunk, qsizetype(n));
    qsizetype newline;
    while ((newline = m_pendingInput.indexOf('\n')) >= 0) {
        QByteArray line = m_pendingInput.left(newline);
        m_pendingInput.remove(0, newline + 1);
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
    if (!bot->Info().Online) {
        printNote(QStringLiteral("%1: line not sent, the bot is not in chat").arg(name));
        return;
    }
    QByteArray text = line.mid(colon + 2);
    bot->SendText(text);
}

void HeadlessRunner::shutdown()
{
    m_bots.Shutdown(m_run);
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
