// 256 drive objects of the demo model KQ900 on line to simulated drives over
// UDP (a drivesim process of their own, 256 loopback addresses on one port
// pair), each recording its state every second for an hour through its own
// recorder thread. The recorders run on a simulated clock: each simulated
// second the clock moves on, every drive's recorder is woken, and the next
// second starts once every drive has posted its record. Meanwhile the drives
// poll their status words in real time as they do on line.
//
// Printed: the growth of the process's resident memory over the hour beside
// the bytes the drives' state files grew, and their ratio, against the goal
// of at most 2. The project lies in /dev/shm where that is there: only the
// memory counts, and its file pages are no part of the process's.
//
// Each hour has fresh drives in a fresh project; the hours run one after the
// other, and the median of their figures is printed with the range.
//
// Options: --drives N, --seconds S (simulated), --runs N (hours, 3), --check
// (8 drives for one simulated minute; checks that every drive records once a
// simulated second, stamped with its time).
#include "ResidentMemory.h"
#include "BenchSupport.h"
#include "CMachine.h"
#include "SharedMessages.h"
#include "WinMessage.h"

#include "projstore/projstore.h"

#include <QCoreApplication>
#include <QTimer>

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Outside the ports of the test executables and of the other benchmarks.
constexpr uint16_t kDataPort = 6640;
constexpr uint16_t kOscilloPort = 6641;
constexpr uint32_t kFirstAddress = 0x7F000801;  // 127.0.8.1 and up
constexpr uint32_t kStartOfHour = 8 * 3600 * 1000;
constexpr int kWarmUpSeconds = 5;

const tagLocalDate kToday = {2026, 12, 20};

tagLocalDate FixedToday()
{
    return kToday;
}

std::atomic<uint32_t> g_SimulatedNow {kStartOfHour};

uint32_t SimulatedNow()
{
    return g_SimulatedNow.load();
}

double SecondsOf(Clock::duration d)
{
    return std::chrono::duration<double>(d).count();
}

// Counts the drives' state records as they are posted; stands in for the
// main frame.
class CRecordFrame : public CMessageWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM, LPARAM) override
    {
        if (message == WM_MACHINE_STATE_RECORDED)
            ++records;
        return 0;
    }
    long long records = 0;
};

// Handles posted messages until the frame has counted n records, at most
// for the time given; false when it did not.
bool PumpUntilRecords(const CRecordFrame &frame, long long n, std::chrono::seconds limit)
{
    const auto end = Clock::now() + limit;
    while (frame.records < n) {
        if (Clock::now() > end)
            return false;
        // The timer of main() wakes this at least every 100 ms.
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    }
    return true;
}

struct CRecordingDrive {
    CConverterFile folder;
    std::unique_ptr<CMachine> machine;
};

// The drive objects with their data folders, on line; stopped with the object.
class CRecordingDrives {
public:
    CRecordingDrives(const std::string &project, int count)
    {
        for (int i = 0; i < count; ++i) {
            auto d = std::make_unique<CRecordingDrive>();
            tagConverterInfo info;
            info.strModel = "KQ900";
            info.strName = "R" + std::to_string(i);
            info.nLinkType = 1;
            d->folder.Open(project, &info);
            d->machine = std::make_unique<CMachine>(QStringLiteral("KQ900"), QString());
            d->machine->m_pConverterFile = &d->folder;
            d->machine->m_nAddress = int32_t(kFirstAddress + uint32_t(i));
            d->machine->SyncDataFile(QStringLiteral("KQ900"), QString());
            d->machine->SetRecordPeriod(1000);
            m_Drives.push_back(std::move(d));
        }
        for (auto &d : m_Drives)
            d->machine->ConnectUdp(kDataPort, kOscilloPort);
    }
    ~CRecordingDrives()
    {
        for (auto &d : m_Drives)
            d->machine.reset();
        for (auto &d : m_Drives)
            d->folder.Close();
    }

    // On line, and past the first status replies that let the recorder start.
    bool Online(std::chrono::seconds limit) const
    {
        const auto end = Clock::now() + limit;
        for (;;) {
            int ready = 0;
            for (auto &d : m_Drives)
                ready += d->machine->m_nLinkState == 0 && d->machine->m_nStatusReplies >= 2;
            if (ready == int(m_Drives.size()))
                return true;
            if (Clock::now() > end)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        }
    }
    // One simulated second: the clock moves on and every recorder looks again.
    void Tick()
    {
        g_SimulatedNow += 1000;
        for (auto &d : m_Drives)
            d->machine->SetRecordPeriod(1000);
    }
    // The state records of every drive, each stamped one second after the
    // one before from the start of the hour: what --check demands.
    bool EveryDriveRecordedEachSecond(int seconds)
    {
        for (auto &d : m_Drives) {
            const int n = d->machine->WithLock([&] { return d->folder.GetStateCount(); });
            if (n != seconds)
                return false;
            for (int i = 0; i < n; ++i) {
                tagValueInfo r;
                const bool read = d->machine->WithLock([&] { return d->folder.GetState(i, r); });
                if (!read || uint32_t(r.nValue[0]) != kStartOfHour + 1000u * uint32_t(i))
                    return false;
            }
        }
        return true;
    }
    int Count() const { return int(m_Drives.size()); }

private:
    std::vector<std::unique_ptr<CRecordingDrive>> m_Drives;
};

// The bytes of every state file under the project.
long long StateFileBytes(const fs::path &project)
{
    long long bytes = 0;
    std::error_code ec;
    for (const auto &e : fs::recursive_directory_iterator(project, ec))
        if (e.is_regular_file() && e.path().filename().string().rfind("state_", 0) == 0)
            bytes += (long long)e.file_size();
    return bytes;
}

