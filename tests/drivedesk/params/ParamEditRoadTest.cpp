// The edit road end to end: a value typed into a group page or the
// parameter tree reaches the simulated drive as one single-register write,
// comes back in the views and the change log, and is undone when the drive
// refuses it or never answers; limits are checked first.
#include "ParamViewsFixture.h"

#include "ParamChangeRecord.h"
#include "TextFormat.h"

#include "projstore/CConverterFile.h"

using namespace pview;
using namespace ptest;

namespace {

// P00.03 "Maximum frequency" of the demo KQ900: scale 100, 50.00 to 600.00,
// default 50.00; P00.04 lies between P00.05 and P00.03; P00.07 scale 10.
constexpr int kMaxFreq = 3, kUpper = 4, kLower = 5, kAccel = 7;

class EditRoadTest : public ParamViewsTest {
protected:
    // The Ethernet drive on line, its group 0 read once (F5) and shown.
    CFormViewMould *OpenPressPage()
    {
        OpenProject({UdpRecord("Press", "KQ900")});
        CFormViewMould *page = ShowPage(0);
        EXPECT_EQ(page->m_pMachine, Drive(0));
        Key(page->m_wndTree, Qt::Key_F5);
        EXPECT_TRUE(mtest::WaitUntil(
            [&] { return Cell(page->m_wndTree, page->RowItem(kMaxFreq), CODE_COL_VALUE) == "50.00"; }));
        udp.Drive().ClearLog();
        return page;
    }
    std::vector<drivesim::Request> WritesTo(int index) { return Requests(udp.Drive(), 6, CodeRegister0(index)); }
    static int CodeRegister0(int index) { return index; } // KQ900: group << 8 | index
    HTREEITEM TreeRow(int group, int index) { return g_pFormviewParaEdit->CodeItem(group, index); }
    QString TreeValue(int group, int index)
    {
        return Cell(g_pFormviewParaEdit->m_wndTree, TreeRow(group, index), CODE_COL_VALUE);
    }
};

TEST_F(EditRoadTest, APageEditWritesOnceRefreshesEverywhereAndIsLogged)
{
    CFormViewMould *page = OpenPressPage();
    CTreeListCtrl &list = page->m_wndTree;
    const HTREEITEM row = page->RowItem(kMaxFreq);
    // Rounded to the nearest unit: 50.29 is 5029, not 5028.
    ASSERT_TRUE(TypeValue(list, row, QStringLiteral("50.29")));

    ASSERT_TRUE(mtest::WaitUntil([&] { return !WritesTo(kMaxFreq).empty(); }));
    // The reply's read-back reaches the page and the tree.
    ASSERT_TRUE(mtest::WaitUntil([&] { return !Requests(udp.Drive(), 3, kMaxFreq).empty(); }));
    EXPECT_TRUE(mtest::WaitUntil([&] { return TreeValue(0, kMaxFreq) == "50.29"; }))
        << TreeValue(0, kMaxFreq).toStdString();
    EXPECT_EQ(Cell(list, row, CODE_COL_VALUE), "50.29");
    const auto writes = WritesTo(kMaxFreq);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].data.at(0), 5029);
    EXPECT_EQ(udp.Drive().Registers().Get(kMaxFreq), 5029);
    EXPECT_EQ(Drive(0)->m_Values[0][kMaxFreq].load(), 5029);
    EXPECT_EQ(CellBackground(list, row, CODE_COL_VALUE), PARAM_EDITED_CELL);
    EXPECT_EQ(CellBackground(g_pFormviewParaEdit->m_wndTree, TreeRow(0, kMaxFreq), CODE_COL_VALUE), PARAM_EDITED_CELL);

    // The change log's new top row, and its record in modify.db.
    CTreeListCtrl &log = g_pFormviewModifyPara->m_wndTree;
    ASSERT_EQ(log.GetCount(), 1u);
    const HTREEITEM top = log.GetRowItem(0);
    EXPECT_EQ(Cell(log, top, 1), "P00.03");
    EXPECT_EQ(Cell(log, top, 3), "50.29");
    EXPECT_EQ(Cell(log, top, 4), "50.00");
    EXPECT_EQ(Cell(log, top, 6), "50.00");
    EXPECT_EQ(Cell(log, top, 7), "600.00");
    std::vector<ModifyBytes> records;
    ASSERT_TRUE(ReadModifyFile(DriveFolder("Press") + "/modify.db", &records));
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].code, uint32_t(kMaxFreq));
    EXPECT_EQ(records[0].newValue, 5029u);
    EXPECT_EQ(records[0].oldValue, 5000u);
    EXPECT_EQ(QString::fromStdString(records[0].time), Cell(log, top, 5));
}

