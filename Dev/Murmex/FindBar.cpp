/*
 * Turns typing, clicks and keys in a one-row bar into signals and does no searching itself.
 * Whoever listens to TextChanged, Next and Previous runs the search and reports back through
 * SetFound. Keys and buttons end in the same signals, so a listener handles both alike. Open and
 * Close frame each use: one announces the current text, the other emits Closed.
 */
#include "FindBar.h"

#include <QtGui/QKeyEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QToolButton>

FindBar::FindBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("findBar"));
    edtFind = new QLineEdit;
    edtFind->setObjectName(QStringLiteral("edtFind"));
    edtFind->setPlaceholderText(QStringLiteral("Find"));
    // The filter sees key presses before the line edit does, and only those sent to edtFind.
    edtFind->installEventFilter(this);
    const auto button = [this](const char* name, const QString& caption) {
        auto* b = new QToolButton;
        b->setObjectName(QLatin1String(name));
        b->setText(caption);
        b->setAutoRaise(true);
        // A click on a button leaves the focus in edtFind, so Return and Escape still reach the
        // event filter afterwards.
        b->setFocusPolicy(Qt::NoFocus);
        return b;
    };
    cmdPrevious = button("cmdPrevious", QStringLiteral("Previous"));
    cmdNext = button("cmdNext", QStringLiteral("Next"));
    cmdClose = button("cmdClose", QStringLiteral("\u00d7"));
    cmdClose->setToolTip(QStringLiteral("Close"));
    lblResult = new QLabel;
    lblResult->setObjectName(QStringLiteral("lblResult"));

    // Installing the layout on this widget makes it the parent of the widgets created without one,
    // so they are deleted with the bar.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(edtFind, 1);
    row->addWidget(cmdPrevious);
    row->addWidget(cmdNext);
    row->addWidget(lblResult);
    row->addWidget(cmdClose);

    connect(edtFind, &QLineEdit::textChanged, this, &FindBar::TextChanged);
    connect(cmdNext, &QToolButton::clicked, this, &FindBar::Next);
    connect(cmdPrevious, &QToolButton::clicked, this, &FindBar::Previous);
    connect(cmdClose, &QToolButton::clicked, this, &FindBar::Close);
    // An explicit hide also keeps the bar out of sight when its parent is shown.
    hide();
}

void FindBar::Open()
{
    show();
    edtFind->setFocus();
    edtFind->selectAll();
    // A text already there is searched again: the pane may have changed since.
    emit TextChanged(edtFind->text());
}

void FindBar::SetFound(bool found) { lblResult->setText(found ? QString() : QStringLiteral("No match")); }

void FindBar::Close()
{
    hide();
    lblResult->clear();
    emit Closed();
}

bool FindBar::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Only Shift is tested, so Ctrl+Return still finds the next match.
        const bool back = key->modifiers() & Qt::ShiftModifier;
        switch (key->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_F3:
            if (back)
                emit Previous();
            else
                emit Next();
            // Returning true ends the event here: the line edit does not handle the key as well.
            return true;
        case Qt::Key_Escape:
            Close();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}
