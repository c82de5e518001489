// The idle screen of a full project: the real main window (offscreen) over
// 256 KQ900 drives on line over UDP, each answered by a drivesim process of
// its own, the run-control panel and the status of all drives showing, and
// nobody touching anything.
//
// Peer, measured in the same windows: a plain poller, a process of its own
// (this program with --poller) that asks another drivesim process with the
// same 256 drives for the same reads at the same periods through the
// communication engine and does nothing with the replies. The reads and
// their periods are learnt from the program's own drivesim (its request
// log) before the measurement, and both request rates are printed.
//
// Printed: the CPU of the whole program and of its interface thread in % of
// one core, median and spread over the windows, next to the poller's and
// the goals; then where the interface thread's time went, per posted message
// and per kind of Qt event.
//
// --check: one short window, failing when the drives are not on line or a
// side does not poll.
#include "BenchSupport.h"
#include "CMachine.h"
#include "CMainFrame.h"
#include "CProjectManage.h"
#include "CVelkStudioApp.h"
#include "DialogControls.h"
#include "LoginPassword.h"
#include "MessageBox.h"
#include "SharedMessages.h"
#include "ShellCommands.h"
#include "WinMessage.h"

#include "drivelink/drivelink.h"

#include <QApplication>
#include <QEventLoop>
#include <QMetaEnum>
#include <QSettings>
#include <QThread>
#include <QTimer>

#include <arpa/inet.h>
#include <pthread.h>
#include <time.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int kDrives = 256;
constexpr uint32_t kProgramIp = 0x7F000601; // 127.0.6.1 and on
constexpr uint32_t kPollerIp = 0x7F000701;  // 127.0.7.1 and on
constexpr uint16_t kProgramPort = 6598;
constexpr uint16_t kPollerPort = 6600;
int g_nWindows = 7;
int g_nWindowMs = 4000;
int g_nLearnMs = 10000;

double CpuMs(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// ---- the plain poller (child process) ---------------------------------------

std::atomic<long> g_nReplies{0};

void OnPlainReply(void *, uint32_t, uint32_t, uint8_t, uint32_t, uint32_t, uint16_t *, int32_t, enCommuType,
                  enCommuState, uint8_t result)
{
    if (result == 0)
        g_nReplies.fetch_add(1, std::memory_order_relaxed);
}

// --poller windows windowMs reg:count:periodMs...: queues the reads for
// every drive, says READY, then one line per window: "WINDOW <cpu ms> <replies>".
int RunPoller(int argc, char **argv)
{
    const int windows = std::atoi(argv[2]), windowMs = std::atoi(argv[3]);
    int token = 0;
    CCommuManage *link = g_CommuAction.GetEthernetUDPManager(kPollerPort, kPollerPort + 1, &token);
    if (!link)
        return 1;
    uint32_t id = 1;
    for (int k = 4; k < argc; ++k) {
        unsigned reg = 0, count = 0, period = 0;
        if (std::sscanf(argv[k], "%u:%u:%u", &reg, &count, &period) != 3)
            return 2;
        for (int d = 0; d < kDrives; ++d) {
            tagTaskItem task{};
            task.TaskType = TASK_TYPE_CYCLE_3;
            task.TaskState = TASK_STATE_READY;
            task.TaskID = id;
            task.Period = uint16_t(period);
            task.TimeOut = 1000;
            task.TryTimes = task.TryTimesReload = 3;
            task.pCallback = &OnPlainReply;
            task.pUser = &token;
            task.Address = kPollerIp + uint32_t(d);
            task.Function = 3;
            task.Register = reg;
            task.Count = count;
            link->UserAddTask(task);
        }
        ++id;
    }
    std::this_thread::sleep_for(2s);
    std::printf("READY\n");
    std::fflush(stdout);
    for (int w = 0; w < windows; ++w) {
        const double cpu0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID);
        const long replies0 = g_nReplies.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(windowMs));
        std::printf("WINDOW %.3f %ld\n", CpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpu0, g_nReplies.load() - replies0);
        std::fflush(stdout);
    }
    g_CommuAction.RemoveManager(link, &token);
    return 0;
}

// ---- what the interface thread does -----------------------------------------

struct tagKind {
    long count = 0;
    double ms = 0;
};

// The key of the deliveries of queued posted messages among the events.
constexpr int kDeliveryKey = 0;

