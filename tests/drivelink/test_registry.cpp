// The link registry: shared links, reference counts, registered users.
// Simulated drives on 127.0.0.13-16, ports 6090-6129; serial lines on pseudo-terminals.
#include "TestSupport.h"
#include "drivesim.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <unistd.h>

using namespace dltest;

namespace {

tagSerialInfo Line(int port, int baud = 19200)
{
    tagSerialInfo info;
    info.ComPort = port;
    info.BaudRate = baud;
    return info;
}

class Registry : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(line.Start());
        line.AddDrive(1);
        ASSERT_TRUE(SetComPortPath(1, line.SlavePath()));
    }

    void TearDown() override { SetComPortPath(1, ""); }

    drivesim::ModbusServer line;
    int userA = 0, userB = 0, userC = 0;
};

} // namespace

TEST_F(Registry, SerialLinkIsSharedWithTheSameSettingsOnly)
{
    CCommuManage *a = g_CommuAction.GetSerialManager(Line(1), &userA);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->UserGetCommuState(), COMMU_STATE_CONNECTED);
    CCommuManage *b = g_CommuAction.GetSerialManager(Line(1), &userB);
    EXPECT_EQ(a, b);
    ASSERT_NE(g_CommuAction.GetManagerInfo(a), nullptr);
    EXPECT_EQ(g_CommuAction.GetManagerInfo(a)->nCount.load(), 2);

    // Another baud on the same port: refused, the running link untouched, the user registered.
    EXPECT_EQ(g_CommuAction.GetSerialManager(Line(1, 9600), &userC), nullptr);
    EXPECT_EQ(g_CommuAction.GetMachine(&userC), &userC);
    EXPECT_EQ(g_CommuAction.GetManagerInfo(a)->nCount.load(), 2);
    Recorder rec;
    ASSERT_TRUE(a->UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 1, 1, 3, 0, 1, &rec)));
    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(rec.All()[0].result, 0);

    g_CommuAction.RemoveManager(a, &userA);
    EXPECT_EQ(g_CommuAction.GetMachine(&userA), nullptr);
    EXPECT_EQ(g_CommuAction.GetMachine(&userB), &userB);
    ASSERT_NE(g_CommuAction.GetManagerInfo(a), nullptr);
    EXPECT_EQ(g_CommuAction.GetManagerInfo(a)->nCount.load(), 1);
    EXPECT_EQ(a->UserGetCommuState(), COMMU_STATE_CONNECTED);
    g_CommuAction.RemoveManager(a, &userB);
    EXPECT_EQ(g_CommuAction.GetManagerInfo(a), nullptr);
    EXPECT_EQ(g_CommuAction.GetMachine(&userB), nullptr);
    // Removing an unknown manager only unregisters the user.
    g_CommuAction.RemoveManager(a, &userC);
    EXPECT_EQ(g_CommuAction.GetMachine(&userC), nullptr);

    // The line is free again for other settings.
    CCommuManage *c = g_CommuAction.GetSerialManager(Line(1, 9600), &userC);
    ASSERT_NE(c, nullptr);
    g_CommuAction.RemoveManager(c, &userC);
}

