// Drive objects against simulated demo drives on a pseudo-terminal: polling,
// a fault record, two drives on one line, the watchdog's reconnect.
#include "DevicePath.h"
#include "MachineTestSupport.h"

#include "CProjectManage.h"
#include "Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <thread>

#include <sys/resource.h>
#include <unistd.h>

using namespace mtest;

namespace {

// The share of one core the whole process used over two seconds of waiting.
double CoreShareOverTwoSeconds()
{
    auto cpuMs = [] {
        rusage u {};
        getrusage(RUSAGE_SELF, &u);
        return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 +
               double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
    };
    const double cpu = cpuMs();
    const auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(2s);
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    return (cpuMs() - cpu) / wall;
}

class MachineSerial : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SetUpModelEnvironment(); }
    void SetUp() override
    {
        UseSettings(1000, 3, true, 1500);
        ASSERT_TRUE(line.Start());
        ASSERT_TRUE(SetComPortPath(3, line.SlavePath()));
    }
    void TearDown() override
    {
        SetComPortPath(3, "");
        UseSettings(300, 2, true, 1500);
    }
    drivesim::SimDrive &AddDrive(uint8_t station, const char *model)
    {
        drivesim::SimDrive &d = line.AddDrive(station);
        EXPECT_TRUE(drivesim::LoadDriveModel(model, d.Registers()));
        return d;
    }
    static size_t Reads(drivesim::SimDrive &d, uint32_t reg, uint32_t count)
    {
        const auto log = d.Log();
        return size_t(std::count_if(log.begin(), log.end(), [&](const auto &r) {
            return r.function == 3 && r.reg == reg && r.count == count;
        }));
    }

    drivesim::ModbusServer line;
    CSink sink;
    CTempProject project;
};

TEST_F(MachineSerial, ConnectPollsAndRecordsAFault)
{
    drivesim::SimDrive &sim = AddDrive(1, "KQ900");
    const drivesim::DemoModel *model = drivesim::FindDemoModel("KQ900");
    CDrive d(project, "A", QStringLiteral("KQ900"), QString(), 0, 1);
    ASSERT_TRUE(d->ConnectSerial(SerialCom(3)));
    ASSERT_TRUE(WaitUntil([&] { return d->m_nLinkState == 0 && d->m_StatusWords[15] == 1015; }));
    // Units digits: rows 0-9, 10-15 and 16-19; no probe write on a serial line.
    EXPECT_GT(Reads(sim, 0x3000, 10), 0u);
    EXPECT_GT(Reads(sim, 0x300A, 6), 0u);
    EXPECT_TRUE(WaitUntil([&] { return Reads(sim, 0x3010, 4) > 0; }));
    // The identification read is queued after the polling has started, so
    // the status words may come first.
    EXPECT_TRUE(WaitUntil([&] { return Reads(sim, 0x2103, 1) > 0; }));
    // The only writes are the watchdog's probes while the drive connects.
    const auto log = sim.Log();
    EXPECT_TRUE(std::none_of(log.begin(), log.end(), [](const auto &r) { return r.function == 6 && r.reg != 0x3200; }));
    // Blocks of group 18 (63 codes) on a serial line: 16, 16, 16, 15.
    EXPECT_TRUE(WaitUntil([&] { return Reads(sim, 0x1230, 15) > 0; }));
    EXPECT_GT(Reads(sim, 0x1200, 16), 0u);

    drivesim::RaiseDemoFault(sim.Registers(), *model, 42);
    ASSERT_TRUE(WaitUntil([&] { return !TodayFaults(d).empty(); }));
    const tagValueInfo r = TodayFaults(d)[0];
    EXPECT_EQ(r.nValue[1], 42);
    EXPECT_EQ(r.nValueCount, model->faultRecordCount + 2);
    EXPECT_TRUE(sink.WaitCount(WM_MACHINE_FAULT, 2, d.get()));
}

