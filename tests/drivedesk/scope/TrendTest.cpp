// The trend engine without a capture: packets into the rings, the fill
// count and newest index, bit signals, stale packets, the resets, the
// re-ordering of full rings, the time text, a channel's signal row and the
// auto-save segments.
#include "ScopeTestSupport.h"

#include "CTrend.h"
#include "LanguageText.h"
#include "TextFormat.h"

#include <gtest/gtest.h>

#include <bit>
#include <mutex>
#include <thread>

using namespace stest;

namespace {

// The samples form a ramp, so a stored value shows which sample it came from. The cast keeps 16
// bits: with first = 0xFFF0, sample 15 is 0xFFFF and sample 16 wraps to 0.
tagEthernetOscilloBody Packet(int channel, uint16_t first, int step = 1)
{
    tagEthernetOscilloBody p {};
    p.Channel = uint16_t(channel);
    for (int k = 0; k < 64; ++k)
        p.Sample[k] = uint16_t(first + k * step);
    return p;
}

// The channel table and the rings are globals that outlive a test, so both SetUp and TearDown
// reset them. A fresh trend is built for each test, with drives 1 to 3 marked on line before the
// first packet.
class Trend : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mtest::SetUpModelEnvironment(); }
    void SetUp() override
    {
        ResetScope();
        for (int d = 1; d <= 3; ++d)
            online.SetOnline(d, true);
    }
    void TearDown() override { ResetScope(); }

    // A word channel of drive 1 with its own signal id.
    static void Word(int k, int driveNo = 1, int16_t scale = 1)
    {
        // Writes straight into the global table, as a configured channel would look. The id 100 +
        // k differs per channel, so two word channels do not count as the same signal.
        tagOsciChannel &c = g_OsciChannel[k];
        c.bInUse = 1;
        c.nDriveNo = driveNo;
        c.nSignalType = 0;
        c.nSignalId = 100 + k;
        c.nScale = scale;
    }
    bool Add(int channel, uint32_t p, uint16_t first = 0, int step = 1)
    {
        const tagEthernetOscilloBody packet = Packet(channel, first, step);
        // The packet number travels beside the body, not in it. The result is false when the
        // packet was refused, which the tests on stale packets and on bad channels rely on.
        return trend.AddPacket(&packet, p, online);
    }
    int Fill() { return FillCount(trend); }
    int Newest() { return NewestIndex(trend); }

    CTrend trend;
    COsciDriveStates online;
};

TEST_F(Trend, PacketNumbersAddressTheSamePositionsInEveryRing)
{
    // The start position is (packet % 20000) * 64, as the ring holds 1280000 samples or 20000
    // packets. For 0xFFFFFFFF the remainder of 4294967295 is 7295. The arithmetic must stay
    // unsigned, or the largest numbers would give a negative position.
    struct {
        uint32_t packet;
        int position;
    } cases[] = {{0, 0}, {1, 64}, {19999, 1279936}, {20000, 0}, {20001, 64}, {0xFFFFFFFFu, 7295 * 64}};
    Word(0);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.packet);
        // Without this the last case would be refused: 0xFFFFFFFF lies behind 20001 when the
        // difference is taken as a signed 32-bit number.
        g_OsciChannel[0].bPeakValid = 0; // every case a first packet
        ASSERT_TRUE(Add(0, c.packet, 1000));
        EXPECT_EQ(OsciSampleAt(0, c.position), 1000);
        EXPECT_EQ(OsciSampleAt(0, c.position + 63), 1063);
    }
}

TEST_F(Trend, TheFirstPacketGivesNewest63AndFill64)
{
    Word(0);
    ASSERT_TRUE(Add(0, 0));
    // The newest index names the last sample stored, not the next free place, so it is one less
    // than the fill count until the ring is full.
    EXPECT_EQ(Newest(), 63);
    EXPECT_EQ(Fill(), 64);
    ASSERT_TRUE(Add(0, 1));
    EXPECT_EQ(Newest(), 127);
    EXPECT_EQ(Fill(), 128);
}

