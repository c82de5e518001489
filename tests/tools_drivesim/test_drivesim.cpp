// The simulated drive on its own: register map, faults, and its answers to raw
// frames on a pseudo-terminal and on loopback UDP.
#include "drivesim.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <termios.h>
#include <unistd.h>

using namespace drivesim;
using namespace std::chrono_literals;
using Bytes = std::vector<uint8_t>;

namespace {

// Takes the frame by value and returns it complete, so the cases can list just the bytes before
// the checksum.
Bytes WithCrc(Bytes b)
{
    AppendModbusCrc(b);
    return b;
}

// Opens the line like a master and reads a reply of the expected length.
class Master {
public:
    explicit Master(const std::string &path)
    {
        m_fd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        termios tio {};
        tcgetattr(m_fd, &tio);
        // Raw mode passes the bytes unchanged. In the default mode the terminal would act on some
        // of them: 3, the read function, is also the usual interrupt character.
        cfmakeraw(&tio);
        tcsetattr(m_fd, TCSANOW, &tio);
    }
    ~Master() { ::close(m_fd); }
    bool Ok() const { return m_fd >= 0; }

    // Gives back whatever arrived in time, so the result can be shorter than expect. Silence is
    // tested by asking for one byte with a short timeout and expecting an empty result.
    Bytes Ask(const Bytes &request, size_t expect, std::chrono::milliseconds timeout = 2s)
    {
        (void)!::write(m_fd, request.data(), request.size());
        return Read(expect, timeout);
    }

    Bytes Read(size_t expect, std::chrono::milliseconds timeout)
    {
        Bytes got;
        auto end = std::chrono::steady_clock::now() + timeout;
        // A reply may come in pieces, so they are gathered until enough bytes are there or the
        // deadline passes. The 10 ms poll keeps the deadline checked while the line is quiet. One
        // read can bring more than expect, and the surplus is returned too.
        while (got.size() < expect && std::chrono::steady_clock::now() < end) {
            pollfd p {m_fd, POLLIN, 0};
            if (poll(&p, 1, 10) > 0) {
                uint8_t b[256];
                ssize_t n = ::read(m_fd, b, sizeof b);
                if (n > 0)
                    got.insert(got.end(), b, b + n);
            }
        }
        return got;
    }

private:
    int m_fd = -1;
};

} // namespace

TEST(RegisterMap, LoadsHooksAndStrictMode)
{
    RegisterMap map;
    map.Load(0x100, {1, 2, 3});
    uint16_t out[3] = {};
    EXPECT_EQ(map.Read(0x100, 3, out), 0);
    EXPECT_EQ(out[2], 3);
    EXPECT_EQ(map.Read(0x200, 1, out), 0);      // open map: unknown reads 0
    EXPECT_EQ(out[0], 0);
    map.SetStrict(true);
    // The open read above did not create register 0x200, so strict mode refuses it with code 2.
    // Register 0x101 came with Load and stays writable.
    EXPECT_EQ(map.Read(0x200, 1, out), 2);
    uint16_t v = 9;
    EXPECT_EQ(map.Write(0x200, &v, 1), 2);
    EXPECT_EQ(map.Write(0x101, &v, 1), 0);
    EXPECT_EQ(map.Get(0x101), 9);
    // A hook computes reads and may refuse writes.
    map.SetReadHook([](uint32_t reg, uint16_t &value) -> uint8_t {
        if (reg == 0x300)
            value = 0xCAFE;
        return reg == 0x301 ? 4 : 0;
    });
    map.SetWriteHook([](uint32_t reg, uint16_t value) -> uint8_t { return (reg == 0x100 && value > 10) ? 3 : 0; });
    // The map is still strict and 0x300 was never loaded, yet the hook's value is accepted.
    EXPECT_EQ(map.Read(0x300, 1, out), 0);
    EXPECT_EQ(out[0], 0xCAFE);
    // The two registers are 0x300 and 0x301; the hook refuses the second, and its code 4 becomes
    // the result of the whole read.
    EXPECT_EQ(map.Read(0x300, 2, out), 4);
    v = 11;
    EXPECT_EQ(map.Write(0x100, &v, 1), 3);
    // The refused 11 left the loaded value 1 in place.
    EXPECT_EQ(map.Get(0x100), 1);
}

