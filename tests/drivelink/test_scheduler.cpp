// The task scheduler: validation, merge rules, modification, timing. Simulated
// drives on 127.0.0.7-12, ports 6040-6089.
#include "CTaskQueue.h"
#include "TestSupport.h"
#include "drivesim.h"

#include <gtest/gtest.h>

using namespace dltest;
using drivesim::Fault;
using drivesim::FaultKind;

namespace {

// Reaches the scheduler's clock, which tests move to just before midnight.
class ClockManage : public CCommuManage {
public:
    using CCommuManage::CCommuManage;
    static uint32_t Now() { return SchedulerNow(); }
    static void Shift(int64_t ms) { ShiftSchedulerClock(ms); }

    // White-box access for the queue operations that have no public face.
    tagTaskItem &Front(int q) { return m_TaskList[q]->Front()->Item; }
    void SetInFlight(const tagTaskItem &t) { m_CurTask = t; }
    void Update(enTaskState s) { UpdateCurrentTask(s); }
};

tagUserAction Action(int scope, int what, uint32_t address = 0, uint32_t first = 0, uint32_t last = 0, int list = 0)
{
    tagUserAction a {};
    a.Scope = scope;
    a.What = what;
    a.Address = address;
    a.FirstID = first;
    a.LastID = last;
    a.TaskType = list;
    return a;
}

class Scheduler : public ::testing::Test {
protected:
    void SetUp() override
    {
        sim = std::make_unique<drivesim::UdpServer>("127.0.0.7", port, uint16_t(port + 1));
        ASSERT_TRUE(sim->Start());
        link = std::make_unique<ClockManage>(port, uint16_t(port + 1));
        drive = sim->Address();
    }

    void TearDown() override
    {
        link.reset();
        sim.reset();
        port = uint16_t(port + 2);
    }

    void Connect() { ASSERT_TRUE(link->UserConnect()); }

    size_t Sent(uint32_t reg) { return RequestsOf(sim->Drive().Log(), reg); }
    bool WaitSent(uint32_t reg, size_t n) { return Eventually([&] { return Sent(reg) >= n; }); }

    // A ready cyclic task reading reg in the given queue, sent three times and
    // then removed. The queue gives its front place to each of its tasks in
    // turn, so a task there that must not go out had as many chances to: the
    // check that something is not sent, without waiting a fixed time.
    void RunBeside(enTaskType list, uint32_t reg)
    {
        const uint32_t id = 0xB0000000u + reg;
        const int before = link->UserGetTaskNum(list, int(drive));
        ASSERT_TRUE(link->UserAddTask(MakeTask(list, id, drive, 3, reg, 1, nullptr, 500, 3, 20)));
        ASSERT_TRUE(WaitSent(reg, Sent(reg) + 3));
        ASSERT_TRUE(link->UserModifyTask(Action(3, 0, drive, id), TASK_STATE_REMOVE));
        ASSERT_TRUE(Eventually([&] { return link->UserGetTaskNum(list, int(drive)) == before; }));
    }

    static uint16_t port;
    std::unique_ptr<drivesim::UdpServer> sim;
    std::unique_ptr<ClockManage> link;
    uint32_t drive = 0;
    Recorder rec;
};

uint16_t Scheduler::port = 6040;

} // namespace