TEST_F(MachineSerial, AFaultRecordLongerThanOneSerialReadIsReadInPieces)
{
    drivesim::SimDrive &sim = AddDrive(4, "KQ6600");
    const drivesim::DemoModel *model = drivesim::FindDemoModel("KQ6600");
    ASSERT_EQ(model->faultRecordCount, 20);
    CDrive d(project, "P", QStringLiteral("KQ6600"), QString(), 0, 4);
    ASSERT_TRUE(d->ConnectSerial(SerialCom(3)));
    ASSERT_TRUE(WaitUntil([&] { return d->m_nLinkState == 0 && d->m_StatusWords[0] == 3; }));

    drivesim::RaiseDemoFault(sim.Registers(), *model, 0x0005);
    ASSERT_TRUE(WaitUntil([&] { return !TodayFaults(d).empty(); }));
    // A serial read holds at most 16 registers: 16 from P08.04, then 4.
    const uint32_t first = uint32_t(model->FaultRecordRegister());
    EXPECT_GT(Reads(sim, first, 16), 0u);
    EXPECT_GT(Reads(sim, first + 16, 4), 0u);
    const tagValueInfo r = TodayFaults(d)[0];
    // Time, the three fault words, then the record's codes.
    ASSERT_EQ(r.nValueCount, 4 + 20);
    EXPECT_EQ(r.nValue[1], 5);
    for (int k = 0; k < 20; ++k)
        EXPECT_EQ(uint32_t(r.nValue[4 + k]), (8u << 24 | uint32_t(4 + k) << 16 | uint32_t(50 + k))) << k;
}

TEST_F(MachineSerial, TwoDrivesShareTheLineAndOtherSettingsAreRefused)
{
    drivesim::SimDrive &s1 = AddDrive(1, "KQ900");
    drivesim::SimDrive &s2 = AddDrive(2, "KQ900RECTIFIER");
    CDrive d1(project, "A", QStringLiteral("KQ900"), QString(), 0, 1);
    CDrive d2(project, "B", QStringLiteral("KQ900RECTIFIER"), QString(), 0, 2);
    CDrive d3(project, "C", QStringLiteral("KQ900"), QString(), 0, 3);
    ASSERT_TRUE(d1->ConnectSerial(SerialCom(3)));
    ASSERT_TRUE(d2->ConnectSerial(SerialCom(3)));
    EXPECT_EQ(d1->m_pCommuManage.load(), d2->m_pCommuManage.load());
    tagManagerInfo *info = g_CommuAction.GetManagerInfo(d1->m_pCommuManage);
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info->nCount.load(), 2);
    // The same port with another baud rate gives no link.
    EXPECT_FALSE(d3->ConnectSerial(SerialCom(3, 9600)));
    EXPECT_EQ(d3->m_nLinkState.load(), 1);
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_COMMU_STATUS, COMMU_STATUS_OPEN_FAILED, d3.get()));
    EXPECT_EQ(g_CommuAction.GetMachine(d3.get()), nullptr);
    EXPECT_EQ(info->nCount.load(), 2);

    ASSERT_TRUE(WaitUntil([&] { return d1->m_nLinkState == 0 && d2->m_nLinkState == 0; }));
    EXPECT_TRUE(WaitUntil([&] { return d2->m_nIdentState == 2 && d1->m_nIdentState == 2; }));
    EXPECT_EQ(d2->m_nIdentValue.load(), 270);
    EXPECT_GT(s1.RequestCount(), 0u);
    EXPECT_GT(s2.RequestCount(), 0u);
    // The rectifier has 12 status rows: its current fault (P07.11) is task 2012.
    EXPECT_TRUE(WaitUntil([&] { return Reads(s2, 0x070B, 1) > 0; }));

    // Deleting the first drive leaves the second on the line.
    d1.Destroy();
    EXPECT_EQ(info->nCount.load(), 1);
    const size_t seen = s2.RequestCount();
    EXPECT_TRUE(WaitUntil([&] { return s2.RequestCount() > seen + 5; }));
    EXPECT_EQ(d2->m_nLinkState.load(), 0);
}

TEST_F(MachineSerial, WatchdogReconnectsADriveAloneOnItsLine)
{
    UseSettings(300, 1, true, 300000);
    drivesim::SimDrive &sim = AddDrive(5, "KQ900");
    CDrive d(project, "A", QStringLiteral("KQ900"), QString(), 0, 5);
    ASSERT_TRUE(d->ConnectSerial(SerialCom(3)));
    ASSERT_TRUE(WaitUntil([&] { return d->m_nLinkState == 0; }));
    sim.AddFault({drivesim::FaultKind::Silence, 0, -1, 0});
    ASSERT_TRUE(sink.WaitFor(WM_MACHINE_LINK_STATE, 1, d.get()));
    EXPECT_FALSE(sink.Has(WM_MACHINE_LINK_LOST, 0, d.get()));
    for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g)
        for (int i = 0; i < FUNCODE_GROUP_SIZE; ++i)
            ASSERT_EQ(d->m_RefreshMarks[g][i].load(), 0);
    // Alone on its link it is probed on every pass, not every RETRY-TIME.
    sim.ClearLog();
    ASSERT_TRUE(WaitUntil([&] {
        const auto log = sim.Log();
        return std::count_if(log.begin(), log.end(),
                             [](const auto &r) { return r.function == 6 && r.reg == 0x3200; }) >= 3;
    }));
    sink.Clear();
    sim.ClearFaults();
    ASSERT_TRUE(sink.WaitFor(WM_MACHINE_LINK_STATE, 0, d.get()));
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_COMMU_STATUS, COMMU_STATUS_ONLINE, d.get()));
    // Polling runs again.
    const size_t seen = Reads(sim, 0x3000, 10);
    EXPECT_TRUE(WaitUntil([&] { return Reads(sim, 0x3000, 10) > seen + 3; }));
}

