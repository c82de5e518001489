// The monitoring views as the operator meets them: the real main frame opens
// a project of two simulated drives, a KQ6600 station on a pseudo-terminal
// ("Press", first and active) and a KQ900 on UDP ("Mill", 127.0.0.141). The
// simulated drives play faults, power units and link losses; the views are
// read cell by cell as the frame's messages left them, the fault reset is
// clicked on the run-control panel and read back from the drive's write log.
#include "BaseTestSupport.h"
#include "MonitorFrameFixture.h"

#include <QFile>
#include <QFileInfo>

namespace {

// A run-time record file as the data store writes it: the 16-byte magic,
// the payload with every byte inverted (per record the value count, the
// string count 0 and the 32-bit value), the magic again.
QByteArray RuntimeFile(const std::vector<int32_t> &rows)
{
    QByteArray payload;
    for (int32_t row : rows) {
        payload.append(char(1)).append(char(0));
        for (int k = 0; k < 4; ++k)
            payload.append(char((uint32_t(row) >> (8 * k)) & 0xFF));
    }
    for (char &c : payload)
        c = char(~uchar(c));
    const QByteArray magic("VELK_STUDIO_FILE");
    return magic + payload + magic;
}

std::vector<int32_t> RuntimeRows(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    QByteArray payload = file.readAll();
    payload = payload.mid(16, payload.size() - 32);
    for (char &c : payload)
        c = char(~uchar(c));
    std::vector<int32_t> rows;
    for (int pos = 0; pos + 6 <= payload.size(); pos += 6) {
        EXPECT_EQ(payload[pos], 1);
        EXPECT_EQ(payload[pos + 1], 0);
        rows.push_back(int32_t(uchar(payload[pos + 2]) | uchar(payload[pos + 3]) << 8 | uchar(payload[pos + 4]) << 16 |
                               uint32_t(uchar(payload[pos + 5])) << 24));
    }
    return rows;
}

class LiveMonitorFrameTest : public MonitorFrameTest {
protected:
    LiveMonitorFrameTest() : MonitorFrameTest(141, 6860) {}
};

TEST_F(LiveMonitorFrameTest, AFaultReachesEveryViewAndThePanelsFaultResetClearsIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenProject());
    frame->SetActiveMachine(mill);
    ASSERT_EQ(alarm->m_pMachine, mill);
    ASSERT_EQ(panel->CheckedDrives(), std::vector<CMachine *>{mill});
    const CTreeListCtrl &a = alarm->m_Tree;
    ASSERT_EQ(a.GetRowCount(), 16u);

    // The fault code 12 with its record (code x 10 + k in record code k).
    drivesim::RaiseDemoFault(MillRegs(), *kq900, 12);
    const QString cause = "Ambient temperature too high or fan blocked.";
    ASSERT_TRUE(WaitUntil([&] { return Cell(a, 13, 1) == "0x0083" && Cell(a, 14, 1) == cause; }))
        << Cell(a, 1, 1).toStdString() << " / " << Cell(a, 13, 1).toStdString();
    EXPECT_TRUE(Cell(a, 0, 1).endsWith(" The drive reports a fault")) << Cell(a, 0, 1).toStdString();
    // P07.01 Hz at scale 100, P07.02 A at scale 10, P07.03 V.
    ExpectCells(a, {{1, 1, "Module overheat"},
                    {2, 0, "Output frequency at fault"},
                    {2, 1, "1.20"},
                    {2, 2, "Hz"},
                    {3, 1, "12.1"},
                    {4, 1, "122"},
                    {15, 1, "Improve the ventilation and clean the air duct."}});

    const CTreeListCtrl &s = status->m_Tree;
    const int row = StatusRow(mill);
    ASSERT_TRUE(WaitUntil([&] { return Cell(s, row, 2) == "Module overheat"; }));
    EXPECT_EQ(Cell(s, row, 0), "Mill");
    EXPECT_EQ(Cell(s, row, 1), Lang("IDS_CMachine_str12"));
    EXPECT_EQ(Cell(s, row, 3), cause);
    EXPECT_EQ(StateColour(s, row), STATUS_WHITE);

