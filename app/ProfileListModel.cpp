/*
 * Mirrors the bot list as a two-column table for Qt's views. Bots announces an addition or removal
 * before and after it happens, and the model answers with the matching begin and end calls while
 * keeping its own row count in step. m_elsewhere remembers which profiles another process holds:
 * data only reads it, while Reload, an added bot and the timer's probe update it. Reload takes up
 * the bots already listed and starts that timer, so probing begins with its first call.
 */
#include "ProfileListModel.h"

#include "Bots.h"
#include "clsBot.h"

#include <QtGui/QColor>

namespace {

enum Column { ProfileColumn, StatusColumn, ColumnCount };

} // namespace

ProfileListModel::ProfileListModel(Bots& bots, QObject* parent)
    : QAbstractTableModel(parent)
    , m_bots(bots)
{
    // Status and note both show in the status column alone, so one slot serves both signals.
    connect(&m_bots, &Bots::statusChanged, this, &ProfileListModel::StatusChanged);
    connect(&m_bots, &Bots::interfaceNoteChanged, this, &ProfileListModel::StatusChanged);
    connect(&m_bots, &Bots::botAboutToBeAdded, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(&m_bots, &Bots::botAdded, this, [this](const clsBot* bot) {
        // Recorded before endInsertRows, because views may ask for the new row's data as soon as
        // that runs.
        TakeElsewhere(bot);
        ++m_rows;
        endInsertRows();
    });
    connect(&m_bots, &Bots::botAboutToBeRemoved, this, [this](const clsBot* bot, int row) {
        beginRemoveRows({}, row, row);
        // The set holds bare pointers: one left behind could mark a later bot at the same address
        // as running elsewhere.
        m_elsewhere.remove(bot);
    });
    connect(&m_bots, &Bots::botRemoved, this, [this] {
        --m_rows;
        endRemoveRows();
    });
}

void ProfileListModel::Reload()
{
    beginResetModel();
    m_rows = m_bots.count();
    m_elsewhere.clear();
    for (const clsBot* bot : m_bots.all())
        TakeElsewhere(bot);
    endResetModel();
    tmrElsewhere.setInterval(ElsewhereProbeMilliseconds);
    // The unique connection keeps a second Reload from making each tick probe twice.
    connect(&tmrElsewhere, &QTimer::timeout, this, &ProfileListModel::ProbeElsewhere, Qt::UniqueConnection);
    tmrElsewhere.start();
}

int ProfileListModel::rowCount(const QModelIndex& parent) const
{
    // A valid parent is a cell, and cells of a table have no children.
    return parent.isValid() ? 0 : m_rows;
}

int ProfileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProfileListModel::data(const QModelIndex& index, int role) const
{
    const clsBot* bot = m_bots.at(index.row());
    // While a row is being added, Bots can already hold a bot that m_rows does not count; such a
    // row is answered with nothing.
    if (!bot || index.row() >= m_rows)
        return {};
    const bool elsewhere = m_elsewhere.contains(bot);
    if (role == Qt::DisplayRole) {
        if (index.column() == ProfileColumn)
            return m_bots.rowName(bot->Index());
        return elsewhere ? QStringLiteral("Running in another process") : bot->StatusText();
    }
    // Grey covers both columns and must be tested before the status colour, which would otherwise
    // win in its column.
    if (role == Qt::ForegroundRole && elsewhere)
        return ElsewhereColor();
    if (role == Qt::ForegroundRole && index.column() == StatusColumn)
        return StatusColor(bot->StatusColor());
    if (role == Qt::ToolTipRole && index.column() == StatusColumn)
        return ToolTip(*bot);
    return {};
}

QVariant ProfileListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == ProfileColumn ? QStringLiteral("Profile") : QStringLiteral("Status");
}

QColor ProfileListModel::StatusColor(qint32 color)
{
    // 0xFF8000 gives red 0, green 128 and blue 255.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QVariant ProfileListModel::ToolTip(const clsBot& bot)
{
    QStringList lines;
    for (const QString& line : {bot.StatusDetail(), bot.InterfaceNote()})
        if (!line.isEmpty())
            lines.append(line);
    // An invalid value, unlike an empty string, tells the view that there is no tip.
    return lines.isEmpty() ? QVariant() : lines.join(QLatin1Char('\n'));
}

QColor ProfileListModel::ElsewhereColor()
{
    return QColor(0x80, 0x80, 0x80);
}

void ProfileListModel::StatusChanged(qint16 index)
{
    // The signal carries a bot's index, which need not be its row, so it is translated first.
    const int row = m_bots.rowOf(m_bots.bot(index));
    if (row < 0 || row >= m_rows)
        return;
    const QModelIndex cell = this->index(row, StatusColumn);
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::ForegroundRole, Qt::ToolTipRole});
}

void ProfileListModel::ProbeElsewhere()
{
    // One lock query per profile on the folder's one lock file: some 25 ms of CPU for 10,000.
    for (int row = 0; row < m_rows; ++row)
        if (TakeElsewhere(m_bots.at(row)))
            RepaintRow(row);
}

bool ProfileListModel::TakeElsewhere(const clsBot* bot)
{
    const bool elsewhere = bot->HeldElsewhere();
    // Equal means nothing changed, which lets the probe repaint only the rows that flipped.
    if (elsewhere == m_elsewhere.contains(bot))
        return false;
    if (elsewhere)
        m_elsewhere.insert(bot);
    else
        m_elsewhere.remove(bot);
    return true;
}

void ProfileListModel::RepaintRow(int row)
{
    // Both columns turn grey or back, while the tool tip does not depend on the lock.
    emit dataChanged(index(row, ProfileColumn), index(row, StatusColumn), {Qt::DisplayRole, Qt::ForegroundRole});
}