TEST_F(Scheduler, AddTaskValidation)
{
    CCommuManage serial {tagSerialInfo()};
    struct Case {
        const char *name;
        CCommuManage *link;
        tagTaskItem task;
        bool ok;
    };
    auto t = [&](enTaskType list, uint8_t fn, uint32_t count, uint16_t period = 0) {
        return MakeTask(list, 1, drive, fn, 0, count, nullptr, 500, 3, period);
    };
    tagTaskItem badQueue = t(TASK_TYPE_ONCE_0, 3, 1);
    badQueue.TaskType = enTaskType(4);
    tagTaskItem negQueue = t(TASK_TYPE_ONCE_0, 3, 1);
    negQueue.TaskType = enTaskType(-1);
    tagTaskItem busy = t(TASK_TYPE_ONCE_0, 3, 1);
    busy.TaskState = TASK_STATE_WAIT;
    tagTaskItem sent = t(TASK_TYPE_ONCE_0, 3, 1);
    sent.LastSendTime = 5;
    tagTaskItem noTimeout = t(TASK_TYPE_ONCE_0, 3, 1);
    noTimeout.TimeOut = 0;
    tagTaskItem noTries = t(TASK_TYPE_ONCE_0, 3, 1);
    noTries.TryTimes = 0;
    Case cases[] = {
        {"queue 4", link.get(), badQueue, false},
        {"queue -1", link.get(), negQueue, false},
        {"cyclic period 0", link.get(), t(TASK_TYPE_CYCLE_2, 3, 1, 0), false},
        {"one-shot period 5000", link.get(), t(TASK_TYPE_ONCE_0, 3, 1, 5000), true},
        {"state not 0", link.get(), busy, false},
        {"already sent", link.get(), sent, false},
        {"time-out 0", link.get(), noTimeout, false},
        {"tries 0", link.get(), noTries, false},
        {"udp read 100", link.get(), t(TASK_TYPE_ONCE_1, 3, 100), true},
        {"udp read 101", link.get(), t(TASK_TYPE_ONCE_1, 3, 101), false},
        {"udp write several 100", link.get(), t(TASK_TYPE_ONCE_1, 7, 100), true},
        {"udp write one count 2", link.get(), t(TASK_TYPE_ONCE_1, 6, 2), false},
        {"udp function 16", link.get(), t(TASK_TYPE_ONCE_1, 16, 2), false},
        {"udp function 4", link.get(), t(TASK_TYPE_ONCE_1, 4, 2), false},
        {"serial read 16", &serial, t(TASK_TYPE_ONCE_0, 3, 16), true},
        {"serial read 17", &serial, t(TASK_TYPE_ONCE_0, 3, 17), false},
        {"serial write one count 2", &serial, t(TASK_TYPE_ONCE_0, 6, 2), false},
        {"serial function 7", &serial, t(TASK_TYPE_ONCE_0, 7, 2), false},
        {"serial function 16 of 16", &serial, t(TASK_TYPE_ONCE_0, 16, 16), true},
    };
    uint32_t id = 100;
    for (Case &c : cases) {
        c.task.TaskID = id++;
        EXPECT_EQ(c.link->UserAddTask(c.task), c.ok) << c.name;
    }
    EXPECT_EQ(link->UserGetTaskNum(0, int(drive)), 1);
    EXPECT_EQ(link->UserGetTaskNum(1, int(drive)), 2);
    EXPECT_EQ(link->UserGetTaskNum(4, int(drive)), 0);
    EXPECT_EQ(link->UserGetTaskNum(-1, int(drive)), 0);
    EXPECT_EQ(serial.UserGetTaskNum(0, int(drive)), 2);
}

TEST_F(Scheduler, OneShotPeriodIsIgnored)
{
    Connect();
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 1, drive, 3, 0, 1, &rec, 500, 3, 5000)));
    ASSERT_TRUE(rec.WaitFor(1));
    // Once the queue is empty nothing is left to send again.
    EXPECT_TRUE(Eventually([&] { return link->UserGetTaskIsAllEmpty(); }));
    EXPECT_EQ(sim->Drive().RequestCount(), 1u);
}

TEST_F(Scheduler, FunctionEightTasksOfOneAddressAreOne)
{
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 1, drive, 8, 5, 0, nullptr)));
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 2, drive, 8, 6, 0, nullptr)));
    EXPECT_EQ(link->UserGetTaskNum(0, int(drive)), 1);
}

