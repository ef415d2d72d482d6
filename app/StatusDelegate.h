#pragma once
// Draws a coloured cell of the profile list in its colour also while its row is selected,
// so the selected bot's status keeps telling failure from progress; and gives a status line
// too wide for its cell its whole text as the tool tip.

#include <QtWidgets/QStyledItemDelegate>

class StatusDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option, const QModelIndex& index) override;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
