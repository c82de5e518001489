// The serial feed: polled status words of a serial drive turned into
// packets. On its own clock (ramps between polls, the first poll, midnight,
// the 100 status words, moving slots when a drive is deleted) and against a
// simulated drive on a pseudo-terminal whose status words follow ramps.
#include "ScopeTestSupport.h"

#include "drivesim.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace stest;

namespace {

// Checks the ring samples that a capture builds from polled status words. The fixture's own tests
// set the words in the drive object by hand, then Poll moves a fake clock and passes the poll on;
// the capture fills the gap since the last building poll with a straight ramp. A packet is 64
// samples over 32 ms, so one sample stands for 0.5 ms. SerialCapture reuses the fixture with a
// simulated drive and real polling. A test opens the project, makes the capture, adds channels and
// assigns slots before it polls.
class SerialFeed : public CScopeLinkTest {
protected:
    // The ports point at paths that cannot be opened, so no drive answers and the status words a
    // test writes stay as written.
    void SetUp() override
    {
        CScopeLinkTest::SetUp();
        for (int com = 1; com <= 3; ++com)
            ASSERT_TRUE(SetComPortPath(com, "/nonexistent/drivedesk-scope-tty" + std::to_string(com)));
    }
    void TearDown() override
    {
        // The drives go first: their threads post to the frame.
        g_ProjectManage.CloseProject();
        // The frame must let go of the capture before it is destroyed, or it would keep a dangling
        // pointer.
        frame->SetCapture(nullptr);
        capture.reset();
        frame.reset();
        for (int com = 1; com <= 3; ++com)
            SetComPortPath(com, "");
        ResetScope();
    }
    // Does not wait for the links, which cannot come up on these ports; a test with a live line
    // has to wait itself.
    void Open(const std::vector<tagConverterInfo> &drives) { OpenTestProject(project.Path(), drives); }
    void MakeCapture()
    {
        capture = std::make_unique<COsciCapture>(&host);
        host.capture = capture.get();
        frame->SetCapture(capture.get());
        // From here the capture reads its time from now, so Poll decides how much time lies
        // between two samples.
        capture->m_TimeOfDayMs = [this] { return now; };
        capture->OnInitialUpdate();
    }
    CMachine *Drive(int i) { return g_ProjectManage.GetMachineAt(i); }
    // One poll as the list bar hands it on.
    void Poll(uint32_t atMs, int position = 0)
    {
        // The clock has to be set before the call, because the capture takes the time of the poll
        // from it.
        now = atMs;
        capture->AppendPolledSample(1, position, capture->m_nSerialPacket[position], 2);
    }
    // Slots as the start gives them: record k samples slot s.
    void Slots(std::initializer_list<std::pair<int, int>> recordSlot, int position = 0)
    {
        // The array is indexed by slot and holds the record number counted from 1, with 0 for an
        // unused slot: {1, 7} puts 2 into words[7].
        int16_t words[OSCI_SERIAL_SLOTS] = {};
        for (auto [k, s] : recordSlot)
            words[s] = int16_t(k + 1);
        capture->SetSerialSlots(position, words);
    }

