// UDP links end to end against simulated drives on 127.0.0.2-6, ports 6000-6039.
#include "CCommuEthernetUDP.h"
#include "TestSupport.h"
#include "ThreadSwitches.h"
#include "drivesim.h"

#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace dltest;
using drivesim::Fault;
using drivesim::FaultKind;

namespace {

// Fixture for one simulated drive and one link that share a port pair, with rec collecting the
// completions the link reports. A test calls Start before anything else, since sim and link are
// null and drive is 0 until then. Each test takes a port pair of its own, so sockets of one test
// can't collide with those of another.
class UdpLink : public ::testing::Test {
protected:
    // The drive is started before the link, so it is already there when the first request goes
    // out. The address kept in drive is in host byte order, which is why tests that fill a
    // sockaddr pass it through htonl.
    void Start(const char *ip, uint16_t data, uint16_t osc)
    {
        sim = std::make_unique<drivesim::UdpServer>(ip, data, osc);
        ASSERT_TRUE(sim->Start());
        link = std::make_unique<CCommuManage>(data, osc);
        ASSERT_TRUE(link->UserConnect());
        ASSERT_EQ(link->UserGetCommuState(), COMMU_STATE_CONNECTED);
        drive = sim->Address();
    }

    // Members are destroyed in reverse order, so without this rec would go first, while link could
    // still report completions to it. Resetting link here ends its callbacks while rec is alive.
    void TearDown() override
    {
        link.reset();
        sim.reset();
    }

    std::unique_ptr<drivesim::UdpServer> sim;
    std::unique_ptr<CCommuManage> link;
    uint32_t drive = 0;
    Recorder rec;
};

// Builds by hand the reply to a read, so a test can send it from any socket at any moment. The
// payload is four zero bytes, the word count in 32 bits and then the words, low byte first:
// {0x600D} gives 00 00 00 00 01 00 00 00 0D 60, ten bytes.
std::vector<uint8_t> ReadReply(uint32_t id, const std::vector<uint16_t> &words)
{
    std::vector<uint8_t> payload = {0, 0, 0, 0};
    drivesim::PutLE32(payload, uint32_t(words.size()));
    for (uint16_t w : words)
        drivesim::PutLE16(payload, w);
    auto f = drivesim::UdpHead(3, 1, id, uint32_t(payload.size()));
    f.insert(f.end(), payload.begin(), payload.end());
    // Sealing comes last, when the head and the whole payload are in the frame.
    drivesim::SealUdpFrame(f);
    return f;
}

} // namespace

TEST_F(UdpLink, ReadsSixteenRegisters)
{
    Start("127.0.0.2", 6000, 6001);
    std::vector<uint16_t> values;
    // The values run from 0x1000 to 0x1FFF in steps of 0x111. No two are equal, so a reply shifted
    // by a register or put together in the wrong order fails the comparison.
    for (int i = 0; i < 16; ++i)
        values.push_back(uint16_t(0x1000 + i * 0x111));
    sim->Drive().Registers().Load(0x3000, values);
    tagTaskItem t = MakeTask(TASK_TYPE_ONCE_0, 0x1234, drive, 3, 0x3000, 16, &rec);
    // A negative value shows that Extra comes back in the completion with its sign intact.
    t.Extra = -5;
    ASSERT_TRUE(link->UserAddTask(t));
    ASSERT_TRUE(rec.WaitFor(1));
    Completion c = rec.All()[0];
    EXPECT_EQ(c.result, 0);
    EXPECT_EQ(c.data, values);
    EXPECT_EQ(c.id, 0x1234u);
    EXPECT_EQ(c.extra, -5);
    EXPECT_EQ(c.type, COMMU_TYPE_UDP);
    EXPECT_EQ(c.state, COMMU_STATE_CONNECTED);
    auto log = sim->Drive().Log();
    // A single log entry also proves that the good reply was taken at once and the request not
    // repeated.
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].id, 0x1234u);
    EXPECT_EQ(log[0].address, Ip("127.0.0.1"));
    EXPECT_TRUE(link->UserGetTaskIsAllEmpty());
}