    ClickFaultReset();
    ASSERT_TRUE(udp.Drive().Writes().WaitForWrite(kq900->controlRegister, 7, 10s));
    ASSERT_TRUE(WaitUntil([&] { return Cell(a, 1, 1) == Lang("IDS_CMachine_str22"); }));
    EXPECT_TRUE(Cell(a, 0, 1).endsWith(" The fault was cleared")) << Cell(a, 0, 1).toStdString();
    for (int r = 2; r < 16; ++r)
        EXPECT_EQ(Cell(a, r, 1), "") << r;
    ASSERT_TRUE(WaitUntil([&] { return Cell(s, row, 1) == Lang("IDS_CMachine_str11"); }));
    EXPECT_EQ(Cell(s, row, 2), Lang("IDS_CMachine_str22"));
    EXPECT_EQ(Cell(s, row, 3), "");
    EXPECT_EQ(StateColour(s, row), STATUS_WHITE);
}

TEST_F(LiveMonitorFrameTest, Kq6600FaultWordsAndPowerUnitsReachTheirViews)
{
    ASSERT_NO_FATAL_FAILURE(OpenProject());
    ASSERT_EQ(alarm->m_pMachine, press);
    ASSERT_EQ(units->m_pMachine, press);
    ASSERT_EQ(panel->m_pMachine, press);
    drivesim::RegisterMap &regs = PressRegs();
    drivesim::SetDemoUnitState(regs, 1);
    drivesim::SetDemoPhaseStates(regs, 0x7, 0x5, 0x7);
    for (int k = 0; k < 36; ++k)
        drivesim::SetDemoPowerUnit(regs, k, {});
    drivesim::SetDemoPowerUnit(regs, 13, {0x0A47, 253, 7, 0x0005});
    drivesim::SetDemoUnitPresence(regs, 0x0007);
    // DSP bits 0 and 2, ARM bit 9 (unit B2), cabinet bit 0.
    drivesim::RaiseDemoFaultWords(regs, *kq6600, 0x0005, 0x0200, 0x0001);

    const CTreeListCtrl &a = alarm->m_Tree;
    // Link row, three fault rows, 20 record rows, two detail rows per alarm.
    // The record (code x 10 + k) is read once the drive reports the fault.
    ASSERT_TRUE(WaitUntil([&] { return a.GetRowCount() == 24u + 8u && Cell(a, 4, 1) == "0.50"; })) << a.GetRowCount();
    ExpectCells(a, {{1, 0, "DSP current fault"},
                    {1, 1, "Output overcurrent,Input undervoltage"},
                    {2, 1, "Unit B2 fault"},
                    {4, 0, "Output frequency at fault"},
                    {24, 0, "DSP Output overcurrent Cause"},
                    {24, 1, "Output current above the overcurrent level."},
                    {27, 0, "DSP Input undervoltage Remedy"},
                    {28, 0, "ARM Unit B2 fault Cause"},
                    {28, 1, "Power unit B2 reported a fault."},
                    {31, 1, "Check the cabinet's isolator and control power."}});

    // The status view: a row per alarm, after Mill's row.
    const CTreeListCtrl &s = status->m_Tree;
    ASSERT_TRUE(WaitUntil([&] { return s.GetRowCount() == 5u; }));
    EXPECT_EQ(Cell(s, 0, 0), "Mill");
    const QStringList names = {"Output overcurrent", "Input undervoltage", "Unit B2 fault", "Bypass cabinet 1 not ready"};
    for (int r = 1; r <= 4; ++r) {
        EXPECT_EQ(Cell(s, r, 0), "Press");
        EXPECT_EQ(Cell(s, r, 2), names[r - 1]);
    }

    // The power units: presence mask 0x0007 gives units 1-3 of each phase.
    const CTreeListCtrl &u = units->m_Tree;
    // The unit registers come in several reads, some of a round perhaps
    // from before the test set them: the rows settle within a round.
    const auto cells = [&](int row) {
        QStringList texts;
        for (int col = 0; col < 7; ++col)
            texts << Cell(u, row, col);
        return texts;
    };
    const QString noFault = Lang("IDS_CMachine_str22"), working = Lang("IDS_CFormviewUnit_str1");
    const QStringList b2 = {"B2", Lang("IDS_CFormviewUnit_str11"), "Bypass cabinet 1 not ready;Line contactor fault",
                            "X10.01", "X1.03", "7", "25.3"};
    const QStringList c3 = {"C3", working, noFault, "X0.00", "X0.00", "0", "0.0"};
    ASSERT_TRUE(WaitUntil([&] { return u.GetRowCount() == 9u && cells(4) == b2 && cells(8) == c3; }))
        << cells(4).join('|').toStdString() << " / " << cells(8).join('|').toStdString();
    const QStringList labels = {"A1", "A2", "A3", "B1", "B2", "B3", "C1", "C2", "C3"};
    for (int r = 0; r < 9; ++r)
        EXPECT_EQ(Cell(u, r, 0), labels[r]);
    EXPECT_EQ(Cell(u, 3, 1), working);
    EXPECT_EQ(Cell(u, 3, 2), noFault);
    EXPECT_EQ(PanelLine(IDC_VC_UNIT_STATE), Lang("IDS_CFormviewUnit_str8"));
    ASSERT_TRUE(WaitUntil([&] { return PanelLine(IDC_VC_RUN_STATE) == Lang("IDS_CMainFrame_str32") + Lang("IDS_CMachine_str12"); }));

    // The fault reset from the panel: the alarms go from the live view. The
    // status view keeps the alarm rows until a fault update comes (whether
    // one comes depends on which of the drive's reads saw the reset first),
    // and each of Press's rows shows the drive stopped without a fault.
    ClickFaultReset();
    ASSERT_TRUE(line.FindDrive(1)->Writes().WaitForWrite(kq6600->controlRegister, 7, 10s));
    ASSERT_TRUE(WaitUntil([&] { return a.GetRowCount() == 24u && Cell(a, 1, 1) == Lang("IDS_CMachine_str22"); }));
    EXPECT_EQ(Cell(a, 3, 1), Lang("IDS_CMachine_str22"));
    EXPECT_EQ(Cell(a, 4, 1), "");
    const auto pressRowsCleared = [&] {
        for (int r = 1; r < int(s.GetRowCount()); ++r)
            if (Cell(s, r, 0) != "Press" || Cell(s, r, 1) != Lang("IDS_CMachine_str11") ||
                Cell(s, r, 2) != Lang("IDS_CMachine_str22") || !Cell(s, r, 3).isEmpty())
                return false;
        return s.GetRowCount() >= 2u;
    };
    EXPECT_TRUE(WaitUntil(pressRowsCleared));
    EXPECT_EQ(u.GetRowCount(), 9u);
}

