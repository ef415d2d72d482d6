#pragma once
// Draws a coloured cell of the profile list in its colour also while its row is selected,
// so the selected bot's status keeps telling failure from progress.

#include <QtWidgets/QStyledItemDelegate>

class StatusDelegate final : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override;
};
