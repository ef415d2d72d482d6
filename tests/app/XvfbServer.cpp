#include "XvfbServer.h"

#include "TestServer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

namespace {

void stop(QProcess& process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace

XvfbServer::XvfbServer(Desktop desktop)
{
    for (const char* program : {"Xvfb", "xdpyinfo", "xdotool", "openbox", "trayer"}) {
        if (QStandardPaths::findExecutable(QLatin1String(program)).isEmpty()) {
            m_error = QStringLiteral("%1 is not installed (scripts/deps installs it)").arg(QLatin1String(program));
            return;
        }
    }
    // Display numbers of our own range, spread by process so parallel tests rarely meet.
    const int first = 100 + int(QCoreApplication::applicationPid() % 400);
    for (int offset = 0; offset < 50 && !m_running; ++offset) {
        const int number = 100 + (first - 100 + offset) % 400;
        if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            continue;
        m_running = start(number) && (desktop == Desktop::Bare || startDesktop());
        // A desktop that does not come up on this display gets a new server on the next one.
        if (!m_running)
            stopAll();
    }
    if (!m_running && m_error.isEmpty())
        m_error = QStringLiteral("no free display number");
}

XvfbServer::~XvfbServer()
{
    stopAll();
}

void XvfbServer::stopAll()
{
    stop(m_tray);
    stop(m_windowManager);
    stop(m_process);
}

bool XvfbServer::start(int number)
{
    m_number = number;
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("Xvfb"), {display(), QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                                             QStringLiteral("0"), QStringLiteral("1400x900x24")});
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return false;
    }
    // Under load the server can take seconds before it answers. The display is ours once its
    // lock names our server: another test's server may have taken the number a moment before.
    const QString lock = QStringLiteral("/tmp/.X%1-lock").arg(number);
    const bool up = TestServer::waitFor([&] {
        if (m_process.state() != QProcess::Running)
            return true;
        QFile owner(lock);
        return owner.open(QIODevice::ReadOnly) && owner.readAll().trimmed().toLongLong() == m_process.processId()
            && succeeds(QStringLiteral("xdpyinfo"), {});
    }, 20000);
    if (up && m_process.state() == QProcess::Running)
        return true;
    // Another server took the number first: the next one is tried.
    m_error = QString::fromLocal8Bit(m_process.readAll());
    stop(m_process);
    return false;
}

bool XvfbServer::startDesktop()
{
    // The window manager is ready once it has set up the screen's work area, its last start-up step.
    if (!startClient(m_windowManager, QStringLiteral("openbox"), {QStringLiteral("--sm-disable")},
            [&] { return run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")}).contains(QLatin1Char('=')); }, 20000))
        return false;
    // The tray host is ready once its panel is on the screen. Now and then its panel never
    // maps: a new one is started then.
    const auto panelShown = [&] {
        return !run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"), QStringLiteral("trayer")}).isEmpty();
    };
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (startClient(m_tray, QStringLiteral("trayer"),
                {QStringLiteral("--edge"), QStringLiteral("top"), QStringLiteral("--align"), QStringLiteral("right"), QStringLiteral("--widthtype"),
                    QStringLiteral("pixel"), QStringLiteral("--width"), QStringLiteral("120"), QStringLiteral("--height"), QStringLiteral("24")},
                panelShown, 8000))
            return true;
        stop(m_tray);
    }
    return false;
}

bool XvfbServer::startClient(QProcess& process, const QString& program, const QStringList& arguments, const std::function<bool()>& ready, int timeoutMs)
{
    process.setProcessEnvironment(environment());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    if (!process.waitForStarted(5000)) {
        m_error = program + QStringLiteral(": ") + process.errorString();
        return false;
    }
    if (TestServer::waitFor([&] { return process.state() != QProcess::Running || ready(); }, timeoutMs) && process.state() == QProcess::Running)
        return true;
    m_error = program + QStringLiteral(" did not come up: ") + QString::fromLocal8Bit(process.readAll());
    return false;
}

QProcessEnvironment XvfbServer::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display());
    env.remove(QStringLiteral("XAUTHORITY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    // No session bus: tray icons go through the X tray protocol to the tray host here.
    env.remove(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"));
    return env;
}

bool XvfbServer::runClient(QProcess& client, const QString& program, const QStringList& arguments) const
{
    client.setProcessEnvironment(environment());
    client.start(program, arguments);
    if (client.waitForFinished(10000))
        return true;
    client.kill();
    client.waitForFinished();
    return false;
}

QString XvfbServer::run(const QString& program, const QStringList& arguments) const
{
    QProcess client;
    if (!runClient(client, program, arguments))
        return QString();
    return QString::fromLocal8Bit(client.readAllStandardOutput()).trimmed();
}

bool XvfbServer::succeeds(const QString& program, const QStringList& arguments) const
{
    QProcess client;
    return runClient(client, program, arguments) && client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
}

bool XvfbServer::screenshot(const QString& path) const
{
    return succeeds(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"), path});
}