TEST_F(Trend, TheFillCountStopsAtTheRingLength)
{
    Word(0);
    // The fill count follows from the packet number, not from the number of packets received: one
    // packet numbered 19990 already gives 19991 * 64 = 1279424.
    ASSERT_TRUE(Add(0, 19990));
    EXPECT_EQ(Fill(), 19991 * 64);
    ASSERT_TRUE(Add(0, 20005));
    EXPECT_EQ(Fill(), 1280000);
    // Packet 20005 lands in ring slot 5, so its last sample is at 6 * 64 - 1 = 383 while the fill
    // count stays at its limit.
    EXPECT_EQ(Newest(), 6 * 64 - 1);
    // A full ring stays full; the count is never computed in 32 bits.
    g_OsciChannel[0].bPeakValid = 0;
    // In signed 32 bits (0xFFFFFFF0 + 1) * 64 would come out as -960 and the ring would seem
    // empty.
    ASSERT_TRUE(Add(0, 0xFFFFFFF0u));
    EXPECT_EQ(Fill(), 1280000);
}

// The newest index follows the slowest channel as long as its lag is no more than 30 packets, so
// the display does not run ahead of data still on its way. The limit is inclusive: a lag of 30
// still waits, a lag of 31 does not.
TEST_F(Trend, ANewestIndexWaitsForAChannelAtMost30PacketsBehind)
{
    Word(0);
    Word(1);
    ASSERT_TRUE(Add(1, 100));
    ASSERT_TRUE(Add(0, 120));
    EXPECT_EQ(Newest(), 101 * 64 - 1) << "channel 1 is 20 packets behind: the display waits";
    ASSERT_TRUE(Add(0, 130));
    EXPECT_EQ(Newest(), 101 * 64 - 1) << "30 behind: still waiting";
    ASSERT_TRUE(Add(0, 131));
    // Channel 1 still stands at packet 100, so the index jumps from 6463 to 8447 in one step, the
    // end of channel 0's packet 131.
    EXPECT_EQ(Newest(), 132 * 64 - 1) << "31 behind: no longer held back";
}

TEST_F(Trend, AChannelOfADriveOffLineHoldsNothingBack)
{
    Word(0, 1);
    Word(1, 2);
    ASSERT_TRUE(Add(1, 10));
    // Channel 1 is 10 packets behind, well inside the waiting limit, so with drive 2 on line the
    // index would stop at 11 * 64 - 1. Going off line is the one thing that releases it.
    online.SetOnline(2, false);
    ASSERT_TRUE(Add(0, 20));
    EXPECT_EQ(Newest(), 21 * 64 - 1);
}

TEST_F(Trend, WhilePausedPacketsAreStoredButTheNewestIndexStands)
{
    Word(0);
    ASSERT_TRUE(Add(0, 0, 10));
    // Pausing freezes the view, not the recording. The second packet still fills positions 64 to
    // 127, raises the fill count and moves the peak to 500 + 63 = 563.
    trend.m_bPaused = 1;
    ASSERT_TRUE(Add(0, 1, 500));
    EXPECT_EQ(Newest(), 63);
    EXPECT_EQ(Fill(), 128);
    EXPECT_EQ(OsciSampleAt(0, 64), 500);
    EXPECT_EQ(g_OsciChannel[0].nPeakMax, 563);
}

TEST_F(Trend, SamplesAreSignedWhereTheScaleIsNegative)
{
    Word(0, 1, -10);
    Word(1, 1, 10);
    // The same raw word reads as -16 with a negative scale and as 65520 with a positive one. The
    // ramp crosses zero: sample 63 is 0xFFF0 + 63, which wraps to 0x002F = 47, so the peaks must
    // be compared after the sign is applied.
    ASSERT_TRUE(Add(0, 0, 0xFFF0));
    ASSERT_TRUE(Add(1, 0, 0xFFF0));
    EXPECT_EQ(OsciSampleAt(0, 0), -16);
    EXPECT_EQ(OsciSampleAt(0, 63), int32_t(int16_t(uint16_t(0xFFF0 + 63))));
    EXPECT_EQ(OsciSampleAt(1, 0), 0xFFF0);
    EXPECT_EQ(g_OsciChannel[0].nPeakMin, -16);
    EXPECT_EQ(g_OsciChannel[0].nPeakMax, 47);
}

