#pragma once
// Drives one program's windows on a real X server as a person does, through xdotool (mouse
// moves, clicks, key presses), and reads what the X server shows (xdotool, xwininfo).

#include <QtCore/QRect>
#include <QtCore/QStringList>

class XvfbServer;

class DesktopDriver {
public:
    explicit DesktopDriver(const XvfbServer& x) : m_x(x) {}

    // The process whose windows are looked for.
    void setProgram(qint64 pid) { m_pid = pid; }

    QString xdo(const QStringList& arguments) const;
    // The program's mapped windows whose title matches (all when empty), by X window id.
    QStringList visibleWindows(const QString& nameRegex = {}) const;
    // "IsViewable", "IsUnMapped" or "IsUnviewable".
    QString mapState(const QString& window) const;
    // The window's inside, in screen coordinates.
    QRect geometry(const QString& window) const;
    // The window manager's frame around a top-level window (the window itself without one).
    QString frame(const QString& window) const;
    // The program's icon inside the tray host's panel; an empty rectangle while there is none.
    QRect trayIcon() const;

    void click(const QPoint& at, int button = 1, int times = 1) const;
    void keys(const QStringList& names) const;
    // Row number (counted from 1) of the main window's profile list, in screen coordinates.
    QRect row(const QString& mainWindow, int number) const;
    // A click on the main window's profile list, on row number (counted from 1).
    void clickRow(const QString& mainWindow, int number, int button) const;
    // A point x pixels into row number (counted from 1) of the main window's profile list.
    QPoint rowAt(const QString& mainWindow, int number, int x) const;
    // The keys that choose "Connect" in an open profile menu.
    static QStringList ConnectInProfileMenu();

private:
    const XvfbServer& m_x;
    qint64 m_pid = 0;
};
