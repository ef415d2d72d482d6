/*
 * Turns each query or input action into runs of command-line X clients through m_x and parses the
 * text they print. xdotool finds windows and sends input, while xwininfo supplies states,
 * rectangles and parents. No window data is kept between calls, so answers reflect the screen at
 * that moment. The searches in visibleWindows and trayIcon filter by m_pid, so setProgram has to
 * come first. List rows are not read from the program but computed from the main window's
 * rectangle and fixed offsets.
 */
#include "DesktopDriver.h"

#include "XvfbServer.h"

#include <QtCore/QRegularExpression>

namespace {

// The main window's layout as the default style draws it at 96 dpi: the list's first row
// starts below the menu bar and the list's header, and rows are this high.
constexpr int kFirstRowTop = 37;
constexpr int kRowHeight = 14;

} // namespace

QString DesktopDriver::xdo(const QStringList& arguments) const
{
    return m_x.run(QStringLiteral("xdotool"), arguments);
}

QStringList DesktopDriver::visibleWindows(const QString& nameRegex) const
{
    // xdotool matches any one criterion by default; --all makes process and title both count.
    QStringList arguments = {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"), QString::number(m_pid)};
    if (!nameRegex.isEmpty())
        arguments << QStringLiteral("--name") << nameRegex;
    // No match prints nothing, and skipping empty parts turns that into an empty list instead of
    // one blank id.
    return xdo(arguments).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

QString DesktopDriver::mapState(const QString& window) const
{
    static const QRegularExpression state(QStringLiteral("Map State: (\\w+)"));
    return state.match(m_x.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window})).captured(1);
}

QRect DesktopDriver::geometry(const QString& window) const
{
    // xwininfo's absolute position, not xdotool's, which counts a window manager's frame twice.
    const QString info = m_x.run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), window});
    // A line that is absent, as when the window is already gone, reads as 0, so the result is then
    // an empty rectangle at the origin. The optional minus covers windows partly off the left or
    // top edge.
    auto value = [&](const char* key) {
        const QRegularExpression line(QStringLiteral("%1:\\s+(-?\\d+)").arg(QLatin1String(key)));
        return line.match(info).captured(1).toInt();
    };
    return QRect(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
}

QString DesktopDriver::frame(const QString& window) const
{
    static const QRegularExpression parent(QStringLiteral("Parent window id: (0x[0-9a-f]+)"));
    static const QRegularExpression root(QStringLiteral("Root window id: (0x[0-9a-f]+)"));
    const QString tree = m_x.run(QStringLiteral("xwininfo"), {QStringLiteral("-tree"), QStringLiteral("-id"), window});
    const QString up = parent.match(tree).captured(1);
    // A parent equal to the root means no frame was put around the window. Failed output lands
    // here too and gives the window back.
    return up.isEmpty() || up == root.match(tree).captured(1) ? window : up;
}

QRect DesktopDriver::trayIcon() const
{
    const QStringList panels = xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--class"), QStringLiteral("trayer")})
                                   .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (panels.isEmpty())
        return {};
    const QRect panel = geometry(panels.first());
    for (const QString& window : visibleWindows()) {
        const QRect icon = geometry(window);
        // The icon is recognised by position: its centre must lie within the panel. The width test
        // passes over one-pixel windows and the empty rectangle of a vanished one.
        if (icon.width() > 1 && panel.contains(icon.center()))
            return icon;
    }
    return {};
}

void DesktopDriver::click(const QPoint& at, int button, int times) const
{
    // One xdotool run moves, then clicks, in that order; a synchronous move would wait for
    // ever when the pointer is already there.
    xdo({QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()), QStringLiteral("click"), QStringLiteral("--repeat"),
        QString::number(times), QStringLiteral("--delay"), QStringLiteral("80"), QString::number(button)});
}

void DesktopDriver::keys(const QStringList& names) const
{
    for (const QString& name : names)
        xdo({QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60"), name});
}

QRect DesktopDriver::row(const QString& mainWindow, int number) const
{
    const QRect window = geometry(mainWindow);
    // With the window's top at 100, row 3 starts at 100 + 37 + 2 * 14 = 165, and rowAt aims at 165
    // + 7 = 172, mid-row.
    return QRect(window.left(), window.top() + kFirstRowTop + (number - 1) * kRowHeight, window.width(), kRowHeight);
}

void DesktopDriver::clickRow(const QString& mainWindow, int number, int button) const
{
    click(rowAt(mainWindow, number, 60), button);
}

QPoint DesktopDriver::rowAt(const QString& mainWindow, int number, int x) const
{
    const QRect band = row(mainWindow, number);
    return QPoint(band.left() + x, band.top() + kRowHeight / 2);
}

// The first Down highlights the first entry, so six of them reach the sixth. A change in the
// menu's order has to be matched here.
QStringList DesktopDriver::ConnectInProfileMenu()
{
    // Interface, New Profile…, Edit Profile…, Bot Directory, Configuration, then Connect.
    return {QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down"),
        QStringLiteral("Down"), QStringLiteral("Return")};
}
