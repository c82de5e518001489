// Task ids, poll blocks, status runs and sampling blocks of synthetic models,
// and drives that come and go on a busy link,
// seen on the wire of a UDP link (127.0.0.70-79, ports 6350-6399), whose
// frames carry the ids. A data folder of link kind 0 over a UDP link gives
// the serial columns and digits with ids visible.
#include "MachineTestSupport.h"

#include "Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace mtest;

namespace {

std::vector<TestCode> Codes(int first, int n)
{
    std::vector<TestCode> out;
    for (int i = 0; i < n; ++i)
        out.push_back({first + i});
    return out;
}

class MachineIds : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SetUpModelEnvironment();
        // Group 0: 40 readable codes; group 1: a masked code in the middle;
        // group 2: a register gap after the third code; group 3: 100 codes.
        std::vector<TestCode> g1 = Codes(0x100, 10);
        g1[4].readMode = 2;
        std::vector<TestCode> g2 = Codes(0x200, 3);
        for (TestCode c : Codes(0x210, 3))
            g2.push_back(c);
        tagMachineListItem row;
        row.nIdentRegisterCom = row.nIdentRegisterEth = 0x2103;
        row.nIdentValue = -1;
        row.nExceptionCode = 4;
        row.nFaultCodePos = 0x0000;
        row.nHiddenGroup = 49;
        AddTestModel(QStringLiteral("TIDS"), {Codes(0x0, 40), g1, g2, Codes(0x300, 100)},
                     {{0x10, 15, 66}, {0x11, 15, 66}, {0x12, 17, 77}, {0x13, 17, 77}}, row);
        // Status rows with a register gap inside one run, and sampling rows
        // at registers 10, 12 and 30.
        AddTestModel(QStringLiteral("TGAP"), {Codes(0x0, 4)},
                     {{0x20, 11, 66}, {0x21, 11, 66}, {0x25, 11, 66}, {0x26, 11, 66}}, row);
        AddTestModel(QStringLiteral("TSAMPLE"), {Codes(0x0, 4)},
                     {{0x40, 11, 66}, {10, 22, 66}, {12, 22, 66}, {30, 22, 66}}, row);
    }
    void SetUp() override { UseSettings(1000, 3, true, 1500); }

    static std::set<std::tuple<uint32_t, uint32_t, uint32_t>> Seen(drivesim::SimDrive &d)
    {
        std::set<std::tuple<uint32_t, uint32_t, uint32_t>> out; // id, register, count
        for (const auto &r : d.Log())
            if (r.function == 3)
                out.insert({r.id, r.reg, r.count});
        return out;
    }
    static bool Has(drivesim::SimDrive &d, uint32_t id, uint32_t reg, uint32_t count)
    {
        return Seen(d).count({id, reg, count}) != 0;
    }

    CSink sink;
    CTempProject project;
};

TEST_F(MachineIds, PollBlocksFollowTheLinkLimitAndCloseAtGaps)
{
    struct Case {
        int linkKind;
        std::vector<int32_t> expected;
    } cases[] = {
        // Without a link the folder's kind decides the limit: 16 on a serial line.
        {0, {0x0 << 16 | 16, 0x10 << 16 | 16, 0x20 << 16 | 8, 0x100 << 16 | 4, 0x105 << 16 | 5, 0x200 << 16 | 3,
             0x210 << 16 | 3, 0x300 << 16 | 16, 0x310 << 16 | 16, 0x320 << 16 | 16, 0x330 << 16 | 16,
             0x340 << 16 | 16, 0x350 << 16 | 16, 0x360 << 16 | 4}},
        {1, {0x0 << 16 | 40, 0x100 << 16 | 4, 0x105 << 16 | 5, 0x200 << 16 | 3, 0x210 << 16 | 3,
             0x300 << 16 | 100}},
    };
    for (const Case &c : cases) {
        CDrive d(project, "P" + std::to_string(c.linkKind), QStringLiteral("TIDS"), QString(), c.linkKind, 1);
        d->BuildPollBlocks();
        const auto blocks = d->GetPollBlocks();
        EXPECT_EQ(std::vector<int32_t>(blocks.begin(), blocks.end()), c.expected) << "kind " << c.linkKind;
    }
}

