/*
 * Runs podman and the project's container scripts as child processes and returns each one's exit
 * code with its output. Both go through one helper that enforces a time limit. Container names are
 * handed out before use and remembered, and the destructor removes those containers. The object
 * must exist before the first podman starts, as its constructor sets the environment the children
 * inherit.
 */
#include "Podman.h"

#include "TestServer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QProcess>

namespace {

// An exit code of -1 stands for a program that did not start, crashed or ran out of time.
Podman::Result runToEnd(const QString& program, const QStringList& arguments, int timeoutMs)
{
    QProcess process;
    // Error messages land in the same output, so a failed result carries its own explanation.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted())
        return {-1, program.toUtf8() + ": " + process.errorString().toUtf8()};
    const bool ended = TestServer::waitFor([&] { return process.state() == QProcess::NotRunning; }, timeoutMs);
    if (!ended) {
        // Kills the program and waits for its end, so that the output read below is complete.
        process.kill();
        process.waitForFinished();
    }
    const QByteArray output = process.readAll();
    return {ended && process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, output};
}

} // namespace

Podman::Podman()
{
    // Every podman this process starts, also through the scripts, takes the project's settings.
    qputenv("CONTAINERS_CONF", TAVRIX_SOURCE_DIR "/dist/container/containers.conf");
}

Podman::~Podman()
{
    // Forced and without a grace period. Results are ignored, since a name may never have been
    // used.
    for (const QString& name : std::as_const(m_containers))
        run({"rm", "--force", "--time", "0", name});
}

Podman::Result Podman::run(const QStringList& arguments, int timeoutMs)
{
    return runToEnd(QStringLiteral("podman"), arguments, timeoutMs);
}

Podman::Result Podman::script(const QString& name, const QStringList& arguments, int timeoutMs)
{
    return runToEnd(QStringLiteral(TAVRIX_SOURCE_DIR "/scripts/") + name, arguments, timeoutMs);
}

QString Podman::container(const QString& role)
{
    // The process id keeps test runs side by side apart. This only reserves the name; the caller
    // creates the container.
    const QString name = QStringLiteral("tavrix-test-%1-%2").arg(QCoreApplication::applicationPid()).arg(role);
    m_containers.append(name);
    return name;
}

QString Podman::baseImage(const QString& deb, const QStringList& extra, QString* why)
{
    const Result base = script(QStringLiteral("container-base"), QStringList {"--cache", TAVRIX_CONTAINER_CACHE, "--deps-of", deb} + extra);
    if (!base.ok()) {
        *why = QStringLiteral("scripts/container-base failed: ") + QString::fromUtf8(base.output);
        return {};
    }
    // The image's name is the last line; mmdebstrap's progress comes before it.
    return QString::fromUtf8(base.output).trimmed().split(QLatin1Char('\n')).last();
}

QString Podman::whyNoContainer(const QString& image)
{
    // Tries a throwaway container on the host's network, and podman's own message becomes the
    // reason if that fails.
    const Result probe = run({"run", "--rm", "--network", "host", image, "true"});
    return probe.ok() ? QString() : QString::fromUtf8(probe.output).trimmed();
}

qint64 Podman::pid(const QString& container)
{
    // Output that is not a number, such as an error message, gives 0.
    return run({"inspect", "--format", "{{.State.Pid}}", container}).output.trimmed().toLongLong();
}

QString Podman::package(const QString& pattern)
{
    const QStringList found = QDir(QStringLiteral(TAVRIX_CONTAINER_PACKAGES)).entryList({pattern}, QDir::Files);
    // No match and several matches both give an empty path, so a stale second package is not
    // picked by chance.
    return found.size() == 1 ? QStringLiteral(TAVRIX_CONTAINER_PACKAGES "/") + found.first() : QString();
}
