// The oscilloscope's sample intake. Printed, each as the median of several
// runs taken in turn with its peers, with the spread (min..max):
//  - CTrend::AddPacket per packet for 1 and 10 channels and a bit signal
//    fanned out to 16 channels, on empty, full and wrapping rings (the cost
//    must not depend on the fill);
//  - ClearAll, LinearizeRing and ResetChannelBuffers next to a plain fill
//    and copy of the same number of samples;
//  - the intake end to end: a simulated drive streams 10 channels over
//    loopback UDP at rising multiples of its real rate to a capture started
//    by the register handshake; every packet number sent is looked up in
//    the rings. Goal: 100 times the real rate without a lost packet.
#include "COsciCapture.h"
#include "ScopeBenchSupport.h"
#include "CTrend.h"
#include "ScopeBenchSupport.h"
#include "OsciData.h"

#include "CConfigLoadUi.h"
#include "CLoadSplash.h"
#include "CMachine.h"
#include "CProjectManage.h"
#include "CReadExcelConfigure.h"
#include "LanguageText.h"
#include "Settings.h"
#include "SharedMessages.h"

#include "DemoModels.h"
#include "drivesim.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QThread>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using sbench::Alternate;
using sbench::Clock;
using sbench::Ms;
using sbench::Print;
using sbench::tagFigure;

