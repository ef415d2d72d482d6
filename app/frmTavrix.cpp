/*
 * Runs the main window: a list of bots for the profiles of a home folder, with a context menu, a
 * tray icon and a hint shown while the list is empty. The constructor only builds and connects;
 * Load then does the start-up steps that may fail, and closes the window if one it cannot do
 * without does. Commands on a profile find their bot through the list's current row and report
 * trouble through m_prompter. Opening paths, exiting and preparing the key decoder go through
 * m_env, whose functions may be empty. Closing the window ends in Shutdown, which takes effect
 * once.
 */
#include "frmTavrix.h"

#include "AppIcon.h"
#include "ExampleProfile.h"
#include "Prompter.h"
#include "ProfileListModel.h"
#include "StatusDelegate.h"
#include "clsBot.h"
#include "frmAbout.h"
#include "frmProfile.h"
#include "modBncsUtil.h"
#include "modBotHandling.h"
#include "modFileHandling.h"
#include "modInterfaceHandling.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QPointer>
#include <QtCore/QUrl>
#include <QtGui/QCloseEvent>
#include <QtGui/QDesktopServices>
#include <QtWidgets/QHeaderView>
#include <QtWidgets/QLabel>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>
#include <QtWidgets/QVBoxLayout>

namespace {

const QString ProgramName = QStringLiteral("Tavrix");

} // namespace

// Fills in the real desktop's services. updateCheck is not set here, and Load skips that step
// unless the caller adds one.
frmTavrix::Environment frmTavrix::DesktopEnvironment(const QString& home)
{
    Environment env;
    env.home = home;
    env.keyDecoderInit = [] { return modBncsUtil::kd_init(); };
    env.openUrl = [](const QUrl& url) { return QDesktopServices::openUrl(url); };
    env.exitNow = [] { QCoreApplication::exit(0); };
    env.trayAvailable = QSystemTrayIcon::isSystemTrayAvailable();
    env.exampleProfile = ExampleProfile::Installed();
    return env;
}

frmTavrix::frmTavrix(Prompter& prompter, Environment environment, QWidget* parent)
    : QMainWindow(parent)
    , m_prompter(prompter)
    , m_env(std::move(environment))
    , m_model(new ProfileListModel(m_bots, this))
    , lvProfile(new QTreeView)
    , lblEmpty(new QLabel)
    , cmdNewProfile(new QPushButton(QStringLiteral("New Profile…")))
    , mnuRightClick(new QMenu(QStringLiteral("RightClick"), this))
    , mnuInterface(new QMenu(QStringLiteral("Interface"), this))
    , mnuTrayClick(new QMenu(QStringLiteral("TrayClick"), this))
    , m_tray(new QSystemTrayIcon(this))
{
    setObjectName(QStringLiteral("frmTavrix"));
    setWindowTitle(ProgramName);
    setWindowIcon(AppIcon::Icon());
    setMinimumSize(320, 200);
    resize(480, 360);

    lvProfile->setObjectName(QStringLiteral("lvProfile"));
    lvProfile->setModel(m_model);
    lvProfile->setRootIsDecorated(false);
    lvProfile->setUniformRowHeights(true);
    lvProfile->setAllColumnsShowFocus(true);
    lvProfile->setSelectionMode(QAbstractItemView::SingleSelection);
    lvProfile->setEditTriggers(QAbstractItemView::NoEditTriggers);
    lvProfile->setContextMenuPolicy(Qt::CustomContextMenu);
    lvProfile->header()->setStretchLastSection(true);
    lvProfile->header()->resizeSection(0, 140);
    // The status colours include white: the list is dark, as the status lines expect.
    QPalette palette = lvProfile->palette();
    palette.setColor(QPalette::Base, Qt::black);
    palette.setColor(QPalette::AlternateBase, Qt::black);
    palette.setColor(QPalette::Text, Qt::white);
    palette.setColor(QPalette::Highlight, QColor(0x33, 0x33, 0x55));
    palette.setColor(QPalette::HighlightedText, Qt::white);
    lvProfile->setPalette(palette);
    lvProfile->setItemDelegate(new StatusDelegate(lvProfile));
    connect(lvProfile, &QWidget::customContextMenuRequested, this, &frmTavrix::ShowRightClick);

    lblEmpty->setObjectName(QStringLiteral("lblEmpty"));
    lblEmpty->setWordWrap(true);
    // It names the home folder, whose path may hold anything: never markup.
    lblEmpty->setTextFormat(Qt::PlainText);
    lblEmpty->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblEmpty->hide();
    cmdNewProfile->setObjectName(QStringLiteral("cmdNewProfile"));
    cmdNewProfile->hide();
    connect(cmdNewProfile, &QPushButton::clicked, this, &frmTavrix::mnuNewProfile_Click);

    auto* central = new QWidget;
    auto* layout = new QVBoxLayout(central);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(lblEmpty);
    layout->addWidget(cmdNewProfile, 0, Qt::AlignLeft);
    layout->addWidget(lvProfile, 1);
    setCentralWidget(central);

    BuildMenus();
    // Needs the window icon set above: windowIcon() is copied now, not followed later.
    m_tray->setIcon(windowIcon());
    m_tray->setToolTip(ProgramName);
    m_tray->setContextMenu(mnuTrayClick);
    connect(m_tray, &QSystemTrayIcon::activated, this, &frmTavrix::TrayActivated);

    connect(&m_bots, &Bots::botAdded, this, &frmTavrix::ShowEmptyHint);
    connect(&m_bots, &Bots::botRemoved, this, &frmTavrix::ShowEmptyHint);
    connect(&m_bots, &Bots::followingStopped, this, [this](const QString& text) { m_prompter.prompt(QMessageBox::Warning, ProgramName, text); });
    connect(&m_bots, &Bots::namesRefused, this, &frmTavrix::ShowRefusedNames);
}

