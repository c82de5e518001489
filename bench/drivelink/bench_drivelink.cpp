// DriveLink throughput and idle cost, each against its peer measured in the
// same run, in rounds that alternate which of the two goes first:
//  - UDP reads of 16 registers on loopback against drivesim, against a plain
//    blocking request/reply loop on the same ports, on a quiet machine and
//    with a busy thread on every processor;
//  - Modbus RTU reads of 16 registers on a pseudo-terminal against a libmodbus
//    slave, against libmodbus's own master on the same slave;
//  - CPU time per second of an idle connected UDP link and serial link.
// Each figure is the median of the rounds with its range; the ratio is the
// median of the rounds' ratios. Context switches per transaction count the
// whole process, the simulated drive's thread included, so a plain loop
// shows about 2.
// Drives on 127.0.0.20, ports 6150-6199. Options: --rounds N (at least 5),
// --seconds S per measurement, --check (a short run that only checks that
// every request was answered).
#include "LibmodbusSlave.h"
#include "ThreadSwitches.h"
#include "drivelink.h"
#include "drivesim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

using namespace std::chrono;

namespace {

int g_Rounds = 5;
milliseconds g_Run {2000};
bool g_Failed = false;

double Seconds(steady_clock::duration d) { return duration<double>(d).count(); }

double CpuSeconds()
{
    rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

long ContextSwitches()
{
    rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return ru.ru_nvcsw + ru.ru_nivcsw;
}

// One measurement: transactions per second, context switches and CPU time
// per transaction, and the link's threads' own switches per transaction.
struct Sample {
    double rate = 0;
    double switches = 0;
    double cpuUs = 0;
    std::map<std::string, double> linkSwitches;
    double linkPreempted = 0;     // involuntary switches of the link's threads
};

const std::vector<std::string> kLinkThreads = {"link manage", "link send", "link receive"};

// Counts over a measuring window while fn runs requests until told to stop.
template <typename Count>
Sample Window(Count count)
{
    const auto threads0 = dltest::ThreadStats(kLinkThreads);
    const long n0 = count();
    const long s0 = ContextSwitches();
    const double c0 = CpuSeconds();
    const auto t0 = steady_clock::now();
    std::this_thread::sleep_for(g_Run);
    const long n1 = count();
    const long s1 = ContextSwitches();
    const double c1 = CpuSeconds();
    const auto t1 = steady_clock::now();
    const auto threads1 = dltest::ThreadStats(kLinkThreads);
    const double n = std::max(1.0, double(n1 - n0));
    Sample s {double(n1 - n0) / Seconds(t1 - t0), double(s1 - s0) / n, 1e6 * (c1 - c0) / n, {}};
    for (const auto &[name, stat] : threads1) {
        const auto before = threads0.find(name);
        const long earlier = before == threads0.end() ? 0 : before->second.switches;
        s.linkSwitches[name] = double(stat.switches - earlier) / n;
        s.linkPreempted += double(stat.preempted - (before == threads0.end() ? 0 : before->second.preempted)) / n;
    }
    return s;
}

// Keeps one read in flight: each completion queues the next from its callback.
struct Chain {
    CCommuManage *link = nullptr;
    uint32_t address = 0;
    std::atomic<long> done {0};
    std::atomic<long> failed {0};
    std::atomic<bool> stop {false};

    tagTaskItem Next(uint32_t id)
    {
        tagTaskItem t;
        std::memset(&t, 0, sizeof t);
        t.TaskType = TASK_TYPE_ONCE_0;
        t.TaskID = id;
        t.TimeOut = 1000;
        t.TryTimes = 3;
        t.pCallback = &Chain::Callback;
        t.pUser = this;
        t.Address = address;
        t.Function = 3;
        t.Register = 0;
        t.Count = 16;
        return t;
    }

    static void Callback(void *user, uint32_t id, uint32_t, uint8_t, uint32_t, uint32_t, uint16_t *, int32_t,
                         enCommuType, enCommuState, uint8_t result)
    {
        auto *self = static_cast<Chain *>(user);
        if (result == 0)
            ++self->done;
        else
            ++self->failed;
        if (!self->stop)
            self->link->UserAddTask(self->Next(id + 1));
    }

    Sample Run()
    {
        link->UserAddTask(Next(1));
        std::this_thread::sleep_for(milliseconds(200));     // warm-up
        const Sample s = Window([this] { return done.load(); });
        stop = true;
        while (!link->UserGetTaskIsAllEmpty())
            std::this_thread::sleep_for(milliseconds(5));
        if (failed) {
            std::printf("  (%ld failed reads)\n", failed.load());
            g_Failed = true;
        }
        return s;
    }
};

std::vector<uint8_t> UdpRead(uint32_t id)
{
    std::vector<uint8_t> f = drivesim::UdpHead(3, 0, id, 8);
    drivesim::PutLE32(f, 0);
    drivesim::PutLE32(f, 16);
    drivesim::SealUdpFrame(f);
    return f;
}

// The plain peer: one thread, a blocking send and receive per request.
Sample UdpBaseline(uint32_t drive, uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    local.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        std::perror("bind");
        std::exit(1);
    }
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(drive);
    to.sin_port = htons(port);
    timeval tv {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::atomic<long> n {0};
    std::atomic<bool> stop {false};
    std::thread loop([&] {
        uint8_t buf[2048];
        uint32_t id = 0;
        while (!stop) {
            auto req = UdpRead(++id);
            ::sendto(fd, req.data(), req.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
            if (::recv(fd, buf, sizeof buf, 0) > 0)
                ++n;
        }
    });
    std::this_thread::sleep_for(milliseconds(200));
    const Sample s = Window([&] { return n.load(); });
    stop = true;
    loop.join();
    ::close(fd);
    return s;
}

Sample UdpLink(uint32_t drive, uint16_t port)
{
    CCommuManage link(port, uint16_t(port + 1));
    if (!link.UserConnect()) {
        std::fprintf(stderr, "udp link did not connect\n");
        std::exit(1);
    }
    Chain chain;
    chain.link = &link;
    chain.address = drive;
    return chain.Run();
}

Sample LibmodbusMaster(const std::string &path, int station)
{
    modbus_t *ctx = modbus_new_rtu(path.c_str(), 115200, 'N', 8, 1);
    if (!ctx || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "libmodbus master: %s\n", modbus_strerror(errno));
        std::exit(1);
    }
    modbus_set_slave(ctx, station);
    std::atomic<long> n {0};
    std::atomic<bool> stop {false};
    std::thread loop([&] {
        uint16_t regs[16];
        while (!stop)
            if (modbus_read_registers(ctx, 0, 16, regs) == 16)
                ++n;
    });
    std::this_thread::sleep_for(milliseconds(200));
    const Sample s = Window([&] { return n.load(); });
    stop = true;
    loop.join();
    modbus_close(ctx);
    modbus_free(ctx);
    return s;
}

Sample RtuLink(const std::string &path)
{
    SetComPortPath(1, path);
    tagSerialInfo info;
    info.ComPort = 1;
    info.BaudRate = 115200;
    CCommuManage link(info);
    if (!link.UserConnect()) {
        std::fprintf(stderr, "serial link did not connect\n");
        std::exit(1);
    }
    Chain chain;
    chain.link = &link;
    chain.address = 1;
    return chain.Run();
}

// A busy thread on every processor, for the figures under load.
class Load {
public:
    Load()
    {
        const unsigned n = std::max(1u, std::thread::hardware_concurrency());
        for (unsigned i = 0; i < n; ++i)
            m_Threads.emplace_back([this] {
                volatile unsigned long x = 0;
                while (!m_Stop.load(std::memory_order_relaxed))
                    x = x + 1;
            });
    }
    ~Load()
    {
        m_Stop = true;
        for (auto &t : m_Threads)
            t.join();
    }

private:
    std::atomic<bool> m_Stop {false};
    std::vector<std::thread> m_Threads;
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0 : n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

std::string Spread(const std::vector<double> &v, const char *format)
{
    char text[96];
    const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
    char a[32], b[32];
    std::snprintf(a, sizeof a, format, *lo);
    std::snprintf(b, sizeof b, format, *hi);
    std::snprintf(text, sizeof text, "%s..%s", a, b);
    return text;
}

// Alternating rounds of a peer and DriveLink; prints one block of figures.
void Compare(const char *title, const char *peerName, const std::function<Sample()> &peer,
             const std::function<Sample()> &ours)
{
    std::vector<double> peerRate, ourRate, ratio, peerSw, ourSw, peerCpu, ourCpu;
    std::map<std::string, std::vector<double>> linkSw;
    std::vector<double> preempted;
    for (int round = 0; round < g_Rounds; ++round) {
        Sample p, o;
        if (round % 2 == 0) {
            p = peer();
            o = ours();
        } else {
            o = ours();
            p = peer();
        }
        peerRate.push_back(p.rate);
        ourRate.push_back(o.rate);
        ratio.push_back(p.rate > 0 ? o.rate / p.rate : 0);
        peerSw.push_back(p.switches);
        ourSw.push_back(o.switches);
        peerCpu.push_back(p.cpuUs);
        ourCpu.push_back(o.cpuUs);
        preempted.push_back(o.linkPreempted);
        for (const std::string &name : kLinkThreads)
            linkSw[name].push_back(o.linkSwitches.count(name) ? o.linkSwitches.at(name) : 0);
    }
    std::printf("%s (median of %d alternating rounds, range)\n", title, g_Rounds);
    std::printf("  drivelink      %8.0f/s  (%s)   %.2f context switches per transaction (%s)\n", Median(ourRate),
                Spread(ourRate, "%.0f").c_str(), Median(ourSw), Spread(ourSw, "%.2f").c_str());
    std::printf("  %-14s %8.0f/s  (%s)   %.2f context switches per transaction (%s)\n", peerName,
                Median(peerRate), Spread(peerRate, "%.0f").c_str(), Median(peerSw), Spread(peerSw, "%.2f").c_str());
    std::printf("  ratio          %8.3f    (%s)\n", Median(ratio), Spread(ratio, "%.3f").c_str());
    std::printf("  CPU per transaction: drivelink %.1f us (%s), %s %.1f us (%s)\n", Median(ourCpu),
                Spread(ourCpu, "%.1f").c_str(), peerName, Median(peerCpu), Spread(peerCpu, "%.1f").c_str());
    std::printf("  context switches per transaction of the link's threads:");
    for (const std::string &name : kLinkThreads)
        std::printf(" %s %.2f (%s)", name.c_str(), Median(linkSw[name]), Spread(linkSw[name], "%.2f").c_str());
    std::printf("; of them preempted %.2f (%s)\n", Median(preempted), Spread(preempted, "%.2f").c_str());
}

double IdleCpuPerSecond()
{
    std::this_thread::sleep_for(milliseconds(200));
    const double c0 = CpuSeconds();
    const auto t0 = steady_clock::now();
    std::this_thread::sleep_for(g_Run);
    const double c1 = CpuSeconds();
    return (c1 - c0) / Seconds(steady_clock::now() - t0);
}

} // namespace

int main(int argc, char **argv)
{
    bool check = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc)
            g_Rounds = std::max(5, std::atoi(argv[++i]));
        else if (a == "--seconds" && i + 1 < argc)
            g_Run = milliseconds(int(1000 * std::atof(argv[++i])));
        else if (a == "--check")
            check = true;
    }
    if (check) {
        g_Rounds = 1;
        g_Run = milliseconds(300);
    }
    setenv(DRIVELINK_BIND_ADDRESS_ENV, "127.0.0.1", 1);
    const uint16_t port = 6150;

