#pragma once
// The profile manager: the list of profiles with their status lines, the commands on the
// selected profile, the profile form, the plug-in menu, the tray icon, About, and the orderly
// shutdown.

#include "Bots.h"

#include <QtWidgets/QMainWindow>
#include <QtWidgets/QSystemTrayIcon>

#include <functional>

class Prompter;
class ProfileListModel;
class QLabel;
class QMenu;
class QPushButton;
class QTreeView;
class QUrl;
class clsBot;

class frmTavrix final : public QMainWindow {
    Q_OBJECT

public:
    // What the window takes from the desktop and the process; tests replace each piece.
    struct Environment {
        QString home;
        // Start-up's first step (the update check); nothing when empty.
        std::function<void()> updateCheck;
        // The hashing library's key-decoder initialisation: 0 means it cannot work.
        std::function<int()> keyDecoderInit;
        // Opens a file in the desktop's editor or a folder in its file browser, never waiting.
        std::function<bool(const QUrl&)> openUrl;
        // Ends the program at once, without the shutdown sequence.
        std::function<void()> exitNow;
        bool trayAvailable = false;
        // The documented example profile an installed program carries; empty when there is none.
        QString exampleProfile;
    };
    // The real desktop's pieces for a home folder.
    static Environment DesktopEnvironment(const QString& home);

    frmTavrix(Prompter& prompter, Environment environment, QWidget* parent = nullptr);
    ~frmTavrix() override;

    // The window's load step, run once before it is shown. False when the key decoder cannot
    // work or the home folder cannot hold the working folders: the box has been shown and the
    // window closed, and the program ends.
    bool Load();
    // True once the shutdown sequence has run (the window was closed).
    bool ShutDown() const { return m_shutDown; }
    // Attaches a plug-in to bot Index; a failure is shown in a box and leaves the slot empty.
    void LoadInterface(qint16 Index, const QString& strInterface);

    Bots& bots() { return m_bots; }
    QTreeView* profileList() const { return lvProfile; }
    QSystemTrayIcon* trayIcon() const { return m_tray; }
    // Fills the Interface submenu for the selected row and shows the list's pop-up menu.
    void ShowRightClick(const QPoint& position);

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    void BuildMenus();
    void BuildInterfaceMenu();
    QAction* AddAction(QMenu* menu, const QString& name, const QString& caption, void (frmTavrix::*handler)());
    clsBot* CurrentBot() const;
    // The selected row's bot; without one, the command's raised-error box and nullptr.
    clsBot* SelectedBot(const QString& command);
    void RaisedError(const QString& command, const QString& description);
    void OpenOrReport(const QString& command, const QString& path);
    void ShowEmptyHint();
    // Names the profile files skipped for a name that is no valid UTF-8, in one box.
    void ShowRefusedNames(const QStringList& lines);
    // Says that Connect leaves the profile alone, and why.
    void RefuseConnect(const clsBot& bot, const QString& reason);

    void mnuNewProfile_Click();
    void mnuEditProfile_Click();
    void OpenProfileForm(const QString& file);
    void ProfileCreated(const QString& file);
    void mnuConnect_Click();
    void mnuDisconnect_Click();
    void mnuConfiguration_Click();
    void mnuBotDirectory_Click();
    void mnuNoInterface_Click();
    void mnuInterfaces_Click(const QString& caption);
    void mnuAbout_Click();
    void mnuShow_Click();
    void mnuExit_Click();
    void TrayActivated(QSystemTrayIcon::ActivationReason reason);
    void ShowNormalWindow();
    void Shutdown();

    Prompter& m_prompter;
    Environment m_env;
    Bots m_bots;
    ProfileListModel* m_model;
    QTreeView* lvProfile;
    QLabel* lblEmpty;
    QPushButton* cmdNewProfile;
    QMenu* mnuRightClick;
    QMenu* mnuInterface;
    QAction* mnuNoInterface = nullptr;
    QMenu* mnuTrayClick;
    QSystemTrayIcon* m_tray;
    bool m_shutDown = false;
};
