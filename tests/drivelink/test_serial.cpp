// Serial links end to end against simulated drives on pseudo-terminals.
#include "CCommuSerial.h"
#include "DevicePath.h"
#include "TestSupport.h"
#include "drivesim.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <fcntl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

using namespace dltest;
using drivesim::Fault;
using drivesim::FaultKind;

namespace {

// Only the port has to be given. Line(3) yields 19200 baud, no parity, 8 data bits and 1 stop bit,
// so a test spells out just the settings it varies.
tagSerialInfo Line(int port, int baud = 19200, char parity = 'n', int data = 8, int stop = 1)
{
    tagSerialInfo info;
    info.ComPort = port;
    info.BaudRate = baud;
    info.Parity = parity;
    info.DataBits = data;
    info.StopBits = stop;
    return info;
}

// Gives a test one connected link on port 3 whose far end is a simulator holding the drives of
// stations 1 and 2. The link runs over a pseudo-terminal, so requests and replies pass through the
// real terminal layer.
class SerialLink : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The order matters: the simulator is started before its terminal path is asked for, and
        // port 3 is pointed at that path before the link connects. A failed assertion here skips
        // the test body, but TearDown still runs, possibly with link still null.
        ASSERT_TRUE(sim.Start());
        sim.AddDrive(1);
        sim.AddDrive(2);
        ASSERT_TRUE(SetComPortPath(3, sim.SlavePath()));
        link = std::make_unique<CCommuManage>(Line(3));
        ASSERT_TRUE(link->UserConnect());
    }

    void TearDown() override
    {
        // The link goes first, while the simulator it talks to still exists. As a member declared
        // before rec it would otherwise be destroyed after rec, the object its tasks report to.
        // The path override lives outside the fixture, so it is cleared for later tests.
        link.reset();
        sim.Stop();
        SetComPortPath(3, "");
    }

    // The pointer is dereferenced without a check, so station must be one that SetUp added: 1 or
    // 2.
    drivesim::SimDrive &Drive(uint8_t station) { return *sim.FindDrive(station); }

    drivesim::ModbusServer sim;
    std::unique_ptr<CCommuManage> link;
    Recorder rec;
};

// CPU time of the whole process, every thread, in milliseconds.
double ProcessCpuMs()
{
    rusage u {};
    getrusage(RUSAGE_SELF, &u);
    // Adds user and system time, turning seconds and microseconds into milliseconds: 1 s 200000 us
    // of user time plus 300000 us of system time give 1000 + 500 = 1500 ms.
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

// The share of one core the process used over two seconds of waiting.
double CoreShareOverTwoSeconds()
{
    // CPU time is read before the clock starts and again after it stops, so the measured work
    // covers at least the whole wait. The real elapsed time is the divisor because sleep_for may
    // oversleep: 40 ms of CPU over 2000 ms gives 0.02.
    const double cpu = ProcessCpuMs();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(2s);
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return (ProcessCpuMs() - cpu) / wall;
}

// Descriptors of this process open on the device (also once it is deleted).
size_t DescriptorsOn(const std::string &device)
{
    size_t n = 0;
    for (const auto &entry : std::filesystem::directory_iterator("/proc/self/fd")) {
        // With an error code, an entry whose link cannot be read is left out of the count instead
        // of throwing.
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        // The target must begin with the device name and then either end or go on with a space, as
        // in the kernel's " (deleted)" suffix. A plain prefix test would count /dev/pts/12 when
        // asked about /dev/pts/1.
        n += !ec && target.rfind(device, 0) == 0 && (target.size() == device.size() || target[device.size()] == ' ');
    }
    return n;
}

} // namespace

