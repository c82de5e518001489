// DriveLink's Modbus RTU against a slave built on libmodbus.
#include "LibmodbusSlave.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

using namespace dltest;

namespace {

// Each test gets its own slave at station 7 and a serial link to it. If a fatal assertion in SetUp
// fails, googletest skips the test body but still runs TearDown, possibly with link still null.
class Libmodbus : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(slave.Start());
        // Each register holds a value that gives away its offset: 0x110 is r = 16 and reads
        // 0xA010, so a shifted reply shows up.
        for (int r = 0; r < 100; ++r)
            slave.Set(0x100 + r, uint16_t(0xA000 + r));
        // Port 6 must map to the slave's path before the link connects, since the link is given
        // only the port number.
        ASSERT_TRUE(SetComPortPath(6, slave.Path()));
        tagSerialInfo info;
        info.ComPort = 6;
        info.BaudRate = 115200;
        link = std::make_unique<CCommuManage>(info);
        ASSERT_TRUE(link->UserConnect());
    }

    void TearDown() override
    {
        // Tasks hold a pointer to rec, which is declared after link and so destroyed before it;
        // the link therefore has to go first, here.
        link.reset();
        slave.Stop();
        SetComPortPath(6, "");
    }

    LibmodbusSlave slave {7, 0x100, 100};
    std::unique_ptr<CCommuManage> link;
    Recorder rec;
};

} // namespace

TEST_F(Libmodbus, ReadsWritesAndExceptions)
{
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 1, 7, 3, 0x110, 16, &rec)));
    tagTaskItem w6 = MakeTask(TASK_TYPE_ONCE_0, 2, 7, 6, 0x101, 1, &rec);
    w6.Data[0] = 0x00FF;
    ASSERT_TRUE(link->UserAddTask(w6));
    tagTaskItem w16 = MakeTask(TASK_TYPE_ONCE_0, 3, 7, 16, 0x120, 4, &rec);
    w16.Data[0] = 0x0000;
    w16.Data[1] = 0xFFFF;
    w16.Data[2] = 0x1311;     // flow-control characters must pass
    w16.Data[3] = 0x0D0A;
    ASSERT_TRUE(link->UserAddTask(w16));
    // Outside the slave's registers: exception 2, illegal data address.
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 4, 7, 3, 0x500, 2, &rec)));
    tagTaskItem bad = MakeTask(TASK_TYPE_ONCE_0, 5, 7, 6, 0x900, 1, &rec);
    ASSERT_TRUE(link->UserAddTask(bad));
    // Another station: libmodbus stays silent, the task times out.
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 6, 8, 3, 0x100, 1, &rec, 200, 2)));
    ASSERT_TRUE(rec.WaitFor(6, 20s));
    auto done = rec.All();
    // Fatal, because the checks below index done[0] to done[5]; they also expect completions in
    // the order the tasks were added.
    ASSERT_EQ(done.size(), 6u);
    EXPECT_EQ(done[0].result, 0);
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(done[0].data[size_t(i)], uint16_t(0xA010 + i));
    EXPECT_EQ(done[1].result, 0);
    EXPECT_EQ(slave.Get(0x101), 0x00FF);
    EXPECT_EQ(done[2].result, 0);
    EXPECT_EQ(slave.Get(0x121), 0xFFFF);
    EXPECT_EQ(slave.Get(0x122), 0x1311);
    EXPECT_EQ(slave.Get(0x123), 0x0D0A);
    EXPECT_EQ(done[3].result, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
    EXPECT_EQ(done[4].result, MODBUS_EXCEPTION_ILLEGAL_DATA_ADDRESS);
    EXPECT_EQ(done[5].result, COMMU_RESULT_TIMEOUT);
}

TEST_F(Libmodbus, CyclicPollingKeepsUp)
{
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_CYCLE_2, 1, 7, 3, 0x100, 8, &rec, 500, 3, 10)));
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_CYCLE_3, 2, 7, 3, 0x108, 8, &rec, 500, 3, 10)));
    // Counts completions of both tasks together, not 40 of each.
    ASSERT_TRUE(rec.WaitFor(40, 20s));
    for (const auto &c : rec.All())
        EXPECT_EQ(c.result, 0);
}