TEST_F(Scheduler, AddingASuspendedCyclicTaskResumesItAndKeepsItsData)
{
    tagTaskItem t = MakeTask(TASK_TYPE_CYCLE_2, 9, drive, 3, 0x100, 1, &rec, 500, 3, 50);
    ASSERT_TRUE(link->UserAddTask(t));
    ASSERT_TRUE(link->UserModifyTask(Action(3, 0, drive, 9), TASK_STATE_SUSPEND));
    Connect();
    RunBeside(TASK_TYPE_CYCLE_2, 0x300);
    EXPECT_EQ(Sent(0x100), 0u);
    tagTaskItem other = t;
    other.Register = 0x200;
    other.Period = 5000;
    ASSERT_TRUE(link->UserAddTask(other));
    EXPECT_EQ(link->UserGetTaskNum(2, int(drive)), 1);
    ASSERT_TRUE(WaitSent(0x100, 3));
    EXPECT_EQ(Sent(0x200), 0u);
}

TEST_F(Scheduler, UnsentWriteTakesTheNewerRequest)
{
    Recorder older, newer;
    tagTaskItem a = MakeTask(TASK_TYPE_ONCE_0, 4, drive, 6, 0x10, 1, &older);
    a.Data[0] = 1;
    a.Extra = 1;
    tagTaskItem b = MakeTask(TASK_TYPE_ONCE_0, 4, drive, 6, 0x11, 1, &newer);
    b.Data[0] = 2;
    b.Extra = 2;
    ASSERT_TRUE(link->UserAddTask(a));
    ASSERT_TRUE(link->UserAddTask(b));
    EXPECT_EQ(link->UserGetTaskNum(0, int(drive)), 1);
    Connect();
    ASSERT_TRUE(newer.WaitFor(1));
    ASSERT_TRUE(SendBehind(*link, TASK_TYPE_ONCE_0, drive, 0x12));
    EXPECT_EQ(older.Count(), 0u);
    EXPECT_EQ(newer.All()[0].extra, 2);
    auto log = sim->Drive().Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].reg, 0x11u);
    EXPECT_EQ(log[0].data, std::vector<uint16_t>{2});
    EXPECT_EQ(log[1].reg, 0x12u);
}

TEST_F(Scheduler, WriteInFlightGetsTheNewerWriteQueuedBehind)
{
    Connect();
    sim->Drive().AddFault({FaultKind::Late, 300, 1});
    Recorder first, second;
    tagTaskItem a = MakeTask(TASK_TYPE_ONCE_0, 4, drive, 6, 0x10, 1, &first, 2000);
    a.Data[0] = 1;
    tagTaskItem b = a;
    b.pUser = &second;
    b.Data[0] = 2;
    ASSERT_TRUE(link->UserAddTask(a));
    ASSERT_TRUE(sim->Drive().WaitForRequests(1, 5s));
    ASSERT_TRUE(link->UserAddTask(b));
    ASSERT_TRUE(first.WaitFor(1));
    ASSERT_TRUE(second.WaitFor(1));
    EXPECT_EQ(first.All()[0].result, 0);
    EXPECT_EQ(second.All()[0].result, 0);
    auto log = sim->Drive().Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].data, std::vector<uint16_t>{2});
    EXPECT_EQ(sim->Drive().Registers().Get(0x10), 2);
}

