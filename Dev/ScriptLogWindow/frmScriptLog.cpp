#include "frmScriptLog.h"

#include <QtGui/QFontDatabase>
#include <QtWidgets/QPlainTextEdit>
#include <QtWidgets/QVBoxLayout>

namespace {

// A script that logs every chat line must not grow the window without end; the file keeps all.
constexpr int KeptLines = 5000;

} // namespace

frmScriptLog::frmScriptLog(const QString& profile, QWidget* parent)
    : QWidget(parent, Qt::Window)
    , m_text(new QPlainTextEdit(this))
{
    setWindowTitle(QStringLiteral("Scripts - %1").arg(profile));
    m_text->setObjectName(QStringLiteral("txtLog"));
    m_text->setReadOnly(true);
    m_text->setMaximumBlockCount(KeptLines);
    m_text->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
    resize(560, 240);
}

void frmScriptLog::AddLine(const QString& line)
{
    m_text->appendPlainText(line);
}

void frmScriptLog::Open()
{
    show();
    raise();
}

bool frmScriptLog::IsOpen() const
{
    return isVisible();
}
