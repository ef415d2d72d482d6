// The profile form's checks and writing, without a window: a table of field cases over real
// CD-keys decoded by our hashing library, the game files on disk, and the files written.

#include "ClientFacts.h"
#include "GameFiles.h"
#include "ProfileDraft.h"
#include "TempHome.h"
#include "TestSupport.h"
#include "modIniHandling.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// Keys from the hashing library's vectors, by the product value they decode to.
const QString kStarKey = "2642172381850";             // 0x01
const QString kStarKey2 = "7644803287972";            // 0x02
const QString kW2bnKey = "4TEXVN6N277G2P69";          // 0x04
const QString kD2dvKey = "27FPK9KKFCNDC7T9";          // 0x06
const QString kD2xpKey = "FMWCF4PZFMWCWCWC";          // 0x0A
const QString kWar3Key = "JN2CRKHYPJ9WXV6VDKGPNEWY7B"; // 0x0E
const QString kW3xpKey = "YZJC4G84BVM6RH8XP7BX79CJRP"; // 0x12
// Decodes correctly, so it gets past the mistyped-key check and reaches the one for an unknown
// product.
const QString kOddKey = "9TZY6E8B629D899CYGP6TKVD2G";  // 0x17: no client's

// A draft that passes every check as the client, its game files installed.
ProfileDraft validDraft(const QByteArray& client)
{
    ProfileDraft d;
    d.name = "newbot";
    d.server = "127.0.0.1";
    // Also fills in the version byte, which this helper never sets itself; the tests rely on it
    // being the client's default.
    d.setClient(client);
    d.username = "Deskbot";
    d.password = "secret";
    // Only the two expansion clients that need a second key get one. A client not in the map would
    // get two empty keys, because looking up a missing entry in a const map yields a default
    // value.
    const QMap<QByteArray, QPair<QString, QString>> keys = {{"STAR", {kStarKey, ""}}, {"SEXP", {kStarKey2, ""}}, {"W2BN", {kW2bnKey, ""}},
        {"D2DV", {kD2dvKey, ""}}, {"D2XP", {kD2dvKey, kD2xpKey}}, {"WAR3", {kWar3Key, ""}}, {"W3XP", {kWar3Key, kW3xpKey}}};
    d.cdkey = keys[client].first;
    d.cdkeyEx = keys[client].second;
    return d;
}

// Returns the permission bits alone: a regular file's 0100600 masked with 07777 gives 0600. A file
// that cannot be examined gives 0, so it can never pass for an owner-only file.
unsigned mode(const QString& file)
{
    struct stat info {};
    return ::stat(QFile::encodeName(file).constData(), &info) == 0 ? info.st_mode & 07777 : 0;
}

// Asks every field in turn, as for a new profile, and puts the field's number before its message.
// Comparing the whole list therefore shows both that the expected field complains and that no
// other one does.
QStringList problems(const ProfileDraft& d, const QString& home)
{
    QStringList out;
    for (int field = 0; field < ProfileDraft::FieldCount; ++field) {
        const QString message = d.check(ProfileDraft::Field(field), home, true);
        if (!message.isEmpty())
            out.append(QString::number(field) + ": " + message);
    }
    return out;
}

// Each test gets a fresh home with the game files of every client in place, so a draft is judged
// by its fields alone. If an installation fails in SetUp, the test body does not run.
class ProfileDraftTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const QByteArray& client : GameFiles::Clients())
            ASSERT_TRUE(GameFiles::Install(home.path(), client));
    }
    // Only builds the path, from a name already trimmed; it neither creates the file nor checks
    // for it.
    QString profile(const QString& name) const { return home.path() + "/Profiles/" + name + ".ini"; }

    TempHome home;
};

} // namespace

TEST_F(ProfileDraftTest, EachClientTakesItsOwnKeysPrintedOrPlain)
{
    for (const ClientFacts& facts : kClients) {
        SCOPED_TRACE(facts.client);
        ProfileDraft d = validDraft(facts.client);
        EXPECT_EQ(problems(d, home.path()), QStringList());
        EXPECT_TRUE(d.acceptable(home.path(), true));
        EXPECT_EQ(d.verbyte, QString(facts.verbyte));
        // As printed on the box: groups with dashes or blanks, and lower case.
        d.cdkey = d.cdkey.toLower().insert(4, '-').insert(10, ' ');
        // The second insertion counts the dash made by the first: 2642172381850 becomes
        // \"2642-17238 1850\". The draft holds that text as it is, and the checks must see past
        // the separators and the case.
        EXPECT_EQ(problems(d, home.path()), QStringList());
    }
}

