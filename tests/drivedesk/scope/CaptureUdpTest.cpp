// Captures from simulated Ethernet drives (127.0.0.150-169, ports
// 7000-7099): the register handshake of both model kinds, the Ethernet
// settings during and after a run, the samples in the rings bit for bit, a
// wrapping capture, hostile datagrams, the watch over a quiet stream, a
// link lost during a run, refused writes and fault-waveform uploads, a
// restarted counter, a stray packet number and packets that come before the
// set-up reply is handled.
#include "ScopeTestSupport.h"

#include "Settings.h"
#include "SharedMessages.h"

#include "drivesim.h"

#include "LanguageText.h"
#include "TextFormat.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>

using namespace stest;
using drivesim::OscilloWave;

namespace {


// The slot of a channel record in its drive's set-up block.
int SlotOf(int k)
{
    const CMachine *drive = g_ProjectManage.GetMachineAt(g_OsciChannel[k].nDriveNo - 1);
    return g_OsciChannel[k].nSlotRegister - drive->m_pSignalTable.load()->items[0].nValue1;
}

// What ring k holds for sample s of packet p of slot's waveform.
int32_t Expected(int k, uint32_t p, int s)
{
    const uint16_t raw = OscilloWave(uint32_t(SlotOf(k)), p, s);
    const tagOsciChannel &c = g_OsciChannel[k];
    if (c.nSignalType == 1 || c.nSignalType == 2)
        return (raw >> c.nBitNo) & 1;
    return c.nScale < 0 ? int32_t(int16_t(raw)) : int32_t(raw);
}

// Where packet p sits in ring k (its first sample offset places back): -1
// when all its samples are there, else the first position that differs.
// before tells whether the place holds what was there before the packet:
// empty, or the packet a lap earlier.
int64_t PacketMismatch(int k, uint32_t p, int offset, bool *before = nullptr)
{
    const int base = int((p % OSCI_RING_PACKETS) * OSCI_PACKET_SAMPLES) - offset;
    int64_t firstWrong = -1;
    bool empty = true, earlier = p >= uint32_t(OSCI_RING_PACKETS);
    for (int s = 0; s < 64; ++s) {
        const int at = (base + s + OSCI_RING_LENGTH) % OSCI_RING_LENGTH;
        const int32_t v = OsciSampleAt(k, at);
        if (v != Expected(k, p, s) && firstWrong < 0)
            firstWrong = at;
        empty = empty && v == OSCI_EMPTY_SAMPLE;
        earlier = earlier && v == Expected(k, p - OSCI_RING_PACKETS, s);
    }
    if (before)
        *before = empty || earlier;
    return firstWrong;
}

// The first position of ring k where the packet numbered wave by the drive
// should sit as ring packet ring and does not; -1 when it does.
int64_t WaveMismatch(int k, uint32_t ring, uint32_t wave)
{
    const int base = int((ring % OSCI_RING_PACKETS) * OSCI_PACKET_SAMPLES);
    for (int s = 0; s < 64; ++s)
        if (OsciSampleAt(k, base + s) != Expected(k, wave, s))
            return base + s;
    return -1;
}

// The first position of ring k whose sample differs from packets
// first..last; -1 when all agree.
int64_t FirstMismatch(int k, uint32_t first, uint32_t last, int offset = 0)
{
    for (uint32_t p = first; p <= last; ++p)
        if (const int64_t at = PacketMismatch(k, p, offset); at >= 0)
            return at;
    return -1;
}

// Loopback UDP drops datagrams when a loaded host stalls the receiver, so a
// long stream may lose some. Like FirstMismatch, but a packet whose place
// holds what was there before it counts as lost instead of as a mismatch.
struct LossCheck {
    int64_t mismatch = -1;
    uint32_t lost = 0;
};

LossCheck FirstMismatchBesidesLost(int k, uint32_t first, uint32_t last, int offset = 0)
{
    LossCheck result;
    for (uint32_t p = first; p <= last; ++p) {
        bool before = false;
        const int64_t at = PacketMismatch(k, p, offset, &before);
        if (at < 0)
            continue;
        if (!before) {
            result.mismatch = at;
            return result;
        }
        ++result.lost;
    }
    return result;
}

class CaptureUdp : public CScopeLinkTest {
protected:
    void TearDown() override
    {
        // The drives go first: their threads post to the frame.
        g_ProjectManage.CloseProject();
        frame->SetCapture(nullptr);
        capture.reset();
        frame.reset();
        ResetScope();
        settings.reset();
    }

