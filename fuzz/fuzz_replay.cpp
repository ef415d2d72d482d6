// A chat cache file handed to a plug-in that attaches while the bot is in the chat: every
// line is replayed as the event it records. The input is the cache file; the bot then
// receives one live chat event, which the cache takes after the fuzzed lines.

#include "BotRig.h"
#include "FuzzSupport.h"
#include "RigPlugin.h"
#include "clsPacketWriter.h"

#include <QtCore/QFile>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static BotRig rig;
    clsBot& bot = rig.start(0);
    bot.ReceivePacket(0x0A, QByteArrayLiteral("Tavrix\0PX3W\0Tavrix\0"));
    QFile cache(rig.cacheFile());
    if (!cache.open(QIODevice::WriteOnly))
        FuzzSupport::Fail("the cache file can be written", rig.cacheFile(), cache.errorString());
    cache.write(reinterpret_cast<const char*>(data), qint64(size));
    cache.close();

    RigPlugin late;
    bot.AttachInterface(&late, QStringLiteral("Late"));
    clsPacketWriter talk;
    talk.InsertInt32(5).InsertInt32(0).InsertInt32(32).InsertInt32(0).InsertInt32(0).InsertInt32(0)
        .InsertCString("Visitor").InsertCString("hello");
    bot.ReceivePacket(0x0F, talk.buffer);
    // The second replay reads the fuzzed lines and the live event after them.
    RigPlugin later;
    bot.AttachInterface(&later, QStringLiteral("Later"));
    bot.Cleanup();
    rig.finish();
    return 0;
}
