#include "SettingsTestSupport.h"

#include "modFileHandling.h"

#include <QtCore/QDir>

#include <algorithm>

namespace {

using namespace modFileHandling;

class FileHandlingTest : public SettingsTest {};

TEST_F(FileHandlingTest, ListFilesGivesOrdinaryVisibleMatchesOnly)
{
    for (const char* name : {"a.ini", "b.ini", "c.ini", "clan.alt.ini", ".hidden.ini", "notes.txt", "UPPER.INI"})
        writeRaw(name, "x");
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("folder.ini"));

    EXPECT_EQ(ListFiles(path("*.ini")), (QStringList{"a.ini", "b.ini", "c.ini", "clan.alt.ini"}));
    EXPECT_EQ(ListFiles(path("?.ini")), (QStringList{"a.ini", "b.ini", "c.ini"}));
}

TEST_F(FileHandlingTest, NamesAreSortedIgnoringCase)
{
    QStringList names = {"w3xpbot", "Zed", "d2xpbot", "B", "war3bot", "a", "b", "Starbot", "10", "9"};
    SortNames(names);
    EXPECT_EQ(names, (QStringList{"10", "9", "a", "B", "b", "d2xpbot", "Starbot", "w3xpbot", "war3bot", "Zed"}));
}

TEST_F(FileHandlingTest, ListFilesWithoutMatchHoldsOneEmptyName)
{
    writeRaw(".only-hidden.ini", "x");
    EXPECT_EQ(ListFiles(path("*.ini")), QStringList{QString()});
    EXPECT_EQ(ListFiles(path("*.so")), QStringList{QString()});
    EXPECT_EQ(ListFiles(path("missing/*.ini")), QStringList{QString()});
}

TEST_F(FileHandlingTest, EnsureFileCreatesEmptyOwnerOnlyAndNeverOverwrites)
{
    QString error;
    ASSERT_TRUE(EnsureFile(path("new.ini"), &error)) << error.toStdString();
    EXPECT_EQ(readRaw("new.ini"), QByteArray());
    EXPECT_EQ(mode(path("new.ini")), 0600);

    writeRaw("old.ini", "[Login]\r\n");
    ASSERT_TRUE(EnsureFile(path("old.ini")));
    EXPECT_EQ(readRaw("old.ini"), QByteArray("[Login]\r\n"));
}

TEST_F(FileHandlingTest, EnsureFolderCreatesParentsAndRefusesAFile)
{
    QString error;
    EXPECT_TRUE(EnsureFolder(path("a/b/c"), &error)) << error.toStdString();
    EXPECT_TRUE(QFileInfo(path("a/b/c")).isDir());
    EXPECT_TRUE(EnsureFolder(path("a/b/c")));

    writeRaw("plain", "x");
    EXPECT_FALSE(EnsureFolder(path("plain"), &error));
    EXPECT_TRUE(error.contains(path("plain"))) << error.toStdString();
    EXPECT_FALSE(EnsureFolder(path("plain/sub"), &error));
    EXPECT_TRUE(error.contains(path("plain/sub"))) << error.toStdString();
}