// The three channels share drive, type and id and differ in their bit number. The packet names
// channel 6 alone, yet 5 and 7 must be filled from it too, each with its own bit stored as 0 or 1.
TEST_F(Trend, ABitSignalFansOutToEveryChannelOfItsWord)
{
    const int bits[] = {0, 3, 15};
    for (int k = 0; k < 3; ++k) {
        tagOsciChannel &c = g_OsciChannel[5 + k];
        c.bInUse = 1;
        c.nDriveNo = 2;
        c.nSignalType = 1;
        c.nSignalId = 4013;
        c.nBitNo = bits[k];
        c.nScale = 1;
    }
    // Same drive but another type and id, so it must not be taken for a sibling. Its ring and its
    // last packet number stay untouched.
    Word(0, 2); // another signal of the same drive
    tagEthernetOscilloBody p = Packet(6, 0);
    // The factor mixes the bits from sample to sample while 63 * 1031 = 64953 still fits 16 bits.
    // Sample 1 is 1031, with bit 0 set and bits 3 and 15 clear; bit 15 is first set at sample 32.
    for (int k = 0; k < 64; ++k)
        p.Sample[k] = uint16_t(k * 1031);
    ASSERT_TRUE(trend.AddPacket(&p, 7, online));
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(bits[k]);
        for (int s = 0; s < 64; ++s)
            ASSERT_EQ(OsciSampleAt(5 + k, 7 * 64 + s), (s * 1031 >> bits[k]) & 1) << s;
        EXPECT_EQ(g_OsciChannel[5 + k].nLastPacket, 7u);
    }
    EXPECT_EQ(OsciSampleAt(0, 7 * 64), OSCI_EMPTY_SAMPLE);
    EXPECT_EQ(g_OsciChannel[0].nLastPacket, 0u);
}

TEST_F(Trend, EveryChannelOfABitWordStartsItsPeaksAtTheFirstSample)
{
    const int bits[] = {1, 3};
    for (int k = 0; k < 2; ++k) {
        tagOsciChannel &c = g_OsciChannel[k];
        c.bInUse = 1;
        c.nDriveNo = 1;
        c.nSignalType = 1;
        c.nSignalId = 4013;
        c.nBitNo = bits[k];
        c.nScale = 1;
        // Left over from an earlier run.
        c.nPeakMax = 5;
        // The old limits must be replaced, not widened. If the first sample were merely compared
        // with them, a signal of constant 0 would keep a maximum of 5.
        c.nPeakMin = 5;
        c.bPeakValid = 0;
    }
    // The packet names channel 1, so channel 0 gets its samples as a sibling. Both paths have to
    // start the peaks from the first sample of their own bit: 0 for bit 1, and 1 for bit 3.
    tagEthernetOscilloBody p = Packet(1, 0);
    for (int k = 0; k < 64; ++k)
        p.Sample[k] = 0x0008; // bit 3 set, bit 1 clear
    ASSERT_TRUE(trend.AddPacket(&p, 1, online));
    EXPECT_EQ(g_OsciChannel[0].nPeakMax, 0);
    EXPECT_EQ(g_OsciChannel[0].nPeakMin, 0);
    // The channel the packet names starts like its sibling.
    EXPECT_EQ(g_OsciChannel[1].nPeakMax, 1);
    EXPECT_EQ(g_OsciChannel[1].nPeakMin, 1);
}

// Age is judged by the signed 32-bit difference to the channel's last packet. A negative
// difference is refused and leaves the ring as it was; zero is accepted and overwrites the same 64
// samples.
TEST_F(Trend, OlderPacketsAreDroppedByTheWrappingPacketCounter)
{
    Word(0);
    ASSERT_TRUE(Add(0, 1000));
    EXPECT_FALSE(Add(0, 999, 1)) << "older";
    EXPECT_EQ(OsciSampleAt(0, 999 * 64), OSCI_EMPTY_SAMPLE);
    EXPECT_TRUE(Add(0, 1000, 7)) << "the same packet again is stored again";
    EXPECT_EQ(OsciSampleAt(0, 1000 * 64), 7);
    EXPECT_FALSE(Add(0, 3)) << "a sender that restarted its counter";

    // Across the end of the 32-bit counter the next packet is newer.
    g_OsciChannel[0].bPeakValid = 0;
    // From 0xFFFFFFFE to 2 the difference is +4, so the packet is newer although its number is
    // smaller. From 2 back to 0xFFFFFFFF it is -3, so that one is refused.
    ASSERT_TRUE(Add(0, 0xFFFFFFFEu));
    EXPECT_TRUE(Add(0, 2, 42));
    EXPECT_EQ(OsciSampleAt(0, 2 * 64), 42);
    EXPECT_FALSE(Add(0, 0xFFFFFFFFu));
}

