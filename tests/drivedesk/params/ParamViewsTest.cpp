// The parameter views around the edit road: refreshing a group on line and
// off line, the hidden group, switching the active drive between models,
// the change log read back from a damaged modify.db, the editors by kind of
// code, watch marks, context menus and help.
#include "ParamViewsFixture.h"

#include "ParamChangeRecord.h"

#include "HelpFiles.h"

#include "projstore/CConverterFile.h"

#include <QLabel>
#include <QMenu>

using namespace pview;
using namespace ptest;

namespace {

// The tests compare what the simulated drive logged with what the drive object says should be
// read. BlockReads and Blocks return the same (start register, count) pairs, one from the log and
// one from the machine's block table, so a plain vector comparison checks the number, order and
// size of the reads. The menu helpers work on whichever popup is open, so a right click must come
// first; MenuIds leaves the menu open and RunMenuCommand closes it. The tab and tree helpers turn
// a group number into the tab or row that shows it.
class ParamViews : public ParamViewsTest {
protected:
    // The reads of codes of the group and the next one that reached the
    // drive (KQ900 registers: group << 8 | index).
    std::vector<std::pair<uint32_t, uint32_t>> BlockReads(drivesim::SimDrive &sim, int group)
    {
        // Function 3 is the register read. The high byte of the register is the group, so 0x0105
        // >> 8 is group 1. Reads that start in the next group are kept on purpose: a refresh
        // running too far then makes the list differ from Blocks.
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (const auto &r : Requests(sim, 3))
            if (int(r.reg >> 8) == group || int(r.reg >> 8) == group + 1)
                out.push_back({r.reg, r.count});
        return out;
    }
    // Each block is packed in one word, start register in the high 16 bits and count in the low
    // 16: 0x0100000A becomes {256, 10}. The masks drop the sign bits that the shift would bring in
    // for a negative int32_t.
    static std::vector<std::pair<uint32_t, uint32_t>> Blocks(CMachine *m, int group)
    {
        std::vector<std::pair<uint32_t, uint32_t>> out;
        for (int32_t b : m->GetGroupBlocks(group))
            out.push_back({uint32_t((b >> 16) & 0xFFFF), uint32_t(b & 0xFFFF)});
        return out;
    }
    // Runs the command of the open context menu and closes it.
    static bool RunMenuCommand(int id, bool *enabled = nullptr)
    {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return false;
        for (QAction *a : menu->actions()) {
            if (a->data().toInt() != id)
                continue;
            // The state is reported before the command runs. A disabled command is not triggered,
            // yet the result is still true, since true only says that the menu had the id; callers
            // who care must pass enabled.
            if (enabled)
                *enabled = a->isEnabled();
            if (a->isEnabled())
                a->trigger();
            // Triggering an action from code does not close its popup. Left open, the menu would
            // still be the active popup when the next test step looks for one.
            menu->close();
            QApplication::processEvents();
            return true;
        }
        menu->close();
        return false;
    }
    // The ids come in menu order, and an action without data would be listed as 0. The list is
    // empty when no popup is open.
    static std::vector<int> MenuIds()
    {
        std::vector<int> ids;
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
            for (QAction *a : menu->actions())
                ids.push_back(a->data().toInt());
        return ids;
    }
    // Views 0 and 1 are the parameter tree and the change log, so the page of group g is view g +
    // 2: group 5 is view 7.
    static int TabOfGroup(int g) { return g_pAllParaTabPane->GetViewTab(g + 2); }
    static bool TabShown(int g) { return g_pAllParaTabPane->isTabVisible(TabOfGroup(g)); }
    int TreeImage(int g, int i)
    {
        return g_pFormviewParaEdit->m_wndTree.GetItemImage(g_pFormviewParaEdit->CodeItem(g, i), 0);
    }
};

TEST_F(ParamViews, F5ReadsTheGroupsOwnBlocksOnLineAndNothingOffLine)
{
    OpenProject({UdpRecord("Press", "KQ900")});
    CMachine *press = Drive(0);
    auto &sim = udp.Drive();
    CFormViewMould *page = ShowPage(1);
    // Whatever the drive was asked while opening the project and showing the page is dropped here,
    // so that the log holds only what follows the key.
    sim.ClearLog();
    Key(page->m_wndTree, Qt::Key_F5);
    const auto expected = Blocks(press, 1);
    ASSERT_FALSE(expected.empty());
    ASSERT_TRUE(mtest::WaitUntil([&] { return BlockReads(sim, 1).size() >= expected.size(); }));
    // The wait above ends as soon as enough reads are there. This pause gives a surplus read time
    // to arrive, so that the exact comparison below can catch it.
    QTest::qWait(200);
    EXPECT_EQ(BlockReads(sim, 1), expected) << "one read per block of group 1, none of group 2";
    EXPECT_TRUE(mtest::WaitUntil([&] { return Cell(page->m_wndTree, page->RowItem(1), CODE_COL_VALUE) == "380"; }));

    // The tree refreshes the group of the row the menu was opened on.
    CFormviewParaEdit *tree = ShowTree();
    sim.ClearLog();
    // Index -1 stands for the row of the group itself, not for one of its codes.
    RightClick(tree->m_wndTree, tree->CodeItem(4, -1), CODE_COL_MARK);
    EXPECT_EQ(MenuIds(), (std::vector<int>{32818, 32819, 32846, 32851, 32794, 32796, 32842, 32892}));
    ASSERT_TRUE(RunMenuCommand(CFormviewParaEdit::ID_REFRESH_GROUP));
    ASSERT_TRUE(mtest::WaitUntil([&] { return BlockReads(sim, 4).size() >= Blocks(press, 4).size(); }));
    QTest::qWait(200);
    EXPECT_EQ(BlockReads(sim, 4), Blocks(press, 4));

    // Off line: F5 tells why nothing is read, the menu offers no refresh.
    ASSERT_TRUE(frame->RunCommand(ID_OPERATE_OFFLINE));
    // Link state 0 is on line and 1 is off line. The log must not be cleared before this state is
    // reached, or a last request of the running link could still land in it.
    ASSERT_TRUE(mtest::WaitUntil([&] { return press->m_nLinkState == 1; }));
    page = ShowPage(1);
    sim.ClearLog();
    boxes.Clear();
    Key(page->m_wndTree, Qt::Key_F5);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), GetLangText(QStringLiteral("IDS_CFormViewMould_str12")));
    RightClick(page->m_wndTree, page->RowItem(0), CODE_COL_NAME);
    EXPECT_EQ(MenuIds(), (std::vector<int>{32822, 32846, 32848, 32842, 32894}));
    // Starts as true so that the check below proves the menu reported the command as disabled.
    bool enabled = true;
    ASSERT_TRUE(RunMenuCommand(CFormViewMould::ID_REFRESH_GROUP, &enabled));
    EXPECT_FALSE(enabled);
    QTest::qWait(200);
    // The whole log is checked, not just the reads of group 1: off line, no request of any
    // function may reach the drive.
    EXPECT_TRUE(sim.Log().empty());
}

