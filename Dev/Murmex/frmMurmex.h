#pragma once
// The chat window of one bot: time-stamped coloured lines, the channel's users, a send box
// with its history, and the Bot and Options menus. It reaches the bot only through API.

#include "ChatView.h"

#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtWidgets/QMainWindow>

#include <functional>
#include <initializer_list>

namespace tavrix {
class IBot;
}
class QAction;
class QComboBox;
class QGridLayout;
class QLabel;
class QTreeView;
class UserListModel;

class frmMurmex final : public QMainWindow {
    Q_OBJECT

public:
    explicit frmMurmex(QWidget* parent = nullptr);

    // The bot, set before the window is first shown; the options are read from it then.
    tavrix::IBot* API = nullptr;

    // Writes one line: the grey time stamp, then the pieces in their colours.
    void AddChat(std::initializer_list<ChatPiece> elements);
    void SetChannelCaption(const QString& caption);
    bool HidePresent() const;
    bool HideJL() const;
    bool Closing() const { return m_closing; }

    // Opens the profile in the desktop's editor; tests replace it to stay off the desktop.
    using FileOpener = std::function<bool(const QUrl&)>;
    void setFileOpener(FileOpener opener) { m_openFile = std::move(opener); }

    ChatView* rtbChat;
    QLabel* lblChannel;
    QTreeView* lvUsers;
    // The rows of lvUsers.
    UserListModel* UserList;
    QComboBox* cboSend;
    QAction* mnuConnect;
    QAction* mnuDisconnect;
    QAction* mnuConfiguration;
    QAction* mnuLockChat;
    QAction* mnuHidePresent;
    QAction* mnuHideJL;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void BuildControls();
    // Sizes from the window's font, in the proportions of the layout drawn in twips.
    void ApplySizes();
    int Scaled(int twips) const;
    void BuildMenus();
    QAction* AddOption(QMenu* menu, const QString& caption, const QByteArray& key);
    void LoadOptions();
    void SendFromBox();
    void OpenConfiguration();

    int CurrentStampSecond();

    qint64 m_epochSecond = -1;
    int m_stampSecond = 0;
    FileOpener m_openFile;
    QGridLayout* m_grid = nullptr;
    bool m_optionsLoaded = false;
    bool m_closing = false;
};
