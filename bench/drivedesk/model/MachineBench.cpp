// 256 drive objects of the demo model KQ900 polling simulated drives: over
// UDP (256 loopback addresses, one shared port pair) and over one serial
// line (247 stations, the most a Modbus line addresses). The simulated
// drives run in a drivesim process of their own, so the CPU time measured
// is this program's: the links' threads, the drives' threads and the
// message loop. Printed: CPU time per second while polling, status replies
// handled per second, and the time to stop every drive.
#include "BenchSupport.h"
#include "CMachine.h"
#include "CReadExcelConfigure.h"
#include "ConfigTables.h"
#include "LanguageText.h"
#include "Settings.h"
#include "SharedMessages.h"
#include "WinMessage.h"

#include "projstore/projstore.h"

#include <QCoreApplication>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// Counts status replies; stands in for the main frame.
class CCountingFrame : public CMessageWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM, LPARAM) override
    {
        if (message == WM_MACHINE_STATUS_WORDS)
            ++statusReplies;
        return 0;
    }
    long long statusReplies = 0;
};

double CpuSeconds()
{
    timespec t {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void Pump(std::chrono::milliseconds span)
{
    const auto end = Clock::now() + span;
    while (Clock::now() < end) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
}

struct CBenchDrive {
    CConverterFile folder;
    std::unique_ptr<CMachine> machine;
};

// Connects the drives, waits until they are on line, measures a polling
// window and the stop; prints one block of figures.
void RunScenario(const char *title, const std::string &projectFolder, int count, bool udp, CCountingFrame &frame)
{
    std::vector<std::unique_ptr<CBenchDrive>> drives;
    const uint32_t firstIp = 0x7F000201; // 127.0.2.1
    for (int i = 0; i < count; ++i) {
        auto d = std::make_unique<CBenchDrive>();
        tagConverterInfo info;
        info.strModel = "KQ900";
        info.strName = std::string(udp ? "U" : "S") + std::to_string(i);
        info.nLinkType = udp ? 1 : 0;
        d->folder.Open(projectFolder, &info);
        d->machine = std::make_unique<CMachine>(QStringLiteral("KQ900"), QString());
        d->machine->m_pConverterFile = &d->folder;
        d->machine->m_nAddress = int32_t(udp ? firstIp + uint32_t(i) : uint32_t(i + 1));
        d->machine->SyncDataFile(QStringLiteral("KQ900"), QString());
        drives.push_back(std::move(d));
    }
    const auto connectStart = Clock::now();
    for (auto &d : drives) {
        if (udp) {
            d->machine->ConnectUdp(6490, 6491);
        } else {
            tagSerialInfo s;
            s.ComPort = 6;
            d->machine->ConnectSerial(s);
        }
    }
    auto online = [&] {
        int n = 0;
        for (auto &d : drives)
            n += d->machine->m_nLinkState == 0;
        return n;
    };
    while (online() < count && Clock::now() - connectStart < std::chrono::seconds(30))
        Pump(std::chrono::milliseconds(50));
    const double toOnline = std::chrono::duration<double>(Clock::now() - connectStart).count();
    const int up = online();
    Pump(std::chrono::milliseconds(1000));

    const long long replies0 = frame.statusReplies;
    const double cpu0 = CpuSeconds();
    const auto t0 = Clock::now();
    Pump(std::chrono::milliseconds(10000));
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double cpu = CpuSeconds() - cpu0;
    const long long replies = frame.statusReplies - replies0;
    const int stillUp = online();

    const auto s0 = Clock::now();
    for (auto &d : drives)
        d->machine.reset();
    const double stop = std::chrono::duration<double>(Clock::now() - s0).count();
    for (auto &d : drives)
        d->folder.Close();
    QCoreApplication::processEvents();

    std::printf("%s: %d drives, %d on line after %.1f s (%d at the end)\n", title, count, up, toOnline, stillUp);
    std::printf("  CPU time while polling      %8.3f s per s (%.1f %% of one core)\n", cpu / wall, 100 * cpu / wall);
    std::printf("  status replies handled      %8.0f per s\n", double(replies) / wall);
    std::printf("  stop of all drives          %8.3f s (%.2f ms per drive)\n", stop, 1000 * stop / count);
}

} // namespace

int main(int argc, char **argv)
{
    setenv("DRIVELINK_BIND_ADDRESS", "127.0.0.1", 1);
    QCoreApplication app(argc, argv);
    if (!LoadBenchDemoTables("bench_machine", 5))
        return 1;

    CCountingFrame frame;
    g_hMainWnd = frame.GetSafeHwnd();
    const fs::path project = fs::temp_directory_path() / ("dd_bench_machine_" + std::to_string(getpid()));
    fs::create_directories(project);

    // A running KQ900 drive: identification 271, run state 3.
    const std::vector<std::string> registers = {"--reg", "0x2103=271", "--reg", "0x3000=3"};
    {
        CSimProcess sim(DRIVESIM_PROGRAM, Kq900UdpSimArgs(0x7F000201, 256, 6490, 6491)); // from 127.0.2.1
        if (!sim.ready) {
            std::fprintf(stderr, "bench_machine: drivesim did not start\n");
            return 1;
        }
        RunScenario("UDP, one port pair", project.string(), 256, true, frame);
    }
    {
        std::vector<std::string> args = registers;
        args.push_back("--pty");
        for (int s = 1; s <= 247; ++s) {
            args.push_back("--station");
            args.push_back(std::to_string(s));
        }
        CSimProcess sim(DRIVESIM_PROGRAM, args);
        if (!sim.ready || sim.pty.empty()) {
            std::fprintf(stderr, "bench_machine: drivesim did not start its line\n");
            return 1;
        }
        SetComPortPath(6, sim.pty);
        RunScenario("Serial, one line", project.string(), 247, false, frame);
    }
    g_hMainWnd = nullptr;
    std::error_code ec;
    fs::remove_all(project, ec);
    delete g_pReadExcelConfigure;
    g_pReadExcelConfigure = nullptr;
    FreeAllMachineConfigs();
    return 0;
}
