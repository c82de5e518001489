// The dialogs of the parameter export and import, offscreen, over a model of
// their own: the download selection (both lists, choosing and taking back
// with the mouse, the order of the chosen codes, the menus, OK and
// Cancel), the transfer result list and the file-type choice; and the
// report's lines. No link: a drive's transfer items are set as its link
// thread would leave them.
#include "BaseTestSupport.h"
#include "CDlgFileType.h"
#include "CDlgUpDownResult.h"
#include "CDownloadDlg.h"
#include "ListMouse.h"
#include "ModalAnswer.h"
#include "ParamReport.h"
#include "ParamTestSupport.h"
#include "ParamTexts.h"

#include "CMachine.h"
#include "MachineTestSupport.h"

#include "DialogControls.h"
#include "LanguageText.h"
#include "SharedMessages.h"
#include "TextFormat.h"

#include <QMenu>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

using namespace ptest;

namespace {

const QString kModel = QStringLiteral("PXFER");
constexpr int kHidden = 6;

// The records of a parameter file of the model: the header, then every
// code with the mark that markOf gives it and value 100 + index.
struct CFileRecords {
    CValueInfoList list;
    CFileRecords(const CMachine &m, const std::function<int(int, int)> &markOf)
    {
        auto *header = new tagValueInfo;
        header->nStringCount = 1;
        header->strValue[0] = (kModel + QStringLiteral("_")).toStdString();
        header->nValueCount = 0;
        list.push_back(header);
        for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g)
            for (int i = 0; i < m.m_pConfigTables->groups[g].count; ++i)
                Add(g, i, markOf(g, i), 100 + i);
    }
    ~CFileRecords()
    {
        for (tagValueInfo *r : list)
            delete r;
    }
    void Add(int g, int i, int mark, int value)
    {
        auto *r = new tagValueInfo;
        r->nStringCount = 0;
        r->nValueCount = 2;
        r->nValue[0] = int32_t(uint32_t(g) << 24 | uint32_t(i) << 16 | uint32_t(mark));
        r->nValue[1] = value;
        list.push_back(r);
    }
    // The mark of the (first) record of the code.
    int Mark(int g, int i) const
    {
        for (const tagValueInfo *r : list)
            if (r->nValueCount == 2 && (uint32_t(r->nValue[0]) >> 16) == uint32_t(g << 8 | i))
                return r->nValue[0] & 0xFF;
        return -1;
    }
};

class TransferDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        mtest::SetUpModelEnvironment();
        LoadSharedTexts();
        tagMachineListItem row;
        row.nHiddenGroup = kHidden;
        row.nPasswordCode = -1;
        std::vector<CodeSpec> g0(5);
        g0[0] = Scaled(100, "0.00", "100.00", "50.00");
        g0[1] = Options({"0:Forward", "1:Reverse", "101:Both"});
        g0[2] = ReadOnly();
        g0[3] = Masked();
        g0[4] = Hex();
        g0[4].name = QStringLiteral("Flags, high and low");
        std::vector<CodeSpec> g1(3), g2(2), g3(16), g4(2), g5(8), g6(2), g7(5);
        AddParamModel(kModel, {g0, g1, g2, g3, g4, g5, g6, g7}, row);
    }

    void SetUp() override { SetTreeListClock(listmouse::ListClock); }
    void TearDown() override
    {
        g_bHiddenParamMode = false;
        SetTreeListClock({});
    }

    // The dialog over the records, shown (not modal) so that the mouse reaches it.
    std::unique_ptr<CDownloadDlg> ShowDownload(CValueInfoList *records)
    {
        auto dlg = std::make_unique<CDownloadDlg>();
        dlg->m_pMachine = &machine;
        dlg->m_pRecords = records;
        OnNextModal<CDownloadDlg>([](CDownloadDlg *d) { d->done(QDialog::Rejected); });
        dlg->DoModal(); // builds the lists once; shown again below for the mouse
        dlg->show();
        QApplication::processEvents();
        return dlg;
    }
    // The texts of column c of the children of item (the root for 0).
    static QStringList Children(CTreeListCtrl &list, HTREEITEM parent, int column)
    {
        QStringList texts;
        for (HTREEITEM h = parent ? list.GetChildItem(parent) : list.GetRootItem(); h; h = list.GetNextSiblingItem(h))
            texts << list.GetItemString(h, column);
        return texts;
    }
    static QString Group(int g) { return FormatText(Lang("IDS_CDownloadDlg_str5"), g); }
    // Triggers the command of the context menu that a right click opened.
    static bool RunMenuCommand(int id)
    {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return false;
        for (QAction *a : menu->actions()) {
            if (a->data().toInt() == id) {
                menu->close();
                a->trigger();
                return true;
            }
        }
        return false;
    }

    mtest::CTempProject project;
    mtest::CDrive drive{project, "X", kModel, QString(), 1, mtest::Ip("127.0.0.2")};
    CMachine &machine = *drive.machine;
};