// With 100 changes kept, one more drops the oldest record and the
// hundredth row; the new change is on top and last in the file.
TEST_F(EditRoadTest, TheChangeLogKeepsTheHundredNewest)
{
    m_BeforeOpen = [this] {
        CConverterFile f;
        tagConverterInfo info = UdpRecord("Press", "KQ900");
        ASSERT_EQ(f.Open(ProjectFolder(), &info), EM_SUCCESS);
        for (int k = 0; k < 100; ++k)
            f.AddModify(MakeModifyRecord(QStringLiteral("2020-01-01 00:%1:00").arg(k / 2, 2, 10, QLatin1Char('0')), 0,
                                         kAccel, uint16_t(100 + k), uint16_t(k)));
        f.Close();
    };
    CFormViewMould *page = OpenPressPage();
    CTreeListCtrl &log = g_pFormviewModifyPara->m_wndTree;
    ASSERT_EQ(log.GetCount(), 100u);
    EXPECT_EQ(Cell(log, log.GetRowItem(99), 3), "10.0") << "the oldest record at the bottom";
    ASSERT_TRUE(TypeValue(page->m_wndTree, page->RowItem(kMaxFreq), QStringLiteral("55")));
    EXPECT_EQ(log.GetCount(), 100u);
    EXPECT_EQ(Cell(log, log.GetRowItem(0), 1), "P00.03");
    EXPECT_EQ(Cell(log, log.GetRowItem(0), 3), "55.00");
    EXPECT_EQ(Cell(log, log.GetRowItem(99), 3), "10.1");
    std::vector<ModifyBytes> records;
    ASSERT_TRUE(ReadModifyFile(DriveFolder("Press") + "/modify.db", &records));
    ASSERT_EQ(records.size(), 100u);
    EXPECT_EQ(records.front().newValue, 101u);
    EXPECT_EQ(records.back().code, uint32_t(kMaxFreq));
    EXPECT_EQ(records.back().newValue, 5500u);
}

TEST_F(EditRoadTest, RefusedAndUnansweredWritesPutTheOldValueBack)
{
    CFormViewMould *page = OpenPressPage();
    CTreeListCtrl &list = page->m_wndTree;
    const HTREEITEM row = page->RowItem(kMaxFreq);

    auto refused = std::make_shared<std::atomic<int>>(0);
    udp.Drive().Registers().SetWriteHook([refused](uint32_t reg, uint16_t) -> uint8_t {
        return reg == uint32_t(kMaxFreq) && refused->fetch_add(1) == 0 ? 4 : 0;
    });
    ASSERT_TRUE(TypeValue(list, row, QStringLiteral("60.00")));
    ASSERT_TRUE(mtest::WaitUntil([&] { return Drive(0)->m_Values[0][kMaxFreq] == 5000; }));
    EXPECT_TRUE(mtest::WaitUntil([&] { return Cell(list, row, CODE_COL_VALUE) == "50.00"; }));
    EXPECT_EQ(udp.Drive().Registers().Get(kMaxFreq), 5000);
    EXPECT_EQ(g_pFormviewModifyPara->m_wndTree.GetCount(), 1u) << "the log keeps what was tried";
    EXPECT_TRUE(frame->GetLinkPaneText().contains(QStringLiteral("127.0.0.121")))
        << frame->GetLinkPaneText().toStdString();

    // A write that is never answered ends in a time-out: the drive goes off
    // line, and the value it keeps is shown again.
    udp.Drive().AddFault({drivesim::FaultKind::Silence, 0, -1, 6});
    ASSERT_TRUE(TypeValue(list, row, QStringLiteral("70.00")));
    ASSERT_TRUE(mtest::WaitUntil([&] { return !WritesTo(kMaxFreq).empty(); }));
    EXPECT_TRUE(mtest::WaitUntil([&] { return Cell(list, row, CODE_COL_VALUE) == "50.00"; }, std::chrono::seconds(10)));
    EXPECT_EQ(Drive(0)->m_Values[0][kMaxFreq].load(), 5000);
    udp.Drive().ClearFaults();
    udp.Drive().Registers().SetWriteHook({});
}