    void Open(const std::vector<tagConverterInfo> &drives)
    {
        OpenTestProject(project.Path(), drives);
        ASSERT_TRUE(mtest::WaitUntil([] {
            for (CMachine *m : g_ProjectManage.m_MachineList)
                if (m->m_nLinkState != 0)
                    return false;
            return true;
        }));
    }
    void MakeCapture()
    {
        capture = std::make_unique<COsciCapture>(&host);
        host.capture = capture.get();
        frame->SetCapture(capture.get());
        capture->OnInitialUpdate();
    }
    CMachine *Drive(int i) { return g_ProjectManage.GetMachineAt(i); }
    int Fill() { return FillCount(capture->m_Trend); }
    int Newest() { return NewestIndex(capture->m_Trend); }
    bool WaitRunning(bool on, std::chrono::milliseconds t = 15s)
    {
        return mtest::WaitUntil([&] { return (capture->m_bRunning != 0) == on; }, t);
    }
    // Starts the capture with the drives' streams held until the run has
    // begun, so none of their packets is one numbered above 5 that comes
    // before the run and is dropped.
    bool StartHeld(std::initializer_list<CSim *> sims)
    {
        for (CSim *s : sims)
            s->osc->HoldStream(true);
        capture->StartOscilloscope();
        const bool running = WaitRunning(true);
        for (CSim *s : sims)
            s->osc->HoldStream(false);
        return running;
    }
    // The stream of a drive that stopped by itself has been stored up to
    // its last packet.
    bool WaitStored(CSim &sim, uint32_t lastPacket)
    {
        if (!sim.osc->WaitStreaming(false, 60s))
            return false;
        return mtest::WaitUntil(
            [&] { return Newest() == int((lastPacket % OSCI_RING_PACKETS + 1) * OSCI_PACKET_SAMPLES - 1); }, 30s);
    }

    mtest::CTempProject project;
    CRecordingHost host;
    std::unique_ptr<COsciCapture> capture;
    std::unique_ptr<CScopeFrame> frame = std::make_unique<CScopeFrame>();
};

TEST_F(CaptureUdp, ThreeChannelsOfTheDefaultModel)
{
    CSim sim("127.0.0.150", 7000, "KQ900");
    sim.osc->SetRate(100);
    sim.osc->SetPacketLimit(150);
    Open({UdpDrive("A", "KQ900", "127.0.0.150", 7000)});
    MakeCapture();
    AddChannel(0, 0, 0);  // output frequency, unsigned
    AddChannel(1, 0, 7);  // output torque, signed
    AddChannel(2, 0, 12); // bit 2 of the terminal word
    ASSERT_EQ(SlotOf(2), 9);
    sim.Drive().ClearLog();

    ASSERT_TRUE(StartHeld({&sim}));
    EXPECT_EQ(g_bOsciRunning, 1);
    EXPECT_EQ(host.Count("UpdateListRows"), 1);
    // During the run the capture's own Ethernet settings stand in setting.ini.
    EXPECT_EQ(settings->Read("ETH-TIME_OUT"), QStringLiteral("1000"));
    EXPECT_EQ(settings->Read("ETH-RETRY"), QStringLiteral("9"));
    EXPECT_EQ(g_EthTimeOut, 1000);

    const int keepAlive = sim.IndexOf(8), start = sim.IndexOf(6, 0x3200), second = sim.IndexOf(6, 0x3212),
              block = sim.IndexOf(7, 0x3220);
    // The keep-alive is queued first; the link sends the one-shot start
    // before its first cycle.
    ASSERT_GE(keepAlive, 0);
    EXPECT_LT(keepAlive, block);
    EXPECT_LT(start, second);
    EXPECT_LT(second, block);
    EXPECT_EQ(sim.Requests(6, 0x3200).at(0).data, std::vector<uint16_t>{1});
    const auto blocks = sim.Requests(7, 0x3220);
    ASSERT_EQ(blocks.size(), 1u);
    EXPECT_EQ(blocks[0].data, (std::vector<uint16_t>{1, 0, 0, 0, 0, 0, 0, 2, 0, 3}));
    // The parameters the conversion kinds use are read every second.
    ASSERT_TRUE(mtest::WaitUntil([&] { return sim.Requests(3, 200).size() >= 2; }));
    for (int reg : {0, 200}) {
        const auto reads = sim.Requests(3, reg);
        EXPECT_EQ(reads.at(0).count, 10u);
        EXPECT_GT(sim.IndexOf(3, reg), start);
    }

    ASSERT_TRUE(WaitStored(sim, 149));
    EXPECT_EQ(Fill(), 150 * 64);
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(FirstMismatch(k, 0, 149), -1);
        EXPECT_EQ(OsciSampleAt(k, 150 * 64), OSCI_EMPTY_SAMPLE);
        EXPECT_EQ(g_OsciChannel[k].nLastPacket, 149u);
    }
    EXPECT_TRUE(RingIsEmpty(3));

