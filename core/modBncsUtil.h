#pragma once
// The core's only door to the hashing library.  The library is loaded by name at
// the first call, beside the executable first, then from the system's search
// path; a missing library or function makes each call return its failure value.

#include <QByteArray>
#include <QString>

#include <array>
#include <memory>
#include <optional>

// The library's opaque NLS client state, declared by its header (bncsutil/bncsutil.h), which
// stays out of here so its C names do not meet these wrappers of the same names.
struct nls_t;

namespace modBncsUtil {

// Opaque NLS client state of the library; nullptr = none.
using NlsHandle = nls_t*;

// True once the hashing library has been found and loaded.
bool LibraryLoaded();
// Why the library or its key decoder cannot be used: each file tried with the loader's reason,
// or the function it lacks; empty when it loaded whole.
QString LoadFailure();
// The same for the separate library of the lockdown version check.
QString LockdownLoadFailure();
// Tests point the loader at another library name; the next call loads it.
void SetLibraryName(const QString& name);

// --- module functions of the logon ---------------------------------------------------

// The three version-check files of a client code (upper-cased first); three
// empty paths for an unknown code.
std::array<QString, 3> HashFiles(const QString& home, const QByteArray& client);
// The video bin file handed to CheckRevisionEx; empty for clients without one.
QString VideoBinFile(const QString& home, const QByteArray& client);
// True when checkRevisionFlat succeeds; checksum receives its result.
bool VersionCheck(const QByteArray& valueString, const std::array<QString, 3>& files,
                  int mpqNumber, quint32& checksum);
// The executable's version (0 on failure); text receives its information text.
quint32 ExeInfo(const QString& file, QByteArray& text, int platform);
// The product value of a CD-key as the key decoder reads it; nothing when the decoder refuses
// the key (wrong length or characters, or a failed check digit) or the library is missing.
std::optional<quint32> KeyProduct(const QByteArray& key);
// 20-byte legacy password hashes.
QByteArray DoubleHash(const QByteArray& password, quint32 clientToken, quint32 serverToken);
QByteArray SingleHash(const QByteArray& password);

// --- thin wrappers of the library's functions ----------------------------------------

int kd_init();
int kd_create(const QByteArray& key);              // length = key.size()
int kd_create(const QByteArray& key, int length);
int kd_free(int decoder);
int kd_isValid(int decoder);
quint32 kd_product(int decoder);
quint32 kd_val1(int decoder);
quint32 kd_val2(int decoder);
// Bytes written into out (resized to them; empty for 13/16-character keys).
int kd_longVal2(int decoder, QByteArray& out);
int kd_calculateHash(int decoder, quint32 clientToken, quint32 serverToken);
// hash becomes the key hash; returns its length (0 = none).
int kd_getHash(int decoder, QByteArray& hash);

// out is grown to 20 bytes if shorter; left as it was when the library is missing.
void hashPassword(const QByteArray& password, QByteArray& out);
void doubleHashPassword(const QByteArray& password, quint32 clientToken, quint32 serverToken,
                        QByteArray& out);

int extractMPQNumber(const QByteArray& archiveName);
int checkRevisionFlat(const QByteArray& formula, const QString& file1, const QString& file2,
                      const QString& file3, int mpqNumber, quint32& checksum);
// buffer.size() is the size passed to the library.
int getExeInfo(const QString& file, QByteArray& buffer, quint32& version, int platform);

NlsHandle nls_init(const QByteArray& user, const QByteArray& password);
void nls_free(NlsHandle nls);
// Owns an NLS state and frees it through the library when it goes.
struct NlsFree {
    void operator()(NlsHandle nls) const { nls_free(nls); }
};
using NlsOwner = std::unique_ptr<nls_t, NlsFree>;
// Output buffers are grown to their size (32, 20, 84) if shorter and written in
// place; B, salt and M2 shorter than 32/32/20 bytes are not passed on.
void nls_get_A(NlsHandle nls, QByteArray& A);
void nls_get_M1(NlsHandle nls, QByteArray& M1, const QByteArray& B, const QByteArray& salt);
// Empty B and salt use the exchange of an earlier nls_get_M1.
bool nls_check_M2(NlsHandle nls, const QByteArray& M2, const QByteArray& B,
                  const QByteArray& salt);
// buffer.size() is the size passed (user name length + 65 is enough).
quint32 nls_account_create(NlsHandle nls, QByteArray& buffer);
NlsHandle nls_account_change_proof(NlsHandle nls, QByteArray& proof,
                                   const QByteArray& newPassword, const QByteArray& B,
                                   const QByteArray& salt);

// The lockdown version check of the separate CheckRevision library; info is
// grown to 256 bytes if shorter.  1 = success.
int CheckRevisionEx(const QString& file1, const QString& file2, const QString& file3,
                    const QByteArray& valueString, quint32& version, quint32& checksum,
                    QByteArray& info, const QString& lockdownFile, const QString& videoFile);

} // namespace modBncsUtil