fs::path ScratchProject()
{
    const fs::path root = ::access("/dev/shm", W_OK) == 0 ? fs::path("/dev/shm") : fs::temp_directory_path();
    return root / ("dd_bench_record_hour_" + std::to_string(getpid()));
}

struct tagHour {
    bool ok = false;
    long rssKiB = 0;        // the growth of the resident memory
    long long fileBytes = 0; // the growth of the state files
    double wall = 0;        // real seconds the simulated hour took
    double Ratio() const { return fileBytes > 0 ? double(rssKiB) * 1024 / double(fileBytes) : 0; }
};

// One hour of fresh drives in a fresh project; not ok when a record did not
// come or (with check) a drive's records are not one a simulated second.
tagHour RecordHour(const fs::path &project, int drives, int seconds, bool check)
{
    tagHour hour;
    fs::create_directories(project);
    g_SimulatedNow = kStartOfHour;
    CRecordFrame frame;
    g_hMainWnd = frame.GetSafeHwnd();
    {
        CRecordingDrives recording(project.string(), drives);
        // Each drive records at once when its recorder may start.
        if (!recording.Online(60s) || !PumpUntilRecords(frame, drives, 60s)) {
            std::printf("CHECK FAILED: not every drive came on line and recorded\n");
        } else {
            int second = 1;
            for (; second < kWarmUpSeconds; ++second) {
                recording.Tick();
                PumpUntilRecords(frame, (long long)drives * (second + 1), 60s);
            }
            const long rss0 = ResidentKiB();
            const long long bytes0 = StateFileBytes(project);
            const auto t0 = Clock::now();
            bool all = frame.records == (long long)drives * kWarmUpSeconds;
            for (; all && second < kWarmUpSeconds + seconds; ++second) {
                recording.Tick();
                all = PumpUntilRecords(frame, (long long)drives * (second + 1), 60s);
            }
            hour.wall = SecondsOf(Clock::now() - t0);
            hour.rssKiB = ResidentKiB() - rss0;
            hour.fileBytes = StateFileBytes(project) - bytes0;
            hour.ok = all && (!check || recording.EveryDriveRecordedEachSecond(kWarmUpSeconds + seconds));
            if (!hour.ok)
                std::printf("CHECK FAILED: a drive did not record once every simulated second\n");
        }
    }
    QCoreApplication::processEvents();
    g_hMainWnd = nullptr;
    std::error_code ec;
    fs::remove_all(project, ec);
    return hour;
}

// "median (low..high)" of the hours' figures.
std::string Spread(std::vector<double> v, const char *format)
{
    std::sort(v.begin(), v.end());
    char m[32], lo[32], hi[32], text[112];
    std::snprintf(m, sizeof m, format, v[v.size() / 2]);
    std::snprintf(lo, sizeof lo, format, v.front());
    std::snprintf(hi, sizeof hi, format, v.back());
    std::snprintf(text, sizeof text, "%s (%s..%s)", m, lo, hi);
    return text;
}

// The hours one after the other, each printed, then their median and range.
bool RecordHours(const fs::path &root, int drives, int seconds, int runs, bool check)
{
    std::vector<double> rss, files, ratio, wall;
    for (int run = 0; run < runs; ++run) {
        const tagHour h = RecordHour(root / std::to_string(run), drives, seconds, check);
        if (!h.ok)
            return false;
        std::printf("  run %d: RSS +%ld KiB beside +%lld KiB the state files grew: %.2fx (%.1f s real)\n", run + 1,
                    h.rssKiB, h.fileBytes / 1024, h.Ratio(), h.wall);
        rss.push_back(double(h.rssKiB));
        files.push_back(double(h.fileBytes) / 1024);
        ratio.push_back(h.Ratio());
        wall.push_back(h.wall);
    }
    std::printf("%d drive objects recording every second for %d simulated s over UDP, %lld records a run "
                "(median of %d runs, range): RSS +%s KiB beside +%s KiB their state files grew, ratio %s "
                "(goal: at most 2); %s s real a run\n",
                drives, seconds, (long long)drives * seconds, runs, Spread(rss, "%.0f").c_str(),
                Spread(files, "%.0f").c_str(), Spread(ratio, "%.2f").c_str(), Spread(wall, "%.1f").c_str());
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    bool check = false;
    int drives = 256, seconds = 3600, runs = 3;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--check")
            check = true;
        else if (a == "--drives" && i + 1 < argc)
            drives = std::max(1, std::min(256, std::atoi(argv[++i])));
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--runs" && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
    }
    if (check) {
        drives = 8;
        seconds = 60;
        runs = 1;
    }
    setenv("DRIVELINK_BIND_ADDRESS", "127.0.0.1", 1);
    QCoreApplication app(argc, argv);
    if (!LoadBenchDemoTables("bench_record_hour", 30))
        return 1;
    SetLocalDateHook(&FixedToday);
    CMachine::SetRecordClockHook(&SimulatedNow);
    QTimer wake;
    wake.start(100);

    bool ok = false;
    const fs::path root = ScratchProject();
    {
        CSimProcess sim(DRIVESIM_PROGRAM, Kq900UdpSimArgs(kFirstAddress, drives, kDataPort, kOscilloPort));
        if (!sim.ready)
            std::fprintf(stderr, "bench_record_hour: drivesim did not start\n");
        else
            ok = RecordHours(root, drives, seconds, runs, check);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    CMachine::SetRecordClockHook(nullptr);
    delete g_pReadExcelConfigure;
    g_pReadExcelConfigure = nullptr;
    FreeAllMachineConfigs();
    if (check)
        std::printf("bench_record_hour checks: %s\n", ok ? "passed" : "FAILED");
    return ok ? 0 : 1;
}