// A serial port whose adapter is not plugged in yet: whoever asks for a
// link is refused as before, a user that waits for the device gets one, off
// line, which the line's other users share, and which opens once the device
// is at the port's path; a path that is no device is refused either way.
TEST_F(Registry, ASerialLinkWaitsForAMissingDeviceOnlyWhenAskedTo)
{
    char pattern[] = "/tmp/dd_registry_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    const std::filesystem::path dir = pattern;
    const std::filesystem::path path = dir / "ttyDrive";
    ASSERT_TRUE(SetComPortPath(4, path.string()));
    EXPECT_EQ(g_CommuAction.GetSerialManager(Line(4), &userA), nullptr);
    g_CommuAction.RemoveManager(nullptr, &userA);

    CCommuManage *a = g_CommuAction.GetSerialManagerAwaitingDevice(Line(4), &userA);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->UserGetCommuState(), COMMU_STATE_DISCONNECTED);
    EXPECT_EQ(g_CommuAction.GetMachine(&userA), &userA);
    // Its requests time out as on a silent line.
    Recorder rec;
    ASSERT_TRUE(a->UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 1, 1, 3, 0, 1, &rec, 100, 2)));
    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(rec.All()[0].result, COMMU_RESULT_TIMEOUT);
    EXPECT_FALSE(a->UserReopenLostLine());
    // Shared with the same line settings only.
    EXPECT_EQ(g_CommuAction.GetSerialManager(Line(4), &userB), a);
    EXPECT_EQ(g_CommuAction.GetSerialManagerAwaitingDevice(Line(4, 9600), &userC), nullptr);
    g_CommuAction.RemoveManager(nullptr, &userC);
    EXPECT_EQ(g_CommuAction.GetManagerInfo(a)->nCount.load(), 2);
    EXPECT_EQ(a->UserGetCommuState(), COMMU_STATE_DISCONNECTED);

    // The device appears: a user joining the line opens it.
    ASSERT_EQ(::symlink(line.SlavePath().c_str(), path.c_str()), 0);
    EXPECT_EQ(g_CommuAction.GetSerialManagerAwaitingDevice(Line(4), &userC), a);
    EXPECT_EQ(a->UserGetCommuState(), COMMU_STATE_CONNECTED);
    ASSERT_TRUE(a->UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 2, 1, 3, 0, 1, &rec, 500, 3)));
    ASSERT_TRUE(rec.WaitFor(2));
    EXPECT_EQ(rec.All()[1].result, 0);
    for (int *user : {&userA, &userB, &userC})
        g_CommuAction.RemoveManager(a, user);
    EXPECT_EQ(g_CommuAction.GetManagerInfo(a), nullptr);

    // A path that is there but is no serial device waits for nothing.
    for (const std::string &notADevice : {dir.string(), std::string("/dev/null")}) {
        ASSERT_TRUE(SetComPortPath(4, notADevice));
        EXPECT_EQ(g_CommuAction.GetSerialManagerAwaitingDevice(Line(4), &userA), nullptr) << notADevice;
        EXPECT_EQ(g_CommuAction.GetMachine(&userA), nullptr);
    }
    SetComPortPath(4, "");
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
}

