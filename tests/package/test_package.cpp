// The packages as a user gets them: made by CPack from this build, unpacked into a scratch
// root with dpkg -x (nothing on the machine changes) and run from there. The example plug-in
// is built against the unpacked SDK alone and loaded by the unpacked runner.

#include "GameFiles.h"
#include "HeadlessProcess.h"
#include "ServerScripts.h"
#include "TempHome.h"
#include "TestServer.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QProcess>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace {

const QString kVersion = QStringLiteral(TAVRIX_PACKAGE_VERSION);
const QString kProgramDeb = QStringLiteral("tavrix_%1_amd64.deb").arg(kVersion);
const QString kSdkDeb = QStringLiteral("tavrix-dev_%1_all.deb").arg(kVersion);

// Runs a tool to its end; empty when it succeeded, else what went wrong with its output.
QString runTool(const QString& program, const QStringList& arguments, QByteArray* output = nullptr, int timeoutMs = 240000)
{
    QProcess process;
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(program, arguments);
    const bool finished = process.waitForFinished(timeoutMs);
    const QByteArray text = process.readAll();
    if (output)
        *output = text;
    if (finished && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0)
        return {};
    return program + QLatin1Char(' ') + arguments.join(QLatin1Char(' ')) + QStringLiteral(" failed: ")
        + (finished ? QString::fromUtf8(text) : process.errorString());
}

class PackageTest : public ::testing::Test {
protected:
    // Made once for the suite: the packages and the root they are unpacked into.
    static void SetUpTestSuite()
    {
        s_scratch = std::make_unique<QTemporaryDir>();
        s_error = runTool(QStringLiteral(TAVRIX_CPACK), {"--config", TAVRIX_CPACK_CONFIG, "-B", packages()});
        for (const QString& deb : {kProgramDeb, kSdkDeb})
            if (s_error.isEmpty())
                s_error = runTool(QStringLiteral("dpkg"), {"-x", packages() + '/' + deb, root()});
    }
    static void TearDownTestSuite() { s_scratch.reset(); }

    void SetUp() override { ASSERT_TRUE(s_error.isEmpty()) << s_error.toStdString(); }

    static QString packages() { return s_scratch->filePath(QStringLiteral("packages")); }
    static QString root() { return s_scratch->filePath(QStringLiteral("root")); }
    // The installation prefix inside the scratch root.
    static QString prefix() { return root() + QStringLiteral(TAVRIX_INSTALL_PREFIX); }
    static QString installedRunner() { return prefix() + QStringLiteral("/" TAVRIX_INSTALL_BINDIR "/tavrix-headless"); }
    static QByteArray field(const QString& deb, const QString& name)
    {
        QByteArray value;
        EXPECT_EQ(runTool(QStringLiteral("dpkg-deb"), {"-f", packages() + '/' + deb, name}, &value), QString());
        return value.trimmed();
    }

    static inline std::unique_ptr<QTemporaryDir> s_scratch;
    static inline QString s_error;
};

TEST_F(PackageTest, PackagesCarryTheProgramItsLibraryDocumentationAndSdk)
{
    for (const char* file : {TAVRIX_INSTALL_BINDIR "/tavrix-headless", TAVRIX_INSTALL_PRIVATE_LIBDIR "/libbncsutil.so",
                             "lib/systemd/system/tavrix-headless@.service", "lib/systemd/system/tavrix-headless-shard@.service",
                             "share/man/man1/tavrix-headless.1",
                             "share/doc/tavrix/README.md", "share/doc/tavrix/examples/example.ini",
                             "include/tavrix/TavrixPlugin.h", "include/tavrix/InterfaceBase.h",
                             "share/cmake/TavrixSDK/TavrixSDKConfig.cmake", "share/doc/tavrix/sdk-example/ChatLog.cpp"})
        EXPECT_TRUE(QFileInfo::exists(prefix() + '/' + QLatin1String(file))) << file;

    EXPECT_EQ(field(kProgramDeb, "Package"), "tavrix");
    const QByteArray depends = field(kProgramDeb, "Depends");
    for (const char* library : {"libqt6core6", "libqt6network6", "libssl3", "libc6"})
        EXPECT_TRUE(depends.contains(library)) << library << " missing from " << depends.toStdString();
    EXPECT_EQ(field(kSdkDeb, "Depends"), "qt6-base-dev");

    QFile unit(prefix() + QStringLiteral("/lib/systemd/system/tavrix-headless@.service"));
    ASSERT_TRUE(unit.open(QIODevice::ReadOnly));
    const QByteArray text = unit.readAll();
    EXPECT_TRUE(text.contains("ExecStart=" TAVRIX_INSTALL_PREFIX "/" TAVRIX_INSTALL_BINDIR "/tavrix-headless --home %S/tavrix/%i\n"));

    HeadlessProcess help(installedRunner());
    EXPECT_EQ(help.run({"--help"}), 0);
    EXPECT_TRUE(help.lines.join('\n').contains("--interface")) << help.lines.join('\n').toStdString();
}

TEST_F(PackageTest, UnpackedRunnerLogsOnAndTheExamplePluginBuiltAgainstTheUnpackedSdkLogsChat)
{
    QTemporaryDir work;
    QStringList configure = {"-S", TAVRIX_SDK_EXAMPLE, "-B", work.filePath("build"), "-DCMAKE_PREFIX_PATH=" + prefix(),
                             "-DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF", "-DCMAKE_BUILD_TYPE=Release"};
    if (!QStringLiteral(TAVRIX_CXX_LAUNCHER).isEmpty())
        configure << QStringLiteral("-DCMAKE_CXX_COMPILER_LAUNCHER=" TAVRIX_CXX_LAUNCHER);
    ASSERT_EQ(runTool(TAVRIX_CMAKE, configure), QString());
    ASSERT_EQ(runTool(TAVRIX_CMAKE, {"--build", work.filePath("build")}), QString());

    TestServer server;
    ServerScripts::AcceptLogon(server, 0);
    ServerScripts::AcceptChat(server, "Alice", "hello from the server");
    TempHome home;
    ASSERT_TRUE(GameFiles::Install(home.path(), "STAR"));
    ASSERT_TRUE(QDir(home.path()).mkpath("Interfaces"));
    ASSERT_TRUE(QFile::copy(work.filePath("build/ChatLog.so"), home.path() + "/Interfaces/ChatLog.so"));
    const QString profile = home.addProfile("p1", TempHome::Settings{{"Username", "Bot"}, {"Password", "secret"}, {"Server", server.host().toLatin1()},
                                                                     {"Client", "STAR"}, {"Verbyte", "D3"}, {"Channel", "Tavrix"}}
                                                      + GameFiles::KeySettings("STAR"));
    ASSERT_TRUE(QFile::setPermissions(profile, QFile::ReadOwner | QFile::WriteOwner));

    // The unpacked runner finds the unpacked hashing library: nothing else holds one.
    HeadlessProcess runner(installedRunner());
    ASSERT_TRUE(runner.start({"--home", home.path(), "--interface", "ChatLog"}));
    ASSERT_TRUE(runner.waitForLine("p1: #Tavrix (0x00000000) [green]")) << runner.lines.join('\n').toStdString();
    const QString log = home.path() + "/Logs/p1.log";
    ASSERT_TRUE(TestServer::waitFor([&] { return QFileInfo(log).size() > 0; })) << runner.lines.join('\n').toStdString();
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "Alice: hello from the server\n");
}

} // namespace
