// The packages as a user gets them: made by CPack from this build, unpacked into a scratch
// root with dpkg -x (nothing on the machine changes) and run from there. The example plug-in
// is built against the unpacked SDK alone and loaded by the unpacked runner.

#include "GameFiles.h"
#include "HeadlessProcess.h"
#include "ServerScripts.h"
#include "Sid.h"
#include "TempHome.h"
#include "TestServer.h"
#include "TestSupport.h"

#include <QtCore/QDir>
#include <QtCore/QDirIterator>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QMap>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <tavrix/TavrixPlugin.h>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Makes three Debian packages once with CPack, unpacks them under a temporary folder and tests
// what comes out: file lists, control fields, linked libraries, real runs of the runner and CMake
// projects configured against the SDK. The fixture keeps the folder and the first set-up error as
// static state, and SetUp stops a test while that error is set. One root receives all three
// packages and a second receives the headless one alone, which shows what the runner can do
// without the others. Command-line tools go through runTool, where an empty string means success,
// and the runner goes through HeadlessProcess.
const QString kVersion = QStringLiteral(TAVRIX_PACKAGE_VERSION);
// These names must match the files CPack writes, version and architecture included, or dpkg finds
// nothing to unpack and the whole suite fails in SetUp.
const QString kHeadlessDeb = QStringLiteral("tavrix-headless_%1_amd64.deb").arg(kVersion);
const QString kWindowDeb = QStringLiteral("tavrix_%1_amd64.deb").arg(kVersion);
const QString kSdkDeb = QStringLiteral("tavrix-dev_%1_all.deb").arg(kVersion);
const QStringList kDebs = {kHeadlessDeb, kWindowDeb, kSdkDeb};

// Runs a tool to its end; empty when it succeeded, else what went wrong with its output.
QString runTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr, int timeoutMs = 240000)
{
    QProcess process;
    // Error output is merged into standard output, so a failure message carries what the tool
    // printed on either channel.
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    // False means that the tool did not start or ran past the timeout. The message then takes the
    // process's error string, since the output may be empty or cut short.
    const bool finished = process.waitForFinished(timeoutMs);
    const QByteArray text = process.readAll();
    if (output)
        *output = text;
    // The exit code has meaning only after a normal exit, so a crash is ruled out before it is
    // read.
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {};
    return program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(" failed: ")
        + (finished ? QString::fromUtf8(text) : process.errorString());
}

// The packages are slow to make, so they are built once and shared. Tests read the unpacked roots
// and write to temporary folders of their own, which keeps them independent of their order.
class PackageTest : public ::testing::Test {
protected:
    // Made once for the suite: the packages and the root they are unpacked into.
    static void SetUpTestSuite()
    {
        // This comes first because packages(), root() and serverRoot() all build their paths from
        // this folder.
        s_scratch = std::make_unique<QTemporaryDir>();
        // The first failure is kept and the later steps are skipped, so the reported error is the
        // cause and not a consequence of it, such as a missing package file.
        s_error = runTool(QStringLiteral(TAVRIX_CPACK), {"--config", TAVRIX_CPACK_CONFIG, "-B", packages()});
        for (const QString& deb : kDebs)
            if (s_error.isEmpty())
                s_error = runTool(QStringLiteral("dpkg"), {"-x", packages() + '/' + deb, root()});
        // What a server installs: the runner's package alone.
        if (s_error.isEmpty())
            s_error = runTool(QStringLiteral("dpkg"), {"-x", packages() + '/' + kHeadlessDeb, serverRoot()});
    }
    // Deleting the QTemporaryDir removes the packages and both roots from the disk.
    static void TearDownTestSuite() { s_scratch.reset(); }

    // A fatal failure in SetUp keeps googletest from running the test body, so no test works on a
    // half-unpacked root.
    void SetUp() override { ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString(); }