TEST_F(UdpLink, WritesByEveryFunction)
{
    Start("127.0.0.2", 6002, 6003);
    // The first write's reply is held while the other two are queued, so
    // the order below is the queues' order and not how fast they came.
    sim->Drive().AddFault({FaultKind::Late, 1000, 1});
    // The time-out of 5000 outlasts the 1000 by which the first reply is late. With a shorter one
    // the write would be sent again and the log would hold more than three requests.
    tagTaskItem w6 = MakeTask(TASK_TYPE_ONCE_0, 1, drive, 6, 0x2000, 1, &rec, 5000);
    w6.Data[0] = 0xBEEF;
    tagTaskItem w7 = MakeTask(TASK_TYPE_ONCE_1, 2, drive, 7, 0x2100, 3, &rec);
    w7.Data[0] = 1;
    w7.Data[1] = 0xFFFF;
    w7.Data[2] = 0x8000;
    tagTaskItem f8 = MakeTask(TASK_TYPE_ONCE_0, 99, drive, 8, 77, 0, &rec);
    ASSERT_TRUE(link->UserAddTask(w6));
    // The first write must be on its way before the others are queued. Otherwise the function 8
    // task, in the same queue, and the function 7 task would not both be waiting when the link
    // picks its next one.
    ASSERT_TRUE(sim->Drive().WaitForRequests(1, 5s));
    ASSERT_TRUE(link->UserAddTask(w7));
    ASSERT_TRUE(link->UserAddTask(f8));
    ASSERT_TRUE(rec.WaitFor(3));
    for (const auto &c : rec.All())
        EXPECT_EQ(c.result, 0) << "function " << int(c.function);
    EXPECT_EQ(sim->Drive().Registers().Get(0x2000), 0xBEEF);
    EXPECT_EQ(sim->Drive().Registers().Get(0x2101), 0xFFFF);
    EXPECT_EQ(sim->Drive().Registers().Get(0x2102), 0x8000);
    // Function 8 carries the task's address; its id and register become 0.
    auto log = sim->Drive().Log();
    ASSERT_EQ(log.size(), 3u);
    // Queue 0 is served before queue 1.
    EXPECT_EQ(log[0].function, 6);
    EXPECT_EQ(log[1].function, 8);
    // The request shows the drive's address where the task had register 77, and id 0 where it had
    // 99.
    EXPECT_EQ(log[1].reg, drive);
    EXPECT_EQ(log[1].id, 0u);
    EXPECT_EQ(log[2].function, 7);

    // A write of several answered with function 6 is accepted.
    sim->Drive().SetReplyWriteAs6(true);
    // The recorder and the request log keep counting from the first part of the test, so this
    // write is completion 3 and request 4. A fifth request would mean that the function 6 reply
    // had been refused and the write retried.
    w7.TaskID = 3;
    ASSERT_TRUE(link->UserAddTask(w7));
    ASSERT_TRUE(rec.WaitFor(4));
    EXPECT_EQ(rec.All()[3].result, 0);
    EXPECT_EQ(sim->Drive().RequestCount(), 4u);
}

TEST_F(UdpLink, StatusByteFinishesWithoutRetry)
{
    Start("127.0.0.2", 6004, 6005);
    // The count of -1 keeps the fault on for every request, so a retry would meet the same status.
    // The one logged request therefore shows that a status from the drive ends the task at the
    // first reply, unlike the faults in the next test.
    sim->Drive().AddFault({FaultKind::Exception, 3, -1});
    tagTaskItem t = MakeTask(TASK_TYPE_ONCE_0, 1, drive, 6, 0x10, 1, &rec);
    ASSERT_TRUE(link->UserAddTask(t));
    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(rec.All()[0].result, 3);
    EXPECT_EQ(sim->Drive().RequestCount(), 1u);
}

