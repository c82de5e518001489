// The watched-parameter view end to end: codes watched from a group page
// and the parameter tree land in the drive's mark.db and in the view, their
// blocks are read at their period (drivesim's request log says when), new
// values show in the rows, unwatching stops a block's read only when no
// other watched code lies in it, and the marks come back with the project.
#include "ParamViewsFixture.h"

#include "ParamChangeRecord.h"
#include "ParamMarks.h"

#include "HelpFiles.h"

#include "projstore/CConverterFile.h"


#include <QLineEdit>
#include <QMenu>

using namespace pview;
using namespace ptest;

namespace {

using namespace std::chrono_literals;

class WatchTest : public ParamViewsTest {
protected:
    std::vector<uint32_t> Marks(const char *drive)
    {
        std::vector<uint32_t> codes;
        EXPECT_TRUE(ReadMarkFile(DriveFolder(drive) + "/mark.db", &codes));
        return codes;
    }
    // The poll block (start, count) that holds the code's register.
    static std::pair<uint32_t, uint32_t> BlockOf(CMachine *m, int group, int index)
    {
        const int reg = m->GetCodeAddress(group, index);
        for (int32_t b : m->GetPollBlocks()) {
            const int start = (b >> 16) & 0xFFFF, count = b & 0xFFFF;
            if (reg >= start && reg < start + count)
                return {uint32_t(start), uint32_t(count)};
        }
        return {0, 0};
    }
    // The times of the reads of exactly that block.
    static std::vector<std::chrono::steady_clock::time_point> BlockReads(drivesim::SimDrive &sim,
                                                                         std::pair<uint32_t, uint32_t> block)
    {
        std::vector<std::chrono::steady_clock::time_point> out;
        for (const auto &r : sim.Log())
            if (r.function == 3 && r.reg == block.first && r.count == block.second)
                out.push_back(r.time);
        return out;
    }
    // Waits until the drive saw a request sent at least ms after now: the
    // link has gone on for that long.
    static bool WaitLinkTime(drivesim::SimDrive &sim, std::chrono::milliseconds ms)
    {
        const auto until = std::chrono::steady_clock::now() + ms;
        return mtest::WaitUntil(
            [&] {
                const auto log = sim.Log();
                return !log.empty() && log.back().time > until;
            },
            ms + 10s);
    }
    static QString Row(CFormViewSelectPara *view, int row, int column)
    {
        return view->m_wndTree.GetItemString(view->m_wndTree.GetRowItem(row), column);
    }
    int TreeImage(int g, int i)
    {
        return g_pFormviewParaEdit->m_wndTree.GetItemImage(g_pFormviewParaEdit->CodeItem(g, i), 0);
    }
};

// Over the serial line (LZR195): the page's box watches P01.02.
TEST_F(WatchTest, AWatchedCodeIsMarkedShownAndReadAtItsPeriod)
{
    OpenProject({SerialRecord("Pump", "LZR195")});
    CMachine *pump = Drive(0);
    drivesim::SimDrive &sim = *line.FindDrive(1);
    CFormViewSelectPara *view = ShowWatched();
    ASSERT_EQ(view->m_pMachine, pump);
    CFormViewMould *page = ShowPage(1);
    const auto block = BlockOf(pump, 1, 2);
    ASSERT_GT(block.second, 3u);
    sim.ClearLog();
    ClickCheckBox(page->m_wndTree, page->RowItem(2));
    EXPECT_TRUE(page->m_wndTree.GetCheck(page->RowItem(2)));

    EXPECT_EQ(Marks("Pump"), (std::vector<uint32_t>{0x10002}));
    std::vector<uint8_t> payload;
    std::vector<uint32_t> codes;
    ASSERT_TRUE(ReadMarkFile(DriveFolder("Pump") + "/mark.db", &codes, &payload));
    EXPECT_EQ(payload, (std::vector<uint8_t>{0x01, 0x00, 0x02, 0x00, 0x01, 0x00}));
    EXPECT_EQ(TreeImage(1, 2), PARAM_IMAGE_WATCHED);
    ASSERT_EQ(view->GetRowCount(), 1);
    const tagFunCode &code = *FindCode(pump, 1, 2);
    const QString expected[CODE_COLUMN_COUNT] = {QString(), "P01.02", NameText(code), QString(),
                                                 MinimumText(code), MaximumText(code), DefaultText(code),
                                                 UnitText(code)};
    for (int c = 1; c < CODE_COLUMN_COUNT; ++c) {
        if (c == CODE_COL_VALUE)
            continue;
        EXPECT_EQ(Row(view, 0, c), expected[c]) << c;
    }
    // The value as the drive object has it now (its read may come any time).
    EXPECT_TRUE(mtest::WaitUntil([&] { return Row(view, 0, CODE_COL_VALUE) == CodeValueText(pump, 1, 2); }));
    EXPECT_TRUE(view->m_wndTree.GetCheck(view->m_wndTree.GetRowItem(0)));

    // The block is read every 1500 ms; a value the drive changes shows up.
    ASSERT_TRUE(mtest::WaitUntil([&] { return BlockReads(sim, block).size() >= 3; }, 10s));
    const auto reads = BlockReads(sim, block);
    for (size_t k = 1; k < reads.size(); ++k) {
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(reads[k] - reads[k - 1]);
        EXPECT_GE(gap.count(), 1400) << k;
        EXPECT_LE(gap.count(), 2500) << k;
    }
    const int reg = pump->GetCodeAddress(1, 2);
    sim.Registers().Set(uint32_t(reg), 1234);
    EXPECT_TRUE(mtest::WaitUntil([&] { return Row(view, 0, CODE_COL_VALUE) == pump->FormatValue(1, 2, 1234); }));
}

// A second watched code in the same block keeps its read going when the
// first is unwatched; the read ends with the last one.
TEST_F(WatchTest, UnwatchingStopsABlocksReadOnlyWithItsLastWatchedCode)
{
    OpenProject({SerialRecord("Pump", "LZR195")});
    CMachine *pump = Drive(0);
    drivesim::SimDrive &sim = *line.FindDrive(1);
    CFormViewSelectPara *view = ShowWatched();
    const auto block = BlockOf(pump, 1, 2);
    ASSERT_EQ(BlockOf(pump, 1, 5), block) << "both codes in one block";
    CFormviewParaEdit *tree = ShowTree();
    tree->OnExpandAll();
    Click(tree->m_wndTree, tree->CodeItem(1, 2), CODE_COL_MARK);
    Click(tree->m_wndTree, tree->CodeItem(1, 5), CODE_COL_MARK);
    EXPECT_EQ(Marks("Pump"), (std::vector<uint32_t>{0x10002, 0x10005}));
    ASSERT_EQ(view->GetRowCount(), 2);
    EXPECT_TRUE(g_pAllParaTabPane->m_pPages[1]->m_wndTree.GetCheck(g_pAllParaTabPane->m_pPages[1]->RowItem(5)));

    // Unwatched in the view by its box: P01.02 goes, the block is still read.
    ShowWatched();
    ClickCheckBox(view->m_wndTree, view->RowOfCode(1, 2));
    EXPECT_EQ(view->GetRowCount(), 1);
    EXPECT_EQ(Row(view, 0, CODE_COL_CODE), "P01.05");
    EXPECT_EQ(Marks("Pump"), (std::vector<uint32_t>{0x10005}));
    EXPECT_EQ(TreeImage(1, 2), PARAM_IMAGE_UNWATCHED);
    EXPECT_FALSE(g_pAllParaTabPane->m_pPages[1]->m_wndTree.GetCheck(g_pAllParaTabPane->m_pPages[1]->RowItem(2)));
    sim.ClearLog();
    EXPECT_TRUE(mtest::WaitUntil([&] { return BlockReads(sim, block).size() >= 2; }, 10s));

    // The last one: no read of the block any more.
    Click(tree->m_wndTree, tree->CodeItem(1, 5), CODE_COL_MARK);
    EXPECT_EQ(view->GetRowCount(), 0);
    EXPECT_TRUE(Marks("Pump").empty());
    // A read sent just before may still be answered.
    ASSERT_TRUE(WaitLinkTime(sim, 200ms));
    sim.ClearLog();
    ASSERT_TRUE(WaitLinkTime(sim, 3500ms));
    EXPECT_TRUE(BlockReads(sim, block).empty());
}

// Rows and marks are keyed by the code word: a second watch adds nothing,
// marks naming no code of the drive stay as they are, and the marks come
// back in their order with the project.
TEST_F(WatchTest, MarksAreKeptOnceAndComeBackWithTheProject)
{
    m_BeforeOpen = [this] {
        CConverterFile f;
        tagConverterInfo info = SerialRecord("Pump", "LZR195");
        ASSERT_EQ(f.Open(ProjectFolder(), &info), EM_SUCCESS);
        for (int code : {(60 << 16) + 1, 99})
            f.AddMark(MakeMarkRecord(code));
        f.Close();
    };
    OpenProject({SerialRecord("Pump", "LZR195")});
    CFormViewSelectPara *view = ShowWatched();
    EXPECT_EQ(view->GetRowCount(), 0);
    view->AddWatchedCode(4, 12);
    view->AddWatchedCode(0, 3);
    view->AddWatchedCode(4, 12);
    view->AddWatchedCode(60, 1);
    view->AddWatchedCode(0, 99);
    ASSERT_EQ(view->GetRowCount(), 2);
    EXPECT_EQ(Marks("Pump"), (std::vector<uint32_t>{0x3C0001, 99, 0x4000C, 0x3}));
    view->RemoveWatchedCode(1, 1);
    EXPECT_EQ(view->GetRowCount(), 2) << "a code not watched is no row to remove";

    // Closed and opened again: the rows in mark order, page boxes and tree
    // marks set, and the blocks read again.
    boxes.QueueAnswer(IDYES);
    ASSERT_TRUE(frame->RunCommand(ID_PRO_CLOSE));
    EXPECT_EQ(view->GetRowCount(), 0);
    frame->m_ChooseProjectFile = [this](bool) { return m_strProjectPath; };
    ASSERT_TRUE(frame->RunCommand(ID_PRO_OPEN));
    ASSERT_TRUE(mtest::WaitUntil([&] { return Drive(0) && Drive(0)->m_nLinkState == 0; }, 20s));
    view = ShowWatched();
    ASSERT_EQ(view->m_pMachine, Drive(0));
    ASSERT_EQ(view->GetRowCount(), 2);
    EXPECT_EQ(Row(view, 0, CODE_COL_CODE), "P04.12");
    EXPECT_EQ(Row(view, 1, CODE_COL_CODE), "P00.03");
    EXPECT_TRUE(g_pAllParaTabPane->m_pPages[4]->m_wndTree.GetCheck(g_pAllParaTabPane->m_pPages[4]->RowItem(12)));
    EXPECT_TRUE(g_pAllParaTabPane->m_pPages[0]->m_wndTree.GetCheck(g_pAllParaTabPane->m_pPages[0]->RowItem(3)));
    EXPECT_FALSE(g_pAllParaTabPane->m_pPages[0]->m_wndTree.GetCheck(g_pAllParaTabPane->m_pPages[0]->RowItem(4)));
    EXPECT_EQ(TreeImage(4, 12), PARAM_IMAGE_WATCHED);
    EXPECT_EQ(TreeImage(0, 3), PARAM_IMAGE_WATCHED);
    drivesim::SimDrive &sim = *line.FindDrive(1);
    const auto block = BlockOf(Drive(0), 4, 12);
    sim.ClearLog();
    EXPECT_TRUE(mtest::WaitUntil([&] { return BlockReads(sim, block).size() >= 2; }, 10s));

    // Clear all: no row, no box, only the marks of no code left.
    ASSERT_TRUE(view->OnUpdateClearAll());
    view->OnClearAll();
    EXPECT_EQ(view->GetRowCount(), 0);
    EXPECT_EQ(Marks("Pump"), (std::vector<uint32_t>{0x3C0001, 99}));
    EXPECT_FALSE(g_pAllParaTabPane->m_pPages[4]->m_wndTree.GetCheck(g_pAllParaTabPane->m_pPages[4]->RowItem(12)));
    EXPECT_EQ(TreeImage(0, 3), PARAM_IMAGE_UNWATCHED);
    EXPECT_FALSE(view->OnUpdateClearAll());
}

// Over UDP (KQ900): the hidden group's codes are unwatched, marks too, when
// the hidden mode ends.
TEST_F(WatchTest, LeavingTheHiddenModeUnwatchesTheHiddenGroup)
{
    OpenProject({UdpRecord("Press", "KQ900")}, false);
    CFormViewSelectPara *view = ShowWatched();
    SetHiddenParamMode(true);
    ASSERT_TRUE(mtest::WaitUntil([&] { return g_pFormviewParaEdit->CodeItem(15, -1) != HTREEITEM(0); }));
    view->AddWatchedCode(0, 3);
    view->AddWatchedCode(15, 5);
    ASSERT_EQ(view->GetRowCount(), 2);
    EXPECT_EQ(Marks("Press"), (std::vector<uint32_t>{0x3, 0xF0005}));
    SetHiddenParamMode(false);
    ASSERT_TRUE(mtest::WaitUntil([&] { return view->GetRowCount() == 1; }));
    EXPECT_EQ(Row(view, 0, CODE_COL_CODE), "P00.03");
    EXPECT_EQ(Marks("Press"), (std::vector<uint32_t>{0x3}));
}

// Values by register: a block of group 1 refreshes its own rows only; an
// option code shows the option of its value.
TEST_F(WatchTest, ValueMessagesRefreshTheRowsOfTheirBlock)
{
    OpenProject({UdpRecord("Press", "KQ900")}, false);
    CMachine *press = Drive(0);
    CFormViewSelectPara *view = ShowWatched();
    for (int i : {0, 9, 10})
        view->AddWatchedCode(1, i);
    view->AddWatchedCode(2, 0);
    view->AddWatchedCode(6, 0);
    for (int r = 0; r < view->GetRowCount(); ++r)
        view->m_wndTree.SetItemText(view->m_wndTree.GetRowItem(r), CODE_COL_VALUE, QStringLiteral("mark"));
    press->m_Values[1][9] = 1460;
    SendMessage(g_hMainWnd, WM_MACHINE_PARAM_VALUE, reinterpret_cast<WPARAM>(press), MakeParamValueLParam(1, 0, 10));
    EXPECT_EQ(Row(view, 0, CODE_COL_VALUE), CodeValueText(press, 1, 0));
    EXPECT_EQ(Row(view, 1, CODE_COL_VALUE), press->FormatValue(1, 9, 1460));
    EXPECT_EQ(Row(view, 2, CODE_COL_VALUE), "mark");
    EXPECT_EQ(Row(view, 3, CODE_COL_VALUE), "mark");

    // P06.00 offers the options 3 to 7: the value 5 is the option "5:...".
    press->m_Values[6][0] = 5;
    SendMessage(g_hMainWnd, WM_MACHINE_PARAM_VALUE, reinterpret_cast<WPARAM>(press), MakeParamValueLParam(6, 0, 1));
    EXPECT_TRUE(Row(view, 4, CODE_COL_VALUE).startsWith(QStringLiteral("5:"))) << Row(view, 4, 3).toStdString();
}

// Editing a watched value: the road of the other views, with the view's
// own key filter on a scaled decimal.
TEST_F(WatchTest, AWatchedValueIsEditedInPlaceWithItsKeysFiltered)
{
    OpenProject({UdpRecord("Press", "KQ900")});
    CMachine *press = Drive(0);
    CFormViewSelectPara *view = ShowWatched();
    ASSERT_TRUE(press->ReadGroup(0, 0));
    view->AddWatchedCode(0, 3);   // scale 100
    view->AddWatchedCode(1, 1);   // scale 1
    ASSERT_TRUE(mtest::WaitUntil([&] { return Row(view, 0, CODE_COL_VALUE) == "50.00"; }));
    udp.Drive().ClearLog();
    CTreeListCtrl &list = view->m_wndTree;

    const auto open = [&](HTREEITEM item) {
        Click(list, item, CODE_COL_VALUE);
        DoubleClick(list, item, CODE_COL_VALUE);
        auto *edit = qobject_cast<QLineEdit *>(list.GetEditControl());
        EXPECT_TRUE(edit && edit->isVisible());
        if (edit)
            edit->clear();
        return edit;
    };
    // Scale 1: the point is kept out; unsigned: so is the minus.
    QLineEdit *edit = open(view->RowOfCode(1, 1));
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, QStringLiteral("-3.8x0"));
    EXPECT_EQ(edit->text(), "380");
    QTest::keyClick(edit, Qt::Key_Escape);