TEST_F(Registry, UdpLinkPerPortPair)
{
    CCommuManage *a = g_CommuAction.GetEthernetUDPManager(6090, 6091, &userA);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(g_CommuAction.GetEthernetUDPManager(6090, 6091, &userB), a);
    EXPECT_EQ(g_CommuAction.GetManagerInfo(a)->nCount.load(), 2);
    // Shares one port with the running link: the bind fails, the user is unregistered.
    EXPECT_EQ(g_CommuAction.GetEthernetUDPManager(6090, 6092, &userC), nullptr);
    EXPECT_EQ(g_CommuAction.GetMachine(&userC), nullptr);
    EXPECT_EQ(g_CommuAction.GetManagerInfo(a)->nCount.load(), 2);
    g_CommuAction.RemoveManager(a, &userA);
    g_CommuAction.RemoveManager(a, &userB);
    EXPECT_EQ(g_CommuAction.GetManagerInfo(a), nullptr);
    // No user: nothing is registered.
    CCommuManage *d = g_CommuAction.GetEthernetUDPManager(6090, 6091, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(g_CommuAction.GetMachine(nullptr), nullptr);
    g_CommuAction.RemoveManager(d, nullptr);
}

TEST_F(Registry, ModifyTaskReachesOnlyLinksOfItsKind)
{
    drivesim::UdpServer sim("127.0.0.13", 6094, 6095);
    ASSERT_TRUE(sim.Start());
    CCommuManage *udp = g_CommuAction.GetEthernetUDPManager(6094, 6095, &userA);
    CCommuManage *serial = g_CommuAction.GetSerialManager(Line(1), &userB);
    ASSERT_NE(udp, nullptr);
    ASSERT_NE(serial, nullptr);
    ASSERT_TRUE(udp->UserAddTask(MakeTask(TASK_TYPE_CYCLE_2, 1, sim.Address(), 3, 0, 1, nullptr, 500, 3, 20)));
    ASSERT_TRUE(serial->UserAddTask(MakeTask(TASK_TYPE_CYCLE_2, 1, 1, 3, 0, 1, nullptr, 500, 3, 20)));
    ASSERT_TRUE(sim.Drive().WaitForRequests(2, 10s));
    ASSERT_TRUE(line.FindDrive(1)->WaitForRequests(2, 10s));

    tagUserAction suspend {};
    suspend.Scope = 0;
    suspend.What = 0;
    // The cyclic tasks read register 0; a read of 0x10 sent behind a request
    // in flight ends after it, so the counts that follow are settled.
    auto cyclic = [](const drivesim::SimDrive &d) { return RequestsOf(d.Log(), 0); };
    drivesim::SimDrive &station = *line.FindDrive(1);
    g_CommuAction.ModifyTask(suspend, TASK_STATE_SUSPEND, 0);
    ASSERT_TRUE(SendBehind(*udp, TASK_TYPE_ONCE_0, sim.Address(), 0x10));
    const size_t udpCount = cyclic(sim.Drive());
    const size_t serialCount = cyclic(station);
    ASSERT_TRUE(Eventually([&] { return cyclic(station) >= serialCount + 3; }));
    ASSERT_TRUE(SendBehind(*udp, TASK_TYPE_ONCE_0, sim.Address(), 0x10));
    EXPECT_EQ(cyclic(sim.Drive()), udpCount);

    // Suspending the serial links leaves the UDP links alone.
    g_CommuAction.ModifyTask(suspend, TASK_STATE_SUSPEND, 1);
    ASSERT_TRUE(SendBehind(*serial, TASK_TYPE_ONCE_0, 1, 0x10));
    const size_t serialStopped = cyclic(station);
    g_CommuAction.ModifyTask(suspend, TASK_STATE_READY, 0);
    ASSERT_TRUE(Eventually([&] { return cyclic(sim.Drive()) >= udpCount + 3; }));
    ASSERT_TRUE(SendBehind(*serial, TASK_TYPE_ONCE_0, 1, 0x10));
    EXPECT_EQ(cyclic(station), serialStopped);

    g_CommuAction.RemoveManager(udp, &userA);
    g_CommuAction.RemoveManager(serial, &userB);
}

TEST_F(Registry, CallbacksSeeWhetherTheirUserIsRegistered)
{
    drivesim::UdpServer sim("127.0.0.14", 6096, 6097);
    ASSERT_TRUE(sim.Start());
    struct User {
        std::atomic<int> alive {0}, gone {0};
    } user;
    CCommuManage *udp = g_CommuAction.GetEthernetUDPManager(6096, 6097, &user);
    ASSERT_NE(udp, nullptr);
    auto cb = [](void *u, uint32_t, uint32_t, uint8_t, uint32_t, uint32_t, uint16_t *, int32_t, enCommuType,
                 enCommuState, uint8_t) {
        auto *self = static_cast<User *>(u);
        if (g_CommuAction.GetMachine(u) && g_CommuAction.GetManagerInfo(nullptr) == nullptr)
            ++self->alive;
        else
            ++self->gone;
    };
    tagTaskItem t = MakeTask(TASK_TYPE_CYCLE_2, 1, sim.Address(), 3, 0, 1, nullptr, 500, 3, 5);
    t.pCallback = cb;
    t.pUser = &user;
    ASSERT_TRUE(udp->UserAddTask(t));
    ASSERT_TRUE(Eventually([&] { return user.alive.load() >= 3; }));
    // The user-interface thread removes the link while callbacks keep arriving.
    g_CommuAction.RemoveManager(udp, &user);
    EXPECT_EQ(g_CommuAction.GetMachine(&user), nullptr);
    EXPECT_EQ(user.gone.load(), 0);
}