TEST_F(UdpLink, FailuresAreRetriedUntilTriesRunOut)
{
    Start("127.0.0.2", 6006, 6007);
    // Only a bad CRC and a wrong count have results of their own. The other five faults end as a
    // time-out, just as if no reply had come.
    struct Case {
        FaultKind kind;
        uint8_t result;
    } cases[] = {
        {FaultKind::Silence, COMMU_RESULT_TIMEOUT},
        {FaultKind::BadCrc, COMMU_RESULT_CRC},
        {FaultKind::WrongCount, COMMU_RESULT_WRONG},
        {FaultKind::WrongId, COMMU_RESULT_TIMEOUT},
        {FaultKind::Short, COMMU_RESULT_TIMEOUT},
        {FaultKind::Oversized, COMMU_RESULT_TIMEOUT},
        {FaultKind::WrongFunction, COMMU_RESULT_TIMEOUT},
    };
    uint32_t id = 10;
    for (const Case &c : cases) {
        sim->Drive().ClearFaults();
        // Clearing the log also restarts the request count, so each case can expect exactly its
        // own three tries.
        sim->Drive().ClearLog();
        sim->Drive().AddFault({c.kind, 0, -1});
        // A recorder for each case keeps its single completion at index 0. The shared rec stays
        // empty for the last part of the test, which waits for its first completion.
        Recorder r;
        ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_ONCE_0, id++, drive, 3, 0, 4, &r, 150, 3)));
        ASSERT_TRUE(r.WaitFor(1)) << drivesim::FaultKindName(c.kind);
        EXPECT_EQ(r.All()[0].result, c.result) << drivesim::FaultKindName(c.kind);
        EXPECT_EQ(sim->Drive().RequestCount(), 3u) << drivesim::FaultKindName(c.kind);
    }
    // One bad CRC, then a good reply: the retry succeeds.
    sim->Drive().ClearFaults();
    sim->Drive().ClearLog();
    // The fault is used up by the first reply, so the second request gets a good one: two requests
    // out of the three allowed, and result 0.
    sim->Drive().AddFault({FaultKind::BadCrc, 0, 1});
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_ONCE_0, id++, drive, 3, 0, 4, &rec, 150, 3)));
    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(rec.All()[0].result, 0);
    EXPECT_EQ(sim->Drive().RequestCount(), 2u);
}

TEST_F(UdpLink, TimedOutTaskIsSentOncePerTimeOut)
{
    Start("127.0.0.2", 6008, 6009);
    sim->Drive().AddFault({FaultKind::Silence, 0, -1});
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 1, drive, 3, 0, 1, &rec, 200, 3)));
    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(rec.All()[0].result, COMMU_RESULT_TIMEOUT);
    // A resend that does not wait comes within a millisecond or two; half
    // the time-out leaves room for the drive's own delays under load.
    auto log = sim->Drive().Log();
    ASSERT_EQ(log.size(), 3u);
    for (int i = 1; i < 3; ++i)
        EXPECT_GE(log[i].time - log[i - 1].time, 100ms);
    // The last try has to wait out its time-out too. A link that gave up right after the third
    // send would pass the loop above but fail here.
    EXPECT_GE(rec.All()[0].time - log[2].time, 100ms);
}

