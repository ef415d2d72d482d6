#pragma once
// The profile list's rows: one per bot of the bot list, in its order, with the bot's name and
// its status line in the line's colour. The cell's tool tip holds the socket's words for a
// connection error and the plug-in's note. A change of either repaints its one cell; a profile
// that comes or goes adds or removes its row. A profile another process runs reads "Running in
// another process", in grey: the locks are probed every few seconds, without taking them.

#include <QtCore/QAbstractTableModel>
#include <QtCore/QSet>
#include <QtCore/QTimer>

class Bots;
class clsBot;

class ProfileListModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    static constexpr int ElsewhereProbeMilliseconds = 2000;

    explicit ProfileListModel(Bots& bots, QObject* parent = nullptr);

    // Takes up the bots the list holds after start-up, and from then on probes which of them
    // another process runs.
    void Reload();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

    // A status colour as the bots give it: 24 bits with red in the lowest byte.
    static QColor StatusColor(qint32 color);
    // The colour of a profile another process runs.
    static QColor ElsewhereColor();

private:
    static QVariant ToolTip(const clsBot& bot);
    void StatusChanged(qint16 index);
    void ProbeElsewhere();
    // Records whether another process runs the bot's profile; true when that changed.
    bool TakeElsewhere(const clsBot* bot);
    void RepaintRow(int row);

    Bots& m_bots;
    int m_rows = 0;
    QSet<const clsBot*> m_elsewhere;
    QTimer tmrElsewhere;
};