TEST(DriveModels, GenericAndRegistered)
{
    RegisterMap map;
    EXPECT_TRUE(LoadDriveModel("generic", map));
    EXPECT_FALSE(LoadDriveModel("no such model", map));
    // A model is a name with a function that fills the map handed to LoadDriveModel.
    RegisterDriveModel("test-model", [](RegisterMap &m) { m.Load(0x3000, {42}); });
    EXPECT_TRUE(LoadDriveModel("test-model", map));
    EXPECT_EQ(map.Get(0x3000), 42);
}

TEST(SimDrive, FaultsApplyInOrderAndByFunction)
{
    SimDrive d(1);
    // The members are kind, parameter, number of uses and function, where function 0 matches any.
    // The silence therefore serves the first two requests, 6 and 3. The exception waits for
    // function 6, so the next 3 gets nothing and the 6 after it takes the exception.
    d.AddFault({FaultKind::Silence, 0, 2, 0});
    d.AddFault({FaultKind::Exception, 2, 1, 6});
    EXPECT_EQ(d.TakeFault(6).kind, FaultKind::Silence);
    EXPECT_EQ(d.TakeFault(3).kind, FaultKind::Silence);
    EXPECT_EQ(d.TakeFault(3).kind, FaultKind::None);
    EXPECT_EQ(d.TakeFault(6).kind, FaultKind::Exception);
    EXPECT_EQ(d.TakeFault(6).kind, FaultKind::None);
    EXPECT_EQ(FaultKindFromName("late"), FaultKind::Late);
    EXPECT_EQ(FaultKindName(FaultKind::BadCrc), "crc");
}

TEST(ModbusServer, AnswersReadsWritesAndExceptions)
{
    ModbusServer line;
    ASSERT_TRUE(line.Start());
    SimDrive &d = line.AddDrive(5);
    d.Registers().Load(0x10, {0x1234, 0xABCD});
    Master m(line.SlavePath());
    ASSERT_TRUE(m.Ok());
    // Frames hold station, function and big-endian words. An exception reply sets the top bit of
    // the function, so 3 becomes 0x83, followed by the code: 3 for reading 126 registers, where
    // Modbus allows 125, and 1 for the unsupported function.
    struct Case {
        const char *name;
        Bytes request;
        Bytes reply;
    } cases[] = {
        {"read 2", WithCrc({5, 3, 0, 0x10, 0, 2}), WithCrc({5, 3, 4, 0x12, 0x34, 0xAB, 0xCD})},
        {"write one", WithCrc({5, 6, 0, 0x20, 0xBE, 0xEF}), WithCrc({5, 6, 0, 0x20, 0xBE, 0xEF})},
        {"write two", WithCrc({5, 16, 0, 0x30, 0, 2, 4, 0, 1, 0, 2}), WithCrc({5, 16, 0, 0x30, 0, 2})},
        {"read 126", WithCrc({5, 3, 0, 0, 0, 126}), WithCrc({5, 0x83, 3})},
        {"function 4", WithCrc({5, 4, 0, 0, 0, 1}), WithCrc({5, 0x84, 1})},
    };
    for (const Case &c : cases)
        EXPECT_EQ(m.Ask(c.request, c.reply.size()), c.reply) << c.name;
    EXPECT_EQ(d.Registers().Get(0x20), 0xBEEF);
    EXPECT_EQ(d.Registers().Get(0x31), 2);
    // Another station and a bad CRC get no answer.
    EXPECT_TRUE(m.Ask(WithCrc({6, 3, 0, 0, 0, 1}), 1, 200ms).empty());
    // The same read as the first case but with a zero checksum in place of the computed one.
    EXPECT_TRUE(m.Ask({5, 3, 0, 0x10, 0, 2, 0, 0}, 1, 200ms).empty());
    auto log = d.Log();
    // The five cases are logged, including the two answered with an exception; the two frames that
    // got no answer are not. Entry 2 is the write of two registers.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[2].data, (std::vector<uint16_t> {1, 2}));
}

