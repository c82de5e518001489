// Run and stop commands of the run-control panel on a busy link: a reply the
// drive holds back keeps one request of the link waiting while the operator
// clicks, presses and releases, as on a link polling its drives. The real
// main frame opens the panel's two drives ("Press", KQ6600 on a
// pseudo-terminal, command register 0x2000; "Mill", KQ900 on UDP at
// 127.0.0.133, 0x2100); what each drive took is read from its write log: the
// order of the writes to the command register and the value it keeps.
#include "RunPanelFixture.h"

#include "CMachine.h"

namespace {

using namespace runpanel;

constexpr uint32_t kPressControl = 0x2000;
constexpr uint32_t kMillControl = 0x2100;
// The register of the write whose reply a test holds back.
constexpr uint32_t kHeldRegister = 0x3FE0;

enum class enStep { Click, Press, Release, LetReplyGo, AwaitWrite };
struct tagStep {
    enStep eKind;
    int nControl = 0;
};

struct tagSequence {
    const char *what;
    bool onPress;                   // Press (serial, hold-to-jog), else Mill (UDP, jog pulse)
    std::vector<tagStep> steps;
    std::vector<uint16_t> received; // writes to the command register, in order
};

tagStep Clicked(int id)
{
    return {enStep::Click, id};
}
tagStep Pressed(int id)
{
    return {enStep::Press, id};
}
tagStep Released(int id)
{
    return {enStep::Release, id};
}
// Waits until the drive has taken this value on its command register.
tagStep Received(int value)
{
    return {enStep::AwaitWrite, value};
}
const tagStep kLetReplyGo {enStep::LetReplyGo};

class RunControlOrderTest : public RunPanelFixture {
protected:
    RunControlOrderTest() : RunPanelFixture("127.0.0.133", 6810) {}

    uint32_t Control(const CMachine *m) const { return m == press ? kPressControl : kMillControl; }

    // Queues a write whose reply the drive holds back until LetReplyGo: the
    // link's one request in flight. Returns its place in the drive's log.
    size_t HoldARequest(CMachine *m)
    {
        drivesim::SimDrive &sim = Sim(m);
        sim.AddFault({drivesim::FaultKind::Hold, 20000, 1, 6});
        const size_t before = sim.RequestCount();
        EXPECT_TRUE(m->WriteValue(int(kHeldRegister), 1));
        EXPECT_TRUE(sim.Writes().WaitForWrite(kHeldRegister, 1, 10s));
        const auto log = sim.Log();
        for (size_t i = before; i < log.size(); ++i)
            if (log[i].function == 6 && log[i].reg == kHeldRegister)
                return i;
        ADD_FAILURE() << "the held write is not in the log";
        return log.size();
    }

    void Run(CMachine *m, const tagStep &step)
    {
        switch (step.eKind) {
        case enStep::Click:
            Click(step.nControl);
            break;
        case enStep::Press:
            QTest::mousePress(Button(step.nControl), Qt::LeftButton, Qt::NoModifier,
                              Button(step.nControl)->rect().center());
            break;
        case enStep::Release:
            QTest::mouseRelease(Button(step.nControl), Qt::LeftButton, Qt::NoModifier,
                                Button(step.nControl)->rect().center());
            break;
        case enStep::LetReplyGo:
            Sim(press).ReleaseHeld();
            Sim(mill).ReleaseHeld();
            break;
        case enStep::AwaitWrite:
            EXPECT_TRUE(WaitWrite(m, Control(m), uint16_t(step.nControl)));
            break;
        }
    }