TEST(ComPortPath, DefaultsAndOverrides)
{
    // Ports count from 1 and the default device names from 0, so port 6 is ttyS5. Port 0 therefore
    // has no path and takes no override.
    EXPECT_EQ(GetComPortPath(1), "/dev/ttyS0");
    EXPECT_EQ(GetComPortPath(6), "/dev/ttyS5");
    EXPECT_EQ(GetComPortPath(0), "");
    EXPECT_FALSE(SetComPortPath(0, "/dev/null"));
    EXPECT_TRUE(SetComPortPath(2, "/dev/ttyUSB0"));
    EXPECT_EQ(GetComPortPath(2), "/dev/ttyUSB0");
    // An empty path removes the override and brings the default back. The other tests rely on this
    // to undo their own port settings.
    EXPECT_TRUE(SetComPortPath(2, ""));
    EXPECT_EQ(GetComPortPath(2), "/dev/ttyS1");
}

TEST(SerialSettings, LineTextAndIsExist)
{
    EXPECT_EQ(CCommuSerial::LineSettingsText(Line(1)), "19200,n,8,1");
    EXPECT_EQ(CCommuSerial::LineSettingsText(Line(2, 9600, 'e', 7, 2)), "9600,e,7,2");
    CCommuSerial s(Line(1), nullptr, nullptr, nullptr);
    // The result is 1 for the same port with equal settings, -1 for the same port with a setting
    // that differs, and 0 for another port, whatever its settings are.
    struct Case {
        tagSerialInfo info;
        int expect;
    } cases[] = {
        {Line(1), 1},
        {Line(1, 9600), -1},
        {Line(1, 19200, 'e'), -1},
        {Line(1, 19200, 'n', 7), -1},
        {Line(1, 19200, 'n', 8, 2), -1},
        {Line(2), 0},
        {Line(2, 9600), 0},
    };
    for (auto &c : cases)
        EXPECT_EQ(s.IsExist(c.info), c.expect);
}

TEST(SerialSettings, LineTermiosByParityDataAndStopBits)
{
    // For an accepted line, the bits in set must be on and those in clear must be off. The refused
    // rows fill the remaining columns with zeros that are not looked at. Mark and space parity
    // both use CMSPAR and differ in PARODD, and an upper-case 'N' counts as 'n'.
    struct Case {
        tagSerialInfo info;
        bool ok;
        tcflag_t set, clear;
        speed_t speed;
    } cases[] = {
        {Line(4, 19200, 'n', 8, 1), true, CS8, PARENB | CSTOPB | PARODD | CMSPAR, B19200},
        {Line(4, 9600, 'e', 8, 1), true, PARENB | CS8, PARODD | CMSPAR, B9600},
        {Line(4, 115200, 'o', 7, 2), true, PARENB | PARODD | CSTOPB | CS7, CMSPAR, B115200},
        {Line(4, 1200, 'm', 8, 1), true, PARENB | CMSPAR | PARODD | CS8, 0, B1200},
        {Line(4, 38400, 's', 8, 1), true, PARENB | CMSPAR | CS8, PARODD, B38400},
        {Line(4, 57600, 'N', 5, 1), true, CS5, PARENB, B57600},
        {Line(4, 300, 'n', 8, 1), false, 0, 0, 0},
        {Line(4, 230400, 'n', 8, 1), false, 0, 0, 0},
        {Line(4, 19200, 'x', 8, 1), false, 0, 0, 0},
        {Line(4, 19200, 'n', 9, 1), false, 0, 0, 0},
        {Line(4, 19200, 'n', 8, 3), false, 0, 0, 0},
        {Line(4, 19200, 'n', 8, 0), false, 0, 0, 0},
    };
    for (auto &c : cases) {
        const std::string text = CCommuSerial::LineSettingsText(c.info);
        termios tio {};
        // The structure starts with unwanted flags on, so the test also proves that LineTermios
        // clears them. The first row, for example, must lose PARENB, PARODD and CSTOPB, which a
        // zeroed structure would not show.
        tio.c_cflag = CS8 | PARENB | PARODD | CSTOPB | CRTSCTS;
        tio.c_lflag = ICANON | ECHO | ISIG | IEXTEN;
        tio.c_iflag = IXON | ICRNL | ISTRIP | INPCK;
        tio.c_oflag = OPOST | ONLCR;
        ASSERT_EQ(CCommuSerial::LineTermios(c.info, tio), c.ok) << text;
        if (!c.ok)
            continue;
        // The data size is a field of several bits, not a set of flags, so it is compared whole
        // under its mask. On Linux CS8 contains the bit of CS7, and testing for that bit alone
        // would accept 8 data bits where 7 were asked for.
        EXPECT_EQ(tio.c_cflag & CSIZE, c.set & CSIZE) << text;
        EXPECT_EQ(tio.c_cflag & (c.set & ~CSIZE), c.set & ~CSIZE) << text;
        EXPECT_EQ(tio.c_cflag & c.clear, 0u) << text;
        EXPECT_EQ(tio.c_cflag & CRTSCTS, 0u) << text;
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u) << text;
        EXPECT_EQ(tio.c_iflag & (IXON | ICRNL | ISTRIP | INPCK), 0u) << text;
        EXPECT_EQ(tio.c_oflag & OPOST, 0u) << text;
        EXPECT_EQ(cfgetospeed(&tio), c.speed) << text;
    }
}