TEST(ModbusServer, InjectsFaults)
{
    ModbusServer line;
    ASSERT_TRUE(line.Start());
    SimDrive &d = line.AddDrive(1);
    d.Registers().Set(0, 7);
    Master m(line.SlavePath());
    const Bytes read = WithCrc({1, 3, 0, 0, 0, 1});
    const Bytes good = WithCrc({1, 3, 2, 0, 7});
    // Each fault here is good for one request and is used up by the next Ask; one left over would
    // spoil the step after it.
    d.AddFault({FaultKind::BadCrc, 0, 1});
    Bytes r = m.Ask(read, good.size());
    ASSERT_EQ(r.size(), good.size());
    EXPECT_NE(r, good);
    d.AddFault({FaultKind::WrongStation, 0, 1});
    r = m.Ask(read, good.size());
    // The request went to station 1, and the reply names station 2.
    EXPECT_EQ(r[0], 2);
    // The parameter is the exception code here, so 6 ends up as the third byte of the reply.
    d.AddFault({FaultKind::Exception, 6, 1});
    EXPECT_EQ(m.Ask(read, 5), WithCrc({1, 0x83, 6}));
    d.AddFault({FaultKind::Late, 300, 1});
    auto t0 = std::chrono::steady_clock::now();
    EXPECT_EQ(m.Ask(read, good.size(), 5s), good);
    // The parameter of a late reply is its delay in milliseconds. The limit is 10 ms below the 300
    // asked for, to allow for timer tolerance.
    EXPECT_GE(std::chrono::steady_clock::now() - t0, 290ms);
    d.AddFault({FaultKind::Silence, 0, 1});
    EXPECT_TRUE(m.Ask(read, 1, 200ms).empty());
    // A good answer now shows that the silence covered one request only.
    EXPECT_EQ(m.Ask(read, good.size()), good);
}

// A held reply waits for the test's release, however long, and only the
// release made after its request lets it go.
TEST(ModbusServer, HeldReplyGoesOnRelease)
{
    ModbusServer line;
    ASSERT_TRUE(line.Start());
    SimDrive &d = line.AddDrive(1);
    d.Registers().Set(0, 7);
    Master m(line.SlavePath());
    const Bytes read = WithCrc({1, 3, 0, 0, 0, 1});
    const Bytes good = WithCrc({1, 3, 2, 0, 7});
    d.ReleaseHeld(); // a release before the request holds nothing back
    d.AddFault({FaultKind::Hold, 0, 1});
    EXPECT_TRUE(m.Ask(read, 1, 300ms).empty());
    // Makes sure the drive has the request before the release, because an earlier release would
    // not count for it.
    ASSERT_TRUE(d.WaitForRequests(1, 5s));
    d.ReleaseHeld();
    // Reads without sending, since the reply belongs to the request made above.
    EXPECT_EQ(m.Read(good.size(), 5s), good);
    // At most param milliseconds without a release.
    d.AddFault({FaultKind::Hold, 200, 1});
    // Nobody releases this one; it goes out by itself after 200 ms, whereas parameter 0 above set
    // no such limit.
    EXPECT_EQ(m.Ask(read, good.size(), 5s), good);
    EXPECT_EQ(FaultKindFromName("hold"), FaultKind::Hold);
}

