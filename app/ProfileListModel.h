#pragma once
// The profile list's rows: one per bot of the bot list, in its order, with the bot's name and
// its status line in the line's colour. A status change repaints its one cell; a profile that
// comes or goes adds or removes its row.

#include <QtCore/QAbstractTableModel>

class Bots;

class ProfileListModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit ProfileListModel(Bots& bots, QObject* parent = nullptr);

    // Takes up the bots the list holds after start-up.
    void Reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // A status colour as the bots give it: 24 bits with red in the lowest byte.
    static QColor StatusColor(qint32 color);

private:
    void StatusChanged(qint16 index);

    Bots& m_bots;
    int m_rows = 0;
};
