#pragma once
// The user list's lookups: product codes and flags to icons, and product names.

#include <QtCore/QByteArray>
#include <QtCore/QString>
#include <QtGui/QIcon>

namespace modListview {

constexpr int IconCount = 26;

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

// A user's image from the statstring as it comes and the flags.
int UserIcon(const QByteArray& statstring, qint32 flags);

} // namespace modListview