// The write log keeps every register written, in arrival order with its
// time, also for a write the drive refuses; reads stay out of it and a
// cleared request log leaves it.
TEST(ModbusServer, WriteLogKeepsEveryRegisterWrittenInOrder)
{
    ModbusServer line;
    ASSERT_TRUE(line.Start());
    SimDrive &d = line.AddDrive(7);
    Master m(line.SlavePath());
    ASSERT_TRUE(m.Ok());
    // Taken before the first write, so it is the lower bound for that entry's time; each later
    // entry is compared with the one before it.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(m.Ask(WithCrc({7, 6, 0x20, 0x00, 0, 1}), 8).size(), 8u);
    EXPECT_EQ(m.Ask(WithCrc({7, 3, 0x20, 0x00, 0, 1}), 7).size(), 7u);
    EXPECT_EQ(m.Ask(WithCrc({7, 16, 0, 0x30, 0, 2, 4, 0, 9, 0, 8}), 8).size(), 8u);
    // Function 6 is refused with code 4. The reply is then 5 bytes: station, function, code and
    // two for the checksum.
    d.AddFault({FaultKind::Exception, 4, 1, 6});
    EXPECT_EQ(m.Ask(WithCrc({7, 6, 0x20, 0x00, 0, 6}), 5).size(), 5u);
    d.ClearLog();

    const std::vector<Write> w = d.Writes().Entries();
    // One entry for each register, not for each request: 1 for the first write, 2 for the double
    // write and 1 for the refused write. The read adds none.
    ASSERT_EQ(w.size(), 4u);
    const struct {
        uint8_t function;
        uint32_t reg;
        uint16_t value;
    } expected[] = {{6, 0x2000, 1}, {16, 0x30, 9}, {16, 0x31, 8}, {6, 0x2000, 6}};
    for (size_t k = 0; k < w.size(); ++k) {
        EXPECT_EQ(w[k].function, expected[k].function) << k;
        EXPECT_EQ(w[k].reg, expected[k].reg) << k;
        EXPECT_EQ(w[k].value, expected[k].value) << k;
        EXPECT_EQ(w[k].address, 7u) << k;
        EXPECT_FALSE(w[k].udp) << k;
        EXPECT_GE(w[k].time, k == 0 ? before : w[k - 1].time) << k;
    }
    EXPECT_EQ(d.Writes().To(0x2000).size(), 2u);
    // The refused write of 6 is already logged and satisfies the wait; 5 was never written, so the
    // next wait runs out.
    EXPECT_TRUE(d.Writes().WaitForWrite(0x2000, 6, 1s));
    EXPECT_FALSE(d.Writes().WaitForWrite(0x2000, 5, 50ms));
}

TEST(UdpServer, AnswersRequestsAndStreams)
{
    UdpServer sim("127.0.0.30", 6200, 6201);
    ASSERT_TRUE(sim.Start());
    sim.Drive().Registers().Load(0x40, {0x0102, 0x0304});
    int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    local.sin_port = htons(6201);   // also receives the oscilloscope stream
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local), 0);
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(sim.Address());
    to.sin_port = htons(6200);
    // The last argument is the payload length: two 32-bit values, start register and count, make 8
    // bytes.
    Bytes req = UdpHead(3, 0, 77, 8);
    PutLE32(req, 0x40);
    PutLE32(req, 2);
    // Sealing comes last because the checksum at the front covers everything from byte 2 to the
    // end.
    SealUdpFrame(req);
    ASSERT_GT(::sendto(fd, req.data(), req.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
    timeval tv {5, 0};
    // A missing datagram then fails the test after 5 seconds instead of hanging it.
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    uint8_t buf[2048];
    ssize_t n = ::recv(fd, buf, sizeof buf, 0);
    // 16 bytes of head and 12 of payload: 4 for the status, 4 for the count and two registers of 2
    // bytes. Unlike on the serial line, the words are little-endian.
    ASSERT_EQ(n, 28);
    EXPECT_EQ(buf[2], 3);
    EXPECT_EQ(buf[3], 1);
    EXPECT_EQ(GetLE32(buf + 4), 77u);
    EXPECT_EQ(GetLE32(buf + 12), 12u);
    EXPECT_EQ(buf[16], 0);
    EXPECT_EQ(GetLE32(buf + 20), 2u);
    EXPECT_EQ(GetLE16(buf + 24), 0x0102);
    EXPECT_EQ(GetLE16(buf + 26), 0x0304);
    EXPECT_EQ(GetLE16(buf), Crc16(buf + 2, 26));

    sim.StartOscilloStream(ntohl(local.sin_addr.s_addr), 3, 5);
    n = ::recv(fd, buf, sizeof buf, 0);
    // Stopped before the checks, so a failed ASSERT does not leave the stream running.
    sim.StopOscilloStream();
    // 20 bytes come before the blocks and each of the three blocks has 132, which makes 416. The
    // third block starts at 20 + 264 = 284.
    ASSERT_EQ(n, 20 + 3 * 132);
    EXPECT_EQ(buf[2], 10);
    EXPECT_EQ(buf[3], 2);
    EXPECT_EQ(GetLE16(buf + 16), 3);
    EXPECT_EQ(GetLE16(buf + 20 + 2 * 132), 3);      // channel of the third block
    ::close(fd);
}
