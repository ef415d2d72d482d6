// tavrix-headless: the bots of one home folder, without windows.

#include "BotStates.h"
#include "HeadlessRunner.h"
#include "ProcessSetup.h"
#include "StatusServer.h"
#include "TerminalText.h"

#include <QtCore/QCommandLineParser>
#include <QtCore/QCoreApplication>
#include <QtCore/QDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>
#include <optional>
#include <unistd.h>

// Settles the whole command line first, so a mistake ends the run with 2 before a port is opened
// or the home folder is touched. After that the order is signal handlers, listening port,
// descriptor warning, bots, and last the answers of the status server. A failure to install the
// handlers, to listen or to start the bots returns 1; otherwise the exit code is that of the event
// loop.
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
        "with 1 (with --http it stays). Only the profiles named are touched: the others get no status\n"
        "line, no plug-in and no cache file.\n"
        "Profiles is followed: a profile of the run saved there starts, one that could not start is\n"
        "tried again when its file changes, and a removed file's bot is disconnected. Editors'\n"
        "temporary and hidden files are ignored; a profile file whose name is not valid UTF-8 is\n"
        "named in a line (other bytes than printable ASCII as \\xNN) and not run.\n"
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
        "SIGINT or SIGTERM disconnects every bot run, empties its cache file and exits with 0.\n\n"
        "A profile is run by one process at a time: the runner and the window lock its byte of\n"
        "Profiles/.profiles.lock, and a profile another process runs is skipped with a line saying so\n"
        "and tried again when its file changes; no process writes another's profile or cache.\n"
        "--shard I/N runs only the profiles whose name falls into shard I of N: FNV-1a (32 bits)\n"
        "of the name's UTF-8 bytes, modulo N; N runners given 0/N to N-1/N run every profile once.\n"
        "--http [ADDR:]PORT serves, on loopback unless ADDR is given: / the live status page,\n"
        "/metrics in Prometheus text format, /healthz, and with --http-token-file the API\n"
        "GET /api/bots and POST /api/bots/NAME/connect, /disconnect and /send (the body is the\n"
        "chat line), each with the header \"Authorization: Bearer TOKEN\"; without a token file\n"
        "the API answers 403. A port that cannot be listened on ends the run before any bot\n"
        "connects. The server answers only requests whose Host names localhost, a loopback\n"
        "address, the address it listens on (with 0.0.0.0 or ::, any address of this machine)\n"
        "or a NAME given with --http-allow-host (a reverse proxy's name, say); others get 421,\n"
        "so no other site's page can read the status through a DNS name pointed here.\n"
        "Requests are bounded: a request line and headers of 16 KB (431 beyond), a body of\n"
        "64 KB (413), the whole request within the header timeout (408), then the idle\n"
        "timeout between requests; 64 connections for requests at once (a further one\n"
        "takes the place of the one idle longest) and 32 pages with live updates (503\n"
        "beyond), whose unread updates may reach 8 MB a page and 32 MB in all before the\n"
        "page furthest behind is dropped. A token file others may read gets a warning.\n"
        "With --http the runner is a service and never exits for lack of a profile that can start:\n"
        "the page, /api/bots and /metrics (tavrix_profiles_not_started) say why each one does not\n"
        "start (keys_missing, unreadable, locked, invalid, interface), and it starts once mended."));
    // The help and version options are kept because parse() only records them; the code after it
    // has to act on them itself.
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption versionOption = parser.addVersionOption();
    const QCommandLineOption homeOption(QStringLiteral("home"), QStringLiteral("The home folder holding Profiles, Cache and Binaries."), QStringLiteral("DIR"));
    const QCommandLineOption eventsOption(QStringLiteral("events"), QStringLiteral("Print every plug-in event of every bot."));
    // The default "1" lets the range check further down run the same way whether or not the switch
    // was given.
    const QCommandLineOption clockOption(QStringLiteral("clock-speed"),
        QStringLiteral("Developer switch for soak runs: the bots' clock and keep-alive timer run N times faster (1 to 1000), so reconnect waits pass sooner."),
        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption interfaceOption(QStringLiteral("interface"),
        QStringLiteral("Give every bot run the plug-in Interfaces/NAME.so of the home folder, else the bundled one of that name."), QStringLiteral("NAME"));
    const QCommandLineOption shardOption(QStringLiteral("shard"), QStringLiteral("Run only the profiles of shard I of N (0 <= I < N)."), QStringLiteral("I/N"));
    const QCommandLineOption httpOption(QStringLiteral("http"),
        QStringLiteral("Serve the status page, /metrics, /healthz and the API on PORT, on loopback unless ADDR is given (0 picks a free port)."),
        QStringLiteral("[ADDR:]PORT"));
    const QCommandLineOption tokenOption(QStringLiteral("http-token-file"),
        QStringLiteral("Accept API requests bearing the token on the first line of FILE (16 characters to 4 KB)."), QStringLiteral("FILE"));
    const QCommandLineOption allowHostOption(QStringLiteral("http-allow-host"),
        QStringLiteral("Answer requests whose Host header names NAME too, as behind a reverse proxy; repeatable."), QStringLiteral("NAME"));
    // The default is text, read by the same conversion as a typed value. A default does not make
    // isSet() true, which the check for --http relies on.
    const QCommandLineOption headerTimeoutOption(QStringLiteral("http-header-timeout"),
        QStringLiteral("A request must arrive whole within SECONDS of its first byte (10 unless given; above 0, at most 30)."), QStringLiteral("SECONDS"),
        QStringLiteral("10"));
    const QCommandLineOption idleTimeoutOption(QStringLiteral("http-idle-timeout"),
        QStringLiteral("A connection or live page that sends no request or reads nothing for SECONDS is closed (60 unless given; above 0, at most 3600)."),
        QStringLiteral("SECONDS"), QStringLiteral("60"));
    parser.addOption(homeOption);
    parser.addOption(eventsOption);
    parser.addOption(interfaceOption);
    parser.addOption(clockOption);
    parser.addOption(shardOption);
    parser.addOption(httpOption);
    parser.addOption(tokenOption);
    parser.addOption(allowHostOption);
    parser.addOption(headerTimeoutOption);
    parser.addOption(idleTimeoutOption);
    parser.addPositionalArgument(QStringLiteral("PROFILE"), QStringLiteral("Profiles to connect (file names without .ini); all when none."), QStringLiteral("[PROFILE...]"));
    // Every mistake on the command line is a usage error, exit code 2.
    const auto usageError = [](const QString& text) {
        // The text may quote what was typed, so it goes through Printable before it reaches the
        // terminal. The caller returns the result as the exit code, so the lambda itself ends
        // nothing.
        std::fprintf(stderr, "tavrix-headless: %s (see --help)\n", qPrintable(TerminalText::Printable(text)));
        return 2;
    };
    // parse() is used rather than process(), which would print the error and exit with 1 by
    // itself; here a bad option has to end with 2 like the other usage errors.
    if (!parser.parse(app.arguments())) {
        QString text = parser.errorText();
        // The parser's sentence is continued by " (see --help)", so its full stop goes: "Unknown
        // option 'x'." prints as "Unknown option 'x' (see --help)".
        if (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        return usageError(text);
    }
    // showHelp() and showVersion() end the process and do not return. They come before the check
    // for --home so that both work without a home folder.
    if (parser.isSet(helpOption))
        parser.showHelp(0);
    if (parser.isSet(versionOption))
        parser.showVersion();
    if (!parser.isSet(homeOption))
        return usageError(QStringLiteral("--home DIR is required"));
    const QString interfaceName = parser.value(interfaceOption);
    // The name becomes part of a path below Interfaces/, so a slash is refused: "../x" would lead
    // out of that folder. An empty name is wrong only when the option was given; without it, the
    // empty name goes on to the runner.
    if (parser.isSet(interfaceOption) && (interfaceName.isEmpty() || interfaceName.contains(QLatin1Char('/'))))
        return usageError(QStringLiteral("--interface takes the name of a library in Interfaces/, without a folder"));
    if (parser.isSet(interfaceOption) && parser.isSet(eventsOption))
        return usageError(QStringLiteral("--events and --interface cannot be combined: a bot holds one plug-in, and --events takes that place to print the events"));
    bool speedOk = false;
    // toInt() accepts only a whole number filling the entire text, so "5x" and "1.5" leave speedOk
    // false and are refused just like 0 or 1001.
    const int clockSpeed = parser.value(clockOption).toInt(&speedOk);
    if (!speedOk || clockSpeed < 1 || clockSpeed > 1000)
        return usageError(QStringLiteral("--clock-speed takes a number from 1 to 1000"));
    // Without --shard a default filter fills the optional, so the test below fails only for a
    // value that Parse refused. Past that test *shard can be read without another check.
    const std::optional<ShardFilter> shard = parser.isSet(shardOption) ? ShardFilter::Parse(parser.value(shardOption)) : ShardFilter();
    if (!shard)
        return usageError(QStringLiteral("--shard takes I/N, two whole numbers with I below N"));
    std::optional<StatusServer::Address> httpAddress;
    // The assignment inside the condition runs only when --http was given. From here on, a filled
    // httpAddress is what tells the rest of main that the server is wanted.
    if (parser.isSet(httpOption) && !(httpAddress = StatusServer::ParseAddress(parser.value(httpOption))))
        return usageError(QStringLiteral("--http takes [ADDR:]PORT, an IP address and a port from 0 to 65535"));
    // These options would have no effect without a server, so they are refused rather than
    // ignored. isSet() looks at what was typed, so the timeouts' defaults of 10 and 60 do not trip
    // this check.
    for (const QCommandLineOption& option : {tokenOption, allowHostOption, headerTimeoutOption, idleTimeoutOption})
        if (parser.isSet(option) && !httpAddress)
            return usageError(QStringLiteral("--%1 needs --http").arg(option.names().constFirst()));
    StatusServer::Settings http;
    // values() returns one entry for each time the option was given, which is what makes it
    // repeatable. The first bad name ends the run.
    for (const QString& name : parser.values(allowHostOption)) {
        if (!HostCheck::IsName(name))
            return usageError(QStringLiteral("--http-allow-host takes a host name or an IP address"));
        http.allowedHosts.append(name);
    }
    // Turns a timeout option into milliseconds, or nothing when it is no number, not above 0 or
    // beyond the given maximum. The caller words the error, since each option has its own range.
    const auto seconds = [&](const QCommandLineOption& option, double most) -> std::optional<std::chrono::milliseconds> {
        bool ok = false;
        const double value = parser.value(option).toDouble(&ok);
        if (!ok || !(value > 0) || value > most)
            return std::nullopt;
        // Fractions are allowed, so 2.5 gives 2500 ms. A value such as 0.0004 would be cut to 0 ms
        // by the conversion; the lower bound of 1 keeps the timeout above zero, as the option
        // promises.
        return std::chrono::milliseconds(qint64(std::max(1.0, value * 1000)));
    };
    // Both timeouts are converted even without --http; the defaults pass the checks then, and the
    // settings simply go unused.
    const auto headerTimeout = seconds(headerTimeoutOption, 30);
    if (!headerTimeout)
        return usageError(QStringLiteral("--http-header-timeout takes a number of seconds above 0 and at most 30"));
    const auto idleTimeout = seconds(idleTimeoutOption, 3600);
    if (!idleTimeout)
        return usageError(QStringLiteral("--http-idle-timeout takes a number of seconds above 0 and at most 3600"));
    http.limits.requestTimeout = *headerTimeout;
    http.limits.idleTimeout = *idleTimeout;
    // One option sets two limits: how long a request connection may idle, and how long a live page
    // may leave its updates unread.
    http.live.stallTimeout = *idleTimeout;
    // Without a token file the token stays empty, which the server's settings take as an API that
    // refuses each request. A file that was named but gives no token must therefore end the run,
    // or the API would be shut without a word.
    if (parser.isSet(tokenOption)) {
        QString error;
        http.token = StatusServer::ReadToken(parser.value(tokenOption), &error);
        if (http.token.isEmpty())
            return usageError(error);
        // Permissions that are too open only get a warning; the token is still used and the run
        // goes on.
        const QString warning = HeadlessRunner::ReadableWarning(parser.value(tokenOption), QStringLiteral("the status API's token"));
        if (!warning.isEmpty())
            std::fprintf(stderr, "tavrix-headless: %s\n", qPrintable(TerminalText::Printable(warning)));
    }
    // Colour depends on standard output being a terminal, so piped output gets the bracketed
    // colour names instead. The service flag follows --http and keeps the runner alive when no
    // profile can start.
    HeadlessRunner runner({.colour = isatty(STDOUT_FILENO) != 0, .events = parser.isSet(eventsOption),
                           .interfaceName = interfaceName, .clockSpeed = clockSpeed, .shard = *shard, .service = httpAddress.has_value()});
    // The handlers are given this runner and are installed before any bot starts, so SIGINT and
    // SIGTERM are covered by the time there is something to disconnect.
    if (!HeadlessRunner::installSignalHandlers(&runner)) {
        std::fprintf(stderr, "tavrix-headless: cannot install signal handlers\n");
        return 1;
    }
    // The order of these declarations matters at exit, since locals are destroyed in reverse:
    // first the server, then the states it was handed by reference, then the runner the states
    // were built on. Swapping them would leave the server with a dangling pointer.
    std::unique_ptr<BotStates> states;
    std::unique_ptr<StatusServer> server;
    if (httpAddress) {
        // The settings are copied in, not moved, because MaxDescriptors() reads them again below.
        server = std::make_unique<StatusServer>(http);
        // Before any bot connects: bots must not run without the page their operator asked for.
        QString error;
        // Only the port is taken here. Requests are answered from serve() on, once the runner has
        // started.
        if (!server->listen(*httpAddress, &error)) {
            std::fprintf(stderr, "tavrix-headless: %s\n", qPrintable(error));
            return 1;
        }
    }
    // The server's connections count against the same open-file limit as the bots, so its share is
    // passed along: 64 request connections, the live pages and one more, which makes 97 for 32
    // pages. Without a server the share is 0. The result is only a warning.
    const QString limitWarning = ProcessSetup::OpenFileLimitWarning(QDir(parser.value(homeOption)).absolutePath(), parser.positionalArguments(),
                                                                    server ? StatusServer::MaxDescriptors(http) : 0);
    if (!limitWarning.isEmpty())
        std::fprintf(stderr, "tavrix-headless: %s\n", qPrintable(limitWarning));
    // The home folder is made absolute, so paths built from it do not depend on the working
    // directory. When the start fails, the return destroys the server too and its port closes.
    if (!runner.start(QDir(parser.value(homeOption)).absolutePath(), parser.positionalArguments()))
        return 1;
    // The states are built on a runner that has already started, and only then is the server told
    // to answer from them. The address printed comes from the server rather than the option,
    // because with port 0 the system picks the port. It goes to standard error, apart from the
    // status lines on standard output.
    if (server) {
        states = std::make_unique<BotStates>(runner);
        server->serve(*states);
        std::fprintf(stderr, "tavrix-headless: status page on %s\n", qPrintable(server->url()));
    }
    return app.exec();
}
