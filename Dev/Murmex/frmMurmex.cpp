#include "frmMurmex.h"

#include "UserListModel.h"
#include "modFormat.h"

#include <tavrix/TavrixPlugin.h>

#include <QtCore/QDateTime>
#include <QtCore/QTime>
#include <QtGui/QCloseEvent>
#include <QtGui/QDesktopServices>
#include <QtGui/QFontDatabase>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>

namespace {

// The layout was drawn in twips for a font whose lines are 15 pixels (225 twips) high.
constexpr double TwipsPerLine = 225;
// The hanging indent of 1470 twips is the width of 14 characters of the chat's fixed font.
constexpr int IndentCharacters = 14;

const QByteArray Section = QByteArrayLiteral("Murmex");

} // namespace

frmMurmex::frmMurmex(QWidget* parent)
    : QMainWindow(parent)
    , m_openFile([](const QUrl& url) { return QDesktopServices::openUrl(url); })
{
    setObjectName(QStringLiteral("frmMurmex"));
    setWindowTitle(QStringLiteral("Murmex"));
    BuildControls();
    BuildMenus();
}

void frmMurmex::BuildControls()
{
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPointSize(9);

    rtbChat = new ChatView;
    rtbChat->setObjectName(QStringLiteral("rtbChat"));
    rtbChat->setFont(fixed);
    QPalette dark = rtbChat->palette();
    // Dark behind the coloured lines; the disabled-text grey of the stamps stays as it is.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        dark.setColor(group, QPalette::Base, Qt::black);
        dark.setColor(group, QPalette::Text, Qt::white);
    }
    dark.setColor(QPalette::Disabled, QPalette::Base, Qt::black);
    rtbChat->setPalette(dark);

    lblChannel = new QLabel;
    lblChannel->setObjectName(QStringLiteral("lblChannel"));
    // The channel's name comes from the server: never markup.
    lblChannel->setTextFormat(Qt::PlainText);
    lblChannel->setAlignment(Qt::AlignCenter);
    lblChannel->setFrameShape(QFrame::StyledPanel);

    UserList = new UserListModel(this);
    lvUsers = new QTreeView;
    lvUsers->setObjectName(QStringLiteral("lvUsers"));
    lvUsers->setModel(UserList);
    lvUsers->setRootIsDecorated(false);
    lvUsers->setUniformRowHeights(true);
    lvUsers->setItemsExpandable(false);
    lvUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvUsers->setIconSize(QSize(28, 14));
    lvUsers->setFont(fixed);
    lvUsers->header()->setStretchLastSection(false);
    lvUsers->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    lvUsers->header()->setSectionResizeMode(1, QHeaderView::Fixed);

    cboSend = new QComboBox;
    cboSend->setObjectName(QStringLiteral("cboSend"));
    cboSend->setEditable(true);
    // History is kept by the send handler: newest first, duplicates included.
    cboSend->setInsertPolicy(QComboBox::NoInsert);
    cboSend->setDuplicatesEnabled(true);
    // Typed keys reach the box, which has the focus; keys sent to its line edit go there.
    cboSend->installEventFilter(this);
    cboSend->lineEdit()->installEventFilter(this);

    // The user list's column keeps its width; the chat pane takes what the window gains.
    auto* users = new QVBoxLayout;
    users->setSpacing(0);
    users->addWidget(lblChannel);
    users->addWidget(lvUsers, 1);

    auto* central = new QWidget;
    auto* grid = new QGridLayout(central);
    m_grid = grid;
    grid->addWidget(rtbChat, 0, 0);
    grid->addLayout(users, 0, 1);
    grid->addWidget(cboSend, 1, 0, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(0, 1);
    setCentralWidget(central);
    ApplySizes();
}

int frmMurmex::Scaled(int twips) const { return qRound(twips * fontMetrics().height() / TwipsPerLine); }

void frmMurmex::ApplySizes()
{
    // Wrapped lines stand clear of the time stamp.
    rtbChat->setHangingIndent(QFontMetrics(rtbChat->font()).horizontalAdvance(QString(IndentCharacters, QLatin1Char('0'))));
    // A control is never lower than its own font needs, so nothing clips.
    lblChannel->setFixedHeight(std::max(Scaled(375), lblChannel->fontMetrics().height() + 2 * lblChannel->frameWidth() + 2));
    cboSend->setFixedHeight(std::max(Scaled(360), cboSend->sizeHint().height()));
    lblChannel->setFixedWidth(Scaled(3375));
    lvUsers->setFixedWidth(Scaled(3375));
    lvUsers->header()->resizeSection(1, Scaled(1000));
    m_grid->setContentsMargins(Scaled(120), Scaled(120), Scaled(120), Scaled(120));
    m_grid->setHorizontalSpacing(Scaled(7440 - 120 - 7215));
    m_grid->setVerticalSpacing(Scaled(6120 - 120 - 5895));
}

