#pragma once
// Answers message boxes from a queue and records every box shown, for window tests.

#include "Prompter.h"

#include <QtCore/QList>

#include <deque>

class ScriptedPrompter final : public Prompter {
public:
    struct Box {
        QMessageBox::Icon icon;
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
    };

    // The next box is answered with this button; with none queued, a box gets NoButton.
    void answer(QMessageBox::StandardButton button) { m_answers.push_back(button); }

    QMessageBox::StandardButton prompt(QMessageBox::Icon icon, const QString& title,
        const QString& text, QMessageBox::StandardButtons buttons) override
    {
        boxes.append({icon, title, text, buttons});
        if (m_answers.empty())
            return QMessageBox::NoButton;
        const auto button = m_answers.front();
        m_answers.pop_front();
        return button;
    }

    QList<Box> boxes;

private:
    std::deque<QMessageBox::StandardButton> m_answers;
};
