#pragma once
// A real X server for one test: Debian's Xvfb on a free display number, stopped with the object.

#include <QtCore/QProcess>
#include <QtCore/QString>

class XvfbServer {
public:
    XvfbServer();
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // True once the server accepts clients; otherwise error() says why not.
    bool isRunning() const { return m_running; }
    QString error() const { return m_error; }
    // The DISPLAY value that reaches it, e.g. ":117".
    QString display() const { return QStringLiteral(":%1").arg(m_number); }
    // Runs an X client such as xdotool against this server; its standard output, trimmed.
    QString run(const QString& program, const QStringList& arguments) const;

private:
    bool start(int number);

    QProcess m_process;
    int m_number = 0;
    bool m_running = false;
    QString m_error;
};