TEST_F(Scheduler, ModifyTaskRules)
{
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 1, drive, 3, 0, 1, &rec)));
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_CYCLE_3, 10, drive, 3, 0, 1, nullptr, 500, 3, 100)));
    struct Case {
        const char *name;
        tagUserAction action;
        unsigned value;
        bool ok;
    } cases[] = {
        {"what 4", Action(0, 4), 1, false},
        {"state 3", Action(0, 0), 3, false},
        {"period 0", Action(0, 1), 0, false},
        {"time-out 0", Action(0, 2), 0, false},
        {"tries 0", Action(0, 3), 0, false},
        {"tries 256", Action(0, 3), 256, false},
        {"tries 255", Action(2, 3, drive), 255, true},
        {"scope 5", Action(5, 1), 10, false},
        {"scope 4 backwards", Action(4, 1, drive, 10, 5), 10, false},
        {"scope 4", Action(4, 1, drive, 5, 10), 100, true},
        {"no match", Action(2, 1, drive + 1), 10, true},
        {"suspend one-shot", Action(1, 0, drive, 0, 0, 0), 1, true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(link->UserModifyTask(c.action, uint16_t(c.value)), c.ok) << c.name;
    // Suspend is not applied to one-shot tasks: the read still runs.
    ASSERT_TRUE(link->UserModifyTask(Action(0, 0), TASK_STATE_SUSPEND));
    Connect();
    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(rec.All()[0].result, 0);
    // The cyclic one stayed suspended.
    RunBeside(TASK_TYPE_CYCLE_3, 0x40);
    EXPECT_EQ(Sent(0), 1u);
    ASSERT_TRUE(link->UserModifyTask(Action(3, 0, drive, 10), TASK_STATE_READY));
    ASSERT_TRUE(WaitSent(0, 3));
    // Removal: the task leaves its queue.
    ASSERT_TRUE(link->UserModifyTask(Action(2, 0, drive), TASK_STATE_REMOVE));
    EXPECT_TRUE(Eventually([&] { return link->UserGetTaskIsAllEmpty(); }));
}

TEST_F(Scheduler, CyclicPeriodCountsFromThePreviousSend)
{
    Connect();
    // The first reply comes a second late, and meanwhile the scheduler's
    // clock moves on a minute. Counted from the send, the 30 s period is then
    // over and the task goes out again at once; counted from the reply, it
    // would wait another 30 s. The 65 s time-out keeps the late reply good.
    sim->Drive().AddFault({FaultKind::Late, 1000, 1});
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_CYCLE_2, 1, drive, 3, 0, 1, &rec, 65000, 3, 30000)));
    ASSERT_TRUE(sim->Drive().WaitForRequests(1, 10s));
    int64_t shifted = 60000;
    ClockManage::Shift(shifted);
    bool ok = rec.WaitFor(1) && WaitSent(0, 2) && rec.WaitFor(2);
    if (ok) {
        // Then the period holds: not sent while another task runs beside it,
        // sent once the clock has passed the period.
        RunBeside(TASK_TYPE_CYCLE_2, 0x10);
        EXPECT_EQ(Sent(0), 2u);
        ClockManage::Shift(30000);
        shifted += 30000;
        ok = WaitSent(0, 3);
    }
    link.reset();
    ClockManage::Shift(-shifted);
    ASSERT_TRUE(ok);
    for (const auto &c : rec.All())
        EXPECT_EQ(c.result, 0);
}

TEST_F(Scheduler, RefusedOneShotMakesTheNextCyclicTaskDueAtOnce)
{
    Connect();
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_CYCLE_2, 1, drive, 3, 0x50, 1, nullptr, 500, 3, 60000)));
    ASSERT_TRUE(sim->Drive().WaitForRequests(1, 5s));
    RunBeside(TASK_TYPE_CYCLE_2, 0x51);
    EXPECT_EQ(Sent(0x50), 1u);
    // A one-shot that the drive refuses leaves its status as the link's last
    // result, and a cyclic task then waits 0 instead of its period.
    sim->Drive().AddFault({FaultKind::Exception, 3, 1, 6});
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 2, drive, 6, 0x60, 1, &rec)));
    ASSERT_TRUE(rec.WaitFor(1));
    EXPECT_EQ(rec.All()[0].result, 3);
    ASSERT_TRUE(WaitSent(0x50, 2));
    const auto log = sim->Drive().Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2].reg, 0x60u);
    EXPECT_EQ(log.back().reg, 0x50u);
    // Only once: after its good reply the period holds again.
    RunBeside(TASK_TYPE_CYCLE_2, 0x51);
    EXPECT_EQ(Sent(0x50), 2u);
}

TEST_F(Scheduler, CyclicTasksKeepTheirPeriodAcrossMidnight)
{
    // Put the scheduler's clock 1.5 s before midnight.
    const int64_t shift = int64_t(86400000 - 1500) - int64_t(ClockManage::Now());
    ClockManage::Shift(shift);
    Connect();
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_CYCLE_2, 1, drive, 3, 0, 1, &rec, 500, 3, 400)));
    const bool enough = sim->Drive().WaitForRequests(9, 15s);
    link.reset();
    ClockManage::Shift(-shift);
    ASSERT_TRUE(enough);
    // A wait that went wrong at midnight stalls the task (the deadline above)
    // or sends it at once; the bound leaves half the period for the drive's
    // own delays in taking the requests in under load.
    auto log = sim->Drive().Log();
    for (size_t i = 1; i < log.size(); ++i)
        EXPECT_GE(log[i].time - log[i - 1].time, 200ms) << i;
    for (const auto &c : rec.All())
        EXPECT_EQ(c.result, 0);
}