    static QString packages() { return s_scratch->filePath(QStringLiteral("packages")); }
    static QString root() { return s_scratch->filePath(QStringLiteral("root")); }
    static QString serverRoot() { return s_scratch->filePath(QStringLiteral("server")); }
    // The installation prefix inside the scratch root, or inside another.
    static QString prefix(const QString& inside = root()) { return inside + QStringLiteral(TAVRIX_INSTALL_PREFIX); }
    static QString installedRunner(const QString& inside = root())
    {
        return prefix(inside) + QStringLiteral("/" TAVRIX_INSTALL_BINDIR "/tavrix-headless");
    }
    // Reads one control field of a package. dpkg-deb ends the value with a newline, which is
    // trimmed so that callers can compare it exactly.
    static QByteArray field(const QString& deb, const QString& name)
    {
        QByteArray value;
        EXPECT_EQ(runTool(QStringLiteral("dpkg-deb"), {"-f", packages() + '/' + deb, name}, &value), QString());
        return value.trimmed();
    }

    // The paths of the files in the package, below the installation prefix.
    static QStringList contents(const QString& deb)
    {
        QByteArray listing;
        EXPECT_EQ(runTool(QStringLiteral("dpkg-deb"), {"--contents", packages() + '/' + deb}, &listing), QString());
        // The leading space and dot match the way dpkg-deb starts a path, after the columns for
        // mode, owner, size and date. With a prefix of /usr, a line ending in " ./usr/bin/tavrix"
        // yields "bin/tavrix".
        const QByteArray inPrefix = " ." TAVRIX_INSTALL_PREFIX "/";
        QStringList paths;
        for (const QByteArray& line : listing.split('\n')) {
            // Entries outside the prefix are left out. Folders below it stay in the list with a
            // trailing slash, which does no harm because callers look for complete file paths.
            if (const qsizetype at = line.indexOf(inPrefix); at >= 0)
                paths.append(QString::fromLatin1(line.mid(at + inPrefix.size())));
        }
        return paths;
    }

    static inline std::unique_ptr<QTemporaryDir> s_scratch;
    static inline QString s_error;
};