TEST(SerialSettings, ConnectRefusesSettingsTheLineCannotTake)
{
    drivesim::ModbusServer sim;
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(SetComPortPath(4, sim.SlavePath()));
    CCommuSerial good(Line(4, 115200, 'e', 8, 2), nullptr, nullptr, nullptr);
    ASSERT_TRUE(good.Connect());
    // Opens the same terminal a second time to read back what Connect applied. O_NOCTTY keeps it
    // from becoming the controlling terminal of the test process, and O_NONBLOCK keeps the open
    // from waiting for a carrier.
    int fd = ::open(sim.SlavePath().c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK);
    if (fd >= 0) {      // an unprivileged run cannot open an exclusive line
        termios tio {};
        ASSERT_EQ(tcgetattr(fd, &tio), 0);
        // A pseudo-terminal keeps the speed and stop bits (it drops parity).
        EXPECT_EQ(cfgetospeed(&tio), speed_t(B115200));
        EXPECT_NE(tio.c_cflag & CSTOPB, 0u);
        EXPECT_EQ(tio.c_lflag & (ICANON | ECHO), 0u);
        ::close(fd);
    }
    // The port is released first, so that the refusal below comes from the 3 stop bits and not
    // from a line that is still held.
    good.Disconnect();
    CCommuSerial bad(Line(4, 19200, 'n', 8, 3), nullptr, nullptr, nullptr);
    EXPECT_FALSE(bad.Connect());
    EXPECT_EQ(bad.GetCurCommuState(), COMMU_STATE_DISCONNECTED);
    SetComPortPath(4, "");
}

TEST(SerialTransport, OpenIsExclusiveAndConnectOnce)
{
    drivesim::ModbusServer sim;
    ASSERT_TRUE(sim.Start());
    ASSERT_TRUE(SetComPortPath(5, sim.SlavePath()));
    CCommuSerial first(Line(5), nullptr, nullptr, nullptr);
    ASSERT_TRUE(first.Connect());
    // A second Connect on an open object reports failure but leaves the existing connection up.
    EXPECT_FALSE(first.Connect());
    EXPECT_EQ(first.GetCurCommuState(), COMMU_STATE_CONNECTED);
    CCommuSerial second(Line(5), nullptr, nullptr, nullptr);
    EXPECT_FALSE(second.Connect());
    EXPECT_EQ(second.GetCurCommuState(), COMMU_STATE_DISCONNECTED);
    first.Disconnect();
    // The same object that was just refused connects once the first has let go, so a failed
    // attempt leaves it usable.
    EXPECT_TRUE(second.Connect());
    SetComPortPath(5, "/nonexistent/tty");
    CCommuSerial missing(Line(5), nullptr, nullptr, nullptr);
    EXPECT_FALSE(missing.Connect());
    SetComPortPath(5, "");
}

