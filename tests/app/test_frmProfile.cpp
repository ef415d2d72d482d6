// The profile form in the main window, driven by key presses offscreen: how it opens, the
// order of its fields, the checks as the user types, and what OK writes and lists.

#include "WindowHarness.h"

#include "GameFiles.h"
#include "TestSupport.h"
#include "clsBot.h"
#include "frmProfile.h"
#include "modIniHandling.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QTemporaryDir>
#include <QtGui/QAction>
#include <QtGui/QWindow>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QTreeView>

namespace {

class ProfileForm : public WindowHarness {
protected:
    void SetUp() override
    {
        WindowHarness::SetUp();
        for (const QByteArray client : {"STAR", "D2XP"})
            ASSERT_TRUE(GameFiles::Install(home.path(), client));
    }

    // The main window, shown and active, as a user has it.
    void openWindow()
    {
        open();
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    }

    // The form the window opened, once it is the active window. (qWaitForWindowActive would
    // count it active while the window it belongs to still is.)
    frmProfile* form()
    {
        auto* found = window->findChild<frmProfile*>();
        if (found && runUntil([&] { return QApplication::activeWindow() == found; }))
            return found;
        ADD_FAILURE() << "no active profile form";
        return nullptr;
    }

    template <class T>
    T* field(const char* name)
    {
        T* found = window->findChild<frmProfile*>()->findChild<T*>(QLatin1String(name));
        EXPECT_NE(found, nullptr) << name;
        return found;
    }

    // Names of the widgets Tab visits from the one with the focus, until it comes round.
    static QStringList tabWalk()
    {
        QStringList visited;
        for (int i = 0; i < 30; ++i) {
            QWidget* focus = QApplication::focusWidget();
            if (!focus || (!visited.isEmpty() && focus->objectName() == visited.first()))
                break;
            visited.append(focus->objectName());
            QTest::keyClick(focus, Qt::Key_Tab);
        }
        return visited;
    }

    // Types into the widget with the focus, then moves on with Tab, as a person fills a form.
    static void typeAndTab(const QString& text)
    {
        QTest::keyClicks(QApplication::focusWidget(), text);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }

    static void press(Qt::Key key) { QTest::keyClick(QApplication::focusWidget(), key); }

    // The check messages on show, by label name.
    QStringList shownChecks()
    {
        QStringList out;
        for (const QLabel* label : window->findChild<frmProfile*>()->findChildren<QLabel*>())
            if (label->objectName().startsWith("lblCheck") && label->isVisible())
                out.append(label->objectName() + ": " + label->text());
        out.sort();
        return out;
    }

    // Hidden ones too, so a file written aside and left there shows; the lock file the window's
    // lock probe opens is no profile.
    QStringList profileFiles() const
    {
        QStringList files = QDir(home.path() + "/Profiles").entryList(QDir::Files | QDir::Hidden);
        files.removeAll(".profiles.lock");
        return files;
    }
};

} // namespace