// Times every event the interface thread delivers at the top level, by the
// sent message it carries, as a delivery of posted messages, or else by its
// Qt event type; and apart, every posted message handled within.
class CProfiledApp : public QApplication {
public:
    using QApplication::QApplication;
    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!m_bOn || m_nDepth > 0 || QThread::currentThread() != thread())
            return QApplication::notify(receiver, event);
        const UINT message = MessageOfEvent(event);
        const int key = message ? int(message)
                        : IsPostedMessageDelivery(receiver, event) ? kDeliveryKey
                                                                    : -int(event->type());
        ++m_nDepth;
        const auto t0 = Clock::now();
        const bool done = QApplication::notify(receiver, event);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        --m_nDepth;
        tagKind &kind = m_Kinds[key];
        ++kind.count;
        kind.ms += ms;
        return done;
    }
    // Told of every posted message the queues deliver.
    static void OnPosted(UINT message, double ms)
    {
        auto *app = static_cast<CProfiledApp *>(QCoreApplication::instance());
        if (!app || !app->m_bOn)
            return;
        tagKind &kind = app->m_Posted[int(message)];
        ++kind.count;
        kind.ms += ms;
    }
    bool m_bOn = false;
    std::map<int, tagKind> m_Kinds;
    std::map<int, tagKind> m_Posted;

private:
    int m_nDepth = 0;
};

QString KindName(int key)
{
    static const std::map<int, const char *> messages = {
        {int(WM_MACHINE_STATUS_WORDS), "WM_MACHINE_STATUS_WORDS"},
        {int(WM_MACHINE_STATE_RECORDED), "WM_MACHINE_STATE_RECORDED"},
        {int(WM_MACHINE_PARAM_VALUE), "WM_MACHINE_PARAM_VALUE"},
        {int(WM_MACHINE_FAULT), "WM_MACHINE_FAULT"},
        {int(WM_MACHINE_LINK_STATE), "WM_MACHINE_LINK_STATE"},
        {int(WM_MACHINE_COMMU_STATUS), "WM_MACHINE_COMMU_STATUS"},
        {int(WM_MACHINE_UNIT_DATA), "WM_MACHINE_UNIT_DATA"},
        {int(WM_TREELIST_SELECTION_DRAWN), "WM_TREELIST_SELECTION_DRAWN"},
    };
    if (key == kDeliveryKey)
        return QStringLiteral("deliveries of posted messages");
    if (key > 0) {
        auto it = messages.find(key);
        return it != messages.end() ? QString::fromLatin1(it->second)
                                    : QStringLiteral("message WM_USER+%1").arg(key - int(WM_USER));
    }
    const char *name = QMetaEnum::fromType<QEvent::Type>().valueToKey(-key);
    return QStringLiteral("Qt event ") + (name ? QString::fromLatin1(name) : QString::number(-key));
}

// ---- the request logs of the two drivesim processes --------------------------

// Counts the reads a drivesim --log process reports, by register and count.
class CRequestLog {
public:
    explicit CRequestLog(FILE *out) : m_Thread([this, out] { Read(out); }) {}
    ~CRequestLog() { m_Thread.join(); }
    std::map<std::pair<unsigned, unsigned>, long> Take()
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        auto taken = std::move(m_Counts);
        m_Counts.clear();
        return taken;
    }
    double CpuMs() const
    {
        clockid_t clock;
        return pthread_getcpuclockid(const_cast<std::thread &>(m_Thread).native_handle(), &clock) == 0
                   ? ::CpuMs(clock)
                   : 0;
    }

private:
    void Read(FILE *out)
    {
        char line[512];
        while (out && fgets(line, sizeof line, out)) {
            unsigned fn = 0, reg = 0, count = 0;
            const char *at = std::strstr(line, " fn=");
            if (std::strncmp(line, "REQ ", 4) != 0 || !at || std::sscanf(at, " fn=%u reg=0x%X count=%u", &fn, &reg, &count) != 3 || fn != 3)
                continue;
            std::lock_guard<std::mutex> guard(m_Lock);
            ++m_Counts[{reg, count}];
        }
    }
    std::mutex m_Lock;
    std::map<std::pair<unsigned, unsigned>, long> m_Counts;
    std::thread m_Thread;
};

long Total(const std::map<std::pair<unsigned, unsigned>, long> &counts)
{
    long n = 0;
    for (const auto &[key, count] : counts)
        n += count;
    return n;
}

// ---- the program ------------------------------------------------------------

