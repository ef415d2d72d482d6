// The headless runner's standard input under a stream without line breaks: N MB in one line,
// then a line the runner answers. The time until that answer shows whether reading stays
// linear in the input (a line too long to read is skipped, never searched again).
//   bench_input [MB ...]      (default 1 4 16)

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QTcpServer>

#include <cstdio>

namespace {

// A server that accepts the bot's connection and never answers, on a loopback address of its own.
bool listenSomewhere(QTcpServer& server)
{
    for (int host = 1; host < 250; ++host) {
        if (server.listen(QHostAddress(QStringLiteral("127.201.0.%1").arg(host)), 6112))
            return true;
    }
    return false;
}

// Seconds from the first byte of a line of megabytes without a break to the runner's answer
// to the line after it; negative when the answer does not come within a minute.
double feed(const QString& home, qsizetype megabytes)
{
    QProcess runner;
    runner.setProcessChannelMode(QProcess::MergedChannels);
    runner.start(QCoreApplication::applicationDirPath() + QStringLiteral("/tavrix-headless"), {QStringLiteral("--home"), home});
    if (!runner.waitForStarted())
        return -1;
    QByteArray output;
    const auto waitFor = [&](const QByteArray& text) {
        QElapsedTimer limit;
        limit.start();
        while (!output.contains(text) && limit.elapsed() < 60000) {
            runner.waitForReadyRead(100);
            output += runner.readAll();
        }
        return output.contains(text);
    };
    if (!waitFor("Connecting.."))
        return -1;
    const QByteArray chunk(1024 * 1024, 'x');
    QElapsedTimer timer;
    timer.start();
    for (qsizetype i = 0; i < megabytes; ++i) {
        runner.write(chunk);
        runner.waitForBytesWritten(-1);
    }
    runner.write("\nghost: hi\n");
    const bool answered = waitFor("no profile named ghost");
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    runner.kill();
    runner.waitForFinished();
    return answered ? seconds : -1;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTcpServer silent;
    QTemporaryDir home;
    if (!listenSomewhere(silent) || !home.isValid()) {
        std::fprintf(stderr, "bench_input: no loopback address or temporary folder\n");
        return 1;
    }
    QFile profile(home.path() + QStringLiteral("/Profiles/bench.ini"));
    if (!QDir().mkpath(home.path() + QStringLiteral("/Profiles")) || !profile.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        std::fprintf(stderr, "bench_input: cannot write the profile\n");
        return 1;
    }
    profile.write("[Login]\nUsername=bench\nPassword=x\nClient=STAR\nCdkey=0000000000000\nServer=" + silent.serverAddress().toString().toLatin1() + "\n");
    profile.close();
    QList<qsizetype> sizes;
    for (const QString& arg : app.arguments().mid(1))
        sizes.append(arg.toLongLong());
    if (sizes.isEmpty())
        sizes = {1, 4, 16};
    for (const qsizetype megabytes : sizes) {
        const double seconds = feed(home.path(), megabytes);
        if (seconds < 0) {
            std::printf("%3lld MB without a line break: no answer\n", static_cast<long long>(megabytes));
            return 1;
        }
        std::printf("%3lld MB without a line break: answered after %.3f s (%.0f MB/s)\n", static_cast<long long>(megabytes), seconds, double(megabytes) / seconds);
    }
    return 0;
}
