// Frame builders and reply checks over plain bytes.
#include "Frames.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace drivelink;

namespace {

using Bytes = std::vector<uint8_t>;

// Compares the frames built for Modbus and UDP requests with expected bytes, and hands made-up
// replies to CheckUdpReply, CheckOscilloDatagram and ModbusAppend. The helpers write numbers low
// byte first; UDP frames carry their CRC in the first two bytes, Modbus frames in the last two.
// Tables of cases hold the expected action and result and print the case name on failure. Feed
// keeps the serial accumulator between calls, since a Modbus reply arrives byte by byte.
void Put32(Bytes &b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}

void Put16(Bytes &b, uint16_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}

tagTaskItem Task(uint8_t function, uint32_t reg, uint32_t count, uint32_t id = 7, uint32_t address = 0x7F000002)
{
    tagTaskItem t {};
    t.TaskState = TASK_STATE_WAIT;
    t.Function = function;
    t.Register = reg;
    t.Count = count;
    t.TaskID = id;
    t.Address = address;
    return t;
}

// A UDP reply: head, status, three reserved bytes, then extra payload; CRC sealed.
Bytes UdpReply(uint8_t function, uint32_t id, uint8_t status, const Bytes &extra = {}, uint8_t direction = 1)
{
    Bytes b = {0, 0, function, direction};
    Put32(b, id);
    Put32(b, 0);
    // The length counts the status group and the extra bytes: a read of two words has 4 + 8 = 12,
    // in a frame of 16 + 12 = 28 bytes.
    Put32(b, uint32_t(4 + extra.size()));
    b.insert(b.end(), {status, 0, 0, 0});
    b.insert(b.end(), extra.begin(), extra.end());
    // The CRC leaves out its own two bytes, so it is computed last, over everything behind them.
    uint16_t crc = Crc16(b.data() + 2, b.size() - 2);
    b[0] = uint8_t(crc);
    b[1] = uint8_t(crc >> 8);
    return b;
}

// The count is separate from the words, so a reply can announce more words than it carries.
Bytes ReadPayload(uint32_t count, const std::vector<uint16_t> &words)
{
    Bytes p;
    Put32(p, count);
    for (uint16_t w : words)
        Put16(p, w);
    return p;
}

// Needed after changing a sealed frame; otherwise a case could fail on the CRC instead of on the
// field it is about.
void Reseal(Bytes &b)
{
    uint16_t crc = Crc16(b.data() + 2, b.size() - 2);
    b[0] = uint8_t(crc);
    b[1] = uint8_t(crc >> 8);
}

Bytes WithModbusCrc(Bytes b)
{
    uint16_t crc = Crc16(b.data(), b.size());
    b.push_back(uint8_t(crc));
    b.push_back(uint8_t(crc >> 8));
    return b;
}

} // namespace

TEST(Crc, MatchesModbusCheckValue)
{
    const char *text = "123456789";
    EXPECT_EQ(Crc16(reinterpret_cast<const uint8_t *>(text), 9), 0x4B37);
    // Read holding registers 0..1 of station 1: the well-known frame 01 03 00 00 00 01 84 0A.
    uint8_t f[] = {1, 3, 0, 0, 0, 1};
    // The CRC goes out low byte first, so 84 0A on the line is the value 0x0A84.
    EXPECT_EQ(Crc16(f, 6), 0x0A84);
}

TEST(Elapsed, WrapsAtMidnight)
{
    // A day has 86400000 ms: 500 ms up to midnight and 200 after it make 700.
    EXPECT_EQ(ElapsedMs(200, 86399500), 700u);
    EXPECT_EQ(ElapsedMs(5000, 4000), 1000u);
    EXPECT_EQ(ElapsedMs(0, 0), 0u);
}

TEST(ModbusRequest, WriteSeveralCarriesRegisterCountAndWordsHighByteFirst)
{
    tagTaskItem t = Task(16, 5, 3, 0, 1);
    t.Data[0] = 1;
    t.Data[1] = 2;
    t.Data[2] = 3;
    uint8_t f[FRAME_BUF_SIZE];
    int n = BuildModbusRequest(t, f);
    // Station, function, register, count and byte count take 7 bytes and the CRC 2; three words
    // add 6.
    ASSERT_EQ(n, 9 + 6);
    Bytes body(f, f + n - 2);
    EXPECT_EQ(body, (Bytes {1, 0x10, 0x00, 0x05, 0x00, 0x03, 0x06, 0x00, 0x01, 0x00, 0x02, 0x00, 0x03}));
    // The CRC is low byte first, unlike the register, count and data words before it.
    EXPECT_EQ(uint16_t(f[n - 2] | (f[n - 1] << 8)), Crc16(f, size_t(n - 2)));
}

