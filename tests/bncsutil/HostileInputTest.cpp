// Inputs a server, a profile or a careless caller can hand the library.  Null
// pointers cannot pass through the core's wrappers, so these tests resolve the
// C functions themselves, from the same library the core loads.

#include "VectorFile.h"
#include "modBncsUtil.h"

#include <bncsutil/bncsutil.h>

#include <QCoreApplication>
#include <QLibrary>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdint>
#include <functional>

namespace {

class RawLibrary
{
public:
    RawLibrary() : m_library(QCoreApplication::applicationDirPath() + QStringLiteral("/bncsutil"))
    {
        EXPECT_TRUE(m_library.load()) << m_library.errorString().toStdString();
    }
    template <typename Fn>
    Fn get(const char* name)
    {
        auto fn = reinterpret_cast<Fn>(m_library.resolve(name));
        EXPECT_NE(fn, nullptr) << name;
        return fn;
    }

private:
    QLibrary m_library;
};

RawLibrary& raw()
{
    static RawLibrary library;
    return library;
}

// Typed by the library's own header, so the call is made through the function's true type.
#define RAW(name) auto name = raw().get<decltype(&::name)>(#name)

// Always a new file: rewriting one in place makes ext4 flush it on every close.
QByteArray writeFile(const QTemporaryDir& dir, const QString& name, const QByteArray& data)
{
    const QString path = dir.filePath(name);
    QFile::remove(path);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(data);
    return QFile::encodeName(path);
}

QByteArray fixtureBytes(const char* name)
{
    QFile file(vectorPath(QStringLiteral("fixtures/") + QLatin1String(name)));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

} // namespace

TEST(HostileInput, CdKeys)
{
    RAW(kd_create);
    RAW(kd_product);
    RAW(kd_calculateHash);
    RAW(kd_getHash);
    RAW(kd_longVal2);
    RAW(kd_free);

    const struct
    {
        const char* what;
        const char* key;
        int length;
    } rejected[] = {
        {"null key", nullptr, 13},
        {"length past the text", "2642172381850", 26},
        {"negative length", "2642172381850", -1},
        {"high bytes", "\xff\xfe\xfd\xfc\xfb\xfa\xf9\xf8\xf7\xf6\xf5\xf4\xf3\xf2\xf1\xf0", 16},
        {"NUL inside", "27FPK9KK\0CNDC7T9", 16},
        {"26 chars with a space", "JN2CRKHYPJ WXV6VDKGPNEWY7B", 26},
        {"huge length", "2642172381850", 0x7fffffff},
    };
    for (const auto& c : rejected)
        EXPECT_EQ(kd_create(c.key, c.length), -1) << c.what;
    // Exactly `length` characters are read: the key need not end there.
    const int prefix = kd_create("26421723818501", 13);
    EXPECT_GE(prefix, 0);
    kd_free(prefix);

    char out[32];
    std::memset(out, 0x5A, sizeof out);
    for (int dead : {-1, 0x7fffffff, 123456789}) {
        EXPECT_EQ(kd_product(dead), -1);
        EXPECT_EQ(kd_calculateHash(dead, 1, 2), 0);
        EXPECT_EQ(kd_getHash(dead, out), 0);
        EXPECT_EQ(kd_longVal2(dead, out), 0);
        EXPECT_EQ(kd_free(dead), 0);
    }
    EXPECT_EQ(out[0], 0x5A);

    const int handle = kd_create("27FPK9KKFCNDC7T9", 16);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(kd_calculateHash(handle, 1, 2), 20);
    EXPECT_EQ(kd_getHash(handle, nullptr), 0);
    EXPECT_EQ(kd_longVal2(handle, nullptr), 0);
    EXPECT_EQ(kd_free(handle), 1);
}

TEST(HostileInput, PasswordsAndArchiveNames)
{
    RAW(hashPassword);
    RAW(doubleHashPassword);
    RAW(extractMPQNumber);

    char out[20];
    std::memset(out, 0x5A, sizeof out);
    hashPassword(nullptr, out);
    doubleHashPassword(nullptr, 1, 2, out);
    EXPECT_EQ(out[0], 0x5A) << "no password, no hash";
    hashPassword("x", nullptr);
    doubleHashPassword("x", 1, 2, nullptr);
    const QByteArray longPassword(100000, 'p');
    hashPassword(longPassword.constData(), out);

    EXPECT_EQ(extractMPQNumber(nullptr), -1);
    EXPECT_EQ(extractMPQNumber(".mpq"), -1);
    EXPECT_EQ(extractMPQNumber("."), -1);
}

TEST(HostileInput, VersionCheck)
{
    RAW(checkRevisionFlat);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray good = QFile::encodeName(vectorPath(QStringLiteral("fixtures/cr_a.bin")));
    const QByteArray empty = writeFile(dir, QStringLiteral("empty"), {});
    const QByteArray zeros = writeFile(dir, QStringLiteral("zeros"), QByteArray(1024, '\0'));
    const QByteArray directory = QFile::encodeName(dir.path());
    const char* formula = "A=1 B=2 C=3 4 A=A-S B=B-C C=C-A A=A-B";

    QByteArray longGarbage(10240, 'Z');
    QByteArray longValid;
    while (longValid.size() < 10240)
        longValid += "A=1234567890 ";
    QByteArray longOperations = "A=1 B=2 C=3 4 ";
    while (longOperations.size() < 10240)
        longOperations += "A=A+S ";

    const struct
    {
        const char* what;
        const char* formula;
        const char* file1;
        const char* file3;
        int archive;
        bool ok;
    } cases[] = {
        {"null formula", nullptr, good, good, 0, false},
        {"null file", formula, nullptr, good, 0, false},
        {"directory as a file", formula, good, directory, 0, false},
        {"character device", formula, good, "/dev/zero", 0, false},
        {"missing file", formula, good, "/nonexistent/file", 0, false},
        {"archive number 8", formula, good, good, 8, false},
        {"archive number INT_MIN", formula, good, good, INT32_MIN, false},
        {"operand outside A B C S", "A=1 B=2 C=3 1 A=A+Q", good, good, 0, false},
        {"truncated operation", "A=1 B=2 C=3 1 A=A+", good, good, 0, false},
        {"bare assignment", "A=", good, good, 0, false},
        {"no operation at all", "A=1 B=2 C=3", good, good, 0, false},
        {"10 kB of junk", longGarbage.constData(), good, good, 0, false},
        {"10 kB of initial values", longValid.constData(), good, good, 0, false},
        {"10 kB of operations", longOperations.constData(), good, good, 0, false},
        {"division by a zero word", "A=1 B=2 C=3 1 C=C/S", zeros, good, 0, true},
        {"0-byte files", formula, empty, empty, 0, true},
    };
    for (const auto& c : cases) {
        unsigned long checksum = 0xFEEDFACE;
        const int result = checkRevisionFlat(c.formula, c.file1, good, c.file3, c.archive, &checksum);
        EXPECT_EQ(result > 0, c.ok) << c.what;
        if (!c.ok) {
            EXPECT_EQ(checksum, 0xFEEDFACEul) << c.what;
        }
    }
    EXPECT_EQ(checkRevisionFlat(formula, good, good, good, 0, nullptr), 0);
}

// Every truncation and a few thousand corruptions of a real image must be read
// without leaving the file (ASan watches) and give a version or a clean 0.
TEST(HostileInput, ExecutableImages)
{
    RAW(getExeInfo);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QByteArray image = fixtureBytes("tiny_pe.exe");
    ASSERT_EQ(image.size(), 1024);
    char buffer[256];
    uint32_t version = 0;

    const QByteArray good = writeFile(dir, QStringLiteral("good.exe"), image);
    EXPECT_EQ(getExeInfo(nullptr, buffer, sizeof buffer, &version, 1), 0);
    EXPECT_EQ(getExeInfo(good, nullptr, sizeof buffer, &version, 1), 0);
    EXPECT_EQ(getExeInfo(good, buffer, 0, &version, 1), 0);
    EXPECT_EQ(getExeInfo(good, buffer, sizeof buffer, nullptr, 1), 0);
    EXPECT_EQ(getExeInfo(QFile::encodeName(dir.path()), buffer, sizeof buffer, &version, 1), 0);
    const QByteArray empty = writeFile(dir, QStringLiteral("empty.exe"), {});
    for (int platform : {1, 2, 3})
        EXPECT_EQ(getExeInfo(empty, buffer, sizeof buffer, &version, platform), 0) << platform;

    for (int length = 0; length < image.size(); ++length) {
        const QByteArray path = writeFile(dir, QStringLiteral("cut.exe"), image.left(length));
        version = 0;
        const int n = getExeInfo(path, buffer, sizeof buffer, &version, 1);
        // The product version ends at 0x298: any shorter image has none, any longer one has it.
        if (length < 0x298) {
            EXPECT_EQ(n, 0) << length;
        } else {
            EXPECT_EQ(n, 26 + QByteArray::number(length).size()) << length;
            EXPECT_EQ(version, 0x01100101u) << length;
        }
    }

    QRandomGenerator random(7);
    for (int round = 0; round < 3000; ++round) {
        QByteArray corrupt = image;
        for (int flips = random.bounded(1, 8); flips > 0; --flips) {
            // Aim at the headers and resource tree, where the offsets live.
            const int at = random.bounded(2) ? random.bounded(0x200) : random.bounded(0x200, 0x300);
            corrupt[at] = char(random.bounded(256));
        }
        const QByteArray path = writeFile(dir, QStringLiteral("corrupt.exe"), corrupt);
        getExeInfo(path, buffer, sizeof buffer, &version, 1);
    }
}

TEST(HostileInput, NlsStates)
{
    RAW(nls_init);
    RAW(nls_free);
    RAW(nls_get_A);
    RAW(nls_get_M1);
    RAW(nls_check_M2);
    RAW(nls_account_create);
    RAW(nls_account_change_proof);

    EXPECT_EQ(nls_init(nullptr, "p"), nullptr);
    EXPECT_EQ(nls_init("u", nullptr), nullptr);
    nls_free(nullptr);

    char out[100];
    std::memset(out, 0x5A, sizeof out);
    const char zeros[32] = {};
    int notAState = 0;
    nls_t* foreign = reinterpret_cast<nls_t*>(&notAState);
    nls_t* freed = nls_init("user", "pass");
    ASSERT_NE(freed, nullptr);
    nls_free(freed);
    for (nls_t* dead : {static_cast<nls_t*>(nullptr), foreign, freed}) {
        nls_get_A(dead, out);
        nls_get_M1(dead, out, zeros, zeros);
        EXPECT_EQ(nls_check_M2(dead, zeros, zeros, zeros), 0);
        EXPECT_EQ(nls_account_create(dead, out, sizeof out), 0ul);
        EXPECT_EQ(nls_account_change_proof(dead, out, "new", zeros, zeros), nullptr);
        nls_free(dead); // a second free of a dead state is ignored
    }
    EXPECT_EQ(out[0], 0x5A);
    EXPECT_EQ(notAState, 0);

    nls_t* state = nls_init("user", "pass");
    ASSERT_NE(state, nullptr);
    nls_get_M1(state, out, nullptr, nullptr); // no exchange yet: nothing to give
    EXPECT_EQ(out[0], 0x5A);
    EXPECT_EQ(nls_check_M2(state, zeros, nullptr, nullptr), 0);
    EXPECT_EQ(nls_check_M2(state, nullptr, zeros, zeros), 0);
    nls_get_A(state, nullptr);
    nls_get_M1(state, nullptr, zeros, zeros);
    EXPECT_EQ(nls_account_create(state, out, 4 + 64), 0ul) << "one byte short";
    EXPECT_EQ(nls_account_create(state, nullptr, 1000), 0ul);
    EXPECT_EQ(nls_account_change_proof(state, out, nullptr, zeros, zeros), nullptr);
    EXPECT_EQ(nls_account_change_proof(state, nullptr, "new", zeros, zeros), nullptr);
    // B = 0 is taken as sent, as the servers' peers do; it must not break anything.
    nls_get_M1(state, out, zeros, zeros);
    EXPECT_EQ(nls_check_M2(state, zeros, zeros, zeros), 0);
    nls_free(state);
}