tagConverterInfo Record(int i)
{
    tagConverterInfo info;
    info.strModel = "KQ900";
    info.strName = "Drive" + std::to_string(i + 1);
    info.nLinkType = 1;
    info.nIPAddress = kProgramIp + uint32_t(i);
    info.nPort = kProgramPort;
    info.nOsciPort = kProgramPort + 1;
    return info;
}

int OnLine()
{
    int n = 0;
    for (int i = 0; i < g_ProjectManage.GetMachineCount(); ++i)
        n += g_ProjectManage.GetMachineAt(i)->m_nLinkState == 0;
    return n;
}

// Runs the interface thread's event loop for the span, as the program does.
void RunLoop(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

bool WaitOnLine(std::chrono::seconds limit)
{
    const auto end = Clock::now() + limit;
    while (OnLine() < kDrives && Clock::now() < end)
        RunLoop(100);
    return OnLine() == kDrives;
}

// The project written, then opened through the frame's own command.
bool OpenProject(CMainFrame &frame, const fs::path &folder)
{
    tagConverterInfo first = Record(0);
    if (!g_ProjectManage.CreateProject(QString::fromStdString(folder.string()), QStringLiteral("Idle"), &first))
        return false;
    for (int i = 1; i < kDrives; ++i) {
        tagConverterInfo info = Record(i);
        if (!g_ProjectManage.AddMachine(&info))
            return false;
    }
    const QString path = g_ProjectManage.GetProjectPath();
    g_ProjectManage.CloseProject();
    frame.m_ChooseProjectFile = [path](bool) { return path; };
    return frame.RunCommand(ID_PRO_OPEN) && g_ProjectManage.GetMachineCount() == kDrives;
}

// The reads of one drive and their periods, from what the program asked of
// its 256 drives in the span: "reg:count:period". One-shot reads (asked less
// than twice per drive) are left out.
std::vector<std::string> LearnReads(const std::map<std::pair<unsigned, unsigned>, long> &counts, int spanMs)
{
    std::vector<std::string> reads;
    std::printf("reads per drive the program polls (learnt over %.1f s):\n", spanMs / 1000.0);
    for (const auto &[key, count] : counts) {
        const double perDrive = double(count) / kDrives;
        if (perDrive < 2)
            continue;
        // Periods to the nearest 50 ms.
        const int period = int(std::lround(spanMs / perDrive / 50.0)) * 50;
        std::printf("  register 0x%04X, %u words, every %d ms\n", key.first, key.second, period);
        reads.push_back(std::to_string(key.first) + ":" + std::to_string(key.second) + ":" + std::to_string(period));
    }
    return reads;
}

class CPollerProcess {
public:
    CPollerProcess(const char *self, const std::vector<std::string> &reads)
    {
        std::vector<std::string> args = {"--poller", std::to_string(g_nWindows), std::to_string(g_nWindowMs)};
        args.insert(args.end(), reads.begin(), reads.end());
        m_Process = std::make_unique<CSimProcess>(self, args);
    }
    bool Ready() const { return m_Process->ready; }
    // The next window's CPU in ms, or -1.
    double NextWindow(long &replies)
    {
        char line[256];
        double cpu = -1;
        FILE *out = m_Process->Output();
        if (out && fgets(line, sizeof line, out) && std::sscanf(line, "WINDOW %lf %ld", &cpu, &replies) == 2)
            return cpu;
        return -1;
    }

private:
    std::unique_ptr<CSimProcess> m_Process;
};

struct tagWindow {
    double program, ui, poller;
    long programReads, pollerReads;
};

void PrintPercent(const char *title, std::vector<double> v, const char *goal)
{
    std::sort(v.begin(), v.end());
    std::printf("%-52s %6.2f %% of a core (%.2f to %.2f)%s\n", title, v[v.size() / 2], v.front(), v.back(), goal);
}

void PrintKinds(const std::map<int, tagKind> &map, double spanMs)
{
    std::vector<std::pair<int, tagKind>> kinds(map.begin(), map.end());
    std::sort(kinds.begin(), kinds.end(), [](const auto &a, const auto &b) { return a.second.ms > b.second.ms; });
    for (const auto &[key, kind] : kinds) {
        if (kind.ms < 0.001 * spanMs / 100.0 && kind.count < 10)
            continue;
        std::printf("  %-44s %9ld %9.1f %10.1f %7.3f\n", qPrintable(KindName(key)), kind.count,
                    kind.count * 1000.0 / spanMs, kind.ms * 1000.0 / double(kind.count), kind.ms * 100.0 / spanMs);
    }
}

void PrintProfile(const CProfiledApp &app, double spanMs, double uiMs)
{
    std::printf("where the interface thread's time went (%.1f s, events delivered at the top level):\n",
                spanMs / 1000.0);
    std::printf("  %-44s %9s %9s %10s %7s\n", "message or event", "count", "per s", "us each", "% core");
    PrintKinds(app.m_Kinds, spanMs);
    double eventsMs = 0;
    for (const auto &[key, kind] : app.m_Kinds)
        eventsMs += kind.ms;
    std::printf("  %-44s %9s %9s %10s %7.3f\n", "the rest: waiting for events, the loop itself", "", "", "",
                (uiMs - eventsMs) * 100.0 / spanMs);
    std::printf("posted messages handled within the deliveries:\n");
    PrintKinds(app.m_Posted, spanMs);
}

// False when a side did not poll or the drives were not on line.
bool RunBench(CProfiledApp &app, CMainFrame &frame, const fs::path &folder, const char *self, CRequestLog &programLog,
              CRequestLog &pollerLog)
{
    if (!OpenProject(frame, folder)) {
        std::fprintf(stderr, "bench_idle_screen: the project of %d drives did not open\n", kDrives);
        return false;
    }
    const auto start = Clock::now();
    const bool online = WaitOnLine(120s);
    std::printf("%d drives, %d on line after %.1f s\n", g_ProjectManage.GetMachineCount(), OnLine(),
                std::chrono::duration<double>(Clock::now() - start).count());
    if (!online)
        return false;
    // The run-control panel and the status of all drives.
    frame.ShowDriveView(6, 0);
    frame.ShowDriveView(10, 0);
    RunLoop(3000);
    programLog.Take();
    RunLoop(g_nLearnMs);
    const std::vector<std::string> reads = LearnReads(programLog.Take(), g_nLearnMs);
    if (reads.empty())
        return false;

    CPollerProcess poller(self, reads);
    if (!poller.Ready()) {
        std::fprintf(stderr, "bench_idle_screen: the plain poller did not start\n");
        return false;
    }
    pollerLog.Take();
    programLog.Take();
    std::vector<tagWindow> windows;
    SetPostedMessageObserver(&CProfiledApp::OnPosted);
    app.m_bOn = true;
    for (int w = 0; w < g_nWindows; ++w) {
        const double cpu0 = CpuMs(CLOCK_PROCESS_CPUTIME_ID), ui0 = CpuMs(CLOCK_THREAD_CPUTIME_ID);
        const double logs0 = programLog.CpuMs() + pollerLog.CpuMs();
        const auto t0 = Clock::now();
        RunLoop(g_nWindowMs);
        const double wall = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        // The two log readers are the bench's, not the program's.
        const double logs = programLog.CpuMs() + pollerLog.CpuMs() - logs0;
        tagWindow window{};
        window.program = (CpuMs(CLOCK_PROCESS_CPUTIME_ID) - cpu0 - logs) * 100.0 / wall;
        window.ui = (CpuMs(CLOCK_THREAD_CPUTIME_ID) - ui0) * 100.0 / wall;
        long replies = 0;
        window.poller = poller.NextWindow(replies) * 100.0 / g_nWindowMs;
        window.programReads = Total(programLog.Take());
        window.pollerReads = Total(pollerLog.Take());
        windows.push_back(window);
    }
    app.m_bOn = false;
    SetPostedMessageObserver(nullptr);
    std::vector<double> program, ui, plain, programRate, pollerRate;
    double uiMs = 0;
    for (const tagWindow &w : windows) {
        uiMs += w.ui * g_nWindowMs / 100.0;
        program.push_back(w.program);
        ui.push_back(w.ui);
        plain.push_back(w.poller);
        programRate.push_back(double(w.programReads) * 1000.0 / g_nWindowMs);
        pollerRate.push_back(double(w.pollerReads) * 1000.0 / g_nWindowMs);
    }
    std::sort(programRate.begin(), programRate.end());
    std::sort(pollerRate.begin(), pollerRate.end());
    std::sort(plain.begin(), plain.end());
    const double plainMedian = plain[plain.size() / 2];
    std::printf("reads per second: program %.0f, plain poller %.0f (%d windows of %.1f s)\n",
                programRate[programRate.size() / 2], pollerRate[pollerRate.size() / 2], g_nWindows,
                g_nWindowMs / 1000.0);
    char goal[96];
    std::snprintf(goal, sizeof goal, "  goal: under %.2f (2 x the poller)", 2 * plainMedian);
    PrintPercent("whole program, idle screen of 256 drives", program, goal);
    PrintPercent("  peer: plain poller of the same reads", plain, "");
    PrintPercent("interface thread", ui, "  goal: under 5.00");
    PrintProfile(app, double(g_nWindows) * g_nWindowMs, uiMs);
    std::printf("drives on line at the end: %d of %d\n", OnLine(), kDrives);
    return OnLine() == kDrives && programRate.back() > 0 && pollerRate.back() > 0 && plainMedian > 0;
}

// A program folder of its own (a copy of dist/), so that nothing the
// program writes lands in the source tree.
QString MakeProgramFolder(const fs::path &root)
{
    const fs::path app = root / "app";
    std::error_code ec;
    fs::copy(DD_SOURCE_DIR "/dist", app, fs::copy_options::recursive, ec);
    return QString::fromStdString(app.string()) + QLatin1Char('/');
}

} // namespace