TEST(ModbusRequest, ReadAndWriteOneAreEightBytes)
{
    uint8_t f[FRAME_BUF_SIZE];
    tagTaskItem r = Task(3, 0x3000, 2, 0, 0x105);     // only the low byte is the station
    ASSERT_EQ(BuildModbusRequest(r, f), 8);
    EXPECT_EQ(Bytes(f, f + 6), (Bytes {0x05, 3, 0x30, 0x00, 0x00, 0x02}));
    tagTaskItem w = Task(6, 0x2000, 1, 0, 3);
    // Function 6 carries this value where a read carries its count.
    w.Data[0] = 0xABCD;
    ASSERT_EQ(BuildModbusRequest(w, f), 8);
    EXPECT_EQ(Bytes(f, f + 6), (Bytes {3, 6, 0x20, 0x00, 0xAB, 0xCD}));
    tagTaskItem bad = Task(7, 0, 1, 0, 1);
    // Function 7 has no Modbus frame; length 0 reports that nothing was built.
    EXPECT_EQ(BuildModbusRequest(bad, f), 0);
}

TEST(UdpRequest, FramesByFunction)
{
    uint8_t f[FRAME_BUF_SIZE];
    tagTaskItem r = Task(3, 0x1234, 16, 0x01020304);
    ASSERT_EQ(BuildUdpRequest(r, f), 24);
    // Direction 0 marks a request; the length 8 covers register and count, four bytes each. Reseal
    // fills in the two leading zeros.
    Bytes expect = {0, 0, 3, 0, 4, 3, 2, 1, 0, 0, 0, 0, 8, 0, 0, 0, 0x34, 0x12, 0, 0, 16, 0, 0, 0};
    Reseal(expect);
    EXPECT_EQ(Bytes(f, f + 24), expect);

    tagTaskItem w = Task(6, 9, 1, 1);
    w.Data[0] = 0xBEEF;
    ASSERT_EQ(BuildUdpRequest(w, f), 24);
    // The value takes the place of the count, padded with two zero bytes to keep the frame at 24
    // bytes.
    EXPECT_EQ(Bytes(f + 16, f + 24), (Bytes {9, 0, 0, 0, 0xEF, 0xBE, 0, 0}));

    tagTaskItem m = Task(7, 2, 100, 1);
    for (int i = 0; i < 100; ++i)
        m.Data[i] = uint16_t(i);
    ASSERT_EQ(BuildUdpRequest(m, f), 224);
    // Register and count take 8 bytes and 100 words 200, so the length is 208 and the frame 16 +
    // 208 = 224.
    EXPECT_EQ(f[12], 208);
    // The last word starts at 24 + 198 = 222; its low byte comes first.
    EXPECT_EQ(f[24 + 2 * 99], 99);

    tagTaskItem e = Task(8, 0, 0, 0, 0xC0A80005);
    ASSERT_EQ(BuildUdpRequest(e, f), 20);
    // The payload of function 8 is only the task's address, low byte first, so the frame has 16 +
    // 4 = 20 bytes.
    EXPECT_EQ(Bytes(f + 12, f + 20), (Bytes {4, 0, 0, 0, 5, 0, 0xA8, 0xC0}));
    EXPECT_EQ(uint16_t(f[0] | (f[1] << 8)), Crc16(f + 2, 18));
}