TEST_F(MachineIds, StatusRunsCyclicReadsAndWritesCarryTheirIds)
{
    auto server = Server("127.0.0.70", 6350);
    auto &sim = server->Drive();
    CDrive d(project, "A", QStringLiteral("TIDS"), QString(), 0, Ip("127.0.0.70"));
    ASSERT_TRUE(d->ConnectUdp(6350, 6351));
    // Units digits 5, 5, 7, 7: rows 0-1 as task 1102 (period of digit 6),
    // rows 2-3 as task 1003; the state becomes 2 once.
    ASSERT_TRUE(WaitUntil([&] { return Has(sim, 1102, 0x10, 2) && Has(sim, 1003, 0x12, 2); }));
    EXPECT_TRUE(WaitUntil([&] { return d->m_nLinkState == 0; }));
    EXPECT_EQ(sink.Of(WM_MACHINE_LINK_STATE, d.get()).size(), 2u); // 2, then 0
    EXPECT_TRUE(sink.Has(WM_MACHINE_LINK_STATE, 2, d.get()));
    // Current fault (position 0 = code P00.00, register 0): not polled, as
    // its register is not above 0.
    for (const auto &[id, reg, count] : Seen(sim))
        EXPECT_NE(id, 2004u);
    // Identification read: a one-shot of queue 1.
    EXPECT_TRUE(Has(sim, MachineReadTaskId(1, 1, 0x2103), 0x2103, 1));
    // The probe write over UDP: id 0x10000 + register.
    bool probe = false;
    for (const auto &r : sim.Log())
        probe = probe || (r.function == 6 && r.id == 0x13200 && r.reg == 0x3200);
    EXPECT_TRUE(probe);

    // A watched code's block is read every 1500 ms with its cyclic id (the
    // UDP link takes the whole group in one block); the marks of the
    // block's codes are set. A second code of the same block queues nothing.
    d->StartCodeRefresh(0 << 16 | 20);
    ASSERT_TRUE(WaitUntil([&] { return Has(sim, MachineReadTaskId(3, 40, 0x0), 0x0, 40); }));
    EXPECT_EQ(d->m_RefreshMarks[0][0].load(), 1);
    EXPECT_EQ(d->m_RefreshMarks[0][39].load(), 1);
    EXPECT_EQ(d->m_RefreshMarks[1][0].load(), 0);
    d->StartCodeRefresh(0 << 16 | 21);
    EXPECT_EQ(d->GetRefreshBlocks().size(), 1u);
    // A one-shot read keeps the marks of a block read cyclically.
    d->AddReadTask(16, 0x0, 0);
    EXPECT_EQ(d->m_RefreshMarks[0][0].load(), 1);
    ASSERT_TRUE(WaitUntil([&] { return Has(sim, MachineReadTaskId(1, 16, 0x0), 0x0, 16); }));
    // Stopping it removes the read while on line and clears the marks.
    d->StopCodeRefresh(0 << 16 | 21);
    EXPECT_TRUE(d->GetRefreshBlocks().empty());
    EXPECT_EQ(d->m_RefreshMarks[0][16].load(), 0);
    WaitUntil([] { return false; }, 100ms);
    sim.ClearLog();
    WaitUntil([] { return false; }, 1700ms);
    EXPECT_FALSE(Has(sim, MachineReadTaskId(3, 40, 0x0), 0x0, 40));

    // ReadGroup walks the blocks that start in the group.
    ASSERT_TRUE(d->ReadGroup(1, 0));
    ASSERT_TRUE(WaitUntil([&] { return Has(sim, MachineReadTaskId(1, 5, 0x105), 0x105, 5); }));
    EXPECT_TRUE(Has(sim, MachineReadTaskId(1, 4, 0x100), 0x100, 4));
    // Writes: 0x10000 + register, read back once.
    ASSERT_TRUE(d->WriteValue(0x101, 9));
    ASSERT_TRUE(WaitUntil([&] { return Has(sim, MachineReadTaskId(1, 1, 0x101), 0x101, 1); }));
    bool write = false;
    for (const auto &r : sim.Log())
        write = write || (r.function == 6 && r.id == 0x10101 && r.data.at(0) == 9);
    EXPECT_TRUE(write);
    // Command writes: count 1 always sends 1.
    const uint16_t words[1] = {55};
    ASSERT_TRUE(d->AddCommandTask(0x3213, 6, 1, words));
    ASSERT_TRUE(sink.WaitFor(WM_OSCI_COMMAND_REPLY, MakeOsciReplyLParam(0x3213, 0), d.get()));
    EXPECT_EQ(sim.Registers().Get(0x3213), 1);
    // Reading all codes skips the hidden group and reads every block once.
    sim.ClearLog();
    ASSERT_TRUE(d->ReadAllCodes());
    ASSERT_TRUE(WaitUntil([&] { return Has(sim, MachineReadTaskId(1, 100, 0x300), 0x300, 100); }));
    EXPECT_TRUE(Has(sim, MachineReadTaskId(1, 40, 0x0), 0x0, 40));
}