    // Waits until the drive answers again after a fault ended.
    void BackOnLine(CMachine *m, drivesim::SimDrive &sim)
    {
        sim.ClearFaults();
        ASSERT_TRUE(WaitUntil([&] { return m->m_nLinkState == 0; }));
    }
};

// The first four rows are what the drives received before: left running,
// jog left on, jog on with the button released, the stronger stop lost.
TEST_F(RunControlOrderTest, CommandsReachTheDriveInOrderAndAStopHasTheLastWord)
{
    // Every try waits long, so that the held reply stays in flight however
    // slowly the clicks come.
    g_ComTimeOut = 5000;
    g_EthTimeOut = 5000;
    const std::vector<tagSequence> sequences = {
        {"coast stop, forward run, decelerate stop", false, {Clicked(1047), Clicked(1045), Clicked(1048)}, {5}},
        {"two jog-pulse clicks", false, {Clicked(1043), Clicked(1043)}, {3, 8, 3, 8}},
        {"hold-to-jog pressed and released twice", true,
         {Pressed(1043), Released(1043), Pressed(1043), Released(1043)}, {8}},
        {"hold-to-jog: a jog pressed while the stop waits, released once it runs", true,
         {Pressed(1043), Released(1043), Pressed(1044), kLetReplyGo, Received(4), Released(1044)}, {8, 4, 8}},
        {"run then stop", false, {Clicked(1045), Clicked(1048)}, {5}},
        {"run then stop on the serial line", true, {Clicked(1045), Clicked(1047)}, {6}},
        {"jog pulse then stop", false, {Clicked(1044), Clicked(1047)}, {6}},
        {"stop, run, stop, run, stop", false,
         {Clicked(1047), Clicked(1045), Clicked(1048), Clicked(1046), Clicked(1047)}, {6}},
        {"a run given once the stop was taken", false, {Clicked(1048), kLetReplyGo, Received(5), Clicked(1045)},
         {5, 1}},
    };
    for (const tagSequence &s : sequences) {
        SCOPED_TRACE(s.what);
        CMachine *m = s.onPress ? press : mill;
        Tick({m});
        ASSERT_EQ(panel->m_pMachine, m);
        drivesim::SimDrive &sim = Sim(m);
        ClearWrites();
        const size_t held = HoldARequest(m);
        for (const tagStep &step : s.steps)
            Run(m, step);
        Run(m, kLetReplyGo);
        Fence(m);
        EXPECT_EQ(WritesTo(m, Control(m)), s.received);
        EXPECT_EQ(sim.Registers().Get(Control(m)), s.received.back());
        // Whatever the steps queued for the command register went next, ahead
        // of the reads the link polls with.
        const auto log = sim.Log();
        ASSERT_GT(log.size(), held + 1);
        EXPECT_EQ(log[held + 1].function, 6);
        EXPECT_EQ(log[held + 1].reg, Control(m));
    }
    EXPECT_EQ(boxes.Count(), 0u) << boxes.LastText().toStdString();
}

TEST_F(RunControlOrderTest, AStopDuringAParameterUploadIsTheNextRequest)
{
    g_EthTimeOut = 5000;
    Tick({mill});
    drivesim::SimDrive &sim = Sim(mill);
    const size_t held = HoldARequest(mill);
    mill->StartUpload();
    const size_t items = mill->GetTransferResults().size();
    ASSERT_GT(items, 2u);
    Click(1048);
    Run(mill, kLetReplyGo);
    ASSERT_TRUE(WaitUntil([&] { return mill->GetAnsweredCount() == int(items); }));
    const auto log = sim.Log();
    ASSERT_GT(log.size(), held + 2);
    EXPECT_EQ(log[held + 1].function, 6);
    EXPECT_EQ(log[held + 1].reg, kMillControl);
    // The upload went on after it, every read answered.
    EXPECT_EQ(log[held + 2].function, 3);
    for (const tagDownResult &r : mill->GetTransferResults())
        EXPECT_TRUE(r.bOk) << r.nRegister;
    EXPECT_EQ(sim.Registers().Get(kMillControl), 5);
}

TEST_F(RunControlOrderTest, AStrongerStopWhileTheFirstIsRetriedOffLineIsSentAndTheDriveIsNamed)
{
    drivesim::SimDrive &sim = Sim(mill);
    sim.AddFault({drivesim::FaultKind::Silence, 0, -1, 0});
    ASSERT_TRUE(WaitUntil([&] { return mill->m_nLinkState == 1; }));
    Tick({mill});
    ClearWrites();
    Click(1048);
    ASSERT_TRUE(WaitWrite(mill, kMillControl, 5));
    Click(1047);
    ASSERT_TRUE(WaitUntil([&] { return boxes.Count() > 0; }));
    EXPECT_EQ(boxes.LastText(), FormatText(Lang("IDS_CViewControl_str26"), QStringLiteral("Mill")));
    const auto got = WritesTo(mill, kMillControl);
    ASSERT_FALSE(got.empty());
    // Every try of the decelerate stop, then only the coast stop.
    const auto firstCoast = std::find(got.begin(), got.end(), uint16_t(6));
    ASSERT_NE(firstCoast, got.end());
    EXPECT_TRUE(std::all_of(got.begin(), firstCoast, [](uint16_t v) { return v == 5; }));
    EXPECT_TRUE(std::all_of(firstCoast, got.end(), [](uint16_t v) { return v == 6; }));
    EXPECT_EQ(sim.Registers().Get(kMillControl), 6);

    // Back on line it gets nothing more, and no further box comes.
    BackOnLine(mill, sim);
    Fence(mill);
    EXPECT_EQ(WritesTo(mill, kMillControl), got);
    EXPECT_EQ(boxes.Count(), 1u);
}

TEST_F(RunControlOrderTest, WithoutReconnectingAStopThatTimesOutNamesTheDriveWhoseLinkGoes)
{
    g_RetryConnect = false;
    drivesim::SimDrive &sim = Sim(mill);
    // Mill answers its reads but no write: the stop times out, the drive's
    // link is dropped with it.
    sim.AddFault({drivesim::FaultKind::Silence, 0, -1, 6});
    Tick({mill});
    ClearWrites();
    Click(1048);
    ASSERT_TRUE(WaitUntil([&] { return boxes.Count() > 0; }));
    EXPECT_EQ(boxes.LastText(), FormatText(Lang("IDS_CViewControl_str26"), QStringLiteral("Mill")));
    EXPECT_EQ(WritesTo(mill, kMillControl), (std::vector<uint16_t>{5, 5}));
    EXPECT_TRUE(WaitUntil([&] { return mill->m_pCommuManage.load() == nullptr; }));
    g_RetryConnect = true;
}

TEST_F(RunControlOrderTest, AStopReachesTheDrivesOnLineFirstAndNamesTheOneThatDidNotConfirm)
{
    // A second KQ900 behind the same UDP link: Saw, on line; Mill goes off
    // line and comes first in the list.
    drivesim::UdpServer sawSim("127.0.0.134", 6810, 6811);
    ASSERT_TRUE(drivesim::LoadDriveModel("KQ900", sawSim.Drive().Registers()));
    ASSERT_TRUE(sawSim.Start());
    tagConverterInfo info = NamedRecord(EthernetRecord(mtest::Ip("127.0.0.134"), 6810, 6811), "Saw", "KQ900");
    ASSERT_TRUE(g_ProjectManage.AddMachine(&info));
    CMachine *saw = g_ProjectManage.GetMachineAt(2);
    ASSERT_EQ(saw->m_pCommuManage.load(), mill->m_pCommuManage.load());
    CViewControl::RebuildDriveList();
    ASSERT_TRUE(WaitUntil([&] { return saw->m_nLinkState == 0; }));
    drivesim::SimDrive &millSim = Sim(mill);
    millSim.AddFault({drivesim::FaultKind::Silence, 0, -1, 0});
    ASSERT_TRUE(WaitUntil([&] { return mill->m_nLinkState == 1; }));

    Tick({mill, saw});
    ClearWrites();
    sawSim.Drive().Writes().Clear();
    boxes.Clear();
    Click(1047);
    ASSERT_TRUE(sawSim.Drive().Writes().WaitForWrite(kMillControl, 6, 10s));
    ASSERT_TRUE(WaitWrite(mill, kMillControl, 6));
    const auto sawStop = sawSim.Drive().Writes().To(kMillControl);
    const auto millStop = millSim.Writes().To(kMillControl);
    EXPECT_LT(sawStop.front().time, millStop.front().time);
    ASSERT_TRUE(WaitUntil([&] { return boxes.Count() > 0; }));
    EXPECT_EQ(boxes.LastText(), FormatText(Lang("IDS_CViewControl_str26"), QStringLiteral("Mill")));
    EXPECT_EQ(Values(sawStop), std::vector<uint16_t>{6});
    EXPECT_EQ(boxes.Count(), 1u);
    BackOnLine(mill, millSim);
}

} // namespace
