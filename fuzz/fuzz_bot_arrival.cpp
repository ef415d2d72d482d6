// Raw bytes through the bot's arrival path, written by its peer exactly as a server or proxy
// would send them: framing, the proxy step of a proxied profile, dispatch, and the peer's
// close. The input picks the route, whether the peer closes at the end, and the client, then
// how to cut the stream into arrivals (a count and that many lengths, used in turn), then the
// stream. Once the stream is done a second plug-in attaches, and the bot brings it up to date
// from its chat cache.
//
// Property: on every route the stream cut into arrivals is handled exactly as the whole stream
// in one arrival: the same events and status lines, and the same replay for the late plug-in.

#include "BotRig.h"
#include "FuzzInput.h"
#include "FuzzSupport.h"


namespace {

// Past this many arrivals the rest of the stream comes in one: cuts can still land anywhere
// in the logon and the first packets after it, and a long stream costs no more than a short one.
constexpr qsizetype MaxArrivals = 64;

struct Case {
    BotRig::Route route;
    bool close;
    uint8_t client;
    QByteArray stream;
};

QStringList Run(BotRig& rig, const Case& c, const QList<int>& cuts)
{
    rig.start(c.client, c.route);
    rig.connect();
    for (qsizetype pos = 0, i = 0; pos < c.stream.size(); ++i) {
        const qsizetype length = cuts.isEmpty() || i + 1 == MaxArrivals ? c.stream.size() : cuts.at(i % cuts.size());
        rig.deliver(c.stream.mid(pos, length));
        pos += length;
    }
    if (c.close)
        rig.close();
    RigPlugin late;
    rig.bot().AttachInterface(&late, QStringLiteral("Late"));
    FuzzSupport::ProcessEvents();
    QStringList observed = rig.observed();
    observed.append(QStringLiteral("-- the late plug-in:"));
    observed += late.events;
    rig.finish();
    return observed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static BotRig rig;
    FuzzInput in(data, size);
    const uint8_t how = in.byte();
    Case c{BotRig::Route(how % 3), bool(how / 3 % 2), in.byte(), {}};
    QList<int> cuts;
    for (int count = in.byte() % 16; count > 0; --count)
        cuts.append(in.byte() + 1);
    c.stream = in.rest();

    const QStringList pieces = Run(rig, c, cuts.isEmpty() ? QList<int>{1} : cuts);
    const QStringList whole = Run(rig, c, {});
    FuzzSupport::Check(pieces == whole, "arrivals cut into pieces are handled as the whole stream",
                       whole.join(QLatin1Char('\n')), pieces.join(QLatin1Char('\n')));
    return 0;
}
