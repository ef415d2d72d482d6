// tavrix-headless: the bots of one home folder, without windows.

#include "HeadlessRunner.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("tavrix-headless"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRIX_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Runs the Tavrix bots of a home folder without windows.\n\n"
        "Loads HOME/Profiles/*.ini (one bot per file, hidden files skipped; Profiles and Cache\n"
        "are created when missing) and connects the named profiles, all when none are named,\n"
        "each after the connect-time checks (a failed check prints its message and that profile\n"
        "is skipped).\n\n"
        "Every status-line change prints as \"PROFILE: TEXT\", in its colour on a terminal,\n"
        "otherwise followed by [red], [white], [green] or the colour's number.\n"
        "With --events every plug-in event prints as \"PROFILE: OnEvent arguments\"; server\n"
        "texts show as UTF-8 where valid, else as Latin-1; packets the bot sends show by size.\n"
        "Lines \"PROFILE: text\" on standard input are sent by that bot as chat text.\n"
        "SIGINT or SIGTERM disconnects every bot, empties its cache file and exits with 0."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption homeOption(QStringLiteral("home"), QStringLiteral("The home folder holding Profiles, Cache and Binaries."), QStringLiteral("DIR"));
    const QCommandLineOption eventsOption(QStringLiteral("events"), QStringLiteral("Print every plug-in event of every bot."));
    const QCommandLineOption clockOption(QStringLiteral("clock-speed"),
        QStringLiteral("Developer switch for soak runs: the bots' clock and keep-alive timer run N times faster (1 to 1000), so reconnect waits pass sooner."),
        QStringLiteral("N"), QStringLiteral("1"));
    parser.addOption(homeOption);
    parser.addOption(eventsOption);
    parser.addOption(clockOption);
    parser.addPositionalArgument(QStringLiteral("PROFILE"), QStringLiteral("Profiles to connect (file names without .ini); all when none."), QStringLiteral("[PROFILE...]"));
    parser.process(app);

    if (!parser.isSet(homeOption)) {
        std::fprintf(stderr, "tavrix-headless: --home DIR is required (see --help)\n");
        return 2;
    }
    bool speedOk = false;
    const int clockSpeed = parser.value(clockOption).toInt(&speedOk);
    if (!speedOk || clockSpeed < 1 || clockSpeed > 1000) {
        std::fprintf(stderr, "tavrix-headless: --clock-speed takes a number from 1 to 1000\n");
        return 2;
    }
    HeadlessRunner runner(isatty(STDOUT_FILENO) != 0, parser.isSet(eventsOption));
    if (clockSpeed != 1)
        runner.SetClockSpeed(clockSpeed);
    if (!HeadlessRunner::InstallSignalHandlers(&runner)) {
        std::fprintf(stderr, "tavrix-headless: cannot install signal handlers\n");
        return 1;
    }
    if (!runner.Start(QDir(parser.value(homeOption)).absolutePath(), parser.positionalArguments()))
        return 1;
    return app.exec();
}
