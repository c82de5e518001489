// Drive objects against simulated demo drives over UDP (127.0.0.50-69,
// ports 6300-6349): connecting, polling, faults, KQ6600 unit and alarm
// handling, shared port pairs, the watchdog on a shared link, the state
// recorder, threads asleep while nothing is due, refused writes and the
// identification check.
#include "MachineTestSupport.h"
#include "ThreadSwitches.h"

#include "Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <thread>

using namespace mtest;

namespace {

class MachineUdp : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SetUpModelEnvironment(); }
    void SetUp() override { UseSettings(1000, 3, true, 1500); }
    void TearDown() override { UseSettings(300, 2, true, 1500); }

    static std::vector<drivesim::Request> Requests(drivesim::SimDrive &d, uint8_t function, uint32_t reg)
    {
        std::vector<drivesim::Request> out;
        for (const auto &r : d.Log())
            if (r.function == function && r.reg == reg)
                out.push_back(r);
        return out;
    }
    static size_t CountId(drivesim::SimDrive &d, uint32_t id)
    {
        const auto log = d.Log();
        return size_t(std::count_if(log.begin(), log.end(), [id](const auto &r) { return r.id == id; }));
    }

    CSink sink;
    CTempProject project;
};

TEST_F(MachineUdp, ConnectPollsStatusAtTheTablePeriods)
{
    auto server = Server("127.0.0.50", 6300, "KQ900");
    CDrive d(project, "A", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.50"));
    ASSERT_TRUE(d->ConnectUdp(6300, 6301));
    ASSERT_TRUE(WaitUntil([&] { return d->m_nLinkState == 0 && d->m_StatusWords[1] == 1001; }));
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_STATUS_WORDS, MakeStatusWordsLParam(10, 0x3000), d.get()));
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_LINK_STATE, 0, d.get()));
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_COMMU_STATUS, COMMU_STATUS_ONLINE, d.get()));
    EXPECT_EQ(d->m_StatusWords[0].load(), 3);
    EXPECT_TRUE(WaitUntil([&] { return d->m_StatusWords[19] == 1019; }));
    // The probe write and one identification read on connecting.
    auto &sim = server->Drive();
    ASSERT_TRUE(WaitUntil([&] { return !Requests(sim, 3, 0x2103).empty(); }));
    ASSERT_FALSE(Requests(sim, 6, 0x3200).empty());
    EXPECT_EQ(Requests(sim, 6, 0x3200)[0].data.at(0), 1);
    EXPECT_TRUE(WaitUntil([&] { return d->m_nIdentState == 2; }));
    EXPECT_EQ(d->m_nIdentValue.load(), 271);
    // Runs by the tens digit: rows 0-9 every 200 ms, 10-15 every 1000 ms,
    // 16-19 every 2000 ms; the current fault every 1000 ms.
    ASSERT_TRUE(WaitUntil([&] { return CountId(sim, 1019) >= 2; }, 20s));
    const size_t fast = CountId(sim, 1110), middle = CountId(sim, 1116), slow = CountId(sim, 1019);
    EXPECT_GT(fast, 2 * middle);
    EXPECT_GE(middle, slow);
    EXPECT_GT(CountId(sim, 2020), 0u);
    for (const auto &r : sim.Log()) {
        if (r.id == 1110) {
            EXPECT_EQ(r.reg, 0x3000u);
            EXPECT_EQ(r.count, 10u);
        } else if (r.id == 1116) {
            EXPECT_EQ(r.reg, 0x300Au);
            EXPECT_EQ(r.count, 6u);
        } else if (r.id == 1019) {
            EXPECT_EQ(r.reg, 0x3010u);
            EXPECT_EQ(r.count, 4u);
        } else if (r.id == 2020) {
            EXPECT_EQ(r.reg, 0x070Du);   // P07.13, after the fault record
            EXPECT_EQ(r.count, 1u);
        }
    }
    // Group 18 (unit data) is read every 1000 ms from the start.
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_UNIT_DATA, 1, d.get()));
    EXPECT_FALSE(Requests(sim, 3, 0x1200).empty());
}