// The adapter of a line with two drives is unplugged and plugged in again:
// both drives go off line, nothing spins while it is gone, and both come
// back on line by themselves, at once though they share the line (whose
// drives are otherwise probed every RETRY-TIME).
TEST_F(MachineSerial, DrivesOfALineWhoseDeviceGoesAwayComeBackByThemselves)
{
    UseSettings(300, 2, true, 300000);
    AddDrive(1, "KQ900");
    AddDrive(2, "KQ900RECTIFIER");
    DevicePath device;
    ASSERT_TRUE(device.PointAt(line.SlavePath()));
    ASSERT_TRUE(SetComPortPath(3, device.Path()));
    CDrive a(project, "A", QStringLiteral("KQ900"), QString(), 0, 1);
    CDrive b(project, "B", QStringLiteral("KQ900RECTIFIER"), QString(), 0, 2);
    ASSERT_TRUE(a->ConnectSerial(SerialCom(3)));
    ASSERT_TRUE(b->ConnectSerial(SerialCom(3)));
    ASSERT_TRUE(WaitUntil([&] { return a->m_nLinkState == 0 && b->m_nLinkState == 0; }));

    line.Stop();
    device.Remove();
    ASSERT_TRUE(sink.WaitFor(WM_MACHINE_LINK_STATE, 1, a.get()));
    ASSERT_TRUE(sink.WaitFor(WM_MACHINE_LINK_STATE, 1, b.get()));
    // The drives may time out before the receive thread has seen the hang-up.
    EXPECT_TRUE(WaitUntil([&] { return a->m_pCommuManage.load()->UserGetCommuState() == COMMU_STATE_DISCONNECTED; }));
    // The waiting line keeps its settings: another baud rate gets no link.
    CDrive c(project, "C", QStringLiteral("KQ900"), QString(), 0, 3);
    EXPECT_FALSE(c->ConnectSerial(SerialCom(3, 9600)));
    EXPECT_EQ(c->m_pCommuManage.load(), nullptr);
    EXPECT_LT(CoreShareOverTwoSeconds(), 0.02);

    sink.Clear();
    drivesim::ModbusServer back;
    ASSERT_TRUE(back.Start());
    ASSERT_TRUE(drivesim::LoadDriveModel("KQ900", back.AddDrive(1).Registers()));
    ASSERT_TRUE(drivesim::LoadDriveModel("KQ900RECTIFIER", back.AddDrive(2).Registers()));
    ASSERT_TRUE(device.PointAt(back.SlavePath()));
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_LINK_STATE, 0, a.get()));
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_LINK_STATE, 0, b.get()));
    // Polling runs again on the new line.
    drivesim::SimDrive &sim = *back.FindDrive(1);
    EXPECT_TRUE(WaitUntil([&] { return Reads(sim, 0x3000, 10) > 0; }));
}

