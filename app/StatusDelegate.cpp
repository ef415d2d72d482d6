#include "StatusDelegate.h"

#include <QtGui/QHelpEvent>
#include <QtWidgets/QAbstractItemView>
#include <QtWidgets/QToolTip>

void StatusDelegate::initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (index.data(Qt::ForegroundRole).isValid())
        option->palette.setBrush(QPalette::HighlightedText, option->palette.brush(QPalette::Text));
}

bool StatusDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!event || !view || event->type() != QEvent::ToolTip)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    QStyleOptionViewItem cell = option;
    initStyleOption(&cell, index);
    const QWidget* widget = cell.widget ? cell.widget : view;
    const int room = widget->style()->subElementRect(QStyle::SE_ItemViewItemText, &cell, widget).width();
    // Qt keeps a margin of its own inside the text's rectangle; what does not fit is elided.
    const int margin = 2 * (widget->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1);
    if (cell.text.isEmpty() || cell.fontMetrics.horizontalAdvance(cell.text) <= room - margin)
        return QStyledItemDelegate::helpEvent(event, view, option, index);
    // The whole line, and the socket's own words below it when the line has them.
    const QString detail = index.data(Qt::ToolTipRole).toString();
    QToolTip::showText(event->globalPos(), detail.isEmpty() ? cell.text : cell.text + QLatin1Char('\n') + detail, view->viewport(), option.rect);
    return true;
}
