/*
 * Keeps users in order of arrival and translates between their places in storage and the rows that
 * views see. A removal leaves an empty place, so later users are not moved; the tree counts the
 * listed places to give row numbers. Changes by name go from the hash to a User and its place,
 * then to a row, while data goes from a row back to a place. The places, tree, hash and row count
 * describe the same users and have to change together.
 */
#include "UserListModel.h"

#include "modListview.h"

#include <algorithm>
#include <bit>

namespace {

// The lowest set bit is the number of places a node covers: 12 is binary 1100, which gives 4, so
// node 12 covers nodes 9 to 12.
int LowBit(int i) { return i & -i; }

} // namespace

UserListModel::UserListModel(QObject* parent)
    : QAbstractTableModel(parent)
    , m_tree(1, 0)
{
}

QString UserListModel::Key(const QString& username)
{
    // The same folding as QString::compare with Qt::CaseInsensitive.
    return username.toCaseFolded();
}

// Places count from 0 and nodes from 1, so summing nodes 1 to place leaves out the place itself.
// For place 6 it reads nodes 6 and 4; for place 0 it reads none.
int UserListModel::RowOf(int place) const
{
    int before = 0;
    for (int i = place; i > 0; i -= LowBit(i))
        before += m_tree[size_t(i)];
    return before;
}

// Needs a row below m_rows; a larger one ends at the number of places, one past the last.
int UserListModel::PlaceOf(int row) const
{
    // Descends the tree to the place whose count of listed places up to it is row + 1.
    int place = 0;
    int remaining = row + 1;
    const int size = int(m_tree.size()) - 1;
    for (int step = size > 0 ? int(std::bit_floor(unsigned(size))) : 0; step > 0; step >>= 1) {
        // A block is skipped only if it holds fewer listed places than are still needed. With
        // places 0, 2 and 3 listed and 1 empty, row 1 needs 2: node 4 holds 3 and is not skipped,
        // node 2 holds 1 and is, node 3 holds the remaining 1 and is not, so the result is place
        // 2.
        if (place + step <= size && m_tree[size_t(place + step)] < remaining) {
            place += step;
            remaining -= m_tree[size_t(place)];
        }
    }
    return place;
}

// Visits each node that covers the place: with eight places, place 2 changes nodes 3, 4 and 8.
void UserListModel::Count(int place, int delta)
{
    for (int i = place + 1; i < int(m_tree.size()); i += LowBit(i))
        m_tree[size_t(i)] += delta;
}

void UserListModel::AddUser(const QString& username, qint32 ping, int icon)
{
    const QString key = Key(username);
    // A listed user keeps the spelling first seen, since only ping and icon are replaced.
    if (User* user = m_byName.value(key)) {
        user->ping = ping;
        user->icon = icon;
        const int row = RowOf(user->place);
        emit dataChanged(index(row, 0), index(row, 1));
        return;
    }
    // With 10 rows this happens at 84 places, 74 of them empty, so the linear work is spread over
    // many removals. It must come before the new place is taken, because it renumbers places.
    if (m_places.size() >= size_t(2 * m_rows + 64))
        Compact();
    beginInsertRows({}, m_rows, m_rows);
    const int place = int(m_places.size());
    m_places.push_back(std::make_unique<User>(User{username, ping, icon, place}));
    // The new node covers the places (place + 1 - LowBit(place + 1), place]: their listed count.
    const int node = place + 1;
    // RowOf reads only older nodes here. With places 0 and 2 listed, adding place 3 makes node 4,
    // which covers all four: 2 + 1 - 0 = 3.
    m_tree.push_back(RowOf(place) + 1 - RowOf(node - LowBit(node)));
    m_byName.insert(key, m_places.back().get());
    ++m_rows;
    endInsertRows();
}

bool UserListModel::SetIcon(const QString& username, int icon)
{
    User* user = m_byName.value(Key(username));
    if (!user)
        return false;
    user->icon = icon;
    const QModelIndex cell = index(RowOf(user->place), 0);
    emit dataChanged(cell, cell, {Qt::DecorationRole, IconIndexRole});
    return true;
}

void UserListModel::RemoveUser(const QString& username)
{
    const auto found = m_byName.find(Key(username));
    if (found == m_byName.end())
        return;
    const int place = (*found)->place;
    const int row = RowOf(place);
    beginRemoveRows({}, row, row);
    // The erase invalidates the iterator and the reset below deletes the User, so place and row
    // are read beforehand.
    m_byName.erase(found);
    m_places[size_t(place)].reset();
    Count(place, -1);
    --m_rows;
    endRemoveRows();
}

bool UserListModel::Contains(const QString& username) const { return m_byName.contains(Key(username)); }

QStringList UserListModel::NamesStartingWith(const QString& prefix) const
{
    QStringList names;
    // Walks all places, empty ones included, so unlike a lookup by name this takes linear time.
    for (const std::unique_ptr<User>& user : m_places) {
        if (user && user->name.startsWith(prefix, Qt::CaseInsensitive))
            names.append(user->name);
    }
    std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return names;
}

void UserListModel::Clear()
{
    beginResetModel();
    m_places.clear();
    // Node 0 is never counted; it stays so that the tree's size is one more than the number of
    // places.
    m_tree.assign(1, 0);
    m_byName.clear();
    m_rows = 0;
    endResetModel();
}

void UserListModel::Compact()
{
    // Drops the places of users who left; rows keep their numbers, so the views see no change.
    std::erase(m_places, nullptr);
    m_tree.assign(m_places.size() + 1, 0);
    // Builds the tree in one pass: a node is complete when reached, because its children have
    // lower numbers, and it then adds its sum to its parent. With four places, node 1 feeds 2, and
    // nodes 2 and 3 feed 4, which ends at 4.
    for (int i = 1; i < int(m_tree.size()); ++i) {
        m_places[size_t(i - 1)]->place = i - 1;
        m_tree[size_t(i)] += 1;
        if (const int parent = i + LowBit(i); parent < int(m_tree.size()))
            m_tree[size_t(parent)] += m_tree[size_t(i)];
    }
}

// A valid parent is a cell, and cells of a table have no children.
int UserListModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : m_rows; }

int UserListModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : 2; }

QVariant UserListModel::data(const QModelIndex& index, int role) const
{
    // Keeps PlaceOf within its range, so the place it returns holds a user.
    if (!index.isValid() || index.row() >= m_rows)
        return {};
    const User& user = *m_places[size_t(PlaceOf(index.row()))];
    if (index.column() == 0) {
        switch (role) {
        case Qt::DisplayRole: return user.name;
        case Qt::DecorationRole: return modListview::ClientIcon(user.icon);
        case IconIndexRole: return user.icon;
        default: return {};
        }
    }
    if (role == Qt::DisplayRole)
        return QString::number(user.ping) + QStringLiteral("ms");
    return {};
}

QVariant UserListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    return section == 0 ? QStringLiteral("Username") : QStringLiteral("Ping");
}
