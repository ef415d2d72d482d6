#include "NlsServer.h"

#include <bncsutil/bncsutil.h>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr const char* kFormula = "A=3845581634 B=880823580 C=1363937103 4 A=A-S B=B-C C=C-A A=A-B";

// Three files of 2 MB together, with sizes that need padding, made once per run.
struct VersionFiles
{
    std::string dir;
    std::string paths[3];
    std::vector<uint8_t> contents[3];
    size_t totalBytes = 0;

    VersionFiles()
    {
        char pattern[] = "/tmp/tavrix-bench-XXXXXX";
        dir = ::mkdtemp(pattern);
        const size_t sizes[3] = {1048576 + 300, 700000, 2097152 - 1048576 - 300 - 700000};
        std::mt19937 random(1);
        for (int i = 0; i < 3; ++i) {
            paths[i] = dir + "/file" + std::to_string(i);
            contents[i].resize(sizes[i]);
            for (auto& byte : contents[i])
                byte = uint8_t(random());
            const int fd = ::open(paths[i].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (fd < 0 || ::write(fd, contents[i].data(), sizes[i]) != ssize_t(sizes[i]))
                std::abort();
            ::close(fd);
            totalBytes += sizes[i];
        }
    }
    ~VersionFiles()
    {
        for (const auto& path : paths)
            ::unlink(path.c_str());
        ::rmdir(dir.c_str());
    }
};

VersionFiles& versionFiles()
{
    static VersionFiles files;
    return files;
}

void BM_CheckRevisionFlat(benchmark::State& state, const char* formula)
{
    auto& files = versionFiles();
    unsigned long checksum = 0;
    for (auto _ : state) {
        if (checkRevisionFlat(formula, files.paths[0].c_str(), files.paths[1].c_str(),
                              files.paths[2].c_str(), 0, &checksum) <= 0)
            state.SkipWithError("checkRevisionFlat failed");
        benchmark::DoNotOptimize(checksum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(files.totalBytes));
}
BENCHMARK_CAPTURE(BM_CheckRevisionFlat, classic, kFormula);
// With ^ the formula is not linear, so it runs as one serial chain.
BENCHMARK_CAPTURE(BM_CheckRevisionFlat, with_xor,
                  "A=1054538081 B=741521288 C=797982342 4 A=A^S B=B-C C=C^A A=A+B");
// Not one of the specialised shapes: runs the general loop.
BENCHMARK_CAPTURE(BM_CheckRevisionFlat, general, "A=1 B=2 C=3 4 A=A^S B=B*C C=C+A A=A-B");

// The yardstick: the same files read the same way, their 32-bit words summed.
void BM_PlainSumFromFiles(benchmark::State& state)
{
    auto& files = versionFiles();
    std::vector<uint8_t> buffer;
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const auto& path : files.paths) {
            const int fd = ::open(path.c_str(), O_RDONLY);
            struct stat st;
            ::fstat(fd, &st);
            buffer.resize(size_t(st.st_size) + 1024);
            const ssize_t got = ::read(fd, buffer.data(), size_t(st.st_size));
            ::close(fd);
            for (ssize_t i = 0; i + 4 <= got; i += 4) {
                uint32_t word;
                std::memcpy(&word, buffer.data() + i, 4);
                sum += word;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(files.totalBytes));
}
BENCHMARK(BM_PlainSumFromFiles);

// The same words already in memory: the upper bound no file-reading check can reach.
void BM_PlainSumInMemory(benchmark::State& state)
{
    auto& files = versionFiles();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const auto& content : files.contents) {
            for (size_t i = 0; i + 4 <= content.size(); i += 4) {
                uint32_t word;
                std::memcpy(&word, content.data() + i, 4);
                sum += word;
            }
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(versionFiles().totalBytes));
}
BENCHMARK(BM_PlainSumInMemory);

void BM_DoubleHashPassword(benchmark::State& state)
{
    char out[20];
    uint32_t token = 0;
    for (auto _ : state) {
        doubleHashPassword("hunter2hunter2", token++, 0x9abcdef0, out);
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_DoubleHashPassword);

void BM_KeyDecodeAndHash(benchmark::State& state)
{
    static const char* const keys[] = {"2642172381850", "27FPK9KKFCNDC7T9",
                                       "JN2CRKHYPJ9WXV6VDKGPNEWY7B"};
    const char* key = keys[state.range(0)];
    const int length = int(std::strlen(key));
    state.SetLabel(std::to_string(length) + " characters");
    for (auto _ : state) {
        const int handle = kd_create(key, length);
        if (kd_calculateHash(handle, 0x12345678, 0x9abcdef0) != 20)
            state.SkipWithError("key rejected");
        kd_free(handle);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_KeyDecodeAndHash)->Arg(0)->Arg(1)->Arg(2);

// A whole client exchange, nls_init to nls_check_M2, against the test server
// (whose share of the time is included).
void BM_NlsLogon(benchmark::State& state)
{
    const QByteArray user = "BenchUser", password = "BenchPassword";
    const QByteArray salt(32, '\x5c');
    const QByteArray verifier = NlsServer::Verifier(salt, user, password);
    NlsServer server;
    for (auto _ : state) {
        nls_t* client = nls_init(user.constData(), password.constData());
        char A[32], M1[20];
        nls_get_A(client, A);
        const QByteArray B = server.Begin(user, salt, verifier, QByteArray(A, 32));
        nls_get_M1(client, M1, B.constData(), salt.constData());
        if (!server.CheckM1(QByteArray(M1, 20))
            || !nls_check_M2(client, server.M2().constData(), B.constData(), salt.constData()))
            state.SkipWithError("logon refused");
        nls_free(client);
    }
    state.SetItemsProcessed(int64_t(state.iterations()));
}
BENCHMARK(BM_NlsLogon);

} // namespace

BENCHMARK_MAIN();
