// Payload fields byte for byte, and reads that run past the end of a short payload.

#include "TestSupport.h"
#include "clsPacketReader.h"
#include "clsPacketWriter.h"
#include "modDataHandling.h"

#include <gtest/gtest.h>

using namespace modDataHandling;

TEST(PacketWriter, AppendsLittleEndianFields)
{
    clsPacketWriter w;
    EXPECT_TRUE(w.buffer.isEmpty());
    w.InsertCString("");
    EXPECT_EQ(w.buffer, bytes("00"));
    w.Clear();
    w.InsertInt16(0x1234).InsertInt32(-1).InsertInt64(1).InsertFixedString("68XI").InsertByte(0xAB);
    EXPECT_EQ(w.buffer, bytes("3412" "ffffffff" "0100000000000000" "36385849" "ab"));
    w.Clear();
    w.InsertByteArray({1, 255}).InsertInt16Array({-2, 3}).InsertInt32Array({7}).InsertCString("ab");
    EXPECT_EQ(w.buffer, bytes("01ff" "feff0300" "07000000" "616200"));
}

TEST(PacketReader, ReadsFieldsAndMovesOffset)
{
    clsPacketReader r(bytes("61626300646566"));
    EXPECT_EQ(r.GetCString(), "abc");
    EXPECT_EQ(r.offset(), 5);
    EXPECT_EQ(r.GetCString(), "def");
    EXPECT_EQ(r.offset(), 9);
    EXPECT_EQ(r.GetCString(), "");
    EXPECT_EQ(r.offset(), 10);

    clsPacketReader n(bytes("2a000000" "ffffffff" "ffff" "0001" "0100000002000000"));
    EXPECT_EQ(n.GetInt32(), 42);
    EXPECT_EQ(n.GetInt32(), -1);
    EXPECT_EQ(n.GetInt16(), -1);
    EXPECT_EQ(n.GetInt16(), 256);
    const qint64 v = n.GetInt64();
    EXPECT_EQ(v, (qint64(2) << 32) | 1);
    clsPacketWriter w;
    w.InsertInt64(v);
    EXPECT_EQ(w.buffer, bytes("0100000002000000"));
}

TEST(PacketReader, ReadsPastTheEndStayInsideAndStillAdvance)
{
    struct Case {
        const char* name;
        std::function<void(clsPacketReader&)> read;
        qint32 offsetAfter;
    };
    // Two bytes of payload, the reader standing at the second one.
    const QList<Case> cases = {
        {"GetByte", [](clsPacketReader& r) { EXPECT_EQ(r.GetByte(), 0x22); EXPECT_EQ(r.GetByte(), 0); }, 4},
        {"GetInt16", [](clsPacketReader& r) { EXPECT_EQ(r.GetInt16(), 0x22); }, 4},
        {"GetInt32", [](clsPacketReader& r) { EXPECT_EQ(r.GetInt32(), 0x22); }, 6},
        {"GetInt64", [](clsPacketReader& r) { EXPECT_EQ(r.GetInt64(), 0x22); }, 10},
        {"GetFixedString", [](clsPacketReader& r) { EXPECT_EQ(r.GetFixedString(4), bytes("22")); }, 6},
        {"GetCString without NUL", [](clsPacketReader& r) { EXPECT_EQ(r.GetCString(), bytes("22")); }, 4},
        {"Skip far, then read", [](clsPacketReader& r) { r.Skip(1000); EXPECT_EQ(r.GetInt32(), 0); EXPECT_EQ(r.GetCString(), ""); }, 1007},
        {"Skip backwards before start", [](clsPacketReader& r) { r.Skip(-10); EXPECT_EQ(r.GetInt16(), 0); EXPECT_EQ(r.GetFixedString(-3), ""); }, -9},
        {"Huge skip saturates", [](clsPacketReader& r) { r.Skip(std::numeric_limits<qint32>::max()); r.Skip(10); EXPECT_EQ(r.GetByte(), 0); }, std::numeric_limits<qint32>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        clsPacketReader r(bytes("1122"));
        r.setOffset(2);
        c.read(r);
        EXPECT_EQ(r.offset(), c.offsetAfter);
    }
}

TEST(DataHandling, ConversionsAndShortInputs)
{
    EXPECT_EQ(Int16ToBytes(0x1234), bytes("3412"));
    EXPECT_EQ(Int32ToBytes(-2), bytes("feffffff"));
    EXPECT_EQ(Int64ToBytes(-1), bytes("ffffffffffffffff"));
    EXPECT_EQ(BytesToInt16(bytes("ff7f")), 32767);
    EXPECT_EQ(BytesToInt32(bytes("78563412")), 0x12345678);
    EXPECT_EQ(BytesToInt32(bytes("ff")), 255);
    EXPECT_EQ(BytesToInt16(QByteArray()), 0);
    EXPECT_EQ(Hex32(29), QStringLiteral("0x0000001D"));
    EXPECT_EQ(Hex32(-1), QStringLiteral("0xFFFFFFFF"));
    EXPECT_EQ(ServerText("gr\xc3\xbc\xc3\x9f"), QStringLiteral("grüß"));
    EXPECT_EQ(ServerText("gr\xfc\xdf"), QStringLiteral("grüß"));
}