TEST_F(PackageTest, PackagesCarryTheProgramItsLibraryDocumentationAndSdk)
{
    // These are the files that must be present, not the full contents: a package may hold more
    // without failing.
    const QMap<QString, QStringList> files = {
        {kHeadlessDeb, {TAVRIX_INSTALL_BINDIR "/tavrix-headless", TAVRIX_INSTALL_PRIVATE_LIBDIR "/libbncsutil.so",
                        TAVRIX_INSTALL_PLUGINDIR "/Scripts.so",
                        "lib/systemd/system/tavrix-headless@.service", "lib/systemd/system/tavrix-headless-shard@.service",
                        "lib/sysusers.d/tavrix-headless.conf",
                        "share/man/man1/tavrix-headless.1.gz",
                        "share/doc/tavrix-headless/README.md", "share/doc/tavrix-headless/examples/example.ini",
                        "share/doc/tavrix-headless/examples/scripts/commands.js"}},
        {kWindowDeb, {TAVRIX_INSTALL_BINDIR "/tavrix", TAVRIX_INSTALL_PLUGINDIR "/Murmex.so",
                      TAVRIX_INSTALL_PRIVATE_LIBDIR "/ScriptLogWindow.so", "share/man/man1/tavrix.1.gz",
                      "share/applications/tavrix.desktop", "share/metainfo/org.tavrix.tavrix.metainfo.xml"}},
        {kSdkDeb, {"include/tavrix/TavrixPlugin.h", "include/tavrix/InterfaceBase.h", "share/cmake/TavrixSDK/TavrixSDKConfig.cmake",
                   "share/cmake/TavrixSDK/TavrixAddPlugin.cmake", "share/doc/tavrix-dev/sdk-example/ChatLog.cpp",
                   "include/tavrix/ServerText.h"}}};
    for (const QString& deb : kDebs) {
        SCOPED_TRACE(deb.toStdString());
        const QStringList held = contents(deb);
        const QString doc = "share/doc/" + QString::fromLatin1(field(deb, "Package")) + '/';
        for (const QString& file : files.value(deb) + QStringList{doc + "copyright", doc + "changelog.gz"})
            EXPECT_TRUE(held.contains(file)) << file.toStdString();
    }
    // Every plug-in the build bundles goes with one of the programs, whoever added it.
    const QStringList shipped = contents(kWindowDeb) + contents(kHeadlessDeb);
    const QDir bundled(QStringLiteral(TAVRIX_BUNDLED_PLUGIN_DIR));
    // Without this check an empty or wrong folder would give the loop below nothing to test, and
    // it would pass.
    ASSERT_TRUE(bundled.exists("Murmex.so") && bundled.exists("Scripts.so"));
    for (const QString& plugin : bundled.entryList({"*.so"}, QDir::Files))
        EXPECT_TRUE(shipped.contains(QStringLiteral(TAVRIX_INSTALL_PLUGINDIR "/") + plugin)) << plugin.toStdString();

    // A server installs the runner without any window system; the window program brings it.
    const QByteArray headlessDepends = field(kHeadlessDeb, "Depends");
    // The search is for part of the field, so a package name with a suffix, such as
    // libqt6core6t64, is accepted too.
    for (const char* library : {"libqt6core6", "libqt6network6", "libqt6qml6", "libc6"})
        EXPECT_TRUE(headlessDepends.contains(library)) << library << " missing from " << headlessDepends.toStdString();
    // The same partial match makes this list stricter: "libxcb" also rejects the longer names that
    // begin with it.
    for (const char* gui : {"libqt6gui6", "libqt6widgets6", "libx11", "libgl", "libegl", "libxcb", "libfontconfig", "libwayland"})
        EXPECT_FALSE(headlessDepends.contains(gui)) << gui << " in " << headlessDepends.toStdString();
    const QByteArray windowDepends = field(kWindowDeb, "Depends");
    // The dependency names the exact version, so the window program cannot be installed beside a
    // runner from another release.
    EXPECT_TRUE(windowDepends.contains("tavrix-headless (= " + kVersion.toLatin1() + ")")) << windowDepends.toStdString();
    for (const char* library : {"libqt6widgets6", "libqt6gui6"})
        EXPECT_TRUE(windowDepends.contains(library)) << library << " missing from " << windowDepends.toStdString();
    EXPECT_EQ(field(kWindowDeb, "Recommends"), "xdg-utils");
    // The whole field is compared, so one more dependency of the SDK package fails here.
    EXPECT_EQ(field(kSdkDeb, "Depends"), "qt6-base-dev");
    for (const QString& deb : kDebs)
        EXPECT_EQ(field(deb, "Maintainer"), "Tavrix developers <tavrix@users.noreply.github.com>") << deb.toStdString();

    QFile unit(prefix() + QStringLiteral("/lib/systemd/system/tavrix-headless@.service"));
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    const QByteArray text = unit.readAll();
    // In systemd, %S is the root of the state folders and %i the instance name, so two instances
    // of the unit get separate homes. The newline closes the match, so further arguments at the
    // end of the line would fail it.
    EXPECT_TRUE(text.contains("ExecStart=" TAVRIX_INSTALL_PREFIX "/" TAVRIX_INSTALL_BINDIR "/tavrix-headless --home %S/tavrix/%i --http ${HTTP}\n"));

    // Asking for the help is a cheap proof that the unpacked program starts and finds its
    // libraries outside the build folder.
    HeadlessProcess help(installedRunner());
    EXPECT_EQ(help.run({"--help"}), 0);
    EXPECT_TRUE(help.lines.join('\n').contains("--interface")) << help.lines.join('\n').toStdString();
}

