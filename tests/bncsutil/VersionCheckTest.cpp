#include "VectorFile.h"
#include "modBncsUtil.h"

#include <QDir>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

using namespace modBncsUtil;

namespace {

QString fixture(const QByteArray& name)
{
    return vectorPath(QStringLiteral("fixtures/") + QString::fromUtf8(name));
}

// A writable copy of a fixture with the modification time the vectors assume.
QString stagedCopy(const QTemporaryDir& dir, const QByteArray& name, const QString& as = {})
{
    const QString target = dir.filePath(as.isEmpty() ? QString::fromUtf8(name) : as);
    QFile::remove(target);
    EXPECT_TRUE(QFile::copy(fixture(name), target));
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const struct timespec times[2] = {{1100954096, 0}, {1100954096, 0}};
    EXPECT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(target).constData(), times, 0), 0);
    return target;
}

} // namespace

// cr14 (D as a name for S) and cr15 (an empty file adds no words) are quirk rows
// of the reference that we follow: neither harms a real formula.
TEST(VersionCheck, EveryChecksumVector)
{
    for (const VectorRow& row : readVectors("checkrevision.tsv")) {
        SCOPED_TRACE(row["id"].toStdString());
        const std::array<QString, 3> files = {fixture(row["file1"]), fixture(row["file2"]),
                                              fixture(row["file3"])};
        quint32 checksum = 0xDEADBEEF;
        const bool ok = VersionCheck(row["formula"], files, row["mpq_number"].toInt(), checksum);
        EXPECT_EQ(ok, row["expect_ret"] == "ok");
        if (ok) {
            EXPECT_EQ(checksum, vectorU32(row["checksum"]));
        } else {
            EXPECT_EQ(checksum, 0xDEADBEEFu) << "a failed check leaves the checksum alone";
        }
    }
}

// The reference's quirk rows here (only the last digit counts, a non-digit gives
// 0, a dotted path gives 0) are what we do as well.
TEST(VersionCheck, EveryArchiveNumberVector)
{
    for (const VectorRow& row : readVectors("extract_mpq.tsv")) {
        SCOPED_TRACE(row["name"].toStdString());
        if (row["name"] == "(NULL)")
            continue; // a null name is in the hostile-input table
        EXPECT_EQ(extractMPQNumber(vectorText(row["name"])), row["expected"].toInt());
    }
}

// exe04 (quirk): with resources but no version the reference returns the text
// and an undefined version; we fail with 0 and leave the version alone.
TEST(ExeInfo, EveryVector)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const VectorRow& row : readVectors("exeinfo.tsv")) {
        SCOPED_TRACE(row["id"].toStdString());
        const QString file = stagedCopy(dir, row["file"]);
        QByteArray buffer(row["bufsize"].toInt(), '\0');
        quint32 version = vectorU32(row["version_in"]);
        const int n = getExeInfo(file, buffer, version, row["platform"].toInt());
        if (row["id"] == "exe04") {
            EXPECT_EQ(n, 0);
            EXPECT_EQ(version, 0u);
            continue;
        }
        EXPECT_EQ(n, row["expect_ret"].toInt());
        const QByteArray text = buffer.left(buffer.indexOf('\0'));
        EXPECT_EQ(text, row["expect_text"] == "(none)" ? QByteArray() : row["expect_text"]);
        EXPECT_EQ(version, vectorU32(row["expect_version"]));
    }
}

TEST(ExeInfo, ModuleFunctionCutsTextAndGrowsBuffer)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QByteArray text;
    EXPECT_EQ(ExeInfo(stagedCopy(dir, "tiny_pe.exe"), text, 1), 0x01100101u);
    EXPECT_EQ(text, "tiny_pe.exe 11/20/04 12:34:56 1024");

    // A 250-character name makes a text longer than the first 256-byte try.
    const QString longName = QString(246, QLatin1Char('n')) + QStringLiteral(".txt");
    EXPECT_EQ(ExeInfo(stagedCopy(dir, "not_a_pe.txt", longName), text, 2), 0x04030201u);
    EXPECT_EQ(text, longName.toLatin1() + " 11/20/04 12:34:56 68");

    EXPECT_EQ(ExeInfo(stagedCopy(dir, "pe_no_rsrc.exe"), text, 1), 0u);
    EXPECT_EQ(ExeInfo(dir.filePath("missing.exe"), text, 1), 0u);
}

TEST(VersionCheck, FilesPerClient)
{
    const QString home = QStringLiteral("/opt/tavrix");
    struct Case
    {
        const char* client;
        std::array<const char*, 3> files;
        const char* video;
    };
    const Case cases[] = {
        {"STAR", {"STAR/StarCraft.exe", "STAR/Storm.dll", "STAR/Battle.snp"}, "Bin/STAR.bin"},
        {"sexp", {"STAR/StarCraft.exe", "STAR/Storm.dll", "STAR/Battle.snp"}, "Bin/STAR.bin"},
        {"W2BN", {"W2BN/WarCraft II BNE.exe", "W2BN/Storm.dll", "W2BN/Battle.snp"}, "Bin/W2BN.bin"},
        {"D2DV", {"D2DV/Game.exe", "D2DV/Bnclient.dll", "D2DV/D2client.dll"}, nullptr},
        {"D2XP", {"D2XP/Game.exe", "D2XP/Bnclient.dll", "D2XP/D2client.dll"}, nullptr},
        {"WAR3", {"WAR3/War3.exe", "WAR3/Storm.dll", "WAR3/Game.dll"}, nullptr},
        {"w3xp", {"WAR3/War3.exe", "WAR3/Storm.dll", "WAR3/Game.dll"}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.client);
        const auto files = HashFiles(home, c.client);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(files[i], home + QStringLiteral("/Binaries/") + QLatin1String(c.files[i]));
        EXPECT_EQ(VideoBinFile(home, c.client),
                  c.video ? home + QStringLiteral("/Binaries/") + QLatin1String(c.video) : QString());
    }
    for (const QString& file : HashFiles(home, "XXXX"))
        EXPECT_TRUE(file.isEmpty());
    EXPECT_TRUE(VideoBinFile(home, "XXXX").isEmpty());
}