TEST_F(Trend, ChannelsOutsideTheTableAndDeletionsStoreNothing)
{
    Word(0);
    // The table has rows 0 to 19, so 20 is the first number beyond it. 0xFFFF would turn into -1
    // if it were read as a signed 16-bit number, and must be refused as well.
    for (uint16_t channel : {uint16_t(20), uint16_t(21), uint16_t(0xFFFF)})
        EXPECT_FALSE(Add(channel, 0)) << channel;
    // While this flag is set even a valid channel is refused, since its record may be about to
    // change. The flag is global and has to be cleared again before the checks below.
    g_bMachineListChanging = 1;
    EXPECT_FALSE(Add(0, 0));
    g_bMachineListChanging = 0;
    for (int row = 0; row < OSCI_CHANNEL_COUNT; ++row)
        EXPECT_EQ(OsciSampleAt(row, 0), OSCI_EMPTY_SAMPLE) << row;
    EXPECT_EQ(Fill(), 0);
}

// ClearAll resets the data and the zoom but leaves the channel set up. The peak flag stays at 1
// although the maximum and the last packet number return to 0, and the zoom change is marked as
// unsaved.
TEST_F(Trend, ClearAllEmptiesRingsAndCountersButKeepsThePeakFlags)
{
    Word(0);
    ASSERT_TRUE(Add(0, 5, 9));
    g_OsciZoomRange[0] = {10, 2, 1};
    g_bZoomActive = 1;
    trend.m_bZoomed = 1;
    trend.ClearAll();
    EXPECT_EQ(Fill(), 0);
    EXPECT_EQ(Newest(), 0);
    EXPECT_EQ(OsciSampleAt(0, 5 * 64), OSCI_EMPTY_SAMPLE);
    EXPECT_EQ(g_OsciChannel[0].nLastPacket, 0u);
    EXPECT_EQ(g_OsciChannel[0].nPeakMax, 0);
    EXPECT_EQ(g_OsciChannel[0].bPeakValid, 1);
    EXPECT_EQ(g_OsciZoomRange[0].bZoomed, 0);
    EXPECT_EQ(g_bZoomActive, 0);
    EXPECT_EQ(g_bZoomUnsaved, 1);
    EXPECT_EQ(trend.m_bZoomed, 0);
}

// Goes further than ClearAll: the selection keys, the channels' in-use marks, their count and the
// live flag are cleared as well, so channels have to be set up anew before recording goes on.
TEST_F(Trend, ResetRecordingFreesEveryChannel)
{
    Word(0);
    g_OsciSelect[0].nKey = 0x01000003;
    g_OsciChannelCount = 1;
    ASSERT_TRUE(Add(0, 5));
    trend.m_bLive = 1;
    EXPECT_EQ(trend.ResetRecording(), 0);
    EXPECT_EQ(g_OsciSelect[0].nKey, 0u);
    EXPECT_EQ(g_OsciChannel[0].bInUse, 0);
    EXPECT_EQ(g_OsciChannelCount, 0);
    EXPECT_EQ(trend.m_bLive, 0);
    EXPECT_EQ(Fill(), 0);
}

// Fills the rings directly instead of sending 20000 packets per channel. Each sample holds its
// index plus its row, so after a move the value tells both where it came from and whether rows
// were mixed up.
class FullRing : public Trend {
protected:
    void SetUp() override
    {
        Trend::SetUp();
        for (int row = 0; row < OSCI_CHANNEL_COUNT; ++row)
            for (int i = 0; i < OSCI_RING_LENGTH; ++i)
                g_OsciSample[row][i].store(i + row, std::memory_order_relaxed);
    }
    // The fill bypasses AddPacket, so the counters that LinearizeRing works from must be set by
    // hand to agree with it. They are guarded by the trend's own lock.
    void SetCounters(int fill, int newest)
    {
        std::lock_guard<std::recursive_mutex> lock(trend.m_Lock);
        trend.m_nFillCount = fill;
        trend.m_nNewest = newest;
    }
};