frmTavrix::~frmTavrix() = default;

// Hooks a handler without arguments to triggered, whose checked flag is dropped. An entry that has
// to pass its own name along, as in BuildInterfaceMenu, connects a lambda instead.
QAction* frmTavrix::AddAction(QMenu* menu, const QString& name, const QString& caption, void (frmTavrix::*handler)())
{
    QAction* action = menu->addAction(caption);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, handler);
    return action;
}

void frmTavrix::BuildMenus()
{
    QAction* about = menuBar()->addAction(QStringLiteral("About"));
    about->setObjectName(QStringLiteral("mnuAbout"));
    connect(about, &QAction::triggered, this, &frmTavrix::mnuAbout_Click);

    mnuRightClick->setObjectName(QStringLiteral("mnuRightClick"));
    mnuInterface->setObjectName(QStringLiteral("mnuInterface"));
    mnuRightClick->addMenu(mnuInterface);
    mnuRightClick->addSeparator();
    QAction* newProfile = AddAction(mnuRightClick, QStringLiteral("mnuNewProfile"), QStringLiteral("New Profile…"), &frmTavrix::mnuNewProfile_Click);
    // The window holds it too, so Ctrl+N works while no menu is open.
    newProfile->setShortcut(QKeySequence::New);
    addAction(newProfile);
    AddAction(mnuRightClick, QStringLiteral("mnuEditProfile"), QStringLiteral("Edit Profile…"), &frmTavrix::mnuEditProfile_Click);
    mnuRightClick->addSeparator();
    AddAction(mnuRightClick, QStringLiteral("mnuBotDirectory"), QStringLiteral("Bot Directory"), &frmTavrix::mnuBotDirectory_Click);
    AddAction(mnuRightClick, QStringLiteral("mnuConfiguration"), QStringLiteral("Configuration"), &frmTavrix::mnuConfiguration_Click);
    mnuRightClick->addSeparator();
    AddAction(mnuRightClick, QStringLiteral("mnuConnect"), QStringLiteral("Connect"), &frmTavrix::mnuConnect_Click);
    AddAction(mnuRightClick, QStringLiteral("mnuDisconnect"), QStringLiteral("Disconnect"), &frmTavrix::mnuDisconnect_Click);

    mnuTrayClick->setObjectName(QStringLiteral("mnuTrayClick"));
    QAction* show = AddAction(mnuTrayClick, QStringLiteral("mnuShow"), QStringLiteral("Show/Hide"), &frmTavrix::mnuShow_Click);
    QFont bold = show->font();
    bold.setBold(true);
    show->setFont(bold);
    mnuTrayClick->setDefaultAction(show);
    AddAction(mnuTrayClick, QStringLiteral("mnuExit"), QStringLiteral("Exit"), &frmTavrix::mnuExit_Click);
}

