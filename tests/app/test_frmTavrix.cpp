// The main window driven as a user drives it: start-up on a home folder, the commands of the
// profile list with their boxes, the plug-in menu, the tray and the shutdown.

#include "WindowHarness.h"

#include "../cli/ChatHome.h"
#include "Eid.h"
#include "HeadlessProcess.h"
#include "MessageBoxPrompter.h"
#include "ProfileListModel.h"
#include "ProfileLocks.h"
#include "ServerScripts.h"
#include "Sid.h"
#include "TestServer.h"
#include "TestSupport.h"
#include "clsBot.h"
#include "modBncsUtil.h"
#include "modIniHandling.h"

#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QTemporaryDir>
#include <QtCore/QTimer>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QHelpEvent>
#include <QtGui/QWindow>
#include <QtTest/QSignalSpy>
#include <QtWidgets/QApplication>
#include <QtWidgets/QDialog>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QLabel>
#include <QtWidgets/QToolTip>
#include <QtWidgets/QMenu>
#include <QtWidgets/QMenuBar>
#include <QtWidgets/QTreeView>

#include <cstdio>

#include <unistd.h>

using namespace tavrix;

namespace {

// Drives the main window in the test process and judges it by what a user would notice: rows, tool
// tips, menus and boxes, along with files on disk and packets at a local server. A test lays out
// profile files and adjusts env first, because open() runs the start-up that reads them; then it
// triggers actions or sends events and reads the outcome. Boxes are recorded in prompter, so a
// test clears that list before a later step whose boxes it counts. Results that depend on sockets,
// folder changes or another process are waited for, not read at once.
const QString NoInterfaceWarning = "It is recommended that you load an Interface before trying to connect, since Interfaces may "
                                   "embrace or output other connection packets which are not handled by the Tavrix Core.";

// Title and text become one string such as "Tavrix: Cdkey is invalid length for this client!", so
// a single comparison covers both. Icon and buttons are not part of it and need their own checks.
QString boxText(const ScriptedPrompter::Box& box)
{
    return box.title + ": " + box.text;
}

QStringList boxTexts(const ScriptedPrompter& prompter)
{
    QStringList out;
    for (const auto& box : prompter.boxes)
        out.append(boxText(box));
    return out;
}

// The second pass handles events that arrive as a result of the first, such as the changes that
// follow a resize or a minimise, before a test reads the window's state.
void processEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

// Login settings that pass the connect-time checks.
TempHome::Settings validLogin(const QString& server)
{
    // The order of the entries matters: a test below replaces the key as entry 2 and the password
    // as entry 4, counted from zero. An entry inserted before them would make that test spoil the
    // wrong setting.
    return {{"Server", server.toLatin1()}, {"Client", "STAR"}, {"Cdkey", "1234567890123"}, {"Username", "Tavrix"}, {"Password", "pw"}};
}

} // namespace