TEST_F(UdpLink, RepliesFromAnotherAddressOrPortAreIgnored)
{
    Start("127.0.0.2", 6010, 6011);
    // This server has the right port but the wrong address; the socket below has the right address
    // but the wrong port. Together they show that the link checks both parts of the sender.
    drivesim::UdpServer other("127.0.0.3", 6010, 6011);
    ASSERT_TRUE(other.Start());
    // A socket on the drive's address but another port.
    int wrongPort = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(drive);
    sa.sin_port = htons(6012);
    ASSERT_EQ(::bind(wrongPort, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);

    // The drive stays silent, so the only replies are those sent by hand below. One try with a
    // time-out of 3000 leaves time for all three and rules out a second request.
    sim->Drive().AddFault({FaultKind::Silence, 0, -1});
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 5, drive, 3, 0, 1, &rec, 3000, 1)));
    // The replies may go out only once the request has arrived, because a reply with id 5 has no
    // task to answer before that.
    ASSERT_TRUE(sim->Drive().WaitForRequests(1, 5s));
    const uint32_t host = Ip("127.0.0.1");
    ASSERT_TRUE(other.SendRawData(host, ReadReply(5, {0x0BAD})));
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(host);
    to.sin_port = htons(6010);
    auto wrong = ReadReply(5, {0x0BAD});
    ASSERT_GT(::sendto(wrongPort, wrong.data(), wrong.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to), 0);
    // The good reply reaches the link's socket after the other two, and the
    // task takes only one: had the link taken either of them, it would show.
    ASSERT_TRUE(sim->SendRawData(host, ReadReply(5, {0x600D})));
    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(rec.All()[0].result, 0);
    EXPECT_EQ(rec.All()[0].data, std::vector<uint16_t>{0x600D});
    ::close(wrongPort);
}

TEST_F(UdpLink, OscilloscopeDatagramsReachTheCallback)
{
    Start("127.0.0.2", 6014, 6015);
    struct Seen {
        std::mutex lock;
        std::vector<std::tuple<uint32_t, uint16_t, uint16_t, uint32_t, uint16_t, uint16_t>> calls;
    } seen;
    // The callback is a plain function pointer, so the lambda captures nothing and reaches seen
    // through the user pointer. It records the last block, body[n - 1], and that block's sample
    // 63: with two blocks, channel 7 and 0x7777 show that the data was delivered to its end.
    link->UserSetOscilloCallBack(
        [](void *user, uint32_t sender, uint16_t n, uint16_t word, uint32_t packet, tagEthernetOscilloBody *body) {
            auto *s = static_cast<Seen *>(user);
            std::lock_guard<std::mutex> lock(s->lock);
            s->calls.emplace_back(sender, n, word, packet, body[n - 1].Channel, body[n - 1].Sample[63]);
            body[0].Sample[0] = 0;   // the blocks may be changed in place
        },
        &seen);
    const uint32_t host = Ip("127.0.0.1");
    std::vector<drivesim::OscilloBlock> blocks(2);
    blocks[0].channel = 1;
    blocks[1].channel = 7;
    blocks[1].samples[63] = 0x7777;
    // Malformed ones first: they must be dropped.
    auto bad = drivesim::OscilloDatagram(1, 0, blocks);
    // One byte short of what its two blocks need.
    bad.pop_back();
    ASSERT_TRUE(sim->SendRawOscillo(host, bad));
    // These 18 bytes can't hold even one block, which has at least 64 samples.
    std::vector<uint8_t> tiny(18, 0);
    tiny[2] = 10;
    tiny[3] = 2;
    tiny[12] = 2;
    ASSERT_TRUE(sim->SendRawOscillo(host, tiny));
    ASSERT_TRUE(sim->SendOscillo(host, 0xABCDEF01, 0x1234, blocks));
    // A second good one behind them: once it is seen, everything before it
    // on the socket has been dealt with.
    ASSERT_TRUE(sim->SendOscillo(host, 0xABCDEF02, 0x1234, blocks));
    ASSERT_TRUE(Eventually([&] {
        std::lock_guard<std::mutex> lock(seen.lock);
        return seen.calls.size() >= 2;
    }));
    // The callback is cleared before seen goes out of scope, since its user pointer leads to that
    // local object. The lock is taken only afterwards, so a call still running is not held up by
    // this thread.
    link->UserSetOscilloCallBack(nullptr, nullptr);
    std::lock_guard<std::mutex> lock(seen.lock);
    ASSERT_EQ(seen.calls.size(), 2u);
    EXPECT_EQ(seen.calls[0], std::make_tuple(drive, uint16_t(2), uint16_t(0x1234), 0xABCDEF01u, uint16_t(7),
                                             uint16_t(0x7777)));
    EXPECT_EQ(std::get<3>(seen.calls[1]), 0xABCDEF02u);
    EXPECT_EQ(link->UserGetTaskIsAllEmpty(), true);
}