// ---- download selection --------------------------------------------------------------

TEST_F(TransferDialogs, EveryCodeOfTheFileOnTheLeftAndTheMarkedDownloadableOnesOnTheRight)
{
    CFileRecords records(machine, [](int, int) { return 1; });
    auto dlg = ShowDownload(&records.list);
    CTreeListCtrl &left = dlg->m_TreeAvailable;
    CTreeListCtrl &right = dlg->m_TreeChosen;
    // Groups 0-5 and 7: the hidden group 6 is on neither side.
    QStringList groups;
    for (int g : {0, 1, 2, 3, 4, 5, 7})
        groups << Group(g);
    QStringList shown;
    for (const QString &t : Children(left, 0, 0))
        shown << t.section(u' ', 0, 0);
    EXPECT_EQ(shown, groups);
    EXPECT_EQ(dlg->m_hAvailable[kHidden][0], HTREEITEM(0));
    // Group 0: read-only P00.02 and masked P00.03 cannot be chosen.
    const HTREEITEM g0 = dlg->m_hAvailable[0][0];
    EXPECT_EQ(Children(left, g0, 1), (QStringList{"P00.00", "P00.01", "P00.02", "P00.03", "P00.04"}));
    const int images[] = {8, 8, 9, 9, 8};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(left.GetItemImage(dlg->m_hAvailable[0][i + 1], 0), images[i]) << i;
    EXPECT_EQ(Children(right, dlg->m_hChosen[0][0], 1), (QStringList{"P00.00", "P00.01", "P00.04"}));
    // The cells: code with its access image, name, the file's value as the
    // parameter views show it.
    const HTREEITEM p0 = dlg->m_hAvailable[0][1];
    EXPECT_EQ(left.GetItemImage(p0, 1), 2);
    EXPECT_EQ(left.GetItemImage(dlg->m_hAvailable[0][3], 1), 4);
    EXPECT_EQ(left.GetItemString(p0, 2), QStringLiteral("Code 0.0"));
    EXPECT_EQ(left.GetItemString(p0, 3), QStringLiteral("1.00"));
    EXPECT_EQ(left.GetItemString(dlg->m_hAvailable[0][2], 3), QStringLiteral("101:Both"));
    EXPECT_EQ(left.GetItemString(dlg->m_hAvailable[0][4], 3), QStringLiteral("****"));
    EXPECT_EQ(left.GetItemString(dlg->m_hAvailable[0][5], 3), QStringLiteral("0x0068"));
    for (int c = 0; c < 4; ++c)
        EXPECT_EQ(right.GetItemString(dlg->m_hChosen[0][1], c), left.GetItemString(p0, c)) << c;
    EXPECT_EQ(right.GetItemImage(dlg->m_hChosen[0][1], 1), 2);
    EXPECT_EQ(GetWindowText(dlg.get()), Lang("IDD428_Title"));
    EXPECT_EQ(GetWindowText(GetDlgItem(dlg.get(), CDownloadDlg::IDC_NOTE)), Lang("IDD428_1202"));
}

