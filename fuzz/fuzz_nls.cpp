// The NLS logon exchange with what the server sends fuzzed: the salt and B of the logon
// reply, the server's proof M2, and the same for a password change and an account's
// creation. User name and password come from the input too. Every state is freed (a leak
// fails the run).

#include "FuzzInput.h"

#include <bncsutil/bncsutil.h>

#include <array>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    FuzzInput in(data, size);
    const QByteArray user = in.shortRun().replace('\0', 'x');
    const QByteArray password = in.shortRun().replace('\0', 'x');
    const QByteArray salt = in.take(32).leftJustified(32, '\0');
    const QByteArray b = in.take(32).leftJustified(32, '\0');
    const QByteArray m2 = in.take(20).leftJustified(20, '\0');
    const QByteArray newPassword = in.shortRun().replace('\0', 'x');
    const unsigned long createSize = in.byte();

    nls_t* nls = nls_init(user.constData(), password.constData());
    if (!nls)
        return 0;
    std::array<char, 32> a = {};
    nls_get_A(nls, a.data());
    std::array<char, 20> m1 = {};
    nls_get_M1(nls, m1.data(), b.constData(), salt.constData());
    nls_check_M2(nls, m2.constData(), b.constData(), salt.constData());
    // A heap block of exactly the size given: AddressSanitizer sees any write past it.
    std::vector<char> create(createSize);
    nls_account_create(nls, create.data(), createSize);
    std::array<char, 84> change = {};
    nls_t* changed = nls_account_change_proof(nls, change.data(), newPassword.constData(), b.constData(), salt.constData());
    nls_free(nls);
    if (changed) {
        nls_get_A(changed, a.data());
        nls_free(changed);
    }
    return 0;
}
