// The late resolver of LateResolver.h: it stands in front of the C library's getaddrinfo,
// which Qt's host lookups call.

#include "LateResolver.h"

#include <dlfcn.h>
#include <fcntl.h>
#include <netdb.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

using GetAddrInfo = int (*)(const char*, const char*, const addrinfo*, addrinfo**);

GetAddrInfo SystemResolver()
{
    static const auto resolver = reinterpret_cast<GetAddrInfo>(::dlsym(RTLD_NEXT, "getaddrinfo"));
    return resolver;
}

} // namespace

extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** res)
{
    const char* gate = std::getenv(LateResolver::GateVariable);
    if (!gate || !node || std::strcmp(node, LateResolver::LateName) != 0)
        return SystemResolver()(node, service, hints, res);
    const std::string asked = std::string(gate) + LateResolver::AskedSuffix;
    if (const int fd = ::open(asked.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600); fd >= 0)
        ::close(fd);
    constexpr int StepMs = 10;
    for (int waited = 0; ::access(gate, F_OK) == 0 && waited < LateResolver::MaxWaitMs; waited += StepMs)
        ::usleep(StepMs * 1000);
    // The answer as the C library gives it, so its freeaddrinfo frees it; without AI_ADDRCONFIG,
    // which a machine with loopback alone would answer with nothing.
    addrinfo numeric {};
    numeric.ai_family = hints ? hints->ai_family : AF_UNSPEC;
    numeric.ai_flags = AI_NUMERICHOST;
    return SystemResolver()(LateResolver::LateAddress, service, &numeric, res);
}
