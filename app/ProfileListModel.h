#pragma once
// The profile list's rows: row i shows bot i + 1 of the bot list, its name and its status
// line in the line's colour. The cell's tool tip holds the socket's words for a connection
// error and the plug-in's note. A change of either repaints its one cell; a bot added to the
// list later comes in as a new last row.

#include <QtCore/QAbstractTableModel>

class Bots;
class clsBot;

class ProfileListModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    explicit ProfileListModel(Bots& bots, QObject* parent = nullptr);

    // Takes up the bots the list holds now.
    void Reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // A status colour as the bots give it: 24 bits with red in the lowest byte.
    static QColor StatusColor(qint32 color);

private:
    static QVariant ToolTip(const clsBot& bot);
    void StatusChanged(qint16 index);
    void BotAdded();

    Bots& m_bots;
    int m_rows = 0;
};