TEST_F(ProfileDraftTest, EachFieldSaysWhatIsWrong)
{
    // Needed by the row that types \"taken \": the name must be trimmed and compared without
    // regard to case to collide with this one.
    home.addProfile("Taken", {});
    struct Case {
        const char* what;
        QByteArray client;
        // A plain function pointer, so the lambdas in the table cannot capture; they reach the
        // sample keys because those are at namespace scope.
        void (*change)(ProfileDraft&);
        ProfileDraft::Field field;
        QString message;
    };
    // Several rows sit just past a limit: 252 letters plus \".ini\" make 256 bytes, one more than
    // common file systems allow in a name, and 16 and 256 characters exceed 15 and 255 by one. The
    // key rows also fix the order of the checks. Length comes first, so a Diablo II key given to
    // WAR3 is reported as too short. A W2BN key has the same 16 characters, so there the same key
    // gets as far as the comparison of products.
    const Case cases[] = {
        {"no name", "STAR", [](ProfileDraft& d) { d.name = "  "; }, ProfileDraft::Name, "Enter a name for the profile."},
        {"a slash", "STAR", [](ProfileDraft& d) { d.name = "a/b"; }, ProfileDraft::Name, "A name cannot hold \"/\" or control characters."},
        {"a control character", "STAR", [](ProfileDraft& d) { d.name = "a\x01"; }, ProfileDraft::Name, "A name cannot hold \"/\" or control characters."},
        {"hidden", "STAR", [](ProfileDraft& d) { d.name = ".bot"; }, ProfileDraft::Name, "A name cannot begin with \".\": the file would be hidden."},
        {"too long", "STAR", [](ProfileDraft& d) { d.name = QString(252, 'n'); }, ProfileDraft::Name, "The name is too long for a file name."},
        {"taken in another case", "STAR", [](ProfileDraft& d) { d.name = "taken "; }, ProfileDraft::Name, "A profile of this name exists."},
        {"no server", "STAR", [](ProfileDraft& d) { d.server = " "; }, ProfileDraft::Server, "Enter the server's host name or address."},
        {"no version byte", "W2BN", [](ProfileDraft& d) { d.verbyte = ""; }, ProfileDraft::Verbyte, "Enter the version byte as one or two hex digits (4F)."},
        {"version byte not hex", "STAR", [](ProfileDraft& d) { d.verbyte = "G1"; }, ProfileDraft::Verbyte, "Enter the version byte as one or two hex digits (D3)."},
        {"no account", "STAR", [](ProfileDraft& d) { d.username = ""; }, ProfileDraft::Username, "Enter the account name."},
        {"account too long", "STAR", [](ProfileDraft& d) { d.username = QString(16, 'u'); }, ProfileDraft::Username, "An account name has at most 15 characters."},
        {"account with a tab", "STAR", [](ProfileDraft& d) { d.username = "a\tb"; }, ProfileDraft::Username, "Control characters cannot be stored."},
        {"no password", "STAR", [](ProfileDraft& d) { d.password = ""; }, ProfileDraft::Password, "Enter the account's password."},
        {"password ending in a blank", "STAR", [](ProfileDraft& d) { d.password = "secret "; }, ProfileDraft::Password, "A password cannot begin or end with a blank."},
        {"no key", "SEXP", [](ProfileDraft& d) { d.cdkey = "- -"; }, ProfileDraft::Cdkey, "Enter the StarCraft CD-key."},
        {"key a digit short", "STAR", [](ProfileDraft& d) { d.cdkey = "264217238185"; }, ProfileDraft::Cdkey, "A StarCraft CD-key has 13 characters; this one has 12."},
        {"key of another length", "WAR3", [](ProfileDraft& d) { d.cdkey = kD2dvKey; }, ProfileDraft::Cdkey, "A WarCraft III: Reign of Chaos CD-key has 26 characters; this one has 16."},
        {"wrong check digit", "STAR", [](ProfileDraft& d) { d.cdkey = "2642172381851"; }, ProfileDraft::Cdkey, "This is no valid CD-key: a character is mistyped."},
        {"a letter in a 16-character key", "D2DV", [](ProfileDraft& d) { d.cdkey = "27FRK9KKFCNDC7T9"; }, ProfileDraft::Cdkey, "This is no valid CD-key: a character is mistyped."},
        {"another game's key", "W2BN", [](ProfileDraft& d) { d.cdkey = kD2dvKey; }, ProfileDraft::Cdkey, "This is a Diablo II CD-key, not a WarCraft II: Battle.net Edition one."},
        {"the expansion's key first", "D2XP", [](ProfileDraft& d) { d.cdkey = kD2xpKey; }, ProfileDraft::Cdkey, "This is a Diablo II: Lord of Destruction CD-key, not a Diablo II one."},
        {"a key of no known game", "WAR3", [](ProfileDraft& d) { d.cdkey = kOddKey; }, ProfileDraft::Cdkey, "This CD-key is of no game Tavrix knows (product 0x17)."},
        {"no expansion key", "D2XP", [](ProfileDraft& d) { d.cdkeyEx = ""; }, ProfileDraft::CdkeyEx, "Enter the Diablo II: Lord of Destruction CD-key."},
        {"the original's key twice", "W3XP", [](ProfileDraft& d) { d.cdkeyEx = kWar3Key; }, ProfileDraft::CdkeyEx, "This is a WarCraft III: Reign of Chaos CD-key, not a WarCraft III: The Frozen Throne one."},
        {"channel with a line break", "STAR", [](ProfileDraft& d) { d.channel = "a\nb"; }, ProfileDraft::Channel, "Control characters cannot be stored."},
        {"proxy too long", "STAR", [](ProfileDraft& d) { d.proxy = QString(256, '1'); }, ProfileDraft::Proxy, "At most 255 bytes can be stored."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new valid draft for each row, so that one row's damage cannot carry over into the
        // next.
        ProfileDraft d = validDraft(c.client);
        c.change(d);
        EXPECT_EQ(problems(d, home.path()), QStringList(QString::number(c.field) + ": " + c.message)) << "that field's message alone";
        EXPECT_FALSE(d.acceptable(home.path(), true));
    }

    // A one-key client does not look at the expansion key; an existing profile keeps its name.
    ProfileDraft d = validDraft("STAR");
    d.cdkeyEx = "junk";
    d.name = "Taken";
    EXPECT_TRUE(d.check(ProfileDraft::CdkeyEx, home.path(), true).isEmpty());
    // False stands for a profile that already exists: \"Taken\" would be refused as a new name,
    // yet is accepted here. The junk expansion key does not stand in the way either.
    EXPECT_TRUE(d.acceptable(home.path(), false));
}

TEST_F(ProfileDraftTest, GameFilesListWhatIsMissingAndTheProgramsVersion)
{
    // A separate home, because the fixture's already holds every client's files and nothing would
    // be missing there.
    QTemporaryDir bare;
    const QString binaries = bare.path() + "/Binaries/";
    ProfileDraft::GameFiles files = ProfileDraft::FindGameFiles(bare.path(), "W3XP");
    // The expansion has no folder of its own: W3XP looks in WAR3, just as SEXP looks in STAR
    // below.
    EXPECT_EQ(files.folder, bare.path() + "/Binaries/WAR3");
    EXPECT_EQ(files.text(), "Missing under " + binaries + ":\nWAR3/War3.exe, WAR3/Storm.dll, WAR3/Game.dll.");

    ASSERT_TRUE(GameFiles::Install(bare.path(), "STAR"));
    ASSERT_TRUE(QFile::remove(binaries + "STAR/Storm.dll"));
    EXPECT_EQ(ProfileDraft::FindGameFiles(bare.path(), "SEXP").problem(), "Missing under " + binaries + ":\nSTAR/Storm.dll.");

    // Installing again puts back the library removed above.
    ASSERT_TRUE(GameFiles::Install(bare.path(), "STAR"));
    files = ProfileDraft::FindGameFiles(bare.path(), "STAR");
    // An empty problem means the files can be used, while the display text still has something to
    // say in that case.
    EXPECT_EQ(files.problem(), "");
    EXPECT_EQ(files.text(), "Found; StarCraft.exe is version 1.16.1.1.");

    // A program without a version resource fails the version check: the logon cannot use it.
    writeFile(binaries + "STAR/StarCraft.exe", QByteArray(2048, 'x'));
    EXPECT_EQ(ProfileDraft::FindGameFiles(bare.path(), "STAR").problem(), "StarCraft.exe has no readable version information.");
    // Every field of this draft is valid, so the refusal comes from the game files alone. Having
    // all the files present is not enough.
    ProfileDraft d = validDraft("STAR");
    EXPECT_FALSE(d.acceptable(bare.path(), true));
}

TEST_F(ProfileDraftTest, ANewProfileIsTheExampleFilledInOwnerOnlyAndReadsBackAsTyped)
{
    ProfileDraft d = validDraft("D2XP");
    d.name = " first bot ";
    d.cdkey = "27fp-k9kk-fcnd-c7t9";
    // Values the reader would change unless written with care: its own quotes, other bytes.
    d.password = "\"quoted\"";
    d.channel = " Clan Tävrix ";
    d.proxied = true;
    d.proxy = "192.0.2.1:1080";
    d.queue = true;
    QString error;
    ASSERT_TRUE(d.Create(home.path(), &error)) << error.toStdString();

    const QString file = profile("first bot");
    // Hidden files are listed too, so a temporary file with a leading dot would show up here.
    EXPECT_EQ(QDir(home.path() + "/Profiles").entryList(QDir::Files | QDir::Hidden), QStringList({"first bot.ini"})) << "no temporary file stays";
    EXPECT_EQ(mode(file), 0600u);

    const ProfileDraft back = ProfileDraft::Read(file);
    EXPECT_EQ(back.name, "first bot");
    EXPECT_EQ(back.password, "\"quoted\"");
    // The channel loses its outer blanks on the way to the file. A password is not trimmed like
    // this: the check refuses outer blanks instead, since they could be part of it.
    EXPECT_EQ(back.channel, "Clan Tävrix");
    // Stored in plain form, in capitals and without dashes, although it was typed in lower case
    // with them.
    EXPECT_EQ(back.cdkey, kD2dvKey);
    EXPECT_EQ(back.cdkeyEx, kD2xpKey);
    EXPECT_EQ(back.verbyte, "0E");
    EXPECT_EQ(back.client, "D2XP");
    EXPECT_TRUE(back.proxied && back.queue && !back.reconnect);
    EXPECT_EQ(back.proxy, "192.0.2.1:1080");
    // The example's explanations and its other settings come along.
    const QByteArray text = readFile(file);
    EXPECT_TRUE(text.contains("; Account name on the server: 1 to 15 characters.\r\nUsername=Deskbot\r\n")) << text.toStdString();
    // The draft was given no value for this setting or the next; both come from the example file.
    EXPECT_EQ(modIniHandling::ReadIni(file, "Options", "Caching"), "1");
    EXPECT_EQ(modIniHandling::ReadIni(file, "Login", "SocksVer"), "5");
}

TEST_F(ProfileDraftTest, ANewProfileNeverReplacesAFileThatAppearedMeanwhile)
{
    const ProfileDraft d = validDraft("STAR");
    // The name is free at this moment, but the check is only a snapshot. The file written next
    // takes the name, so Create itself has to refuse to overwrite it.
    ASSERT_TRUE(d.check(ProfileDraft::Name, home.path(), true).isEmpty());
    writeFile(profile("newbot"), "[Login]\r\nUsername=other\r\n");
    QString error;
    EXPECT_FALSE(d.Create(home.path(), &error));
    EXPECT_EQ(error, "Cannot create " + profile("newbot") + ": File exists");
    EXPECT_EQ(readFile(profile("newbot")), "[Login]\r\nUsername=other\r\n");
    EXPECT_EQ(QDir(home.path() + "/Profiles").entryList(QDir::Files | QDir::Hidden), QStringList({"newbot.ini"}));
}

TEST_F(ProfileDraftTest, AnEditWritesOnlyWhatChangedKeepsTheRestAndMakesTheFileOwnerOnly)
{
    // Holds what an edit could easily spoil: a user's comments, a key the form does not show, the
    // client in lower case and another program part's section. Verbyte and the Options section are
    // absent on purpose.
    const QByteArray before = "; my notes\r\n[Login]\r\nUsername=old\r\n; keep this\r\nPassword=pw\r\nEmail=me@example.org\r\n"
                              "Client=star\r\nCdkey=" + kStarKey.toLatin1() + "\r\nServer=127.0.0.1\r\n\r\n[Murmex]\r\nLock Chat=1\r\n";
    const QString file = profile("main");
    writeFile(file, before);
    // Starts at 0644, so the 0600 expected after the update shows that the permissions were
    // tightened and not just kept.
    ASSERT_TRUE(QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
    const ProfileDraft original = ProfileDraft::Read(file);
    EXPECT_EQ(original.client, "STAR");
    // A missing version byte reads as empty and is not replaced by the client's default, so the
    // edit does not add a line for it.
    EXPECT_EQ(original.verbyte, "");

    ProfileDraft d = original;
    d.username = "new";
    d.reconnect = true;
    // Meanwhile the bot takes up a new password: the form did not change it, so it stays.
    ASSERT_TRUE(modIniHandling::WriteIni(file, "Login", "Password", QByteArray("changed")));
    QString error;
    // Takes the draft as first read along with the edited one, and writes just the fields in which
    // the two differ. Both hold the password \"pw\", so the \"changed\" now in the file survives.
    ASSERT_TRUE(d.Update(file, original, &error)) << error.toStdString();

    // The missing section goes to the end of the file.
    QByteArray expected = before;
    // The client stays \"star\" in the file although it reads as \"STAR\": both drafts hold the
    // same value, so its line is left alone.
    expected.replace("Username=old", "Username=new").replace("Password=pw", "Password=changed");
    expected += "[Options]\r\nReconnect=1\r\n";
    EXPECT_EQ(readFile(file), expected);
    EXPECT_EQ(mode(file), 0600u);

    ASSERT_TRUE(QFile::remove(file));
    // An update never creates the file again, so a profile deleted while its form was open stays
    // deleted.
    EXPECT_FALSE(d.Update(file, original, &error));
    EXPECT_EQ(error, "Cannot write " + file + ": the profile no longer exists");
    EXPECT_FALSE(QFile::exists(file));
}