TEST_F(ProfileForm, CtrlNOpensItWithFocusInNameAndTabGoesThroughTheFieldsInOrder)
{
    openWindow();
    QTest::keyClick(window.get(), Qt::Key_N, Qt::ControlModifier);
    frmProfile* f = form();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowTitle(), "New Profile");
    EXPECT_TRUE(f->isModal());
    EXPECT_EQ(QApplication::focusWidget(), field<QLineEdit>("txtName"));
    EXPECT_EQ(field<QLineEdit>("txtPassword")->echoMode(), QLineEdit::Password);

    // STAR needs one key; no proxy, so no address; OK waits for a valid form.
    EXPECT_EQ(tabWalk(), QStringList({"txtName", "txtServer", "cboClient", "txtVerbyte", "txtUsername", "txtPassword", "txtCdkey", "txtChannel",
                                      "chkProxied", "chkQueue", "chkReconnect", "cmdOpenFolder", "cmdCancel"}));

    // Filled in that order with an expansion client and a proxy, every field comes in turn.
    typeAndTab("d2bot");
    typeAndTab("127.0.0.1");
    typeAndTab("D2XP");
    EXPECT_EQ(field<QComboBox>("cboClient")->currentData().toByteArray(), "D2XP");
    EXPECT_EQ(field<QLineEdit>("txtVerbyte")->text(), "0E");
    press(Qt::Key_Tab);
    typeAndTab("Deskbot");
    typeAndTab("secret");
    typeAndTab("27FP-K9KK-FCND-C7T9");
    typeAndTab("FMWC-F4PZ-FMWC-WCWC");
    typeAndTab("Tavrix");
    press(Qt::Key_Space);
    EXPECT_TRUE(field<QCheckBox>("chkProxied")->isChecked());
    press(Qt::Key_Tab);
    typeAndTab("192.0.2.1:1080");
    EXPECT_EQ(tabWalk(), QStringList({"chkQueue", "chkReconnect", "cmdOpenFolder", "cmdOK", "cmdCancel", "txtName", "txtServer", "cboClient",
                                      "txtVerbyte", "txtUsername", "txtPassword", "txtCdkey", "txtCdkeyEx", "txtChannel", "chkProxied", "txtProxy"}));

    // Escape leaves without writing anything.
    QPointer<frmProfile> gone(f);
    press(Qt::Key_Escape);
    EXPECT_TRUE(runUntil([&] { return gone.isNull(); }));
    EXPECT_TRUE(profileFiles().isEmpty());
    EXPECT_TRUE(rows().isEmpty());
}

TEST_F(ProfileForm, TypingAProductCodePicksItsClientWithItsVersionByteAndKeys)
{
    openWindow();
    action("mnuNewProfile")->trigger();
    ASSERT_NE(form(), nullptr);
    auto* client = field<QComboBox>("cboClient");
    QStringList entries;
    for (int i = 0; i < client->count(); ++i)
        entries.append(client->itemText(i));
    EXPECT_EQ(entries, QStringList({"STAR - StarCraft", "SEXP - StarCraft: Brood War", "W2BN - WarCraft II: Battle.net Edition", "D2DV - Diablo II",
                                    "D2XP - Diablo II: Lord of Destruction", "WAR3 - WarCraft III: Reign of Chaos", "W3XP - WarCraft III: The Frozen Throne"}));
    const QWidget* expansion = field<QLineEdit>("txtCdkeyEx");
    struct Case {
        const char* typed;
        const char* verbyte;
        bool expansionShown;
    };
    for (const Case& c : {Case{"W3XP", "1C", true}, Case{"STAR", "D3", false}, Case{"w2bn", "4F", false}, Case{"D2XP", "0E", true}, Case{"SEXP", "D3", false}}) {
        SCOPED_TRACE(c.typed);
        client->setFocus();
        QTest::keyClicks(client, c.typed);
        EXPECT_EQ(client->currentData().toByteArray(), QByteArray(c.typed).toUpper());
        EXPECT_EQ(field<QLineEdit>("txtVerbyte")->text(), c.verbyte);
        EXPECT_EQ(expansion->isVisibleTo(window->findChild<frmProfile*>()), c.expansionShown);
        // Keys from the search of one code do not run into the next.
        QTest::qWait(QApplication::keyboardInputInterval() + 50);
    }
    // The version byte can be edited, in hex only, and reads in capitals.
    auto* verbyte = field<QLineEdit>("txtVerbyte");
    verbyte->setFocus();
    verbyte->selectAll();
    QTest::keyClicks(verbyte, "cz9f");
    EXPECT_EQ(verbyte->text(), "C9");
}

