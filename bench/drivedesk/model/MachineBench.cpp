// 256 drive objects of the demo model KQ900 polling simulated drives: over
// UDP (256 loopback addresses, one shared port pair) and over one serial
// line (247 stations, the most a Modbus line addresses). The simulated
// drives run in a drivesim process of their own, so the CPU time measured
// is this program's: the links' threads, the drives' threads and the
// message loop.
//
// The peer is a plain poller in one thread: the same drives polled with the
// same reads at the same periods (those one drive object sends, recorded
// once by an in-process simulated drive), one blocking request and reply
// after the other, against the same simulated drives. Rounds alternate which
// of the two goes first; each figure is the median of the rounds with its
// range. Printed: CPU time while polling (as a share of one core, and as a
// ratio to the peer's), status replies handled per second, the peer's
// replies per second, context switches per request (of the whole program
// and of each kind of thread, which shows the floor the link's three
// threads set: each sleeps and wakes once a request), and the time to stop
// every drive.
//
// Options: --rounds N (at least 5), --seconds S per window, --only udp or
// --only serial, --check (one short round that checks that every drive comes
// on line and polls, and that the peer's requests are all answered).
#include "BenchSupport.h"
#include "CMachine.h"
#include "SharedMessages.h"
#include "ThreadSwitches.h"
#include "WinMessage.h"
#include "drivesim.h"

#include "projstore/projstore.h"

#include <QCoreApplication>
#include <QThread>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <queue>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>


namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

// Outside the ports of the test executables, which may run beside the check.
constexpr uint16_t kDataPort = 6560;
constexpr uint16_t kOscilloPort = 6561;
constexpr int kSerialPort = 6;

int g_Rounds = 5;
std::chrono::milliseconds g_Window {5000};


// Counts status replies and failed requests; stands in for the main frame.
class CCountingFrame : public CMessageWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM, LPARAM lParam) override
    {
        if (message == WM_MACHINE_STATUS_WORDS)
            ++statusReplies;
        else if (message == WM_MACHINE_COMMU_STATUS && lParam != 0)
            ++failures;
        return 0;
    }
    long long statusReplies = 0;
    long long failures = 0;
};

// A read one drive object repeats, and its period.
struct tagCyclicRead {
    uint32_t reg, count;
    std::chrono::milliseconds period;
};

