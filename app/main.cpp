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

namespace {

const QCommandLineOption HomeOption(QStringLiteral("home"), QStringLiteral("The home folder."), QStringLiteral("DIR"));

void NameApplication()
{
    QCoreApplication::setApplicationName(QStringLiteral("Tavrix"));
    QCoreApplication::setApplicationVersion(QStringLiteral(TAVRIX_VERSION));
}

// Returns the help option; the version option is added beside it.
QCommandLineOption DescribeOptions(QCommandLineParser& parser)
{
    parser.setApplicationDescription(QStringLiteral(
        "The Tavrix profile manager: one Battle.net chat bot per profile file.\n\n"
        "The home folder holds Profiles (one NAME.ini per bot), Cache, Binaries (the game files)\n"
        "and Interfaces (plug-in libraries). Without --home it is the program's own folder when\n"
        "that holds Profiles or is a writable folder outside the system's, else the user's data\n"
        "folder."));
    const QCommandLineOption help = parser.addHelpOption();
    parser.addVersionOption();
    parser.addOption(HomeOption);
    return help;
}

// --help and --version need no display: they are answered before the window system is reached.
void AnswerHelpAndVersion(int argc, char** argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    QCommandLineParser parser;
    const QCommandLineOption help = DescribeOptions(parser);
    // Mistakes are reported by the full parse below, once Qt's own options are taken out.
    if (!parser.parse(arguments) || !(parser.isSet(help) || parser.isSet(QStringLiteral("version"))))
        return;
    QCoreApplication app(argc, argv);
    NameApplication();
    parser.process(app);
}

} // namespace

int main(int argc, char** argv)
{
    AnswerHelpAndVersion(argc, argv);
    ProcessSetup::PrepareWindow();
    QApplication app(argc, argv);
    NameApplication();
    QApplication::setDesktopFileName(QStringLiteral("tavrix"));
    QApplication::setWindowIcon(AppIcon::Icon());

    QCommandLineParser parser;
    DescribeOptions(parser);
    parser.process(app);

    const QString home = AppHome::Resolve(parser.value(HomeOption), QCoreApplication::applicationDirPath());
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
    // A termination request while a box was up has run the shutdown already.
    if (window.ShutDown())
        return 0;
    const int profiles = window.bots().count();
    std::fprintf(stderr, "tavrix: %d %s in %s/Profiles\n", profiles, profiles == 1 ? "profile" : "profiles", qPrintable(TerminalText::Printable(home)));
    window.show();
    return app.exec();
}
