#include "modBncsUtil.h"

#include "ClientFacts.h"

#include <bncsutil/bncsutil.h>

#include <QCoreApplication>
#include <QFile>
#include <QLibrary>

#include <cstdint>
#include <memory>
#include <mutex>
#include <type_traits>
#include <vector>

namespace modBncsUtil {
namespace {

// The library's C interface, typed by its own header so caller and callee agree.
struct BncsApi
{
    decltype(&::kd_init) kd_init;
    decltype(&::kd_create) kd_create;
    decltype(&::kd_free) kd_free;
    decltype(&::kd_isValid) kd_isValid;
    decltype(&::kd_product) kd_product;
    decltype(&::kd_val1) kd_val1;
    decltype(&::kd_val2) kd_val2;
    decltype(&::kd_longVal2) kd_longVal2;
    decltype(&::kd_calculateHash) kd_calculateHash;
    decltype(&::kd_getHash) kd_getHash;
    decltype(&::hashPassword) hashPassword;
    decltype(&::doubleHashPassword) doubleHashPassword;
    decltype(&::extractMPQNumber) extractMPQNumber;
    decltype(&::checkRevisionFlat) checkRevisionFlat;
    decltype(&::getExeInfo) getExeInfo;
    decltype(&::nls_init) nls_init;
    decltype(&::nls_free) nls_free;
    decltype(&::nls_get_A) nls_get_A;
    decltype(&::nls_get_M1) nls_get_M1;
    decltype(&::nls_check_M2) nls_check_M2;
    decltype(&::nls_account_create) nls_account_create;
    decltype(&::nls_account_change_proof) nls_account_change_proof;
};

static_assert(std::is_same_v<NlsHandle, decltype(::nls_init(nullptr, nullptr))>);

struct CheckRevisionApi
{
    int (*CheckRevisionEx)(const char*, const char*, const char*, const char*, unsigned long*,
                           unsigned long*, char*, const char*, int, const char*);
};

// One library loaded by name on first use; its functions are resolved once and kept.
template <typename Api>
class Loader
{
public:
    explicit Loader(QString name) : m_name(std::move(name)) {}

    const Api& api()
    {
        std::lock_guard lock(m_mutex);
        if (!m_attempted) {
            m_attempted = true;
            load();
        }
        return m_api;
    }
    bool loaded()
    {
        api();
        std::lock_guard lock(m_mutex);
        return m_library != nullptr;
    }
    QString failure()
    {
        api();
        std::lock_guard lock(m_mutex);
        return m_failure;
    }
    void rename(const QString& name)
    {
        std::lock_guard lock(m_mutex);
        m_name = name;
        m_attempted = false;
        m_api = Api{};
        m_failure.clear();
        // The old library stays mapped: a pointer from it may still be on a stack.
        if (m_library)
            m_retired.push_back(std::move(m_library));
    }

private:
    void load()
    {
        QStringList candidates;
        // Beside the executable in the build tree; in the private library folder once installed.
        if (QCoreApplication::instance()) {
            const QString bin = QCoreApplication::applicationDirPath() + QLatin1Char('/');
            candidates << bin + m_name << bin + QStringLiteral(TAVRIX_BIN_TO_PRIVATE_LIBDIR "/") + m_name;
        }
        candidates << m_name;
        QStringList reasons;
        for (const QString& candidate : candidates) {
            auto library = std::make_unique<QLibrary>(candidate);
            if (library->load()) {
                m_library = std::move(library);
                resolveAll();
                return;
            }
            // The loader's text names the file it tried and the system's reason.
            reasons << library->errorString();
        }
        m_failure = reasons.join(QStringLiteral("; "));
    }
    void resolveAll();

    template <typename Fn>
    void resolve(Fn& slot, const char* symbol)
    {
        slot = reinterpret_cast<Fn>(m_library->resolve(symbol));
        if (!slot)
            m_failure += (m_failure.isEmpty() ? QString() : QStringLiteral("; ")) + m_library->errorString();
    }