TEST_F(LiveMonitorFrameTest, LinkLossAndReturnShowInEveryView)
{
    ASSERT_NO_FATAL_FAILURE(OpenProject());
    drivesim::SetDemoUnitState(PressRegs(), 0);
    drivesim::SetDemoUnitPresence(PressRegs(), 0x0007);
    const CTreeListCtrl &a = alarm->m_Tree, &s = status->m_Tree, &u = units->m_Tree, &r = runtime->m_Tree;
    const int pressRow = StatusRow(press), millRow = StatusRow(mill);
    ASSERT_TRUE(WaitUntil([&] { return u.GetRowCount() == 9u && Cell(r, 0, 2) == "1001"; }));
    ASSERT_TRUE(WaitUntil([&] { return PanelLine(IDC_VC_UNIT_STATE) == Lang("IDS_CFormviewUnit_str7"); }));

    // Another drive lost: the power units and the panel's lines stay.
    udp.Drive().AddFault({drivesim::FaultKind::Silence, 0, -1, 0});
    ASSERT_TRUE(WaitUntil([&] { return Cell(s, millRow, 1) == Lang("IDS_CFormviewStatus_str2"); }));
    EXPECT_EQ(StateColour(s, millRow), STATUS_RED);
    EXPECT_EQ(u.GetRowCount(), 9u);
    EXPECT_EQ(PanelLine(IDC_VC_UNIT_STATE), Lang("IDS_CFormviewUnit_str7"));
    udp.Drive().ClearFaults();
    ASSERT_TRUE(WaitUntil([&] { return Cell(s, millRow, 1) == Lang("IDS_CMachine_str11"); }));
    EXPECT_EQ(StateColour(s, millRow), STATUS_WHITE);

    // The shown drive lost.
    line.FindDrive(1)->AddFault({drivesim::FaultKind::Silence, 0, -1, 0});
    ASSERT_TRUE(WaitUntil([&] { return press->m_nLinkState == 1; }));
    ASSERT_TRUE(WaitUntil([&] { return Cell(s, pressRow, 1) == Lang("IDS_CFormviewStatus_str2"); }));
    EXPECT_EQ(StateColour(s, pressRow), STATUS_RED);
    EXPECT_EQ(Cell(s, pressRow, 2), "");
    EXPECT_TRUE(Cell(a, 0, 1).endsWith(" Off line")) << Cell(a, 0, 1).toStdString();
    for (int row = 1; row < 24; ++row)
        EXPECT_EQ(Cell(a, row, 1), g_UnknownText) << row;
    for (UINT line = 0; line < r.GetRowCount(); ++line)
        EXPECT_EQ(Cell(r, int(line), 2), g_UnknownText) << line;
    EXPECT_EQ(u.GetRowCount(), 0u);
    EXPECT_EQ(PanelLine(IDC_VC_RUN_STATE), Lang("IDS_CMainFrame_str32"));
    EXPECT_EQ(PanelLine(IDC_VC_UNIT_STATE), Lang("IDS_CFormviewUnit_str9"));
    EXPECT_EQ(PanelLine(IDC_VC_ALARM_STATE), Lang("IDD326_1218"));

    // And back.
    line.FindDrive(1)->ClearFaults();
    // A KQ6600 row turns white with the first status words after the return.
    ASSERT_TRUE(WaitUntil([&] {
        return Cell(s, pressRow, 1) == Lang("IDS_CMachine_str11") && StateColour(s, pressRow) == STATUS_WHITE;
    }));
    EXPECT_TRUE(Cell(a, 0, 1).endsWith(" On line")) << Cell(a, 0, 1).toStdString();
    ASSERT_TRUE(WaitUntil([&] { return Cell(a, 1, 1) == Lang("IDS_CMachine_str22") && Cell(r, 0, 2) == "1001"; }));
    ASSERT_TRUE(WaitUntil([&] { return u.GetRowCount() == 9u; }));
    ASSERT_TRUE(WaitUntil([&] { return PanelLine(IDC_VC_UNIT_STATE) == Lang("IDS_CFormviewUnit_str7"); }));
}