TEST_F(ParamViews, TabsFollowTheModelAndTheHiddenMode)
{
    // The tabs depend on the model's tables and not on the link, so the test does not wait for the
    // drive.
    OpenProject({UdpRecord("Press", "KQ900")}, false);
    CAllParaTabPane *pane = g_pAllParaTabPane;
    EXPECT_EQ(pane->GetViewTab(0), pane->indexOf(g_pFormviewParaEdit));
    EXPECT_EQ(pane->GetViewTab(1), pane->indexOf(g_pFormviewModifyPara));
    EXPECT_EQ(pane->GetViewTab(2), pane->indexOf(pane->m_pPages[0]));
    // There are 50 group pages, 0 to 49, so the last view number is 49 + 2 = 51 and 52 has no tab.
    EXPECT_EQ(pane->GetViewTab(51), pane->indexOf(pane->m_pPages[49]));
    EXPECT_EQ(pane->GetViewTab(52), -1);
    EXPECT_EQ(pane->tabText(TabOfGroup(5)), QStringLiteral("P05"));
    // KQ900: no codes in group 10; group 15 is hidden.
    EXPECT_TRUE(TabShown(0));
    EXPECT_FALSE(TabShown(10));
    EXPECT_EQ(pane->m_pPages[10]->m_wndTree.GetCount(), 0u);
    EXPECT_FALSE(TabShown(15));
    EXPECT_EQ(g_pFormviewParaEdit->CodeItem(15, -1), HTREEITEM(0));

    // The views are given time to follow the mode, hence the waits on the tab in both directions.
    SetHiddenParamMode(true);
    ASSERT_TRUE(mtest::WaitUntil([&] { return TabShown(15); }));
    EXPECT_NE(g_pFormviewParaEdit->CodeItem(15, -1), HTREEITEM(0));
    EXPECT_EQ(pane->m_pPages[15]->m_wndTitle->text(), GroupPageTitle(Drive(0), 15));
    SetHiddenParamMode(false);
    ASSERT_TRUE(mtest::WaitUntil([&] { return !TabShown(15); }));
    EXPECT_EQ(g_pFormviewParaEdit->CodeItem(15, -1), HTREEITEM(0));
}