TEST_F(TransferDialogs, AClickOnTheMarkChoosesOrTakesBackAndTheRightListFollowsInOrder)
{
    // Chosen: P01.00, P04.01, P05.01 and P05.07.
    CFileRecords records(machine, [](int g, int i) {
        return (g == 1 && i == 0) || (g == 4 && i == 1) || (g == 5 && (i == 1 || i == 7)) ? 1 : 0;
    });
    auto dlg = ShowDownload(&records.list);
    CTreeListCtrl &left = dlg->m_TreeAvailable;
    CTreeListCtrl &right = dlg->m_TreeChosen;
    left.Expand(dlg->m_hAvailable[5][0], TVE_EXPAND);
    left.Expand(dlg->m_hAvailable[2][0], TVE_EXPAND);
    left.Expand(dlg->m_hAvailable[0][0], TVE_EXPAND);

    // P05.03 goes between P05.01 and P05.07.
    listmouse::Click(left, dlg->m_hAvailable[5][4], 0);
    EXPECT_EQ(left.GetItemImage(dlg->m_hAvailable[5][4], 0), 8);
    EXPECT_EQ(Children(right, dlg->m_hChosen[5][0], 1), (QStringList{"P05.01", "P05.03", "P05.07"}));
    // The first code of group 2 brings group 2's row between those of 1 and 4.
    listmouse::Click(left, dlg->m_hAvailable[2][1], 0);
    QStringList order;
    for (const QString &t : Children(right, 0, 0))
        order << t.section(u' ', 0, 0);
    EXPECT_EQ(order, (QStringList{Group(1), Group(2), Group(4), Group(5)}));
    // A click elsewhere on the row, and one on a code that cannot be chosen,
    // change nothing.
    listmouse::Click(left, dlg->m_hAvailable[5][3], 2);
    EXPECT_EQ(left.GetItemImage(dlg->m_hAvailable[5][3], 0), 7);
    listmouse::Click(left, dlg->m_hAvailable[0][3], 0);
    EXPECT_EQ(left.GetItemImage(dlg->m_hAvailable[0][3], 0), 9);
    EXPECT_EQ(dlg->m_hChosen[0][0], HTREEITEM(0));

    // Taken back on the left: the last chosen code of group 2 takes its
    // group row with it.
    listmouse::Click(left, dlg->m_hAvailable[2][1], 0);
    EXPECT_EQ(left.GetItemImage(dlg->m_hAvailable[2][1], 0), 7);
    EXPECT_EQ(dlg->m_hChosen[2][0], HTREEITEM(0));
    EXPECT_EQ(dlg->m_hChosen[2][1], HTREEITEM(0));
    // And on the right.
    right.Expand(dlg->m_hChosen[5][0], TVE_EXPAND);
    listmouse::Click(right, dlg->m_hChosen[5][2], 0);
    EXPECT_EQ(left.GetItemImage(dlg->m_hAvailable[5][2], 0), 7);
    EXPECT_EQ(Children(right, dlg->m_hChosen[5][0], 1), (QStringList{"P05.03", "P05.07"}));
}

TEST_F(TransferDialogs, MenusChooseAndClearAGroupOrEverything)
{
    CFileRecords records(machine, [](int, int) { return 0; });
    auto dlg = ShowDownload(&records.list);
    CTreeListCtrl &left = dlg->m_TreeAvailable;
    CTreeListCtrl &right = dlg->m_TreeChosen;
    // A right click on empty space leaves nothing for the group commands.
    listmouse::RightClickEmpty(left);
    EXPECT_EQ(dlg->m_nMenuPos, -1);
    ASSERT_TRUE(RunMenuCommand(CDownloadDlg::ID_SELECT_GROUP));
    EXPECT_EQ(right.GetCount(), 0u);

    listmouse::RightClick(left, dlg->m_hAvailable[0][0], 1);
    EXPECT_EQ(dlg->m_nMenuPos, 0);
    ASSERT_TRUE(RunMenuCommand(CDownloadDlg::ID_SELECT_GROUP));
    EXPECT_EQ(Children(right, dlg->m_hChosen[0][0], 1), (QStringList{"P00.00", "P00.01", "P00.04"}));

    listmouse::RightClick(left, dlg->m_hAvailable[0][0], 1);
    ASSERT_TRUE(RunMenuCommand(CDownloadDlg::ID_SELECT_ALL));
    int chosen = 0;
    for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g)
        for (int s = 1; s < CDownloadDlg::SLOT_COUNT; ++s)
            chosen += dlg->m_hChosen[g][s] ? 1 : 0;
    EXPECT_EQ(chosen, 3 + 3 + 2 + 16 + 2 + 8 + 5);

    // The right list's menu: clear group 3, then everything.
    listmouse::RightClick(right, dlg->m_hChosen[3][0], 1);
    EXPECT_EQ(dlg->m_nMenuPos, 3 << 16);
    ASSERT_TRUE(RunMenuCommand(CDownloadDlg::ID_CHOSEN_CLEAR_GROUP));
    EXPECT_EQ(dlg->m_hChosen[3][0], HTREEITEM(0));
    EXPECT_EQ(left.GetItemImage(dlg->m_hAvailable[3][1], 0), 7);
    EXPECT_NE(dlg->m_hChosen[4][0], HTREEITEM(0));
    listmouse::RightClick(right, dlg->m_hChosen[4][0], 1);
    ASSERT_TRUE(RunMenuCommand(CDownloadDlg::ID_CHOSEN_CLEAR_ALL));
    EXPECT_EQ(right.GetCount(), 0u);
    EXPECT_EQ(left.GetItemImage(dlg->m_hAvailable[0][3], 0), 9);
}