TEST_F(UdpLink, SecondLinkOnTheSamePortFails)
{
    Start("127.0.0.2", 6016, 6017);
    // The second link shares only the data port and the third only the oscilloscope port, so a
    // clash on either one must be enough to fail the connect. On Linux, two UDP sockets that both
    // set SO_REUSEADDR could bind the same port, and the first link would then lose its replies.
    CCommuManage second(6016, 6018);
    EXPECT_FALSE(second.UserConnect());
    EXPECT_EQ(second.UserGetCommuState(), COMMU_STATE_DISCONNECTED);
    CCommuManage third(6019, 6017);
    EXPECT_FALSE(third.UserConnect());
    // The first link still works.
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 1, drive, 3, 0, 1, &rec)));
    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(rec.All()[0].result, 0);
}

TEST(UdpTransport, SecondConnectFailsAndStaysConnected)
{
    // Declared before udp, so it is still alive when udp, left connected at the end, is destroyed
    // and may report a last change.
    std::atomic<int> changes {0};
    CCommuEthernetUDP udp(6020, 6021, &changes,
                          [](void *u, enCommuType, enCommuState) { ++*static_cast<std::atomic<int> *>(u); }, nullptr,
                          nullptr);
    ASSERT_TRUE(udp.Connect());
    EXPECT_EQ(udp.GetCurCommuState(), COMMU_STATE_CONNECTED);
    EXPECT_EQ(changes.load(), 2);       // connecting, connected
    EXPECT_FALSE(udp.Connect());
    EXPECT_EQ(udp.GetCurCommuState(), COMMU_STATE_CONNECTED);
    EXPECT_EQ(udp.IsExist(6020, 6021), 1);
    // One matching port is not enough: IsExist wants both.
    EXPECT_EQ(udp.IsExist(6020, 6022), 0);
    EXPECT_EQ(udp.IsExist(6022, 6023), 0);
    udp.Disconnect();
    EXPECT_EQ(udp.GetCurCommuState(), COMMU_STATE_DISCONNECTED);
    // Only the disconnect was added to the two earlier changes, so the refused second Connect
    // reported nothing.
    EXPECT_EQ(changes.load(), 3);
    // The ports are free again.
    ASSERT_TRUE(udp.Connect());
}

TEST_F(UdpLink, DisconnectWakesBlockedReceivesAndReconnects)
{
    Start("127.0.0.2", 6022, 6023);
    // Each round binds the same two ports again at once, which works only if the disconnect has
    // really closed both sockets.
    for (int i = 0; i < 5; ++i) {
        link->UserDisconnect();
        EXPECT_EQ(link->UserGetCommuState(), COMMU_STATE_DISCONNECTED);
        ASSERT_TRUE(link->UserConnect());
    }
    // A task queued while disconnected waits and runs after the reconnect.
    link->UserDisconnect();
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 1, drive, 3, 0, 1, &rec)));
    EXPECT_EQ(link->UserGetCommuState(), COMMU_STATE_DISCONNECTED);
    EXPECT_EQ(link->UserGetTaskNum(0, int(drive)), 1);
    EXPECT_EQ(sim->Drive().RequestCount(), 0u);
    ASSERT_TRUE(link->UserConnect());
    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(rec.All()[0].result, 0);
}

