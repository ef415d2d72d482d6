#pragma once
// A main window on a temporary home folder, its boxes answered by a ScriptedPrompter and its
// desktop pieces (key decoder, opener, exit, tray) in the test's hand.

#include "ScriptedPrompter.h"
#include "TempHome.h"
#include "frmTavrix.h"

#include <QtCore/QUrl>

#include <gtest/gtest.h>

#include <memory>

class QAction;

class WindowHarness : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // The environment a test window gets unless the test changes it first.
    frmTavrix::Environment environment(const QString& home);
    // Makes the window on home (the temporary one by default) and runs its load step.
    frmTavrix& open(bool expectLoaded = true);
    QAction* action(const char* name) const;
    // Row texts of the profile list: "name|status".
    QStringList rows() const;
    // The bot of a row as start-up made it.
    clsBot& bot(int index) const;
    // Copies the test plug-in library into Interfaces under the given name.
    void installTestInterface(const QString& name = QStringLiteral("TestInterface"));

    TempHome home;
    ScriptedPrompter prompter;
    frmTavrix::Environment env;
    QStringList calls;
    QList<QUrl> opened;
    bool openSucceeds = true;
    std::unique_ptr<frmTavrix> window;
};
