// Proxy replies and what follows them, for a SOCKS4 or SOCKS5 profile whose proxy the peer
// plays. The input picks the SOCKS version and the client; the rest is what the proxy sends.
//
// Property: the replies a byte per arrival (the first 64 bytes; the rest in one piece, as the
// proxy's part is over by then) are handled exactly as all of them in one arrival.

#include "BotRig.h"
#include "FuzzInput.h"
#include "FuzzSupport.h"

namespace {

constexpr qsizetype SingleBytes = 64;

QStringList Run(BotRig& rig, BotRig::Route route, uint8_t client, const QByteArray& replies, bool byteWise)
{
    rig.start(client, route);
    rig.connect();
    const qsizetype single = byteWise ? qMin(replies.size(), SingleBytes) : 0;
    for (qsizetype i = 0; i < single; ++i)
        rig.deliver(replies.mid(i, 1));
    rig.deliver(replies.mid(single));
    const QStringList observed = rig.observed();
    rig.finish();
    return observed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static BotRig rig;
    FuzzInput in(data, size);
    const auto route = in.byte() % 2 ? BotRig::Route::Socks5 : BotRig::Route::Socks4;
    const uint8_t client = in.byte();
    const QByteArray replies = in.rest();

    const QStringList whole = Run(rig, route, client, replies, false);
    const QStringList bytes = Run(rig, route, client, replies, true);
    FuzzSupport::Check(bytes == whole, "proxy replies a byte at a time are handled as in one arrival",
                       whole.join(QLatin1Char('\n')), bytes.join(QLatin1Char('\n')));
    return 0;
}