    capture->StopOscilloscope();
    ASSERT_TRUE(WaitRunning(false));
    EXPECT_EQ(sim.Requests(6, 0x3213).size(), 1u);
    EXPECT_FALSE(Drive(0)->m_bOsciActive);
    EXPECT_EQ(g_bOsciRunning, 0);
    EXPECT_EQ(host.Count("SaveCaptureToReplay"), 1);
    EXPECT_EQ(settings->Read("ETH-TIME_OUT"), QStringLiteral("300"));
    EXPECT_EQ(settings->Read("ETH-RETRY"), QStringLiteral("2"));
    EXPECT_EQ(g_EthRetry, 2);
    // A ring that is not full stays in ring order.
    EXPECT_EQ(FirstMismatch(0, 0, 149), -1);
    EXPECT_EQ(g_OsciChannel[0].bPeakValid, 0);
}

TEST_F(CaptureUdp, KQ6600UsesItsOwnRegisters)
{
    CSim sim("127.0.0.152", 7010, "KQ6600");
    sim.osc->SetRate(200);
    sim.osc->SetPacketLimit(40);
    Open({UdpDrive("K", "KQ6600", "127.0.0.152", 7010)});
    MakeCapture();
    AddChannel(0, 0, 3);
    sim.Drive().ClearLog();
    ASSERT_TRUE(StartHeld({&sim}));
    const int start = sim.IndexOf(6, 0x3202), second = sim.IndexOf(6, 0x3200), block = sim.IndexOf(7, 0x4100);
    ASSERT_GE(start, 0);
    EXPECT_LT(start, second);
    EXPECT_LT(second, block);
    EXPECT_EQ(sim.Requests(7, 0x4100).at(0).data, (std::vector<uint16_t>{0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(sim.IndexOf(6, 0x3212), -1);
    ASSERT_TRUE(mtest::WaitUntil([&] { return !sim.Requests(3, 2900).empty(); }));
    EXPECT_TRUE(sim.Requests(3, 200).empty());
    ASSERT_TRUE(WaitStored(sim, 39));
    EXPECT_EQ(FirstMismatch(0, 0, 39), -1);
    capture->StopOscilloscope();
    ASSERT_TRUE(WaitRunning(false));
    EXPECT_EQ(sim.Requests(6, 0x3201).size(), 1u);
    EXPECT_TRUE(sim.Requests(6, 0x3213).empty());
}

TEST_F(CaptureUdp, TwoDrivesEndOneRunWithOneReplayRecordAndTheUsersSettings)
{
    CSim a("127.0.0.153", 7020, "KQ900"), b("127.0.0.154", 7030, "KQ6600");
    for (CSim *s : {&a, &b})
        s->osc->SetRate(100);
    Open({UdpDrive("A", "KQ900", "127.0.0.153", 7020), UdpDrive("B", "KQ6600", "127.0.0.154", 7030)});
    MakeCapture();
    AddChannel(0, 0, 0);
    AddChannel(1, 1, 4);
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        capture->StartOscilloscope();
        ASSERT_TRUE(mtest::WaitUntil([&] { return Drive(0)->m_bOsciActive && Drive(1)->m_bOsciActive; }));
        ASSERT_TRUE(a.osc->WaitStreamPackets(30, 30s));
        ASSERT_TRUE(b.osc->WaitStreamPackets(30, 30s));
        EXPECT_EQ(g_EthTimeOut, 1000);
        capture->StopOscilloscope();
        ASSERT_TRUE(WaitRunning(false));
        // The second stop reply ends nothing more.
        ASSERT_TRUE(mtest::WaitUntil([&] {
            return a.Requests(6, 0x3213).size() == size_t(run) && b.Requests(6, 0x3201).size() == size_t(run) &&
                   frame->Count(WM_OSCI_COMMAND_REPLY) >= size_t(run * 8);
        }));
        EXPECT_EQ(host.Count("SaveCaptureToReplay"), run);
        EXPECT_EQ(g_EthTimeOut, 300);
        EXPECT_EQ(g_EthRetry, 2);
        EXPECT_EQ(settings->Read("ETH-TIME_OUT"), QStringLiteral("300"));
        EXPECT_EQ(settings->Read("ETH-RETRY"), QStringLiteral("2"));
    }
}

TEST_F(CaptureUdp, AWrappingCaptureEndsOldestFirst)
{
    CSim sim("127.0.0.155", 7040, "KQ900");
    const uint32_t packets = 20500;
    sim.osc->SetRate(4000);
    sim.osc->SetPacketLimit(packets);
    Open({UdpDrive("W", "KQ900", "127.0.0.155", 7040)});
    MakeCapture();
    AddChannel(0, 0, 1);
    ASSERT_TRUE(StartHeld({&sim}));
    ASSERT_TRUE(WaitStored(sim, packets - 1));
    // The simulator notes a packet as sent after its send returns, which
    // can come after the stream has ended and the packet was stored.
    EXPECT_TRUE(mtest::WaitUntil([&] { return sim.osc->SentNumbers().size() == size_t(packets); }));
    EXPECT_EQ(Fill(), OSCI_RING_LENGTH);
    EXPECT_EQ(Newest(), 500 * 64 - 1);
    const LossCheck running = FirstMismatchBesidesLost(0, packets - OSCI_RING_PACKETS, packets - 1);
    ASSERT_EQ(running.mismatch, -1);
    // Most of the stream arrived, or the check above proved little.
    EXPECT_LT(running.lost, uint32_t(OSCI_RING_PACKETS / 2)) << "lost on the loopback";

    capture->StopOscilloscope();
    ASSERT_TRUE(WaitRunning(false));
    EXPECT_EQ(host.replayFillCount, OSCI_RING_LENGTH);
    EXPECT_EQ(Newest(), OSCI_RING_LENGTH - 1);
    // Position k now holds sample k of the last 1,280,000: packet 500 first.
    const uint32_t oldest = packets - OSCI_RING_PACKETS;
    const LossCheck stopped =
        FirstMismatchBesidesLost(0, oldest, packets - 1, int(oldest % OSCI_RING_PACKETS) * OSCI_PACKET_SAMPLES);
    EXPECT_EQ(stopped.mismatch, -1);
    EXPECT_EQ(stopped.lost, running.lost);
    if (running.lost == 0) {
        EXPECT_EQ(OsciSampleAt(0, 0), Expected(0, oldest, 0));
    }
    EXPECT_EQ(OsciSampleAt(0, OSCI_RING_LENGTH - 1), Expected(0, packets - 1, 63));
}

TEST_F(CaptureUdp, HostileDatagramsWriteOnlyIntoTheirOwnChannel)
{
    CSim sim("127.0.0.156", 7050, "KQ900");
    sim.osc->SetRate(100);
    sim.osc->SetPacketLimit(60);
    for (uint32_t kind = 0; kind < 4; ++kind)
        sim.osc->Inject({drivesim::OscilloInjection::BadHeader, 10 + kind, kind});
    sim.osc->Inject({drivesim::OscilloInjection::Duplicate, 20});
    sim.osc->Inject({drivesim::OscilloInjection::Loss, 30, 3});
    sim.osc->Inject({drivesim::OscilloInjection::Reorder, 40});
    drivesim::UdpServer stranger("127.0.0.157", 7050, 7051);
    ASSERT_TRUE(stranger.Start());
    Open({UdpDrive("H", "KQ900", "127.0.0.156", 7050)});
    MakeCapture();
    AddChannel(0, 0, 0);
    AddChannel(1, 0, 7);
    ASSERT_TRUE(StartHeld({&sim}));
    ASSERT_TRUE(sim.osc->WaitStreamPackets(5, 30s));

    const uint32_t host127 = mtest::Ip("127.0.0.1");
    auto block = [](uint16_t channel) {
        drivesim::OscilloBlock b;
        b.channel = channel;
        for (auto &s : b.samples)
            s = 0x7777;
        return b;
    };
    // Channel numbers the drive can send but the table has no record for.
    for (uint16_t channel : {uint16_t(0), uint16_t(21), uint16_t(0xFFFF), uint16_t(100)})
        ASSERT_TRUE(sim.server->SendOscillo(host127, 50000, 0, {block(channel)}));
    // As many blocks as a datagram holds, for record 2 (not in use), far
    // ahead at the end of the counter.
    ASSERT_TRUE(sim.server->SendOscillo(host127, 0xFFFFFFF0u, 0, std::vector<drivesim::OscilloBlock>(248, block(3))));
    // Record 3's samples from an address that is no drive of the project.
    ASSERT_TRUE(stranger.SendOscillo(host127, 7, 0, {block(4)}));
    ASSERT_TRUE(WaitStored(sim, 59));
    capture->StopOscilloscope();
    ASSERT_TRUE(WaitRunning(false));

    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(FirstMismatch(k, 0, 29), -1);
        EXPECT_EQ(FirstMismatch(k, 33, 39), -1);
        EXPECT_EQ(FirstMismatch(k, 41, 59), -1);
        for (uint32_t lost : {30u, 31u, 32u})
            EXPECT_EQ(OsciSampleAt(k, int(lost * 64)), OSCI_EMPTY_SAMPLE) << lost;
        // Packet 40 came after 41: older than the channel's last, it is dropped.
        EXPECT_EQ(OsciSampleAt(k, 40 * 64), OSCI_EMPTY_SAMPLE);
        EXPECT_EQ(OsciSampleAt(k, int(50000 % OSCI_RING_PACKETS) * 64), OSCI_EMPTY_SAMPLE);
    }
    // Numbers far from the stream's, never followed by the next ones, are
    // refused whole: nothing of them reaches any ring.
    for (int k = 2; k < OSCI_CHANNEL_COUNT; ++k)
        EXPECT_TRUE(RingIsEmpty(k)) << k;
}

TEST_F(CaptureUdp, TheWatchStopsARunWhoseDriveFellSilent)
{
    CSim sim("127.0.0.158", 7060, "KQ900");
    sim.osc->SetRate(100);
    sim.osc->Inject({drivesim::OscilloInjection::Silence, 20});
    Open({UdpDrive("S", "KQ900", "127.0.0.158", 7060)});
    MakeCapture();
    AddChannel(0, 0, 0);
    capture->StartOscilloscope();
    ASSERT_TRUE(WaitRunning(true));
    ASSERT_TRUE(mtest::WaitUntil([&] { return sim.osc->SentNumbers().size() == 20; }));
    const auto quiet = std::chrono::steady_clock::now();
    ASSERT_TRUE(WaitRunning(false, 20s));
    EXPECT_GE(std::chrono::steady_clock::now() - quiet, 2800ms);
    EXPECT_EQ(sim.Requests(6, 0x3213).size(), 1u);
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], GetLangText(QStringLiteral("IDS_CFormviewOsciView_str32")));
    EXPECT_EQ(host.Count("SaveCaptureToReplay"), 1);
}