    drivesim::UdpServer sim("127.0.0.20", port, port + 1);
    if (!sim.Start()) {
        std::fprintf(stderr, "cannot start the simulated drive on 127.0.0.20\n");
        return 1;
    }
    sim.Drive().Registers().Fill(0, 16, 0x1234);
    const uint32_t drive = sim.Address();
    Compare("udp read 16 registers", "blocking loop", [&] { return UdpBaseline(drive, port); },
            [&] { return UdpLink(drive, port); });
    if (!check) {
        Load load;
        Compare("udp read 16 registers, a busy thread on every processor", "blocking loop",
                [&] { return UdpBaseline(drive, port); }, [&] { return UdpLink(drive, port); });
    }

    LibmodbusSlave slave(1, 0, 100);
    if (!slave.Start())
        return 1;
    Compare("rtu read 16 registers", "libmodbus", [&] { return LibmodbusMaster(slave.Path(), 1); },
            [&] { return RtuLink(slave.Path()); });
    slave.Stop();
    sim.Stop();
    if (check)
        return g_Failed ? 1 : 0;

    // Idle links: CPU seconds per wall second (the whole process, nothing else running).
    const double noLink = IdleCpuPerSecond();
    double udpIdle, rtuIdle;
    {
        CCommuManage link(port, uint16_t(port + 1));
        if (!link.UserConnect())
            return 1;
        udpIdle = IdleCpuPerSecond();
    }
    {
        drivesim::ModbusServer line;     // only for its pseudo-terminal; it polls every 5 ms
        line.Start();
        SetComPortPath(1, line.SlavePath());
        tagSerialInfo info;
        info.ComPort = 1;
        CCommuManage link(info);
        if (!link.UserConnect())
            return 1;
        rtuIdle = IdleCpuPerSecond();
    }
    std::printf("idle connected udp link:  %.4f CPU s per s (process without a link %.4f)\n", udpIdle, noLink);
    std::printf("idle connected rtu link:  %.4f CPU s per s (including the pseudo-terminal peer)\n", rtuIdle);
    return g_Failed ? 1 : 0;
}