TEST_F(Scheduler, CallbackMayQueueAndModifyOnItsOwnLink)
{
    Connect();
    std::atomic<int> chained {0};
    rec.SetHook([&](const Completion &c) {
        if (c.id < 5) {
            tagTaskItem next = MakeTask(TASK_TYPE_ONCE_1, c.id + 1, drive, 3, c.id + 1, 1, &rec);
            EXPECT_TRUE(link->UserAddTask(next));
            EXPECT_TRUE(link->UserModifyTask(Action(2, 2, drive), 400));
            ++chained;
        }
    });
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 1, drive, 3, 1, 1, &rec)));
    ASSERT_TRUE(rec.WaitFor(5));
    EXPECT_EQ(chained.load(), 4);
    rec.SetHook(nullptr);
}

TEST_F(Scheduler, UserGetMillisecondIsTimeOfDay)
{
    unsigned long ms = CCommuManage::UserGetMillisecond();
    EXPECT_LT(ms, 86400000ul);
    time_t now = time(nullptr);
    tm local {};
    localtime_r(&now, &local);
    unsigned long expect = (local.tm_hour * 3600ul + local.tm_min * 60ul + local.tm_sec) * 1000ul;
    long diff = long(ms) - long(expect);
    if (diff < -43200000)
        diff += 86400000;
    EXPECT_LT(std::labs(diff), 5000);
}

TEST_F(Scheduler, ReplyMarksOnlyTheTaskThatWasSent)
{
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 1, drive, 3, 0, 2, nullptr)));
    tagTaskItem &front = link->Front(0);
    front.TaskState = TASK_STATE_WAIT;
    tagTaskItem other = front;
    other.TaskID = 2;           // a copy of another task, as after a removal and a new send
    other.Data[0] = 0x7777;
    link->SetInFlight(other);
    link->Update(TASK_STATE_FINISH);
    EXPECT_EQ(link->Front(0).TaskState, TASK_STATE_WAIT);
    EXPECT_EQ(link->UserGetTaskState(), TASK_STATE_FINISH);
    tagTaskItem same = link->Front(0);
    same.Data[0] = 0x1234;
    same.Data[1] = 0x5678;
    link->SetInFlight(same);
    link->Update(TASK_STATE_FINISH);
    EXPECT_EQ(link->Front(0).TaskState, TASK_STATE_FINISH);
    EXPECT_EQ(link->Front(0).Data[0], 0x1234);
    EXPECT_EQ(link->Front(0).Data[1], 0x5678);
}

// ---- urgent tasks and the order of writes of one register -------------------------

namespace {

tagTaskItem Write(uint32_t id, uint32_t address, uint32_t reg, uint16_t value, Recorder *rec = nullptr,
                  uint16_t timeout = 500, uint8_t tries = 3)
{
    tagTaskItem t = MakeTask(TASK_TYPE_ONCE_0, id, address, 6, reg, 1, rec, timeout, tries);
    t.Data[0] = value;
    return t;
}

std::vector<uint16_t> WrittenTo(drivesim::SimDrive &drive, uint32_t reg)
{
    std::vector<uint16_t> v;
    for (const auto &w : drive.Writes().To(reg))
        v.push_back(w.value);
    return v;
}

constexpr uint32_t kReg = 0x2000;
constexpr uint32_t kMoveFirst = 0x30000, kMoveLast = 0x3FFFF;

} // namespace