TEST_F(CaptureUdp, ADriveThatRestartsItsCounterGoesOnAfterTheStoredPackets)
{
    // Far from its old numbers: taken as they come, the new ones would be
    // older than the stored ones for a long time.
    CSim sim("127.0.0.159", 7070, "KQ900");
    sim.osc->SetRate(100);
    sim.osc->SetFirstPacket(100000);
    sim.osc->SetPacketLimit(100);
    sim.osc->Inject({drivesim::OscilloInjection::Restart, 40});
    Open({UdpDrive("R", "KQ900", "127.0.0.159", 7070)});
    MakeCapture();
    AddChannel(0, 0, 0);
    AddChannel(1, 0, 7);
    ASSERT_TRUE(StartHeld({&sim}));
    ASSERT_TRUE(WaitStored(sim, 100099));
    EXPECT_EQ(capture->m_bRunning, 1);
    EXPECT_EQ(capture->m_nPacketsReceived, 200);
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        // The packets before the restart stay; the restarted ones follow them.
        EXPECT_EQ(FirstMismatch(k, 100000, 100039), -1);
        for (uint32_t n = 0; n < 60; ++n)
            ASSERT_EQ(WaveMismatch(k, 100040 + n, n), -1) << n;
        EXPECT_EQ(g_OsciChannel[k].nLastPacket, 100099u);
    }
    EXPECT_EQ(Fill(), OSCI_RING_LENGTH);
    const QString restarted = FormatText(GetLangText(QStringLiteral("IDS_CFormviewOsciView_str41")), "R");
    EXPECT_TRUE(mtest::WaitUntil([&] { return host.statusTexts.size() == 1; }));
    ASSERT_EQ(host.statusTexts.size(), 1u);
    EXPECT_EQ(host.statusTexts[0], restarted);
    EXPECT_TRUE(host.messages.empty());
    capture->StopOscilloscope();
    ASSERT_TRUE(WaitRunning(false));
    EXPECT_EQ(host.statusTexts.size(), 1u);
}

