#include "VectorFile.h"
#include "modBncsUtil.h"

#include <QDir>
#include <QRandomGenerator>
#include <QtEndian>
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

// Files long enough for the fast paths (several stretches joined, reading in
// pieces), checked against a word-by-word model of the formula.
TEST(VersionCheck, LongFilesMatchWordByWordModel)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QRandomGenerator random(99);
    std::array<QString, 3> files;
    std::array<QByteArray, 3> contents;
    const int sizes[3] = {300001, 65536, 131072 * 2 + 4100};
    for (int i = 0; i < 3; ++i) {
        contents[i].resize(sizes[i]);
        for (char& c : contents[i])
            c = char(random.bounded(256));
        files[i] = dir.filePath(QStringLiteral("f%1").arg(i));
        QFile out(files[i]);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(contents[i]);
    }

    struct Step
    {
        int target, left;
        char op;
        int right;
    };
    // A, B, C, S = 0..3
    const auto model = [&](quint32 a, quint32 b, quint32 c, int archive,
                           const std::vector<Step>& steps) {
        static const quint32 seeds[8] = {0xE7F4CB62, 0xF6A14FFC, 0xAA5504AF, 0x871FCDC2,
                                         0x11BF6A18, 0xC57292E6, 0x7927D27E, 0x2FEC8733};
        quint32 v[4] = {a ^ seeds[archive], b, c, 0};
        for (QByteArray data : contents) {
            for (int pad = 0xFF; data.size() % 1024 != 0; --pad)
                data += char(pad & 0xFF);
            for (qsizetype i = 0; i < data.size(); i += 4) {
                v[3] = qFromLittleEndian<quint32>(data.constData() + i);
                for (const Step& s : steps) {
                    const quint32 x = v[s.left], y = v[s.right];
                    v[s.target] = s.op == '+' ? x + y : s.op == '-' ? x - y : s.op == '^' ? x ^ y : x * y;
                }
            }
        }
        return v[2];
    };

    const char kNames[] = "ABCS";
    const auto formulaText = [&](const std::vector<Step>& steps) {
        QByteArray text = "A=3845581634 B=880823580 C=1363937103 " + QByteArray::number(steps.size());
        for (const Step& s : steps)
            text += QByteArray(" ") + kNames[s.target] + '=' + kNames[s.left] + s.op + kNames[s.right];
        return text;
    };

    std::vector<std::vector<Step>> formulas;
    for (int ops = 0; ops < 81; ++ops) {
        const char kOps[] = "+-^";
        formulas.push_back({{0, 0, kOps[ops % 3], 3},
                            {1, 1, kOps[ops / 3 % 3], 2},
                            {2, 2, kOps[ops / 9 % 3], 0},
                            {0, 0, kOps[ops / 27 % 3], 1}});
    }
    formulas.push_back({{0, 0, '+', 3}, {1, 1, '-', 0}, {2, 2, '+', 1}});
    formulas.push_back({{2, 2, '*', 3}, {0, 0, '^', 2}});

    for (const auto& steps : formulas) {
        const QByteArray formula = formulaText(steps);
        SCOPED_TRACE(formula.toStdString());
        quint32 checksum = 0;
        ASSERT_TRUE(VersionCheck(formula, files, 5, checksum));
        EXPECT_EQ(checksum, model(3845581634u, 880823580u, 1363937103u, 5, steps));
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
