// Renders the main window with a few profiles, its pop-up menu and the About window to PNG
// files for the README: tavrix-screenshots OUTPUT_DIR (run under the offscreen platform).

#include "MessageBoxPrompter.h"
#include "TempHome.h"
#include "clsBot.h"
#include "frmAbout.h"
#include "frmTavrix.h"
#include "modInterfaceHandling.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtWidgets/QApplication>
#include <QtWidgets/QMenu>
#include <QtWidgets/QTreeView>

#include <cstdio>

namespace {

bool save(QWidget* widget, const QString& path)
{
    widget->ensurePolished();
    QCoreApplication::processEvents();
    const bool saved = widget->grab().save(path);
    std::fprintf(stderr, "%s %s\n", saved ? "wrote" : "cannot write", qPrintable(path));
    return saved;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: tavrix-screenshots OUTPUT_DIR\n");
        return 2;
    }
    const QString out = QDir(QString::fromLocal8Bit(argv[1])).absolutePath();
    QDir().mkpath(out);

    TempHome home;
    for (const char* name : {"clan-main", "clan-op", "ladder", "relay", "trivia"})
        home.addProfile(name, {});
    QDir(home.path()).mkpath("Interfaces");
    QFile(home.path() + "/Interfaces/Murmex.so").open(QIODevice::WriteOnly);
    modInterfaceHandling::SetProgramFolder(QString());

    MessageBoxPrompter prompter;
    frmTavrix::Environment env;
    env.home = home.path();
    env.keyDecoderInit = [] { return 1; };
    frmTavrix window(prompter, env);
    window.Load();
    // The status lines bots show on their way, in their colours.
    const struct {
        const char* profile;
        qint32 color;
        const char* text;
    } statuses[] = {{"clan-main", tavrix::ColorGreen, "#Clan TVX (0x00000000)"}, {"clan-op", tavrix::ColorGreen, "#Clan TVX (0x00000000)"},
        {"ladder", tavrix::ColorWhite, "Sending Logon Packet.."}, {"relay", tavrix::ColorRed, "Connection Error #10061"}};
    for (const auto& s : statuses)
        window.bots().find(s.profile)->Status(s.color, s.text);
    window.resize(460, 260);
    window.show();
    bool ok = save(&window, out + "/main-window.png");

    QTreeView* list = window.profileList();
    const QModelIndex row = list->model()->index(0, 0);
    list->setCurrentIndex(row);
    window.ShowRightClick(list->visualRect(row).center());
    auto* menu = window.findChild<QMenu*>("mnuRightClick");
    ok = save(menu, out + "/profile-menu.png") && ok;
    auto* interfaces = window.findChild<QMenu*>("mnuInterface");
    interfaces->popup(menu->geometry().topRight());
    ok = save(interfaces, out + "/interface-menu.png") && ok;
    menu->close();

    frmAbout about(&window);
    about.show();
    ok = save(&about, out + "/about.png") && ok;
    return ok ? 0 : 1;
}