TEST_F(UdpLink, StoppedFromAnotherThreadWhileCallbacksRun)
{
    Start("127.0.0.2", 6024, 6025);
    for (int round = 0; round < 5; ++round) {
        std::atomic<int> calls {0};
        // The hook runs inside the completion callback and refers to calls, a local of this round.
        // The link must therefore be gone, and the hook removed, before the round ends.
        rec.SetHook([&](const Completion &) {
            // What a drive's callback does: look itself up, post, queue more work.
            (void)g_CommuAction.GetMachine(&rec);
            ++calls;
            std::this_thread::sleep_for(1ms);
        });
        // Four cyclic tasks with a period of 1 keep callbacks coming almost without a gap, so the
        // reset below is likely to hit one in progress.
        for (uint32_t id = 0; id < 4; ++id)
            ASSERT_TRUE(link->UserAddTask(
                MakeTask(TASK_TYPE_CYCLE_2, id, drive, 3, id, 2, &rec, 500, 3, 1)));
        ASSERT_TRUE(Eventually([&] { return calls.load() >= 20; }));
        link.reset();       // joins every thread while callbacks keep coming
        rec.SetHook(nullptr);
        // The new link takes the same ports, so the old one must have released them by the time
        // its destructor returned.
        link = std::make_unique<CCommuManage>(uint16_t(6024), uint16_t(6025));
        ASSERT_TRUE(link->UserConnect());
    }
}

TEST_F(UdpLink, ThreadsSleepWhileNothingIsDue)
{
    Start("127.0.0.2", 6026, 6027);
    // A cyclic read with a minute's period: after its first reply nothing is
    // due for a minute, and no thread of the link may wake meanwhile.
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_CYCLE_2, 1, drive, 3, 0, 1, &rec, 500, 3, 60000)));
    ASSERT_TRUE(rec.WaitFor(1));
    const std::vector<std::string> threads = {"link manage", "link send", "link receive", "link oscillo"};
    const auto settled = SettledThreadSwitches(threads);
    // Every name must have been found. Two empty lists would compare equal below and prove
    // nothing.
    ASSERT_EQ(settled.size(), threads.size());
    std::this_thread::sleep_for(500ms);
    EXPECT_EQ(ThreadSwitches(threads), settled);
    EXPECT_EQ(sim->Drive().RequestCount(), 1u);
}

TEST(TcpLink, FollowsTheConnection)
{
    // Nothing listens: the connect fails and the link reports disconnected.
    CCommuManage refused(Ip("127.0.0.2"), 6030, 0);
    // UserConnect succeeds although nobody listens: for TCP it only starts the attempt, and the
    // outcome shows later in the state.
    ASSERT_TRUE(refused.UserConnect());
    EXPECT_TRUE(Eventually([&] { return refused.UserGetCommuState() == COMMU_STATE_DISCONNECTED; }));

    int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(Ip("127.0.0.2"));
    sa.sin_port = htons(6031);
    int one = 1;
    // Set before bind, so that a connection from an earlier run still in TIME_WAIT doesn't block
    // the port.
    setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr *>(&sa), sizeof sa), 0);
    ASSERT_EQ(::listen(listener, 1), 0);
    {
        CCommuManage tcp(Ip("127.0.0.2"), 6031, 0);
        EXPECT_EQ(tcp.UserGetCommuType(), COMMU_TYPE_TCP);
        ASSERT_TRUE(tcp.UserConnect());
        // The link gets connected before accept is called, because the kernel completes the
        // handshake for a listening socket by itself.
        ASSERT_TRUE(Eventually([&] { return tcp.UserGetCommuState() == COMMU_STATE_CONNECTED; }));
        // It carries nothing: a task ends by its time-out.
        Recorder rec;
        ASSERT_TRUE(tcp.UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 1, 0, 42, 0, 1, &rec, 100, 2)));
        ASSERT_TRUE(rec.WaitFor(1));
        EXPECT_EQ(rec.All()[0].result, COMMU_RESULT_TIMEOUT);
        int peer = ::accept(listener, nullptr, nullptr);
        ASSERT_GE(peer, 0);
        const char junk[] = "ignored";
        // Unrequested bytes come first and then the close; the link has to notice the close in
        // spite of them.
        ASSERT_GT(::send(peer, junk, sizeof junk, 0), 0);
        ::close(peer);
        EXPECT_TRUE(Eventually([&] { return tcp.UserGetCommuState() == COMMU_STATE_DISCONNECTED; }));
    }
    ::close(listener);
}
