// tavrix-headless: the bots of one home folder, without windows.

#include "HeadlessRunner.h"
#include "ProcessSetup.h"
#include "TerminalText.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    ProcessSetup::PrepareHeadless();
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrix-headless"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRIX_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs the Tavrix bots of a home folder without windows.\n\n"
        "Loads HOME/Profiles/*.ini (one bot per file, hidden files skipped; HOME, Profiles and\n"
        "Cache are created when missing, Profiles and Cache open to their owner only) and connects\n"
        "the named profiles, all when none are named, each after the connect-time checks (a failed\n"
        "check prints its message and that profile is skipped). Before them the runner names every\n"
        "required key a profile lacks, or why its file cannot be read; when none can start it exits\n"
        "with 1. Only the profiles named are touched: the others get no status line, no plug-in and\n"
        "no cache file.\n"
        "A profile file that others may read gets a warning: it holds a password and CD-keys.\n\n"
        "Every status-line change prints as \"PROFILE: TEXT\", in its colour on a terminal (white\n"
        "as the terminal's own), otherwise followed by [red], [white], [green] or the colour's number.\n"
        "With --events every plug-in event prints as \"PROFILE: OnEvent arguments\"; server\n"
        "texts show as UTF-8 where valid, else as Latin-1; packets the bot sends show by size.\n"
        "\"Connection Error #N\" carries the conventional Windows Sockets number (10061 refused,\n"
        "10060 timed out, 11001 host not found) and is followed by the socket layer's own words.\n"
        "Control characters in printed text show as U+FFFD.\n"
        "Lines \"PROFILE: text\" on standard input are sent by that bot as chat text once it is\n"
        "in chat; before that, or for a profile that does not exist, the runner says so. Lines\n"
        "longer than 65536 bytes are refused and skipped.\n"
        "--interface NAME gives every bot run the plug-in HOME/Interfaces/NAME.so, else the bundled\n"
        "plug-in of that name, such as Scripts (window plug-ins such as Murmex need tavrix); it\n"
        "cannot be combined with --events.\n"
        "SIGINT or SIGTERM disconnects every bot run, empties its cache file and exits with 0."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption homeOption(QStringLiteral("home"), QStringLiteral("The home folder holding Profiles, Cache and Binaries."), QStringLiteral("DIR"));
    const QCommandLineOption eventsOption(QStringLiteral("events"), QStringLiteral("Print every plug-in event of every bot."));
    const QCommandLineOption clockOption(QStringLiteral("clock-speed"),
        QStringLiteral("Developer switch for soak runs: the bots' clock and keep-alive timer run N times faster (1 to 1000), so reconnect waits pass sooner."),
        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption interfaceOption(QStringLiteral("interface"),
        QStringLiteral("Give every bot run the plug-in Interfaces/NAME.so of the home folder, else the bundled one of that name."), QStringLiteral("NAME"));
    parser.addOption(homeOption);
    parser.addOption(eventsOption);
    parser.addOption(interfaceOption);
    parser.addOption(clockOption);
    parser.addPositionalArgument(QStringLiteral("PROFILE"), QStringLiteral("Profiles to connect (file names without .ini); all when none."), QStringLiteral("[PROFILE...]"));
    // Every mistake on the command line is a usage error, exit code 2.
    const auto usageError = [](const QString& text) {
        std::fprintf(stderr, "tavrix-headless: %s (see --help)\n", qPrintable(TerminalText::Printable(text)));
        return 2;
    };
    if (!parser.parse(app.arguments())) {
        QString text = parser.errorText();
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        return usageError(text);
    }
    if (parser.isSet(helpOption))
        parser.showHelp(0);
    if (parser.isSet(versionOption))
        parser.showVersion();
    if (!parser.isSet(homeOption))
        return usageError(QStringLiteral("--home DIR is required"));
    const QString interfaceName = parser.value(interfaceOption);
    if (parser.isSet(interfaceOption) && (interfaceName.isEmpty() || interfaceName.contains(QLatin1Char('/'))))
        return usageError(QStringLiteral("--interface takes the name of a library in Interfaces/, without a folder"));
    if (parser.isSet(interfaceOption) && parser.isSet(eventsOption))
        return usageError(QStringLiteral("--events and --interface cannot be combined: a bot holds one plug-in, and --events takes that place to print the events"));
    bool speedOk = false;
    const int clockSpeed = parser.value(clockOption).toInt(&speedOk);
    if (!speedOk || clockSpeed < 1 || clockSpeed > 1000)
        return usageError(QStringLiteral("--clock-speed takes a number from 1 to 1000"));
    HeadlessRunner runner({.colour = isatty(STDOUT_FILENO) != 0, .events = parser.isSet(eventsOption),
                           .interfaceName = interfaceName, .clockSpeed = clockSpeed});
    if (!HeadlessRunner::installSignalHandlers(&runner)) {
        std::fprintf(stderr, "tavrix-headless: cannot install signal handlers\n");
        return 1;
    }
    const QString limitWarning = ProcessSetup::OpenFileLimitWarning(QDir(parser.value(homeOption)).absolutePath(), parser.positionalArguments());
    if (!limitWarning.isEmpty())
        std::fprintf(stderr, "tavrix-headless: %s\n", qPrintable(limitWarning));
    if (!runner.start(QDir(parser.value(homeOption)).absolutePath(), parser.positionalArguments()))
        return 1;
    return app.exec();
}