// False means that a box has told the user why and close() has been called, which also runs
// Shutdown. The bots are loaded only when the CD-key decoder is ready; a failure to follow the
// profile folder is just a warning and the start goes on.
bool frmTavrix::Load()
{
    if (m_env.updateCheck)
        m_env.updateCheck();
    if (m_env.trayAvailable)
        m_tray->show();
    // Zero from the initialiser means failure, and an empty function is treated alike.
    if (!m_env.keyDecoderInit || m_env.keyDecoderInit() == 0) {
        QString text = QStringLiteral("Cdkey decoder could not be initialized!");
        const QString why = modBncsUtil::LoadFailure();
        if (!why.isEmpty())
            text += QLatin1Char('\n') + why;
        m_prompter.prompt(QMessageBox::Critical, ProgramName, text);
        close();
        return false;
    }
    QString error;
    if (!m_bots.Load(m_env.home, &error)) {
        m_prompter.prompt(QMessageBox::Critical, ProgramName, QStringLiteral("Cannot create the working folders: ") + error);
        close();
        return false;
    }
    // The model takes its rows from m_bots, so it is reloaded after the bots are there and before
    // row 0 is selected below.
    m_model->Reload();
    const QString example = m_env.exampleProfile.isEmpty() ? QStringLiteral("the README shows a documented example.")
                                                            : QStringLiteral("start from a copy of the documented example %1.").arg(m_env.exampleProfile);
    // Both values go in with one arg() call, so a "%2" within the home path is left as it is; two
    // chained calls would replace it.
    lblEmpty->setText(QStringLiteral("No profiles yet. Profile files (NAME.ini) go into %1 and show here as they are saved; %2")
                          .arg(QDir::toNativeSeparators(m_env.home + QStringLiteral("/Profiles/")), example));
    ShowEmptyHint();
    if (m_bots.count() > 0)
        lvProfile->setCurrentIndex(m_model->index(0, 0));
    // Names refused during the load are fetched here; later ones arrive by the namesRefused
    // signal.
    ShowRefusedNames(m_bots.refusedNames());
    if (!m_bots.FollowProfiles(&error))
        m_prompter.prompt(QMessageBox::Warning, ProgramName, error + QStringLiteral("; profiles that come or go show at the next start"));
    m_bots.startKeepAlive();
    return true;
}

void frmTavrix::ShowRefusedNames(const QStringList& lines)
{
    if (!lines.isEmpty())
        m_prompter.prompt(QMessageBox::Warning, ProgramName, lines.join(QLatin1Char('\n')));
}

void frmTavrix::ShowEmptyHint()
{
    lblEmpty->setVisible(m_bots.count() == 0);
    cmdNewProfile->setVisible(m_bots.count() == 0);
}

void frmTavrix::ShowRightClick(const QPoint& position)
{
    // The menu acts on the row under the pointer: below the rows there is none to act on.
    const QModelIndex under = lvProfile->indexAt(position);
    if (!under.isValid())
        return;
    // Must precede BuildInterfaceMenu, which reads the current row to tick the attached interface.
    lvProfile->setCurrentIndex(under);
    BuildInterfaceMenu();
    // The position is in viewport coordinates, so the viewport, not the view, does the mapping;
    // otherwise the menu would be off by the header's height.
    mnuRightClick->popup(lvProfile->viewport()->mapToGlobal(position));
}

// Builds the submenu afresh, so libraries added to the folder since the last time can appear and
// the ticks follow the selected bot. clear() deletes the old entries, which is why mnuNoInterface
// is assigned again at once.
void frmTavrix::BuildInterfaceMenu()
{
    mnuInterface->clear();
    const clsBot* selected = CurrentBot();
    const QString attached = selected && selected->Interface() ? selected->InterfaceName() : QString();
    mnuNoInterface = AddAction(mnuInterface, QStringLiteral("mnuNoInterface"), QStringLiteral("No Interface"), &frmTavrix::mnuNoInterface_Click);
    mnuNoInterface->setCheckable(true);
    mnuNoInterface->setChecked(attached.isEmpty());
    mnuInterface->addSeparator();
    QString error;
    if (!modFileHandling::EnsureFolder(m_env.home + QStringLiteral("/Interfaces"), &error))
        m_prompter.prompt(QMessageBox::Warning, ProgramName, error);
    for (const QString& name : modInterfaceHandling::List(m_env.home)) {
        // A library's name is shown as it is: "&" would otherwise mark a shortcut.
        QAction* entry = mnuInterface->addAction(QString(name).replace(QLatin1Char('&'), QStringLiteral("&&")));
        entry->setObjectName(QStringLiteral("mnuInterfaces"));
        entry->setCheckable(true);
        entry->setChecked(name == attached);
        // The lambda holds the plain name, not the entry's text: a library "A&B" has the entry
        // text "A&&B", which would not match its name.
        connect(entry, &QAction::triggered, this, [this, name] { mnuInterfaces_Click(name); });
    }
}

