#include "frmMurmex.h"

#include "ChatLog.h"
#include "FindBar.h"
#include "MentionNotifier.h"
#include "UserListModel.h"
#include "modFormat.h"

#include <tavrix/TavrixPlugin.h>

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QTime>
#include <QtCore/QTimer>
#include <QtGui/QCloseEvent>
#include <QtGui/QDesktopServices>
#include <QtGui/QFontDatabase>
#include <QtGui/QKeyEvent>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QGridLayout>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QMessageBox>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

#include <algorithm>
#include <utility>

namespace {

// The layout was drawn in twips for a font whose lines are 15 pixels (225 twips) high.
constexpr double TwipsPerLine = 225;
// The hanging indent of 1470 twips is the width of 14 characters of the chat's fixed font.
constexpr int IndentCharacters = 14;

const QByteArray Section = QByteArrayLiteral("Murmex");
const QByteArray ScrollbackKey = QByteArrayLiteral("Scrollback");

} // namespace

frmMurmex::frmMurmex(QWidget* parent)
    : QMainWindow(parent)
    , m_clock(&QDateTime::currentMSecsSinceEpoch)
    , m_openUrl([](const QUrl& url) { return QDesktopServices::openUrl(url); })
    , m_notifier(new MentionNotifier(this))
{
    setObjectName(QStringLiteral("frmMurmex"));
    setWindowTitle(QStringLiteral("Murmex"));
    BuildControls();
    BuildMenus();
}

frmMurmex::~frmMurmex()
{
    // Its last write may fail and report through this window: while the window is whole.
    delete m_log;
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
    connect(rtbChat, &ChatView::linkActivated, this, &frmMurmex::OpenLink);

    findBar = new FindBar;
    connect(findBar, &FindBar::TextChanged, this, [this](const QString& text) { findBar->SetFound(rtbChat->setFindText(text) || text.isEmpty()); });
    connect(findBar, &FindBar::Next, this, [this] { findBar->SetFound(rtbChat->findNext()); });
    connect(findBar, &FindBar::Previous, this, [this] { findBar->SetFound(rtbChat->findPrevious()); });
    connect(findBar, &FindBar::Closed, this, [this] {
        rtbChat->setFindText(QString());
        cboSend->setFocus();
    });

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
    connect(lvUsers, &QTreeView::doubleClicked, this, &frmMurmex::WhisperTo);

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

    // The find bar stands over the pane while it is open.
    auto* chat = new QVBoxLayout;
    chat->setSpacing(0);
    chat->addWidget(findBar);
    chat->addWidget(rtbChat, 1);

    auto* central = new QWidget;
    auto* grid = new QGridLayout(central);
    m_grid = grid;
    grid->addLayout(chat, 0, 0);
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
    mnuOptions->addSeparator();
    mnuScrollback = mnuOptions->addAction(QStringLiteral("Scrollback\u2026"), this, &frmMurmex::AskScrollback);
    mnuLogChat = AddOption(mnuOptions, QStringLiteral("Log Chat"), QByteArrayLiteral("LogChat"));
    connect(mnuLogChat, &QAction::triggered, this, &frmMurmex::SetLogging);
    mnuNotifyMention = AddOption(mnuOptions, QStringLiteral("Notify on Mention"), QByteArrayLiteral("NotifyMention"));
    mnuOptions->addSeparator();
    mnuRunScripts = AddOption(mnuOptions, QStringLiteral("Run Scripts"), QByteArrayLiteral("RunScripts"));

    // Ctrl+F wherever the focus is in the window.
    mnuFind = new QAction(QStringLiteral("Find"), this);
    mnuFind->setShortcut(QKeySequence::Find);
    mnuFind->setShortcutContext(Qt::WindowShortcut);
    connect(mnuFind, &QAction::triggered, findBar, &FindBar::Open);
    addAction(mnuFind);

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
    const auto load = [this](QAction* entry) { entry->setChecked(modFormat::LeadingNumber(API->ReadSetting(Section, entry->data().toByteArray())) == 1); };
    for (QAction* entry : {mnuLockChat, mnuHideJL, mnuHidePresent, mnuLogChat, mnuNotifyMention})
        load(entry);
    // Unset or unreadable is the default; a number out of bounds is taken to the nearest bound.
    const double lines = modFormat::LeadingNumber(API->ReadSetting(Section, ScrollbackKey));
    rtbChat->setMaximumLines(lines >= 1 ? int(std::clamp<double>(lines, MinimumScrollback, MaximumScrollback)) : ChatView::DefaultMaximumLines);
    SetLogging(mnuLogChat->isChecked());
    // Last: the script's first lines find the pane and the chat log set up.
    load(mnuRunScripts);
}

void frmMurmex::AddChat(std::initializer_list<ChatPiece> elements, bool mention)
{
    if (mnuLockChat->isChecked())
        return;
    const Stamp& stamp = CurrentStamp();
    rtbChat->appendLine(stamp.second, elements, mention);
    if (m_log) {
        QString line = stamp.text;
        for (const ChatPiece& piece : elements)
            line += piece.text;
        m_log->Append(stamp.day, line);
    }
}

void frmMurmex::setClock(Clock clock)
{
    m_clock = std::move(clock);
    m_stamp = {};
}

