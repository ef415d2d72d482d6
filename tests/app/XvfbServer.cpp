#include "XvfbServer.h"

#include "TestServer.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QFileInfo>
#include <QtCore/QStandardPaths>

XvfbServer::XvfbServer()
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        m_error = QStringLiteral("Xvfb is not installed (Debian package xvfb)");
        return;
    }
    // Display numbers of our own range, spread by process so parallel tests rarely meet.
    const int first = 100 + int(QCoreApplication::applicationPid() % 400);
    for (int offset = 0; offset < 50 && !m_running; ++offset) {
        const int number = 100 + (first - 100 + offset) % 400;
        if (QFileInfo::exists(QStringLiteral("/tmp/.X%1-lock").arg(number)))
            continue;
        m_running = start(number);
    }
    if (!m_running && m_error.isEmpty())
        m_error = QStringLiteral("no free display number");
}

XvfbServer::~XvfbServer()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
        m_process.kill();
        m_process.waitForFinished(5000);
    }
}

bool XvfbServer::start(int number)
{
    m_number = number;
    m_process.setProcessChannelMode(QProcess::MergedChannels);
    m_process.start(QStringLiteral("Xvfb"), {display(), QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                                             QStringLiteral("0"), QStringLiteral("1024x768x24")});
    if (!m_process.waitForStarted(5000)) {
        m_error = m_process.errorString();
        return false;
    }
    const QString socket = QStringLiteral("/tmp/.X11-unix/X%1").arg(number);
    const bool up = TestServer::waitFor([&] {
        return m_process.state() != QProcess::Running || (QFileInfo::exists(socket) && !run(QStringLiteral("xdotool"), {QStringLiteral("getdisplaygeometry")}).isEmpty());
    }, 10000);
    if (up && m_process.state() == QProcess::Running)
        return true;
    // Another server took the number first: the next one is tried.
    m_error = QString::fromLocal8Bit(m_process.readAll());
    m_process.kill();
    m_process.waitForFinished(5000);
    return false;
}

QString XvfbServer::run(const QString& program, const QStringList& arguments) const
{
    QProcess client;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DISPLAY"), display());
    env.remove(QStringLiteral("XAUTHORITY"));
    client.setProcessEnvironment(env);
    client.start(program, arguments);
    if (!client.waitForFinished(10000)) {
        client.kill();
        client.waitForFinished();
        return QString();
    }
    return QString::fromLocal8Bit(client.readAllStandardOutput()).trimmed();
}