TEST_F(WindowHarness, StartUpMakesOneOfflineRowAndBotPerProfileAfterTheUpdateCheck)
{
    // Three profiles and a stray text file give two rows: the profile whose name starts with a dot
    // and the file without the .ini ending are both passed over.
    for (const char* name : {"a", "clan.alt", ".hidden"})
        home.addProfile(name, {});
    writeFile(home.path() + "/Profiles/notes.txt", "not a profile");
    open();

    EXPECT_EQ(calls, QStringList({"updateCheck", "kd_init"}));
    QStringList shown = rows();
    shown.sort();
    // A row shows the profile's name up to its first dot, so "clan.alt" reads "clan" here, while
    // Profile() and the file name keep the whole name.
    EXPECT_EQ(shown, QStringList({"a|Offline", "clan|Offline"}));
    ASSERT_EQ(window->bots().count(), 2);
    QStringList profiles;
    for (int i = 1; i <= 2; ++i) {
        const clsBot& b = bot(i);
        EXPECT_EQ(b.Index(), i);
        EXPECT_EQ(b.file(), home.path() + "/Profiles/" + b.Profile() + ".ini");
        // Bots count from 1 and rows from 0, so bot i belongs to row i - 1 after start-up. The
        // comparison is by prefix because the row may hold a shortened name: "clan.alt" starts
        // with "clan".
        EXPECT_TRUE(b.Profile().startsWith(rows().at(i - 1).section('|', 0, 0)));
        EXPECT_EQ(window->profileList()->model()->index(i - 1, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
        profiles.append(b.Profile());
    }
    profiles.sort();
    EXPECT_EQ(profiles, QStringList({"a", "clan.alt"}));
    EXPECT_EQ(bot(1).GetUptime(), bot(2).GetUptime());
    EXPECT_TRUE(prompter.boxes.isEmpty());
    EXPECT_FALSE(window->findChild<QLabel*>("lblEmpty")->isVisibleTo(window.get()));
    EXPECT_FALSE(bot(1).SocketConnected());
}

TEST_F(WindowHarness, StartUpOnAnEmptyHomeCreatesItsFoldersAndSaysWhereProfilesGo)
{
    QTemporaryDir empty;
    // The home is a folder that does not exist yet inside the temporary one, so start-up has to
    // make the home itself as well as the folders in it.
    env.home = empty.path() + "/home";
    open();
    EXPECT_TRUE(QDir(env.home + "/Profiles").exists());
    EXPECT_TRUE(QDir(env.home + "/Cache").exists());
    // Start-up leaves this folder out; it is made by the first right click, which a later test
    // checks.
    EXPECT_FALSE(QDir(env.home + "/Interfaces").exists());
    EXPECT_TRUE(rows().isEmpty());
    const QLabel* hint = window->findChild<QLabel*>("lblEmpty");
    EXPECT_TRUE(hint->isVisibleTo(window.get()));
    EXPECT_TRUE(hint->text().contains(env.home + "/Profiles/")) << hint->text().toStdString();
    EXPECT_TRUE(hint->text().contains("README"));

    // An installed program names the example profile it carries.
    env.exampleProfile = "/usr/share/doc/tavrix-headless/examples/example.ini";
    open();
    // The label is looked up again after the second open(), since a pointer found earlier need not
    // belong to the window now shown.
    hint = window->findChild<QLabel*>("lblEmpty");
    EXPECT_TRUE(hint->text().endsWith("start from a copy of the documented example /usr/share/doc/tavrix-headless/examples/example.ini."))
        << hint->text().toStdString();
}

TEST_F(WindowHarness, StartUpEndsAfterItsBoxWhenTheFoldersCannotBeMade)
{
    QTemporaryDir dir;
    // A plain file in the place of the home makes creating a folder below it fail with "Not a
    // directory" for any user. Taking away permissions would not do, because root passes over
    // them.
    writeFile(dir.path() + "/file", "a file where the home folder should be");
    env.home = dir.path() + "/file";
    open(false);
    ASSERT_EQ(prompter.boxes.size(), 1);
    EXPECT_EQ(prompter.boxes[0].icon, QMessageBox::Critical);
    EXPECT_TRUE(boxText(prompter.boxes[0]).startsWith("Tavrix: Cannot create the working folders: ")) << boxText(prompter.boxes[0]).toStdString();
    EXPECT_TRUE(prompter.boxes[0].text.endsWith("Not a directory")) << prompter.boxes[0].text.toStdString();
    EXPECT_TRUE(rows().isEmpty());
    // Shutting down has to succeed even though start-up stopped before there were rows or bots.
    EXPECT_TRUE(window->ShutDown());
    EXPECT_FALSE(window->isVisible());
}

TEST_F(WindowHarness, KeyDecoderFailureShowsItsBoxAndClosesTheWindow)
{
    home.addProfile("a", {});
    // The decoder fails in two ways: a stub that returns 0 without giving a reason, and the real
    // initialisation with a library name that matches no file. The first must give a box of one
    // line, the second a further line with the loader's words.
    for (const bool libraryMissing : {false, true}) {
        SCOPED_TRACE(libraryMissing);
        prompter.boxes.clear();
        if (libraryMissing)
            env.keyDecoderInit = [] { return modBncsUtil::kd_init(); };
        else
            env.keyDecoderInit = [] { return 0; };
        if (libraryMissing)
            modBncsUtil::SetLibraryName("no-such-hashing-library");
        open(false);
        // The library name is set without an object, so it outlasts this window and would reach
        // later tests. It is put back before the first ASSERT, which could leave the function
        // early.
        modBncsUtil::SetLibraryName("bncsutil");
        ASSERT_EQ(prompter.boxes.size(), 1);
        EXPECT_EQ(prompter.boxes[0].icon, QMessageBox::Critical);
        const QStringList lines = boxText(prompter.boxes[0]).split('\n');
        EXPECT_EQ(lines.first(), "Tavrix: Cdkey decoder could not be initialized!");
        if (libraryMissing) {
            // Each file tried, with the loader's reason.
            ASSERT_EQ(lines.size(), 2);
            EXPECT_TRUE(lines[1].contains(QCoreApplication::applicationDirPath() + "/no-such-hashing-library")) << lines[1].toStdString();
            EXPECT_TRUE(lines[1].contains("No such file or directory")) << lines[1].toStdString();
        } else {
            EXPECT_EQ(lines.size(), 1);
        }
        // The home does hold a profile, so a count of zero shows that the failure left no bot
        // behind, rather than that there was nothing to load.
        EXPECT_EQ(window->bots().count(), 0);
        EXPECT_TRUE(rows().isEmpty());
        EXPECT_FALSE(window->isVisible());
    }
}

// A plug-in's note goes in the cell's tool tip: the bot's own line and its colour stay.
TEST_F(WindowHarness, StatusChangeAndPluginNoteRepaintOnlyTheirOwnCell)
{
    for (const char* name : {"a", "b", "c"})
        home.addProfile(name, {});
    open();
    QAbstractItemModel* model = window->profileList()->model();
    // The spies are attached after open(), so the changes made by start-up are not counted.
    QSignalSpy changed(model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(model, &QAbstractItemModel::modelReset);
    bot(2).Status(ColorGreen, "Scripts: loaded default.js");
    bot(2).Disconnect();
    // One change comes from Status() and one from Disconnect(). Both corners of each changed range
    // must be row 1, column 1, which is the status cell of bot 2.
    ASSERT_EQ(changed.size(), 2);
    for (const QList<QVariant>& change : changed) {
        EXPECT_EQ(change[0].toModelIndex(), model->index(1, 1));
        EXPECT_EQ(change[1].toModelIndex(), model->index(1, 1));
    }
    // A model reset would make the view drop its selection, so a status change has to go through
    // dataChanged alone.
    EXPECT_EQ(reset.size(), 0);
    EXPECT_EQ(model->index(1, 1).data().toString(), "Offline");
    EXPECT_EQ(model->index(1, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(255, 0, 0));
    EXPECT_EQ(model->index(1, 1).data(Qt::ToolTipRole).toString(), "Scripts: loaded default.js");
    // Red sits in the lowest byte, blue in the highest.
    EXPECT_EQ(ProfileListModel::StatusColor(0x123456), QColor(0x56, 0x34, 0x12));
}

TEST_F(WindowHarness, RowsComeInNameOrderAndAConnectionErrorCarriesTheSocketsWordsAsTip)
{
    TestServer closed;
    // The server gives up its port but its address stays in the profiles, so a connection attempt
    // is refused at once instead of running into a timeout.
    closed.stopListening();
    for (const char* name : {"w2bnbot", "D2xpbot", "war3bot", "Starbot", "w3xpbot"})
        home.addProfile(name, {{"Server", closed.host().toLatin1()}});
    open();
    // Digits come before letters, which puts "w3xpbot" ahead of "war3bot" although it was added
    // last.
    EXPECT_EQ(rows(), QStringList({"D2xpbot|Offline", "Starbot|Offline", "w2bnbot|Offline", "w3xpbot|Offline", "war3bot|Offline"}));

    QAbstractItemModel* model = window->profileList()->model();
    EXPECT_FALSE(model->index(0, 1).data(Qt::ToolTipRole).isValid());
    bot(1).Connect();
    // The attempt ends in the event loop, so the test waits until the status has moved on from
    // "Connecting.." before it reads the cell.
    ASSERT_TRUE(TestServer::waitFor([&] { return bot(1).StatusText() != "Connecting.."; }));
    EXPECT_EQ(model->index(0, 1).data().toString(), "Connection Error #10061");
    EXPECT_EQ(model->index(0, 1).data(Qt::ToolTipRole).toString(), "Connection refused");
    bot(1).Status(ColorRed, "Scripts: no script");
    // The tip has two parts joined by a line break: the socket's words for the current status line
    // first, then the plug-in's note. The note does not replace the words.
    EXPECT_EQ(model->index(0, 1).data(Qt::ToolTipRole).toString(), "Connection refused\nScripts: no script");
    // The words belong to that line alone; the note stays until the plug-in changes it.
    bot(1).Disconnect();
    EXPECT_EQ(model->index(0, 1).data(Qt::ToolTipRole).toString(), "Scripts: no script");
}

// A status line too wide for its cell is cut short there; its tool tip holds the whole line,
// and a line that fits keeps the tip it had (none, or the socket's words).
TEST_F(WindowHarness, AStatusLineWiderThanItsCellShowsWholeInItsToolTip)
{
    home.addProfile("a", {});
    open();
    window->resize(400, 300);
    window->show();
    QTreeView* list = window->profileList();
    // Sends the help event straight to the list's viewport, so neither a real pointer nor the
    // hover delay is needed and the tip can be read as soon as sendEvent returns. An empty result
    // means that no tip is shown.
    const auto tipOverStatus = [&] {
        QToolTip::hideText();
        const QPoint at = list->visualRect(list->model()->index(0, 1)).center();
        QHelpEvent event(QEvent::ToolTip, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    const QString wide = "Binaries/STAR/StarCraft.exe has no version information: put the game's own StarCraft.exe there";
    // Lines of the bot's own: a plug-in's text without a flag is its note.
    bot(1).Status(ColorRed, wide, true);
    EXPECT_EQ(tipOverStatus(), wide);
    // The same status text is tried at 400 and at 1200 pixels, so the tip must depend on the room
    // in the cell and not on the length of the line alone.
    window->resize(1200, 300);
    processEvents();
    EXPECT_EQ(tipOverStatus(), QString()) << "the whole line is in the cell";
    bot(1).Status(ColorRed, "Offline", true);
    EXPECT_EQ(tipOverStatus(), QString());
    QToolTip::hideText();
}

TEST_F(WindowHarness, ConnectWarnsWithoutPluginAndOnlyIgnoreGoesOn)
{
    TestServer server;
    ASSERT_TRUE(server.isListening());
    home.addProfile("main", validLogin(server.host()));
    open();
    // Retry behaves like Abort here: exactly one box is counted for each answer, so the warning is
    // not asked again, and the bot stays offline.
    for (const auto answer : {QMessageBox::Abort, QMessageBox::Retry, QMessageBox::NoButton}) {
        prompter.boxes.clear();
        prompter.answer(answer);
        action("mnuConnect")->trigger();
        ASSERT_EQ(prompter.boxes.size(), 1);
        EXPECT_EQ(prompter.boxes[0].icon, QMessageBox::Warning);
        EXPECT_EQ(prompter.boxes[0].title, "Tavrix");
        EXPECT_EQ(prompter.boxes[0].text, NoInterfaceWarning);
        EXPECT_EQ(prompter.boxes[0].buttons, QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
        EXPECT_EQ(bot(1).StatusText(), "Offline");
    }
    // Checked once after the loop, this covers the three answers together: none of them may have
    // reached the server.
    EXPECT_FALSE(server.waitForConnection(1, 50));

    prompter.boxes.clear();
    prompter.answer(QMessageBox::Ignore);
    action("mnuConnect")->trigger();
    EXPECT_EQ(prompter.boxes.size(), 1);
    // Waiting for the first login packet shows more than an open socket: the bot went on to speak
    // the protocol after Ignore.
    EXPECT_TRUE(server.waitForPacket(Sid::AuthInfo));
    action("mnuDisconnect")->trigger();
    EXPECT_EQ(bot(1).StatusText(), "Offline");
    EXPECT_FALSE(bot(1).SocketConnected());
}

TEST_F(WindowHarness, ConnectWithPluginShowsOnlyTheFailingChecksBox)
{
    TestServer server;
    ASSERT_TRUE(server.isListening());
    // A wrong key length and an empty password: the key is the one reported.
    TempHome::Settings login = validLogin(server.host());
    login[2].second = "12345";
    login[4].second = "";
    home.addProfile("main", login);
    installTestInterface();
    open();
    // With a plug-in attached the warning about a missing interface stays away, so the one box
    // counted below must come from the check of the login settings.
    window->LoadInterface(1, "TestInterface");
    ASSERT_NE(bot(1).Interface(), nullptr);
    action("mnuConnect")->trigger();
    EXPECT_EQ(boxTexts(prompter), QStringList({"Tavrix: Cdkey is invalid length for this client!"}));
    EXPECT_EQ(prompter.boxes[0].icon, QMessageBox::Warning);
    EXPECT_FALSE(server.waitForConnection(1, 50));

    // A profile that cannot be read is said so, and nothing of its settings. Mode 000 keeps
    // the file from its user; root reads it anyway, but not a write-only kernel setting.
    const QString file = bot(1).file();
    if (::geteuid() == 0) {
        ASSERT_TRUE(QFile::remove(file));
        // The link takes the profile's own path, so the bot still opens the file it knows and the
        // box has to name that path, not the link's target.
        ASSERT_TRUE(QFile::link("/proc/sys/vm/drop_caches", file));
    } else {
        ASSERT_TRUE(QFile::setPermissions(file, {}));
    }
    prompter.boxes.clear();
    action("mnuConnect")->trigger();
    EXPECT_EQ(boxTexts(prompter), QStringList({"Tavrix: main: cannot read " + file + ": Permission denied"}));
    EXPECT_FALSE(server.waitForConnection(1, 50));
}

TEST_F(WindowHarness, ConnectLeavesAProfileThatAnotherProcessRunsAlone)
{
    TestServer server;
    ASSERT_TRUE(server.isListening());
    const QString file = home.addProfile("main", validLogin(server.host()));
    installTestInterface();
    open();
    window->LoadInterface(1, "TestInterface");
    // The lock a runner on the same home would hold; locks of another open file are refused alike.
    QString error;
    auto runner = std::make_unique<ProfileLocks>();
    // The lock is taken after the window has opened, with the row already made, so it is Connect
    // itself that has to find the profile in use.
    ASSERT_TRUE(runner->take(file, &error)) << error.toStdString();
    action("mnuConnect")->trigger();
    EXPECT_EQ(boxTexts(prompter),
              QStringList({QStringLiteral("Tavrix: main: not connected, another process runs this profile (lock file %1)").arg(ProfileLocks::LockFile(file))}));
    EXPECT_FALSE(server.waitForConnection(1, 50));

    // Destroying the ProfileLocks object gives its lock back. The same command then connects
    // without a box, so the earlier refusal left nothing behind in the window.
    runner.reset();
    prompter.boxes.clear();
    action("mnuConnect")->trigger();
    EXPECT_TRUE(prompter.boxes.isEmpty());
    EXPECT_TRUE(server.waitForPacket(Sid::AuthInfo));
    EXPECT_FALSE(ProfileLocks().take(file, &error)) << "the window keeps the profile while it runs";
}

// Another process (another ProfileLocks stands for it) runs main: its row says so in grey,
// re-checked while the window is open, and Connect, with no plug-in loaded, says so first.
TEST_F(WindowHarness, AProfileAnotherProcessRunsIsShownSoAndConnectSaysSoFirst)
{
    TestServer server;
    ASSERT_TRUE(server.isListening());
    const QString file = home.addProfile("main", validLogin(server.host()));
    home.addProfile("spare", {});
    QString error;
    auto runner = std::make_unique<ProfileLocks>();
    ASSERT_TRUE(runner->take(file, &error)) << error.toStdString();
    open();
    EXPECT_EQ(rows(), QStringList({"main|Running in another process", "spare|Offline"}));
    const QAbstractItemModel* model = window->profileList()->model();
    // Both cells turn grey, unlike an ordinary status colour, which applies to the status cell.
    for (int column : {0, 1})
        EXPECT_EQ(model->index(0, column).data(Qt::ForegroundRole).value<QColor>(), ProfileListModel::ElsewhereColor());

    action("mnuConnect")->trigger();
    // No plug-in is loaded in this test, so Connect has two things to object to. One box, and this
    // one, shows that the lock is looked at before the interface warning and ends the command.
    EXPECT_EQ(boxTexts(prompter),
              QStringList({QStringLiteral("Tavrix: main: not connected, another process runs this profile (lock file %1)").arg(ProfileLocks::LockFile(file))}));
    EXPECT_FALSE(server.waitForConnection(1, 50));

    runner.reset();
    // Nothing tells the window that the lock is gone; it finds out by its own repeated check while
    // events run. The test therefore waits for the row to change, here and again after the lock is
    // retaken.
    ASSERT_TRUE(runUntil([&] { return rows().first() == "main|Offline"; })) << rows().join(" | ").toStdString();
    EXPECT_EQ(model->index(0, 1).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::red));
    runner = std::make_unique<ProfileLocks>();
    ASSERT_TRUE(runner->take(file, &error)) << error.toStdString();
    ASSERT_TRUE(runUntil([&] { return rows().first() == "main|Running in another process"; })) << rows().join(" | ").toStdString();
}

TEST_F(WindowHarness, AProfileFileWhoseNameIsNoUtf8IsNamedInABox)
{
    home.addProfile("main", {});
    // The file is made with fopen because a QString holds text and cannot carry the single byte
    // 0xFF, which is not valid anywhere in UTF-8. The dot after it ends the hex escape, so "ini"
    // is not drawn into it.
    std::FILE* misnamed = std::fopen((QFile::encodeName(home.path()) + "/Profiles/bot\xFF.ini").constData(), "w");
    ASSERT_NE(misnamed, nullptr);
    std::fclose(misnamed);
    open();
    EXPECT_EQ(rows(), QStringList({"main|Offline"}));
    // The box spells the byte as a backslash, x and FF, so the user can recognise the file even
    // though its real name cannot be shown as text. The valid profile beside it still gets its
    // row.
    EXPECT_EQ(boxTexts(prompter), QStringList({"Tavrix: profile file " + home.path()
                                               + "/Profiles/bot\\xFF.ini is skipped: its name is not valid UTF-8, so it cannot name a bot; rename it"}));
}

TEST_F(WindowHarness, RowsFollowTheProfilesFolder)
{
    open();
    window->show();
    const auto* hint = window->findChild<QLabel*>("lblEmpty");
    EXPECT_TRUE(hint->isVisible());
    home.addProfile("bravo", {});
    ASSERT_TRUE(runUntil([&] { return rows() == QStringList({"bravo|Offline"}); })) << rows().join(" | ").toStdString();
    EXPECT_FALSE(hint->isVisible());
    window->profileList()->setCurrentIndex(window->profileList()->model()->index(0, 0));
    home.addProfile("alpha", {});
    ASSERT_TRUE(runUntil([&] { return rows() == QStringList({"alpha|Offline", "bravo|Offline"}); })) << rows().join(" | ").toStdString();
    // Bravo was selected in row 0. Alpha sorts before it and is inserted above, so bravo moves to
    // row 1 and the selection has to move with it.
    EXPECT_EQ(window->profileList()->currentIndex().row(), 1) << "the selection stays on its profile";
    // Bot 1 is still bravo although its row is now the second. Bots keep the number they got when
    // they were made, so after the folder has changed, row plus one no longer gives the bot's
    // index.
    bot(1).Status(ColorGreen, "#Lobby", true);
    EXPECT_EQ(rows().at(1), "bravo|#Lobby");

    ASSERT_TRUE(QFile::remove(home.path() + "/Profiles/bravo.ini"));
    // The removed file takes the row away even though the row showed "#Lobby": a status text alone
    // does not hold a profile in the list.
    ASSERT_TRUE(runUntil([&] { return rows() == QStringList({"alpha|Offline"}); })) << rows().join(" | ").toStdString();
    ASSERT_TRUE(QFile::remove(home.path() + "/Profiles/alpha.ini"));
    ASSERT_TRUE(runUntil([&] { return rows().isEmpty(); })) << rows().join(" | ").toStdString();
    EXPECT_TRUE(hint->isVisible());
}

// A runner in another process runs beta and writes its cache; the window on the same home
// runs alpha. Closing the window ends alpha in full and leaves beta as it was.
TEST_F(WindowHarness, ClosingLeavesAProfileARunnerRunsInChatWithItsCache)
{
    ChatHome chat;
    TestServer& beta = chat.add("beta", {{"Caching", "1"}});
    TestServer& alpha = chat.add("alpha", {{"Caching", "1"}});
    HeadlessProcess runner;
    ASSERT_TRUE(runner.start({"--home", chat.path(), "beta"}));
    // The runner must be in chat before the window opens, so that beta is already held by the
    // other process when the rows are made.
    ASSERT_TRUE(runner.waitForLine("beta: #Tavrix (0x00000000) [green]")) << runner.lines.join('\n').toStdString();
    const QString betaCache = chat.path() + "/Cache/beta.lrd";
    // A new QFileInfo is made on every poll because an existing one keeps the size it read first
    // and would not notice the file growing.
    ASSERT_TRUE(runUntil([&] { return QFileInfo(betaCache).size() > 0; }));

    env.home = chat.path();
    open();
    EXPECT_EQ(rows(), QStringList({"alpha|Offline", "beta|Running in another process"}));
    bot(1).Connect();
    ASSERT_TRUE(runUntil([&] { return bot(1).Info().Online; }));
    const QString alphaCache = chat.path() + "/Cache/alpha.lrd";
    ASSERT_TRUE(runUntil([&] { return QFileInfo(alphaCache).size() > 0; }));
    const QByteArray betaCached = readFile(betaCache);
    // Remembers how much the runner had printed before the window closes, so the last check
    // searches just the lines that came afterwards.
    const qsizetype linesBefore = runner.lines.size();

    EXPECT_TRUE(window->close());
    EXPECT_EQ(readFile(alphaCache), "");
    EXPECT_TRUE(runUntil([&] { return !alpha.clientConnected(); }));
    // Compared before the runner is handed another line, so nothing the test sends through beta
    // can alter the cache in between.
    EXPECT_EQ(readFile(betaCache), betaCached);
    // Beta is still in chat: the runner sends a line through it, and said nothing of going off line.
    runner.process.write("beta: still here\n");
    EXPECT_TRUE(runUntil([&] {
        for (const TestPacket& p : beta.packets())
            if (p.id == Sid::ChatCommand && p.payload == cstring("still here"))
                return true;
        return false;
    }));
    EXPECT_TRUE(beta.clientConnected());
    EXPECT_EQ(runner.process.state(), QProcess::Running);
    EXPECT_FALSE(runner.lines.mid(linesBefore).contains("beta: Offline [red]")) << runner.lines.join('\n').toStdString();
}

TEST_F(WindowHarness, CommandsWithoutASelectedRowShowTheirRunTimeError)
{
    home.addProfile("main", {});
    open();
    // After start-up a row is already selected, as other tests trigger these commands without
    // choosing one, so the selection has to be cleared to reach the error.
    window->profileList()->setCurrentIndex(QModelIndex());
    for (const char* name : {"mnuConnect", "mnuDisconnect", "mnuConfiguration", "mnuEditProfile"})
        action(name)->trigger();
    // Each command puts its own name in the message, and all four still run after the one before
    // has failed.
    EXPECT_EQ(boxTexts(prompter), QStringList({"Run-time Error!: Connect raised error no profile is selected",
                                              "Run-time Error!: Disconnect raised error no profile is selected",
                                              "Run-time Error!: Configuration raised error no profile is selected",
                                              "Run-time Error!: Edit Profile raised error no profile is selected"}));
    for (const auto& box : prompter.boxes)
        EXPECT_EQ(box.icon, QMessageBox::Critical);
    EXPECT_TRUE(opened.isEmpty());
}

TEST_F(WindowHarness, ConfigurationAndBotDirectoryOpenTheFileAndTheHomeOrSayWhyNot)
{
    home.addProfile("my bot", {});
    open();
    action("mnuConfiguration")->trigger();
    action("mnuBotDirectory")->trigger();
    // The profile's name has a space in it. The file has to arrive as a proper local file URL, not
    // as a string cut or escaped by hand.
    EXPECT_EQ(opened, QList<QUrl>({QUrl::fromLocalFile(home.path() + "/Profiles/my bot.ini"), QUrl::fromLocalFile(home.path())}));
    EXPECT_TRUE(prompter.boxes.isEmpty());

    openSucceeds = false;
    // The first window is destroyed before env is built afresh, so the second one starts with an
    // opener that reports failure.
    window.reset();
    env = environment(home.path());
    open();
    action("mnuConfiguration")->trigger();
    action("mnuBotDirectory")->trigger();
    EXPECT_EQ(boxTexts(prompter), QStringList({"Run-time Error!: Configuration raised error No program is set up to open " + home.path() + "/Profiles/my bot.ini",
                                              "Run-time Error!: Bot Directory raised error No program is set up to open " + home.path()}));
    EXPECT_TRUE(window->isEnabled());
}

TEST_F(WindowHarness, InterfaceMenuListsTheLibrariesAndChecksTheSelectedBotsPlugin)
{
    home.addProfile("a", {});
    home.addProfile("b", {});
    installTestInterface();
    installTestInterface("a.b");
    writeFile(home.path() + "/Interfaces/readme.txt", "not a library");
    open();
    auto* menu = window->findChild<QMenu*>("mnuInterface");
    // Writes the menu as text, with "-" for a separator and a trailing "*" for a checked entry, so
    // one comparison covers order, names and check mark. It reads the menu as ShowRightClick last
    // filled it, so that call has to come first.
    auto entries = [&] {
        QStringList out;
        for (QAction* a : menu->actions())
            out.append(a->isSeparator() ? "-" : a->text() + (a->isChecked() ? "*" : ""));
        return out;
    };
    const QModelIndex rowOfA = window->profileList()->model()->index(0, 0);
    window->profileList()->setCurrentIndex(rowOfA);
    window->ShowRightClick(window->profileList()->visualRect(rowOfA).center());
    QStringList listed = entries();
    ASSERT_EQ(listed.mid(0, 2), QStringList({"No Interface*", "-"})) << "the bot has no plug-in";
    // A library keeps its full name here: "a.b" is not cut at the dot as a profile's name is in
    // its row.
    EXPECT_EQ(listed.mid(2), QStringList({"a.b", "TestInterface"})) << "by name, ignoring case";

    for (QAction* a : menu->actions())
        if (a->text() == "TestInterface")
            a->trigger();
    // Row plus one gives the right bot here because both profiles were there at start-up and the
    // rows have not changed since.
    const int a = window->profileList()->currentIndex().row() + 1;
    EXPECT_EQ(bot(a).InterfaceName(), "TestInterface");
    window->ShowRightClick(window->profileList()->visualRect(rowOfA).center());
    EXPECT_EQ(entries(), QStringList({"No Interface", "-", "a.b", "TestInterface*"}));
    const QModelIndex other = window->profileList()->model()->index(1, 0);
    // Opening the menu over the other row also makes that row current, so the check mark moves
    // back to "No Interface" for a bot without a plug-in.
    window->ShowRightClick(window->profileList()->visualRect(other).center());
    EXPECT_EQ(entries(), QStringList({"No Interface*", "-", "a.b", "TestInterface"}));
    // "No Interface" on a bot without plug-in does nothing; on the other it detaches.
    action("mnuNoInterface")->trigger();
    window->profileList()->setCurrentIndex(rowOfA);
    action("mnuNoInterface")->trigger();
    EXPECT_EQ(bot(a).Interface(), nullptr);
    EXPECT_EQ(bot(a).ReadSetting("TestInterface", "Terminated"), "1");
    window->findChild<QMenu*>("mnuRightClick")->close();
    EXPECT_TRUE(prompter.boxes.isEmpty());
}

TEST_F(WindowHarness, RightClickActsOnTheRowUnderThePointerAndOnNoneBelowTheRows)
{
    for (const char* name : {"a", "b"})
        home.addProfile(name, {});
    open();
    window->show();
    QTreeView* list = window->profileList();
    auto* menu = window->findChild<QMenu*>("mnuRightClick");
    // Hands the list's viewport a context-menu event with a position in viewport coordinates, so
    // the path from click to row is tested and not just ShowRightClick on its own.
    auto rightClick = [&](const QPoint& at) {
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list->viewport()->mapToGlobal(at));
        QApplication::sendEvent(list->viewport(), &event);
    };
    const QRect second = list->visualRect(list->model()->index(1, 0));
    list->setCurrentIndex(list->model()->index(0, 0));
    rightClick(second.center());
    EXPECT_EQ(list->currentIndex().row(), 1);
    EXPECT_TRUE(menu->isVisible());
    menu->close();

    // Three row heights under the last row lie in the empty part of the list. The ASSERT confirms
    // that no row is there, without which the checks below would prove nothing.
    const QPoint below(second.center().x(), second.bottom() + 3 * second.height());
    ASSERT_FALSE(list->indexAt(below).isValid());
    list->setCurrentIndex(list->model()->index(0, 0));
    rightClick(below);
    EXPECT_FALSE(menu->isVisible()) << "no profile menu without a profile under the pointer";
    EXPECT_EQ(list->currentIndex().row(), 0);
    EXPECT_TRUE(prompter.boxes.isEmpty());
}

TEST_F(WindowHarness, RightClickMakesAMissingInterfacesFolderAndOffersNoPlugin)
{
    home.addProfile("a", {});
    open();
    // A default QPoint is 0, 0, the top left corner of the list, so no row position has to be
    // worked out.
    window->ShowRightClick(QPoint());
    EXPECT_TRUE(QDir(home.path() + "/Interfaces").exists());
    QStringList entries;
    for (QAction* a : window->findChild<QMenu*>("mnuInterface")->actions())
        entries.append(a->isSeparator() ? "-" : a->text());
    EXPECT_EQ(entries, QStringList({"No Interface", "-"}));
    window->findChild<QMenu*>("mnuRightClick")->close();
}

TEST_F(WindowHarness, AFailedAttachShowsItsBoxWithTheStatusLinesReasonAndLeavesTheSlotEmpty)
{
    home.addProfile("main", {});
    // This copies the test plug-in under a file name that does not match its class. With a text
    // file posing as a library and a name without a file, the loop covers three different points
    // of failure.
    installTestInterface("Renamed");
    writeFile(home.path() + "/Interfaces/Junk.so", "no library");
    open();
    struct Case {
        const char* name;
        const char* reason;
    };
    for (const Case& c : {Case{"Junk", "it is no Tavrix interface"}, Case{"Renamed", "its class name is"}, Case{"Gone", "no library Gone.so"}}) {
        SCOPED_TRACE(c.name);
        prompter.boxes.clear();
        window->LoadInterface(1, c.name);
        ASSERT_EQ(prompter.boxes.size(), 1);
        const auto& box = prompter.boxes[0];
        EXPECT_EQ(box.icon, QMessageBox::Critical);
        EXPECT_EQ(box.title, QString(c.name) + " failed!");
        ASSERT_TRUE(box.text.startsWith("Cannot load interface an error occurred!\n"));
        // Drops the fixed first line and keeps everything after it, so the status line can be
        // compared with exactly the reason shown in the box.
        const QString reason = box.text.section('\n', 1);
        EXPECT_TRUE(reason.contains(c.reason)) << reason.toStdString();
        EXPECT_EQ(bot(1).StatusText(), QString("Cannot load interface %1: %2").arg(c.name, reason));
        EXPECT_EQ(bot(1).Interface(), nullptr);
        EXPECT_TRUE(bot(1).InterfaceName().isEmpty());
    }
}

TEST_F(WindowHarness, APluginThatThrowsInInitializeIsDroppedWithoutTerminate)
{
    const QString profile = home.addProfile("main", {});
    installTestInterface();
    open();
    // The setting has to be in the profile before the plug-in is loaded, as it is what makes
    // Initialize throw.
    bot(1).WriteSetting("TestInterface", "Fail", "Initialize");
    window->LoadInterface(1, "TestInterface");
    EXPECT_EQ(boxTexts(prompter), QStringList({"TestInterface failed!: Cannot load interface an error occurred!\nInitialize failed: refused to start"}));
    EXPECT_EQ(bot(1).Interface(), nullptr);
    // The clean detach in the menu test leaves "1" in this setting. An empty value means that
    // Terminate was not run on a plug-in which never finished starting.
    EXPECT_TRUE(bot(1).ReadSetting("TestInterface", "Terminated").isEmpty());
}

// Adds a scripted server that lives as long as the test. A test has to write a profile with this
// server's address and call open() before chattingBot(), which relies on bot 1 being there.
class WindowWithServer : public WindowHarness {
protected:
    // Bot 1 of the window, connected to the server and in the chat.
    clsBot& chattingBot()
    {
        clsBot& b = bot(1);
        b.Connect();
        // EXPECT is used because an ASSERT returns without a value and so does not compile in a
        // function that returns a reference. A failure here is recorded and the test goes on.
        EXPECT_TRUE(server.waitForPacket(Sid::AuthInfo));
        // The length is given because the text contains null bytes: six letters and three nulls
        // make nine. Without it QByteArray would stop at the first null and hold six.
        server.sendPacket(Sid::EnterChat, QByteArray("Tavrix\0\0\0", 9));
        sync();
        return b;
    }
    void sync()
    {
        EXPECT_TRUE(server.sync());
        // Emptying the list after the sync keeps packets of the finished step out of what a test
        // looks at next.
        server.clearReceived();
    }

    TestServer server;
};

TEST_F(WindowWithServer, AttachingThroughTheMenuReplaysTheChannelWithAndWithoutCaching)
{
    installTestInterface();
    for (const bool caching : {true, false}) {
        SCOPED_TRACE(caching);
        window.reset();
        home.addProfile("main", validLogin(server.host()), {{"Caching", caching ? "1" : "0"}});
        open();
        clsBot& b = chattingBot();
        for (const QByteArray& event : {ServerScripts::ChatEvent(Eid::Channel, 0, 0, "", "Lobby"), ServerScripts::ChatEvent(Eid::ShowUser, 0, 10, "a", "RATS"),
                 ServerScripts::ChatEvent(Eid::ShowUser, 0, 20, "b", "RATS"), ServerScripts::ChatEvent(Eid::ShowUser, 0, 30, "c", "RATS"),
                 ServerScripts::ChatEvent(Eid::Talk, 0, 10, "a", "hello")})
            server.sendPacket(Sid::ChatEvent, event);
        sync();
        // The plug-in is attached after the channel events have been received, so whatever it
        // records must come from the replay and not from live traffic.
        window->LoadInterface(1, "TestInterface");
        EXPECT_TRUE(prompter.boxes.isEmpty());
        // Without caching the replay gives the channel and its three users, in the order they were
        // shown. With caching the talk line follows them, so the expected text ends in
        // "|OnUserTalk a hello".
        QByteArray expected = "OnChannel Lobby|OnUserPresent a|OnUserPresent b|OnUserPresent c";
        if (caching)
            expected += "|OnUserTalk a hello";
        EXPECT_EQ(b.ReadSetting("TestInterface", "Events"), expected);
        b.Disconnect();
    }
}

TEST_F(WindowWithServer, ClosingDisconnectsTerminatesAndEmptiesTheCacheOfEveryBot)
{
    // The scripted server keeps one client: each bot gets its own.
    TestServer second;
    ASSERT_TRUE(second.isListening());
    home.addProfile("one", validLogin(server.host()));
    home.addProfile("two", validLogin(second.host()));
    installTestInterface();
    env.trayAvailable = true;
    open();
    window->show();
    for (int i = 1; i <= 2; ++i) {
        window->LoadInterface(qint16(i), "TestInterface");
        bot(i).Connect();
        // The cache is filled by hand, which gives the shutdown something to empty without needing
        // chat traffic or the caching setting.
        writeFile(home.path() + "/Cache/" + bot(i).Profile() + ".lrd", "cached line\r\n");
    }
    ASSERT_TRUE(server.waitForConnection() && second.waitForConnection());
    // The server can accept a connection before the bot's own socket reports it, so both ends are
    // waited for. Otherwise a bot could be closed while still connecting.
    ASSERT_TRUE(TestServer::waitFor([&] { return bot(1).SocketConnected() && bot(2).SocketConnected(); }));
    ASSERT_TRUE(window->trayIcon()->isVisible());

    // The window object outlives close(), so the bots and their settings can still be read below.
    EXPECT_TRUE(window->close());
    EXPECT_FALSE(window->trayIcon()->isVisible());
    for (int i = 1; i <= 2; ++i) {
        EXPECT_FALSE(bot(i).SocketConnected());
        EXPECT_EQ(bot(i).StatusText(), "Offline");
        EXPECT_EQ(bot(i).Interface(), nullptr);
        EXPECT_EQ(bot(i).ReadSetting("TestInterface", "Terminated"), "1");
        EXPECT_EQ(readFile(home.path() + "/Cache/" + bot(i).Profile() + ".lrd"), "");
    }
}

TEST_F(WindowHarness, ExitEndsAtOnceWithoutTerminateOrEmptyingTheCache)
{
    home.addProfile("main", {});
    installTestInterface();
    open();
    window->LoadInterface(1, "TestInterface");
    writeFile(home.path() + "/Cache/main.lrd", "cached line\r\n");
    // Start-up has already recorded its own calls. Clearing them leaves the exit as the single
    // entry to compare.
    calls.clear();
    action("mnuExit")->trigger();
    EXPECT_EQ(calls, QStringList({"exitNow"}));
    // In the test the exit is recorded and the process runs on, so the window is destroyed by
    // hand. Its destruction must not run Terminate or empty the cache either, and the setting is
    // then read from the file because the bot is gone.
    window.reset();
    EXPECT_TRUE(modIniHandling::ReadIni(home.path() + "/Profiles/main.ini", "TestInterface", "Terminated").isEmpty());
    EXPECT_EQ(readFile(home.path() + "/Cache/main.lrd"), "cached line\r\n");
}

TEST_F(WindowHarness, MinimisingHidesToTheTrayAndShowHideBringsTheNormalWindowBack)
{
    env.trayAvailable = true;
    open();
    // The window is maximised before it is minimised, so the check below can tell that it comes
    // back in its normal state and not in the one it had before.
    window->showMaximized();
    processEvents();
    window->showMinimized();
    processEvents();
    EXPECT_FALSE(window->isVisible());

    // A double-click while hidden shows the window; while shown it changes nothing.
    emit window->trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowState(), Qt::WindowNoState);
    emit window->trayIcon()->activated(QSystemTrayIcon::DoubleClick);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowState(), Qt::WindowNoState);

    QAction* showHide = action("mnuShow");
    // Several rounds are run because a state left over from one hide would show up at the next
    // show.
    for (int cycle = 0; cycle < 3; ++cycle) {
        showHide->trigger();
        processEvents();
        EXPECT_FALSE(window->isVisible());
        // Hidden without asking the window system to minimise: a window marked iconic can be
        // mapped iconic again by the window manager when it is shown.
        EXPECT_FALSE(window->isMinimized());
        // The widget and its native window keep separate states, so both are asked.
        EXPECT_FALSE(window->windowHandle()->windowStates() & Qt::WindowMinimized);
        showHide->trigger();
        processEvents();
        EXPECT_TRUE(window->isVisible());
        EXPECT_FALSE(window->isMinimized());
    }

    const auto* tray = window->findChild<QMenu*>("mnuTrayClick");
    EXPECT_EQ(tray->defaultAction(), showHide);
    EXPECT_TRUE(showHide->font().bold());
    EXPECT_EQ(window->trayIcon()->contextMenu(), tray);
    EXPECT_EQ(window->trayIcon()->toolTip(), "Tavrix");
}

TEST_F(WindowHarness, WithoutATrayMinimisingLeavesTheWindowReachable)
{
    env.trayAvailable = false;
    open();
    window->show();
    window->showMinimized();
    processEvents();
    // Qt counts a minimised window as visible and a hidden one as not. This tells the plain
    // minimise wanted here from the hiding that would leave no way back without a tray icon.
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(window->isMinimized());
    EXPECT_FALSE(window->trayIcon()->isVisible());
}

TEST_F(WindowHarness, MainWindowHasItsTitleAndTheAboutMenuOnly)
{
    open();
    EXPECT_EQ(window->windowTitle(), "Tavrix");
    QStringList bar;
    for (QAction* a : window->menuBar()->actions())
        bar.append(a->text());
    EXPECT_EQ(bar, QStringList({"About"}));
    QStringList popup;
    for (QAction* a : window->findChild<QMenu*>("mnuRightClick")->actions())
        popup.append(a->isSeparator() ? "-" : a->text());
    // The comparison is exact, so a new, moved or renamed menu entry has to be entered here too.
    // The dots after "Profile" are the single ellipsis character, not three full stops.
    EXPECT_EQ(popup, QStringList({"Interface", "-", "New Profile…", "Edit Profile…", "-", "Bot Directory", "Configuration", "-", "Connect", "Disconnect"}));
    EXPECT_EQ(action("mnuNewProfile")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_N));
    const QAbstractItemModel* model = window->profileList()->model();
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), "Profile");
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), "Status");
}


