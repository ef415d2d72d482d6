#pragma once
// A real X server for one test: Debian's Xvfb on a free display number, with the openbox
// window manager and the trayer tray host when asked, each stopped by its own process with
// the object.

#include <QtCore/QProcess>
#include <QtCore/QString>

#include <functional>

class XvfbServer {
public:
    enum class Desktop { Bare, WindowManagerAndTray };

    explicit XvfbServer(Desktop desktop = Desktop::Bare);
    ~XvfbServer();
    XvfbServer(const XvfbServer&) = delete;
    XvfbServer& operator=(const XvfbServer&) = delete;

    // True once the server (and its desktop) accepts clients; otherwise error() says why not.
    bool isRunning() const { return m_running; }
    QString error() const { return m_error; }
    // The DISPLAY value that reaches it, e.g. ":117".
    QString display() const { return QStringLiteral(":%1").arg(m_number); }
    // The environment of a program that is to show its windows here.
    QProcessEnvironment environment() const;
    // Runs an X client such as xdotool against this server; its standard output, trimmed.
    QString run(const QString& program, const QStringList& arguments) const;
    // The same, true when the client ended with exit code 0.
    bool succeeds(const QString& program, const QStringList& arguments) const;
    // Saves the whole screen as a picture.
    bool screenshot(const QString& path) const;

private:
    bool start(int number);
    bool startDesktop();
    void stopAll();
    // Runs an X client to its end within 10 s; false when it had to be killed.
    bool runClient(QProcess& client, const QString& program, const QStringList& arguments) const;
    // Starts a program on this display and polls until ready() holds, the program ends or the time is up.
    bool startClient(QProcess& process, const QString& program, const QStringList& arguments, const std::function<bool()>& ready, int timeoutMs);

    QProcess m_process;
    QProcess m_windowManager;
    QProcess m_tray;
    int m_number = 0;
    bool m_running = false;
    QString m_error;
};