// A row is a position in the list, not a bot's Index: at() takes the row, bot() the Index. The
// result is null when no row is current, so callers must test it.
clsBot* frmTavrix::CurrentBot() const
{
    const QModelIndex current = lvProfile->currentIndex();
    return current.isValid() ? m_bots.at(current.row()) : nullptr;
}

clsBot* frmTavrix::SelectedBot(const QString& command)
{
    clsBot* bot = CurrentBot();
    if (!bot)
        RaisedError(command, QStringLiteral("no profile is selected"));
    return bot;
}

void frmTavrix::RaisedError(const QString& command, const QString& description)
{
    // For Connect with no current row this reads "Connect raised error no profile is selected".
    m_prompter.prompt(QMessageBox::Critical, QStringLiteral("Run-time Error!"), command + QStringLiteral(" raised error ") + description);
}

void frmTavrix::mnuNewProfile_Click()
{
    OpenProfileForm(QString());
}

void frmTavrix::mnuEditProfile_Click()
{
    if (clsBot* bot = SelectedBot(QStringLiteral("Edit Profile")))
        OpenProfileForm(bot->file());
}

// Returns while the form is still open: show() does not wait, and the modality keeps input from
// the other windows. The form deletes itself on closing. Only a new profile reports back through
// saved, as an edited one is in the list already.
void frmTavrix::OpenProfileForm(const QString& file)
{
    auto* form = new frmProfile(m_prompter, m_env.home, file, m_env.openUrl, this);
    form->setAttribute(Qt::WA_DeleteOnClose);
    form->setWindowModality(Qt::ApplicationModal);
    if (file.isEmpty())
        connect(form, &frmProfile::saved, this, &frmTavrix::ProfileCreated);
    form->show();
}

// Adds the bot at once, without waiting for the new file to be noticed, so that its row can be
// selected. Add takes the bare file name, such as NAME.ini. On null the file stays on disk, and
// the box says so.
void frmTavrix::ProfileCreated(const QString& file)
{
    const clsBot* bot = m_bots.Add(QFileInfo(file).fileName());
    if (!bot) {
        m_prompter.prompt(QMessageBox::Warning, ProgramName,
            QStringLiteral("%1 is written, but the list holds no more profiles.").arg(QDir::toNativeSeparators(file)));
        return;
    }
    lvProfile->setCurrentIndex(m_model->index(m_bots.rowOf(bot), 0));
}

