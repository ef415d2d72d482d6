// Raw bytes through the bot's arrival path, written by its peer over loopback exactly as a
// server or proxy would send them: framing, the proxy step of a proxied profile, dispatch.
// The input picks the route and the client, then how to cut the stream into arrivals
// (a count and that many lengths, used in turn), then the stream.
//
// Property: a direct connection's stream cut into arrivals is handled exactly as the whole
// stream in one arrival, up to the point where the bot drops the connection.

#include "BotRig.h"
#include "FuzzInput.h"
#include "FuzzSupport.h"

namespace {

// Past this many arrivals the rest of the stream comes in one: enough cuts to land anywhere
// in a header or a packet, without a run spending its time on loopback round trips.
constexpr qsizetype MaxArrivals = 24;

// What the bot did up to its first disconnect and the status line that gave the reason.
QStringList UntilDisconnect(QStringList observed)
{
    const qsizetype end = observed.indexOf(QStringLiteral("OnDisconnect"));
    if (end >= 0)
        observed = observed.first(qMin(end + 2, observed.size()));
    return observed;
}

QStringList Run(BotRig& rig, BotRig::Route route, uint8_t client, const QByteArray& stream, const QList<int>& cuts)
{
    rig.start(client, route);
    if (!rig.connect())
        FuzzSupport::Fail("the bot connects to its loopback peer", QStringLiteral("a connection"), QStringLiteral("none"));
    qsizetype pos = 0;
    for (qsizetype i = 0; pos < stream.size(); ++i) {
        const qsizetype length = cuts.isEmpty() || i + 1 == MaxArrivals ? stream.size() : cuts.at(i % cuts.size());
        rig.deliver(stream.mid(pos, length));
        pos += length;
    }
    const QStringList observed = rig.observed();
    rig.finish();
    return observed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static BotRig rig;
    FuzzInput in(data, size);
    const auto route = BotRig::Route(in.byte() % 3);
    const uint8_t client = in.byte();
    QList<int> cuts;
    for (int count = in.byte() % 16; count > 0; --count)
        cuts.append(in.byte() + 1);
    const QByteArray stream = in.rest();

    const QStringList pieces = Run(rig, route, client, stream, cuts.isEmpty() ? QList<int>{1} : cuts);
    if (route != BotRig::Route::Direct)
        return 0;
    const QStringList whole = Run(rig, route, client, stream, {});
    FuzzSupport::Check(UntilDisconnect(pieces) == UntilDisconnect(whole), "arrivals cut into pieces are handled as the whole stream",
                       UntilDisconnect(whole).join(QLatin1Char('\n')), UntilDisconnect(pieces).join(QLatin1Char('\n')));
    return 0;
}