TEST_F(MachineUdp, FaultOnTheDriveBecomesAFaultRecord)
{
    auto server = Server("127.0.0.51", 6302, "KQ900");
    const drivesim::DemoModel *model = drivesim::FindDemoModel("KQ900");
    ASSERT_NE(model, nullptr);
    CDrive d(project, "F", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.51"));
    ASSERT_TRUE(d->ConnectUdp(6302, 6303));
    ASSERT_TRUE(WaitUntil([&] { return d->m_nLinkState == 0 && d->m_StatusWords[0] == 3; }));
    EXPECT_TRUE(TodayFaults(d).empty());

    drivesim::RaiseDemoFault(server->Drive().Registers(), *model, 23);
    // Once for the change, once for the stored record.
    ASSERT_TRUE(sink.WaitCount(WM_MACHINE_FAULT, 2, d.get()));
    ASSERT_TRUE(WaitUntil([&] { return !TodayFaults(d).empty(); }));
    const auto faults = TodayFaults(d);
    ASSERT_EQ(faults.size(), 1u);
    const tagValueInfo &r = faults[0];
    EXPECT_EQ(r.nStringCount, 0);
    ASSERT_EQ(r.nValueCount, model->faultRecordCount + 2);
    EXPECT_EQ(r.nValue[1], 23);
    for (int k = 0; k < model->faultRecordCount; ++k)
        EXPECT_EQ(uint32_t(r.nValue[2 + k]), (7u << 24 | uint32_t(1 + k) << 16 | uint32_t(230 + k))) << k;
    EXPECT_TRUE(d->GetLinkStateText().startsWith(QStringLiteral("Fault ")));
    EXPECT_EQ(d->m_nFaultWord[0].load(), 23);

    // The fault code returns to 0 while the state is still the fault state.
    server->Drive().Registers().Set(uint32_t(model->FaultCodeRegister()), 0);
    ASSERT_TRUE(sink.WaitFor(WM_MACHINE_FAULT, 0, d.get()));
    EXPECT_TRUE(d->GetLinkStateText().startsWith(QStringLiteral("Fault cleared ")));
    drivesim::ClearDemoFault(server->Drive().Registers(), *model);
    ASSERT_TRUE(WaitUntil([&] { return d->m_StatusWords[0] == 3; }));
    EXPECT_EQ(TodayFaults(d).size(), 1u);
}

TEST_F(MachineUdp, RefusedFaultRecordReadStoresAPlaceholder)
{
    auto server = Server("127.0.0.52", 6304, "KQ900");
    const drivesim::DemoModel *model = drivesim::FindDemoModel("KQ900");
    CDrive d(project, "R", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.52"));
    ASSERT_TRUE(d->ConnectUdp(6304, 6305));
    ASSERT_TRUE(WaitUntil([&] { return d->m_nLinkState == 0 && d->m_StatusWords[0] == 3; }));
    // Reads of the fault record are refused with the model's exception code.
    const uint32_t record = uint32_t(model->FaultRecordRegister());
    server->Drive().Registers().SetReadHook([record](uint32_t reg, uint16_t &) -> uint8_t {
        return reg == record ? 4 : 0;
    });
    drivesim::RaiseDemoFault(server->Drive().Registers(), *model, 9);
    ASSERT_TRUE(WaitUntil([&] { return !TodayFaults(d).empty(); }));
    const tagValueInfo r = TodayFaults(d)[0];
    ASSERT_EQ(r.nStringCount, 1);
    EXPECT_EQ(r.strValue[0], "????");
    ASSERT_EQ(r.nValueCount, 2);
    EXPECT_EQ(r.nValue[1], 9);
    EXPECT_TRUE(d->m_bReadRefused.load());
}

TEST_F(MachineUdp, KQ6600UnitDataAndAlarmHandling)
{
    auto server = Server("127.0.0.53", 6306, "KQ6600");
    const drivesim::DemoModel *model = drivesim::FindDemoModel("KQ6600");
    CDrive d(project, "K", QStringLiteral("KQ6600"), QString(), 1, Ip("127.0.0.53"));
    ASSERT_TRUE(d->ConnectUdp(6306, 6307));
    auto &sim = server->Drive();
    ASSERT_TRUE(WaitUntil([&] { return d->m_nLinkState == 0; }));
    // KQ6600 is written 1 at 0x3202 on connecting (0x3200 only by the
    // watchdog's probes while it is not on line).
    ASSERT_TRUE(WaitUntil([&] { return !Requests(sim, 6, 0x3202).empty(); }));
    EXPECT_EQ(Requests(sim, 6, 0x3202)[0].data.at(0), 1);
    // Unit registers in blocks of 100, 100 and 2.
    ASSERT_TRUE(WaitUntil([&] { return !Requests(sim, 3, 4305).empty(); }));
    EXPECT_EQ(Requests(sim, 3, 4105).at(0).count, 100u);
    EXPECT_EQ(Requests(sim, 3, 4205).at(0).count, 100u);
    EXPECT_EQ(Requests(sim, 3, 4305).at(0).count, 2u);
    ASSERT_TRUE(WaitUntil([&] { return d->m_UnitData[1] == 202 && d->m_UnitData[0] == 1; }));
    EXPECT_EQ(d->m_UnitData[2].load(), 2);    // 4106
    EXPECT_EQ(d->m_UnitData[4].load(), 4);    // 4108
    EXPECT_EQ(d->m_UnitData[5].load(), 8);    // 4112
    EXPECT_EQ(d->m_UnitData[41].load(), 56);  // 4160
    EXPECT_EQ(d->m_UnitData[148].load(), 187); // 4291
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_UNIT_DATA, 1, d.get()));
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_CABINET_COUNT, 1, d.get()));
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_CONTROL_CHANNEL, 1, d.get()));
    EXPECT_EQ(d->m_nControlChannel.load(), int(sim.Registers().Get(1)));
    // The current-fault code is read as 4 registers.
    ASSERT_TRUE(WaitUntil([&] { return !Requests(sim, 3, 800).empty(); }));
    EXPECT_EQ(Requests(sim, 3, 800).at(0).count, 4u);

    // Alarm handling: a change with a first word not 0 is recorded.
    const uint16_t words[4] = {5, 6, 7, 8};
    drivesim::SetDemoAlarmHandle(sim.Registers(), words);
    ASSERT_TRUE(sink.WaitFor(WM_MACHINE_ALARM_HANDLE, 1, d.get()));
    ASSERT_TRUE(WaitUntil([&] { return !TodayAlarmHandles(d).empty(); }));
    tagValueInfo a = TodayAlarmHandles(d)[0];
    ASSERT_EQ(a.nValueCount, 5);
    EXPECT_EQ(a.nValue[1], 5);
    EXPECT_EQ(a.nValue[4], 8);
    EXPECT_EQ(d->m_AlarmHandleWords[3].load(), 8);
    const uint16_t cleared[4] = {0, 0, 0, 0};
    const size_t before = sink.Count(WM_MACHINE_ALARM_HANDLE, d.get());
    drivesim::SetDemoAlarmHandle(sim.Registers(), cleared);
    ASSERT_TRUE(sink.WaitCount(WM_MACHINE_ALARM_HANDLE, before + 1, d.get()));
    EXPECT_EQ(TodayAlarmHandles(d).size(), 1u);

    // A KQ6600 fault record holds three fault words and 20 codes.
    drivesim::RaiseDemoFault(sim.Registers(), *model, 0x0004);
    ASSERT_TRUE(WaitUntil([&] { return !TodayFaults(d).empty(); }));
    const tagValueInfo f = TodayFaults(d)[0];
    ASSERT_EQ(f.nValueCount, model->faultRecordCount + 4);
    EXPECT_EQ(f.nValue[1], 4);
    EXPECT_EQ(f.nValue[2], 0);
    EXPECT_EQ(uint32_t(f.nValue[4]), (8u << 24 | 4u << 16 | 40u));
}

