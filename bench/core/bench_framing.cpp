// The framing loop over a long stream of chat events, beside a plain copy-and-parse of the
// same bytes, for arrivals of 1 KB, 1 MB and 16 MB; and the codec's field throughput.

#include "PacketFramer.h"
#include "clsPacketReader.h"
#include "clsPacketWriter.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

QByteArray chatEvent(int i)
{
    clsPacketWriter w;
    w.InsertInt32(5).InsertInt32(16).InsertInt32(32).InsertInt32(0).InsertInt32(0).InsertInt32(0);
    w.InsertCString("someone#" + QByteArray::number(i % 100)).InsertCString("hello there, this is a chat line of ordinary length");
    QByteArray packet;
    packet.append('\xFF').append('\x0F').append(char((w.buffer.size() + 4) & 0xFF)).append(char((w.buffer.size() + 4) >> 8)).append(w.buffer);
    return packet;
}

// 16 MB of chat events, made once.
const QByteArray& stream()
{
    static const QByteArray bytes = [] {
        QByteArray s;
        for (int i = 0; s.size() < 16 * 1024 * 1024; ++i)
            s.append(chatEvent(i));
        return s;
    }();
    return bytes;
}

struct Sink {
    qint64 packets = 0;
    qint64 checksum = 0;
};

// The same field work on both sides: three numbers and the lengths of the two strings.
void parsePayload(const char* p, size_t size, Sink& sink)
{
    qint32 v[3];
    std::memcpy(v, p, sizeof v);
    const char* user = p + 24;
    const size_t userLength = strnlen(user, size - 24);
    const size_t textLength = strnlen(user + userLength + 1, size - 25 - userLength);
    sink.checksum += v[0] + v[1] + v[2] + qint64(userLength + textLength);
    ++sink.packets;
}

void BM_FramingLoop(benchmark::State& state)
{
    const qsizetype arrival = state.range(0);
    const QByteArray& s = stream();
    Sink sink;
    // One connection's receive buffer, kept from arrival to arrival as the bot keeps it.
    QByteArray buffer;
    for (auto _ : state) {
        qsizetype pos = 0;
        for (qsizetype at = 0; at < s.size(); at += arrival) {
            buffer.append(s.constData() + at, qMin(arrival, s.size() - at));
            PacketFramer::Frame(buffer, pos, [&](quint8, const QByteArray& payload) {
                parsePayload(payload.constData(), size_t(payload.size()), sink);
            });
            buffer.remove(0, pos);
            pos = 0;
        }
        benchmark::DoNotOptimize(sink.checksum);
    }
    state.SetItemsProcessed(sink.packets);
    state.SetBytesProcessed(state.iterations() * s.size());
}

// The floor: copy each arrival and walk its packets in place with raw pointer reads.
void BM_PlainParse(benchmark::State& state)
{
    const qsizetype arrival = state.range(0);
    const QByteArray& s = stream();
    std::vector<char> buffer(size_t(arrival) + 65536);
    Sink sink;
    for (auto _ : state) {
        size_t have = 0;
        for (qsizetype at = 0; at < s.size(); at += arrival) {
            const size_t n = size_t(qMin(arrival, s.size() - at));
            if (buffer.size() < have + n)
                buffer.resize(have + n);
            std::memcpy(buffer.data() + have, s.constData() + at, n);
            have += n;
            size_t pos = 0;
            while (have - pos >= 4) {
                const char* p = buffer.data() + pos;
                const size_t length = quint8(p[2]) | size_t(quint8(p[3])) << 8;
                if (have - pos < length)
                    break;
                parsePayload(p + 4, length - 4, sink);
                pos += length;
            }
            std::memmove(buffer.data(), buffer.data() + pos, have - pos);
            have -= pos;
        }
        benchmark::DoNotOptimize(sink.checksum);
    }
    state.SetItemsProcessed(sink.packets);
    state.SetBytesProcessed(state.iterations() * s.size());
}

void BM_WriterFields(benchmark::State& state)
{
    clsPacketWriter w;
    for (auto _ : state) {
        w.Clear();
        for (int i = 0; i < 64; ++i)
            w.InsertInt32(i).InsertInt16(qint16(i)).InsertByte(quint8(i)).InsertCString("field");
        benchmark::DoNotOptimize(w.buffer.data());
    }
    state.SetItemsProcessed(state.iterations() * 64 * 4);
}

void BM_ReaderFields(benchmark::State& state)
{
    clsPacketWriter w;
    for (int i = 0; i < 64; ++i)
        w.InsertInt32(i).InsertInt16(qint16(i)).InsertByte(quint8(i)).InsertCString("field");
    qint64 sum = 0;
    for (auto _ : state) {
        clsPacketReader r(w.buffer);
        for (int i = 0; i < 64; ++i)
            sum += r.GetInt32() + r.GetInt16() + r.GetByte() + r.GetCString().size();
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * 64 * 4);
}

} // namespace

BENCHMARK(BM_FramingLoop)->Arg(1024)->Arg(1024 * 1024)->Arg(16 * 1024 * 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainParse)->Arg(1024)->Arg(1024 * 1024)->Arg(16 * 1024 * 1024)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriterFields);
BENCHMARK(BM_ReaderFields);
BENCHMARK_MAIN();