// The adapter of a line with two drives is not plugged in when the project
// opens: both drives wait off line, told that the port could not be opened,
// on one link; nothing spins; and both come on line by themselves once the
// device appears at the port's path.
TEST_F(MachineSerial, DrivesWhoseDeviceIsMissingWhenTheProjectOpensComeOnLineOnceItAppears)
{
    UseSettings(300, 2, true, 300000);
    drivesim::SimDrive &sim = AddDrive(1, "KQ900");
    AddDrive(2, "KQ900RECTIFIER");
    DevicePath device;
    ASSERT_TRUE(SetComPortPath(3, device.Path()));
    const tagConverterInfo first = SerialRecord("A", "KQ900", 3, 1);
    const tagConverterInfo second = SerialRecord("B", "KQ900RECTIFIER", 3, 2);
    ASSERT_TRUE(g_ProjectManage.CreateProject(QString::fromStdString(project.Path()), QStringLiteral("Line"), &first));
    ASSERT_TRUE(g_ProjectManage.AddMachine(&second));
    const QString path = g_ProjectManage.GetProjectPath();
    g_ProjectManage.CloseProject();

    sink.Clear();
    ASSERT_TRUE(g_ProjectManage.OpenProject(path));
    ASSERT_EQ(g_ProjectManage.GetMachineCount(), 2);
    CMachine *a = g_ProjectManage.GetMachineAt(0);
    CMachine *b = g_ProjectManage.GetMachineAt(1);
    for (CMachine *m : {a, b}) {
        EXPECT_TRUE(sink.WaitFor(WM_MACHINE_COMMU_STATUS, COMMU_STATUS_OPEN_FAILED, m));
        EXPECT_EQ(m->m_nLinkState.load(), 1);
    }
    ASSERT_NE(a->m_pCommuManage.load(), nullptr);
    EXPECT_EQ(a->m_pCommuManage.load(), b->m_pCommuManage.load());
    EXPECT_NE(a->m_pCommuManage.load()->UserGetCommuState(), COMMU_STATE_CONNECTED);
    // The waiting line keeps its settings: another baud rate gets no link.
    CDrive c(project, "C", QStringLiteral("KQ900"), QString(), 0, 3);
    EXPECT_FALSE(c->ConnectSerial(SerialCom(3, 9600)));
    EXPECT_EQ(c->m_pCommuManage.load(), nullptr);
    EXPECT_LT(CoreShareOverTwoSeconds(), 0.02);

    sink.Clear();
    ASSERT_TRUE(device.PointAt(line.SlavePath()));
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_LINK_STATE, 0, a));
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_LINK_STATE, 0, b));
    // Polling runs on the line, and the drives are identified.
    EXPECT_TRUE(WaitUntil([&] { return Reads(sim, 0x3000, 10) > 0; }));
    EXPECT_TRUE(WaitUntil([&] { return a->m_nIdentState == 2 && b->m_nIdentState == 2; }));
    g_ProjectManage.CloseProject();
}

// Without RETRY-CONNECT nothing reconnects by itself; the operator's
// connect opens the line again once the device is back.
TEST_F(MachineSerial, ConnectOpensALineAgainWhoseDeviceCameBack)
{
    UseSettings(300, 2, false, 1000);
    AddDrive(1, "KQ900");
    DevicePath device;
    ASSERT_TRUE(device.PointAt(line.SlavePath()));
    ASSERT_TRUE(SetComPortPath(3, device.Path()));
    CDrive d(project, "A", QStringLiteral("KQ900"), QString(), 0, 1);
    ASSERT_TRUE(d->ConnectSerial(SerialCom(3)));
    ASSERT_TRUE(WaitUntil([&] { return d->m_nLinkState == 0; }));

    line.Stop();
    device.Remove();
    ASSERT_TRUE(sink.WaitFor(WM_MACHINE_LINK_STATE, 1, d.get()));
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_LINK_LOST, 0, d.get()));
    // Still gone: connect keeps the drive on its link, off line.
    EXPECT_TRUE(d->ConnectSerial(SerialCom(3)));
    EXPECT_NE(d->m_pCommuManage.load()->UserGetCommuState(), COMMU_STATE_CONNECTED);

    drivesim::ModbusServer back;
    ASSERT_TRUE(back.Start());
    ASSERT_TRUE(drivesim::LoadDriveModel("KQ900", back.AddDrive(1).Registers()));
    ASSERT_TRUE(device.PointAt(back.SlavePath()));
    sink.Clear();
    ASSERT_TRUE(d->ConnectSerial(SerialCom(3)));
    EXPECT_EQ(d->m_pCommuManage.load()->UserGetCommuState(), COMMU_STATE_CONNECTED);
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_LINK_STATE, 0, d.get()));
}

TEST_F(MachineSerial, LongStatusRunsAreSplitForTheLine)
{
    // KQ6600 rows 0-20 form one run of 21 registers, more than one
    // Modbus read may carry; the run is read in two parts.
    drivesim::SimDrive &sim = AddDrive(7, "KQ6600");
    CDrive d(project, "K", QStringLiteral("KQ6600"), QString(), 0, 7);
    ASSERT_TRUE(d->ConnectSerial(SerialCom(3)));
    ASSERT_TRUE(WaitUntil([&] { return d->m_nLinkState == 0 && d->m_StatusWords[20] == 1020; }));
    EXPECT_GT(Reads(sim, 4000, 16), 0u);
    EXPECT_GT(Reads(sim, 4016, 5), 0u);
    // Unit registers in blocks of 16 and a last one of 10.
    EXPECT_TRUE(WaitUntil([&] { return Reads(sim, 4105 + 192, 10) > 0; }));
    EXPECT_GT(Reads(sim, 4105, 16), 0u);
    EXPECT_TRUE(WaitUntil([&] { return d->m_UnitData[1] == 202; }));
}

} // namespace
