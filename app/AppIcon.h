#pragma once
// The program's icon at every size it ships in.

#include <QtGui/QIcon>

namespace AppIcon {

QIcon Icon();

} // namespace AppIcon