TEST_F(MachineUdp, TwoDrivesShareOnePortPair)
{
    auto s1 = Server("127.0.0.54", 6308, "KQ900");
    auto s2 = Server("127.0.0.55", 6308, "LZR195");
    auto d1 = std::make_unique<CDrive>(project, "A", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.54"));
    CDrive d2(project, "B", QStringLiteral("LZR195"), QString(), 1, Ip("127.0.0.55"));
    ASSERT_TRUE((*d1)->ConnectUdp(6308, 6309));
    ASSERT_TRUE(d2->ConnectUdp(6308, 6309));
    EXPECT_EQ((*d1)->m_pCommuManage.load(), d2->m_pCommuManage.load());
    tagManagerInfo *info = g_CommuAction.GetManagerInfo(d2->m_pCommuManage);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->nCount.load(), 2);
    ASSERT_TRUE(WaitUntil([&] { return (*d1)->m_nLinkState == 0 && d2->m_nLinkState == 0; }));
    // LZR195 is identified by 0x5613 over UDP.
    EXPECT_TRUE(WaitUntil([&] { return d2->m_nIdentState == 2; }));
    EXPECT_EQ(d2->m_nIdentValue.load(), 0x5613);
    EXPECT_EQ(d2->m_nControlMask.load(), 122);
    // Connecting again with the same ports only wakes the tasks.
    ASSERT_TRUE(d2->ConnectUdp(6308, 6309));
    EXPECT_EQ(info->nCount.load(), 2);
    // The first drive goes; the second keeps polling on the same link.
    d1.reset();
    EXPECT_EQ(info->nCount.load(), 1);
    const size_t seen = s2->Drive().RequestCount();
    EXPECT_TRUE(WaitUntil([&] { return s2->Drive().RequestCount() > seen + 5; }));
    EXPECT_EQ(d2->m_nLinkState.load(), 0);
}