TEST_F(PackageTest, UnpackedRunnerLogsOnAndTheExamplePluginBuiltAgainstTheUnpackedSdkLogsChat)
{
    // What the README shows a plug-in author is exactly what is built here.
    QByteArray snippet;
    // The README is expected to show the file as a Markdown code block, indented by four spaces,
    // with blank lines left without trailing spaces.
    for (const QByteArray& line : readFile(TAVRIX_SDK_EXAMPLE "/CMakeLists.txt").split('\n'))
        snippet += line.isEmpty() ? "\n" : "    " + line + '\n';
    // Splitting a file that ends in a newline gives one last empty piece, which added an extra
    // newline. "a\n" became "    a\n\n", and chopping one character leaves "    a\n".
    EXPECT_TRUE(readFile(TAVRIX_README).contains(snippet.chopped(1))) << "README lacks\n" << snippet.toStdString();

    QTemporaryDir work;
    // The prefix path leads CMake to the unpacked SDK, and switching the user package registry off
    // keeps it from picking up a build folder registered on this machine.
    QStringList configure = {"-S", TAVRIX_SDK_EXAMPLE, "-B", work.filePath("build"), "-DCMAKE_PREFIX_PATH=" + prefix(),
                             "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF", "-DCMAKE_BUILD_TYPE=Release"};
    if (!QStringLiteral(TAVRIX_CXX_LAUNCHER).isEmpty())
        configure << QStringLiteral("-DCMAKE_CXX_COMPILER_LAUNCHER=" TAVRIX_CXX_LAUNCHER);
    ASSERT_EQ(runTool(TAVRIX_CMAKE, configure), QString());
    ASSERT_EQ(runTool(TAVRIX_CMAKE, {"--build", work.filePath("build")}), QString());

    TestServer server;
    // The server's answers are set up before the runner starts, so they are ready when it
    // connects.
    ServerScripts::AcceptLogon(server, 0);
    ServerScripts::AcceptChat(server, "Alice", "hello from the server");
    TempHome home;
    ASSERT_FALSE(GameFiles::InstallRunnerProfile(home, server.host()).isEmpty());
    ASSERT_TRUE(QDir(home.path()).mkpath("Interfaces"));
    // The library's base name is what --interface takes below, so the two must stay the same.
    ASSERT_TRUE(QFile::copy(work.filePath("build/ChatLog.so"), home.path() + "/Interfaces/ChatLog.so"));

    // The unpacked runner finds the unpacked hashing library: nothing else holds one.
    HeadlessProcess runner(installedRunner());
    ASSERT_TRUE(runner.start({"--home", home.path(), "--interface", "ChatLog"}));
    // This line shows that the bot is in its channel, which separates a failed logon from a
    // plug-in that does not write.
    ASSERT_TRUE(runner.waitForLine("p1: #Tavrix (0x00000000) [green]")) << runner.lines.join('\n').toStdString();
    const QString log = home.path() + "/Logs/p1.log";
    // The plug-in writes from another process, so the test polls. A missing file and an empty one
    // both have size 0, and a new QFileInfo each time avoids a remembered size.
    ASSERT_TRUE(TestServer::waitFor([&] { return QFileInfo(log).size() > 0; })) << runner.lines.join('\n').toStdString();
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The whole file is compared, so a repeated line or any other text in the log fails.
    EXPECT_EQ(file.readAll(), "Alice: hello from the server\n");
    // Chat is private: the example makes its folder and file for their owner only.
    EXPECT_EQ(fileMode(home.path() + "/Logs"), 0700);
    EXPECT_EQ(fileMode(log), 0600);
}

// Installed, the runner's hint to an empty home names the example profile it carries.
TEST_F(PackageTest, UnpackedRunnerNamesTheInstalledExampleToAnEmptyHome)
{
    TempHome home;
    HeadlessProcess runner(installedRunner());
    // A home without profiles is an error for the runner, which exits with 1 instead of waiting.
    EXPECT_EQ(runner.run({"--home", home.path()}), 1);
    const QString example = prefix() + "/share/doc/tavrix-headless/examples/example.ini";
    // The file must exist in the package, or the hint would send the user to a path that is not
    // there.
    ASSERT_TRUE(QFileInfo(example).isFile());
    EXPECT_TRUE(runner.lines.contains("tavrix-headless: no profile found in " + home.path() + "/Profiles: put one NAME.ini per bot there, "
                                      "starting from a copy of the documented example " + example + " (see \"Your first bot\" in the README)"))
        << runner.lines.join('\n').toStdString();
}