// A pseudo-terminal carries neither parity nor other data bits: after the
// first connect its driver refuses a second request for them, since it can
// make none of the changes asked. Every connect must still work.
TEST(SerialTransport, ReconnectsWithParityOnAPseudoTerminal)
{
    drivesim::ModbusServer sim;
    ASSERT_TRUE(sim.Start());
    sim.AddDrive(1).Registers().Set(0x40, 0x4242);
    ASSERT_TRUE(SetComPortPath(6, sim.SlavePath()));
    const tagSerialInfo lines[] = {Line(6, 19200, 'e'), Line(6, 9600, 'o', 8, 2), Line(6, 9600, 'e', 7, 1)};
    uint32_t id = 1;
    for (const tagSerialInfo &info : lines) {
        const std::string text = CCommuSerial::LineSettingsText(info);
        CCommuManage link(info);
        // Rounds two and three are the ones that ask for parity again on a terminal that has
        // already been set up. The read in each round shows that data really passes, which a true
        // result from UserConnect alone would not.
        for (int round = 0; round < 3; ++round) {
            ASSERT_TRUE(link.UserConnect()) << text << " connect " << round + 1;
            Recorder rec;
            ASSERT_TRUE(link.UserAddTask(MakeTask(TASK_TYPE_ONCE_0, id++, 1, 3, 0x40, 1, &rec)));
            ASSERT_TRUE(rec.WaitFor(1)) << text;
            EXPECT_EQ(rec.All()[0].result, 0) << text << " connect " << round + 1;
            EXPECT_EQ(rec.All()[0].data, std::vector<uint16_t>{0x4242}) << text;
            link.UserDisconnect();
        }
    }
    SetComPortPath(6, "");
}

TEST_F(SerialLink, ReadsAndWrites)
{
    Drive(1).Registers().Load(0x3000, {0x1234, 0xABCD, 0x0001});
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 1, 1, 3, 0x3000, 3, &rec)));
    tagTaskItem w6 = MakeTask(TASK_TYPE_ONCE_0, 2, 2, 6, 0x2000, 1, &rec);
    w6.Data[0] = 0xFEDC;
    ASSERT_TRUE(link->UserAddTask(w6));
    tagTaskItem w16 = MakeTask(TASK_TYPE_ONCE_0, 3, 1, 16, 0x10, 16, &rec);
    // Gives every register its own value, 0x0505 in register 5 and 0x0F0F in register 15, so a
    // shifted or repeated word shows up.
    for (int i = 0; i < 16; ++i)
        w16.Data[i] = uint16_t(0x0100 * i + i);
    ASSERT_TRUE(link->UserAddTask(w16));
    ASSERT_TRUE(rec.WaitFor(3));
    auto done = rec.All();
    for (const auto &c : done)
        EXPECT_EQ(c.result, 0) << c.id;
    // Indexing by position expects the tasks to finish in the order they were added. The read was
    // added first, so its data is at index 0.
    EXPECT_EQ(done[0].data, (std::vector<uint16_t> {0x1234, 0xABCD, 0x0001}));
    EXPECT_EQ(done[0].type, COMMU_TYPE_SERIAL);
    EXPECT_EQ(Drive(2).Registers().Get(0x2000), 0xFEDC);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(Drive(1).Registers().Get(0x10 + i), uint16_t(0x0100 * i + i));
    // Station 2 saw only its own request.
    EXPECT_EQ(Drive(2).RequestCount(), 1u);
}

