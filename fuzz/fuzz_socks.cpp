// Proxy replies and what follows them, for a SOCKS4 or SOCKS5 profile whose proxy the peer
// plays: delivered whole in one arrival, and once more a byte per arrival (the first 24
// bytes; the rest in one piece). The input picks the SOCKS version and the client.

#include "BotRig.h"
#include "FuzzInput.h"

namespace {

constexpr qsizetype SingleBytes = 24;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static BotRig rig;
    FuzzInput in(data, size);
    const auto route = in.byte() % 2 ? BotRig::Route::Socks5 : BotRig::Route::Socks4;
    const uint8_t client = in.byte();
    const QByteArray replies = in.rest();

    rig.start(client, route);
    rig.connect();
    rig.deliver(replies);
    rig.finish();

    rig.start(client, route);
    rig.connect();
    for (qsizetype i = 0; i < qMin(replies.size(), SingleBytes); ++i)
        rig.deliver(replies.mid(i, 1));
    rig.deliver(replies.mid(SingleBytes));
    rig.finish();
    return 0;
}
