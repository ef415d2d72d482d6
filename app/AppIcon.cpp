#include "AppIcon.h"

// The images live in the static window library: its resources are registered by hand.
static void InitResources()
{
    Q_INIT_RESOURCE(icons);
}

namespace AppIcon {

QIcon Icon()
{
    InitResources();
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/tavrix-%1.png").arg(size), QSize(size, size));
    return icon;
}

} // namespace AppIcon