TEST_F(FullRing, LinearizePutsTheOldestSampleFirst)
{
    // With the newest sample at 99 in a full ring, the oldest is at 100. Every row turns left by
    // 100: old index 1279999 moves to 1279899, old index 0 follows it at 1279900, and old index 99
    // ends up last.
    SetCounters(1280000, 99);
    trend.LinearizeRing();
    for (int row : {0, 7, 19}) {
        EXPECT_EQ(OsciSampleAt(row, 0), 100 + row);
        EXPECT_EQ(OsciSampleAt(row, 1279899), 1279999 + row);
        EXPECT_EQ(OsciSampleAt(row, 1279900), 0 + row);
        EXPECT_EQ(OsciSampleAt(row, 1279999), 99 + row);
    }
    EXPECT_EQ(Newest(), 1279999);
}

TEST_F(FullRing, LinearizeLeavesARingInOrderAndOneNotFullAlone)
{
    SetCounters(1280000, 1279999);
    trend.LinearizeRing();
    EXPECT_EQ(OsciSampleAt(3, 0), 3);
    EXPECT_EQ(OsciSampleAt(3, 1279999), 1279999 + 3);
    // One packet short of full. Such a ring has not wrapped, so index 0 is already its oldest
    // sample and turning it would break the order, wherever the newest index stands.
    SetCounters(1279936, 500);
    trend.LinearizeRing();
    EXPECT_EQ(OsciSampleAt(3, 0), 3);
    EXPECT_EQ(Newest(), 500);
}

// 640 seconds are 10 minutes 40 seconds. From 10:00:05 that leads to 9:49:25, with borrows from
// the minutes and the hour; from 0:05:00 the hour wraps from 0 to 23. Milliseconds pass through
// unchanged.
TEST(TrendTime, TheStartOfAFullRingReachesBack640Seconds)
{
    struct {
        int hour, minute, second, ms;
        int startHour, startMinute, startSecond, startMs;
    } cases[] = {
        {10, 0, 5, 0, 9, 49, 25, 0},      // an hour is borrowed
        {10, 30, 0, 250, 10, 19, 20, 250},
        {0, 5, 0, 0, 23, 54, 20, 0},      // the hour before midnight
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.hour * 100 + c.minute);
        SYSTEMTIME now;
        now.wHour = uint16_t(c.hour);
        now.wMinute = uint16_t(c.minute);
        now.wSecond = uint16_t(c.second);
        now.wMilliseconds = uint16_t(c.ms);
        const SYSTEMTIME start = CTrend::RingStartTime(now, 32);
        EXPECT_EQ(start.wHour, c.startHour);
        EXPECT_EQ(start.wMinute, c.startMinute);
        EXPECT_EQ(start.wSecond, c.startSecond);
        EXPECT_EQ(start.wMilliseconds, c.startMs);
    }
}

// A number followed by a colon fills the minute, then the second; what remains goes to the
// milliseconds. So "7" gives 7 ms, and "3:4" gives minute 3 and 4 ms. Text that is no number
// counts as 0, and a fourth number is ignored.
TEST(TrendTime, TimeTextGivesMinuteSecondAndMillisecond)
{
    struct {
        const char *text;
        int minute, second, ms;
    } cases[] = {
        {"12:34:567:", 12, 34, 567}, {"12:34:567", 12, 34, 567}, {"7", 0, 0, 7},
        {"", 0, 0, 0},               {"3:4", 3, 0, 4},           {"a:b:c", 0, 0, 0},
        {"1:2:3:4", 1, 2, 3},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        SYSTEMTIME t;
        t.wHour = 8;
        EXPECT_EQ(CTrend::ParseTimeText(QString::fromLatin1(c.text), &t), &t);
        EXPECT_EQ(t.wMinute, c.minute);
        EXPECT_EQ(t.wSecond, c.second);
        EXPECT_EQ(t.wMilliseconds, c.ms);
        EXPECT_EQ(t.wHour, 8) << "other fields stay";
    }
}

