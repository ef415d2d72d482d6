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
    connect(&m_bots, &Bots::statusChanged, this, &ProfileListModel::StatusChanged);
    connect(&m_bots, &Bots::botAdded, this, &ProfileListModel::BotAdded);
    connect(&m_bots, &Bots::interfaceNoteChanged, this, &ProfileListModel::StatusChanged);
}

void ProfileListModel::Reload()
{
    beginResetModel();
    m_rows = m_bots.count();
    endResetModel();
}

void ProfileListModel::BotAdded()
{
    if (m_bots.count() <= m_rows)
        return;
    beginInsertRows({}, m_rows, m_bots.count() - 1);
    m_rows = m_bots.count();
    endInsertRows();
}

int ProfileListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int ProfileListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QVariant ProfileListModel::data(const QModelIndex& index, int role) const
{
    const clsBot* bot = m_bots.bot(index.row() + 1);
    if (!bot || index.row() >= m_rows)
        return {};
    if (role == Qt::DisplayRole)
        return index.column() == ProfileColumn ? m_bots.rowName(index.row() + 1) : bot->StatusText();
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
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QVariant ProfileListModel::ToolTip(const clsBot& bot)
{
    QStringList lines;
    for (const QString& line : {bot.StatusDetail(), bot.InterfaceNote()})
        if (!line.isEmpty())
            lines.append(line);
    return lines.isEmpty() ? QVariant() : lines.join(QLatin1Char('\n'));
}

void ProfileListModel::StatusChanged(qint16 index)
{
    if (index < 1 || index > m_rows)
        return;
    const QModelIndex cell = this->index(index - 1, StatusColumn);
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::ForegroundRole, Qt::ToolTipRole});
}