TEST_F(WindowHarness, OutsideTextIsShownAsItIsNeverAsMarkup)
{
    // Every label that shows text shows it as plain text, the home folder's path included.
    const auto expectPlainLabels = [](const QWidget& top) {
        for (const QLabel* label : top.findChildren<QLabel*>()) {
            if (!label->text().isEmpty()) {
                EXPECT_EQ(label->textFormat(), Qt::PlainText) << label->objectName().toStdString();
            }
        }
    };
    QTemporaryDir dir;
    // The slashes inside the tags split this into several nested folders, so start-up has to
    // create the whole chain before the hint can show the path.
    env.home = dir.path() + "/<b>bots</b> &amp; <img src=\"/dev/zero\">";
    open();
    const QLabel* hint = window->findChild<QLabel*>("lblEmpty");
    ASSERT_TRUE(hint->text().contains(env.home));
    expectPlainLabels(*window);
    action("mnuAbout")->trigger();
    // The command returns with the dialog still open, which lets the test find it among the
    // window's children and close it itself.
    auto* about = window->findChild<QDialog*>();
    ASSERT_NE(about, nullptr);
    expectPlainLabels(*about);
    about->close();

    // A plug-in library's name is its menu entry as it is: "&" marks no shortcut.
    env.home = home.path();
    home.addProfile("a", {});
    installTestInterface("R&D");
    open();
    window->ShowRightClick(window->profileList()->visualRect(window->profileList()->model()->index(0, 0)).center());
    QStringList shown;
    for (QAction* a : window->findChild<QMenu*>("mnuInterface")->actions())
        shown.append(a->iconText());
    // iconText() gives the entry's text with its shortcut marks removed. A name entered with a
    // doubled "&" comes back as "R&D", while one passed on unchanged would come back as "RD".
    EXPECT_TRUE(shown.contains("R&D")) << shown.join(',').toStdString();
    window->findChild<QMenu*>("mnuRightClick")->close();
}

TEST(MessageBoxPrompterTest, ABoxShowsItsTitleAndTextAsGiven)
{
    const QString title = "Plug[*]in failed!", text = "<b>reason</b> [*]";
    QString shownTitle, shownText;
    Qt::TextFormat format = Qt::AutoText;
    QTimer answerer;
    // prompt() does not return until the box is answered, so a timer that fires inside the box's
    // own event loop has to read the box and press its button.
    QObject::connect(&answerer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget()); box && box->windowHandle()) {
            // The title is read from the native window because Qt treats "[*]" in a widget's title
            // as a placeholder and can drop it on the way to the screen. The box's own title
            // property would just return what was set.
            shownTitle = box->windowHandle()->title();
            shownText = box->text();
            format = box->textFormat();
            box->button(QMessageBox::Ok)->click();
        }
    });
    answerer.start(10);
    MessageBoxPrompter().prompt(QMessageBox::Critical, title, text, QMessageBox::Ok);
    EXPECT_EQ(shownTitle, title);
    EXPECT_EQ(shownText, text);
    // The variable starts as AutoText, so this also fails if the timer never got to read the box.
    EXPECT_EQ(format, Qt::PlainText);
}