// Catches the messages the trend would show to the user, so a test can check both that one appears
// and that none does.
class TrendSignal : public Trend {
protected:
    void SetUp() override
    {
        Trend::SetUp();
        trend.m_ShowMessage = [this](const QString &text) { messages.push_back(text); };
    }
    std::vector<QString> messages;
};

// The channel is rebuilt from the signal table alone, as no drive is connected: its drive number
// stays 0, while scale, unit, conversion and register come from the row found.
TEST_F(TrendSignal, AChannelFromAFileFindsItsRowByIdAndBit)
{
    const tagSignalTable *eth = FindMachineConfig(QStringLiteral("KQ6600"), QString())->pEthSignal;
    // A word signal.
    ASSERT_EQ(trend.FindChannelSignal(4004, 1, QStringLiteral("KQ6600"), QString(), 0, 2), 1);
    const tagOsciChannel &word = g_OsciChannel[2];
    EXPECT_EQ(word.nSignalIndex, 3);
    EXPECT_EQ(word.pSignalRow, &eth->items[3]);
    EXPECT_EQ(word.nConvKind, 2);
    EXPECT_EQ(word.nFullScale, 4096);
    EXPECT_EQ(word.nScale, 10);
    EXPECT_EQ(word.nSlotRegister, 0x4103);
    EXPECT_EQ(word.bInUse, 1);
    EXPECT_EQ(word.nDriveNo, 0);
    EXPECT_EQ(FieldText(word.szUnit), QStringLiteral("A"));
    // A bit of the terminal word: its own row.
    ASSERT_EQ(trend.FindChannelSignal(4013, 1, QStringLiteral("KQ6600"), QString(), 3, 4), 1);
    // The rows of a word's bits follow the word's own row. Id 4013 is at index 12, so bit 3 is at
    // 12 + 1 + 3 = 16.
    EXPECT_EQ(g_OsciChannel[4].nSignalIndex, 12 + 1 + 3);
    EXPECT_EQ(FieldText(eth->items[16].szName), QStringLiteral("DI4 terminal"));
    EXPECT_TRUE(g_OsciChannel[4].nSignalType == 1 || g_OsciChannel[4].nSignalType == 2);
    EXPECT_TRUE(messages.empty());
}

// A message appears where a table was found but lacks the id. Where there is no table at all, for
// the link kind or the model, the result is 0 without a message.
TEST_F(TrendSignal, AnIdTheTableDoesNotCarryBuildsNoChannel)
{
    struct {
        int id, linkKind;
        const char *model;
        bool message;
    } cases[] = {
        {4000, 1, "KQ6600", true},   // one below the first row
        {4100, 1, "KQ6600", true},   // above the table
        {4013, 0, "KQ6600", false},  // found: the serial table has it too
        {4001, 2, "KQ6600", false},  // no table for that link kind
        {4001, 1, "NOSUCH", false},  // no tables for the model
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        messages.clear();
        const int found =
            trend.FindChannelSignal(c.id, c.linkKind, QString::fromLatin1(c.model), QString(), 0, 1);
        EXPECT_EQ(found, c.id == 4013 ? 1 : 0);
        ASSERT_EQ(messages.size(), c.message ? 1u : 0u);
        if (c.message) {
            EXPECT_EQ(messages[0], FormatText(GetLangText(QStringLiteral("IDS_CTrend_str3")), c.id));
        }
    }
    // The id exists here, but row 20 is past the end of the channel table, so the call must fail
    // before it writes a record.
    EXPECT_EQ(trend.FindChannelSignal(4001, 1, QStringLiteral("KQ6600"), QString(), 0, 20), 0);
}

// Collects the segments in memory instead of writing files. The writer may run on another thread
// than the test, so the list has a lock of its own, separate from the trend's.
class TrendAutoSave : public Trend {
protected:
    void SetUp() override
    {
        Trend::SetUp();
        g_bOsciAutoSave = 1;
        trend.SetSegmentWriter([this](const tagOsciSegment &s) {
            std::lock_guard<std::mutex> lock(m_Lock);
            segments.push_back(s);
        });
    }
    void TearDown() override
    {
        g_bOsciAutoSave = 0;
        Trend::TearDown();
    }
    std::vector<tagOsciSegment> Written()
    {
        // Wait first, lock second. The writer takes the same lock to append, so waiting with it
        // held would never end.
        trend.AutoSaver().WaitForWrites();
        std::lock_guard<std::mutex> lock(m_Lock);
        return segments;
    }
    std::mutex m_Lock;
    std::vector<tagOsciSegment> segments;
};

