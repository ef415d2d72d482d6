#pragma once
// The find bar over the chat pane: the text to find, "Previous" and "Next", a note when the
// text is nowhere, and a button that closes it. Return finds the next match, Shift+Return the
// previous one, as do F3 and Shift+F3; Escape closes the bar.

#include <QtWidgets/QWidget>

class QLabel;
class QLineEdit;
class QToolButton;

class FindBar final : public QWidget {
    Q_OBJECT

public:
    explicit FindBar(QWidget* parent = nullptr);

    // Shows the bar with its text selected, ready for typing.
    void Open();
    // Shows whether the last search found the text.
    void SetFound(bool found);

    QLineEdit* edtFind;
    QToolButton* cmdPrevious;
    QToolButton* cmdNext;
    QToolButton* cmdClose;
    QLabel* lblResult;

signals:
    void TextChanged(const QString& text);
    void Next();
    void Previous();
    void Closed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Close();
};
