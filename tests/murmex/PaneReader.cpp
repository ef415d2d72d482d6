/*
 * Turns the live widgets of a Murmex window into string lists that a test can compare whole.
 * Windows finds the open windows, Pane finds the chat pane inside one of them, and Lines and Rows
 * flatten the pane and the user list into text. What the strings leave out, such as the form of
 * the time stamp, is checked on the way and reported as a failure of the running test.
 */
#include "PaneReader.h"

#include "ChatView.h"
#include "modFormat.h"
#include "UserListModel.h"

#include <QtCore/QRegularExpression>
#include <QtWidgets/QApplication>
#include <QtWidgets/QAbstractItemView>

#include <gtest/gtest.h>

namespace PaneReader {

namespace {

// Compares the resolved colours, not the raw values, so the names hold under whatever palette the
// pane has. If two entries resolve to one colour, the earlier name wins.
QString ColourName(const QColor& colour, const QPalette& palette)
{
    static const std::pair<quint32, const char*> named[] = {
        {modFormat::Red, "red"}, {modFormat::Green, "green"}, {modFormat::Yellow, "yellow"},
        {modFormat::Cyan, "cyan"}, {modFormat::White, "white"}, {modFormat::Grey, "grey"}};
    for (const auto& [value, name] : named) {
        if (modFormat::ToColor(value, palette) == colour)
            return QString::fromLatin1(name);
    }
    return colour.name();
}

} // namespace

QStringList Lines(const ChatView& pane)
{
    // A twelve-hour clock: "01:00:00 AM : " matches, while an hour of 00 or 13 does not.
    static const QRegularExpression stamp(QStringLiteral("^(0[1-9]|1[0-2]):[0-5]\\d:[0-5]\\d \\S+ : $"));
    QStringList lines;
    for (int line = 0; line < pane.lineCount(); ++line) {
        QStringList pieces;
        for (const ChatPiece& piece : pane.pieces(line))
            pieces.append(ColourName(modFormat::ToColor(piece.color, pane.palette()), pane.palette()) + ':' + piece.text);
        // Needs a line with at least one piece, since takeFirst must not be called on an empty
        // list.
        const QString first = pieces.takeFirst();
        // mid(5) skips the five characters of "grey:".
        EXPECT_TRUE(first.startsWith(QStringLiteral("grey:")) && stamp.match(first.mid(5)).hasMatch()) << first.toStdString();
        lines.append(pieces.join(QLatin1Char('|')));
    }
    return lines;
}

const ChatView& Pane(const QWidget& window)
{
    // The loaded library holds its own copy of the class, which qobject_cast does not know:
    // found by name and class name, and read through the same code.
    const auto* pane = window.findChild<const QWidget*>(QStringLiteral("rtbChat"));
    EXPECT_TRUE(pane && pane->inherits("ChatView"));
    return *static_cast<const ChatView*>(pane);
}

QStringList Rows(const QAbstractItemView& list)
{
    // Through the view's model, as the view itself reads it, icon included.
    const QAbstractItemModel& model = *list.model();
    QStringList rows;
    for (int i = 0; i < model.rowCount(); ++i) {
        const QModelIndex name = model.index(i, 0);
        const int icon = name.data(UserListModel::IconIndexRole).toInt();
        // Image index 0 stands for no icon, so the decoration must be null for 0 and for no other
        // index.
        EXPECT_EQ(name.data(Qt::DecorationRole).value<QIcon>().isNull(), icon == 0) << i;
        rows.append(name.data().toString() + ':' + model.index(i, 1).data().toString() + ':' + QString::number(icon));
    }
    return rows;
}

QList<QWidget*> Windows()
{
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        // topLevelWidgets also returns hidden windows, such as a closed one still waiting for its
        // deletion.
        if (w->objectName() == QLatin1String("frmMurmex") && w->isVisible())
            windows.append(w);
    }
    return windows;
}

} // namespace PaneReader