TEST_F(LiveMonitorFrameTest, Kq900PowerUnitsComeFromGroup18)
{
    ASSERT_NO_FATAL_FAILURE(OpenProject());
    // Unit 2: codes P18.10 to P18.19.
    const std::pair<int, uint16_t> values[] = {{10, 123}, {11, 690}, {12, 45}, {13, 40}, {15, 4}, {18, 105}, {19, 201}};
    for (const auto &[index, value] : values)
        MillRegs().Set(uint32_t(kq900->CodeRegister(18, index)), value);
    frame->SetActiveMachine(mill);
    ASSERT_EQ(units->m_pMachine, mill);
    const CTreeListCtrl &u = units->m_Tree;
    EXPECT_EQ(u.GetColumnCount(), 8);
    const QString c(QChar(0x2103));
    ASSERT_TRUE(WaitUntil([&] { return u.GetRowCount() == 6u && Cell(u, 1, 7) == "2.01"; }));
    for (int r = 0; r < 6; ++r)
        EXPECT_EQ(Cell(u, r, 0), QStringLiteral("Unit %1").arg(r + 1));
    const QStringList expected = {"12.3A", "690V", "45" + c, "40" + c, "4:Bypassed", "1.05", "2.01"};
    for (int col = 1; col <= 7; ++col)
        EXPECT_EQ(Cell(u, 1, col), expected[col - 1]) << col;
    EXPECT_EQ(Cell(u, 0, 5), "0:Normal");
}