// Messages naming a group or index the tables lack change nothing; a run is
// cut at the group's last code.
TEST_F(ParamViews, ValueMessagesOutsideTheTablesChangeNothing)
{
    OpenProject({UdpRecord("Press", "KQ900")}, false);
    CMachine *press = Drive(0);
    CFormViewMould *page = g_pAllParaTabPane->m_pPages[0];
    CFormviewParaEdit *tree = g_pFormviewParaEdit;
    const int count = CodeCount(press, 0);
    // No real value reads "mark", so any cell that gets refreshed loses it. Both views are filled
    // because both listen to the same message.
    for (int i = 0; i < count; ++i) {
        page->m_wndTree.SetItemText(page->RowItem(i), CODE_COL_VALUE, QStringLiteral("mark"));
        tree->m_wndTree.SetItemText(tree->CodeItem(0, i), CODE_COL_VALUE, QStringLiteral("mark"));
    }
    // Each message carries group, first index and count. Groups 60 and 50 lie past the last page,
    // index 99 and index count lie past the last code of group 0 (count being the first one too
    // many), and group 10 exists but has no codes on this model.
    const LPARAM messages[] = {MakeParamValueLParam(60, 0, 5), MakeParamValueLParam(50, 0, 5),
                               MakeParamValueLParam(0, 99, 5), MakeParamValueLParam(0, uint32_t(count), 1),
                               MakeParamValueLParam(10, 0, 5)};
    for (LPARAM m : messages)
        SendMessage(g_hMainWnd, WM_MACHINE_PARAM_VALUE, reinterpret_cast<WPARAM>(press), m);
    // The direct call takes group and index in one word, group in the high byte, and must also
    // bear a group without a page and a negative word.
    page->RefreshValues((60 << 8) | 0, 5);
    page->RefreshValues(-1, 5);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(Cell(page->m_wndTree, page->RowItem(i), CODE_COL_VALUE), "mark") << i;
        EXPECT_EQ(Cell(tree->m_wndTree, tree->CodeItem(0, i), CODE_COL_VALUE), "mark") << i;
    }
    // A run of 100 from the last code refreshes that code only.
    SendMessage(g_hMainWnd, WM_MACHINE_PARAM_VALUE, reinterpret_cast<WPARAM>(press),
                MakeParamValueLParam(0, uint32_t(count - 1), 100));
    EXPECT_EQ(Cell(page->m_wndTree, page->RowItem(count - 1), CODE_COL_VALUE), CodeValueText(press, 0, count - 1));
    EXPECT_EQ(Cell(page->m_wndTree, page->RowItem(count - 2), CODE_COL_VALUE), "mark");
}