double SecondsOf(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

double ProcessCpu()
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

struct tagWindow {
    double cpu = 0;         // CPU seconds per second
    double switches = 0;    // context switches of this process per second
    double replies = 0;     // status replies (drive objects) or replies (peer) per second
    double stop = 0;        // seconds to stop every drive
    double online = 0;      // seconds until every drive was on line
    bool allOnline = false;
    bool answered = true;   // the peer: every request answered
    double failures = 0;    // the drive objects: failed requests per second
    std::map<std::string, double> threadSwitches;   // by thread name, per second
    double preempted = 0;   // involuntary switches of the link's threads per second
};

// The threads of the program by name: the links' and the drives' threads,
// and the main thread (the message loop, and the plain poller).
const std::vector<std::string> kThreadNames = {"link manage", "link send", "link receive", "drive record",
                                               "drive reconnect", "bench_machine"};

long ContextSwitches()
{
    rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_nvcsw + ru.ru_nivcsw;
}

// The CPU seconds and context switches per second of this process while run runs.
template <typename Run>
void MeasureWhile(tagWindow &w, Run run)
{
    const auto threads0 = dltest::ThreadStats(kThreadNames);
    const double cpu0 = ProcessCpu();
    const long switches0 = ContextSwitches();
    const auto t0 = Clock::now();
    run();
    const double wall = SecondsOf(Clock::now() - t0);
    w.cpu = (ProcessCpu() - cpu0) / wall;
    w.switches = double(ContextSwitches() - switches0) / wall;
    for (const auto &[name, stat] : dltest::ThreadStats(kThreadNames)) {
        const auto before = threads0.find(name);
        const dltest::tagThreadStat earlier = before == threads0.end() ? dltest::tagThreadStat {} : before->second;
        w.threadSwitches[name] = double(stat.switches - earlier.switches) / wall;
        if (name.rfind("link ", 0) == 0)
            w.preempted += double(stat.preempted - earlier.preempted) / wall;
    }
}

struct CBenchDrive {
    CConverterFile folder;
    std::unique_ptr<CMachine> machine;
};

// Drive objects of the demo KQ900 on line to simulated drives at the given
// addresses; destroyed (stopped) with the object.
class CDrives {
public:
    CDrives(const std::string &projectFolder, const std::vector<uint32_t> &addresses, bool udp,
            uint16_t dataPort, int comPort)
    {
        for (size_t i = 0; i < addresses.size(); ++i) {
            auto d = std::make_unique<CBenchDrive>();
            tagConverterInfo info;
            info.strModel = "KQ900";
            info.strName = std::string(udp ? "U" : "S") + std::to_string(i);
            info.nLinkType = udp ? 1 : 0;
            d->folder.Open(projectFolder, &info);
            d->machine = std::make_unique<CMachine>(QStringLiteral("KQ900"), QString());
            d->machine->m_pConverterFile = &d->folder;
            d->machine->m_nAddress = int32_t(addresses[i]);
            d->machine->SyncDataFile(QStringLiteral("KQ900"), QString());
            m_Drives.push_back(std::move(d));
        }
        const auto start = Clock::now();
        for (auto &d : m_Drives) {
            if (udp) {
                d->machine->ConnectUdp(dataPort, uint16_t(dataPort + 1));
            } else {
                tagSerialInfo s;
                s.ComPort = comPort;
                d->machine->ConnectSerial(s);
            }
        }
        while (Online() < int(m_Drives.size()) && Clock::now() - start < 30s)
            Pump(50ms);
        toOnline = SecondsOf(Clock::now() - start);
    }
    ~CDrives() { Stop(); }

    int Online() const
    {
        int n = 0;
        for (auto &d : m_Drives)
            n += d->machine && d->machine->m_nLinkState == 0;
        return n;
    }
    int Count() const { return int(m_Drives.size()); }
    // Seconds to stop every drive.
    double Stop()
    {
        const auto s0 = Clock::now();
        for (auto &d : m_Drives)
            d->machine.reset();
        const double stop = SecondsOf(Clock::now() - s0);
        for (auto &d : m_Drives)
            d->folder.Close();
        m_Drives.clear();
        QCoreApplication::processEvents();
        return stop;
    }

    double toOnline = 0;

private:
    std::vector<std::unique_ptr<CBenchDrive>> m_Drives;
};

// The drive objects: connect, wait until on line, measure a window, stop.
tagWindow RunDrives(const std::string &projectFolder, const std::vector<uint32_t> &addresses, bool udp,
                    CCountingFrame &frame)
{
    CDrives drives(projectFolder, addresses, udp, kDataPort, kSerialPort);
    Pump(1000ms);
    tagWindow w;
    const long long replies0 = frame.statusReplies, failures0 = frame.failures;
    MeasureWhile(w, [] { Pump(g_Window); });
    w.replies = double(frame.statusReplies - replies0) / SecondsOf(g_Window);
    w.failures = double(frame.failures - failures0) / SecondsOf(g_Window);
    w.allOnline = drives.Online() == drives.Count();
    w.online = drives.toOnline;
    w.stop = drives.Stop();
    return w;
}

// The reads one drive object repeats: one drive polls a simulated drive in
// this process for a while, and every read seen at least three times is
// kept with the median time between its sends.
std::vector<tagCyclicRead> CyclicReadsOf(const std::vector<drivesim::Request> &log)
{
    std::vector<tagCyclicRead> reads;
    std::vector<std::pair<uint32_t, uint32_t>> seen;
    for (const drivesim::Request &r : log) {
        if (r.function != 3 || std::find(seen.begin(), seen.end(), std::make_pair(r.reg, r.count)) != seen.end())
            continue;
        seen.emplace_back(r.reg, r.count);
        std::vector<Clock::time_point> times;
        for (const drivesim::Request &q : log)
            if (q.function == 3 && q.reg == r.reg && q.count == r.count)
                times.push_back(q.time);
        if (times.size() < 3)
            continue;
        std::vector<double> gaps;
        for (size_t i = 1; i < times.size(); ++i)
            gaps.push_back(SecondsOf(times[i] - times[i - 1]));
        std::sort(gaps.begin(), gaps.end());
        const auto period = std::chrono::milliseconds(std::lround(1000 * gaps[gaps.size() / 2]));
        reads.push_back({r.reg, r.count, period});
    }
    return reads;
}

// What one drive object does on its own: its cyclic reads, and the status
// replies it handles per second once it polls.
struct tagOneDrive {
    std::vector<tagCyclicRead> reads;
    double statusReplies = 0;
};

tagOneDrive RecordOneDrive(const std::string &projectFolder, bool udp, CCountingFrame &frame)
{
    tagOneDrive one;
    std::vector<drivesim::Request> log;
    auto play = [&](drivesim::SimDrive &drive) {
        drive.Registers().Set(0x2103, 271);
        drive.Registers().Set(0x3000, 3);
    };
    // Polls for a second, then counts for six.
    auto poll = [&](const std::vector<uint32_t> &address, uint16_t port, int comPort) {
        CDrives drive(projectFolder, address, udp, port, comPort);
        Pump(1000ms);
        const long long replies0 = frame.statusReplies;
        Pump(6000ms);
        one.statusReplies = double(frame.statusReplies - replies0) / 6;
    };
    if (udp) {
        drivesim::UdpServer sim("127.0.4.1", uint16_t(kDataPort + 2), uint16_t(kDataPort + 3));
        play(sim.Drive());
        if (!sim.Start())
            return one;
        poll({sim.Address()}, uint16_t(kDataPort + 2), 0);
        log = sim.Drive().Log();
    } else {
        drivesim::ModbusServer line;
        play(line.AddDrive(1));
        if (!line.Start())
            return one;
        SetComPortPath(kSerialPort + 1, line.SlavePath());
        poll({1}, 0, kSerialPort + 1);
        log = line.FindDrive(1)->Log();
    }
    one.reads = CyclicReadsOf(log);
    return one;
}

// One request of the plain poller.
struct tagRequest {
    uint32_t address;
    unsigned function, reg, count;
};

// The request frames of the plain poller.
std::vector<uint8_t> UdpFrame(const tagRequest &r, uint32_t id)
{
    std::vector<uint8_t> f = drivesim::UdpHead(uint8_t(r.function), 0, id, 8);
    drivesim::PutLE32(f, r.reg);
    drivesim::PutLE32(f, r.function == 3 ? r.count : 0);
    drivesim::SealUdpFrame(f);
    return f;
}

std::vector<uint8_t> ModbusFrame(const tagRequest &r)
{
    std::vector<uint8_t> f {uint8_t(r.address), uint8_t(r.function)};
    drivesim::PutBE16(f, uint16_t(r.reg));
    drivesim::PutBE16(f, uint16_t(r.function == 3 ? r.count : 0));
    drivesim::AppendModbusCrc(f);
    return f;
}

// The peer's transport: one blocking request and its reply.
class CPlainPoller {
public:
    virtual ~CPlainPoller() = default;
    virtual bool Ask(const tagRequest &r, uint32_t id) = 0;
};

class CUdpPoller : public CPlainPoller {
public:
    CUdpPoller()
    {
        m_Fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local {};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        local.sin_port = htons(kDataPort);
        if (::bind(m_Fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0)
            std::perror("plain poller: bind");
        timeval tv {1, 0};
        setsockopt(m_Fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~CUdpPoller() override { ::close(m_Fd); }
    bool Ask(const tagRequest &r, uint32_t id) override
    {
        const std::vector<uint8_t> f = UdpFrame(r, id);
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(r.address);
        to.sin_port = htons(kDataPort);
        ::sendto(m_Fd, f.data(), f.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        uint8_t buf[2048];
        for (;;) {
            const ssize_t n = ::recv(m_Fd, buf, sizeof buf, 0);
            if (n < 0)
                return false;
            if (n >= 8 && drivesim::GetLE32(buf + 4) == id)
                return true;
        }
    }

private:
    int m_Fd = -1;
};

class CSerialPoller : public CPlainPoller {
public:
    explicit CSerialPoller(const std::string &path)
    {
        m_Fd = ::open(path.c_str(), O_RDWR | O_NOCTTY);
        termios tio {};
        tcgetattr(m_Fd, &tio);
        cfmakeraw(&tio);
        tcsetattr(m_Fd, TCSANOW, &tio);
    }
    ~CSerialPoller() override { ::close(m_Fd); }
    bool Ask(const tagRequest &r, uint32_t) override
    {
        const std::vector<uint8_t> f = ModbusFrame(r);
        if (::write(m_Fd, f.data(), f.size()) != ssize_t(f.size()))
            return false;
        const size_t want = r.function == 3 ? 5 + 2 * r.count : 8;
        uint8_t buf[512];
        size_t got = 0;
        while (got < want) {
            pollfd p {m_Fd, POLLIN, 0};
            if (poll(&p, 1, 1000) <= 0)
                return false;
            const ssize_t n = ::read(m_Fd, buf + got, sizeof buf - got);
            if (n <= 0)
                return false;
            got += size_t(n);
        }
        return true;
    }

private:
    int m_Fd = -1;
};

// Polls every drive with the reads at their periods, each period counted
// from the read's previous send, the drives' phases spread over the period.
tagWindow RunPeer(CPlainPoller &poller, const std::vector<uint32_t> &addresses,
                  const std::vector<tagCyclicRead> &reads)
{
    struct tagDue {
        Clock::time_point when;
        size_t drive, read;
        bool operator>(const tagDue &o) const { return when > o.when; }
    };
    std::priority_queue<tagDue, std::vector<tagDue>, std::greater<tagDue>> due;
    const auto start = Clock::now();
    for (size_t d = 0; d < addresses.size(); ++d)
        for (size_t r = 0; r < reads.size(); ++r)
            due.push({start + reads[r].period * int64_t(d) / int64_t(addresses.size()), d, r});
    long long asked = 0, answered = 0;
    tagWindow w;
    MeasureWhile(w, [&] {
        const auto end = start + g_Window;
        uint32_t id = 1;
        while (!due.empty() && due.top().when < end) {
            tagDue next = due.top();
            due.pop();
            std::this_thread::sleep_until(next.when);
            const tagCyclicRead &read = reads[next.read];
            next.when = Clock::now() + read.period;
            ++asked;
            answered += poller.Ask({addresses[next.drive], 3, read.reg, read.count}, id++);
            due.push(next);
        }
        std::this_thread::sleep_until(end);
    });
    w.replies = double(answered) / SecondsOf(g_Window);
    w.answered = asked > 0 && answered == asked;
    return w;
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

// "median (low..high)" of one field of the windows.
template <typename Field>
std::string Figure(const std::vector<tagWindow> &ws, Field field, const char *format, double scale = 1)
{
    std::vector<double> v;
    for (const tagWindow &w : ws)
        v.push_back(field(w) * scale);
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    char m[32], a[32], b[32], text[112];
    std::snprintf(m, sizeof m, format, Median(v));
    std::snprintf(a, sizeof a, format, *lo);
    std::snprintf(b, sizeof b, format, *hi);
    std::snprintf(text, sizeof text, "%s (%s..%s)", m, a, b);
    return text;
}

// Alternating rounds of the drive objects and the plain poller; false when a
// correctness check failed.
bool RunScenario(const char *title, const std::string &projectFolder, const std::vector<uint32_t> &addresses,
                 bool udp, CCountingFrame &frame, const std::string &pty)
{
    const tagOneDrive one = RecordOneDrive(projectFolder, udp, frame);
    const std::vector<tagCyclicRead> &reads = one.reads;
    std::vector<tagWindow> ours, peer;
    auto runOurs = [&] { ours.push_back(RunDrives(projectFolder, addresses, udp, frame)); };
    auto runPeer = [&] {
        std::unique_ptr<CPlainPoller> poller;
        if (udp)
            poller = std::make_unique<CUdpPoller>();
        else
            poller = std::make_unique<CSerialPoller>(pty);
        peer.push_back(RunPeer(*poller, addresses, reads));
    };
    for (int round = 0; round < g_Rounds; ++round) {
        if (round % 2 == 0) {
            runOurs();
            runPeer();
        } else {
            runPeer();
            runOurs();
        }
    }
    std::vector<tagWindow> ratio;
    for (size_t i = 0; i < ours.size(); ++i) {
        tagWindow r;
        r.cpu = peer[i].cpu > 0 ? ours[i].cpu / peer[i].cpu : 0;
        ratio.push_back(r);
    }
    double perDrive = 0;
    for (const tagCyclicRead &r : reads)
        perDrive += 1000.0 / double(r.period.count());
    std::printf("%s: %zu drives, %zu cyclic reads a drive, %.1f reads per s a drive "
                "(median of %d alternating rounds, range)\n",
                title, addresses.size(), reads.size(), perDrive, g_Rounds);
    std::printf("  drive objects  CPU %s %% of one core, status replies %s per s (one drive alone: %.2f per s, "
                "%.0f for all)\n",
                Figure(ours, [](const tagWindow &w) { return w.cpu; }, "%.1f", 100).c_str(),
                Figure(ours, [](const tagWindow &w) { return w.replies; }, "%.0f").c_str(), one.statusReplies,
                one.statusReplies * double(addresses.size()));
    std::printf("  plain poller   CPU %s %% of one core, replies %s per s\n",
                Figure(peer, [](const tagWindow &w) { return w.cpu; }, "%.1f", 100).c_str(),
                Figure(peer, [](const tagWindow &w) { return w.replies; }, "%.0f").c_str());
    const double requests = perDrive * double(addresses.size());
    std::printf("  context switches per request: drive objects %s, plain poller %s\n",
                Figure(ours, [&](const tagWindow &w) { return w.switches / requests; }, "%.2f").c_str(),
                Figure(peer, [&](const tagWindow &w) { return w.switches / requests; }, "%.2f").c_str());
    std::printf("  context switches per request by thread, drive objects:");
    for (const std::string &name : kThreadNames)
        std::printf(" %s %s", name == "bench_machine" ? "main" : name.c_str(),
                    Figure(ours, [&](const tagWindow &w) {
                        return w.threadSwitches.count(name) ? w.threadSwitches.at(name) / requests : 0;
                    }, "%.2f").c_str());
    std::printf("; the link's threads preempted %s\n",
                Figure(ours, [&](const tagWindow &w) { return w.preempted / requests; }, "%.2f").c_str());
    std::printf("  CPU ratio to the plain poller %s\n",
                Figure(ratio, [](const tagWindow &w) { return w.cpu; }, "%.2f").c_str());
    std::printf("  failed requests %s per s\n",
                Figure(ours, [](const tagWindow &w) { return w.failures; }, "%.1f").c_str());
    std::printf("  on line after %s s, stop of all drives %s s\n",
                Figure(ours, [](const tagWindow &w) { return w.online; }, "%.2f").c_str(),
                Figure(ours, [](const tagWindow &w) { return w.stop; }, "%.3f").c_str());
    bool ok = !reads.empty();
    for (const tagWindow &w : ours)
        ok = ok && w.allOnline && w.replies > 0;
    for (const tagWindow &w : peer)
        ok = ok && w.answered;
    if (!ok)
        std::printf("  CHECK FAILED: no cyclic reads recorded, a drive not on line, no status replies, or a "
                    "request of the plain poller unanswered\n");
    return ok;
}

} // namespace

int main(int argc, char **argv)
{
    bool check = false;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc)
            g_Rounds = std::max(5, std::atoi(argv[++i]));
        else if (a == "--seconds" && i + 1 < argc)
            g_Window = std::chrono::milliseconds(int(1000 * std::atof(argv[++i])));
        else if (a == "--check")
            check = true;
        else if (a == "--only" && i + 1 < argc)
            only = argv[++i];
    }
    if (check) {
        g_Rounds = 1;
        g_Window = 1500ms;
    }
    setenv("DRIVELINK_BIND_ADDRESS", "127.0.0.1", 1);
    QCoreApplication app(argc, argv);
    if (!LoadBenchDemoTables("bench_machine", 5))
        return 1;

    CCountingFrame frame;
    g_hMainWnd = frame.GetSafeHwnd();
    const fs::path project = fs::temp_directory_path() / ("dd_bench_machine_" + std::to_string(getpid()));
    fs::create_directories(project);

    bool ok = true;
    if (only.empty() || only == "udp") {
        CSimProcess sim(DRIVESIM_PROGRAM, Kq900UdpSimArgs(0x7F000201, 256, kDataPort, kOscilloPort));
        if (!sim.ready) {
            std::fprintf(stderr, "bench_machine: drivesim did not start\n");
            return 1;
        }
        std::vector<uint32_t> addresses;
        for (uint32_t i = 0; i < 256; ++i)
            addresses.push_back(0x7F000201 + i);    // 127.0.2.1 and up
        ok = RunScenario("UDP, one port pair", project.string(), addresses, true, frame, sim.pty) && ok;
    }
    if (only.empty() || only == "serial") {
        // Running KQ900 drives, as Kq900UdpSimArgs gives them, on one line.
        std::vector<std::string> args = {"--reg", "0x2103=271", "--reg", "0x3000=3", "--pty"};
        for (int s = 1; s <= 247; ++s) {
            args.push_back("--station");
            args.push_back(std::to_string(s));
        }
        CSimProcess sim(DRIVESIM_PROGRAM, args);
        if (!sim.ready || sim.pty.empty()) {
            std::fprintf(stderr, "bench_machine: drivesim did not start its line\n");
            return 1;
        }
        SetComPortPath(kSerialPort, sim.pty);
        std::vector<uint32_t> stations;
        for (uint32_t s = 1; s <= 247; ++s)
            stations.push_back(s);
        ok = RunScenario("Serial, one line", project.string(), stations, false, frame, sim.pty) && ok;
    }
    g_hMainWnd = nullptr;
    std::error_code ec;
    fs::remove_all(project, ec);
    delete g_pReadExcelConfigure;
    g_pReadExcelConfigure = nullptr;
    FreeAllMachineConfigs();
    return ok ? 0 : 1;
}
