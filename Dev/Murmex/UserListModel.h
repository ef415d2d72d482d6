#pragma once
// The channel's users as the list shows them: one row per name in the order they came, with
// the ping and the image of ClientIcons. Rows are found by name through a hash and counted
// through a Fenwick tree over their places, so a join, a leave or a flags change costs
// O(log n) however large the channel is.

#include <QtCore/QAbstractTableModel>
#include <QtCore/QHash>

#include <memory>
#include <vector>

class UserListModel final : public QAbstractTableModel {
    Q_OBJECT

public:
    // The image index of a row's name cell (0: none).
    static constexpr int IconIndexRole = Qt::UserRole;

    explicit UserListModel(QObject* parent = nullptr);

    // A new name is appended; a listed one (ignoring case) keeps its row and takes the ping and image.
    void AddUser(const QString& username, qint32 ping, int icon);
    // False when the name is not listed.
    bool SetIcon(const QString& username, int icon);
    void RemoveUser(const QString& username);
    bool Contains(const QString& username) const;
    // The listed names that start with prefix, ignoring case, in that order.
    QStringList NamesStartingWith(const QString& prefix) const;
    void Clear();

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role) const override;

private:
    struct User {
        QString name;
        qint32 ping;
        int icon;
        int place;
    };

    static QString Key(const QString& username);
    // Rows before a place, and the place of a row.
    int RowOf(int place) const;
    int PlaceOf(int row) const;
    void Count(int place, int delta);
    void Compact();

    // Every place taken since the last compaction in order, empty where a user left.
    std::vector<std::unique_ptr<User>> m_places;
    // Fenwick tree (1-based) over m_places: 1 for a listed place, 0 for a left one.
    std::vector<int> m_tree;
    // A compaction moves users to other places without touching this index.
    QHash<QString, User*> m_byName;
    int m_rows = 0;
};