TEST_F(LiveMonitorFrameTest, RunTimePaneListsTheRecordsOfEachDrive)
{
    ASSERT_NO_FATAL_FAILURE(OpenProject([](const QString &press, const QString &mill) {
        // Press has lost its records; Mill's list rows 5, 3 and 1.
        ASSERT_TRUE(QFile::remove(QDir(press).filePath("runtime.db")));
        QFile file(QDir(mill).filePath("runtime.db"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(RuntimeFile({5, 0, 3, 1}));
    }));
    PressRegs().Load(4058, {0x0001, 0x0002});

    // Press: one record per STATUS row stored again, rows 1 to 59 listed.
    const QString pressFile = QDir(QString::fromStdString(press->m_pConverterFile.load()->GetFolder())).filePath("runtime.db");
    std::vector<int32_t> all;
    for (int row = 0; row < 60; ++row)
        all.push_back(row);
    EXPECT_EQ(RuntimeRows(pressFile), all);
    const CTreeListCtrl &r = runtime->m_Tree;
    ASSERT_EQ(r.GetRowCount(), 59u);
    EXPECT_EQ(Cell(r, 0, 0), "Grid voltage");
    EXPECT_EQ(Cell(r, 0, 1), "V");
    EXPECT_EQ(Cell(r, 58, 0), "Energy consumed low word");
    ASSERT_TRUE(WaitUntil([&] { return Cell(r, 58, 2) == "65538" && Cell(r, 0, 2) == "1001"; }));

    // Mill: its records' order; the values of the block that starts at row 0.
    frame->SetActiveMachine(mill);
    ASSERT_EQ(r.GetRowCount(), 3u);
    EXPECT_EQ(Cell(r, 0, 0), "Output power");
    EXPECT_EQ(Cell(r, 1, 0), "Output voltage");
    EXPECT_EQ(Cell(r, 2, 0), "Output frequency");
    ASSERT_TRUE(WaitUntil([&] { return Cell(r, 0, 2) == "100.5" && Cell(r, 1, 2) == "1003" && Cell(r, 2, 2) == "10.01"; }));
}

TEST_F(LiveMonitorFrameTest, ADeletedDriveLeavesTheViewsThatShowedIt)
{
    ASSERT_NO_FATAL_FAILURE(OpenProject());
    ASSERT_EQ(alarm->m_pMachine, press);
    ASSERT_EQ(units->m_pMachine, press);
    ASSERT_EQ(runtime->m_pMachine, press);
    ASSERT_TRUE(g_ProjectManage.DeleteMachine(press));
    press = nullptr;
    EXPECT_EQ(alarm->m_pMachine, nullptr);
    EXPECT_EQ(units->m_pMachine, nullptr);
    EXPECT_EQ(runtime->m_pMachine, nullptr);
    EXPECT_EQ(alarm->m_Tree.GetRowCount(), 0u);
    // The status view lists the drive that is left, and follows it.
    ASSERT_EQ(status->m_RowInfos.size(), 1u);
    drivesim::RaiseDemoFault(MillRegs(), *kq900, 3);
    ASSERT_TRUE(WaitUntil([&] { return Cell(status->m_Tree, 0, 2) == "Overcurrent at constant speed"; }));
}

TEST_F(LiveMonitorFrameTest, HelpMenusOpenTheModelsHelp)
{
    ASSERT_NO_FATAL_FAILURE(OpenProject());
    QStringList opened;
    SetHelpViewer([&](const QString &path) {
        opened << path;
        return true;
    });
    SendMessage(alarm->GetSafeHwnd(), WM_NOTIFY, 0, 0); // no record: nothing
    NMHDR rclick{alarm->m_Tree.GetSafeHwnd(), CMonitorFormView::IDC_TREE, NM_RCLICK};
    SendMessage(alarm->GetSafeHwnd(), WM_NOTIFY, 0, LPARAM(&rclick));
    ASSERT_TRUE(alarm->HelpMenu());
    ASSERT_EQ(alarm->HelpMenu()->actions().size(), 1);
    EXPECT_EQ(alarm->HelpMenu()->actions()[0]->text(), Lang("IDS_CHM"));
    alarm->HelpMenu()->actions()[0]->trigger();
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith("Help/EN/KQ6600/index.html")) << opened[0].toStdString();

    runtime->m_Tree.SelectItem(runtime->m_Tree.GetRowItem(0));
    rclick.hwndFrom = runtime->m_Tree.GetSafeHwnd();
    SendMessage(runtime->GetSafeHwnd(), WM_NOTIFY, 0, LPARAM(&rclick));
    ASSERT_TRUE(runtime->HelpMenu());
    runtime->HelpMenu()->actions()[0]->trigger();
    ASSERT_EQ(opened.size(), 2);
    EXPECT_TRUE(opened[1].endsWith("Help/EN/KQ6600/10000.html")) << opened[1].toStdString();

    // Without a viewer both say which file to open, as the frame's help does.
    SetHelpViewer([](const QString &) { return false; });
    boxes.Clear();
    alarm->OnHelp();
    runtime->OnHelp();
    const std::vector<CMessageBoxCatcher::Box> shown = boxes.Boxes();
    ASSERT_EQ(shown.size(), 2u);
    const QString head = Lang("IDS_CMainFrame_str50").section(QStringLiteral("%s"), 0, 0);
    ASSERT_FALSE(head.isEmpty());
    for (size_t i = 0; i < 2; ++i) {
        EXPECT_TRUE(shown[i].text.startsWith(head)) << shown[i].text.toStdString();
        EXPECT_TRUE(shown[i].text.contains(QFileInfo(opened[i]).fileName())) << shown[i].text.toStdString();
        EXPECT_TRUE(shown[i].text.contains(QStringLiteral("Help/EN/KQ6600/"))) << shown[i].text.toStdString();
    }
    SetHelpViewer({});
}

} // namespace
