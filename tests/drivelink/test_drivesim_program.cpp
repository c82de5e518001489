// The drivesim program as a subprocess: UDP on 127.0.0.17 (ports 6130-6149) and a pseudo-terminal.
#include "DrivesimProcess.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <sys/wait.h>

using namespace dltest;

// Runs the simulator as a child process and reads the same registers from it over UDP and then
// over its pseudo-terminal. A second test starts it with a malformed option. Both end with Stop
// and check the exit status.
TEST(DrivesimProgram, ServesUdpAndSerialDrives)
{
    DrivesimProcess sim({"--udp", "127.0.0.17:6130:6131", "--station", "3", "--reg", "0x10=11,22,0xFFFF",
                         "--fault", "exception:4:1"});
    ASSERT_TRUE(sim.Ready());
    ASSERT_FALSE(sim.Pty().empty());

    CCommuManage udp(6130, 6131);
    ASSERT_TRUE(udp.UserConnect());
    Recorder rec;
    // The first request meets the injected exception, the second is answered.
    ASSERT_TRUE(udp.UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 1, Ip("127.0.0.17"), 3, 0x10, 3, &rec)));
    ASSERT_TRUE(udp.UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 2, Ip("127.0.0.17"), 3, 0x10, 3, &rec)));
    ASSERT_TRUE(rec.WaitFor(2));
    // A queue sends in order, so the completions arrive in the order in which the tasks were
    // added.
    EXPECT_EQ(rec.All()[0].result, 4);
    EXPECT_EQ(rec.All()[1].result, 0);
    EXPECT_EQ(rec.All()[1].data, (std::vector<uint16_t> {11, 22, 0xFFFF}));

    ASSERT_TRUE(SetComPortPath(2, sim.Pty()));
    tagSerialInfo info;
    info.ComPort = 2;
    CCommuManage serial(info);
    ASSERT_TRUE(serial.UserConnect());
    // On a serial link the address is the station number, here 3, not an IP address.
    ASSERT_TRUE(serial.UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 1, 3, 3, 0x10, 3, &rec)));
    ASSERT_TRUE(serial.UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 2, 3, 3, 0x10, 3, &rec)));
    ASSERT_TRUE(rec.WaitFor(4));
    // The recorder is shared, so serial results start at index 2. The serial drive raises the
    // injected exception once more.
    EXPECT_EQ(rec.All()[2].result, 4);
    EXPECT_EQ(rec.All()[3].result, 0);
    EXPECT_EQ(rec.All()[3].data, (std::vector<uint16_t> {11, 22, 0xFFFF}));
    serial.UserDisconnect();
    udp.UserDisconnect();
    // The port mapping is not part of the link object, so it is cleared separately.
    SetComPortPath(2, "");

    int status = sim.Stop();
    // WEXITSTATUS means something only after a normal exit.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(DrivesimProgram, RefusesBadArguments)
{
    DrivesimProcess sim({"--fault", "nonsense"});
    EXPECT_FALSE(sim.Ready());
    int status = sim.Stop();
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 2);
}
