// Server packets handed to the bot's dispatch one after another, as the framing loop hands
// them on, with queued events run between packets. The input picks the client (with it the
// CD-key count), then holds packets as identifier, 16-bit little-endian length and payload;
// the server's SID_AUTH_INFO reply picks the logon scheme.

#include "BotRig.h"
#include "FuzzInput.h"
#include "FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static BotRig rig;
    FuzzInput in(data, size);
    clsBot& bot = rig.start(in.byte());
    rig.connect();
    while (!in.empty()) {
        const quint8 id = in.byte();
        const QByteArray payload = in.take(in.word());
        bot.ReceivePacket(id, payload);
        FuzzSupport::ProcessEvents();
    }
    rig.finish();
    return 0;
}