TEST_F(MachineIds, AStatusRunClosesAtARegisterGap)
{
    auto server = Server("127.0.0.71", 6352);
    CDrive d(project, "G", QStringLiteral("TGAP"), QString(), 0, Ip("127.0.0.71"));
    ASSERT_TRUE(d->ConnectUdp(6352, 6353));
    ASSERT_TRUE(WaitUntil([&] { return Has(server->Drive(), 1102, 0x20, 2) && Has(server->Drive(), 1003, 0x25, 2); }));
    server->Drive().Registers().Load(0x20, {3, 21, 0, 0, 0, 25, 26});
    EXPECT_TRUE(WaitUntil([&] {
        return d->m_StatusWords[1] == 21 && d->m_StatusWords[2] == 25 && d->m_StatusWords[3] == 26;
    }));
}

TEST_F(MachineIds, SamplingBlocksAreKeyedOnTheirFirstEntry)
{
    auto server = Server("127.0.0.72", 6354);
    auto &sim = server->Drive();
    CDrive d(project, "S", QStringLiteral("TSAMPLE"), QString(), 0, Ip("127.0.0.72"));
    ASSERT_TRUE(d->ConnectUdp(6354, 6355));
    ASSERT_TRUE(WaitUntil([&] { return d->m_nLinkState == 0; }));
    // Out of order, twice, and a row the table does not have.
    d->m_SampleRows = {3, 1, 2, 1, 77};
    d->StartSampling();
    ASSERT_TRUE(WaitUntil([&] {
        return Has(sim, MachineSampleTaskId(1, 3), 10, 3) && Has(sim, MachineSampleTaskId(3, 1), 30, 1);
    }));
    for (const auto &[id, reg, count] : Seen(sim)) {
        if (id >= MACHINE_ID_SAMPLE && id <= MACHINE_ID_SAMPLE_LAST) {
            EXPECT_TRUE(reg == 10 || reg == 30) << reg;
        }
    }
    // Removing signal 3 (position 2) leaves the first block only.
    d->RemoveSampledSignal(2);
    WaitUntil([] { return false; }, 100ms);
    sim.ClearLog();
    ASSERT_TRUE(WaitUntil([&] { return Has(sim, MachineSampleTaskId(1, 3), 10, 3); }));
    WaitUntil([] { return false; }, 200ms);
    EXPECT_FALSE(Has(sim, MachineSampleTaskId(3, 1), 30, 1));
    d->StopSampling();
    EXPECT_TRUE(d->m_SampleRows.empty());
    WaitUntil([] { return false; }, 100ms);
    sim.ClearLog();
    WaitUntil([] { return false; }, 300ms);
    for (const auto &[id, reg, count] : Seen(sim))
        EXPECT_FALSE(id >= MACHINE_ID_SAMPLE && id <= MACHINE_ID_SAMPLE_LAST) << id;
    // The status polling runs again.
    EXPECT_TRUE(WaitUntil([&] { return Has(sim, 1101, 0x40, 1); }));
}