    mtest::CTempProject project;
    CRecordingHost host;
    std::unique_ptr<COsciCapture> capture;
    std::unique_ptr<CScopeFrame> frame = std::make_unique<CScopeFrame>();
    uint32_t now = 0;
};

TEST_F(SerialFeed, PacketsBetweenTwoPollsRampFromTheOldValueToTheNewOne)
{
    Open({SerialDrive("S", "KQ900", 1, 1)});
    MakeCapture();
    AddChannel(0, 0, 0); // slot 0: status word 1, unsigned
    AddChannel(1, 0, 7); // slot 7: status word 8, signed
    Slots({{0, 0}, {1, 7}});
    EXPECT_EQ(capture->m_bRunning, 1) << "a serial drive is in the run at once";
    EXPECT_TRUE(Drive(0)->m_bOsciActive);
    EXPECT_EQ(Drive(0)->m_SampleRows, (std::list<int32_t>{1, 8}));

    Drive(0)->m_StatusWords[1] = 1000;
    Drive(0)->m_StatusWords[8] = 100;
    Poll(36000000); // 10:00:00.000
    // This is the number of the newest packet, not a count. It stands at 1 after the first poll
    // although nothing is built, and the first ramp still begins at packet 0.
    EXPECT_EQ(capture->m_nSerialPacket[0], 1u);
    EXPECT_EQ(OsciSampleAt(0, 0), OSCI_EMPTY_SAMPLE) << "the first poll builds nothing";

    Drive(0)->m_StatusWords[1] = 1256;
    Drive(0)->m_StatusWords[8] = -156;
    Poll(36000100); // 100 ms later: packets 0 to 3
    EXPECT_EQ(capture->m_nSerialPacket[0], 3u);
    // 100 ms hold three whole steps of 32 ms, so packets 0 to 3 are filled: 256 samples for a
    // change of 256, one unit per sample.
    for (int j = 1; j <= 256; ++j) {
        ASSERT_EQ(OsciSampleAt(0, j - 1), 1000 + j) << j;
        ASSERT_EQ(OsciSampleAt(1, j - 1), 100 - j) << j;
    }
    EXPECT_EQ(OsciSampleAt(0, 256), OSCI_EMPTY_SAMPLE);
    // Counted per channel: four packets for each of the two.
    EXPECT_EQ(capture->m_nPacketsReceived, 8);

    // The next poll starts its ramp at the value of the last one.
    Drive(0)->m_StatusWords[1] = 1000;
    Poll(36000100 + 64);
    EXPECT_EQ(capture->m_nSerialPacket[0], 5u);
    // 64 ms are two steps, so packets 3 to 5 carry 192 samples from 1256 down to 1000. The first
    // is 1255, where the earlier ramp had left 1193.
    EXPECT_EQ(OsciSampleAt(0, 3 * 64), 1256 - 256 / 192 * 1) << "packet 3 is built again from the new ramp";
    EXPECT_EQ(OsciSampleAt(0, 6 * 64 - 1), 1000);
}

TEST_F(SerialFeed, PollsInsideTheFirstPacketWaitForTheNextOne)
{
    Open({SerialDrive("S", "KQ900", 1, 1)});
    MakeCapture();
    AddChannel(0, 0, 0);
    Slots({{0, 0}});
    Drive(0)->m_StatusWords[1] = 0;
    Poll(1000);
    // 10, 20 and 31 ms are all short of one 32 ms step. Such a poll must not replace the stored
    // time and value either, or the later ramp would start from it.
    for (uint32_t t : {1010u, 1020u, 1031u}) {
        Drive(0)->m_StatusWords[1] = int16_t(t);
        Poll(t);
        EXPECT_EQ(capture->m_nSerialPacket[0], 1u) << t;
    }
    EXPECT_EQ(OsciSampleAt(0, 0), OSCI_EMPTY_SAMPLE);
    Drive(0)->m_StatusWords[1] = 640;
    Poll(1000 + 64); // packets 0..2 from the first poll's value
    EXPECT_EQ(capture->m_nSerialPacket[0], 2u);
    // 640 * 1 / 192 is 3, which shows the ramp starts at 0; starting from the skipped reading 1031
    // would give a value near 1029.
    EXPECT_EQ(OsciSampleAt(0, 0), 640 * 1 / 192);
    EXPECT_EQ(OsciSampleAt(0, 191), 640);
}

TEST_F(SerialFeed, APollJustAfterMidnightMeasuresAcrossTheDay)
{
    Open({SerialDrive("S", "KQ900", 1, 1)});
    MakeCapture();
    AddChannel(0, 0, 0);
    Slots({{0, 0}});
    // 10 ms before midnight. The next poll at 90 is numerically smaller, and only adding the
    // 86400000 ms of a day gives the true gap of 100 ms, hence packets 0 to 3.
    Poll(86400000 - 10);
    Drive(0)->m_StatusWords[1] = 400;
    Poll(90);
    EXPECT_EQ(capture->m_nSerialPacket[0], 3u);
    EXPECT_EQ(OsciSampleAt(0, 4 * 64 - 1), 400);
}

TEST_F(SerialFeed, SlotsBeyondTheStatusWordsAreLeftOut)
{
    Open({SerialDrive("S", "KQ900", 1, 1)});
    MakeCapture();
    AddChannel(0, 0, 0);
    int16_t words[OSCI_SERIAL_SLOTS] = {};
    words[0] = 1;
    words[99] = 2;  // status word 100: beyond the table
    words[127] = 3;
    capture->SetSerialSlots(0, words);
    // Slot s samples status word s + 1, so of the three slots just the first asks for a row.
    EXPECT_EQ(Drive(0)->m_SampleRows, (std::list<int32_t>{1}));
    Poll(5000);
    Poll(5100);
    EXPECT_EQ(capture->m_nSerialPacket[0], 3u);
    EXPECT_EQ(OsciSampleAt(1, 0), OSCI_EMPTY_SAMPLE);
    EXPECT_EQ(OsciSampleAt(2, 0), OSCI_EMPTY_SAMPLE);
}

TEST_F(SerialFeed, DeletingADriveMovesTheSerialStateOfTheDrivesBehind)
{
    Open({SerialDrive("A", "KQ900", 1, 1), SerialDrive("B", "KQ900", 1, 2), SerialDrive("C", "KQ900", 1, 3)});
    MakeCapture();
    capture->m_nSerialPacket[1] = 11;
    capture->m_nSerialPacket[2] = 22;
    capture->m_SerialSlots[2][5] = 7;
    capture->m_PrevWords[2][5] = 300;
    capture->m_nLastPollMs[2] = 1234;
    // The drive leaves the project first; the capture is then told the position it had, and C's
    // state has to move from 2 to 1.
    ASSERT_TRUE(g_ProjectManage.DeleteMachine(Drive(1)));
    capture->RemoveMachineSlot(1);
    EXPECT_EQ(capture->m_nSerialPacket[1], 22u);
    EXPECT_EQ(capture->m_SerialSlots[1][5], 7);
    EXPECT_EQ(capture->m_PrevWords[1][5], 300);
    EXPECT_EQ(capture->m_nLastPollMs[1], 1234);
    EXPECT_EQ(capture->m_nSerialPacket[2], 0u) << "no drive there any more";
    // Positions that belong to no drive. Nothing is checked afterwards, so this shows just that
    // the calls return.
    capture->RemoveMachineSlot(-1);
    capture->RemoveMachineSlot(500);
}

class SerialCapture : public SerialFeed {
protected:
    // Port 1 is pointed at the simulated line after the base has set its dead path; the other
    // order would undo it.
    void SetUp() override
    {
        SerialFeed::SetUp();
        ASSERT_TRUE(line.Start());
        ASSERT_TRUE(SetComPortPath(1, line.SlavePath()));
        drivesim::SimDrive &sim = line.AddDrive(1);
        ASSERT_TRUE(drivesim::LoadDriveModel("KQ900", sim.Registers()));
        waves = std::make_unique<drivesim::StatusWaves>(sim.Registers());
    }
    // The project closes first, which ends the traffic on the line; then the line stops, and last
    // go the waves, which were built on the registers of its drive.
    void TearDown() override
    {
        SerialFeed::TearDown();
        line.Stop();
        waves.reset();
    }
    drivesim::ModbusServer line;
    std::unique_ptr<drivesim::StatusWaves> waves;
};

TEST_F(SerialCapture, TwoPolledChannelsFollowTheirStatusWords)
{
    waves->Ramp(0x3001, 1000, 2000);
    waves->Ramp(0x3008, 500, -400); // signed, crosses zero after 1.25 s
    Open({SerialDrive("P", "KQ900", 1, 1)});
    ASSERT_TRUE(mtest::WaitUntil([&] { return Drive(0)->m_nLinkState == 0; }));
    // Built here and not by MakeCapture, whose clock would stand still at 0: no time would pass
    // between polls and no packet would be built.
    capture = std::make_unique<COsciCapture>(&host);
    host.capture = capture.get();
    frame->SetCapture(capture.get());
    capture->OnInitialUpdate();
    AddChannel(0, 0, 0);
    AddChannel(1, 0, 7);
    capture->StartOscilloscope();
    EXPECT_EQ(capture->m_bRunning, 1);
    ASSERT_TRUE(mtest::WaitUntil([&] { return capture->m_nSerialPacket[0] > 75; }, 30s)) << "2.4 s of packets";
    capture->StopOscilloscope();
    EXPECT_EQ(capture->m_bRunning, 0);
    EXPECT_EQ(host.Count("SaveCaptureToReplay"), 1);
    EXPECT_TRUE(Drive(0)->m_SampleRows.empty());

    const int fill = FillCount(capture->m_Trend);
    // 70 packets cover 2.24 s, long enough for the second ramp to pass zero at 1.25 s.
    ASSERT_GT(fill, 70 * 64);
    // Every position up to the fill holds a sample of a straight ramp.
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        int32_t previous = OsciSampleAt(k, 0);
        for (int i = 1; i < fill; ++i) {
            const int32_t v = OsciSampleAt(k, i);
            ASSERT_NE(v, OSCI_EMPTY_SAMPLE) << i;
            const int32_t step = v - previous;
            // Up for the first, down for the second; never a jump of a
            // wrongly signed reading.
            ASSERT_TRUE(k == 0 ? step >= 0 : step <= 0) << i << ": " << previous << " -> " << v;
            // A ramp of 2000 per second moves about 1 per sample. A negative word read as unsigned
            // would jump by about 65000.
            ASSERT_LT(std::abs(step), 200) << i;
            previous = v;
        }
    }
    EXPECT_GE(OsciSampleAt(0, 0), 1000);
    EXPECT_LT(OsciSampleAt(1, fill - 1), 0) << "the signed ramp went below zero";
    EXPECT_GT(OsciSampleAt(1, 0), 0);
    // The signed ramp only falls, so its lowest value is the last sample.
    EXPECT_EQ(g_OsciChannel[1].nPeakMin, OsciSampleAt(1, fill - 1));
}

} // namespace