int main(int argc, char **argv)
{
    setenv("DRIVELINK_BIND_ADDRESS", "127.0.0.1", 1);
    if (argc > 3 && std::string(argv[1]) == "--poller")
        return RunPoller(argc, argv);
    // Line by line, so that a profiler started at the measurement can tell.
    setvbuf(stdout, nullptr, _IOLBF, 0);
    const bool check = argc > 1 && std::string(argv[1]) == "--check";
    if (check) {
        g_nWindows = 1;
        g_nWindowMs = 1500;
        g_nLearnMs = 4000;
    }
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    const fs::path root = fs::temp_directory_path() / ("dd_bench_idle_" + std::to_string(getpid()));
    fs::create_directories(root / "home");
    fs::create_directories(root / "project");
    const QString home = QString::fromStdString((root / "home").string());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, home);
    setenv("XDG_RUNTIME_DIR", qPrintable(home), 1);
    fs::permissions(root / "home", fs::perms::owner_all, fs::perm_options::replace);
    int rc = 1;
    {
        CProfiledApp app(argc, argv);
        const QString appPath = MakeProgramFolder(root);
        theApp.SetAppPath(appPath);
        g_SettingIniPath = appPath + QStringLiteral("setting.ini");
        theApp.m_LanguageList.LoadLanguageList(appPath);
        theApp.m_LanguageList.SelectLanguage(QString());
        g_pCurLanguage = theApp.m_LanguageList.GetCurLanguage();
        if (LoadBenchDemoTables("bench_idle_screen", 0)) {
            AfxSetAppName(QStringLiteral("DriveDesk"));
            g_bLoggedIn = true;
            SetMessageBoxHook([](const QString &text, const QString &, UINT) {
                std::fprintf(stderr, "bench_idle_screen: asked: %s\n", qPrintable(text));
                return IDNO;
            });
            CSimProcess programSim(DRIVESIM_PROGRAM, [] {
                auto args = Kq900UdpSimArgs(kProgramIp, kDrives, kProgramPort, kProgramPort + 1);
                args.push_back("--log");
                return args;
            }());
            CSimProcess pollerSim(DRIVESIM_PROGRAM, [] {
                auto args = Kq900UdpSimArgs(kPollerIp, kDrives, kPollerPort, kPollerPort + 1);
                args.push_back("--log");
                return args;
            }());
            if (!programSim.ready || !pollerSim.ready) {
                std::fprintf(stderr, "bench_idle_screen: drivesim did not start\n");
            } else {
                CRequestLog programLog(programSim.Output()), pollerLog(pollerSim.Output());
                {
                    auto frame = std::make_unique<CMainFrame>();
                    if (frame->LoadFrame(128)) {
                        frame->resize(1600, 1000);
                        frame->show();
                        rc = RunBench(app, *frame, root / "project", argv[0], programLog, pollerLog) || !check ? 0 : 1;
                    }
                    frame.reset();
                    g_ProjectManage.CloseProject();
                }
                // The readers end with the drivesim processes' output.
                programSim.Stop();
                pollerSim.Stop();
            }
            SetMessageBoxHook({});
        }
        theApp.DestroyMainFrame();
        g_pCurLanguage = nullptr;
        theApp.m_LanguageList.FreeLanguageList();
        delete g_pReadExcelConfigure;
        g_pReadExcelConfigure = nullptr;
        FreeAllMachineConfigs();
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    return rc;
}