// Connect is reached only after five steps in this order: not held elsewhere, an interface loaded
// or its absence accepted, file readable, settings passed, profile claimed. A step that fails ends
// the command and leaves the later ones undone.
void frmTavrix::mnuConnect_Click()
{
    // The profile's file may go while a box is open, and its bot with it.
    const QPointer<clsBot> bot = SelectedBot(QStringLiteral("Connect"));
    if (!bot)
        return;
    // A profile another process runs is said so first: no other box is of any use for it.
    QString message;
    if (bot->HeldElsewhere(&message)) {
        RefuseConnect(*bot, message);
        return;
    }
    if (!bot->Interface()) {
        const auto answer = m_prompter.prompt(QMessageBox::Warning, ProgramName,
            QStringLiteral("It is recommended that you load an Interface before trying to connect, since Interfaces may embrace "
                           "or output other connection packets which are not handled by the Tavrix Core."),
            QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
        // Only Ignore goes on. The pointer is tested again because events may run while the box is
        // open, and a bot deleted meanwhile has set it to null; the code below uses it without a
        // further test.
        if (answer != QMessageBox::Ignore || !bot)
            return;
    }
    // Every setting of a profile that cannot be read reads as empty: the checks would mislead.
    if (!modBotHandling::ProfileReadable(bot->file(), message)) {
        m_prompter.prompt(QMessageBox::Warning, ProgramName, bot->Profile() + QStringLiteral(": ") + message);
        return;
    }
    if (!modBotHandling::CheckConfig(bot->Config(), message)) {
        m_prompter.prompt(QMessageBox::Warning, ProgramName, message);
        return;
    }
    // A runner on this home may have taken the profile while a box was up.
    if (!bot->Claim(&message)) {
        RefuseConnect(*bot, message);
        return;
    }
    bot->Connect();
}

// Shared by the first look and the later claim, so both refusals read alike: "NAME: not connected,
// " and the reason.
void frmTavrix::RefuseConnect(const clsBot& bot, const QString& reason)
{
    m_prompter.prompt(QMessageBox::Warning, ProgramName, bot.Profile() + QStringLiteral(": not connected, ") + reason);
}

void frmTavrix::mnuDisconnect_Click()
{
    if (clsBot* bot = SelectedBot(QStringLiteral("Disconnect")))
        bot->Disconnect();
}

// A missing opener and one that returns false are reported alike. command is the menu entry's
// caption and opens the message.
void frmTavrix::OpenOrReport(const QString& command, const QString& path)
{
    // A URL, not a command line: the path reaches the opener as one argument, whatever it holds.
    if (!m_env.openUrl || !m_env.openUrl(QUrl::fromLocalFile(path)))
        RaisedError(command, QStringLiteral("No program is set up to open ") + QDir::toNativeSeparators(path));
}

void frmTavrix::mnuConfiguration_Click()
{
    if (clsBot* bot = SelectedBot(QStringLiteral("Configuration")))
        OpenOrReport(QStringLiteral("Configuration"), bot->file());
}

void frmTavrix::mnuBotDirectory_Click()
{
    OpenOrReport(QStringLiteral("Bot Directory"), m_env.home);
}

void frmTavrix::mnuNoInterface_Click()
{
    if (clsBot* bot = CurrentBot())
        bot->Cleanup();
}

void frmTavrix::mnuInterfaces_Click(const QString& caption)
{
    if (const clsBot* bot = CurrentBot())
        LoadInterface(bot->Index(), caption);
}

// Looks the bot up by Index, which is not its row, and does nothing if there is no such bot. A
// failed load shows the reason TrySetInterface gave, under the interface's name.
void frmTavrix::LoadInterface(qint16 Index, const QString& strInterface)
{
    clsBot* bot = m_bots.bot(Index);
    if (!bot)
        return;
    QString reason;
    if (!bot->TrySetInterface(strInterface, &reason))
        m_prompter.prompt(QMessageBox::Critical, strInterface + QStringLiteral(" failed!"),
            QStringLiteral("Cannot load interface an error occurred!\n") + reason);
}

void frmTavrix::mnuAbout_Click()
{
    auto* about = new frmAbout(this);
    about->setAttribute(Qt::WA_DeleteOnClose);
    about->setWindowModality(Qt::ApplicationModal);
    about->show();
}

// A hidden or minimised window counts as away and is brought back; otherwise it goes to the tray,
// or is minimised where there is no tray icon to restore it from.
void frmTavrix::mnuShow_Click()
{
    if (!isVisible() || isMinimized())
        ShowNormalWindow();
    else if (m_env.trayAvailable)
        // Straight to the tray: a minimise asked of the window system would leave the window
        // marked iconic, and a window manager may map it iconic again at the next restore.
        hide();
    else
        showMinimized();
}

void frmTavrix::ShowNormalWindow()
{
    showNormal();
    raise();
    activateWindow();
}

void frmTavrix::mnuExit_Click()
{
    if (m_env.exitNow)
        m_env.exitNow();
    else
        QCoreApplication::exit(0);
}

void frmTavrix::TrayActivated(QSystemTrayIcon::ActivationReason reason)
{
    // A double-click only brings the window back; hiding is left to the Show/Hide entry. Other
    // reasons, such as a single click, are ignored.
    if (reason == QSystemTrayIcon::DoubleClick && (isMinimized() || !isVisible()))
        ShowNormalWindow();
}

void frmTavrix::changeEvent(QEvent* event)
{
    QMainWindow::changeEvent(event);
    // Hidden only where a tray icon can bring the window back; after the state change has
    // settled, and only if the window was not restored meanwhile.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_env.trayAvailable) {
        // Queued with this as its context, so the call is dropped if the window is destroyed
        // first.
        QMetaObject::invokeMethod(this, [this] {
            if (isMinimized())
                hide();
        }, Qt::QueuedConnection);
    }
}

// Also reached by the close() calls in Load, so Shutdown must cope with a start that stopped
// before the bots were loaded.
void frmTavrix::closeEvent(QCloseEvent* event)
{
    Shutdown();
    event->accept();
}

void frmTavrix::Shutdown()
{
    // exchange sets the flag and returns its old value: the first call gets false and goes on, a
    // later one gets true and returns, so the bots are shut down once.
    if (std::exchange(m_shutDown, true))
        return;
    m_tray->hide();
    m_bots.Shutdown();
}
