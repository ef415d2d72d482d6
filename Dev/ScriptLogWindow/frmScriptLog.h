#pragma once
// The window program's view of one bot's script log: the lines as they are written.

#include "ScriptLogView.h"

#include <QtWidgets/QWidget>

class QPlainTextEdit;

class frmScriptLog final : public QWidget, public ScriptLogView {
    Q_OBJECT

public:
    explicit frmScriptLog(const QString& profile, QWidget* parent = nullptr);

    void AddLine(const QString& line) override;
    void Open() override;
    bool IsOpen() const override;

private:
    QPlainTextEdit* m_text;
};