    // Scale 100: one point, not first.
    edit = open(view->RowOfCode(0, 3));
    ASSERT_NE(edit, nullptr);
    QTest::keyClicks(edit, QStringLiteral(".55.5.5"));
    EXPECT_EQ(edit->text(), "55.55");
    QTest::keyClick(edit, Qt::Key_Backspace);
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(mtest::WaitUntil([&] { return !Requests(udp.Drive(), 6, 3).empty(); }));
    EXPECT_EQ(Requests(udp.Drive(), 6, 3).at(0).data.at(0), 5550);
    EXPECT_EQ(Cell(list, view->RowOfCode(0, 3), CODE_COL_VALUE), "55.50");
    EXPECT_EQ(CellBackground(list, view->RowOfCode(0, 3), CODE_COL_VALUE), PARAM_EDITED_CELL);
    CFormViewMould *page = g_pAllParaTabPane->m_pPages[0];
    EXPECT_EQ(CellBackground(page->m_wndTree, page->RowItem(3), CODE_COL_VALUE), PARAM_EDITED_CELL);
    EXPECT_EQ(CellBackground(g_pFormviewParaEdit->m_wndTree, g_pFormviewParaEdit->CodeItem(0, 3), CODE_COL_VALUE),
              PARAM_EDITED_CELL);
    ASSERT_EQ(g_pFormviewModifyPara->m_wndTree.GetCount(), 1u);
    EXPECT_EQ(Cell(g_pFormviewModifyPara->m_wndTree, g_pFormviewModifyPara->m_wndTree.GetRowItem(0), 3), "55.50");
    EXPECT_EQ(Requests(udp.Drive(), 6).size(), 1u) << "the other watched code is not written";
}

TEST_F(WatchTest, TheContextMenuAndHelp)
{
    OpenProject({UdpRecord("Press", "KQ900")}, false);
    CFormViewSelectPara *view = ShowWatched();
    view->AddWatchedCode(7, 12);
    std::unique_ptr<QMenu> menu(view->CreateContextMenu());
    std::vector<std::pair<int, bool>> items;
    for (QAction *a : menu->actions())
        items.push_back({a->data().toInt(), a->isEnabled()});
    EXPECT_EQ(items, (std::vector<std::pair<int, bool>>{{32851, true}, {32898, true}}));
    EXPECT_EQ(menu->actions()[0]->text(), GetLangText(QStringLiteral("IDS_RBT_MENU_CLEAR_ALL_Str")));
    QStringList opened;
    SetHelpViewer([&](const QString &path) {
        opened << QFileInfo(path).fileName();
        return true;
    });
    app.Folder().Write(QStringLiteral("Help/EN/KQ900/10007.html"), "<html></html>");
    view->m_wndTree.SelectCell(view->m_wndTree.GetRowItem(0), CODE_COL_CODE);
    view->OnHelp();
    SetHelpViewer({});
    EXPECT_EQ(opened, QStringList{"10007.html"});
}

} // namespace