TEST_F(TransferDialogs, OkWritesTheChoiceIntoTheMarksAndCancelLeavesThem)
{
    CFileRecords records(machine, [](int g, int) { return g == 1 || g == kHidden || g == 0 ? 1 : 0; });
    // Records no slot or code stands for: group 60, an index beyond group 1.
    records.Add(60, 1, 1, 5);
    records.Add(1, 40, 1, 5);
    const std::string before = [&] {
        std::string all;
        for (const tagValueInfo *r : records.list)
            CDataFile::Encode(*r, all);
        return all;
    }();

    CDownloadDlg cancelled;
    cancelled.m_pMachine = &machine;
    cancelled.m_pRecords = &records.list;
    OnNextModal<CDownloadDlg>([](CDownloadDlg *d) {
        d->ChooseCode(5, 3);
        d->UnchooseCode(1, 2);
        QTest::keyClick(d, Qt::Key_Escape);
    });
    EXPECT_EQ(cancelled.DoModal(), IDCANCEL);
    std::string after;
    for (const tagValueInfo *r : records.list)
        CDataFile::Encode(*r, after);
    EXPECT_EQ(after, before);

    bool ran = false;
    CDownloadDlg dlg;
    dlg.m_pMachine = &machine;
    dlg.m_pRecords = &records.list;
    OnNextModal<CDownloadDlg>([&](CDownloadDlg *d) {
        ran = true;
        // P01.40 has a row that cannot be chosen; group 60 none.
        EXPECT_EQ(d->m_TreeAvailable.GetItemImage(d->m_hAvailable[1][41], 0), 9);
        d->ChooseCode(5, 3);
        d->UnchooseCode(1, 2);
        QTest::mouseClick(qobject_cast<QPushButton *>(GetDlgItem(d, IDOK)), Qt::LeftButton);
    });
    EXPECT_EQ(dlg.DoModal(), IDOK);
    EXPECT_TRUE(ran);
    // Chosen: P00.00, P00.01, P00.04, P01.00, P01.02, P05.02. The hidden,
    // read-only, masked and unknown codes end unmarked.
    for (int g = 0; g < 8; ++g) {
        for (int i = 0; i < machine.m_pConfigTables->groups[g].count; ++i) {
            const bool chosen = (g == 0 && (i == 0 || i == 1 || i == 4)) || (g == 1 && i != 1) || (g == 5 && i == 2);
            EXPECT_EQ(records.Mark(g, i), chosen ? 1 : 0) << g << "." << i;
        }
    }
    EXPECT_EQ(records.Mark(60, 1), 0);
    EXPECT_EQ(records.Mark(1, 40), 0);
    EXPECT_EQ(records.list.front()->nValueCount, 0);

    // OK with nothing chosen unmarks everything.
    CDownloadDlg none;
    none.m_pMachine = &machine;
    none.m_pRecords = &records.list;
    OnNextModal<CDownloadDlg>([](CDownloadDlg *d) {
        d->m_nMenuPos = -1;
        d->OnClearAll();
        d->OnOK();
    });
    EXPECT_EQ(none.DoModal(), IDOK);
    for (const tagValueInfo *r : records.list) {
        if (r->nValueCount == 2) {
            EXPECT_EQ(r->nValue[0] & 0xFF, 0);
        }
    }
}

