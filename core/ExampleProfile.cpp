/*
 * Joins the executable's folder with a relative path fixed at build time.
 */
#include "ExampleProfile.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>

namespace ExampleProfile {

QString Installed()
{
    // Qt can tell that folder only once an application object exists.
    if (!QCoreApplication::instance())
        return QString();
    const QString path = QDir::cleanPath(QCoreApplication::applicationDirPath() + QStringLiteral("/" TAVRIX_BIN_TO_EXAMPLE_PROFILE));
    return QFileInfo(path).isFile() ? path : QString();
}

} // namespace ExampleProfile
