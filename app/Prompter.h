#pragma once
// Every message box of the program goes through a Prompter, so the windows can be driven
// by tests that answer the boxes without a screen.

#include <QtWidgets/QMessageBox>

class Prompter {
public:
    virtual ~Prompter() = default;

    // Shows one box and returns the button chosen (NoButton when the box was dismissed).
    virtual QMessageBox::StandardButton prompt(QMessageBox::Icon icon, const QString& title,
        const QString& text, QMessageBox::StandardButtons buttons = QMessageBox::Ok) = 0;
};
