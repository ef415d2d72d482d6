/*
 * Test fixture that runs a frmTavrix on a temporary home, with callbacks that record its outside
 * effects instead of performing them. SetUp fills env, a test may adjust it, and open() then
 * builds and loads the window. The helpers action, rows and bot dereference that window, so they
 * need open() first.
 */
#include "WindowHarness.h"

#include "clsBot.h"
#include "modInterfaceHandling.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtGui/QAction>
#include <QtWidgets/QTreeView>

void WindowHarness::SetUp()
{
    // Only the home folder's Interfaces count, whatever the build tree bundles.
    modInterfaceHandling::SetProgramFolder(QString());
    env = environment(home.path());
}

void WindowHarness::TearDown()
{
    // Destroyed here, not with the fixture's members, so the window is gone before the shared
    // program folder is reset.
    window.reset();
    modInterfaceHandling::SetProgramFolder(QString());
}

frmTavrix::Environment WindowHarness::environment(const QString& path)
{
    frmTavrix::Environment e;
    e.home = path;
    e.updateCheck = [this] { calls.append("updateCheck"); };
    e.keyDecoderInit = [this] {
        calls.append("kd_init");
        return 1;
    };
    e.openUrl = [this](const QUrl& url) {
        opened.append(url);
        // Read at call time, so a test can switch the outcome after the window is open.
        return openSucceeds;
    };
    e.exitNow = [this] { calls.append("exitNow"); };
    return e;
}

frmTavrix& WindowHarness::open(bool expectLoaded)
{
    // On a second call the new window is built before the old one is destroyed.
    window = std::make_unique<frmTavrix>(prompter, env);
    EXPECT_EQ(window->Load(), expectLoaded);
    return *window;
}

QAction* WindowHarness::action(const char* name) const
{
    auto* found = window->findChild<QAction*>(QLatin1String(name));
    EXPECT_NE(found, nullptr) << name;
    return found;
}

QStringList WindowHarness::rows() const
{
    QStringList out;
    const QAbstractItemModel* model = window->profileList()->model();
    for (int row = 0; row < model->rowCount(); ++row)
        out.append(model->index(row, 0).data().toString() + "|" + model->index(row, 1).data().toString());
    return out;
}

clsBot& WindowHarness::bot(int index) const
{
    clsBot* found = window->bots().bot(index);
    EXPECT_NE(found, nullptr);
    return *found;
}

void WindowHarness::installTestInterface(const QString& name)
{
    QDir(home.path()).mkpath("Interfaces");
    // QFile::copy never overwrites, so installing the same name twice in one home fails the test.
    ASSERT_TRUE(QFile::copy(TAVRIX_TEST_INTERFACE, home.path() + "/Interfaces/" + name + ".so"));
}
