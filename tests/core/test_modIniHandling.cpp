/*
 * Pins down, byte for byte, how ReadIni, WriteIni and EditIni treat profile text, using real files
 * at the paths the SettingsTest fixture hands out. The table-driven tests write a starting text
 * with writeRaw, make one call and compare both the value returned and the bytes left in the file.
 * Single tests then cover what a table row cannot show: creation and mode of a file, writes that
 * change nothing, refused names and values, and lists of edits applied all or none. Another group
 * edits the file from a separate process between two reads and then sets its modification time by
 * hand, so that an outdated reading kept from the first read would be caught.
 */
#include "CaseName.h"
#include "SettingsTestSupport.h"

#include "FileStamp.h"
#include "modIniHandling.h"

#include <QtCore/QDir>
#include <QtCore/QProcess>

#include <ctime>
#include <fcntl.h>
#include <sys/stat.h>

namespace {

using modIniHandling::ReadIni;
using modIniHandling::WriteIni;

// One row is a whole file and one lookup in it. section and key are what the caller asks for, so
// their spelling may differ from the file's. An empty expected stands for an absent key as well as
// for an empty value, because ReadIni answers both alike.
struct ReadCase {
    const char* name;
    QByteArray file;
    QByteArray section;
    QByteArray key;
    QByteArray expected;
};

// GoogleTest finds this overload through the namespace of ReadCase and prints the row's name in a
// failure. Without it the row would be printed as the raw bytes of the struct.
void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

// SettingsTest already brings the testing::Test base, so only the parameter interface is added.
// Deriving from TestWithParam instead would bring in that base a second time.
class IniReadCases : public SettingsTest, public ::testing::WithParamInterface<ReadCase> {};

TEST_P(IniReadCases, Reads)
{
    const ReadCase& c = GetParam();
    // The text goes to disk untouched, so mixed line ends, NUL bytes and a missing last line end
    // reach the parser just as the row spells them.
    writeRaw("p.ini", c.file);
    EXPECT_EQ(ReadIni(path("p.ini"), c.section, c.key), c.expected);
    EXPECT_EQ(readRaw("p.ini"), c.file) << "a read must not change the file";
}

// The 255 bytes that are kept differ from the 45 that are dropped. A cut one byte early gives a
// shorter string, and a cut one byte late ends in "b", so either mistake shows.
const QByteArray kLong300 = QByteArray(255, 'a') + QByteArray(45, 'b');

// Where two rules meet, a row fixes their order. The quoted long value has 302 bytes: its quotes
// go first and then 255 letters are kept, while cutting first would leave the opening quote and
// 254 letters. In "ab ", NUL, "cd" the cut at the NUL leaves "ab ", and only then is the blank
// trimmed. A lookup stays in the first section of a name, even if the key is found only in a later
// one.
INSTANTIATE_TEST_SUITE_P(Profile, IniReadCases, ::testing::Values(
    ReadCase{"plain", "[Login]\r\nUsername=bob\r\n", "Login", "Username", "bob"},
    ReadCase{"names ignore case", "[LOGIN]\r\nuSeRnAmE=bob\r\n", "login", "USERNAME", "bob"},
    ReadCase{"blanks around", "[Login]\r\n  Username \t=   bob  \t\r\n", "Login", "Username", "bob"},
    ReadCase{"section line with blanks", "  [ Login ]  \r\nUsername=bob\r\n", "Login", "Username", "bob"},
    ReadCase{"double quotes", "[Login]\r\nUsername=\"bob\"\r\n", "Login", "Username", "bob"},
    ReadCase{"quoted spaces are trimmed", "[Login]\r\nUsername=\"  bob  \"\r\n", "Login", "Username", "bob"},
    ReadCase{"single quotes", "[Login]\r\nUsername='bob'\r\n", "Login", "Username", "bob"},
    ReadCase{"unpaired quotes stay", "[Login]\r\nUsername=\"bob'\r\n", "Login", "Username", "\"bob'"},
    ReadCase{"lone quote stays", "[Login]\r\nUsername=\"\r\n", "Login", "Username", "\""},
    ReadCase{"empty quotes", "[Login]\r\nUsername=\"\"\r\n", "Login", "Username", ""},
    ReadCase{"value holds =", "[Login]\r\nProxy=a=b\r\n", "Login", "Proxy", "a=b"},
    ReadCase{"first key wins", "[Login]\r\nUsername=a\r\nusername=b\r\n", "Login", "Username", "a"},
    ReadCase{"first section wins", "[Login]\r\nUsername=a\r\n[login]\r\nPassword=p\r\n", "Login", "Password", ""},
    ReadCase{"other section's key unseen", "[Other]\r\nUsername=x\r\n[Login]\r\n", "Login", "Username", ""},
    ReadCase{"key before any section unseen", "Username=x\r\n[Login]\r\n", "Login", "Username", ""},
    ReadCase{"missing section", "[Options]\r\nUdp=1\r\n", "Login", "Username", ""},
    ReadCase{"missing key", "[Login]\r\nUser=x\r\n", "Login", "Username", ""},
    ReadCase{"comment lines ignored", "[Login]\r\n;Username=x\r\n# note\r\nUsername=y\r\n", "Login", "Username", "y"},
    ReadCase{"bare LF lines", "[Login]\nUsername=bob\nPassword=pw\n", "Login", "Password", "pw"},
    ReadCase{"last line without line end", "[Login]\r\nUsername=bob", "Login", "Username", "bob"},
    ReadCase{"UTF-8 mark before first section", "\xEF\xBB\xBF[Login]\r\nUsername=bob\r\n", "Login", "Username", "bob"},
    ReadCase{"cut after 255 characters", "[Login]\r\nChannel=" + kLong300 + "\r\n", "Login", "Channel", QByteArray(255, 'a')},
    ReadCase{"quotes go before the cut", "[Login]\r\nChannel=\"" + kLong300 + "\"\r\n", "Login", "Channel", QByteArray(255, 'a')},
    ReadCase{"cut at NUL then trimmed", QByteArray("[Login]\r\nUsername=ab ") + '\0' + "cd\r\n", "Login", "Username", "ab"},
    ReadCase{"8-bit bytes kept", "[Login]\r\nChannel=Cl\xE4n \xFF\x80\r\n", "Login", "Channel", "Cl\xE4n \xFF\x80"},
    ReadCase{"8-bit names match bytewise", "[M\xFCrmex]\r\nK=v\r\n", "M\xFCrmex", "k", "v"}),
    NamedCase());

// Files whose content is no profile at all still read without fault.
INSTANTIATE_TEST_SUITE_P(Hostile, IniReadCases, ::testing::Values(
    ReadCase{"empty file", "", "Login", "Username", ""},
    ReadCase{"only line ends", "\r\n\n\r\r\n", "Login", "Username", ""},
    ReadCase{"binary garbage", QByteArray("\0\xFF[\0]=\r\0=\n[", 11), "Login", "Username", ""},
    ReadCase{"brackets only", "[]\r\n=x\r\n[\r\n]\r\n", "", "", ""},
    ReadCase{"key with empty name unseen", "[Login]\r\n=x\r\n", "Login", "", ""},
    ReadCase{"very long line", "[Login]\r\nUsername=" + QByteArray(1 << 20, 'x'), "Login", "Username", QByteArray(255, 'x')}),
    NamedCase());

// One row is a single edit with the complete text before and after it. A value of nullopt removes
// the key, while an empty array keeps the line as "key=". ReadIni returns empty for both, so only
// the comparison with after can tell them apart.
struct WriteCase {
    const char* name;
    QByteArray before;
    QByteArray section;
    QByteArray key;
    std::optional<QByteArray> value;
    QByteArray after;
};

void PrintTo(const WriteCase& c, std::ostream* os) { *os << c.name; }

class IniWriteCases : public SettingsTest, public ::testing::WithParamInterface<WriteCase> {};

TEST_P(IniWriteCases, Writes)
{
    const WriteCase& c = GetParam();
    writeRaw("p.ini", c.before);
    QString error;
    // Asserted rather than expected, because comparing the file after a failed write would only
    // add noise; the error text says why it failed.
    ASSERT_TRUE(WriteIni(path("p.ini"), c.section, c.key, c.value, &error)) << error.toStdString();
    // The whole text is compared, so lines the edit does not concern must keep their order,
    // spelling and line ends.
    EXPECT_EQ(readRaw("p.ini"), c.after);
    // A removed key must read as empty, hence the value_or. This also catches a removal that stops
    // at the first of two equal keys, since the read would then find the second.
    EXPECT_EQ(ReadIni(path("p.ini"), c.section, c.key), c.value.value_or(QByteArray()));
}

// A replacement keeps everything up to the old value and drops the blanks after it, so "  USERNAME
// = old  " becomes "  USERNAME = new". It touches the first matching key only, while a removal
// takes every match in the section. A new key goes behind the section's last line that is not
// blank; if that line has no line end, it gets one first, so "A=1" at the end of the file does not
// run into "B=2".
INSTANTIATE_TEST_SUITE_P(Profile, IniWriteCases, ::testing::Values(
    WriteCase{"replace in place", "[Login]\r\nUsername=old\r\nPassword=p\r\n", "Login", "Username", "new",
              "[Login]\r\nUsername=new\r\nPassword=p\r\n"},
    WriteCase{"replace keeps the line's layout and spelling", "[login]\r\n  USERNAME = old  \r\nX=1\r\n", "Login", "Username", "new",
              "[login]\r\n  USERNAME = new\r\nX=1\r\n"},
    WriteCase{"replace the first of two keys", "[Login]\r\nA=1\r\nA=2\r\n", "Login", "A", "9", "[Login]\r\nA=9\r\nA=2\r\n"},
    WriteCase{"empty value writes key=", "[Login]\r\nA=1\r\n", "Login", "A", QByteArray(""), "[Login]\r\nA=\r\n"},
    WriteCase{"append after the section's last line, before blank lines", "[Login]\r\nA=1\r\n\r\n[Options]\r\nUdp=1\r\n",
              "Login", "B", "2", "[Login]\r\nA=1\r\nB=2\r\n\r\n[Options]\r\nUdp=1\r\n"},
    WriteCase{"append to a section ending the file without line end", "[Login]\r\nA=1", "login", "B", "2",
              "[Login]\r\nA=1\r\nB=2\r\n"},
    WriteCase{"append to an empty section", "[Login]\r\n[Options]\r\n", "Login", "B", "2", "[Login]\r\nB=2\r\n[Options]\r\n"},
    WriteCase{"append to the first of two sections", "[Login]\r\nA=1\r\n[Login]\r\nB=1\r\n", "Login", "B", "2",
              "[Login]\r\nA=1\r\nB=2\r\n[Login]\r\nB=1\r\n"},
    WriteCase{"append section at the end of the file", "; mine\r\n[Options]\r\nUdp=1", "Login", "Channel", "Op x",
              "; mine\r\n[Options]\r\nUdp=1\r\n[Login]\r\nChannel=Op x\r\n"},
    WriteCase{"section into an empty file", "", "Murmex", "Font", "Arial", "[Murmex]\r\nFont=Arial\r\n"},
    WriteCase{"remove the key's line", "[Login]\r\nNewPassword=X\r\nPassword=p\r\n", "Login", "NewPassword", std::nullopt,
              "[Login]\r\nPassword=p\r\n"},
    WriteCase{"remove every line of a key written twice", "[Login]\r\nNewPassword=X\r\nA=1\r\nnewpassword=Y\r\n[Options]\r\nNewPassword=Z\r\n",
              "Login", "NewPassword", std::nullopt, "[Login]\r\nA=1\r\n[Options]\r\nNewPassword=Z\r\n"},
    WriteCase{"remove the last line without line end", "[Login]\r\nA=1\r\nB=2", "Login", "B", std::nullopt, "[Login]\r\nA=1\r\n"},
    WriteCase{"remove a missing key changes nothing", "[Login]\r\nA=1", "Login", "B", std::nullopt, "[Login]\r\nA=1"},
    WriteCase{"remove from a missing section changes nothing", "x\r\n", "Login", "B", std::nullopt, "x\r\n"},
    WriteCase{"LF file keeps its lines, new ones get CR LF", "[Login]\nA=1\n", "Login", "B", "2", "[Login]\nA=1\nB=2\r\n"},
    WriteCase{"LF file replace", "[Login]\nA=1\nB=1\n", "Login", "A", "9", "[Login]\nA=9\nB=1\n"},
    WriteCase{"UTF-8 mark kept", "\xEF\xBB\xBF[Login]\r\nA=1\r\n", "Login", "A", "2", "\xEF\xBB\xBF[Login]\r\nA=2\r\n"},
    WriteCase{"8-bit value", "[Login]\r\n", "Login", "Channel", "Cl\xE4n\xFF", "[Login]\r\nChannel=Cl\xE4n\xFF\r\n"}),
    NamedCase());

TEST_F(SettingsTest, MissingFileIsCreatedEmptyByReadAndWrite)
{
    EXPECT_EQ(ReadIni(path("gone.ini"), "Login", "Client"), QByteArray());
    EXPECT_EQ(readRaw("gone.ini"), QByteArray());
    // Access is for the owner alone. The mode is checked after a read and again after a write,
    // since either call may be the one that creates the file.
    EXPECT_EQ(mode(path("gone.ini")), 0600);

    ASSERT_TRUE(WriteIni(path("new.ini"), "Login", "Username", QByteArray("bob")));
    EXPECT_EQ(readRaw("new.ini"), QByteArray("[Login]\r\nUsername=bob\r\n"));
    EXPECT_EQ(mode(path("new.ini")), 0600);

    // Removing from a file that does not exist succeeds and creates it empty, without a section
    // header for the key that was not there.
    ASSERT_TRUE(WriteIni(path("removed.ini"), "Login", "Username", std::nullopt));
    EXPECT_EQ(readRaw("removed.ini"), QByteArray());
}

TEST_F(SettingsTest, EveryReadSeesTheFileAsItIsNow)
{
    writeRaw("p.ini", "[Login]\r\nServer=a.example\r\n");
    EXPECT_EQ(ReadIni(path("p.ini"), "Login", "Server"), QByteArray("a.example"));
    // Both texts have the same length, so a reading kept on the strength of the file size alone
    // would still return the first server.
    writeRaw("p.ini", "[Login]\r\nServer=b.example\r\n");
    EXPECT_EQ(ReadIni(path("p.ini"), "Login", "Server"), QByteArray("b.example"));
}

TEST_F(SettingsTest, WriteKeepsTheFileMode)
{
    writeRaw("p.ini", "[Login]\r\nA=1\r\n");
    // These flags make 0640, which differs from the 0600 of a newly created file. A write that
    // replaced the file without carrying its mode over would therefore be noticed.
    ASSERT_TRUE(QFile::setPermissions(path("p.ini"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    ASSERT_TRUE(WriteIni(path("p.ini"), "Login", "A", QByteArray("2")));
    EXPECT_EQ(mode(path("p.ini")), 0640);
}

TEST_F(SettingsTest, WritingTheValueTheFileHoldsLeavesTheFileAlone)
{
    writeRaw("p.ini", "[Login]\r\nPassword=secret\r\n");
    const QByteArray file = QFile::encodeName(path("p.ini"));
    const std::optional<FileStamp> before = FileStamp::ofPath(file);
    ASSERT_TRUE(WriteIni(path("p.ini"), "Login", "Password", QByteArray("secret")));
    // Comparing the contents would not be enough here, as rewriting the same bytes gives the same
    // text. The stamp shows whether the file was touched at all.
    EXPECT_EQ(FileStamp::ofPath(file), before);
    ASSERT_TRUE(WriteIni(path("p.ini"), "Login", "Password", QByteArray("other")));
    // The counterpart to the check above: a real change must alter the stamp, or its staying equal
    // before would prove nothing.
    EXPECT_NE(FileStamp::ofPath(file), before);
    EXPECT_EQ(readRaw("p.ini"), QByteArray("[Login]\r\nPassword=other\r\n"));
}

TEST_F(SettingsTest, EveryByteValueSurvivesAWriteAndARead)
{
    QByteArray all;
    // NUL is left out because a value is cut there, and CR and LF because they would end the line.
    for (int b = 1; b < 256; ++b) {
        if (b != '\r' && b != '\n')
            all.append(static_cast<char>(b));
    }
    const QByteArray value = "x" + all + "x"; // blanks at the ends would be trimmed
    // The loop leaves 253 byte values, and the two guards make 255, just the length that a read
    // returns whole. One more byte and the last guard would be cut off.
    ASSERT_LE(value.size(), 255);
    ASSERT_TRUE(WriteIni(path("p.ini"), "Login", "Password", value));
    EXPECT_EQ(ReadIni(path("p.ini"), "Login", "Password"), value);
}

TEST_F(SettingsTest, UnusableProfilePathReadsEmptyAndWritesFailClearly)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("dir.ini"));
    // The three paths are a file in a directory that does not exist, a directory in the place of
    // the file, and a null string.
    for (const QString& bad : {path("missing/p.ini"), path("dir.ini"), QString()}) {
        SCOPED_TRACE(bad.toStdString());
        EXPECT_EQ(ReadIni(bad, "Login", "Username"), QByteArray());
        QString error;
        EXPECT_FALSE(WriteIni(bad, "Login", "Password", QByteArray("hunter2"), &error));
        EXPECT_TRUE(error.startsWith("Cannot ")) << error.toStdString();
        EXPECT_TRUE(error.contains(bad)) << error.toStdString();
        // The message may name the file but must not repeat the value, which for this key is a
        // password.
        EXPECT_FALSE(error.contains("hunter2"));
        EXPECT_FALSE(WriteIni(bad, "Login", "Password", std::nullopt));
    }
    // The failed calls leave the disk as it was: no parent directory was made for the first path,
    // and the directory was not replaced by a file.
    EXPECT_FALSE(QFileInfo::exists(path("missing")));
    EXPECT_TRUE(QFileInfo(path("dir.ini")).isDir());
}

TEST_F(SettingsTest, WritesThatWouldBreakTheFileAreRefused)
{
    const QByteArray before = "[Login]\r\nPassword=old\r\n";
    writeRaw("p.ini", before);
    struct Bad {
        QByteArray section, key, value;
    };
    // Each row would change how the file is parsed. "Pass=word" would read back as key "Pass" with
    // value "word=s3cr3t", and a key of blanks trims to an empty name. The last row has no line
    // break or "=" in it, but joined it gives " [Opt=ions]", which a reader would take for a
    // section line.
    for (const Bad& bad : {Bad{"Login", "Password", "new\r\n[Login]\r\nPassword=x"}, Bad{"Login", "Password", "a\nb"},
                           Bad{"Login", "Pass=word", "s3cr3t"}, Bad{"Login", "", "s3cr3t"}, Bad{"Login", "  ", "s3cr3t"},
                           Bad{"Log\nin", "Password", "s3cr3t"}, Bad{"Login", " [Opt", "ions]"}}) {
        QString error;
        EXPECT_FALSE(WriteIni(path("p.ini"), bad.section, bad.key, bad.value, &error));
        EXPECT_TRUE(error.startsWith("Cannot write " + path("p.ini") + ": ")) << error.toStdString();
        EXPECT_FALSE(error.contains(QString::fromLatin1(bad.value))) << error.toStdString();
    }
    // One check after the loop is enough, because any write let through would have altered this
    // text.
    EXPECT_EQ(readRaw("p.ini"), before);
}

TEST_F(SettingsTest, SeveralEditsAreMadeInOrderAllOrNone)
{
    using modIniHandling::IniEdit;
    const QByteArray before = "; notes\r\n[Login]\r\nUsername=a\r\nPassword=p\r\n\r\n[Murmex]\r\nLock Chat=1\r\n";
    // Each edit sees the result of those before it. Removing Password leaves Username as the last
    // line of [Login], so Server lands right behind it and before the blank line. Queue is first
    // added together with its section and then replaced, which leaves one line with 0.
    const QList<IniEdit> edits = {{"Login", "Username", QByteArray("b")}, {"Login", "Password", std::nullopt},
                                  {"Options", "Queue", QByteArray("1")}, {"login", "Server", QByteArray("s")}, {"Options", "Queue", QByteArray("0")}};
    const QByteArray expected = "; notes\r\n[Login]\r\nUsername=b\r\nServer=s\r\n\r\n[Murmex]\r\nLock Chat=1\r\n[Options]\r\nQueue=0\r\n";
    writeRaw("p.ini", before);
    QString error;
    ASSERT_TRUE(WriteIni(path("p.ini"), edits, &error)) << error.toStdString();
    EXPECT_EQ(readRaw("p.ini"), expected);
    EXPECT_EQ(ReadIni(path("p.ini"), "Options", "Queue"), "0");
    // The same changes to a text not yet written.
    EXPECT_EQ(modIniHandling::EditIni(before, edits), expected);

    // One refused change: the file stays whole and nothing is made of the others.
    const QList<IniEdit> refused = {{"Login", "Username", QByteArray("c")}, {"Login", "Bad=key", QByteArray("x")}};
    // The first edit of the list is valid on its own, so an untouched file shows that nothing is
    // saved until all edits have been accepted.
    EXPECT_FALSE(WriteIni(path("p.ini"), refused, &error));
    EXPECT_EQ(error, "Cannot write " + path("p.ini") + ": the key name holds a line break or \"=\"");
    EXPECT_EQ(readRaw("p.ini"), expected);
    EXPECT_FALSE(modIniHandling::EditIni(before, refused, &error).has_value());
    // EditIni works on text and knows no file, so it gives the bare reason; WriteIni puts the path
    // in front of it.
    EXPECT_EQ(error, "the key name holds a line break or \"=\"");
}

// Edits made between two reads by another process, the way an editor or a script makes them.
struct OutsideEdit {
    const char* name;
    QByteArray content;    // after the edit; the content before is "[Login]\r\nServer=a.example\r\n"
    bool replacesFile;     // written to a new file renamed over the old one (a new inode)
    bool timeAhead;        // before the first read, the file's time was set an hour ahead instead of long ago
    qint64 timeChangeNs;   // then set to the time before the edit plus this
};

void PrintTo(const OutsideEdit& c, std::ostream* os) { *os << c.name; }

// The edit runs in a shell, so nothing in the test process can learn of it except by looking at
// the file. The time is set separately, because the time left by the edit itself would differ and
// hide which other property the reader noticed.
class OutsideEdits : public SettingsTest, public ::testing::WithParamInterface<OutsideEdit> {
protected:
    timespec modified(const QString& file) const
    {
        struct stat st {};
        // A function that returns a value cannot use ASSERT. If stat fails, the test is marked as
        // failed and the zeroed struct is returned.
        EXPECT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
        return st.st_mtim;
    }
    void setModified(const QString& file, timespec time) const
    {
        const timespec times[2] = {time, time};
        // A failing ASSERT leaves only this helper, so the calling test still runs on.
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    }
    void editElsewhere(const QString& file, const QByteArray& content, bool replace) const
    {
        // Redirecting to "$2" rewrites the existing file in place, while the mv form renames a new
        // file over it and so gives the path another inode. The printf format %s copies the
        // content without interpreting backslashes or percent signs in it.
        const QString script = replace ? QStringLiteral("printf %s \"$1\" > \"$2.new\" && mv \"$2.new\" \"$2\"")
                                       : QStringLiteral("printf %s \"$1\" > \"$2\"");
        // The second "sh" becomes $0, so content and path arrive as $1 and $2 and are never parsed
        // as script. The call returns when the shell has ended, so the edit is complete by then.
        ASSERT_EQ(QProcess::execute("sh", {"-c", script, "sh", QString::fromLatin1(content), file}), 0);
    }
};

TEST_P(OutsideEdits, AreSeenByTheNextRead)
{
    const OutsideEdit& c = GetParam();
    const QString file = path("p.ini");
    writeRaw("p.ini", "[Login]\r\nServer=a.example\r\n");
    // The time must be set before the first read, whose result is the one that might be kept. The
    // nanosecond part leaves room to add one without carrying into the seconds.
    setModified(file, {c.timeAhead ? time(nullptr) + 3600 : 1600000000, 100000000});
    // Read back from the file instead of reusing the value above, since a file system may store
    // times more coarsely than they are given.
    const timespec before = modified(file);
    ASSERT_EQ(ReadIni(file, "Login", "Server"), QByteArray("a.example"));

    editElsewhere(file, c.content, c.replacesFile);
    // Overrides the time the edit left behind. With a change of 0 the file shows exactly the time
    // it had at the first read.
    setModified(file, {before.tv_sec, before.tv_nsec + c.timeChangeNs});
    // The expected value is the text after the first "=" without the closing CR LF, so
    // "Server=bb.example" gives "bb.example".
    EXPECT_EQ(ReadIni(file, "Login", "Server"), c.content.sliced(c.content.indexOf('=') + 1).chopped(2));
    EXPECT_EQ(ReadIni(file, "Login", "Server"), ReadIni(file, "login", "server")) << "a second read agrees";
}

// Among size, inode and modification time, each of the first three rows leaves one difference to
// notice. The last row leaves none, so it passes only if the first reading was not used again.
INSTANTIATE_TEST_SUITE_P(Profile, OutsideEdits, ::testing::Values(
    OutsideEdit{"same size and second, time one nanosecond later", "[Login]\r\nServer=b.example\r\n", false, false, 1},
    OutsideEdit{"same size and time, file replaced", "[Login]\r\nServer=b.example\r\n", true, false, 0},
    OutsideEdit{"same file and time, size changed", "[Login]\r\nServer=bb.example\r\n", false, false, 0},
    // The kernel stamps a change with its clock's current tick, so an edit within the tick of
    // a read keeps the time: a reading whose file time was not yet past is never kept. A time
    // ahead of the clock stands for that tick here, as a test cannot hold the clock still.
    OutsideEdit{"same size and time not yet past at the read", "[Login]\r\nServer=b.example\r\n", false, true, 0}),
    NamedCase());

TEST_F(SettingsTest, OwnWriteIsReadBackAndAnOutsideEditAfterItIsSeen)
{
    const QString file = path("p.ini");
    writeRaw("p.ini", "[Login]\r\nServer=a.example\r\n");
    ASSERT_EQ(ReadIni(file, "Login", "Server"), QByteArray("a.example"));
    ASSERT_TRUE(WriteIni(file, "Login", "Server", QByteArray("b.example")));
    // The reading from before the write must not come back here. The writeRaw that follows stands
    // for the outside edit, so whatever WriteIni may remember of its own result must not outlive
    // it.
    EXPECT_EQ(ReadIni(file, "Login", "Server"), QByteArray("b.example"));
    writeRaw("p.ini", "[Login]\r\nServer=c.example\r\n");
    EXPECT_EQ(ReadIni(file, "Login", "Server"), QByteArray("c.example"));
}

} // namespace
