#pragma once
// A resolver that answers late, preloaded (LD_PRELOAD) into a runner under test: a lookup of
// LateName waits while the file named by the environment variable GateVariable exists, then
// answers LateAddress. It creates that file's name with AskedSuffix when the lookup begins, so
// a test knows the lookup is under way. Every other name goes to the system's resolver.

namespace LateResolver {

constexpr const char* GateVariable = "TAVRIX_LATE_RESOLVER_GATE";
constexpr const char* LateName = "late.tavrix.test";
constexpr const char* LateAddress = "192.0.2.44";
constexpr const char* AskedSuffix = ".asked";
// A gate never opened lets the lookup go after this long, so a failed test cannot hang the runner.
constexpr int MaxWaitMs = 60000;

} // namespace LateResolver