namespace {

// ---- AddPacket ---------------------------------------------------------------

enum class enSet { One, Ten, Bits };

// The three sets differ in how a packet meets the channels. One and Ten give each channel its own
// signal number, 100 to 109, so a packet concerns one channel. Bits gives all 16 channels signal
// 500 and a bit number of 0 to 15, so a single packet has to be stored 16 times.
void SetUpChannels(enSet set)
{
    InitOsciData();
    const int n = set == enSet::One ? 1 : set == enSet::Ten ? 10 : 16;
    for (int k = 0; k < n; ++k) {
        tagOsciChannel &c = g_OsciChannel[k];
        c.bInUse = 1;
        c.nDriveNo = 1;
        c.nScale = 1;
        c.nSignalType = set == enSet::Bits ? 1 : 0;
        c.nSignalId = set == enSet::Bits ? 500 : 100 + k;
        c.nBitNo = k;
    }
    g_OsciChannelCount = n;
}

// ns per packet of `packets` packets from packet number first.
double AddPackets(CTrend &trend, enSet set, uint32_t first, uint32_t packets)
{
    // Drive 1 is the nDriveNo that SetUpChannels gives its channels; the two must stay in step.
    COsciDriveStates drives;
    drives.SetOnline(1, true);
    // The bit signal is sent as one item, like the single channel; the fan-out to 16 channels
    // happens inside AddPacket.
    const int channels = set == enSet::Ten ? 10 : 1;
    std::vector<tagEthernetOscilloBody> items(static_cast<size_t>(channels));
    for (int k = 0; k < channels; ++k) {
        items[size_t(k)].Channel = uint16_t(k);
        // The highest value is 63 * 997 + 9 = 62,820, so the cast to 16 bits cuts nothing off.
        for (int s = 0; s < 64; ++s)
            items[size_t(k)].Sample[s] = uint16_t(s * 997 + k);
    }
    // The items are built before the clock starts, so the figure holds only the AddPacket calls
    // and their loop.
    const auto t0 = Clock::now();
    for (uint32_t i = 0; i < packets; ++i)
        for (const auto &item : items)
            trend.AddPacket(&item, first + i, drives);
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count();
    // Ten channels and 20,000 packets make 200,000 calls, so 40 ms in all would give 200 ns. For
    // the bit signal the divisor counts packets sent, not channels written, so its figure includes
    // all 16 stores.
    return ns / double(packets * uint32_t(channels));
}

// Runs three fill states for each set. The cases take turns on one trend and the global channel
// table, so each sets up its channels and clears the trend itself and does not depend on which
// case ran before.
void BenchAddPacket()
{
    std::printf("AddPacket, per packet stored:\n");
    CTrend trend;
    const uint32_t packets = 20000;
    struct {
        const char *name;
        enSet set;
    } sets[] = {{"1 channel", enSet::One}, {"10 channels", enSet::Ten}, {"bit signal to 16 channels", enSet::Bits}};
    for (const auto &s : sets) {
        const std::vector<std::function<double()>> cases = {
            // Empty: the run's first 20,000 packets fill the rings.
            [&] {
                SetUpChannels(s.set);
                trend.ClearAll();
                return AddPackets(trend, s.set, 0, packets);
            },
            // Full: the rings wrap, every packet overwrites the oldest.
            [&] {
                SetUpChannels(s.set);
                trend.ClearAll();
                // This first call only fills the rings, and its time is dropped. The timed call
                // goes on with the next packet number, so there is no gap in the sequence.
                AddPackets(trend, s.set, 0, OSCI_RING_PACKETS);
                return AddPackets(trend, s.set, OSCI_RING_PACKETS, packets);
            },
            // Wrapping: the sender's 32-bit counter passes its end.
            [&] {
                SetUpChannels(s.set);
                trend.ClearAll();
                // With 20,000 packets the timed part starts at 4,294,957,295. Its first 10,001
                // packets reach 0xFFFFFFFF, the next is number 0 and the last is 9,998. The
                // untimed fill ends exactly one number before the start. The unsigned sum in
                // AddPackets wraps by definition, so no special case is needed.
                AddPackets(trend, s.set, 0xFFFFFFFFu - packets / 2 - OSCI_RING_PACKETS, OSCI_RING_PACKETS);
                return AddPackets(trend, s.set, 0xFFFFFFFFu - packets / 2, packets);
            },
        };
        const auto f = Alternate(cases);
        const std::string name = s.name;
        Print((name + ", empty ring").c_str(), f[0], "ns");
        Print((name + ", full ring").c_str(), f[1], "ns");
        Print((name + ", wrapping counter").c_str(), f[2], "ns");
    }
}

// ---- whole-ring operations ---------------------------------------------------


void BenchRings()
{
    std::printf("Whole rings (20 x 1,280,000 samples):\n");
    CTrend trend;
    // Each vector holds 25,600,000 values of 4 bytes, about 102 MB. They are allocated and zeroed
    // here so that the timed peers do not pay for it.
    std::vector<int32_t> plain(size_t(OSCI_CHANNEL_COUNT) * OSCI_RING_LENGTH), copy(plain.size());
    const std::vector<std::function<double()>> cases = {
        [&] { return Ms([&] { trend.ClearAll(); }); },
        [&] {
            {
                // Full rings with the newest sample at 640,000 have their oldest at 640,001, so
                // the data really is split in two. The state is set again before every run because
                // the other cases work on the same trend, and the inner block releases the lock
                // before the timed call.
                std::lock_guard<std::recursive_mutex> lock(trend.m_Lock);
                trend.m_nFillCount = OSCI_RING_LENGTH;
                trend.m_nNewest = 640000;
            }
            return Ms([&] { trend.LinearizeRing(); });
        },
        [&] { return Ms([&] { ResetChannelBuffers(); }); },
        [&] { return Ms([&] { std::fill(plain.begin(), plain.end(), OSCI_EMPTY_SAMPLE); }); },
        [&] {
            return Ms([&] {
                // The rotation starts at 640,001, the oldest position used for LinearizeRing. It
                // turns all 20 rings as one block, which moves as many samples as turning each by
                // itself, and the copy back makes it two passes.
                std::rotate_copy(plain.begin(), plain.begin() + 640001, plain.end(), copy.begin());
                std::copy(copy.begin(), copy.end(), plain.begin());
            });
        },
    };
    const auto f = Alternate(cases);
    Print("ClearAll", f[0], "ms");
    Print("LinearizeRing", f[1], "ms");
    Print("ResetChannelBuffers", f[2], "ms");
    Print("peer: plain fill of as many samples", f[3], "ms");
    Print("peer: plain rotate and copy back", f[4], "ms");
}

// ---- end to end over UDP -------------------------------------------------------

class CQuietUi : public CConfigLoadUi {
public:
    void ShowModelListError(const QString &text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    CLoadSplash *CreateSplash() override { return new CWaitOnlySplash; }
    // Agrees without looking at the results, so loading does not wait for a user; main tests
    // afterwards whether the KQ900 tables are usable.
    bool AskContinue(const std::vector<tagLoadResult> &) override { return true; }
};

// Lets the capture run without a window: list and chart notifications do nothing, and texts go to
// stderr, apart from the figures on stdout.
class CNullHost : public IOsciCaptureHost {
public:
    void UpdateListRows() override {}
    void RefreshChannelValues() override {}
    void InvalidateLabels() override {}
    void InvalidateChart() override {}
    void OnChannelListChanged() override {}
    void ResyncChannelsWithProject() override {}
    void SaveChannelSnapshot() override {}
    void SaveCaptureToReplay() override {}
    CMachine *CurrentDrive() override { return nullptr; }
    void ShowMessage(const QString &text) override { std::fprintf(stderr, "message: %s\n", qPrintable(text)); }
    void ShowStatusText(const QString &text) override { std::fprintf(stderr, "status: %s\n", qPrintable(text)); }
};

// The main frame: command replies to the capture.
class CReplyFrame : public CMessageWnd {
public:
    // Publishes its handle as the main window for as long as it lives. The capture must outlive
    // it, which BenchIntake ensures by declaring the capture first.
    explicit CReplyFrame(COsciCapture *capture) : m_pCapture(capture) { g_hMainWnd = GetSafeHwnd(); }
    ~CReplyFrame() override { g_hMainWnd = nullptr; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        // The pointer arrives as a plain number in the message, so a reply is passed on only if
        // the project still has that drive.
        auto *drive = reinterpret_cast<CMachine *>(wParam);
        if (message == WM_OSCI_COMMAND_REPLY && g_ProjectManage.HasMachine(drive))
            m_pCapture->OnOsciWriteDone(drive, uint32_t(lParam));
        return 0;
    }

private:
    COsciCapture *m_pCapture;
};

// Waits while still handling this thread's events, which a plain sleep would hold up. The
// condition is tested before the deadline, so one that already holds succeeds whatever the
// timeout. A condition that is never true turns this into a timed wait.
bool Pump(const std::function<bool()> &until, std::chrono::milliseconds timeout)
{
    const auto end = Clock::now() + timeout;
    while (!until()) {
        if (Clock::now() > end)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
    return true;
}

// The zeros also stand for a capture that did not start; lost alone therefore proves nothing, and
// the caller compares sent as well.
struct tagIntake {
    uint32_t sent = 0;
    uint32_t lost = 0;
    double seconds = 0;
};

// One capture of 10 channels streamed at the rate; packets lost against the
// numbers sent.
tagIntake RunIntake(drivesim::OscilloDrive &osc, COsciCapture &capture, double rate, uint32_t packets)
{
    tagIntake out;
    // Rate and limit are set before the capture starts, since starting it sets off the stream.
    osc.SetRate(rate);
    osc.SetPacketLimit(packets);
    capture.StartOscilloscope();
    if (!Pump([&] { return capture.m_bRunning != 0; }, std::chrono::seconds(20))) {
        std::fprintf(stderr, "the capture did not start\n");
        return out;
    }
    const auto t0 = Clock::now();
    // A drive that is not streaming may simply not have begun, so the packet count is asked for
    // too. After a timeout the check goes on with whatever was sent.
    Pump([&] { return !osc.Streaming() && osc.StreamPackets() >= packets; }, std::chrono::seconds(120));
    // The last datagrams are on their way.
    Pump([&] { return false; }, std::chrono::milliseconds(200));
    // The time includes the 200 ms wait above, so a stream of 3 s shows as about 3.2 s.
    out.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    const std::vector<uint32_t> sent = osc.SentNumbers();
    out.sent = uint32_t(sent.size());
    for (uint32_t p : sent) {
        // A packet's place follows from its number, not from its arrival. With 20,000 packets of
        // 64 samples in a ring, packet 20,003 belongs in place 3, at sample 192.
        const int at = int(p % OSCI_RING_PACKETS) * OSCI_PACKET_SAMPLES;
        for (int k = 0; k < 10; ++k) {
            const int32_t expected = drivesim::OscilloWave(uint32_t(k), p, 5);
            // One sample, the sixth, stands for the packet in each channel. The first channel that
            // differs counts the packet as lost, and the break keeps it from being counted again.
            if (OsciSampleAt(k, at + 5) != expected) {
                ++out.lost;
                break;
            }
        }
    }
    capture.StopOscilloscope();
    // Waits for the stop to finish so that the next rate starts from an idle capture.
    Pump([&] { return capture.m_bRunning == 0; }, std::chrono::seconds(20));
    return out;
}

// Brings up the simulated drive, a project with that drive and a capture, in that order, then runs
// RunIntake at five rates. Only the 100x run decides the result.
bool BenchIntake()
{
    std::printf("UDP intake end to end, 10 channels (real rate %.2f packets/s):\n", drivesim::OSCILLO_REAL_RATE);
    setenv("DRIVELINK_BIND_ADDRESS", "127.0.0.1", 1);
    g_ComTimeOut = 300;
    g_EthTimeOut = 300;
    g_ComRetry = 2;
    g_EthRetry = 2;
    g_RetryConnect = false;
    QTemporaryDir folder;
    // The settings go into the temporary folder, which keeps the bench off a user's own file.
    g_SettingIniPath = QDir(folder.path()).filePath(QStringLiteral("setting.ini"));

    drivesim::RegisterDemoModels(DD_SOURCE_DIR "/dist/Database", "EN");
    drivesim::UdpServer server("127.0.0.190", 7190, 7191);
    drivesim::OscilloDrive osc(server, "KQ900");
    osc.SetStartDelay(std::chrono::milliseconds(300));
    if (!drivesim::LoadDriveModel("KQ900", server.Drive().Registers()) || !server.Start()) {
        std::fprintf(stderr, "no simulated drive on 127.0.0.190:7190\n");
        return false;
    }
    tagConverterInfo info;
    info.strModel = "KQ900";
    info.strName = "B";
    info.nLinkType = 1;
    in_addr a {};
    inet_pton(AF_INET, "127.0.0.190", &a);
    info.nIPAddress = ntohl(a.s_addr);
    info.nPort = 7190;
    info.nOsciPort = 7191;
    if (!g_ProjectManage.CreateProject(folder.path(), QStringLiteral("Bench"), &info)) {
        std::fprintf(stderr, "the project could not be created\n");
        return false;
    }
    CMachine *drive = g_ProjectManage.GetMachineAt(0);
    // Link state 0 is the on-line state; it is reached through events, hence the pump.
    if (!Pump([&] { return drive->m_nLinkState == 0; }, std::chrono::seconds(20))) {
        std::fprintf(stderr, "the simulated drive did not come on line\n");
        return false;
    }
    drive->m_pSignalTable = drive->m_pConfigTables->pEthSignal;

    CNullHost host;
    bool goal = false;
    {
        // The block ends the frame first, then the capture, and both before the project with their
        // drive is closed.
        COsciCapture capture(&host);
        CReplyFrame frame(&capture);
        capture.OnInitialUpdate();
        // Channels 1..10 on slots 0..9: ring k holds slot k's waveform.
        InitOsciData();
        const tagSignalTable *table = drive->m_pSignalTable;
        for (int k = 0; k < 10; ++k) {
            tagOsciChannel &c = g_OsciChannel[k];
            c.bInUse = 1;
            c.nDriveNo = 1;
            c.nSignalType = 0;
            c.nScale = 1;
            c.nSignalId = 1000 + k;
            // Consecutive slot registers tie ring k to slot k, which RunIntake relies on when it
            // compares ring k with waveform k.
            c.nSlotRegister = table->items[0].nValue1 + k;
            c.nSignalIndex = -1;
        }
        g_OsciChannelCount = 10;
        drive->m_nOsciChannels = 10;

        for (double multiple : {1.0, 10.0, 100.0, 200.0, 400.0}) {
            const double rate = drivesim::OSCILLO_REAL_RATE * multiple;
            // About three seconds of stream, but at most 18,000 packets. That stays below the
            // 20,000 a ring holds, so no packet is overwritten before RunIntake looks it up. At
            // 5,000 packets a second 15,000 are sent; from 6,000 up the limit applies.
            const uint32_t packets = uint32_t(std::min(rate * 3, 18000.0));
            const tagIntake r = RunIntake(osc, capture, rate, packets);
            std::printf("  %5.0fx real rate: %6u packets sent in %5.2f s, %u lost\n", multiple, r.sent, r.seconds,
                        r.lost);
            // The sent count is compared too, because a capture that failed to start reports no
            // loss. The higher rates only show how much room is left.
            if (multiple == 100.0)
                goal = r.sent == packets && r.lost == 0;
        }
        std::printf("  goal, 10 channels at 100x the real rate without loss: %s\n", goal ? "met" : "NOT MET");
    }
    g_ProjectManage.CloseProject();
    server.Stop();
    return goal;
}

} // namespace

// Loads the demo tables first, as the simulated drive and the project need the KQ900 model. The
// exit code is 0 only if the intake goal is met, or if the intake was left out by the "files"
// argument.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    InitOsciData();
    g_LanguageFilePath = QStringLiteral(DD_SOURCE_DIR "/dist/Language/English.ini");
    g_pReadExcelConfigure = new CReadExcelConfigure;
    CQuietUi ui;
    if (LoadConfigTables(QStringLiteral(DD_SOURCE_DIR "/dist/"), QStringLiteral("EN"), ui) != 0 ||
        !IsMachineConfigValid(QStringLiteral("KQ900"), QString())) {
        std::fprintf(stderr, "bench_scope: the demo tables did not load\n");
        return 1;
    }
    // "files" runs the file figures alone.
    const bool filesOnly = argc > 1 && std::strcmp(argv[1], "files") == 0;
    if (!filesOnly) {
        BenchAddPacket();
        BenchRings();
    }
    BenchFiles();
    // With "files" the left side is already true, so the intake is not run.
    const bool goal = filesOnly || BenchIntake();
    FreeAllMachineConfigs();
    return goal ? 0 : 1;
}
