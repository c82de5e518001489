// The history views in the real main frame against simulated drives (see
// MonitorFrameFixture.h; Mill answers on 127.0.0.151): a fault raised on a
// drive gains its row in the fault history of today, also when it is gone
// by the next poll and after the project is opened again; state records
// taken every second show in the state history; a KQ6600 drive's
// alarm-handling words add a record, a row and the panel's red alarm line.
#include "BaseTestSupport.h"
#include "CFormViewHistoryAlarm.h"
#include "CFormViewHistoryStatus.h"
#include "CFormviewAlarmHandle.h"
#include "HistoryDate.h"
#include "MonitorFrameFixture.h"

#include "projstore/CConverterFile.h"

#include <QComboBox>

#include <thread>

namespace {

class HistoryFrameTest : public MonitorFrameTest {
protected:
    HistoryFrameTest() : MonitorFrameTest(151, 6870) {}

    void SetUp() override
    {
        m_nSaveTime = g_SaveTime;
        MonitorFrameTest::SetUp();
    }
    void TearDown() override
    {
        MonitorFrameTest::TearDown();
        g_SaveTime = m_nSaveTime;
    }

    static int FaultCount(CMachine *m)
    {
        return m->WithLock([m] { return m->m_pConverterFile.load()->GetFaultCount(); });
    }
    // Waits on the link threads without handling the frame's messages.
    static bool WaitOffUi(const std::function<bool()> &pred)
    {
        const auto deadline = std::chrono::steady_clock::now() + 20s;
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for(5ms);
        }
        return true;
    }
    static QString Today()
    {
        const tagHistoryDate d = HistoryToday();
        return QString::asprintf("%04d-%02d-%02d", d.nYear, d.nMonth, d.nDay);
    }

    int m_nSaveTime = 0;
};

TEST_F(HistoryFrameTest, AFaultGainsItsRowInTodaysFaultHistoryAndKeepsItAfterAnotherOpen)
{
    ASSERT_NO_FATAL_FAILURE(OpenProject());
    frame->SetActiveMachine(mill);
    CFormViewHistoryAlarm *history = g_pFormViewHistoryAlarm;
    ASSERT_TRUE(history);
    ASSERT_EQ(history->m_pMachine, mill);
    const CTreeListCtrl &h = history->m_Tree;
    ASSERT_EQ(h.GetCount(), 0u);

    // The fault code 12 with its record (code x 10 + k in record code k).
    drivesim::RaiseDemoFault(MillRegs(), *kq900, 12);
    ASSERT_TRUE(WaitUntil([&] { return h.GetCount() == 1u; }));
    EXPECT_TRUE(Cell(h, 0, 0).startsWith(Today() + " ")) << Cell(h, 0, 0).toStdString();
    // P07.01 Hz at scale 100, P07.02 A at scale 10, P07.03 V.
    ExpectCells(h, {{0, 1, "Module overheat"}, {0, 2, "1.20"}, {0, 3, "12.1"}, {0, 4, "122"}});
    const QString first = Cell(h, 0, 0);

    ClickFaultReset();
    ASSERT_TRUE(udp.Drive().Writes().WaitForWrite(kq900->controlRegister, 7, 10s));
    ASSERT_TRUE(WaitUntil([&] { return mill->m_StatusWords[0] != 4; }));

    // A fault that is gone before the frame hears of it: stored on the link
    // thread, cleared by the drive, and only then the message handled.
    drivesim::RaiseDemoFault(MillRegs(), *kq900, 3);
    ASSERT_TRUE(WaitOffUi([&] { return FaultCount(mill) == 2; }));
    drivesim::ClearDemoFault(MillRegs(), *kq900);
    ASSERT_TRUE(WaitOffUi([&] { return mill->m_StatusWords[0] != 4; }));
    ASSERT_TRUE(WaitUntil([&] { return h.GetCount() == 2u; }));
    EXPECT_EQ(Cell(h, 1, 1), mill->GetAlarmText(3));

    // Another open of the project shows today's faults again.
    frame->RunCommand(ID_PRO_CLOSE);
    ASSERT_EQ(g_ProjectManage.GetMachineCount(), 0);
    EXPECT_EQ(history->m_pMachine, nullptr);
    EXPECT_EQ(h.GetCount(), 0u);
    frame->m_ChooseProjectFile = [path = m_strProjectPath](bool) { return path; };
    ASSERT_TRUE(frame->RunCommand(ID_PRO_OPEN));
    ASSERT_EQ(g_ProjectManage.GetMachineCount(), 2);
    frame->SetActiveMachine(g_ProjectManage.GetMachineAt(1));
    ASSERT_EQ(h.GetCount(), 2u);
    EXPECT_EQ(Cell(h, 0, 0), first);
    EXPECT_EQ(Cell(h, 0, 1), "Module overheat");
}