// Covers values that a terminal not in raw mode would act on or change, such as 0x03, 0x0D, 0x11
// and 0x13.
TEST_F(SerialLink, EveryByteValuePassesUnchanged)
{
    for (int block = 0; block < 8; ++block) {
        tagTaskItem w = MakeTask(TASK_TYPE_ONCE_0, uint32_t(block), 1, 16, uint32_t(block * 16), 16, &rec);
        for (int i = 0; i < 16; ++i) {
            // Eight blocks of 16 registers with two bytes each make 256 bytes, one for each value.
            // Block 3, register 4 gives b = 96 + 8 = 104, so the word is 0x6869; the last word is
            // 0xFEFF.
            const int b = block * 32 + 2 * i;
            w.Data[i] = uint16_t((b << 8) | (b + 1));
        }
        ASSERT_TRUE(link->UserAddTask(w));
    }
    // All the writes finish before a read is queued. The reads then take positions 8 to 15 in the
    // recorder, which is why block is offset by 8 below.
    ASSERT_TRUE(rec.WaitFor(8));
    for (int block = 0; block < 8; ++block)
        ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_ONCE_1, uint32_t(100 + block), 1, 3, uint32_t(block * 16),
                                               16, &rec)));
    ASSERT_TRUE(rec.WaitFor(16));
    auto done = rec.All();
    for (int block = 0; block < 8; ++block) {
        ASSERT_EQ(done[size_t(8 + block)].result, 0);
        for (int i = 0; i < 16; ++i) {
            const int b = block * 32 + 2 * i;
            // The drive's registers check the way out and the recorded data checks the way back,
            // so a failure tells which direction altered a byte.
            EXPECT_EQ(Drive(1).Registers().Get(uint32_t(block * 16 + i)), uint16_t((b << 8) | (b + 1)));
            EXPECT_EQ(done[size_t(8 + block)].data[size_t(i)], uint16_t((b << 8) | (b + 1)));
        }
    }
}

TEST_F(SerialLink, FaultsGiveTheirResults)
{
    // A fault count of -1 lasts for the whole case, while 1 spoils a single reply. An exception is
    // a valid answer: its code becomes the result and nothing is repeated. Bad, missing or foreign
    // replies use up all three attempts. With one bad CRC the second request succeeds, hence
    // result 0 after 2 requests.
    struct Case {
        const char *name;
        Fault fault;
        uint8_t result;
        size_t requests;
    } cases[] = {
        {"exception 2", {FaultKind::Exception, 2, -1}, 2, 1},
        {"bad crc", {FaultKind::BadCrc, 0, -1}, COMMU_RESULT_CRC, 3},
        {"wrong count", {FaultKind::WrongCount, 0, -1}, COMMU_RESULT_WRONG, 3},
        {"silence", {FaultKind::Silence, 0, -1}, COMMU_RESULT_TIMEOUT, 3},
        {"other station", {FaultKind::WrongStation, 0, -1}, COMMU_RESULT_TIMEOUT, 3},
        {"short", {FaultKind::Short, 0, -1}, COMMU_RESULT_TIMEOUT, 3},
        {"one bad crc", {FaultKind::BadCrc, 0, 1}, 0, 2},
        {"byte by byte", {FaultKind::Split, 3, -1}, 0, 1},
        {"other station first", {FaultKind::Garbage, 0, -1}, 0, 1},
        {"late", {FaultKind::Late, 100, -1}, 0, 1},
        {"trailing bytes", {FaultKind::Oversized, 4, -1}, 0, 1},
    };
    uint32_t id = 1;
    for (const Case &c : cases) {
        // Faults and log are cleared for each case, so the request count starts at zero and an
        // earlier fault cannot affect the next reply.
        Drive(1).ClearFaults();
        Drive(1).ClearLog();
        Drive(1).AddFault(c.fault);
        Recorder r;
        Drive(1).Registers().Set(0x40, 0x4242);
        ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_ONCE_0, id++, 1, 3, 0x40, 1, &r, 250, 3)));
        ASSERT_TRUE(r.WaitFor(1)) << c.name;
        EXPECT_EQ(r.All()[0].result, c.result) << c.name;
        EXPECT_EQ(Drive(1).RequestCount(), c.requests) << c.name;
        if (c.result == 0) {
            EXPECT_EQ(r.All()[0].data, std::vector<uint16_t>{0x4242}) << c.name;
        }
    }
    // A write whose echo differs is a wrong reply.
    Drive(1).ClearFaults();
    // Function 6 is answered by repeating the address and value, so a reply that differs does not
    // confirm the write, even if its checksum is right.
    Drive(1).AddFault({FaultKind::WrongEcho, 0, -1});
    tagTaskItem w = MakeTask(TASK_TYPE_ONCE_0, id++, 1, 6, 0x41, 1, &rec, 250, 2);
    w.Data[0] = 7;
    ASSERT_TRUE(link->UserAddTask(w));
    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(rec.All()[0].result, COMMU_RESULT_WRONG);
}

