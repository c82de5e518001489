// The monitoring views themselves, offscreen, over drives that no link
// reaches: the words a reply would bring are set by the test, then the view
// is called as the main frame calls it, and what the list shows is read
// back cell by cell (texts, order, the state column's colour).
#include "CFormViewRunParam.h"
#include "CFormviewAlarm.h"
#include "CFormviewStatus.h"
#include "CFormviewUnit.h"
#include "MonitorTestDrives.h"
#include "MonitorTreeCells.h"

#include <QApplication>

#include <gtest/gtest.h>

namespace {

// No frame and no link drives these views: words written into a drive stay unseen until the test
// calls the view's method for them. Each view is a local of its test, so it is destroyed before
// the fixture's drives that it points to.
class MonitorViewsTest : public CMonitorTablesTest {
protected:
    // A KQ900 drive in the fault state with fault code 12, shown by the view.
    CMachine *FaultedDrive(CFormviewStatus &view)
    {
        // The drive is added before Rebuild so that it has a row, and the fault words are set
        // after it, so that the fault reaches the row through UpdateFaults. State word 4 is the
        // fault state; the tests use 3 for a drive without a fault.
        CMachine *m = drives.Add("KQ900", "Mill");
        view.Rebuild(&drives.m_List);
        m->m_StatusWords[0] = 4;
        m->m_nFaultWord[0] = 12;
        view.UpdateFaults(m);
        return m;
    }
};

// ---- status view of all drives --------------------------------------------------------

TEST_F(MonitorViewsTest, StatusViewShowsEachDriveOnLineWithItsRunStateOnWhite)
{
    CFormviewStatus view;
    CMachine *a = drives.Add("KQ900", "Mill");
    CMachine *b = drives.Add("LZR195", "Pump");
    CMachine *c = drives.Add("KQ900RECTIFIER", "Front");
    for (CMachine *m : {a, b, c})
        m->m_StatusWords[0] = 3;
    view.Rebuild(&drives.m_List);
    for (CMachine *m : {a, b, c})
        view.UpdateRunState(m);
    const QString noFault = Lang("IDS_CMachine_str22");
    // The five columns are name, run state, fault, cause and remedy. A drive without a fault has
    // the no-fault text in the third and nothing in the last two.
    EXPECT_EQ(Rows(view.m_Tree, 5), (std::vector<QStringList>{{"Mill", a->GetRunStateText(), noFault, "", ""},
                                                               {"Pump", b->GetRunStateText(), noFault, "", ""},
                                                               {"Front", c->GetRunStateText(), noFault, "", ""}}));
    // The rows above are compared with the drives' own texts, which would also match if those were
    // wrong; this ties one of them to a fixed language entry.
    EXPECT_EQ(a->GetRunStateText(), Lang("IDS_CMachine_str11"));
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(StateColour(view.m_Tree, r), STATUS_WHITE);
}

TEST_F(MonitorViewsTest, StatusViewShowsAFaultAndItsDescriptionsAndClearsThemWithTheFault)
{
    CFormviewStatus view;
    CMachine *m = FaultedDrive(view);
    // The second argument is the link state: 0 is on line, 1 and 2 are the two kinds of loss.
    // Being told again that the drive is on line must not wipe the fault already shown.
    view.UpdateMachineRow(m, 0);
    EXPECT_EQ(Rows(view.m_Tree, 5),
              (std::vector<QStringList>{{"Mill", Lang("IDS_CMachine_str12"), "Module overheat",
                                         "Ambient temperature too high or fan blocked.",
                                         "Improve the ventilation and clean the air duct."}}));
    EXPECT_EQ(StateColour(view.m_Tree, 0), STATUS_WHITE);
    // The drive object clears its fault code when the run state leaves 4.
    m->m_StatusWords[0] = 3;
    m->m_nFaultWord[0] = 0;
    // UpdateRunState alone has to remove the fault and both descriptions; no UpdateFaults call
    // follows to do it.
    view.UpdateRunState(m);
    EXPECT_EQ(Rows(view.m_Tree, 5),
              (std::vector<QStringList>{{"Mill", Lang("IDS_CMachine_str11"), Lang("IDS_CMachine_str22"), "", ""}}));
    // In the fault state with the code back at 0 no old fault stays.
    m->m_StatusWords[0] = 4;
    // The fault is shown once more first, so that there is an old text to remove. With state 4 and
    // code 0 the cell ends up empty, not with the no-fault text, since the drive still reports a
    // fault.
    m->m_nFaultWord[0] = 12;
    view.UpdateFaults(m);
    m->m_nFaultWord[0] = 0;
    view.UpdateMachineRow(m, 0);
    EXPECT_EQ(Cell(view.m_Tree, 0, 2), "");
    EXPECT_EQ(Cell(view.m_Tree, 0, 3), "");
}

TEST_F(MonitorViewsTest, StatusViewShowsLinkLossInRedAndTheRunStateOnReturn)
{
    CFormviewStatus view;
    CMachine *m = FaultedDrive(view);
    // Link state 2 empties the fault name but leaves the cause and remedy standing, while link
    // state 1 below empties all three. Both turn the state column red.
    view.UpdateMachineRow(m, 2);
    EXPECT_EQ(Rows(view.m_Tree, 5)[0], (QStringList{"Mill", Lang("IDS_CFormviewAlarm_str6"), "",
                                                    "Ambient temperature too high or fan blocked.",
                                                    "Improve the ventilation and clean the air duct."}));
    EXPECT_EQ(StateColour(view.m_Tree, 0), STATUS_RED);
    view.UpdateMachineRow(m, 1);
    EXPECT_EQ(Rows(view.m_Tree, 5)[0], (QStringList{"Mill", Lang("IDS_CFormviewStatus_str2"), "", "", ""}));
    EXPECT_EQ(StateColour(view.m_Tree, 0), STATUS_RED);
    m->m_StatusWords[0] = 3;
    m->m_nFaultWord[0] = 0;
    // On return UpdateMachineRow writes the run state and the white background but leaves the
    // fault cell empty; the no-fault text comes with UpdateRunState, as the test before this one
    // shows.
    view.UpdateMachineRow(m, 0);
    EXPECT_EQ(Rows(view.m_Tree, 5)[0], (QStringList{"Mill", Lang("IDS_CMachine_str11"), "", "", ""}));
    EXPECT_EQ(StateColour(view.m_Tree, 0), STATUS_WHITE);
}

TEST_F(MonitorViewsTest, Kq6600AlarmsTakeARowEachAtTheEndOfTheTable)
{
    CFormviewStatus view;
    CMachine *press = drives.Add("KQ6600", "Press");
    drives.Add("KQ900", "Mill");
    view.Rebuild(&drives.m_List);
    press->m_StatusWords[0] = 4;
    // Bits 0 and 1 of the first word and bit 0 of the third make three alarms, so with Mill's row
    // the table has four. Press is first in the drive list, yet its rows are made anew at the end
    // and Mill moves up to row 0.
    SetFaultWords(press, 0x0003, 0, 0x0001);
    view.UpdateFaults(press);
    const QString fault = press->GetRunStateText();
    ASSERT_EQ(view.m_Tree.GetRowCount(), 4u);
    EXPECT_EQ(Cell(view.m_Tree, 0, 0), "Mill");
    EXPECT_EQ(Rows(view.m_Tree, 5)[1], (QStringList{"Press", fault, "Output overcurrent",
                                                    "Output current above the overcurrent level.",
                                                    "Check the motor cable and lengthen the acceleration."}));
    EXPECT_EQ(Cell(view.m_Tree, 2, 2), "Output overvoltage");
    EXPECT_EQ(Cell(view.m_Tree, 3, 2), "Bypass cabinet 1 not ready");
    for (int r = 1; r <= 3; ++r)
        EXPECT_EQ(StateColour(view.m_Tree, r), STATUS_RED) << r;

    // The fault clears: the rows stay until the next fault update, each
    // with the run state and no fault.
    press->m_StatusWords[0] = 3;
    SetFaultWords(press, 0, 0, 0);
    // Only the run state is updated here, so the number of rows must not change: every row of the
    // drive is rewritten, not just the first.
    view.UpdateRunState(press);
    ASSERT_EQ(view.m_Tree.GetRowCount(), 4u);
    for (int r = 1; r <= 3; ++r) {
        EXPECT_EQ(Cell(view.m_Tree, r, 1), Lang("IDS_CMachine_str11")) << r;
        EXPECT_EQ(Cell(view.m_Tree, r, 2), Lang("IDS_CMachine_str22")) << r;
        EXPECT_EQ(StateColour(view.m_Tree, r), STATUS_WHITE) << r;
    }
}

TEST_F(MonitorViewsTest, Kq6600FaultStateWithoutAlarmBitsShowsNoOldAlarm)
{
    CFormviewStatus view;
    CMachine *press = drives.Add("KQ6600", "Press");
    view.Rebuild(&drives.m_List);
    press->m_StatusWords[0] = 4;
    SetFaultWords(press, 0x0001, 0, 0);
    view.UpdateFaults(press);
    ASSERT_EQ(Cell(view.m_Tree, 0, 2), "Output overcurrent");
    // The state word stays at 4 while the alarm bits go, so the drive is still faulted but names
    // no alarm. One row remains with the run state and an empty fault cell.
    SetFaultWords(press, 0, 0, 0);
    view.UpdateFaults(press);
    ASSERT_EQ(view.m_Tree.GetRowCount(), 1u);
    EXPECT_EQ(Rows(view.m_Tree, 5)[0], (QStringList{"Press", press->GetRunStateText(), "", "", ""}));
    // The on-line update goes over the same row again and must not bring back the text of the
    // alarm that has gone.
    view.UpdateMachineRow(press, 0);
    EXPECT_EQ(Rows(view.m_Tree, 5)[0], (QStringList{"Press", press->GetRunStateText(), "", "", ""}));
}

TEST_F(MonitorViewsTest, Kq6600WithEveryAlarmBitSetGetsSixtyFourRows)
{
    CFormviewStatus view;
    CMachine *press = drives.Add("KQ6600", "Press");
    press->m_StatusWords[0] = 4;
    // The alarms are counted through the words in turn: 16 bits of the first, 32 of the second (-1
    // sets them all) and 16 of the third make 64 rows.
    SetFaultWords(press, 0xFFFF, -1, 0xFFFF);
    view.Rebuild(&drives.m_List);
    EXPECT_EQ(view.m_Tree.GetRowCount(), 64u);
    // Rebuild has already made the 64 rows from these words; the fault update must replace them,
    // not add another 64.
    view.UpdateFaults(press);
    ASSERT_EQ(view.m_Tree.GetRowCount(), 64u);
    // Entries 44 to 47: by the ARM word's top bits and by the cabinet word.
    EXPECT_EQ(Cell(view.m_Tree, 44, 2), "Bypass cabinet 1 not ready");
    // Row 48 is 16 + 32, so bit 0 of the cabinet word, and row 44 is bit 28 of the ARM word. Both
    // bits carry the same alarm name, and each keeps a row of its own.
    EXPECT_EQ(Cell(view.m_Tree, 48, 2), "Bypass cabinet 1 not ready");
    EXPECT_EQ(Cell(view.m_Tree, 63, 2), "Cabinet emergency stop");
}

TEST_F(MonitorViewsTest, StatusViewRecordsFollowTheDriveList)
{
    CFormviewStatus view;
    CMachine *a = drives.Add("KQ900", "A");
    CMachine *b = drives.Add("KQ900", "B");
    CMachine *c = drives.Add("KQ900", "C");
    view.Rebuild(&drives.m_List);
    // Remove destroys the drive, so the view holds a record of a drive that is gone until Rebuild
    // reads the shortened list. Nothing else is called on the view in between.
    drives.Remove(b);
    view.Rebuild(&drives.m_List);
    ASSERT_EQ(view.m_RowInfos.size(), 2u);
    // The address is compared, so the record must be the one in the list and not a copy: A stays
    // at index 0 and C moves from 2 to 1.
    EXPECT_EQ(view.FindRecord(a), &view.m_RowInfos[0]);
    EXPECT_EQ(view.FindRecord(c), &view.m_RowInfos[1]);
    EXPECT_EQ(Cell(view.m_Tree, 1, 0), "C");
    // A drive the view does not list changes nothing.
    CTestDrives others;
    CMachine *stranger = others.Add("KQ900", "Stranger");
    // Link state 1 would turn a row red and change its text, so a write to the wrong row would
    // show in the check of A below.
    view.UpdateMachineRow(stranger, 1);
    view.UpdateRunState(stranger);
    EXPECT_EQ(Cell(view.m_Tree, 0, 1), a->GetRunStateText());
    // Added drives append their row.
    CMachine *d = drives.Add("KQ900", "D");
    // AddMachine adds one record and one row without a rebuild, so the rows of A and C keep their
    // places.
    view.AddMachine(d);
    EXPECT_EQ(Cell(view.m_Tree, 2, 0), "D");
    EXPECT_EQ(view.FindRecord(d), &view.m_RowInfos[2]);
    // Without a project nothing is shown or written.
    view.Rebuild(nullptr);
    // The drive still exists but has no record any more, so the update finds no row and must not
    // make one.
    view.UpdateRunState(a);
    EXPECT_EQ(view.m_Tree.GetRowCount(), 0u);
}

TEST_F(MonitorViewsTest, AKq6600DriveLostClearsThePowerUnitViewOnlyWhenItShowsIt)
{
    CFormviewStatus status;
    CFormviewUnit units;
    CMachine *shown = drives.Add("KQ6600", "Shown");
    CMachine *other = drives.Add("KQ6600", "Other");
    shown->m_UnitData[1] = 0x0007;
    status.Rebuild(&drives.m_List);
    units.RebuildForDrive(shown);
    // The unit table follows the panel's drive; without a panel the view
    // lays the table out as its own refresh would.
    ASSERT_EQ(units.m_pMachine, shown);
    // The mask, the row and its handle are set by hand to look like a table already laid out for
    // the shown drive, so that any clearing can be seen.
    units.m_nLastUnitMask = 0x0007;
    const HTREEITEM row = units.m_Tree.InsertItem(QStringLiteral("A1"));
    units.m_hUnitRows[0][0] = row;
    status.UpdateMachineRow(other, 1);
    EXPECT_EQ(units.m_Tree.GetRowCount(), 1u);
    EXPECT_EQ(units.m_hUnitRows[0][0], row);
    // Losing the shown drive removes the rows and also resets the handles and the mask. A handle
    // left behind would name a row that no longer exists.
    status.UpdateMachineRow(shown, 2);
    EXPECT_EQ(units.m_Tree.GetRowCount(), 0u);
    EXPECT_EQ(units.m_hUnitRows[0][0], HTREEITEM(0));
    EXPECT_EQ(units.m_nLastUnitMask, 0);
    EXPECT_FALSE(units.m_bKq900RowsMade);
}

// ---- live alarm view ------------------------------------------------------------------------

TEST_F(MonitorViewsTest, LiveAlarmShowsTheFaultTheRecordAndTheDescriptions)
{
    CFormviewAlarm view;
    CMachine *m = drives.Add("KQ900", "Mill");
    view.RebuildForDrive(m);
    // Link row, fault row, 12 record rows, 2 closing rows.
    ASSERT_EQ(view.m_Tree.GetRowCount(), 16u);
    EXPECT_EQ(Cell(view.m_Tree, 0, 0), Lang("IDS_CFormviewAlarm_str1"));
    EXPECT_EQ(Cell(view.m_Tree, 1, 0), Lang("IDS_CFormviewAlarm_str2"));
    EXPECT_EQ(Cell(view.m_Tree, 2, 0), "Output frequency at fault");
    EXPECT_EQ(Cell(view.m_Tree, 2, 2), "Hz");
    EXPECT_EQ(Cell(view.m_Tree, 14, 0), Lang("IDS_CFormviewAlarm_str3"));
    EXPECT_EQ(Cell(view.m_Tree, 15, 0), Lang("IDS_CFormviewAlarm_str4"));
    EXPECT_EQ(Cell(view.m_Tree, 2, 1), "");

    m->m_StatusWords[0] = 4;
    m->m_nFaultWord[0] = 12;
    // The record value lies in group 7, code 1, and is shown at scale 100: 120 becomes "1.20".
    m->m_Values[7][1] = 120;
    view.RefreshFaultValues();
    EXPECT_EQ(Cell(view.m_Tree, 1, 1), "Module overheat");
    EXPECT_EQ(Cell(view.m_Tree, 2, 1), "1.20");
    EXPECT_EQ(Cell(view.m_Tree, 14, 1), "Ambient temperature too high or fan blocked.");
    EXPECT_EQ(Cell(view.m_Tree, 15, 1), "Improve the ventilation and clean the air duct.");

    // Reset: the record and the descriptions go at once, the fault row
    // once the drive object has cleared its code.
    m->m_StatusWords[0] = 3;
    view.RefreshFaultValues();
    EXPECT_EQ(Cell(view.m_Tree, 1, 1), "Module overheat");
    EXPECT_EQ(Cell(view.m_Tree, 2, 1), "");
    EXPECT_EQ(Cell(view.m_Tree, 14, 1), "");
    m->m_nFaultWord[0] = 0;
    view.RefreshFaultValues();
    EXPECT_EQ(Cell(view.m_Tree, 1, 1), Lang("IDS_CMachine_str22"));

    // Off line: every value but the link row is unknown.
    view.ShowLinkState(1);
    EXPECT_EQ(Cell(view.m_Tree, 0, 1), m->GetLinkStateText());
    for (int r = 1; r < 16; ++r)
        EXPECT_EQ(Cell(view.m_Tree, r, 1), g_UnknownText) << r;
    view.ShowLinkState(0);
    // After the return the fault row has a text of its own in place of the unknown one, until the
    // next refresh writes what the drive reports.
    EXPECT_EQ(Cell(view.m_Tree, 1, 1), Lang("IDS_CFormviewAlarm_str5"));
}

TEST_F(MonitorViewsTest, LiveAlarmKq6600DetailRowsAreMadeOnlyWhenTheWordsChange)
{
    CFormviewAlarm view;
    CMachine *m = drives.Add("KQ6600", "Press");
    view.RebuildForDrive(m);
    const UINT fixed = view.m_Tree.GetRowCount();
    ASSERT_EQ(fixed, 4u + 20u);
    m->m_StatusWords[0] = 4;
    // Bits 0 and 2 are two alarms, and each takes a cause row and a remedy row: four rows, 24 to
    // 27, after the 24 fixed ones. The other two words are 0, so their fault rows show no fault.
    SetFaultWords(m, 0x0005, 0, 0);
    view.RefreshFaultValues();
    ASSERT_EQ(view.m_Tree.GetRowCount(), fixed + 4);
    EXPECT_EQ(Cell(view.m_Tree, 1, 1), "Output overcurrent,Input undervoltage");
    EXPECT_EQ(Cell(view.m_Tree, 2, 1), Lang("IDS_CMachine_str22"));
    EXPECT_EQ(Cell(view.m_Tree, 3, 1), Lang("IDS_CMachine_str22"));
    EXPECT_EQ(Cell(view.m_Tree, 24, 0), "DSP Output overcurrent Cause");
    EXPECT_EQ(Cell(view.m_Tree, 27, 1), "Check the supply and the input transformer.");
    // The row count alone would not tell rows that were kept from rows deleted and made again, so
    // the item handles are compared before and after a refresh with unchanged words.
    std::vector<HTREEITEM> items;
    for (UINT r = 0; r < view.m_Tree.GetRowCount(); ++r)
        items.push_back(view.m_Tree.GetRowItem(int(r)));
    view.RefreshFaultValues();
    for (UINT r = 0; r < view.m_Tree.GetRowCount(); ++r)
        EXPECT_EQ(view.m_Tree.GetRowItem(int(r)), items[r]) << r;

    // Every bit: 128 detail rows, more than the slots a fixed table had.
    SetFaultWords(m, 0xFFFF, -1, 0xFFFF);
    // 64 alarms with two rows each give 128. The last row, fixed + 127, is the remedy of the
    // cabinet word's top bit.
    view.RefreshFaultValues();
    EXPECT_EQ(view.m_Tree.GetRowCount(), fixed + 128);
    EXPECT_EQ(Cell(view.m_Tree, int(fixed) + 127, 0), "Cabinet emergency stop Remedy");

    // Another drive with the same words shows its own detail rows.
    CMachine *second = drives.Add("KQ6600", "Second");
    second->m_StatusWords[0] = 4;
    // The words equal those last shown for the first drive. If the view compared only the words,
    // it would see no change after the rebuild and leave the second drive without its detail rows.
    SetFaultWords(second, 0xFFFF, -1, 0xFFFF);
    view.RebuildForDrive(second);
    view.RefreshFaultValues();
    EXPECT_EQ(view.m_Tree.GetRowCount(), fixed + 128);
}

TEST_F(MonitorViewsTest, LiveAlarmForgetsADeletedDriveAndShowsTheLinkRowAloneWithoutAFaultRegister)
{
    CFormviewAlarm view;
    CMachine *m = drives.Add("KQ900", "Mill");
    view.RebuildForDrive(m);
    EXPECT_TRUE(view.OnUpdateHelp());
    drives.Remove(m);
    // The view still points to the destroyed drive when this is called. It has to notice that
    // without reading through the pointer, then drop it and empty the list.
    view.RefreshFaultValues();
    EXPECT_EQ(view.m_pMachine, nullptr);
    EXPECT_EQ(view.m_Tree.GetRowCount(), 0u);
    EXPECT_FALSE(view.OnUpdateHelp());

    CMachine *other = drives.Add("KQ900", "Other");
    // The drive gets its own copy of the tables with an empty alarm list, so the tables shared by
    // the other KQ900 drives stay as they are.
    CAlarmTables tables(other, {});
    other->m_nFaultCodePos = 0x3F00; // a group without codes: no current-fault register
    view.RebuildForDrive(other);
    EXPECT_EQ(view.m_Tree.GetRowCount(), 1u);
    view.RefreshFaultValues();
    view.ShowLinkState(1);
    EXPECT_EQ(view.m_Tree.GetRowCount(), 1u);
}

// ---- run-time pane -------------------------------------------------------------------------

TEST_F(MonitorViewsTest, RunTimePaneWritesEachValueIntoItsRowsLine)
{
    CFormViewRunParam pane;
    CMachine *m = drives.Add("KQ900", "Mill");
    CConverterFile *folder = drives.Folder(m);
    // The records are stored before RebuildForDrive, which takes the lines and their order from
    // them. Row 0 gets no line, so the four records give three lines, for rows 5, 3 and 1.
    for (int row : {5, 0, 3, 1}) {
        tagValueInfo record;
        record.nValueCount = 1;
        record.nValue[0] = row;
        folder->AddRuntime(record);
    }
    pane.RebuildForDrive(m);
    ASSERT_EQ(Rows(pane.m_Tree, 2), (std::vector<QStringList>{{"Output power", "kW"},
                                                              {"Output voltage", "V"},
                                                              {"Output frequency", "Hz"}}));
    // Each word tells which row it came from: row 5 holds 1005 and shows "100.5" at scale 10, row
    // 3 shows "1003", row 1 holds 1001 and shows "10.01" at scale 100.
    for (int row = 0; row < 10; ++row)
        m->m_StatusWords[row] = int16_t(1000 + row);
    // The argument packs a block as a reply would bring it: the number of words in the upper 16
    // bits and the address of the first in the lower 16.
    pane.RefreshValues(10 << 16 | m->GetStatusAddress(0));
    EXPECT_EQ(Cell(pane.m_Tree, 0, 2), "100.5");
    EXPECT_EQ(Cell(pane.m_Tree, 1, 2), "1003");
    EXPECT_EQ(Cell(pane.m_Tree, 2, 2), "10.01");
    pane.ShowLinkState(2);
    for (int r = 0; r < 3; ++r)
        EXPECT_EQ(Cell(pane.m_Tree, r, 2), g_UnknownText);
    // Coming back on line does not restore the old values, though the drive still holds them; a
    // line stays unknown until a block that covers its row arrives.
    pane.ShowLinkState(0);
    EXPECT_EQ(Cell(pane.m_Tree, 0, 2), g_UnknownText);
    // A block of a row that is not listed changes nothing.
    pane.RefreshValues(1 << 16 | m->GetStatusAddress(7));
    EXPECT_EQ(Cell(pane.m_Tree, 0, 2), g_UnknownText);
    pane.RefreshValues(1 << 16 | m->GetStatusAddress(5));
    EXPECT_EQ(Cell(pane.m_Tree, 0, 2), "100.5");
}

TEST_F(MonitorViewsTest, RunTimePaneHeadingsNameWhatTheColumnsHold)
{
    CFormViewRunParam pane;
    // The control copies the heading into the caller's buffer. textMax counts UTF-16 units, not
    // bytes, and the zeroed buffer reads as an empty heading if nothing is written.
    const auto heading = [&](int column) {
        char16_t buf[64] = {};
        TreeListColumnSpec q{};
        q.mask = TVCF_TEXT;
        q.text = buf;
        q.textMax = 64;
        pane.m_Tree.SendMessage(WM_TREELIST_GETCOLUMN, WPARAM(column), LPARAM(&q));
        return QString::fromUtf16(buf);
    };
    ASSERT_EQ(pane.m_Tree.GetColumnCount(), 3);
    EXPECT_EQ(heading(0), "Name");
    EXPECT_EQ(heading(1), "Unit");
    EXPECT_EQ(heading(2), "Value");
    EXPECT_GT(pane.m_Tree.GetColumnWidth(0), pane.m_Tree.GetColumnWidth(1)) << "names are longer than units";
}

TEST_F(MonitorViewsTest, RunTimePaneHelpContextFromTheFocusedLine)
{
    CFormViewRunParam pane;
    CMachine *m = drives.Add("KQ900", "Mill");
    pane.RebuildForDrive(m);
    EXPECT_EQ(pane.GetHelpContext(), 60000);
    pane.m_Tree.SelectItem(pane.m_Tree.GetRowItem(0));
    EXPECT_EQ(pane.GetHelpContext(), 10000);
}

} // namespace
