#include "MessageBoxPrompter.h"

QMessageBox::StandardButton MessageBoxPrompter::prompt(QMessageBox::Icon icon,
    const QString& title, const QString& text, QMessageBox::StandardButtons buttons)
{
    // A title can name a plug-in; Qt would take "[*]" in it for the modified mark.
    QMessageBox box(icon, QString(title).replace(QStringLiteral("[*]"), QStringLiteral("[*][*]")), text, buttons, m_parent);
    // Texts can carry what a server sent; as rich text they could show links the box would open.
    box.setTextFormat(Qt::PlainText);
    return QMessageBox::StandardButton(box.exec());
}