TEST_F(PackageTest, SdkPackageIsFoundOnlyForItsOwnContractVersion)
{
    const QByteArray iid = TavrixInterface_iid;
    // The contract version is the part of the interface identifier after its last slash, so this
    // test follows the header when the version changes.
    const QByteArray contract = iid.mid(iid.lastIndexOf('/') + 1);
    // Besides the exact version, an unrelated one and the bare major number are requested. For a
    // contract "2.1" the last would be "2", and it must be refused too.
    for (const QByteArray& requested : {contract, QByteArray("0.9"), contract.left(contract.indexOf('.'))}) {
        SCOPED_TRACE(requested.toStdString());
        QTemporaryDir work;
        writeFile(work.filePath("CMakeLists.txt"), "cmake_minimum_required(VERSION 3.25)\nproject(Probe LANGUAGES CXX)\n"
                                                    "find_package(TavrixSDK " + requested + " REQUIRED)\n");
        QByteArray output;
        // The probe project does nothing but look for the package, so configuring it is enough and
        // no build is run.
        const QString failure = runTool(TAVRIX_CMAKE, {"-S", work.path(), "-B", work.filePath("build"), "-DCMAKE_PREFIX_PATH=" + prefix(),
                                                       "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF"}, &output);
        if (requested == contract) {
            EXPECT_EQ(failure, QString());
        } else {
            // CMake lists a configuration file with its version when it found the file but did not
            // accept it. Checking for that text shows that the version was the reason, not a wrong
            // search path.
            EXPECT_TRUE(output.contains("TavrixSDKConfig.cmake, version: " + contract)) << output.toStdString();
        }
    }
}

// What a server installs links no window system: the runner, its hashing library and Scripts.
TEST_F(PackageTest, NothingTheServerPackageInstallsLinksWidgetsOrGui)
{
    QStringList linked;
    // The server root is searched because the other root also holds the window program, which does
    // link these libraries.
    QDirIterator files(serverRoot(), QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString file = files.next();
        // ELF files are known by their first four bytes, whatever their name or mode. The literal
        // is split because E is a hexadecimal digit and would otherwise be read as part of the \x
        // escape.
        if (!readFile(file).startsWith("\x7f" "ELF"))
            continue;
        QByteArray libraries;
        // ldd lists indirect dependencies as well, so a window library pulled in by another
        // library is also caught.
        ASSERT_EQ(runTool(QStringLiteral("ldd"), {file}, &libraries), QString());
        for (const char* gui : {"libQt6Widgets", "libQt6Gui"})
            EXPECT_FALSE(libraries.contains(gui)) << file.toStdString() << " links " << gui << ":\n" << libraries.toStdString();
        linked.append(QFileInfo(file).fileName());
    }
    // QDirIterator promises no order, so the names are sorted; capitals sort first, which puts
    // Scripts.so at the front.
    linked.sort();
    // The exact list shows that the loop really examined the binaries, and a new one in the
    // package has to be added here.
    EXPECT_EQ(linked, (QStringList{"Scripts.so", "libbncsutil.so", "tavrix-headless"}));
}

TEST_F(PackageTest, TheServerPackageAloneRunsTheBundledScriptsPluginAndItsExample)
{
    TestServer server;
    ServerScripts::AcceptLogon(server, 0);
    // The chat line the bot receives is the command itself, so the example script has something to
    // answer.
    ServerScripts::AcceptChat(server, "Alice", "!time");
    TempHome home;
    ASSERT_FALSE(GameFiles::InstallRunnerProfile(home, server.host()).isEmpty());
    ASSERT_TRUE(QDir(home.path()).mkpath("Scripts"));
    // The example is taken from the unpacked package and not from the source tree, so this also
    // tests the copy a user would start from.
    ASSERT_TRUE(QFile::copy(prefix(serverRoot()) + "/share/doc/tavrix-headless/examples/scripts/commands.js",
                            home.path() + "/Scripts/default.js"));

    // This runner comes from the root that holds the headless package alone, so anything it needs
    // from the other two packages would be missing here.
    HeadlessProcess runner(installedRunner(serverRoot()));
    ASSERT_TRUE(runner.start({"--home", home.path(), "--interface", "Scripts"}));
    ASSERT_TRUE(server.waitForPacket(Sid::ChatCommand)) << runner.lines.join('\n').toStdString();
    QByteArray said;
    // The loop keeps the payload of the last chat command received so far.
    for (const TestPacket& packet : server.packets())
        if (packet.id == Sid::ChatCommand)
            said = packet.payload;
    // The rest of the answer depends on the clock, so only its fixed beginning is compared.
    EXPECT_TRUE(said.startsWith("The time is ")) << said.toStdString();
}

} // namespace