TEST_F(CaptureUdp, AStrayPacketNumberIsRefusedAndTheDroppedOnesAreCounted)
{
    CSim sim("127.0.0.164", 7004, "KQ900");
    sim.osc->SetRate(100);
    sim.osc->SetPacketLimit(100);
    sim.osc->Inject({drivesim::OscilloInjection::StrayNumber, 20, 1000});
    sim.osc->Inject({drivesim::OscilloInjection::Loss, 70, 3});
    Open({UdpDrive("D", "KQ900", "127.0.0.164", 7004)});
    MakeCapture();
    AddChannel(0, 0, 0);
    AddChannel(1, 0, 7);
    ASSERT_TRUE(StartHeld({&sim}));
    ASSERT_TRUE(WaitStored(sim, 99));
    const auto sent = sim.osc->SentNumbers();
    ASSERT_NE(std::find(sent.begin(), sent.end(), 1020u), sent.end());
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(FirstMismatch(k, 0, 69), -1);
        EXPECT_EQ(FirstMismatch(k, 73, 99), -1);
        for (uint32_t lost : {70u, 71u, 72u})
            EXPECT_EQ(OsciSampleAt(k, int(lost * 64)), OSCI_EMPTY_SAMPLE) << lost;
        EXPECT_EQ(OsciSampleAt(k, 1020 * 64), OSCI_EMPTY_SAMPLE);
        EXPECT_EQ(g_OsciChannel[k].nLastPacket, 99u);
    }
    EXPECT_EQ(Newest(), 100 * 64 - 1);
    capture->StopOscilloscope();
    ASSERT_TRUE(WaitRunning(false));
    // The three lost and the stray one, in the status bar by the end of the run.
    ASSERT_FALSE(host.statusTexts.empty());
    EXPECT_EQ(host.statusTexts.back(),
              FormatText(GetLangText(QStringLiteral("IDS_CFormviewOsciView_str40")), "D", 4u));
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(CaptureUdp, PacketsBeforeTheSetupReplyIsHandledAreKept)
{
    CSim sim("127.0.0.167", 7014, "KQ900");
    sim.osc->SetRate(0);
    sim.osc->SetPacketLimit(6);
    Open({UdpDrive("E", "KQ900", "127.0.0.167", 7014)});
    MakeCapture();
    AddChannel(0, 0, 0);
    AddChannel(1, 0, 7);
    // The drive streams at once; the frame is busy when the set-up reply comes.
    frame->HoldRepliesOf(0x3220);
    capture->StartOscilloscope();
    ASSERT_TRUE(mtest::WaitUntil([&] { return frame->HeldReplies() == 1 && capture->m_nPacketsReceived == 12; }));
    EXPECT_EQ(capture->m_bRunning, 0);
    frame->HoldReplies(false);
    ASSERT_TRUE(WaitRunning(true));
    for (int k = 0; k < 2; ++k) {
        SCOPED_TRACE(k);
        EXPECT_EQ(FirstMismatch(k, 0, 5), -1);
        EXPECT_EQ(OsciSampleAt(k, 6 * 64), OSCI_EMPTY_SAMPLE);
    }
    EXPECT_EQ(Fill(), 6 * 64);
    EXPECT_EQ(Newest(), 6 * 64 - 1);
    capture->StopOscilloscope();
    ASSERT_TRUE(WaitRunning(false));
}