// A segment is closed by the first packet beyond it, not by its own last one, because other
// channels may still be sending that last packet. Here packets 100 to 16483 make the segment, and
// packet 16484 on channel 0 alone hands it over and opens the next.
TEST_F(TrendAutoSave, ASegmentOf16384PacketsIsWrittenWhenTheNextPacketArrives)
{
    for (int k = 0; k < 3; ++k)
        Word(k);
    g_OsciChannelCount = 3;
    const uint32_t first = 100;
    for (uint32_t p = first; p < first + 16384; ++p)
        for (int k = 0; k < 3; ++k)
            ASSERT_TRUE(Add(k, p, uint16_t(p)));
    EXPECT_TRUE(Written().empty());
    ASSERT_TRUE(Add(0, first + 16384, 1));
    const auto written = Written();
    ASSERT_EQ(written.size(), 1u);
    const tagOsciSegment &s = written[0];
    EXPECT_EQ(s.nFirstIndex, int(first * 64));
    // 16483 * 64 + 63 = 1054975, below the ring length of 1280000, so this segment does not wrap
    // in the ring.
    EXPECT_EQ(s.nLastIndex, int((first + 16383) * 64 + 63));
    ASSERT_EQ(s.samples.size(), 3u);
    EXPECT_EQ(s.recordIndex, (std::vector<int>{0, 1, 2}));
    for (const auto &row : s.samples) {
        // Exactly the segment's packets: first .. first + 16383.
        ASSERT_EQ(row.size(), size_t(16384 * 64));
        EXPECT_EQ(row.front(), int32_t(first));
        EXPECT_EQ(row.back(), int32_t(uint16_t(first + 16383 + 63)));
    }
    EXPECT_EQ(trend.m_nSegmentFirstPacket, first + 16384);
}

// Packet 3 is refused for the ring, yet it still ends the open segment. What came before the
// restart is saved, 2 * 64 samples, and the next segment counts from 3.
TEST_F(TrendAutoSave, ARestartedSenderEndsTheSegmentAtOnce)
{
    Word(0);
    g_OsciChannelCount = 1;
    ASSERT_TRUE(Add(0, 500));
    ASSERT_TRUE(Add(0, 501));
    EXPECT_FALSE(Add(0, 3));
    const auto written = Written();
    ASSERT_EQ(written.size(), 1u);
    EXPECT_EQ(written[0].samples[0].size(), 128u) << "packets 500 and 501";
    EXPECT_EQ(trend.m_nSegmentFirstPacket, 3u);
}

// The segment spans the packets seen on any channel. Channel 0 got packet 40 and channel 1 got
// packet 41, yet both rows are 2 * 64 samples long, so that the rows of a segment line up.
TEST_F(TrendAutoSave, FlushWritesThePacketsOfTheOpenSegment)
{
    Word(0);
    Word(1);
    g_OsciChannelCount = 2;
    ASSERT_TRUE(Add(0, 40));
    ASSERT_TRUE(Add(1, 41));
    trend.FlushAutoSave();
    const auto written = Written();
    ASSERT_EQ(written.size(), 1u);
    for (const auto &row : written[0].samples)
        EXPECT_EQ(row.size(), 128u); // packets 40 and 41
    EXPECT_EQ(trend.m_bSegmentOpen, 1) << "the segment stays open until the next ClearAll";
}