TEST_F(SerialLink, HandAnsweredReplyBytes)
{
    // The simulator stays silent so that the test can supply the reply itself. The long timeout
    // and single attempt leave room for 12 bytes sent 2 ms apart without a repeated request in
    // between.
    Drive(1).AddFault({FaultKind::Silence, 0, -1});
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 1, 1, 3, 0, 2, &rec, 3000, 1)));
    // The request must be on the line before the bytes are sent, or they would not be an answer to
    // it.
    ASSERT_TRUE(Drive(1).WaitForRequests(1, 5s));
    // Noise, then a 9-byte reply whose first word is sent as 0x12 then 0x34.
    std::vector<uint8_t> reply {1, 3, 4, 0x12, 0x34, 0x56, 0x78};
    // The checksum is added before the noise is put in front, so it covers just the seven bytes of
    // the reply. None of the noise bytes equals station 1, and the receiver has to skip them to
    // find the start of the frame.
    drivesim::AppendModbusCrc(reply);
    std::vector<uint8_t> bytes {9, 9, 0x00};
    bytes.insert(bytes.end(), reply.begin(), reply.end());
    for (uint8_t b : bytes) {
        sim.WriteRaw({b});
        std::this_thread::sleep_for(2ms);
    }
    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(rec.All()[0].result, 0);
    EXPECT_EQ(rec.All()[0].data, (std::vector<uint16_t> {0x1234, 0x5678}));
}

TEST_F(SerialLink, NothingStaleIsSentAfterAReconnect)
{
    // Without an answer the cyclic read stays unfinished and keeps repeating, so there is a
    // request that could be left over when the line is closed.
    Drive(1).AddFault({FaultKind::Silence, 0, -1});
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_CYCLE_2, 1, 1, 3, 0, 1, nullptr, 100, 1, 100)));
    ASSERT_TRUE(Drive(1).WaitForRequests(2, 5s));
    link->UserDisconnect();
    tagUserAction all {};
    all.What = 0;
    ASSERT_TRUE(link->UserModifyTask(all, TASK_STATE_REMOVE));
    // Taken while the link is down, this marks where the traffic of the new connection begins in
    // the simulator's log.
    const size_t before = sim.ReceivedBytes().size();
    ASSERT_TRUE(link->UserConnect());
    EXPECT_TRUE(Eventually([&] { return link->UserGetTaskIsAllEmpty(); }));
    // A read of station 2 behind it: the line then carries that read alone.
    ASSERT_TRUE(SendBehind(*link, TASK_TYPE_ONCE_0, 2, 0x20));
    const auto bytes = sim.ReceivedBytes();
    ASSERT_GE(bytes.size(), before);
    const std::vector<uint8_t> after(bytes.begin() + long(before), bytes.end());
    // A read request is 8 bytes: station, function, two for the address, two for the count and two
    // for the checksum. One leftover poll would make it 16. Byte 3 is the low half of the address,
    // here 0x20.
    ASSERT_EQ(after.size(), 8u);
    EXPECT_EQ(after[0], 2);
    EXPECT_EQ(after[1], 3);
    EXPECT_EQ(after[3], 0x20);
}

