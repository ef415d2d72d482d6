#pragma once
// The chat window of one bot: time-stamped coloured lines, the channel's users, a send box
// with its history and name completion, a find bar over the pane, and the Bot and Options
// menus. It reaches the bot only through API.

#include "ChatView.h"

#include <QtCore/QDate>
#include <QtCore/QString>
#include <QtCore/QUrl>
#include <QtWidgets/QMainWindow>

#include <functional>
#include <initializer_list>

namespace tavrix {
class IBot;
}
class ChatLog;
class FindBar;
class MentionNotifier;
class QAction;
class QComboBox;
class QDBusConnection;
class QGridLayout;
class QLabel;
class QModelIndex;
class QTreeView;
class UserListModel;

class frmMurmex final : public QMainWindow {
    Q_OBJECT

public:
    // The bounds of Options › Scrollback.
    static constexpr int MinimumScrollback = 100;
    static constexpr int MaximumScrollback = 1000000;

    explicit frmMurmex(QWidget* parent = nullptr);
    ~frmMurmex() override;

    // The bot, set before the window is first shown; the options are read from it then.
    tavrix::IBot* API = nullptr;

    // Writes one line: the grey time stamp, then the pieces in their colours; a mention of the
    // bot on its own background.
    void AddChat(std::initializer_list<ChatPiece> elements, bool mention = false);
    // A line that mentions the bot arrived: with "Notify on Mention" checked and the window not
    // active, the desktop shows text; the lines handed over as the window opens are no news.
    void NotifyMention(const QString& text);
    void SetChannelCaption(const QString& caption);
    bool HidePresent() const;
    bool HideJL() const;
    bool Closing() const { return m_closing; }

    // Opens the profile in the desktop's editor and addresses in the browser; tests replace
    // it to stay off the desktop.
    using UrlOpener = std::function<bool(const QUrl&)>;
    void setUrlOpener(UrlOpener opener) { m_openUrl = std::move(opener); }
    // The time in milliseconds since the epoch, for the stamps and the log's days (tests).
    using Clock = std::function<qint64()>;
    void setClock(Clock clock);
    // The bus of desktop notifications instead of the session bus (tests).
    void setNotificationBus(const QDBusConnection& bus);
    // The chat log while "Log Chat" is checked, else null.
    ChatLog* Log() const { return m_log; }

    ChatView* rtbChat;
    FindBar* findBar;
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
    QAction* mnuScrollback;
    QAction* mnuLogChat;
    QAction* mnuNotifyMention;
    // Checked, the bot's script runs in this plug-in; its owner follows the toggles.
    QAction* mnuRunScripts;
    QAction* mnuFind;

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The stamp of lines written within one second, made once for all of them.
    struct Stamp {
        qint64 epochSecond = -1;
        int second = 0;
        QDate day;
        QString text;
    };
    // What Tab completes and cycles through: names that start with the word before the cursor.
    struct Completion {
        QStringList names;
        int index = -1;
        // Where the word stands, and how long it is now.
        int start = 0;
        int length = 0;
        // The box as the last completion left it; any other text starts a new completion.
        QString text;
        int cursor = -1;
    };

    void BuildControls();
    // Sizes from the window's font, in the proportions of the layout drawn in twips.
    void ApplySizes();
    int Scaled(int twips) const;
    void BuildMenus();
    QAction* AddOption(QMenu* menu, const QString& caption, const QByteArray& key);
    void LoadOptions();
    void SendFromBox();
    void CompleteName();
    void WhisperTo(const QModelIndex& row);
    void OpenConfiguration();
    void OpenLink(const QUrl& url);
    // Hands url to the desktop, and says so when no program takes it.
    void OpenOnDesktop(const QUrl& url, const QString& shown);
    void AskScrollback();
    void SetLogging(bool on);
    // A red status line of the window's own, leaving the bot's reconnect as it was.
    void ShowStatus(const QString& text);
    // HOME, the folder above the profile's.
    QString Home() const;

    const Stamp& CurrentStamp();

    Stamp m_stamp;
    Clock m_clock;
    UrlOpener m_openUrl;
    Completion m_completion;
    ChatLog* m_log = nullptr;
    MentionNotifier* m_notifier;
    QGridLayout* m_grid = nullptr;
    bool m_optionsLoaded = false;
    // Mentions are notified once the lines are live, not while the past is handed over.
    bool m_live = false;
    bool m_closing = false;
};
