#pragma once
// The desktop's own message boxes, modal to the given window.

#include "Prompter.h"

#include <QtCore/QPointer>

class MessageBoxPrompter final : public Prompter {
public:
    explicit MessageBoxPrompter(QWidget* parent = nullptr) : m_parent(parent) {}

    QMessageBox::StandardButton prompt(QMessageBox::Icon icon, const QString& title,
        const QString& text, QMessageBox::StandardButtons buttons) override;

private:
    QPointer<QWidget> m_parent;
};
