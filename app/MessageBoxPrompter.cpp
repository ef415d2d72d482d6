#include "MessageBoxPrompter.h"

QMessageBox::StandardButton MessageBoxPrompter::prompt(QMessageBox::Icon icon,
    const QString& title, const QString& text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title, text, buttons, m_parent);
    return QMessageBox::StandardButton(box.exec());
}