TEST_F(CaptureUdp, ALinkLostDuringARunEndsItOnce)
{
    CSim sim("127.0.0.160", 7080, "KQ900");
    sim.osc->SetRate(100);
    Open({UdpDrive("L", "KQ900", "127.0.0.160", 7080)});
    MakeCapture();
    AddChannel(0, 0, 0);
    capture->StartOscilloscope();
    ASSERT_TRUE(WaitRunning(true));
    ASSERT_TRUE(sim.osc->WaitStreamPackets(20, 30s));
    sim.osc.reset();
    sim.server->Stop();
    ASSERT_TRUE(mtest::WaitUntil([&] { return Drive(0)->m_nLinkState == 1; }, 60s));
    ASSERT_TRUE(WaitRunning(false, 30s));
    EXPECT_EQ(host.Count("SaveCaptureToReplay"), 1);
    EXPECT_FALSE(Drive(0)->m_bOsciActive);
    EXPECT_EQ(g_EthTimeOut, 300);
    EXPECT_EQ(settings->Read("ETH-RETRY"), QStringLiteral("2"));
}

TEST_F(CaptureUdp, AWriteTheDriveKeepsRefusingIsTriedThreeTimes)
{
    CSim sim("127.0.0.161", 7090, "KQ900");
    Open({UdpDrive("F", "KQ900", "127.0.0.161", 7090)});
    MakeCapture();
    AddChannel(0, 0, 0);
    sim.Drive().ClearLog();
    sim.Drive().AddFault({drivesim::FaultKind::Exception, 4, -1, 6});
    capture->StartOscilloscope();
    // The third refusal gives up: nothing more is written.
    ASSERT_TRUE(mtest::WaitUntil([&] { return !host.statusTexts.empty(); }));
    EXPECT_EQ(sim.Requests(6, 0x3200).size(), 3u);
    EXPECT_TRUE(sim.Requests(6, 0x3212).empty());
    ASSERT_EQ(host.statusTexts.size(), 1u);
    EXPECT_EQ(host.statusTexts[0], FormatText(GetLangText(QStringLiteral("IDS_CFormviewOsciView_str30")),
                                              QStringLiteral("F"), 0x3200u, Drive(0)->GetCommErrorText(4)));
    EXPECT_EQ(capture->m_bRunning, 0);
    EXPECT_FALSE(Drive(0)->m_bOsciActive);
    EXPECT_EQ(g_EthTimeOut, 300);
}