TEST_F(ProfileForm, ChecksShowAsFieldsAreTypedAndOnlyAValidFormIsWritten)
{
    openWindow();
    ASSERT_TRUE(window->findChild<QLabel*>("lblEmpty")->isVisible());
    auto* button = window->findChild<QPushButton*>("cmdNewProfile");
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_NE(form(), nullptr);
    auto* ok = field<QPushButton>("cmdOK");
    EXPECT_FALSE(ok->isEnabled());
    EXPECT_TRUE(shownChecks().isEmpty()) << "nothing typed, nothing said yet";
    EXPECT_EQ(field<QLabel>("lblGameFiles")->text(), "Found; StarCraft.exe is version 1.16.1.1.");

    typeAndTab("newbot");
    typeAndTab("127.0.0.1");
    press(Qt::Key_Tab);
    press(Qt::Key_Tab);
    typeAndTab("Deskbot");
    press(Qt::Key_Tab);
    typeAndTab("2642172381851");
    EXPECT_EQ(shownChecks(), QStringList({"lblCheckCdkey: This is no valid CD-key: a character is mistyped."}));

    // Return on a form that cannot be accepted writes nothing and shows every problem.
    press(Qt::Key_Return);
    EXPECT_NE(window->findChild<frmProfile*>(), nullptr);
    EXPECT_EQ(shownChecks(), QStringList({"lblCheckCdkey: This is no valid CD-key: a character is mistyped.",
                                          "lblCheckPassword: Enter the account's password."}));
    EXPECT_TRUE(profileFiles().isEmpty());

    field<QLineEdit>("txtPassword")->setFocus();
    QTest::keyClicks(field<QLineEdit>("txtPassword"), "secret");
    auto* key = field<QLineEdit>("txtCdkey");
    key->setFocus();
    key->selectAll();
    QTest::keyClicks(key, "2642172381850");
    EXPECT_TRUE(shownChecks().isEmpty());
    ASSERT_TRUE(ok->isEnabled());
    QPointer<frmProfile> f(window->findChild<frmProfile*>());
    press(Qt::Key_Return);
    EXPECT_TRUE(runUntil([&] { return f.isNull(); }));

    EXPECT_EQ(profileFiles(), QStringList({"newbot.ini"}));
    const QString file = home.path() + "/Profiles/newbot.ini";
    EXPECT_EQ(modIniHandling::ReadIni(file, "Login", "Cdkey"), "2642172381850");
    EXPECT_EQ(modIniHandling::ReadIni(file, "Login", "Password"), "secret");
    // The new row at once, selected, and the hint gone; the same file found again (as a
    // watcher of the folder finds it) is no second row.
    EXPECT_EQ(rows(), QStringList({"newbot|Offline"}));
    EXPECT_EQ(window->profileList()->currentIndex().row(), 0);
    EXPECT_FALSE(window->findChild<QLabel*>("lblEmpty")->isVisible());
    EXPECT_FALSE(button->isVisible());
    EXPECT_EQ(window->bots().Add("newbot.ini"), &bot(1));
    EXPECT_EQ(rows(), QStringList({"newbot|Offline"}));
    EXPECT_EQ(bot(1).file(), file);
    EXPECT_EQ(bot(1).Config().Username(), "Deskbot");
    EXPECT_TRUE(prompter.boxes.isEmpty());
}

TEST_F(ProfileForm, EditProfileOpensTheRowFilledInAndOKWritesOnlyWhatChanged)
{
    // A name with Qt's modified mark in it, shown as it is.
    const QString file = home.addProfile("main[*]", {{"Server", "127.0.0.1"}, {"Client", "STAR"}, {"Verbyte", "d3"}, {"Username", "Deskbot"},
                                                  {"Password", "pw"}, {"Email", "me@example.org"}},
        {{"Queue", "1"}});
    writeFile(file, "; notes\r\n" + readFile(file));
    openWindow();
    action("mnuEditProfile")->trigger();
    frmProfile* f = form();
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->windowHandle()->title(), "Edit Profile - main[*]");
    EXPECT_TRUE(field<QLineEdit>("txtName")->isReadOnly());
    EXPECT_EQ(field<QLineEdit>("txtName")->text(), "main[*]");
    EXPECT_EQ(field<QLineEdit>("txtPassword")->text(), "pw");
    EXPECT_EQ(field<QLineEdit>("txtVerbyte")->text(), "D3");
    EXPECT_TRUE(field<QCheckBox>("chkQueue")->isChecked());
    // An existing profile's problems are shown at once.
    EXPECT_EQ(shownChecks(), QStringList({"lblCheckCdkey: Enter the StarCraft CD-key."}));

    auto* key = field<QLineEdit>("txtCdkey");
    key->setFocus();
    QTest::keyClicks(key, "2642172381850");
    QTest::mouseClick(field<QPushButton>("cmdOK"), Qt::LeftButton);
    EXPECT_TRUE(runUntil([&] { return window->findChild<frmProfile*>() == nullptr; }));

    EXPECT_EQ(readFile(file), "; notes\r\n[Login]\r\nServer=127.0.0.1\r\nClient=STAR\r\nVerbyte=d3\r\nUsername=Deskbot\r\nPassword=pw\r\n"
                              "Email=me@example.org\r\nCdkey=2642172381850\r\n[Options]\r\nQueue=1\r\n");
    EXPECT_EQ(rows(), QStringList({"main[*]|Offline"}));
    EXPECT_TRUE(prompter.boxes.isEmpty());
}