void frmMurmex::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        ApplySizes();
}

void frmMurmex::BuildMenus()
{
    QMenu* mnuBot = menuBar()->addMenu(QStringLiteral("Bot"));
    mnuConnect = mnuBot->addAction(QStringLiteral("Connect"), this, [this] {
        if (API)
            API->Connect();
    });
    mnuDisconnect = mnuBot->addAction(QStringLiteral("Disconnect"), this, [this] {
        if (API)
            API->Disconnect();
    });
    mnuConfiguration = mnuBot->addAction(QStringLiteral("Configuration"), this, &frmMurmex::OpenConfiguration);

    QMenu* mnuOptions = menuBar()->addMenu(QStringLiteral("Options"));
    mnuLockChat = AddOption(mnuOptions, QStringLiteral("Lock Chat"), QByteArrayLiteral("LockChat"));
    mnuOptions->addSeparator();
    mnuHidePresent = AddOption(mnuOptions, QStringLiteral("Hide User Present"), QByteArrayLiteral("HidePresent"));
    mnuHideJL = AddOption(mnuOptions, QStringLiteral("Hide User Join/Leave"), QByteArrayLiteral("HideJL"));

    const QSize client(Scaled(120 + 10695 + 120), Scaled(6120 + 360 + 120));
    resize(client.width(), client.height() + menuBar()->sizeHint().height());
}

QAction* frmMurmex::AddOption(QMenu* menu, const QString& caption, const QByteArray& key)
{
    QAction* entry = menu->addAction(caption);
    entry->setCheckable(true);
    entry->setData(key);
    // Stored at once; triggered fires only for the user's click, not for the load.
    connect(entry, &QAction::triggered, this, [this, key](bool checked) {
        if (API)
            API->WriteSetting(Section, key, checked ? QByteArrayLiteral("1") : QByteArrayLiteral("0"));
    });
    return entry;
}

void frmMurmex::LoadOptions()
{
    for (QAction* entry : {mnuLockChat, mnuHideJL, mnuHidePresent})
        entry->setChecked(modFormat::LeadingNumber(API->ReadSetting(Section, entry->data().toByteArray())) == 1);
}

void frmMurmex::AddChat(std::initializer_list<ChatPiece> elements)
{
    if (mnuLockChat->isChecked())
        return;
    rtbChat->appendLine(CurrentStampSecond(), elements);
}

int frmMurmex::CurrentStampSecond()
{
    // Read once a second: the local time costs more than a chat line.
    const qint64 second = QDateTime::currentSecsSinceEpoch();
    if (second != m_epochSecond) {
        m_epochSecond = second;
        m_stampSecond = QTime::currentTime().msecsSinceStartOfDay() / 1000;
    }
    return m_stampSecond;
}

void frmMurmex::SetChannelCaption(const QString& caption) { lblChannel->setText(caption); }

bool frmMurmex::HidePresent() const { return mnuHidePresent->isChecked(); }

bool frmMurmex::HideJL() const { return mnuHideJL->isChecked(); }

void frmMurmex::showEvent(QShowEvent* event)
{
    if (!m_optionsLoaded && API) {
        m_optionsLoaded = true;
        // Five bots give five windows: the profile tells them apart in the task bar.
        setWindowTitle(modFormat::WindowTitle(QStringLiteral("Murmex - ") + API->Profile()));
        LoadOptions();
    }
    QMainWindow::showEvent(event);
}

void frmMurmex::closeEvent(QCloseEvent* event)
{
    event->accept();
    // The bot's Cleanup terminates the plug-in, which closes this window again: that second
    // close must not reach the bot a second time.
    if (m_closing)
        return;
    m_closing = true;
    if (tavrix::IBot* bot = API) {
        API = nullptr;
        bot->Cleanup();
    }
}

bool frmMurmex::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !cboSend->currentText().isEmpty()) {
            SendFromBox();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMurmex::SendFromBox()
{
    const QString text = cboSend->currentText();
    cboSend->insertItem(0, text);
    if (API) {
        QByteArray bytes = text.toUtf8();
        API->SendText(bytes);
    }
    cboSend->clearEditText();
}

void frmMurmex::OpenConfiguration()
{
    if (!API)
        return;
    const QString path = API->file();
    if (m_openFile(QUrl::fromLocalFile(path)))
        return;
    // Not modal: the chat goes on while the message is up.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Murmex"),
        QStringLiteral("No program is set up to open %1").arg(path), QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
