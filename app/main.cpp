// tavrix: the profile manager window.

#include "AppHome.h"
#include "AppIcon.h"
#include "MessageBoxPrompter.h"
#include "ProcessSetup.h"
#include "TerminalText.h"
#include "TerminationRequest.h"
#include "UpdateCheck.h"
#include "frmTavrix.h"

#include <QtCore/QCommandLineParser>
#include <QtWidgets/QApplication>

#include <cstdio>
#include <utility>

int main(int argc, char** argv)
{
    ProcessSetup::PrepareWindow();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tavrix"));
    QApplication::setApplicationVersion(QStringLiteral(TAVRIX_VERSION));
    QApplication::setDesktopFileName(QStringLiteral("tavrix"));
    QApplication::setWindowIcon(AppIcon::Icon());

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "The Tavrix profile manager: one Battle.net chat bot per profile file.\n\n"
        "The home folder holds Profiles (one NAME.ini per bot), Cache, Binaries (the game files)\n"
        "and Interfaces (plug-in libraries). Without --home it is the program's own folder when\n"
        "that holds Profiles or is a writable folder outside the system's, else the user's data\n"
        "folder."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption homeOption(QStringLiteral("home"), QStringLiteral("The home folder."), QStringLiteral("DIR"));
    parser.addOption(homeOption);
    parser.process(app);

    const QString home = AppHome::Resolve(parser.value(homeOption), QCoreApplication::applicationDirPath());
    MessageBoxPrompter prompter;
    frmTavrix::Environment env = frmTavrix::DesktopEnvironment(home);
    env.updateCheck = [&prompter] { UpdateCheck(prompter).run(); };
    frmTavrix window(prompter, std::move(env));
    if (!TerminationRequest::CloseOnTermination(&window))
        std::fprintf(stderr, "tavrix: cannot install signal handlers; a termination request will skip the orderly shutdown\n");
    if (!window.Load())
        return 1;
    const QString limitWarning = ProcessSetup::OpenFileLimitWarning(window.bots().count());
    if (!limitWarning.isEmpty())
        prompter.prompt(QMessageBox::Warning, QStringLiteral("Tavrix"), limitWarning, QMessageBox::Ok);
    const int profiles = window.bots().count();
    std::fprintf(stderr, "tavrix: %d %s in %s/Profiles\n", profiles, profiles == 1 ? "profile" : "profiles", qPrintable(TerminalText::Printable(home)));
    window.show();
    return app.exec();
}