TEST_F(ProfileForm, OpenFolderMakesTheClientsFolderAndTheFormSeesFilesPutThere)
{
    openWindow();
    action("mnuNewProfile")->trigger();
    ASSERT_NE(form(), nullptr);
    auto* client = field<QComboBox>("cboClient");
    client->setCurrentIndex(client->findData(QByteArray("W2BN")));
    const QString folder = home.path() + "/Binaries/W2BN";
    EXPECT_EQ(field<QLabel>("lblGameFiles")->text(),
        "Missing under " + home.path() + "/Binaries/:\nW2BN/WarCraft II BNE.exe, W2BN/Storm.dll, W2BN/Battle.snp.");
    QTest::mouseClick(field<QPushButton>("cmdOpenFolder"), Qt::LeftButton);
    EXPECT_EQ(opened, QList<QUrl>({QUrl::fromLocalFile(folder)}));
    EXPECT_TRUE(QDir(folder).exists());

    // Back in the form once the files are there.
    ASSERT_TRUE(GameFiles::Install(home.path(), "W2BN"));
    QEvent activate(QEvent::WindowActivate);
    QApplication::sendEvent(window->findChild<frmProfile*>(), &activate);
    EXPECT_EQ(field<QLabel>("lblGameFiles")->text(), "Found; WarCraft II BNE.exe is version 1.16.1.1.");

    openSucceeds = false;
    QTest::mouseClick(field<QPushButton>("cmdOpenFolder"), Qt::LeftButton);
    ASSERT_EQ(prompter.boxes.size(), 1);
    EXPECT_EQ(prompter.boxes[0].title, "New Profile");
    EXPECT_EQ(prompter.boxes[0].text, "No program is set up to open " + folder);
}

TEST_F(ProfileForm, ANameTakenSinceTheLastCheckOrAFailedWriteKeepsTheFormOpen)
{
    openWindow();
    action("mnuNewProfile")->trigger();
    ASSERT_NE(form(), nullptr);
    for (const auto& [name, text] : {std::pair{"txtName", "newbot"}, {"txtServer", "127.0.0.1"}, {"txtUsername", "Deskbot"},
             {"txtPassword", "secret"}, {"txtCdkey", "2642172381850"}})
        field<QLineEdit>(name)->setText(text);
    auto* ok = field<QPushButton>("cmdOK");
    ASSERT_TRUE(ok->isEnabled());
    // Another program writes the profile after the last check.
    const QString profiles = home.path() + "/Profiles";
    writeFile(profiles + "/newbot.ini", "[Login]\r\n");
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_NE(window->findChild<frmProfile*>(), nullptr);
    EXPECT_EQ(shownChecks(), QStringList({"lblCheckName: A profile of this name exists."}));
    EXPECT_EQ(readFile(profiles + "/newbot.ini"), "[Login]\r\n");

    // A home whose profile folder has gone and cannot be made again.
    ASSERT_TRUE(QDir(profiles).removeRecursively());
    writeFile(profiles, "a file where the folder was");
    field<QLineEdit>("txtName")->setText("other");
    ASSERT_TRUE(ok->isEnabled());
    QTest::mouseClick(ok, Qt::LeftButton);
    ASSERT_NE(window->findChild<frmProfile*>(), nullptr);
    ASSERT_EQ(prompter.boxes.size(), 1);
    EXPECT_EQ(prompter.boxes[0].icon, QMessageBox::Critical);
    EXPECT_EQ(prompter.boxes[0].title, "New Profile");
    EXPECT_EQ(prompter.boxes[0].text, "Cannot create folder " + profiles + ": A file of that name exists");
    EXPECT_TRUE(rows().isEmpty());
}
