/*
 * Tavrix hashing library: the C interface the core loads by name.
 *
 * Every function is safe to call with a handle that is not live or with
 * null pointers; such calls return the function's failure value.
 * Numbers on the wire are 32-bit; byte buffers have the sizes named in
 * the parameter names (out20 = 20 bytes, B32 = 32 bytes, ...).
 */
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(BNCSUTIL_BUILDING)
#  define BNCSUTIL_API __attribute__((visibility("default")))
#else
#  define BNCSUTIL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Opaque NLS (SRP) client state. */
typedef struct nls_t nls_t;

/* CD keys.  Handles are >= 0; -1 means the key was rejected. */
BNCSUTIL_API int kd_init(void);
BNCSUTIL_API int kd_create(const char* key, int length);
BNCSUTIL_API int kd_free(int handle);
BNCSUTIL_API int kd_isValid(int handle);
BNCSUTIL_API int kd_product(int handle);
BNCSUTIL_API int kd_val1(int handle);
BNCSUTIL_API int kd_val2(int handle);
BNCSUTIL_API int kd_longVal2(int handle, char* out);
BNCSUTIL_API int kd_calculateHash(int handle, uint32_t clientToken, uint32_t serverToken);
BNCSUTIL_API int kd_getHash(int handle, char* out);

/* Legacy password hashes; the password is hashed byte for byte, no case folding. */
BNCSUTIL_API void hashPassword(const char* password, char* out20);
BNCSUTIL_API void doubleHashPassword(const char* password, uint32_t clientToken,
                                     uint32_t serverToken, char* out20);

/* Version check. */
BNCSUTIL_API int extractMPQNumber(const char* archiveName);
BNCSUTIL_API int checkRevisionFlat(const char* formula, const char* file1, const char* file2,
                                   const char* file3, int archiveNumber, unsigned long* checksum);
BNCSUTIL_API int getExeInfo(const char* file, char* buffer, size_t size, uint32_t* version,
                            int platform);

/* NLS logon. */
BNCSUTIL_API nls_t* nls_init(const char* user, const char* password);
BNCSUTIL_API void nls_free(nls_t* nls);
BNCSUTIL_API void nls_get_A(nls_t* nls, char* out32);
BNCSUTIL_API void nls_get_M1(nls_t* nls, char* out20, const char* B32, const char* salt32);
BNCSUTIL_API int nls_check_M2(nls_t* nls, const char* M2, const char* B32, const char* salt32);
BNCSUTIL_API unsigned long nls_account_create(nls_t* nls, char* buffer, unsigned long size);
BNCSUTIL_API nls_t* nls_account_change_proof(nls_t* nls, char* out84, const char* newPassword,
                                             const char* B32, const char* salt32);

#ifdef __cplusplus
}
#endif