TEST_F(TransferDialogs, TheHiddenGroupIsListedAndChosenInTheHiddenMode)
{
    g_bHiddenParamMode = true;
    CFileRecords records(machine, [](int g, int) { return g == kHidden ? 1 : 0; });
    auto dlg = ShowDownload(&records.list);
    ASSERT_NE(dlg->m_hAvailable[kHidden][0], HTREEITEM(0));
    EXPECT_EQ(Children(dlg->m_TreeChosen, dlg->m_hChosen[kHidden][0], 1), (QStringList{"P06.00", "P06.01"}));
    dlg->OnOK();
    EXPECT_EQ(records.Mark(kHidden, 1), 1);
}

// ---- transfer result ------------------------------------------------------------------

tagDownResult Item(bool ok, int reg, int count, const QString &reason, int code = -1)
{
    tagDownResult d;
    d.bOk = ok;
    d.bAnswered = true;
    d.strReason = reason;
    d.nRegister = reg;
    d.nCount = count;
    d.nCode = code;
    return d;
}

TEST_F(TransferDialogs, TheResultListsEveryCodeOfAFailedItemUpToItsGroupsEnd)
{
    {
        std::lock_guard lock(machine.m_Lock);
        for (const tagDownResult &d :
             {Item(false, CodeRegister(3, 0), 16, QStringLiteral("Read failed: busy")),
              Item(true, CodeRegister(1, 0), 3, QStringLiteral("Read")),
              Item(false, CodeRegister(0, 2), 1, QStringLiteral("Write failed: read only")),
              // Four registers from P07.03: the group ends at P07.04.
              Item(false, CodeRegister(7, 3), 4, QStringLiteral("Not read")),
              // A register that is no code of the drive gives no row.
              Item(false, 0x7777, 2, QStringLiteral("Not read"))})
            machine.m_TransferResults.push_back(new tagDownResult(d));
    }
    CDlgUpDownResult dlg;
    EXPECT_EQ(dlg.CollectFailures(&machine), 4);
    EXPECT_EQ(dlg.AddItems({Item(false, -1, 1, QStringLiteral("no such code"), 1 << 16 | 40),
                            Item(false, -1, 1, QStringLiteral("Record 9 is no parameter record"))}),
              2);
    // The copies stand alone: the drive may free its items at once.
    machine.ClearTransferResults(false);
    OnNextModal<CDlgUpDownResult>([](CDlgUpDownResult *d) {
        CTreeListCtrl &t = d->m_Tree;
        QStringList codes, reasons;
        for (HTREEITEM h = t.GetRootItem(); h; h = t.GetNextSiblingItem(h)) {
            codes << t.GetItemString(h, 0);
            reasons << t.GetItemString(h, 2);
        }
        QStringList expected;
        for (int i = 0; i < 16; ++i)
            expected << CodeText(3, i);
        expected << "P00.02" << "P07.03" << "P07.04" << "P01.40" << "";
        EXPECT_EQ(codes, expected);
        EXPECT_EQ(reasons.mid(0, 16), QStringList(16, QStringLiteral("Read failed: busy")));
        EXPECT_EQ(reasons.back(), QStringLiteral("Record 9 is no parameter record"));
        const HTREEITEM readOnly = t.GetRowItem(16);
        EXPECT_EQ(t.GetItemString(readOnly, 1), QStringLiteral("Code 0.2"));
        EXPECT_EQ(t.GetItemString(readOnly, 3), Lang("IDS_DlgUpDownResult_str9") + Lang("IDS_DlgUpDownResult_str12"));
        EXPECT_EQ(t.GetItemString(t.GetRowItem(0), 3),
                  Lang("IDS_DlgUpDownResult_str9") + Lang("IDS_DlgUpDownResult_str10"));
        EXPECT_EQ(t.GetItemString(readOnly, 4), QStringLiteral("0"));
        EXPECT_EQ(t.GetItemString(readOnly, 5), QStringLiteral("65535"));
        EXPECT_EQ(t.GetItemString(t.GetRowItem(19), 1), QString());
        EXPECT_EQ(GetWindowText(d), Lang("IDS_DlgUpDownResult_str1"));
        d->reject();
    });
    dlg.DoModal();
}

