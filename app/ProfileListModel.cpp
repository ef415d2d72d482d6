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
    connect(&m_bots, &Bots::botAboutToBeAdded, this, [this](int row) { beginInsertRows({}, row, row); });
    connect(&m_bots, &Bots::botAdded, this, [this] {
        ++m_rows;
        endInsertRows();
    });
    connect(&m_bots, &Bots::botAboutToBeRemoved, this, [this](clsBot*, int row) { beginRemoveRows({}, row, row); });
    connect(&m_bots, &Bots::botRemoved, this, [this] {
        --m_rows;
        endRemoveRows();
    });
}

void ProfileListModel::Reload()
{
    beginResetModel();
    m_rows = m_bots.count();
    endResetModel();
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
    const clsBot* bot = m_bots.at(index.row());
    if (!bot || index.row() >= m_rows)
        return {};
    if (role == Qt::DisplayRole)
        return index.column() == ProfileColumn ? m_bots.rowName(bot->Index()) : bot->StatusText();
    if (role == Qt::ForegroundRole && index.column() == StatusColumn)
        return StatusColor(bot->StatusColor());
    if (role == Qt::ToolTipRole && index.column() == StatusColumn && !bot->StatusDetail().isEmpty())
        return bot->StatusDetail();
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

void ProfileListModel::StatusChanged(qint16 index)
{
    const int row = m_bots.rowOf(m_bots.bot(index));
    if (row < 0 || row >= m_rows)
        return;
    const QModelIndex cell = this->index(row, StatusColumn);
    emit dataChanged(cell, cell, {Qt::DisplayRole, Qt::ForegroundRole, Qt::ToolTipRole});
}