const frmMurmex::Stamp& frmMurmex::CurrentStamp()
{
    // Made once a second: the local time and its text cost more than a chat line.
    const qint64 now = m_clock();
    const qint64 second = now / 1000;
    if (second != m_stamp.epochSecond) {
        const QDateTime local = QDateTime::fromMSecsSinceEpoch(second * 1000);
        m_stamp = {second, local.time().msecsSinceStartOfDay() / 1000, local.date(), modFormat::TimeStamp(local.time())};
    }
    return m_stamp;
}

void frmMurmex::NotifyMention(const QString& text)
{
    if (!mnuNotifyMention->isChecked() || isActiveWindow() || !API || !m_live)
        return;
    m_notifier->Notify(QStringLiteral("Murmex - ") + API->Profile(), text);
}

void frmMurmex::setNotificationBus(const QDBusConnection& bus) { m_notifier->setBus(bus); }

QString frmMurmex::Home() const { return QDir::cleanPath(QFileInfo(API->file()).absolutePath() + QStringLiteral("/..")); }

void frmMurmex::SetLogging(bool on)
{
    delete std::exchange(m_log, nullptr);
    if (!on || !API)
        return;
    m_log = new ChatLog(Home() + QStringLiteral("/Logs"), API->Profile(), this);
    connect(m_log, &ChatLog::WriteFailed, this, &frmMurmex::ShowStatus);
}

void frmMurmex::ShowStatus(const QString& text)
{
    if (!API)
        return;
    // Status() also sets the reconnect state: the bot keeps the one it had.
    const bool reconnect = API->Reconnect();
    const qint32 since = API->ReconnectTime();
    API->Status(tavrix::ColorRed, QStringLiteral("Murmex: ") + text, false, reconnect);
    API->setReconnectTime(since);
}

void frmMurmex::AskScrollback()
{
    // Not modal: the chat goes on while the question is up.
    auto* dialog = new QInputDialog(this);
    dialog->setObjectName(QStringLiteral("dlgScrollback"));
    dialog->setWindowTitle(QStringLiteral("Scrollback"));
    dialog->setLabelText(QStringLiteral("Lines kept in the chat pane:"));
    dialog->setInputMode(QInputDialog::IntInput);
    dialog->setIntRange(MinimumScrollback, MaximumScrollback);
    dialog->setIntStep(1000);
    dialog->setIntValue(rtbChat->maximumLines());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    connect(dialog, &QInputDialog::intValueSelected, this, [this](int lines) {
        rtbChat->setMaximumLines(lines);
        if (API)
            API->WriteSetting(Section, ScrollbackKey, QByteArray::number(lines));
    });
    dialog->open();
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
        // A bot in a channel hands the new window the channel's past within the same call:
        // what arrives from the next pass of the event loop on is live.
        QTimer::singleShot(0, this, [this] { m_live = true; });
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
        const auto* press = static_cast<QKeyEvent*>(event);
        const int key = press->key();
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) && !cboSend->currentText().isEmpty()) {
            SendFromBox();
            return true;
        }
        // Tab completes a name and stays in the box.
        if (key == Qt::Key_Tab && !(press->modifiers() & ~Qt::KeypadModifier)) {
            CompleteName();
            return true;
        }
    }
    return QMainWindow::eventFilter(watched, event);
}

void frmMurmex::CompleteName()
{
    QLineEdit* edit = cboSend->lineEdit();
    QString text = edit->text();
    Completion& c = m_completion;
    if (text != c.text || edit->cursorPosition() != c.cursor) {
        const int cursor = edit->cursorPosition();
        int start = cursor;
        while (start > 0 && !text[start - 1].isSpace())
            --start;
        const QString word = text.mid(start, cursor - start);
        c = {word.isEmpty() ? QStringList() : UserList->NamesStartingWith(word), -1, start, cursor - start, QString(), -1};
        if (c.names.isEmpty())
            return;
    }
    c.index = (c.index + 1) % int(c.names.size());
    const QString& name = c.names[c.index];
    text.replace(c.start, c.length, name);
    c.length = int(name.size());
    c.cursor = c.start + c.length;
    c.text = text;
    edit->setText(text);
    edit->setCursorPosition(c.cursor);
}

void frmMurmex::WhisperTo(const QModelIndex& row)
{
    const QString name = UserList->index(row.row(), 0).data().toString();
    cboSend->setEditText(QStringLiteral("/w ") + name + QLatin1Char(' '));
    cboSend->lineEdit()->end(false);
    cboSend->setFocus();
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

void frmMurmex::OpenLink(const QUrl& url)
{
    // Only web addresses become links; the check stands here too, where the address is opened.
    if (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"))
        OpenOnDesktop(url, url.toDisplayString());
}

void frmMurmex::OpenConfiguration()
{
    if (API)
        OpenOnDesktop(QUrl::fromLocalFile(API->file()), API->file());
}

void frmMurmex::OpenOnDesktop(const QUrl& url, const QString& shown)
{
    if (m_openUrl(url))
        return;
    // Not modal: the chat goes on while the message is up.
    auto* box = new QMessageBox(QMessageBox::Warning, QStringLiteral("Murmex"), QStringLiteral("No program is set up to open %1").arg(shown),
        QMessageBox::Ok, this);
    box->setTextFormat(Qt::PlainText);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}