TEST_F(ParamViews, SwitchingTheActiveDriveBetweenTwoModels)
{
    OpenProject({UdpRecord("Press", "KQ900"), SerialRecord("Pump", "LZR195")});
    CMachine *press = Drive(0), *pump = Drive(1);
    CAllParaTabPane *pane = g_pAllParaTabPane;
    ASSERT_EQ(pane->m_pMachine, press);
    // KQ900 has power units in group 6 and unit data in group 18, LZR195 neither.
    EXPECT_EQ(pane->m_pPages[6]->m_pMachine, press);
    EXPECT_EQ(int(pane->m_pPages[6]->m_wndTree.GetCount()), CodeCount(press, 6));
    // Group 8 exists on both models with different numbers of codes, so its row count tells which
    // model the page was built for.
    const int pressGroup8 = int(pane->m_pPages[8]->m_wndTree.GetCount());

    frame->SetActiveMachine(pump);
    EXPECT_EQ(pane->m_pMachine, pump);
    EXPECT_EQ(g_pFormviewParaEdit->m_pMachine, pump);
    EXPECT_EQ(g_pFormviewModifyPara->m_pMachine, pump);
    EXPECT_EQ(pane->m_pPages[6]->m_pMachine, nullptr) << "no drive that may be deleted later";
    EXPECT_EQ(pane->m_pPages[6]->m_wndTree.GetCount(), 0u);
    EXPECT_FALSE(TabShown(6));
    EXPECT_FALSE(TabShown(18));
    EXPECT_EQ(pane->m_pPages[0]->m_pMachine, pump);
    EXPECT_EQ(int(pane->m_pPages[8]->m_wndTree.GetCount()), CodeCount(pump, 8));
    EXPECT_NE(int(pane->m_pPages[8]->m_wndTree.GetCount()), pressGroup8);
    EXPECT_EQ(g_pFormviewParaEdit->CodeItem(6, -1), HTREEITEM(0));
    EXPECT_NE(g_pFormviewParaEdit->CodeItem(9, -1), HTREEITEM(0));

    // The same drive again rebuilds nothing: a row's text stays as it is.
    pane->m_pPages[0]->m_wndTree.SetItemText(pane->m_pPages[0]->RowItem(0), CODE_COL_NAME, QStringLiteral("kept"));
    pane->RebuildForDrive(pump);
    EXPECT_EQ(Cell(pane->m_pPages[0]->m_wndTree, pane->m_pPages[0]->RowItem(0), CODE_COL_NAME), "kept");

    frame->SetActiveMachine(press);
    EXPECT_EQ(pane->m_pPages[6]->m_pMachine, press);
    EXPECT_TRUE(TabShown(6));
    EXPECT_EQ(int(pane->m_pPages[8]->m_wndTree.GetCount()), pressGroup8);
    // A value message of the drive not shown changes nothing.
    pump->m_Values[0][3] = 6000;
    pump->StoreValue(0, 3, 6100);
    QApplication::processEvents();
    EXPECT_NE(Cell(pane->m_pPages[0]->m_wndTree, pane->m_pPages[0]->RowItem(3), CODE_COL_VALUE), "61.00");
}

// Records of codes the drive has show newest on top; records whose code
// word names none are left out and stay in the file as they were.
TEST_F(ParamViews, TheChangeLogSkipsDamagedCodeWords)
{
    tagValueInfo marks[2];
    // OpenProject runs this after closing the new project and before opening it again, so the
    // records are in the files when the views first load them.
    m_BeforeOpen = [this, &marks] {
        CConverterFile f;
        tagConverterInfo info = UdpRecord("Press", "KQ900");
        ASSERT_EQ(f.Open(ProjectFolder(), &info), EM_SUCCESS);
        // Group 60 and index 99 of group 0 name no code; the other four records do. The position
        // in the list becomes the last digit of the time, which allows ten records at most and
        // lets the rows below be matched to their records.
        const struct {
            int group, index;
            uint16_t newValue, oldValue;
        } records[] = {{0, 3, 5100, 5000}, {60, 1, 1, 2}, {0, 99, 1, 2}, {0, 9, 1, 0}, {4, 12, 255, 0}, {7, 0, 5, 0}};
        int k = 0;
        for (const auto &r : records) {
            tagValueInfo v =
                MakeModifyRecord(QStringLiteral("2020-01-01 00:00:0%1").arg(k++), 0, 0, r.newValue, r.oldValue);
            // The record is made for code 0, then given its real code word, group in the high 16
            // bits: group 60, index 1 gives 0x3C0001.
            v.nValue[0] = (r.group << 16) + r.index;
            f.AddModify(v);
        }
        for (int m = 0; m < 2; ++m) {
            marks[m].nStringCount = 0;
            marks[m].nValueCount = 1;
            marks[m].nValue[0] = m == 0 ? (0 << 16) + 7 : (60 << 16) + 7;
            f.AddMark(marks[m]);
        }
        f.Close();
    };
    OpenProject({UdpRecord("Press", "KQ900")}, false);
    std::vector<uint8_t> before;
    std::vector<ModifyBytes> records;
    ASSERT_TRUE(ReadModifyFile(DriveFolder("Press") + "/modify.db", &records, &before));
    EXPECT_EQ(records.size(), 6u);

    CTreeListCtrl &log = g_pFormviewModifyPara->m_wndTree;
    ASSERT_EQ(log.GetCount(), 4u);
    // Newest first, so the times run 5, 4, 3, 0, with 1 and 2 left out. Values are shown as
    // recorded even when out of range: 255 shows as 0x00FF above the maximum 0x003F. The password
    // P07.00 is masked in both value columns.
    const struct {
        const char *code, *newText, *oldText, *time, *min, *max;
    } rows[] = {
        {"P07.00", "****", "****", "2020-01-01 00:00:05", "0", "65535"},
        {"P04.12", "0x00FF", "0x0000", "2020-01-01 00:00:04", "0x0000", "0x003F"},
        {"P00.09", "1:Reverse", "0:Forward", "2020-01-01 00:00:03", "0", "2"},
        {"P00.03", "51.00", "50.00", "2020-01-01 00:00:00", "50.00", "600.00"},
    };
    for (int r = 0; r < 4; ++r) {
        const HTREEITEM item = log.GetRowItem(r);
        EXPECT_EQ(Cell(log, item, 1), rows[r].code) << r;
        EXPECT_EQ(Cell(log, item, 3), rows[r].newText) << r;
        EXPECT_EQ(Cell(log, item, 4), rows[r].oldText) << r;
        EXPECT_EQ(Cell(log, item, 5), rows[r].time) << r;
        EXPECT_EQ(Cell(log, item, 6), rows[r].min) << r;
        EXPECT_EQ(Cell(log, item, 7), rows[r].max) << r;
        EXPECT_EQ(CellBackground(log, item, 3), PARAM_NEW_VALUE_CELL) << r;
    }
    // Comparing the bytes, not just the parsed records, shows that loading the log did not rewrite
    // the file.
    std::vector<uint8_t> after;
    ASSERT_TRUE(ReadModifyFile(DriveFolder("Press") + "/modify.db", &records, &after));
    EXPECT_EQ(after, before);
    // The mark of P00.07 shows; the one naming group 60 is left alone.
    EXPECT_EQ(TreeImage(0, 7), PARAM_IMAGE_WATCHED);
    EXPECT_EQ(TreeImage(0, 6), PARAM_IMAGE_UNWATCHED);
}