TEST_F(EditRoadTest, AValueOutsideItsLimitsSendsNothing)
{
    CFormViewMould *page = OpenPressPage();
    CTreeListCtrl &list = page->m_wndTree;
    const HTREEITEM row = page->RowItem(kMaxFreq);
    const QString name = QString::fromUtf16(FindCode(Drive(0), 0, kMaxFreq)->szName);
    const QString outside = FormatText(GetLangText(QStringLiteral("IDS_CMainFrame_str39")), 127, 0, 0, 121, 0,
                                       kMaxFreq, name);
    const QString notNumber = FormatText(GetLangText(QStringLiteral("IDS_CMainFrame_NotNumberEth")), 127, 0, 0,
                                         121, 0, kMaxFreq, name);
    const struct {
        const char *text;
        const QString &message;
    } cases[] = {{"700", outside}, {"abc", notNumber}, {"10", outside}, {"5x", notNumber}};
    for (const auto &c : cases) {
        ASSERT_TRUE(TypeValue(list, row, QString::fromLatin1(c.text)));
        QApplication::processEvents();
        EXPECT_EQ(Cell(list, row, CODE_COL_VALUE), "50.00") << c.text;
        EXPECT_TRUE(mtest::WaitUntil([&] { return frame->GetLinkPaneText().endsWith(c.message); }))
            << c.text << ": " << frame->GetLinkPaneText().toStdString();
    }
    // An empty text is no change either.
    ASSERT_TRUE(TypeValue(list, row, QString()));
    QTest::qWait(300);
    EXPECT_TRUE(WritesTo(kMaxFreq).empty());
    EXPECT_EQ(Drive(0)->m_Values[0][kMaxFreq].load(), 5000);
    EXPECT_EQ(g_pFormviewModifyPara->m_wndTree.GetCount(), 0u);
}

// P00.04 lies between P00.05 and P00.03: both are read first, then the
// value is written; above P00.03 it is rejected after the reads.
TEST_F(EditRoadTest, ALimitNamingAnotherCodeReadsThatCodeFirst)
{
    CFormViewMould *page = OpenPressPage();
    CTreeListCtrl &list = page->m_wndTree;
    const HTREEITEM row = page->RowItem(kUpper);
    ASSERT_TRUE(TypeValue(list, row, QStringLiteral("45.5")));
    ASSERT_TRUE(mtest::WaitUntil([&] { return !WritesTo(kUpper).empty(); }));
    const auto log = udp.Drive().Log();
    size_t readMax = log.size(), readLower = log.size(), write = log.size();
    for (size_t k = 0; k < log.size(); ++k) {
        if (log[k].function == 3 && log[k].count == 1 && log[k].reg == uint32_t(kMaxFreq) && readMax == log.size())
            readMax = k;
        if (log[k].function == 3 && log[k].count == 1 && log[k].reg == uint32_t(kLower) && readLower == log.size())
            readLower = k;
        if (log[k].function == 6 && log[k].reg == uint32_t(kUpper))
            write = k;
    }
    EXPECT_LT(readMax, write);
    EXPECT_LT(readLower, write);
    EXPECT_EQ(WritesTo(kUpper)[0].data.at(0), 4550);
    EXPECT_TRUE(mtest::WaitUntil([&] { return Cell(list, row, CODE_COL_VALUE) == "45.50"; }));
    EXPECT_EQ(g_pFormviewModifyPara->m_wndTree.GetCount(), 1u);

    udp.Drive().ClearLog();
    ASSERT_TRUE(TypeValue(list, row, QStringLiteral("55")));
    ASSERT_TRUE(mtest::WaitUntil([&] { return !Requests(udp.Drive(), 3, kMaxFreq).empty(); }));
    EXPECT_TRUE(mtest::WaitUntil([&] { return Cell(list, row, CODE_COL_VALUE) == "45.50"; }));
    QTest::qWait(200);
    EXPECT_TRUE(WritesTo(kUpper).empty());
    EXPECT_EQ(g_pFormviewModifyPara->m_wndTree.GetCount(), 1u);
}

