// A stand-in lockdown version check. It remembers the arguments of its last call and answers
// by the formula: "fail" fails, "nodigest" succeeds without writing the information text,
// anything else succeeds with fixed values and a text followed by junk after its NUL.

#include <cstring>
#include <string>

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::string lastCall;

} // namespace

STUB_EXPORT int CheckRevisionEx(const char* file1, const char* file2, const char* file3, const char* formula,
                                unsigned long* version, unsigned long* checksum, char* info,
                                const char* lockdownFile, int zero, const char* videoFile)
{
    lastCall = std::string(file1) + '|' + file2 + '|' + file3 + '|' + formula + '|' + lockdownFile + '|'
        + std::to_string(zero) + '|' + videoFile;
    if (std::strcmp(formula, "fail") == 0)
        return 0;
    if (std::strcmp(formula, "nodigest") == 0)
        return 1;
    static const char text[] = "lockdown.exe 1024\0junk";
    std::memcpy(info, text, sizeof text);
    *version = 0x0A0B0C0D;
    *checksum = 0xC0FFEE;
    return 1;
}

// The arguments of the last call, joined by '|'.
STUB_EXPORT const char* StubLastCall() { return lastCall.c_str(); }