TEST_F(MachineIds, KeepAliveIsAFunction8TaskEvery100Ms)
{
    auto server = Server("127.0.0.73", 6356);
    CDrive d(project, "K", QStringLiteral("TIDS"), QString(), 1, Ip("127.0.0.73"));
    ASSERT_TRUE(d->ConnectUdp(6356, 6357));
    ASSERT_TRUE(d->AddOscilloKeepAliveTask());
    ASSERT_TRUE(WaitUntil([&] {
        const auto log = server->Drive().Log();
        return std::count_if(log.begin(), log.end(), [](const auto &r) { return r.function == 8; }) >= 3;
    }));
}

TEST_F(MachineIds, DrivesComeAndGoOnABusyLink)
{
    // One drive polls all the time; others join the link and are deleted
    // while their replies come in. Deleting stops a drive's callbacks first.
    auto steady = Server("127.0.0.75", 6360);
    auto busy = Server("127.0.0.76", 6360);
    CDrive keep(project, "K", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.75"));
    ASSERT_TRUE(keep->ConnectUdp(6360, 6361));
    for (int round = 0; round < 15; ++round) {
        auto d = std::make_unique<CDrive>(project, "D" + std::to_string(round), QStringLiteral("KQ6600"), QString(),
                                          1, Ip("127.0.0.76"));
        ASSERT_TRUE((*d)->ConnectUdp(6360, 6361));
        WaitUntil([&] { return (*d)->m_nStatusReplies > 0; }, std::chrono::milliseconds(20 * (round % 4)));
        CMachine *gone = d->get();
        d.reset();
        EXPECT_EQ(g_CommuAction.GetMachine(gone), nullptr);
    }
    tagManagerInfo *info = g_CommuAction.GetManagerInfo(keep->m_pCommuManage);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->nCount.load(), 1);
    const size_t seen = steady->Drive().RequestCount();
    EXPECT_TRUE(WaitUntil([&] { return steady->Drive().RequestCount() > seen + 5; }));
}

TEST_F(MachineIds, LZR110AScalesItsStatusWordsOverEthernet)
{
    tagMachineListItem row;
    row.nIdentRegisterEth = 0x2103;
    row.nIdentValue = -1;
    AddTestModel(QStringLiteral("LZR110A"), {Codes(0x0, 8), Codes(0x100, 2), Codes(0x200, 6)},
                 {{0x30, 11, 66}, {0x31, 11, 66}, {0x32, 11, 66}, {0x33, 11, 66}, {0x34, 11, 66}, {0x35, 11, 66}},
                 row);
    auto server = Server("127.0.0.77", 6362);
    auto &map = server->Drive().Registers();
    map.Load(0x30, {3, 1000, 2000, 3, 4, 800});
    map.Set(0x7, 0x2000); // P00.07: the factor, 0x4000 being 1
    CDrive d(project, "Z", QStringLiteral("LZR110A"), QString(), 1, Ip("127.0.0.77"));
    ASSERT_TRUE(d->ConnectUdp(6362, 6363));
    // P00.07 and P02.05 are read every second.
    ASSERT_TRUE(WaitUntil([&] { return d->m_Values[0][7] == 0x2000; }));
    EXPECT_TRUE(WaitUntil([&] { return Has(server->Drive(), MachineReadTaskId(3, 1, 0x205), 0x205, 1); }));
    ASSERT_TRUE(WaitUntil([&] { return d->m_StatusWords[1] == 500 && d->m_StatusWords[2] == 1000; }));
    // Row 5 is scaled only when a reply does not cover row 2.
    EXPECT_EQ(d->m_StatusWords[5].load(), 800);
    EXPECT_EQ(d->m_StatusWords[3].load(), 3);
}

TEST_F(MachineIds, WithoutLoggedRowsNoStateIsRecorded)
{
    auto server = Server("127.0.0.74", 6358);
    CDrive d(project, "N", QStringLiteral("TIDS"), QString(), 1, Ip("127.0.0.74"));
    d->m_nRecordPeriod = 100;
    ASSERT_TRUE(d->ConnectUdp(6358, 6359));
    ASSERT_TRUE(WaitUntil([&] { return d->m_nLinkState == 0 && d->m_nStatusReplies == 2; }));
    WaitUntil([] { return false; }, 800ms);
    EXPECT_EQ(sink.Count(WM_MACHINE_STATE_RECORDED, d.get()), 0u);
    EXPECT_TRUE(TodayStates(d).empty());
}

} // namespace