TEST_F(ParamViews, EditorsByKindOfCode)
{
    OpenProject({UdpRecord("Press", "KQ900")});
    CFormViewMould *page = ShowPage(0);
    CTreeListCtrl &list = page->m_wndTree;
    Key(list, Qt::Key_F5);
    ASSERT_TRUE(mtest::WaitUntil([&] { return Cell(list, page->RowItem(9), CODE_COL_VALUE) == "0:Forward"; }));
    // The log is not cleared again in this test, so the count at the end covers every write from
    // here on.
    udp.Drive().ClearLog();

    // An option code: a list of its options; the choice is written as its value.
    Click(list, page->RowItem(9), CODE_COL_VALUE);
    DoubleClick(list, page->RowItem(9), CODE_COL_VALUE);
    auto *combo = qobject_cast<QComboBox *>(list.GetEditControl());
    ASSERT_NE(combo, nullptr);
    ASSERT_TRUE(combo->isVisible());
    EXPECT_EQ(combo->count(), 3);
    combo->setCurrentIndex(2);
    QTest::keyClick(combo, Qt::Key_Return);
    ASSERT_TRUE(mtest::WaitUntil([&] { return !Requests(udp.Drive(), 6, 9).empty(); }));
    // Register 9 is group 0, index 9. The value sent is the option's number, 2, which matches the
    // row picked here.
    EXPECT_EQ(Requests(udp.Drive(), 6, 9)[0].data.at(0), 2);
    EXPECT_TRUE(mtest::WaitUntil([&] { return Cell(list, page->RowItem(9), CODE_COL_VALUE) == "2:Reverse disabled"; }));

    // Read-only, masked and the drive password open no editor; the password
    // (P07.00) shows "****" and a double click opens the password dialog instead.
    CFormViewMould *faults = ShowPage(7);
    for (CFormViewMould *on : {page, faults}) {
        const int index = on == page ? 13 : 0;
        bool password = false;
        // The handler must be in place before the double click, because the dialog is modal. It
        // rejects the dialog so that nothing is written.
        if (on == faults)
            OnNextModal<CDlgSetPassWord>([&](CDlgSetPassWord *dlg) {
                password = true;
                dlg->reject();
            });
        Click(on->m_wndTree, on->RowItem(index), CODE_COL_VALUE);
        DoubleClick(on->m_wndTree, on->RowItem(index), CODE_COL_VALUE);
        QWidget *editor = on->m_wndTree.GetEditControl();
        // The list may hold no editor at all or one that is hidden; both count as not opened.
        EXPECT_TRUE(!editor || !editor->isVisible()) << index;
        EXPECT_EQ(password, on == faults) << index;
    }
    EXPECT_EQ(Cell(faults->m_wndTree, faults->RowItem(0), CODE_COL_VALUE), "****");
    EXPECT_EQ(Cell(g_pFormviewParaEdit->m_wndTree, g_pFormviewParaEdit->CodeItem(7, 0), CODE_COL_VALUE), "****");
    EXPECT_EQ(Cell(list, page->RowItem(13), CODE_COL_CODE), "P00.13");

    // A hexadecimal code: no editor in place but the multi-base dialog; the
    // multi-base command is offered.
    CFormViewMould *inputs = ShowPage(4);
    bool bases = false;
    OnNextModal<CDlgHex>([&](CDlgHex *dlg) {
        bases = true;
        dlg->reject();
    });
    Click(inputs->m_wndTree, inputs->RowItem(12), CODE_COL_VALUE);
    DoubleClick(inputs->m_wndTree, inputs->RowItem(12), CODE_COL_VALUE);
    EXPECT_TRUE(bases);
    QWidget *editor = inputs->m_wndTree.GetEditControl();
    EXPECT_TRUE(!editor || !editor->isVisible());
    EXPECT_TRUE(inputs->OnUpdateMultiBase());
    Click(list, page->RowItem(3), CODE_COL_VALUE);
    EXPECT_FALSE(page->OnUpdateMultiBase()) << "scale 100";
    QTest::qWait(200);
    // The one write is the option chosen above; the rejected dialogs must have sent nothing.
    EXPECT_EQ(Requests(udp.Drive(), 6).size(), 1u);
}

