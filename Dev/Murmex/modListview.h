#pragma once
// The user list's lookups and rows: product codes and flags to icons, product names, and the
// row operations the chat events need.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QIcon>

class QTreeWidget;
class QTreeWidgetItem;

namespace modListview {

constexpr int IconCount = 26;
// A row keeps the index of its image here (0: none).
constexpr int IconIndexRole = Qt::UserRole;

// The image of ClientIcons by index (1 to 26); a null icon for any other index.
QIcon ClientIcon(int index);
// The short label drawn on an image, so each one reads without colour.
QString ClientIconLabel(int index);

// Image index for a product code in forward order and the user's flags; 0 when none.
int ProductIcon(const QByteArray& code, qint32 flags);
// The product's name for a code in either byte order.
QString ProductName(const QByteArray& code);
// The product code in forward order from a statstring ("RATS 0 0" gives "STAR").
QByteArray ProductCode(const QByteArray& statstring);

// Appends a row: the user name, Ping + "ms", and the image for the statstring and flags.
void AddUser(QTreeWidget& list, const QString& username, qint32 ping, const QByteArray& statstring, qint32 flags);
// Removes every row of that name, ignoring letter case, from the last row up.
void RemoveUser(QTreeWidget& list, const QString& username);
// The last row of that name, ignoring letter case; null when there is none.
QTreeWidgetItem* FindUser(const QTreeWidget& list, const QString& username);
void SetUserIcon(QTreeWidgetItem& row, const QByteArray& statstring, qint32 flags);

} // namespace modListview