// The far end of the line closes (a device unplugged) and comes back at the
// same path: the link closes the port, its requests time out instead of
// hanging, no thread spins while the device is gone, and the line opens
// again once it is back.
TEST(SerialTransport, ALineWhoseDeviceGoesAwayIsClosedAndOpenedAgainWhenItIsBack)
{
    DevicePath device;
    // Held by pointer so that the test can destroy it midway and so close the far end of the line.
    auto first = std::make_unique<drivesim::ModbusServer>();
    ASSERT_TRUE(first->Start());
    first->AddDrive(1).Registers().Set(0x40, 0x1111);
    // A copy, because the descriptors on this device are counted after the simulator that owns the
    // name is gone.
    const std::string firstDevice = first->SlavePath();
    ASSERT_TRUE(device.PointAt(firstDevice));
    ASSERT_TRUE(SetComPortPath(2, device.Path()));
    CCommuManage link(Line(2));
    ASSERT_TRUE(link.UserConnect());
    // The drive is polled, as a drive object polls its status.
    Recorder polls;
    ASSERT_TRUE(link.UserAddTask(MakeTask(TASK_TYPE_CYCLE_2, 1, 1, 3, 0x40, 1, &polls, 100, 1, 100)));
    ASSERT_TRUE(polls.WaitFor(1));
    EXPECT_EQ(polls.All()[0].result, 0);
    EXPECT_EQ(polls.All()[0].data, std::vector<uint16_t>{0x1111});

    first.reset();
    device.Remove();
    // Nothing asks the link to disconnect; it has to notice the loss itself, and it may take a
    // moment, hence the polling.
    ASSERT_TRUE(Eventually([&] { return link.UserGetCommuState() == COMMU_STATE_DISCONNECTED; }));
    EXPECT_EQ(DescriptorsOn(firstDevice), 0u);
    // Requests on the lost line time out as on a silent line.
    Recorder lost;
    ASSERT_TRUE(link.UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 2, 1, 3, 0x40, 1, &lost, 100, 2)));
    ASSERT_TRUE(lost.WaitFor(1));
    EXPECT_EQ(lost.All()[0].result, COMMU_RESULT_TIMEOUT);
    // The device path has been removed, so there is nothing to open yet and the attempt must fail
    // without harm to the link.
    EXPECT_FALSE(link.UserReopenLostLine());
    // The cyclic poll is still queued during this measurement. The limit allows about 40 ms of CPU
    // in two seconds, while a single spinning thread would come close to 1.0.
    EXPECT_LT(CoreShareOverTwoSeconds(), 0.02);

    drivesim::ModbusServer second;
    ASSERT_TRUE(second.Start());
    // A different value from the first simulator's 0x1111 proves that later replies come from the
    // new device.
    second.AddDrive(1).Registers().Set(0x40, 0x2222);
    ASSERT_TRUE(device.PointAt(second.SlavePath()));
    ASSERT_TRUE(link.UserReopenLostLine());
    EXPECT_EQ(link.UserGetCommuState(), COMMU_STATE_CONNECTED);
    EXPECT_TRUE(link.UserReopenLostLine()); // open: nothing to do
    // The recorder also holds polls from before and during the loss, so the wait below demands a
    // newer entry that succeeded with the new value. The poll is not added again: it has to
    // survive the reopening.
    const size_t seen = polls.Count();
    ASSERT_TRUE(Eventually([&] {
        const auto all = polls.All();
        return all.size() > seen && all.back().result == 0 && all.back().data == std::vector<uint16_t>{0x2222};
    }));
    // A link taken down on purpose is no lost line: it stays down.
    link.UserDisconnect();
    EXPECT_FALSE(link.UserReopenLostLine());
    EXPECT_EQ(link.UserGetCommuState(), COMMU_STATE_DISCONNECTED);
    SetComPortPath(2, "");
}