    std::mutex m_mutex;
    QString m_name;
    bool m_attempted = false;
    Api m_api{};
    QString m_failure;
    std::unique_ptr<QLibrary> m_library;
    std::vector<std::unique_ptr<QLibrary>> m_retired;
};

template <>
void Loader<BncsApi>::resolveAll()
{
#define TAVRIX_RESOLVE(fn) resolve(m_api.fn, #fn)
    TAVRIX_RESOLVE(kd_init);
    TAVRIX_RESOLVE(kd_create);
    TAVRIX_RESOLVE(kd_free);
    TAVRIX_RESOLVE(kd_isValid);
    TAVRIX_RESOLVE(kd_product);
    TAVRIX_RESOLVE(kd_val1);
    TAVRIX_RESOLVE(kd_val2);
    TAVRIX_RESOLVE(kd_longVal2);
    TAVRIX_RESOLVE(kd_calculateHash);
    TAVRIX_RESOLVE(kd_getHash);
    TAVRIX_RESOLVE(hashPassword);
    TAVRIX_RESOLVE(doubleHashPassword);
    TAVRIX_RESOLVE(extractMPQNumber);
    TAVRIX_RESOLVE(checkRevisionFlat);
    TAVRIX_RESOLVE(getExeInfo);
    TAVRIX_RESOLVE(nls_init);
    TAVRIX_RESOLVE(nls_free);
    TAVRIX_RESOLVE(nls_get_A);
    TAVRIX_RESOLVE(nls_get_M1);
    TAVRIX_RESOLVE(nls_check_M2);
    TAVRIX_RESOLVE(nls_account_create);
    TAVRIX_RESOLVE(nls_account_change_proof);
#undef TAVRIX_RESOLVE
}

template <>
void Loader<CheckRevisionApi>::resolveAll()
{
    resolve(m_api.CheckRevisionEx, "CheckRevisionEx");
}

Loader<BncsApi>& bncs()
{
    static Loader<BncsApi> loader(QStringLiteral("bncsutil"));
    return loader;
}

Loader<CheckRevisionApi>& checkRevisionLibrary()
{
    static Loader<CheckRevisionApi> loader(QStringLiteral("CheckRevision"));
    return loader;
}

// Grows an output buffer to the size the library writes, keeping what is in it.
char* outputBuffer(QByteArray& buffer, qsizetype size)
{
    if (buffer.size() < size)
        buffer.append(size - buffer.size(), '\0');
    return buffer.data();
}

// A fixed-size input, or nullptr when it is too short to be read whole.
const char* fixedInput(const QByteArray& bytes, qsizetype size)
{
    return bytes.size() >= size ? bytes.constData() : nullptr;
}

QByteArray path(const QString& file)
{
    return QFile::encodeName(file);
}

} // namespace

bool LibraryLoaded()
{
    return bncs().loaded();
}

QString LoadFailure()
{
    return bncs().failure();
}

QString LockdownLoadFailure()
{
    return checkRevisionLibrary().failure();
}

void SetLibraryName(const QString& name)
{
    bncs().rename(name);
}

// --- module functions ----------------------------------------------------------------

std::array<QString, 3> HashFiles(const QString& home, const QByteArray& client)
{
    const ClientFacts* facts = FindClient(client.toUpper());
    if (!facts)
        return {};
    const auto& files = facts->hashFiles;
    return {home + QLatin1String(files[0]), home + QLatin1String(files[1]), home + QLatin1String(files[2])};
}

QString VideoBinFile(const QString& home, const QByteArray& client)
{
    const ClientFacts* facts = FindClient(client.toUpper());
    if (!facts || !facts->videoBinFile)
        return {};
    return home + QLatin1String(facts->videoBinFile);
}

bool VersionCheck(const QByteArray& valueString, const std::array<QString, 3>& files,
                  int mpqNumber, quint32& checksum)
{
    return checkRevisionFlat(valueString, files[0], files[1], files[2], mpqNumber, checksum) > 0;
}

quint32 ExeInfo(const QString& file, QByteArray& text, int platform)
{
    quint32 version = 0;
    int size = 256;
    text = QByteArray(size, '\0');
    int length = getExeInfo(file, text, version, platform);
    if (length == 0)
        return 0;
    while (length > size) {
        if (size > 1024)
            return 0;
        size += 256;
        text = QByteArray(size, '\0');
        length = getExeInfo(file, text, version, platform);
    }
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text.truncate(nul);
    return version;
}

std::optional<quint32> KeyProduct(const QByteArray& key)
{
    const int decoder = kd_create(key);
    if (decoder == -1)
        return std::nullopt;
    const bool valid = kd_isValid(decoder) != 0;
    const quint32 product = kd_product(decoder);
    kd_free(decoder);
    return valid ? std::optional(product) : std::nullopt;
}

QByteArray DoubleHash(const QByteArray& password, quint32 clientToken, quint32 serverToken)
{
    QByteArray out(20, '\0');
    doubleHashPassword(password, clientToken, serverToken, out);
    return out;
}

QByteArray SingleHash(const QByteArray& password)
{
    QByteArray out(20, '\0');
    hashPassword(password, out);
    return out;
}

// --- thin wrappers -------------------------------------------------------------------

int kd_init()
{
    const auto fn = bncs().api().kd_init;
    return fn ? fn() : 0;
}

int kd_create(const QByteArray& key)
{
    return kd_create(key, int(key.size()));
}

int kd_create(const QByteArray& key, int length)
{
    const auto fn = bncs().api().kd_create;
    return fn ? fn(key.constData(), length) : -1;
}

int kd_free(int decoder)
{
    const auto fn = bncs().api().kd_free;
    return fn ? fn(decoder) : 0;
}

int kd_isValid(int decoder)
{
    const auto fn = bncs().api().kd_isValid;
    return fn ? fn(decoder) : 0;
}

quint32 kd_product(int decoder)
{
    const auto fn = bncs().api().kd_product;
    return quint32(fn ? fn(decoder) : -1);
}

quint32 kd_val1(int decoder)
{
    const auto fn = bncs().api().kd_val1;
    return quint32(fn ? fn(decoder) : -1);
}

quint32 kd_val2(int decoder)
{
    const auto fn = bncs().api().kd_val2;
    return quint32(fn ? fn(decoder) : -1);
}

int kd_longVal2(int decoder, QByteArray& out)
{
    const auto fn = bncs().api().kd_longVal2;
    if (!fn)
        return 0;
    char scratch[64] = {};
    const int n = fn(decoder, scratch);
    out = QByteArray(scratch, qBound(0, n, int(sizeof scratch)));
    return n;
}

int kd_calculateHash(int decoder, quint32 clientToken, quint32 serverToken)
{
    const auto fn = bncs().api().kd_calculateHash;
    return fn ? fn(decoder, clientToken, serverToken) : 0;
}

int kd_getHash(int decoder, QByteArray& hash)
{
    const auto fn = bncs().api().kd_getHash;
    if (!fn)
        return 0;
    // Room for any hash a stand-in library might report; ours is 20 bytes.
    char scratch[64] = {};
    const int n = fn(decoder, scratch);
    hash = QByteArray(scratch, qBound(0, n, int(sizeof scratch)));
    return n;
}

void hashPassword(const QByteArray& password, QByteArray& out)
{
    const auto fn = bncs().api().hashPassword;
    if (fn)
        fn(password.constData(), outputBuffer(out, 20));
}

void doubleHashPassword(const QByteArray& password, quint32 clientToken, quint32 serverToken,
                        QByteArray& out)
{
    const auto fn = bncs().api().doubleHashPassword;
    if (fn)
        fn(password.constData(), clientToken, serverToken, outputBuffer(out, 20));
}

int extractMPQNumber(const QByteArray& archiveName)
{
    const auto fn = bncs().api().extractMPQNumber;
    return fn ? fn(archiveName.constData()) : -1;
}

int checkRevisionFlat(const QByteArray& formula, const QString& file1, const QString& file2,
                      const QString& file3, int mpqNumber, quint32& checksum)
{
    const auto fn = bncs().api().checkRevisionFlat;
    if (!fn)
        return 0;
    // Another build of the library may write a full unsigned long here.
    unsigned long result = 0;
    const int ok = fn(formula.constData(), path(file1).constData(), path(file2).constData(),
                      path(file3).constData(), mpqNumber, &result);
    if (ok > 0)
        checksum = quint32(result);
    return ok;
}

int getExeInfo(const QString& file, QByteArray& buffer, quint32& version, int platform)
{
    const auto fn = bncs().api().getExeInfo;
    if (!fn || buffer.isEmpty())
        return 0;
    uint32_t v = version;
    const int n = fn(path(file).constData(), buffer.data(), size_t(buffer.size()), &v, platform);
    version = v;
    return n;
}

NlsHandle nls_init(const QByteArray& user, const QByteArray& password)
{
    const auto fn = bncs().api().nls_init;
    return fn ? fn(user.constData(), password.constData()) : nullptr;
}

void nls_free(NlsHandle nls)
{
    const auto fn = bncs().api().nls_free;
    if (fn && nls)
        fn(nls);
}

void nls_get_A(NlsHandle nls, QByteArray& A)
{
    const auto fn = bncs().api().nls_get_A;
    if (fn && nls)
        fn(nls, outputBuffer(A, 32));
}

void nls_get_M1(NlsHandle nls, QByteArray& M1, const QByteArray& B, const QByteArray& salt)
{
    const auto fn = bncs().api().nls_get_M1;
    if (fn && nls)
        fn(nls, outputBuffer(M1, 20), fixedInput(B, 32), fixedInput(salt, 32));
}

bool nls_check_M2(NlsHandle nls, const QByteArray& M2, const QByteArray& B,
                  const QByteArray& salt)
{
    const auto fn = bncs().api().nls_check_M2;
    if (!fn || !nls || M2.size() < 20)
        return false;
    return fn(nls, M2.constData(), fixedInput(B, 32), fixedInput(salt, 32)) != 0;
}

quint32 nls_account_create(NlsHandle nls, QByteArray& buffer)
{
    const auto fn = bncs().api().nls_account_create;
    if (!fn || !nls || buffer.isEmpty())
        return 0;
    return quint32(fn(nls, buffer.data(), static_cast<unsigned long>(buffer.size())));
}

NlsHandle nls_account_change_proof(NlsHandle nls, QByteArray& proof,
                                   const QByteArray& newPassword, const QByteArray& B,
                                   const QByteArray& salt)
{
    const auto fn = bncs().api().nls_account_change_proof;
    if (!fn || !nls)
        return nullptr;
    return fn(nls, outputBuffer(proof, 84), newPassword.constData(), fixedInput(B, 32),
              fixedInput(salt, 32));
}

int CheckRevisionEx(const QString& file1, const QString& file2, const QString& file3,
                    const QByteArray& valueString, quint32& version, quint32& checksum,
                    QByteArray& info, const QString& lockdownFile, const QString& videoFile)
{
    const auto fn = checkRevisionLibrary().api().CheckRevisionEx;
    if (!fn)
        return 0;
    unsigned long v = version, c = checksum;
    const int result = fn(path(file1).constData(), path(file2).constData(),
                          path(file3).constData(), valueString.constData(), &v, &c,
                          outputBuffer(info, 256), path(lockdownFile).constData(), 0,
                          path(videoFile).constData());
    version = quint32(v);
    checksum = quint32(c);
    return result;
}

} // namespace modBncsUtil
