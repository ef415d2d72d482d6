#include "MessageBoxPrompter.h"

QMessageBox::StandardButton MessageBoxPrompter::prompt(QMessageBox::Icon icon,
    const QString& title, const QString& text, QMessageBox::StandardButtons buttons)
{
    QMessageBox box(icon, title, text, buttons, m_parent);
    // Texts can carry what a server sent; as rich text they could show links the box would open.
    box.setTextFormat(Qt::PlainText);
    return QMessageBox::StandardButton(box.exec());
}
