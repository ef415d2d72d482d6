// The version information of a game file, for a fuzzed PE image. Property: the returned
// length is the full text's length whatever the buffer's size, a short buffer holds the
// start of the same text, and nothing is written past the size given.

#include "FuzzInput.h"
#include "FuzzSupport.h"
#include "HashFiles.h"

#include <bncsutil/bncsutil.h>

#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static HashFiles hashFiles;
    FuzzInput in(data, size);
    const int platform = in.byte() % 4;
    const size_t shortSize = 1 + in.byte() % 64;
    const QByteArray path = hashFiles.write(0, in.rest());

    std::vector<char> full(1024, '\x7F');
    uint32_t version = 0;
    const int length = getExeInfo(path.constData(), full.data(), full.size(), &version, platform);
    if (length <= 0)
        return 0;
    FuzzSupport::Check(size_t(length) < full.size() && full[size_t(length)] == '\0', "the text ends where its length says",
                       QString::number(length), QString::fromLatin1(full.data(), int(qMin<size_t>(full.size(), 200))));

    // A heap block of exactly shortSize bytes: AddressSanitizer sees any write past it. (A
    // size of 0 is refused outright.)
    std::vector<char> cut(shortSize, '\x7F');
    uint32_t cutVersion = 0;
    const int cutLength = getExeInfo(path.constData(), cut.data(), cut.size(), &cutVersion, platform);
    FuzzSupport::Check(cutLength == length, "a short buffer gives the full length", QString::number(length), QString::number(cutLength));
    FuzzSupport::Check(cutVersion == version, "a short buffer gives the same version", QString::number(version), QString::number(cutVersion));
    {
        const size_t kept = qMin(size_t(length), shortSize - 1);
        FuzzSupport::Check(std::memcmp(cut.data(), full.data(), kept) == 0 && cut[kept] == '\0', "a short buffer holds the text's start",
                           QString::fromLatin1(full.data(), int(kept)), QString::fromLatin1(cut.data(), int(kept)));
    }
    return 0;
}