// Two edits before the first reply comes, the first refused: each code
// ends with what the drive kept, also when both edits are of one code.
TEST_F(EditRoadTest, TwoEditsBeforeTheFirstReplyTheFirstRefused)
{
    // Replies come late, but well within the time-out: no write is tried twice.
    mtest::UseSettings(3000, 2, false, 1500);
    CFormViewMould *page = OpenPressPage();
    CTreeListCtrl &list = page->m_wndTree;
    auto &sim = udp.Drive();
    auto refused = std::make_shared<std::atomic<int>>(0);
    sim.Registers().SetWriteHook([refused](uint32_t reg, uint16_t) -> uint8_t {
        return reg == uint32_t(kMaxFreq) && refused->fetch_add(1) == 0 ? 4 : 0;
    });
    sim.AddFault({drivesim::FaultKind::Late, 600, 1, 6});
    ASSERT_TRUE(TypeValue(list, page->RowItem(kMaxFreq), QStringLiteral("60.00")));
    ASSERT_TRUE(mtest::WaitUntil([&] { return WritesTo(kMaxFreq).size() == 1; }));
    ASSERT_TRUE(TypeValue(list, page->RowItem(kAccel), QStringLiteral("20.0")));
    ASSERT_TRUE(mtest::WaitUntil([&] { return WritesTo(kAccel).size() == 1; }));
    EXPECT_TRUE(mtest::WaitUntil([&] {
        return Cell(list, page->RowItem(kMaxFreq), CODE_COL_VALUE) == "50.00" &&
               Cell(list, page->RowItem(kAccel), CODE_COL_VALUE) == "20.0";
    }));
    EXPECT_EQ(sim.Registers().Get(kAccel), 200);
    EXPECT_EQ(sim.Registers().Get(kMaxFreq), 5000);

    // One code twice: the first write refused late, the second accepted.
    refused->store(0);
    sim.AddFault({drivesim::FaultKind::Late, 600, 1, 6});
    sim.ClearLog();
    ASSERT_TRUE(TypeValue(list, page->RowItem(kMaxFreq), QStringLiteral("61.00")));
    ASSERT_TRUE(mtest::WaitUntil([&] { return WritesTo(kMaxFreq).size() == 1; }));
    ASSERT_TRUE(TypeValue(list, page->RowItem(kMaxFreq), QStringLiteral("62.00")));
    ASSERT_TRUE(mtest::WaitUntil([&] { return sim.Registers().Get(kMaxFreq) == 6200; }));
    QTest::qWait(600);
    EXPECT_TRUE(mtest::WaitUntil([&] { return Cell(list, page->RowItem(kMaxFreq), CODE_COL_VALUE) == "62.00"; }))
        << Cell(list, page->RowItem(kMaxFreq), CODE_COL_VALUE).toStdString();
    EXPECT_EQ(Drive(0)->m_Values[0][kMaxFreq].load(), 6200);
    sim.Registers().SetWriteHook({});
}

// The tree's twin of the road, over the serial line: the cell shows the
// normal form, one write of the rounded value goes down the line.
TEST_F(EditRoadTest, ATreeEditOverTheSerialLine)
{
    OpenProject({SerialRecord("Pump", "LZR195")});
    CFormviewParaEdit *tree = ShowTree();
    drivesim::SimDrive &sim = *line.FindDrive(1);
    const int reg = Drive(0)->GetCodeAddress(0, kMaxFreq);
    ASSERT_GT(reg, 0);
    tree->OnExpandAll();
    ASSERT_TRUE(Drive(0)->ReadGroup(0, 0));
    const HTREEITEM row = tree->CodeItem(0, kMaxFreq);
    ASSERT_TRUE(mtest::WaitUntil([&] { return Cell(tree->m_wndTree, row, CODE_COL_VALUE) == "50.00"; }));
    sim.ClearLog();
    ASSERT_TRUE(TypeValue(tree->m_wndTree, row, QStringLiteral("80.5")));
    EXPECT_EQ(Cell(tree->m_wndTree, row, CODE_COL_VALUE), "80.50");
    ASSERT_TRUE(mtest::WaitUntil([&] { return !Requests(sim, 6, reg).empty(); }));
    EXPECT_EQ(Requests(sim, 6, reg).size(), 1u);
    EXPECT_EQ(Requests(sim, 6, reg)[0].data.at(0), 8050);
    EXPECT_TRUE(mtest::WaitUntil([&] { return sim.Registers().Get(uint32_t(reg)) == 8050; }));
    EXPECT_EQ(CellBackground(tree->m_wndTree, row, CODE_COL_VALUE), PARAM_EDITED_CELL);
    EXPECT_EQ(CellBackground(g_pAllParaTabPane->m_pPages[0]->m_wndTree,
                             g_pAllParaTabPane->m_pPages[0]->RowItem(kMaxFreq), CODE_COL_VALUE),
              PARAM_EDITED_CELL);
    ASSERT_EQ(g_pFormviewModifyPara->m_wndTree.GetCount(), 1u);
    EXPECT_EQ(Cell(g_pFormviewModifyPara->m_wndTree, g_pFormviewModifyPara->m_wndTree.GetRowItem(0), 3), "80.50");
}

} // namespace