TEST_F(HistoryFrameTest, StatesRecordedEverySecondShowWithTheirScale)
{
    g_SaveTime = 1;
    ASSERT_NO_FATAL_FAILURE(OpenProject());
    MillRegs().Set(kq900->status[1].ethReg, 5000);
    frame->SetActiveMachine(mill);
    CFormViewHistoryStatus *history = g_pFormViewHistoryStatus;
    ASSERT_TRUE(history);
    ASSERT_EQ(history->m_pMachine, mill);
    const CTreeListCtrl &h = history->m_Tree;
    // The time, then the seven logged rows: run state (scale 1) and output
    // frequency (scale 100) first.
    ASSERT_EQ(h.GetColumnCount(), 8);
    const auto lastRow = [&] { return int(h.GetCount()) - 1; };
    ASSERT_TRUE(WaitUntil([&] { return h.GetCount() >= 2u && Cell(h, lastRow(), 2) == "50.00"; }))
        << h.GetCount();
    EXPECT_EQ(Cell(h, lastRow(), 1), QString::number(mill->m_StatusWords[0].load()));
    EXPECT_TRUE(Cell(h, lastRow(), 0).startsWith(Today() + " "));
    EXPECT_EQ(history->Combo(CHistoryDayView::IDC_PAGE)->count(), 1);
}

TEST_F(HistoryFrameTest, Kq6600AlarmHandlingAddsARecordARowAndTheRedPanelLine)
{
    ASSERT_NO_FATAL_FAILURE(OpenProject());
    ASSERT_EQ(panel->m_pMachine, press);
    CFormviewAlarmHandle *history = g_pFormviewAlarmHandle;
    ASSERT_TRUE(history);
    ASSERT_EQ(history->m_pMachine, press);
    const CTreeListCtrl &h = history->m_Tree;
    ASSERT_EQ(h.GetCount(), 0u);

    // Handling from source 0 with bits 0 and 1: ALARM entries 58 and 59.
    const uint16_t handling[4] = {1, 0, 0x0003, 0};
    drivesim::SetDemoAlarmHandle(PressRegs(), handling);
    ASSERT_TRUE(WaitUntil([&] { return h.GetCount() == 1u; }));
    EXPECT_TRUE(Cell(h, 0, 0).startsWith(Today() + " "));
    EXPECT_EQ(Cell(h, 0, 1), "0 Cabinet communication lost;1 Cabinet emergency stop");
    EXPECT_EQ(PanelLine(IDC_VC_ALARM_STATE), Lang("IDS_CFormviewAlarmHandle_str8"));
    EXPECT_TRUE(panel->m_bAlarmHighlight);

    const uint16_t done[4] = {0, 0, 0, 0};
    drivesim::SetDemoAlarmHandle(PressRegs(), done);
    ASSERT_TRUE(WaitUntil([&] { return PanelLine(IDC_VC_ALARM_STATE) == Lang("IDS_CFormviewAlarmHandle_str9"); }));
    EXPECT_FALSE(panel->m_bAlarmHighlight);
    EXPECT_EQ(h.GetCount(), 1u);
}

} // namespace