TEST_F(CaptureUdp, AChannelMissingFromTheTableSaysSoInsteadOfWaiting)
{
    CSim sim("127.0.0.162", 7094, "KQ900");
    Open({UdpDrive("M", "KQ900", "127.0.0.162", 7094)});
    MakeCapture();
    AddChannel(0, 0, 0);
    g_OsciChannel[0].nSlotRegister = 0x5000;
    sim.Drive().ClearLog();
    capture->StartOscilloscope();
    ASSERT_TRUE(mtest::WaitUntil([&] { return !host.messages.empty(); }));
    EXPECT_EQ(host.messages[0], FormatText(GetLangText(QStringLiteral("IDS_CFormviewOsciView_str31")),
                                           QStringLiteral("M")));
    EXPECT_FALSE(sim.Requests(6, 0x3212).empty());
    EXPECT_TRUE(sim.Requests(7).empty());
    EXPECT_EQ(capture->m_bRunning, 0);
    EXPECT_EQ(settings->Read("ETH-TIME_OUT"), QStringLiteral("300"));
}

class FaultUpload : public CaptureUdp {
protected:
    // A fault upload of the drive at 127.0.0.163 announcing these signals.
    void Upload(const std::vector<drivesim::FaultSignal> &list, uint32_t packets)
    {
        sim = std::make_unique<CSim>("127.0.0.163", 7084, "KQ900");
        sim->osc->SetRate(200);
        sim->osc->SetStartDelay(0ms);
        sim->osc->SetFaultUpload(list, packets);
        Open({UdpDrive("U", "KQ900", "127.0.0.163", 7084)});
        MakeCapture();
        host.currentDrive = Drive(0);
        ASSERT_TRUE(capture->RequestFaultWaveform(Drive(0)));
        ASSERT_TRUE(sim->osc->WaitFaultUpload(30s));
    }
    QString ProjectFolder() const { return QFileInfo(g_ProjectManage.GetProjectPath()).path(); }
    QStringList Dumps() const { return QDir(ProjectFolder()).entryList({QStringLiteral("*-WrongOsc.ows")}); }
    std::unique_ptr<CSim> sim;
};