TEST_F(FileHandlingTest, PrivateFolderIsOwnerOnlyWhenMadeAndAnExistingOneKeepsItsRights)
{
    ASSERT_TRUE(EnsureFolder(path("home/Profiles"), nullptr, true));
    EXPECT_EQ(mode(path("home/Profiles")), 0700);

    ASSERT_TRUE(QDir().mkdir(path("mine")));
    ASSERT_TRUE(QFile::setPermissions(path("mine"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup | QFile::ExeGroup));
    ASSERT_TRUE(EnsureFolder(path("mine"), nullptr, true));
    EXPECT_EQ(mode(path("mine")), 0750);
}

TEST_F(FileHandlingTest, AtomicWriteKeepsModeOfOldFileAndMakesNewOnesOwnerOnly)
{
    writeRaw("shared.ini", "old");
    ASSERT_TRUE(QFile::setPermissions(path("shared.ini"), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    QString error;
    ASSERT_TRUE(WriteFileAtomically(path("shared.ini"), "new", &error)) << error.toStdString();
    EXPECT_EQ(readRaw("shared.ini"), QByteArray("new"));
    EXPECT_EQ(mode(path("shared.ini")), 0640);

    ASSERT_TRUE(WriteFileAtomically(path("fresh.ini"), "data", &error)) << error.toStdString();
    EXPECT_EQ(mode(path("fresh.ini")), 0600);

    // No temporary file is left behind beside the profiles.
    QStringList names = QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden);
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (QStringList{"fresh.ini", "shared.ini"}));
}

TEST_F(FileHandlingTest, CreatingAFileMakesItOwnerOnlyWholeAndNeverReplacesAnother)
{
    QString error;
    ASSERT_TRUE(CreateFileAtomically(path("new.ini"), "data", &error)) << error.toStdString();
    EXPECT_EQ(readRaw("new.ini"), QByteArray("data"));
    EXPECT_EQ(mode(path("new.ini")), 0600);

    // Whatever is at the path stays as it is: a file, a folder.
    EXPECT_FALSE(CreateFileAtomically(path("new.ini"), "other", &error));
    EXPECT_EQ(error, "Cannot create " + path("new.ini") + ": File exists");
    EXPECT_EQ(readRaw("new.ini"), QByteArray("data"));
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("dir.ini"));
    EXPECT_FALSE(CreateFileAtomically(path("dir.ini"), "other", &error));
    EXPECT_TRUE(QFileInfo(path("dir.ini")).isDir());
    const QString nowhere = path("missing/x.ini");
    EXPECT_FALSE(CreateFileAtomically(nowhere, "x", &error));
    EXPECT_TRUE(error.startsWith("Cannot create " + nowhere + ": ")) << error.toStdString();

    // No temporary file is left behind, done or not.
    EXPECT_EQ(QDir(m_dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), (QStringList{"dir.ini", "new.ini"}));
}

TEST_F(FileHandlingTest, FailuresNameThePathAndTheReason)
{
    const QString nowhere = path("missing/x.ini");
    QString error;
    EXPECT_FALSE(WriteFileAtomically(nowhere, "x", &error));
    EXPECT_TRUE(error.startsWith("Cannot write " + nowhere + ": ")) << error.toStdString();
    EXPECT_GT(error.size(), QString("Cannot write " + nowhere + ": ").size());

    EXPECT_FALSE(EnsureFile(nowhere, &error));
    EXPECT_TRUE(error.contains(nowhere)) << error.toStdString();
    EXPECT_FALSE(ReadWholeFile(nowhere, &error).has_value());
    EXPECT_TRUE(error.contains(nowhere)) << error.toStdString();
    EXPECT_FALSE(AppendToFile(nowhere, "x", &error));
    EXPECT_FALSE(TruncateFile(nowhere, &error));

    // A folder where the file should be must not be replaced or read.
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("dir.ini"));
    EXPECT_FALSE(WriteFileAtomically(path("dir.ini"), "x", &error));
    EXPECT_EQ(error, "Cannot write " + path("dir.ini") + ": Is a directory");
    EXPECT_FALSE(ReadWholeFile(path("dir.ini")).has_value());
    EXPECT_TRUE(QFileInfo(path("dir.ini")).isDir());

    EXPECT_FALSE(WriteFileAtomically(QString(), "x", &error));
    EXPECT_FALSE(error.isEmpty());
}

TEST_F(FileHandlingTest, AppendAndTruncate)
{
    QString error;
    ASSERT_TRUE(AppendToFile(path("cache.lrd"), "one\r\n", &error)) << error.toStdString();
    ASSERT_TRUE(AppendToFile(path("cache.lrd"), QByteArray("t\0o\r\n", 5), &error));
    EXPECT_EQ(readRaw("cache.lrd"), QByteArray("one\r\nt\0o\r\n", 10));
    EXPECT_EQ(mode(path("cache.lrd")), 0600);
    EXPECT_EQ(ReadWholeFile(path("cache.lrd")), std::optional<QByteArray>(QByteArray("one\r\nt\0o\r\n", 10)));

    ASSERT_TRUE(TruncateFile(path("cache.lrd"), &error));
    EXPECT_EQ(readRaw("cache.lrd"), QByteArray());
    ASSERT_TRUE(TruncateFile(path("other.lrd"), &error));
    EXPECT_EQ(readRaw("other.lrd"), QByteArray());
}

} // namespace
