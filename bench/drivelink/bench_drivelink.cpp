// DriveLink throughput and idle cost, each against a baseline measured in the same run:
//  - UDP reads of 16 registers on loopback against drivesim, against a minimal
//    blocking request/reply loop on the same ports;
//  - Modbus RTU reads of 16 registers on a pseudo-terminal against a libmodbus
//    slave, against libmodbus's own master on the same slave;
//  - CPU time per second of an idle connected UDP link and serial link.
// Drives on 127.0.0.20, ports 6150-6199.
#include "LibmodbusSlave.h"
#include "drivelink.h"
#include "drivesim.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace std::chrono;

namespace {

constexpr auto kRun = seconds(4);

double Seconds(steady_clock::duration d) { return duration<double>(d).count(); }

double CpuSeconds()
{
    rusage ru {};
    getrusage(RUSAGE_SELF, &ru);
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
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

    double Run()
    {
        link->UserAddTask(Next(1));
        std::this_thread::sleep_for(milliseconds(300));     // warm-up
        const long d0 = done.load();
        const auto t0 = steady_clock::now();
        std::this_thread::sleep_for(kRun);
        const long d1 = done.load();
        const auto t1 = steady_clock::now();
        stop = true;
        while (!link->UserGetTaskIsAllEmpty())
            std::this_thread::sleep_for(milliseconds(5));
        return double(d1 - d0) / Seconds(t1 - t0);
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

double UdpBaseline(uint32_t drive, uint16_t port)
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
    uint8_t buf[2048];
    long n = 0;
    auto t0 = steady_clock::now();
    auto end = t0 + kRun;
    uint32_t id = 0;
    while (steady_clock::now() < end) {
        auto req = UdpRead(++id);
        ::sendto(fd, req.data(), req.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        if (::recv(fd, buf, sizeof buf, 0) > 0)
            ++n;
    }
    double rate = double(n) / Seconds(steady_clock::now() - t0);
    ::close(fd);
    return rate;
}

double LibmodbusMaster(const std::string &path, int station)
{
    modbus_t *ctx = modbus_new_rtu(path.c_str(), 115200, 'N', 8, 1);
    if (!ctx || modbus_connect(ctx) != 0) {
        std::fprintf(stderr, "libmodbus master: %s\n", modbus_strerror(errno));
        std::exit(1);
    }
    modbus_set_slave(ctx, station);
    uint16_t regs[16];
    long n = 0;
    auto t0 = steady_clock::now();
    auto end = t0 + kRun;
    while (steady_clock::now() < end)
        if (modbus_read_registers(ctx, 0, 16, regs) == 16)
            ++n;
    double rate = double(n) / Seconds(steady_clock::now() - t0);
    modbus_close(ctx);
    modbus_free(ctx);
    return rate;
}

double IdleCpuPerSecond(CCommuManage &link)
{
    std::this_thread::sleep_for(milliseconds(200));
    const double c0 = CpuSeconds();
    const auto t0 = steady_clock::now();
    std::this_thread::sleep_for(kRun);
    const double c1 = CpuSeconds();
    (void)link;
    return (c1 - c0) / Seconds(steady_clock::now() - t0);
}

} // namespace

int main()
{
    setenv(DRIVELINK_BIND_ADDRESS_ENV, "127.0.0.1", 1);
    const uint16_t port = 6150;

    // UDP.
    drivesim::UdpServer sim("127.0.0.20", port, port + 1);
    if (!sim.Start()) {
        std::fprintf(stderr, "cannot start the simulated drive on 127.0.0.20\n");
        return 1;
    }
    sim.Drive().Registers().Fill(0, 16, 0x1234);
    const double udpBase = UdpBaseline(sim.Address(), port);
    double udpLink;
    {
        CCommuManage link(port, uint16_t(port + 1));
        if (!link.UserConnect())
            return 1;
        Chain chain;
        chain.link = &link;
        chain.address = sim.Address();
        udpLink = chain.Run();
        if (chain.failed)
            std::printf("  (udp: %ld failed reads)\n", chain.failed.load());
    }
    std::printf("udp read 16 registers:    drivelink %8.0f/s   blocking loop %8.0f/s   ratio %.3f\n", udpLink,
                udpBase, udpLink / udpBase);

    // Modbus RTU.
    LibmodbusSlave slave(1, 0, 100);
    if (!slave.Start())
        return 1;
    const double rtuBase = LibmodbusMaster(slave.Path(), 1);
    double rtuLink;
    {
        SetComPortPath(1, slave.Path());
        tagSerialInfo info;
        info.ComPort = 1;
        info.BaudRate = 115200;
        CCommuManage link(info);
        if (!link.UserConnect())
            return 1;
        Chain chain;
        chain.link = &link;
        chain.address = 1;
        rtuLink = chain.Run();
        if (chain.failed)
            std::printf("  (rtu: %ld failed reads)\n", chain.failed.load());
    }
    std::printf("rtu read 16 registers:    drivelink %8.0f/s   libmodbus    %8.0f/s   ratio %.3f\n", rtuLink,
                rtuBase, rtuLink / rtuBase);
    slave.Stop();

    // Idle links: CPU seconds per wall second (the whole process, nothing else running).
    sim.Stop();
    const double noLink = [] {
        const double c0 = CpuSeconds();
        const auto t0 = steady_clock::now();
        std::this_thread::sleep_for(kRun / 2);
        return (CpuSeconds() - c0) / Seconds(steady_clock::now() - t0);
    }();
    double udpIdle, rtuIdle;
    {
        CCommuManage link(port, uint16_t(port + 1));
        if (!link.UserConnect())
            return 1;
        udpIdle = IdleCpuPerSecond(link);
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
        rtuIdle = IdleCpuPerSecond(link);
    }
    std::printf("idle connected udp link:  %.4f CPU s per s (process without a link %.4f)\n", udpIdle, noLink);
    std::printf("idle connected rtu link:  %.4f CPU s per s (including the pseudo-terminal peer)\n", rtuIdle);
    return 0;
}
