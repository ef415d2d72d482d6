#pragma once
// The window program's view of one bot's script log: the lines as they are written.

#include <QtWidgets/QWidget>

class QPlainTextEdit;

class frmScriptLog final : public QWidget {
    Q_OBJECT

public:
    explicit frmScriptLog(const QString& profile, QWidget* parent = nullptr);

    void AddLine(const QString& line);
    QString Text() const;

private:
    QPlainTextEdit* m_text;
};