TEST_F(FaultUpload, TheAnnouncedChannelsAreBuiltAndFilled)
{
    const uint16_t ids[] = {0x3001, 0x3008, 0x300A};
    Upload({{1, ids[0]}, {2, ids[1]}, {3, ids[2]}}, 10);
    ASSERT_TRUE(mtest::WaitUntil([&] { return capture->m_nPacketsReceived == 30; }));
    EXPECT_EQ(sim->Requests(6, 0x3214).size(), 1u);
    EXPECT_EQ(g_bOsciFaultMode, 1);
    EXPECT_EQ(capture->m_bRunning, 0);
    EXPECT_EQ(g_OsciChannelCount, 3);
    EXPECT_EQ(Drive(0)->m_nOsciChannels, 3);
    EXPECT_EQ(host.Count("OnChannelListChanged"), 1);
    EXPECT_GE(host.Count("RefreshChannelValues"), 1);
    const int rows[] = {0, 7, 9};
    for (int k = 0; k < 3; ++k) {
        SCOPED_TRACE(k);
        const tagOsciChannel &c = g_OsciChannel[k];
        EXPECT_EQ(c.bInUse, 1);
        EXPECT_EQ(c.nDriveNo, 1);
        EXPECT_EQ(c.nSignalId, ids[k]);
        EXPECT_EQ(c.nSignalIndex, rows[k]);
        EXPECT_EQ(c.nLinkKind, 1);
        EXPECT_TRUE(FieldText(c.szName).startsWith(QStringLiteral("U\\")));
        EXPECT_EQ(g_OsciSelect[k].nKey, (1u << 24) + uint32_t(rows[k]));
        // A fault upload keeps the words as they came, bit signals too.
        for (uint32_t p = 0; p < 10; ++p)
            for (int s = 0; s < 64; s += 7) {
                const uint16_t raw = OscilloWave(ids[k], p, s);
                ASSERT_EQ(OsciSampleAt(k, int(p * 64) + s), c.nScale < 0 ? int32_t(int16_t(raw)) : int32_t(raw))
                    << p;
            }
    }
    EXPECT_TRUE(Dumps().isEmpty());
    EXPECT_TRUE(host.messages.empty());
}

TEST_F(FaultUpload, AnUploadThatOvertakesItsReplyIsStillAFaultWaveform)
{
    frame->HoldReplies(true);
    Upload({{1, 0x3001}, {3, 0x300A}}, 8);
    ASSERT_TRUE(mtest::WaitUntil([&] { return capture->m_nPacketsReceived == 16; }));
    EXPECT_EQ(g_bOsciFaultMode, 1);
    EXPECT_GE(host.Count("RefreshChannelValues"), 1);
    // The bit word is kept whole, not split into its bits.
    for (uint32_t p = 0; p < 8; ++p)
        ASSERT_EQ(OsciSampleAt(2, int(p * 64) + 9), int32_t(OscilloWave(0x300A, p, 9))) << p;
    frame->HoldReplies(false);
    EXPECT_EQ(g_bOsciFaultMode, 1);
    EXPECT_EQ(g_OsciChannelCount, 2);
}

TEST_F(FaultUpload, ASignalOutsideTheTableIsDumpedAndStopsTheAnnouncement)
{
    Upload({{1, 0x3001}, {2, 9999}, {3, 0x3008}}, 3);
    // Packet 0 stores the one channel it built; packets 1 and 2 three items each.
    ASSERT_TRUE(mtest::WaitUntil([&] { return capture->m_nPacketsReceived == 7; }));
    ASSERT_EQ(host.messages.size(), 1u);
    EXPECT_EQ(host.messages[0], FormatText(GetLangText(QStringLiteral("IDS_CFormviewOsciView_str2")), 9999));
    EXPECT_EQ(g_OsciChannelCount, 1);
    EXPECT_EQ(g_OsciChannel[1].bInUse, 0);

    const QStringList dumps = Dumps();
    ASSERT_EQ(dumps.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{14}-1-WrongOsc\\.ows$")).match(dumps[0]).hasMatch())
        << dumps[0].toStdString();
    QFile file(QDir(ProjectFolder()).filePath(dumps[0]));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    ASSERT_EQ(lines.size(), 5); // four lines and the empty rest after the last line end
    EXPECT_EQ(lines[0], "WrongOsci:   0,\r");
    const uint16_t announced[][2] = {{0, 0x3001}, {1, 9999}, {2, 0x3008}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        QByteArray line = lines[i + 1];
        ASSERT_TRUE(line.endsWith(",\r"));
        const QList<QByteArray> fields = line.left(line.size() - 2).split(',');
        ASSERT_EQ(fields.size(), 66);
        EXPECT_EQ(fields[0].toUInt(), announced[i][0]);
        EXPECT_EQ(fields[1].toUInt(), announced[i][1]);
        for (int s = 0; s < 64; ++s)
            ASSERT_EQ(fields[2 + s].toUInt(), OscilloWave(announced[i][1], 0, s)) << s;
    }
}

TEST_F(FaultUpload, AChannelBeyondTwentyIsRefusedByItsNumber)
{
    Upload({{21, 0x3001}}, 2);
    ASSERT_TRUE(mtest::WaitUntil([&] { return !host.messages.empty(); }));
    EXPECT_EQ(host.messages[0], FormatText(GetLangText(QStringLiteral("IDS_CFormviewOsciView_str1")), 20));
    EXPECT_EQ(g_OsciChannelCount, 0);
    EXPECT_EQ(Dumps().size(), 1);
}

} // namespace