TEST_F(ParamViews, WatchMarksOfTheTreeAndThePageFollowEachOther)
{
    OpenProject({UdpRecord("Press", "KQ900")}, false);
    CFormviewParaEdit *tree = ShowTree();
    // Code rows lie below their group rows, and a click needs the row to be visible.
    tree->OnExpandAll();
    CFormViewMould *page = g_pAllParaTabPane->m_pPages[2];
    Click(tree->m_wndTree, tree->CodeItem(2, 1), CODE_COL_MARK);
    EXPECT_EQ(TreeImage(2, 1), PARAM_IMAGE_WATCHED);
    EXPECT_TRUE(page->m_wndTree.GetCheck(page->RowItem(1)));
    Click(tree->m_wndTree, tree->CodeItem(2, 1), CODE_COL_MARK);
    EXPECT_EQ(TreeImage(2, 1), PARAM_IMAGE_UNWATCHED);
    EXPECT_FALSE(page->m_wndTree.GetCheck(page->RowItem(1)));

    page = ShowPage(2);
    page->OnSelectGroup();
    for (int i = 0; i < CodeCount(Drive(0), 2); ++i) {
        EXPECT_TRUE(page->m_wndTree.GetCheck(page->RowItem(i))) << i;
        EXPECT_EQ(TreeImage(2, i), PARAM_IMAGE_WATCHED) << i;
    }
    // Marks are set from the page and cleared from the tree, so each view is checked as the source
    // and as the follower.
    tree->OnClearAll();
    for (int i = 0; i < CodeCount(Drive(0), 2); ++i) {
        EXPECT_FALSE(page->m_wndTree.GetCheck(page->RowItem(i))) << i;
        EXPECT_EQ(TreeImage(2, i), PARAM_IMAGE_UNWATCHED) << i;
    }
}

TEST_F(ParamViews, HelpOpensTheModelsPageOfTheContext)
{
    for (const char *page : {"10003", "60000"})
        app.Folder().Write(QStringLiteral("Help/EN/KQ900/%1.html").arg(QString::fromLatin1(page)), "<html></html>");
    QStringList opened;
    // The viewer only notes the file name, so no help window opens. It refers to a local list and
    // must be taken out again before the test ends.
    SetHelpViewer([&](const QString &path) {
        opened << QFileInfo(path).fileName();
        return true;
    });
    OpenProject({UdpRecord("Press", "KQ900")}, false);
    g_pAllParaTabPane->m_pPages[0]->OnHelp();
    g_pFormviewModifyPara->OnHelp();
    CFormviewParaEdit *tree = ShowTree();
    tree->OnExpandAll();
    Click(tree->m_wndTree, tree->CodeItem(3, 7), CODE_COL_NAME);
    tree->OnHelp();
    SetHelpViewer({});
    // The page number is 10000 plus the group, without the index: the page of group 0 gives 10000
    // and P03.07 gives 10003. The change log has its own page, 60000.
    EXPECT_EQ(opened, (QStringList{"10000.html", "60000.html", "10003.html"}));
}

} // namespace