TEST_F(Scheduler, UrgentTaskIsTheNextRequestAheadOfQueuedOneShotsAndCyclicReads)
{
    Connect();
    sim->Drive().AddFault({FaultKind::Late, 300, 1});
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 1, drive, 3, 0x100, 1, nullptr, 2000)));
    ASSERT_TRUE(sim->Drive().WaitForRequests(1, 5s));
    // Behind the request in flight: one-shot writes of other registers, a
    // one-shot read and a cyclic read that is due.
    ASSERT_TRUE(link->UserAddTask(Write(2, drive, 0x101, 1)));
    ASSERT_TRUE(link->UserAddTask(Write(3, drive, 0x102, 1)));
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_ONCE_1, 4, drive, 3, 0x103, 1, nullptr)));
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_CYCLE_3, 5, drive, 3, 0x104, 1, nullptr, 500, 3, 20)));
    Recorder stop;
    ASSERT_TRUE(link->UserAddUrgentTask(Write(6, drive, kReg, 5, &stop), 1, 0));
    ASSERT_TRUE(stop.WaitFor(1));
    EXPECT_EQ(stop.All()[0].result, 0);
    const auto log = sim->Drive().Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0].reg, 0x100u);
    EXPECT_EQ(log[1].reg, kReg);
    // A task refused by UserAddTask is refused here too.
    EXPECT_FALSE(link->UserAddUrgentTask(MakeTask(TASK_TYPE_ONCE_0, 7, drive, 6, kReg, 2, nullptr), 1, 0));
}

TEST_F(Scheduler, UrgentTaskCancelsItsRangeAndKeepsEarlierWritesOfItsRegisterAhead)
{
    Connect();
    sim->Drive().AddFault({FaultKind::Late, 300, 1});
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 1, drive, 3, 0x100, 1, nullptr, 2000)));
    ASSERT_TRUE(sim->Drive().WaitForRequests(1, 5s));
    Recorder cancelled;
    ASSERT_TRUE(link->UserAddTask(Write(kMoveFirst + kReg, drive, kReg, 1, &cancelled)));
    ASSERT_TRUE(link->UserAddTask(Write(0x10000 + kReg, drive, kReg, 7)));
    ASSERT_TRUE(link->UserAddTask(Write(kMoveFirst + kReg, drive, kReg, 2, &cancelled)));
    ASSERT_TRUE(link->UserAddTask(Write(kMoveFirst + 0x2001, drive, 0x2001, 0x0201, &cancelled)));
    ASSERT_TRUE(link->UserAddTask(Write(0x10000 + 0x300, drive, 0x300, 9)));
    EXPECT_EQ(link->UserGetTaskNum(0, int(drive)), 6);
    Recorder stop;
    ASSERT_TRUE(link->UserAddUrgentTask(Write(0x20000 + kReg, drive, kReg, 5, &stop), kMoveFirst, kMoveLast));
    ASSERT_TRUE(stop.WaitFor(1));
    ASSERT_TRUE(SendBehind(*link, TASK_TYPE_ONCE_0, drive, 0x400));
    EXPECT_EQ(WrittenTo(sim->Drive(), kReg), (std::vector<uint16_t>{7, 5}));
    EXPECT_TRUE(WrittenTo(sim->Drive(), 0x2001).empty());
    EXPECT_EQ(WrittenTo(sim->Drive(), 0x300), std::vector<uint16_t>{9});
    EXPECT_EQ(cancelled.Count(), 0u);
    const auto log = sim->Drive().Log();
    ASSERT_GE(log.size(), 3u);
    EXPECT_EQ(log[1].data, std::vector<uint16_t>{7});
    EXPECT_EQ(log[2].data, std::vector<uint16_t>{5});
}