// The receive thread hands segments over, the note with them, while the
// user-interface thread clears the trend and its note for the next run.
// The two share no lock but the note's (the count is relaxed), so a thread
// sanitizer sees any unguarded access.
TEST_F(TrendAutoSave, SegmentsHandedOverOnTheReceiveThreadBesideAClear)
{
    Word(0);
    g_OsciChannelCount = 1;
    std::atomic<size_t> handedOver{0};
    trend.SetSegmentWriter([&](const tagOsciSegment &) { handedOver.fetch_add(1, std::memory_order_relaxed); });
    std::atomic<bool> stop{false};
    std::thread receive([&] {
        // The upper limit, room for 64 segments, ends the thread even if the stop flag were never
        // set. The result of Add is not checked, as the clears run beside it.
        for (uint32_t p = 0; !stop.load(std::memory_order_relaxed) && p < 64u * 16384; ++p)
            Add(0, p);
    });
    size_t rounds = 0;
    // Waits for a further handover before each clear, so the clears fall while packets are
    // arriving. On a timeout the loop just ends; the thread is still stopped and joined, and the
    // count of rounds then reports the failure.
    while (rounds < 3
           && mtest::WaitUntil([&] { return handedOver.load(std::memory_order_relaxed) > rounds; })) {
        ++rounds;
        trend.ClearAll();
    }
    stop = true;
    receive.join();
    EXPECT_EQ(rounds, 3u);
}

// The receive thread hands segments over, a copy of their records with
// them, while the user-interface thread sets a channel's conversion anew (as
// a change of drives does) and the time axis. Only the channel table's lock
// orders the two, so a thread sanitizer sees any unguarded access; each
// segment's record and factor come from one moment.
TEST_F(TrendAutoSave, SegmentsHandedOverOnTheReceiveThreadBesideAnEditOfTheirChannel)
{
    Word(0);
    g_OsciChannelCount = 1;
    tagSignalItem rows[2] = {};
    rows[0].nKind = 1;
    // The table keeps a term's value as a 32-bit integer, so the float goes in by its bit pattern.
    // A plain conversion would turn 0.5 into 0.
    rows[0].terms[0].nValue = std::bit_cast<int32_t>(0.5f);
    rows[1].nKind = 3;
    rows[1].terms[0].nValue = std::bit_cast<int32_t>(0.25f);
    // Set before the thread starts, so that even the first segment carries one of the two
    // conversions checked below.
    ApplySignalConversion(g_OsciChannel[0], rows[0], nullptr);
    const auto handedOver = [this] {
        std::lock_guard<std::mutex> lock(m_Lock);
        return segments.size();
    };
    std::atomic<bool> stop{false};
    std::thread receive([&] {
        for (uint32_t p = 0; !stop.load(std::memory_order_relaxed) && p < 64u * 16384; ++p)
            Add(0, p);
    });
    size_t edits = 0;
    const bool done = mtest::WaitUntil([&] {
        // 64 edits per poll make it likely that a handover meets one. Even edits set kind 1 with
        // factor 0.5, odd ones kind 3 with 0.25, so a half-copied record shows up as a kind with
        // the other's factor.
        for (int k = 0; k < 64; ++k, ++edits) {
            ApplySignalConversion(g_OsciChannel[0], rows[edits % 2], nullptr);
            trend.m_fSpanSeconds = edits % 2 ? 20.0f : 10.0f;
        }
        return handedOver() >= 3;
    });
    stop = true;
    receive.join();
    // Checked after the join: leaving the test with the thread still joinable would end the whole
    // program.
    ASSERT_TRUE(done);
    for (const tagOsciSegment &s : Written()) {
        ASSERT_EQ(s.channels.size(), 1u);
        const tagOsciChannel &c = s.channels[0];
        EXPECT_TRUE(c.nConvKind == 1 || c.nConvKind == 3);
        EXPECT_EQ(c.fFactor, c.nConvKind == 1 ? 0.5f : 0.25f);
        EXPECT_EQ(c.nFullScale, OsciFullScaleOfKind(c.nConvKind));
        EXPECT_EQ(s.factors[0], c.fFactor);
        EXPECT_TRUE(s.fSpanSeconds == 10.0f || s.fSpanSeconds == 20.0f);
    }
}

// 16500 packets pass the segment length of 16384, so with auto-save on, packet 16384 would have
// handed one over. With it off no segment is opened, and the flush finds nothing to write.
TEST_F(TrendAutoSave, WithAutoSaveOffOnlyTheLastPacketIsKept)
{
    g_bOsciAutoSave = 0;
    Word(0);
    for (uint32_t p = 0; p < 16500; ++p)
        ASSERT_TRUE(Add(0, p));
    trend.FlushAutoSave();
    EXPECT_TRUE(Written().empty());
    EXPECT_EQ(trend.m_nLastPacket, 16499u);
    EXPECT_EQ(trend.m_bSegmentOpen, 0);
}

} // namespace