// The first failing test decides, in the documented order.
TEST(UdpReply, ChecksInOrder)
{
    // The same address as the default in Task, so A + 1 in the table is a stranger.
    const uint32_t A = 0x7F000002;
    const Bytes good3 = UdpReply(3, 7, 0, ReadPayload(2, {0x1111, 0x2222}));
    struct Case {
        const char *name;
        tagTaskItem task;
        Bytes reply;
        uint32_t sender;
        enReplyAction action;
        uint8_t result;
    };
    tagTaskItem idle = Task(3, 0, 2);
    idle.TaskState = TASK_STATE_FINISH;
    // 1080 extra bytes and the 20 before them make 1100, above the limit of 1024, with length
    // field and CRC both right.
    Bytes big = UdpReply(3, 7, 0, Bytes(1100 - 20, 0));
    // Just the 16-byte head, without a status, sealed so that the CRC is not the reason for
    // dropping it.
    Bytes tiny = {0, 0, 3, 1, 7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    Reseal(tiny);
    Bytes wrongDir = UdpReply(3, 7, 0, ReadPayload(2, {1, 2}), 0);
    Bytes badLen = good3;
    // Byte 12 is the low byte of the length, which is really 12.
    badLen[12] = 9;
    Reseal(badLen);
    Bytes badCrc = good3;
    badCrc[0] ^= 1;
    // Two faults at once show the order: a CRC check made first would fail the task, while the
    // expected outcome is that the reply is ignored.
    Bytes badCrcAndId = UdpReply(3, 8, 0, ReadPayload(2, {1, 2}));
    badCrcAndId[0] ^= 1;
    Bytes badCrcAndDir = wrongDir;
    badCrcAndDir[0] ^= 1;
    // Announces two words and carries one.
    Bytes shortRead = UdpReply(3, 7, 0, ReadPayload(2, {1}));
    Bytes noCount = UdpReply(3, 7, 0, {});
    // A reply that does not belong to the task is ignored. One that does belong fails the task on
    // a bad CRC or wrong contents, while a status other than 0 still finishes it and becomes the
    // result, except for function 8.
    const Case cases[] = {
        {"valid read", Task(3, 0, 2), good3, A, REPLY_FINISH, 0},
        {"not waiting", idle, good3, A, REPLY_NONE, 0},
        {"other sender", Task(3, 0, 2), good3, A + 1, REPLY_NONE, 0},
        {"longer than 1024", Task(3, 0, 2), big, A, REPLY_NONE, 0},
        {"shorter than 17", Task(3, 0, 2), tiny, A, REPLY_NONE, 0},
        {"other function", Task(6, 0, 1), good3, A, REPLY_NONE, 0},
        {"7 answered by 6", Task(7, 0, 2), UdpReply(6, 7, 0), A, REPLY_FINISH, 0},
        {"6 answered by 7", Task(6, 0, 1), UdpReply(7, 7, 0), A, REPLY_NONE, 0},
        {"direction not 1", Task(3, 0, 2), wrongDir, A, REPLY_NONE, 0},
        {"payload length", Task(3, 0, 2), badLen, A, REPLY_NONE, 0},
        {"other id", Task(3, 0, 2, 8), good3, A, REPLY_NONE, 0},
        {"crc", Task(3, 0, 2), badCrc, A, REPLY_FAIL, COMMU_RESULT_CRC},
        {"id before crc", Task(3, 0, 2), badCrcAndId, A, REPLY_NONE, 0},
        {"direction before crc", Task(3, 0, 2), badCrcAndDir, A, REPLY_NONE, 0},
        {"count 4 for 5", Task(3, 0, 5), UdpReply(3, 7, 0, ReadPayload(4, {1, 2, 3, 4})), A, REPLY_FAIL,
         COMMU_RESULT_WRONG},
        {"words missing", Task(3, 0, 2), shortRead, A, REPLY_FAIL, COMMU_RESULT_WRONG},
        {"no count field", Task(3, 0, 2), noCount, A, REPLY_FAIL, COMMU_RESULT_WRONG},
        {"status 3", Task(6, 0, 1), UdpReply(6, 7, 3), A, REPLY_FINISH, 3},
        {"read status 2", Task(3, 0, 2), UdpReply(3, 7, 2, ReadPayload(2, {0, 0})), A, REPLY_FINISH, 2},
        {"function 8 ignores status", Task(8, 0, 0, 7), UdpReply(8, 7, 5), A, REPLY_FINISH, 0},
    };
    for (const Case &c : cases) {
        uint16_t words[TASK_DATA_WORDS] = {};
        tagReplyVerdict v = CheckUdpReply(c.task, c.reply.data(), int(c.reply.size()), c.sender, words);
        EXPECT_EQ(v.Action, c.action) << c.name;
        // An ignored reply has no result worth comparing.
        if (c.action != REPLY_NONE) {
            EXPECT_EQ(v.Result, c.result) << c.name;
        }
    }
}

TEST(UdpReply, ReadStoresWordsLittleEndian)
{
    Bytes r = UdpReply(3, 7, 0, ReadPayload(2, {0xA1B2, 0x0304}));
    uint16_t words[TASK_DATA_WORDS] = {};
    tagReplyVerdict v = CheckUdpReply(Task(3, 0, 2), r.data(), int(r.size()), 0x7F000002, words);
    ASSERT_EQ(v.Action, REPLY_FINISH);
    // On the wire this word is B2 A1.
    EXPECT_EQ(words[0], 0xA1B2);
    EXPECT_EQ(words[1], 0x0304);
}

TEST(Oscillo, LengthMustMatchBlocks)
{
    auto datagram = [](uint16_t n, int bodyBytes, uint8_t fn = 10, uint8_t dir = 2) {
        Bytes b = {0, 0, fn, dir};
        Put32(b, 42);
        Put32(b, 0);
        // The length covers count, word and body. Since it follows bodyBytes, the short case
        // disagrees only with the block count: two blocks of 132 bytes need 264, not 263.
        Put32(b, uint32_t(4 + bodyBytes));
        Put16(b, n);
        Put16(b, 0x55AA);
        // Adds zeros behind the 20 bytes already written.
        b.resize(b.size() + size_t(bodyBytes), 0);
        return b;
    };
    struct Case {
        const char *name;
        Bytes d;
        bool ok;
    } cases[] = {
        {"two blocks", datagram(2, 264), true},
        {"zero blocks", datagram(0, 0), true},
        {"two blocks one byte short", datagram(2, 263), false},
        {"function", datagram(1, 132, 11), false},
        {"direction", datagram(1, 132, 10, 1), false},
        {"too long", datagram(249, 249 * 132), false},
        {"header only", Bytes(16, 0), false},
    };
    for (auto &c : cases) {
        tagOscilloHead head;
        EXPECT_EQ(CheckOscilloDatagram(c.d.data(), int(c.d.size()), head), c.ok) << c.name;
    }
    tagOscilloHead head;
    Bytes d = datagram(2, 264);
    ASSERT_TRUE(CheckOscilloDatagram(d.data(), int(d.size()), head));
    EXPECT_EQ(head.Packet, 42u);
    EXPECT_EQ(head.Count, 2);
    EXPECT_EQ(head.Word, 0x55AA);
    // The body starts after the 16-byte head, the count and the word.
    EXPECT_EQ(head.BodyOffset, 20);
    // Too short for the count and word: dropped before they are read.
    Bytes cut = {0, 0, 10, 2, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0};
    EXPECT_FALSE(CheckOscilloDatagram(cut.data(), int(cut.size()), head));
}

namespace {

// Holds what must survive from one ModbusAppend call to the next: the bytes so far, their number
// and the words read. A new reply for another task needs a new Feed.
struct Feed {
    tagTaskItem task;
    uint8_t accu[SERIAL_ACCU_SIZE] = {};
    int count = 0;
    uint16_t words[TASK_DATA_WORDS] = {};

    explicit Feed(const tagTaskItem &t) : task(t) {}

    // One byte per call, as the serial receive thread delivers them; returns the
    // verdict of the last byte and checks that no earlier byte decided.
    tagReplyVerdict Bytes_(const Bytes &bytes)
    {
        tagReplyVerdict v;
        for (size_t i = 0; i < bytes.size(); ++i) {
            // ModbusAppend updates count itself, so the next call goes on where this one stopped.
            v = ModbusAppend(task, true, accu, count, &bytes[i], 1, words);
            if (i + 1 < bytes.size()) {
                EXPECT_EQ(v.Action, REPLY_NONE) << "decided early at byte " << i;
            }
        }
        return v;
    }
};

} // namespace

TEST(ModbusReply, ReadOfTwoNeedsNineBytesHighByteFirst)
{
    Feed f(Task(3, 0, 2, 0, 1));
    // Two registers mean 4 data bytes, and with 3 bytes before them and 2 of CRC the reply ends at
    // byte 9.
    tagReplyVerdict v = f.Bytes_(WithModbusCrc({1, 3, 4, 0x12, 0x34, 0xAB, 0xCD}));
    EXPECT_EQ(v.Action, REPLY_FINISH);
    EXPECT_EQ(v.Result, 0);
    EXPECT_EQ(f.words[0], 0x1234);
    EXPECT_EQ(f.words[1], 0xABCD);
}

TEST(ModbusReply, Outcomes)
{
    tagTaskItem w6 = Task(6, 0x10, 1, 0, 1);
    // A reply to function 6 must repeat this value; a different register in the echo is accepted.
    w6.Data[0] = 0x0102;
    tagTaskItem w16 = Task(16, 5, 3, 0, 1);
    struct Case {
        const char *name;
        tagTaskItem task;
        Bytes bytes;
        enReplyAction action;
        uint8_t result;
        // In these cases a purge goes with each failure and with no finished reply, an exception
        // reply included.
        bool purge;
    } cases[] = {
        {"exception 2", Task(3, 0, 2, 0, 1), WithModbusCrc({1, 0x83, 2}), REPLY_FINISH, 2, false},
        {"exception bad crc", Task(3, 0, 2, 0, 1), {1, 0x83, 2, 0, 0}, REPLY_FAIL, COMMU_RESULT_CRC, true},
        {"read bad crc", Task(3, 0, 1, 0, 1), {1, 3, 2, 0, 1, 0, 0}, REPLY_FAIL, COMMU_RESULT_CRC, true},
        {"read wrong byte count", Task(3, 0, 1, 0, 1), WithModbusCrc({1, 3, 4, 0, 1}), REPLY_FAIL,
         COMMU_RESULT_WRONG, true},
        {"write one, other register echo", w6, WithModbusCrc({1, 6, 0x99, 0x99, 0x01, 0x02}), REPLY_FINISH, 0,
         false},
        {"write one, other value", w6, WithModbusCrc({1, 6, 0x00, 0x10, 0x01, 0x03}), REPLY_FAIL,
         COMMU_RESULT_WRONG, true},
        {"write several", w16, WithModbusCrc({1, 16, 0, 5, 0, 3}), REPLY_FINISH, 0, false},
        {"write several, other count", w16, WithModbusCrc({1, 16, 0, 5, 0, 2}), REPLY_FAIL, COMMU_RESULT_WRONG,
         true},
    };
    for (auto &c : cases) {
        // A fresh Feed per case, so no bytes left from the last case can decide this one.
        Feed f(c.task);
        tagReplyVerdict v = f.Bytes_(c.bytes);
        EXPECT_EQ(v.Action, c.action) << c.name;
        EXPECT_EQ(v.Result, c.result) << c.name;
        EXPECT_EQ(v.Purge, c.purge) << c.name;
    }
}

TEST(ModbusReply, OtherStationIsSkippedUntilOurStationStarts)
{
    Feed f(Task(3, 0, 1, 0, 5));
    // Station 7's bytes are dropped one by one; a 5 that is followed by a
    // function other than 3 restarts too.
    Bytes noise = {7, 3, 2, 0, 9, 5, 0x44};
    for (uint8_t b : noise) {
        EXPECT_EQ(ModbusAppend(f.task, true, f.accu, f.count, &b, 1, f.words).Action, REPLY_NONE);
    }
    // The 5 was kept as a possible start, then 0x44 was not function 3 and emptied the
    // accumulator.
    EXPECT_EQ(f.count, 0);
    // The real reply is then read from its first byte, as if the noise had never come.
    tagReplyVerdict v = f.Bytes_(WithModbusCrc({5, 3, 2, 0x00, 0x2A}));
    EXPECT_EQ(v.Action, REPLY_FINISH);
    EXPECT_EQ(f.words[0], 0x2A);
}

TEST(ModbusReply, BytesWhileNothingWaitsAreDropped)
{
    Feed f(Task(3, 0, 1, 0, 1));
    uint8_t b = 1;
    ModbusAppend(f.task, true, f.accu, f.count, &b, 1, f.words);
    EXPECT_EQ(f.count, 1);
    // False says that no task waits: the new byte is dropped and the one already stored goes with
    // it.
    ModbusAppend(f.task, false, f.accu, f.count, &b, 1, f.words);
    EXPECT_EQ(f.count, 0);
    // One byte more than the accumulator holds, in a single call, is discarded whole and leaves
    // the count at 0.
    std::vector<uint8_t> flood(SERIAL_ACCU_SIZE + 1, 1);
    EXPECT_EQ(ModbusAppend(f.task, true, f.accu, f.count, flood.data(), int(flood.size()), f.words).Action,
              REPLY_NONE);
    EXPECT_EQ(f.count, 0);
}

TEST(ModbusReply, AccumulatorStaysWithinItsSize)
{
    // A station and function byte pair repeated: no check ever completes with a
    // long expected length, yet the count must stay bounded.
    tagTaskItem t = Task(3, 0, 16, 0, 1);
    Feed f(t);
    for (int i = 0; i < 5000; ++i) {
        // The byte depends on the current count, so each time the accumulator empties a plausible
        // reply begins again: station 1, function 3, then 0x20, which is 32, the byte count of 16
        // registers.
        uint8_t b = (f.count == 0) ? 1 : (f.count == 1 ? 3 : 0x20);
        ModbusAppend(f.task, true, f.accu, f.count, &b, 1, f.words);
        // Asserted after each byte, so the test stops at the first excess instead of appending
        // further.
        ASSERT_LE(f.count, SERIAL_ACCU_SIZE);
    }
}