TEST_F(TransferDialogs, TheFailureListFreesTheDrivesItemsAndShowsOnlyWhenAnyFailed)
{
    const auto fill = [this](bool withFailure) {
        std::lock_guard lock(machine.m_Lock);
        machine.m_TransferResults.push_back(new tagDownResult(Item(true, CodeRegister(1, 0), 3, "Read")));
        if (withFailure)
            machine.m_TransferResults.push_back(new tagDownResult(Item(false, CodeRegister(2, 0), 2, "Not read")));
    };
    int shown = 0;
    const auto count = [&shown] {
        OnNextModal<CDlgUpDownResult>(
            [&shown](CDlgUpDownResult *d) {
                ++shown;
                EXPECT_EQ(d->m_Tree.GetCount(), 2u);
                d->reject();
            },
            50);
    };
    fill(false);
    count();
    EXPECT_EQ(CDlgUpDownResult::ShowFailures(nullptr, &machine, {}), 0);
    EXPECT_TRUE(machine.GetTransferResults().empty());
    // The first watch for a list ends before the second begins.
    QTest::qWait(800);
    fill(true);
    count();
    EXPECT_EQ(CDlgUpDownResult::ShowFailures(nullptr, &machine, {}), 1);
    EXPECT_TRUE(machine.GetTransferResults().empty());
    EXPECT_EQ(shown, 1);
}

// ---- file type --------------------------------------------------------------------------

TEST_F(TransferDialogs, TheFileTypeIsTheButtonPressedAndNothingWhenClosed)
{
    const struct {
        int button;
        int choice;
    } cases[] = {{CDlgFileType::IDC_PARAMETER_FILE, 1}, {CDlgFileType::IDC_REPORT, 2}, {0, 0}};
    for (const auto &c : cases) {
        CDlgFileType dlg;
        OnNextModal<CDlgFileType>([&c](CDlgFileType *d) {
            EXPECT_EQ(GetWindowText(GetDlgItem(d, CDlgFileType::IDC_REPORT)), Lang("IDD436_1223"));
            if (c.button)
                QTest::mouseClick(qobject_cast<QPushButton *>(GetDlgItem(d, c.button)), Qt::LeftButton);
            else
                QTest::keyClick(d, Qt::Key_Escape);
        });
        dlg.DoModal();
        EXPECT_EQ(dlg.m_nChoice, c.choice) << c.button;
    }
}

// ---- report -----------------------------------------------------------------------------

TEST_F(TransferDialogs, AReportFieldIsQuotedOnlyWhenItMustBe)
{
    const struct {
        const char *text, *field;
    } cases[] = {{"Max frequency", "Max frequency"}, {"50.00", "50.00"}, {"", ""},
                 {"Flags, high and low", "\"Flags, high and low\""}, {"The \"fast\" one", "\"The \"\"fast\"\" one\""},
                 {"two\nlines", "\"two\nlines\""}, {"a\rb", "\"a\rb\""}};
    for (const auto &c : cases)
        EXPECT_EQ(ReportField(QString::fromUtf8(c.text)), QString::fromUtf8(c.field)) << c.text;
}

TEST_F(TransferDialogs, TheReportHasAHeadingAndOneLinePerCodeOfEveryGroup)
{
    for (int i = 0; i < 5; ++i)
        machine.m_Values[0][i] = int16_t(5000 + i);
    machine.m_Values[0][1] = 1;
    const QStringList lines = ParamReportLines(&machine);
    ASSERT_EQ(lines.size(), 1 + 5 + 3 + 2 + 16 + 2 + 8 + 2 + 5);
    EXPECT_EQ(lines[0], Lang("IDS_CViewControl_str18"));
    EXPECT_EQ(lines[1], QStringLiteral("P00.00,Code 0.0,50.00"));
    EXPECT_EQ(lines[2], QStringLiteral("P00.01,Code 0.1,1:Reverse"));
    EXPECT_EQ(lines[4], QStringLiteral("P00.03,Code 0.3,****"));
    EXPECT_EQ(lines[5], QStringLiteral("P00.04,\"Flags, high and low\",0x138C"));
    // The hidden group is in the report too.
    EXPECT_TRUE(lines.contains(QStringLiteral("P06.01,Code 6.1,0")));
    const QByteArray bytes = ParamReportBytes(&machine);
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF"));
    EXPECT_TRUE(bytes.endsWith("\r\n"));
    EXPECT_EQ(bytes.count("\r\n"), lines.size());
}

} // namespace
