#include "PaneReader.h"

#include "modFormat.h"
#include "modListview.h"

#include <QtCore/QRegularExpression>
#include <QtGui/QTextBlock>
#include <QtGui/QTextDocument>
#include <QtWidgets/QApplication>
#include <QtWidgets/QTextEdit>
#include <QtWidgets/QTreeWidget>

#include <gtest/gtest.h>

namespace PaneReader {

namespace {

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

QStringList Lines(const QTextEdit& pane)
{
    static const QRegularExpression stamp(QStringLiteral("^(0[1-9]|1[0-2]):[0-5]\\d:[0-5]\\d \\S+ : $"));
    QStringList lines;
    const QTextDocument& document = *pane.document();
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        QStringList pieces;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            pieces.append(ColourName(it.fragment().charFormat().foreground().color(), pane.palette()) + ':' + it.fragment().text());
        if (pieces.isEmpty()) {
            // Only the empty paragraph after the last line break has no pieces.
            EXPECT_FALSE(block.next().isValid()) << "an empty line inside the pane";
            continue;
        }
        const QString first = pieces.takeFirst();
        EXPECT_TRUE(first.startsWith(QStringLiteral("grey:")) && stamp.match(first.mid(5)).hasMatch()) << first.toStdString();
        lines.append(pieces.join(QLatin1Char('|')));
    }
    return lines;
}

QStringList Rows(const QTreeWidget& list)
{
    QStringList rows;
    for (int i = 0; i < list.topLevelItemCount(); ++i) {
        const QTreeWidgetItem& row = *list.topLevelItem(i);
        rows.append(row.text(0) + ':' + row.text(1) + ':' + QString::number(row.data(0, modListview::IconIndexRole).toInt()));
    }
    return rows;
}

QList<QWidget*> Windows()
{
    QList<QWidget*> windows;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("frmMurmex") && w->isVisible())
            windows.append(w);
    }
    return windows;
}

} // namespace PaneReader