TEST_F(Scheduler, AWriteTakesAnUnsentOnesPlaceOnlyWithNothingOfItsRegisterBetween)
{
    Connect();
    sim->Drive().AddFault({FaultKind::Late, 300, 1});
    ASSERT_TRUE(link->UserAddTask(MakeTask(TASK_TYPE_ONCE_0, 1, drive, 3, 0x100, 1, nullptr, 2000)));
    ASSERT_TRUE(sim->Drive().WaitForRequests(1, 5s));
    // Stop, run, stop under two ids: the second stop may not overtake the run.
    ASSERT_TRUE(link->UserAddTask(Write(0x20000 + kReg, drive, kReg, 6)));
    ASSERT_TRUE(link->UserAddTask(Write(0x10000 + kReg, drive, kReg, 1)));
    ASSERT_TRUE(link->UserAddTask(Write(0x20000 + kReg, drive, kReg, 5)));
    // Two writes of one id with nothing between: the newer one is sent alone.
    ASSERT_TRUE(link->UserAddTask(Write(0x10000 + 0x300, drive, 0x300, 1)));
    ASSERT_TRUE(link->UserAddTask(Write(0x10000 + 0x300, drive, 0x300, 2)));
    EXPECT_EQ(link->UserGetTaskNum(0, int(drive)), 5);
    ASSERT_TRUE(SendBehind(*link, TASK_TYPE_ONCE_0, drive, 0x400));
    EXPECT_EQ(WrittenTo(sim->Drive(), kReg), (std::vector<uint16_t>{6, 1, 5}));
    EXPECT_EQ(WrittenTo(sim->Drive(), 0x300), std::vector<uint16_t>{2});
    EXPECT_EQ(sim->Drive().Registers().Get(kReg), 5);
}

TEST_F(Scheduler, ATryInFlightThatAnUrgentTaskSupersedesIsNotRepeated)
{
    Connect();
    sim->Drive().AddFault({FaultKind::Silence, 0, -1});
    Recorder run, stop;
    ASSERT_TRUE(link->UserAddTask(Write(kMoveFirst + kReg, drive, kReg, 1, &run, 300, 3)));
    ASSERT_TRUE(sim->Drive().WaitForRequests(1, 5s));
    ASSERT_TRUE(link->UserAddUrgentTask(Write(0x20000 + kReg, drive, kReg, 6, &stop, 300, 2), kMoveFirst, kMoveLast));
    ASSERT_TRUE(stop.WaitFor(1));
    EXPECT_EQ(stop.All()[0].result, COMMU_RESULT_TIMEOUT);
    // The run went once and ended without a callback; the stop had its tries.
    EXPECT_EQ(WrittenTo(sim->Drive(), kReg), (std::vector<uint16_t>{1, 6, 6}));
    EXPECT_EQ(run.Count(), 0u);
    EXPECT_EQ(link->UserGetTaskNum(0, int(drive)), 0);
}

TEST_F(Scheduler, ADriveThatDoesNotAnswerNeverHoldsUpTheUrgentTasksOfOthers)
{
    drivesim::UdpServer dead("127.0.0.8", port, uint16_t(port + 1));
    ASSERT_TRUE(dead.Start());
    dead.Drive().AddFault({FaultKind::Silence, 0, -1});
    const uint32_t deadIp = dead.Address();
    Connect();
    // A plain write to the silent drive in flight, then stops to both.
    ASSERT_TRUE(link->UserAddTask(Write(0x10000 + 0x3200, deadIp, 0x3200, 1, nullptr, 400, 3)));
    ASSERT_TRUE(dead.Drive().WaitForRequests(1, 5s));
    Recorder deadStop, liveStop;
    ASSERT_TRUE(link->UserAddUrgentTask(Write(0x20000 + kReg, deadIp, kReg, 5, &deadStop, 400, 3), 1, 0));
    ASSERT_TRUE(link->UserAddUrgentTask(Write(0x20000 + kReg, drive, kReg, 5, &liveStop, 400, 3), 1, 0));
    ASSERT_TRUE(liveStop.WaitFor(1));
    EXPECT_EQ(liveStop.All()[0].result, 0);
    // The live drive's stop left after the first try to the silent drive's
    // stop, before any retry there.
    const auto live = sim->Drive().Writes().To(kReg);
    ASSERT_EQ(live.size(), 1u);
    const auto silent = dead.Drive().Log();
    size_t before = 0;
    for (const auto &r : silent)
        before += r.time < live[0].time;
    EXPECT_LE(before, 2u); // the plain write's first try and the stop's first
    ASSERT_TRUE(deadStop.WaitFor(1));
    EXPECT_EQ(WrittenTo(dead.Drive(), kReg), (std::vector<uint16_t>{5, 5, 5}));
    link.reset();
}