TEST_F(MachineUdp, SharedLinkIsProbedAtMostEveryRetryTime)
{
    UseSettings(400, 2, true, 2500);
    auto s1 = Server("127.0.0.56", 6310, "KQ900");
    auto s2 = Server("127.0.0.57", 6310, "KQ900");
    CDrive d1(project, "A", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.56"));
    CDrive d2(project, "B", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.57"));
    ASSERT_TRUE(d1->ConnectUdp(6310, 6311));
    ASSERT_TRUE(d2->ConnectUdp(6310, 6311));
    ASSERT_TRUE(WaitUntil([&] { return d1->m_nLinkState == 0 && d2->m_nLinkState == 0; }));

    s1->Drive().AddFault({drivesim::FaultKind::Silence, 0, -1, 0});
    ASSERT_TRUE(sink.WaitFor(WM_MACHINE_LINK_STATE, 1, d1.get()));
    EXPECT_FALSE(sink.Has(WM_MACHINE_LINK_LOST, 0, d1.get()));
    s1->Drive().ClearLog();
    // Off line for a while: at most one probe per RETRY-TIME (plus the one
    // that may be due at once), while the other drive stays on line.
    WaitUntil([] { return false; }, 3500ms);
    const size_t probes = Requests(s1->Drive(), 6, 0x3200).size();
    EXPECT_GE(probes, 1u);
    EXPECT_LE(probes, 4u); // two rounds of two tries; alone it would be about nine
    EXPECT_EQ(d2->m_nLinkState.load(), 0);
    // Cyclic reads of the silent drive are suspended.
    const auto log = s1->Drive().Log();
    EXPECT_LE(size_t(std::count_if(log.begin(), log.end(), [](const auto &r) { return r.id == 1110; })), 2u);

    // The drive answers again: the next probe brings it back.
    s1->Drive().ClearFaults();
    ASSERT_TRUE(WaitUntil([&] { return d1->m_nLinkState == 0; }, 20s));
    EXPECT_TRUE(WaitUntil([&] { return s1->Drive().RequestCount() > 20; }));
}

TEST_F(MachineUdp, TimeOutWithoutRetryConnectReportsTheLinkLost)
{
    UseSettings(200, 1, false, 1500);
    auto server = Server("127.0.0.58", 6312, "KQ900");
    CDrive d(project, "L", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.58"));
    ASSERT_TRUE(d->ConnectUdp(6312, 6313));
    ASSERT_TRUE(WaitUntil([&] { return d->m_nLinkState == 0; }));
    server->Drive().AddFault({drivesim::FaultKind::Silence, 0, -1, 0});
    ASSERT_TRUE(sink.WaitFor(WM_MACHINE_LINK_LOST, 0, d.get()));
    // Alone on its link the drive goes off line anyway.
    EXPECT_TRUE(WaitUntil([&] { return d->m_nLinkState == 1; }));
    const auto statuses = sink.Of(WM_MACHINE_COMMU_STATUS, d.get());
    EXPECT_TRUE(std::any_of(statuses.begin(), statuses.end(),
                            [](const auto &m) { return (m.lParam & 0xFFFF) == COMMU_RESULT_TIMEOUT; }));
    d->Disconnect();
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_LINK_STATE, 1, d.get()));
    EXPECT_EQ(d->m_pCommuManage.load(), nullptr);
    EXPECT_EQ(g_CommuAction.GetMachine(d.get()), nullptr);
}

// A value counts as the drive's only once read after the drive came on
// line; going off line and back forgets what was read before.
TEST_F(MachineUdp, ValuesReadAreKnownUntilTheDriveComesOnLineAgain)
{
    UseSettings(200, 1, false, 1500);
    auto server = Server("127.0.0.64", 6324, "KQ900");
    CDrive d(project, "R", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.64"));
    EXPECT_FALSE(d->IsValueRead(0, 3)) << "the tables' default before any link";
    ASSERT_TRUE(d->ConnectUdp(6324, 6325));
    ASSERT_TRUE(WaitUntil([&] { return d->m_nLinkState == 0; }));
    EXPECT_FALSE(d->IsValueRead(0, 3));
    ASSERT_TRUE(d->ReadGroup(0, 0));
    ASSERT_TRUE(WaitUntil([&] { return d->IsValueRead(0, 3); }));
    EXPECT_FALSE(d->IsValueRead(1, 0)) << "another group is not read with it";
    EXPECT_FALSE(d->IsValueRead(-1, 0));
    EXPECT_FALSE(d->IsValueRead(0, FUNCODE_GROUP_SIZE));

    server->Drive().AddFault({drivesim::FaultKind::Silence, 0, -1, 0});
    ASSERT_TRUE(WaitUntil([&] { return d->m_nLinkState == 1; }));
    server->Drive().ClearFaults();
    d->Disconnect();
    ASSERT_TRUE(d->ConnectUdp(6324, 6325));
    ASSERT_TRUE(WaitUntil([&] { return d->m_nLinkState == 0; }));
    EXPECT_FALSE(d->IsValueRead(0, 3)) << "read in the session before";
}

TEST_F(MachineUdp, StateRecorderPacksLoggedWordsEveryPeriod)
{
    auto server = Server("127.0.0.59", 6314, "KQ900");
    CDrive d(project, "S", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.59"));
    d->m_nRecordPeriod = 400;
    ASSERT_TRUE(d->ConnectUdp(6314, 6315));
    ASSERT_TRUE(sink.WaitCount(WM_MACHINE_STATE_RECORDED, 3, d.get(), 20s));
    const auto states = TodayStates(d);
    ASSERT_GE(states.size(), 2u);
    // The words of the logged rows, two per value, the first in the high half.
    const tagStatusTable *status = d->m_pConfigTables->pStatus;
    std::vector<uint16_t> logged;
    for (int row = 0; row < status->count; ++row)
        if (status->items[row].nLog == 1)
            logged.push_back(row == 0 ? 3 : uint16_t(1000 + row));
    ASSERT_GE(logged.size(), 2u);
    const tagValueInfo &last = states.back();
    ASSERT_EQ(last.nValueCount, 1 + int(logged.size() + 1) / 2);
    EXPECT_EQ(last.nStringCount, 0);
    for (size_t k = 0; k < logged.size(); ++k) {
        const uint32_t value = uint32_t(last.nValue[1 + k / 2]);
        const uint16_t word = k % 2 == 0 ? uint16_t(value >> 16) : uint16_t(value & 0xFFFF);
        EXPECT_EQ(word, logged[k]) << k;
    }
    for (size_t k = 1; k < states.size(); ++k) {
        const uint32_t gap = uint32_t(states[k].nValue[0]) - uint32_t(states[k - 1].nValue[0]);
        EXPECT_GE(gap, 390u);
    }
}

// The recorder's own clock, moved by the test.
std::atomic<uint32_t> g_RecordClock {0};

uint32_t TestRecordClock()
{
    return g_RecordClock.load();
}

// The recorder reads the clock it is given: a record when a whole period
// has passed on it, stamped with its time, none in between.
TEST_F(MachineUdp, StateRecorderRunsOnTheClockItIsGiven)
{
    struct tagClockRestore {
        ~tagClockRestore() { CMachine::SetRecordClockHook(nullptr); }
    } restore;
    const uint32_t t0 = 8 * 3600 * 1000;
    g_RecordClock = t0;
    CMachine::SetRecordClockHook(&TestRecordClock);
    auto server = Server("127.0.0.65", 6326, "KQ900");
    CDrive d(project, "K", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.65"));
    d->SetRecordPeriod(1000);
    ASSERT_TRUE(d->ConnectUdp(6326, 6327));
    ASSERT_TRUE(sink.WaitCount(WM_MACHINE_STATE_RECORDED, 1, d.get(), 20s));
    // Each step wakes the recorder, as a new period does.
    auto moveTo = [&](uint32_t t) {
        g_RecordClock = t;
        d->SetRecordPeriod(1000);
    };
    moveTo(t0 + 500);
    moveTo(t0 + 1000);
    ASSERT_TRUE(sink.WaitCount(WM_MACHINE_STATE_RECORDED, 2, d.get(), 20s));
    moveTo(t0 + 1999);
    moveTo(t0 + 3000);
    ASSERT_TRUE(sink.WaitCount(WM_MACHINE_STATE_RECORDED, 3, d.get(), 20s));
    std::vector<uint32_t> times;
    for (const tagValueInfo &r : TodayStates(d))
        times.push_back(uint32_t(r.nValue[0]));
    EXPECT_EQ(times, (std::vector<uint32_t> {t0, t0 + 1000, t0 + 3000}));
}

TEST_F(MachineUdp, OnLineDriveThreadsSleepUntilARecordIsDue)
{
    auto server = Server("127.0.0.63", 6322, "KQ900");
    CDrive d(project, "Z", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.63"));
    d->SetRecordPeriod(600000);
    ASSERT_TRUE(d->ConnectUdp(6322, 6323));
    ASSERT_TRUE(WaitUntil([&] { return d->m_nLinkState == 0 && d->m_nStatusReplies >= 2; }));
    // On line the watchdog waits for a change of the link state and the
    // recorder for its next record, ten minutes away: neither wakes.
    const std::vector<std::string> threads = {"drive record", "drive reconnect"};
    const auto settled = dltest::SettledThreadSwitches(threads);
    ASSERT_EQ(settled.size(), threads.size());
    // Longer than the second a thread that looked again each second would wait.
    std::this_thread::sleep_for(1500ms);
    EXPECT_EQ(dltest::ThreadSwitches(threads), settled);
    // A new period counts at once.
    const size_t records = sink.Count(WM_MACHINE_STATE_RECORDED, d.get());
    d->SetRecordPeriod(300);
    EXPECT_TRUE(sink.WaitCount(WM_MACHINE_STATE_RECORDED, records + 1, d.get(), 20s));
}

TEST_F(MachineUdp, RefusedWriteRestoresTheValue)
{
    auto server = Server("127.0.0.60", 6316, "KQ900");
    CViewsRecorder views;
    CDrive d(project, "W", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.60"));
    ASSERT_TRUE(d->ConnectUdp(6316, 6317));
    ASSERT_TRUE(WaitUntil([&] { return d->m_nLinkState == 0; }));
    auto &sim = server->Drive();
    const int reg = d->GetCodeAddress(1, 5);
    const int16_t before = d->m_Values[1][5];

    // The drive refuses the first write of that register (a probe write
    // may come in between, so no fault that counts requests), and holds its
    // answer until the test has seen the write pending: on loopback the
    // refusal could otherwise settle it first.
    auto refused = std::make_shared<std::atomic<int>>(0);
    auto answer = std::make_shared<std::atomic<bool>>(false);
    sim.Registers().SetWriteHook([reg, refused, answer](uint32_t r, uint16_t) -> uint8_t {
        if (r != uint32_t(reg) || refused->fetch_add(1) != 0)
            return 0;
        for (int i = 0; i < 200 && !answer->load(); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return 2;
    });
    d->StoreValue(1, 5, 77);
    ASSERT_TRUE(d->WriteValue(reg, 77));
    bool pending = false;
    d->GetPendingWrite(nullptr, nullptr, nullptr, &pending);
    answer->store(true);
    EXPECT_TRUE(pending);
    ASSERT_TRUE(sink.WaitFor(WM_MACHINE_COMMU_STATUS, MakeTaskFailedStatus(uint32_t(reg), 2), d.get()));
    EXPECT_EQ(d->m_Values[1][5].load(), before);
    EXPECT_EQ(d.folder.GetConfig(1, 5), uint16_t(before));
    d->GetPendingWrite(nullptr, nullptr, nullptr, &pending);
    EXPECT_FALSE(pending);
    const auto values = sink.Of(WM_MACHINE_PARAM_VALUE, d.get());
    EXPECT_EQ(std::count_if(values.begin(), values.end(),
                            [](const auto &m) { return m.lParam == MakeParamValueLParam(1, 5, 1); }),
              2); // the store and the undo

    // An accepted write is read back once.
    d->StoreValue(1, 5, 78);
    ASSERT_TRUE(d->WriteValue(reg, 78));
    ASSERT_TRUE(WaitUntil([&] { return !Requests(sim, 3, uint32_t(reg)).empty(); }));
    // The read-back's reply must be in before the next store, or it would
    // overwrite that store.
    ASSERT_TRUE(WaitUntil([&] {
        CCommuManage *link = d->m_pCommuManage;
        return link && link->UserGetTaskNum(0, int(Ip("127.0.0.60"))) == 0 &&
               link->UserGetTaskNum(1, int(Ip("127.0.0.60"))) == 0;
    }));
    EXPECT_EQ(sim.Registers().Get(uint32_t(reg)), 78);
    EXPECT_EQ(d->m_Values[1][5].load(), 78);

    // A refused write of another register leaves the pending code alone.
    sim.Registers().SetWriteHook([](uint32_t r, uint16_t) -> uint8_t { return r == 0x2000 ? 3 : 0; });
    d->StoreValue(1, 5, 80);
    d->m_bWritePending = true; // as if its write were still under way
    ASSERT_TRUE(d->WriteValue(0x2000, 1));
    ASSERT_TRUE(sink.WaitFor(WM_MACHINE_COMMU_STATUS, MakeTaskFailedStatus(0x2000, 3), d.get()));
    EXPECT_EQ(d->m_Values[1][5].load(), 80);
    d->GetPendingWrite(nullptr, nullptr, nullptr, &pending);
    EXPECT_TRUE(pending);

    // A write acknowledged at the message register shows the message.
    ASSERT_TRUE(d->WriteValue(0x3208, 1));
    ASSERT_TRUE(WaitUntil([&] { return !views.Messages().empty(); }));
    EXPECT_EQ(views.Messages()[0], QStringLiteral("Written"));
}

TEST_F(MachineUdp, IdentificationMismatchIsReportedOnce)
{
    // No reconnect probe: while a lone drive connects, each probe reads the
    // identification again, and each such read may report the mismatch.
    UseSettings(1000, 3, false, 1500);
    auto server = Server("127.0.0.61", 6318, "KQ900");
    server->Drive().Registers().Set(0x2103, 999);
    CDrive d(project, "I", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.61"));
    ASSERT_TRUE(d->ConnectUdp(6318, 6319));
    ASSERT_TRUE(sink.WaitFor(WM_MACHINE_COMMU_STATUS, MakeIdentMismatchStatus(999), d.get()));
    EXPECT_EQ(d->m_nIdentValue.load(), 999);
    EXPECT_EQ(d->m_nIdentState.load(), 0);
    // The frame shows the mismatch (state 1); a later read accepts it.
    d->m_nIdentState = 1;
    d->AddReadTask(1, 0x2103, 0);
    EXPECT_TRUE(WaitUntil([&] { return d->m_nIdentState == 2; }));
    EXPECT_EQ(sink.Count(WM_MACHINE_COMMU_STATUS, d.get()) > 0, true);
    size_t mismatches = 0;
    for (const auto &m : sink.Of(WM_MACHINE_COMMU_STATUS, d.get()))
        if (LParamLow16(m.lParam) == COMMU_STATUS_IDENT_MISMATCH)
            ++mismatches;
    EXPECT_EQ(mismatches, 1u);
}

TEST_F(MachineUdp, ZeroTimeOutSettingIsReportedOnce)
{
    UseSettings(0, 2, true, 1500);
    auto server = Server("127.0.0.62", 6320, "KQ900");
    CDrive d(project, "Z", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.62"));
    ASSERT_TRUE(d->ConnectUdp(6320, 6321));
    ASSERT_TRUE(sink.WaitFor(WM_MACHINE_COMMU_STATUS, COMMU_STATUS_SETTING_ZERO, d.get()));
    WaitUntil([] { return false; }, 300ms);
    size_t n = 0;
    for (const auto &m : sink.Of(WM_MACHINE_COMMU_STATUS, d.get()))
        if (m.lParam == COMMU_STATUS_SETTING_ZERO)
            ++n;
    EXPECT_EQ(n, 1u);
    EXPECT_NE(d->m_nLinkState.load(), 0);
    EXPECT_EQ(server->Drive().RequestCount(), 0u);
}

} // namespace
