// tavrix-headless: the bots of one home folder, without windows.

#include "HeadlessRunner.h"
#include "ProcessSetup.h"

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
    parser.addOption(homeOption);
    parser.addOption(eventsOption);
    parser.addPositionalArgument(QStringLiteral("PROFILE"), QStringLiteral("Profiles to connect (file names without .ini); all when none."), QStringLiteral("[PROFILE...]"));
    parser.process(app);

    if (!parser.isSet(homeOption)) {
        std::fprintf(stderr, "tavrix-headless: --home DIR is required (see --help)\n");
        return 2;
    }
    HeadlessRunner runner(isatty(STDOUT_FILENO) != 0, parser.isSet(eventsOption));
    if (!HeadlessRunner::InstallSignalHandlers(&runner)) {
        std::fprintf(stderr, "tavrix-headless: cannot install signal handlers\n");
        return 1;
    }
    const QString limitWarning = ProcessSetup::OpenFileLimitWarning(QDir(parser.value(homeOption)).absolutePath(), parser.positionalArguments());
    if (!limitWarning.isEmpty())
        std::fprintf(stderr, "tavrix-headless: %s\n", qPrintable(limitWarning));
    if (!runner.Start(QDir(parser.value(homeOption)).absolutePath(), parser.positionalArguments()))
        return 1;
    return app.exec();
}
