// The channel selection dialog offscreen with a project of simulated drives
// (127.0.0.175-176, ports 7110-7117): the tree it shows, the limits of 20
// signals and 10 per drive met by clicking, what OK writes to the selection
// and the reads it asks of the drives, and Cancel.
#include "BaseTestSupport.h"
#include "ScopeTestSupport.h"

#include "CDlgAddSingal.h"
#include "CTreeOptionsCtrl.h"

#include "CMessageBoxCatcher.h"
#include "DialogControls.h"
#include "LanguageText.h"

#include <QAbstractButton>
#include <QTest>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <utility>

using namespace stest;

namespace {

// The key of row r of drive number d, from the row's bit-number column.
uint32_t KeyOf(int driveNo, int row)
{
    const tagSignalTable *table = g_ProjectManage.GetMachineAt(driveNo - 1)->m_pSignalTable;
    return uint32_t(((table->items[row].nValue10 + driveNo * 256) << 16) + row);
}

// The selection as (key, new) pairs.
std::vector<std::pair<uint32_t, int32_t>> Selection(const tagOsciSelect *s)
{
    std::vector<std::pair<uint32_t, int32_t>> out;
    for (int i = 0; i < OSCI_CHANNEL_COUNT; ++i)
        out.emplace_back(s[i].nKey, s[i].bNew);
    return out;
}

QTreeWidgetItem *FindSignal(CTreeOptionsCtrl *tree, uint32_t key)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        const int image = CTreeOptionsCtrl::GetItemImage(*it);
        if ((image == CTreeOptionsCtrl::IMAGE_UNCHOSEN || image == CTreeOptionsCtrl::IMAGE_CHOSEN)
            && CTreeOptionsCtrl::GetItemData(*it) == key)
            return *it;
    }
    return nullptr;
}

std::vector<QString> ChildTexts(const QTreeWidgetItem *node)
{
    std::vector<QString> out;
    for (int i = 0; i < node->childCount(); ++i)
        out.push_back(node->child(i)->text(0));
    return out;
}

class AddSignalDialog : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mtest::SetUpModelEnvironment(); }
    void SetUp() override
    {
        ResetScope();
        mtest::UseSettings(300, 1, false, 1500);
    }
    void TearDown() override
    {
        g_ProjectManage.CloseProject();
        sims.clear();
        ResetScope();
    }
    // Drives A (KQ900), B (KQ6600) and C (KQ900), each answered by a simulated drive.
    void OpenThreeDrives()
    {
        sims.push_back(std::make_unique<CSim>("127.0.0.175", 7110, "KQ900"));
        sims.push_back(std::make_unique<CSim>("127.0.0.176", 7112, "KQ6600"));
        sims.push_back(std::make_unique<CSim>("127.0.0.175", 7114, "KQ900"));
        OpenTestProject(project.Path(), {UdpDrive("A", "KQ900", "127.0.0.175", 7110),
                                         UdpDrive("B", "KQ6600", "127.0.0.176", 7112),
                                         UdpDrive("C", "KQ900", "127.0.0.175", 7114)});
        ASSERT_TRUE(mtest::WaitUntil([] {
            for (CMachine *m : g_ProjectManage.m_MachineList)
                if (m->m_nLinkState != 0)
                    return false;
            return true;
        }));
    }
    // A left click on the signal's item, as the user makes it.
    void Click(CTreeOptionsCtrl *tree, uint32_t key)
    {
        QTreeWidgetItem *item = FindSignal(tree, key);
        ASSERT_NE(item, nullptr) << std::hex << key;
        for (QTreeWidgetItem *p = item->parent(); p; p = p->parent())
            p->setExpanded(true);
        tree->scrollToItem(item);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(item).center());
    }
    void Press(QWidget *dlg, int id) { qobject_cast<QAbstractButton *>(GetDlgItem(dlg, id))->click(); }
    void Show(CDlgAddSingal &dlg)
    {
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    }

    mtest::CTempProject project;
    std::vector<std::unique_ptr<CSim>> sims;
};

TEST_F(AddSignalDialog, ShowsEachDrivesSignalsThatAreNotChannelsYet)
{
    sims.push_back(std::make_unique<CSim>("127.0.0.175", 7110, "KQ900"));
    OpenTestProject(project.Path(), {UdpDrive("A", "KQ900", "127.0.0.175", 7110)});
    g_OsciSelect[3] = {KeyOf(1, 2), 0};   // Output voltage is a channel
    g_OsciSelect[4] = {KeyOf(1, 11), 0};  // so is DI2 terminal
    CDlgAddSingal dlg;
    CTreeOptionsCtrl *tree = dlg.GetTree();
    EXPECT_EQ(GetDlgCtrlID(tree), CDlgAddSingal::IDC_TREE);
    EXPECT_EQ(dlg.windowTitle(), Lang("IDD405_Title"));
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    QTreeWidgetItem *root = tree->topLevelItem(0);
    EXPECT_EQ(root->text(0), Lang("IDS_CDlgAddSingal_str1"));
    EXPECT_TRUE(root->isExpanded());
    ASSERT_EQ(root->childCount(), 1);
    QTreeWidgetItem *drive = root->child(0);
    EXPECT_EQ(drive->text(0), QStringLiteral("A"));
    EXPECT_TRUE(drive->isExpanded()) << "the only drive opens expanded";

    // Rows 0-8 are word signals, row 9 heads the group of rows 10-25.
    const std::vector<QString> driveLevel = ChildTexts(drive);
    ASSERT_EQ(driveLevel.size(), 9u);
    EXPECT_EQ(std::count(driveLevel.begin(), driveLevel.end(), QStringLiteral("Output voltage")), 0);
    QTreeWidgetItem *group = drive->child(8);
    EXPECT_EQ(group->text(0), QStringLiteral("Input terminal state"));
    EXPECT_EQ(CTreeOptionsCtrl::GetItemImage(group), int(CTreeOptionsCtrl::IMAGE_GROUP));
    EXPECT_EQ(CTreeOptionsCtrl::GetItemData(group), KeyOf(1, 9));
    const std::vector<QString> bits = ChildTexts(group);
    ASSERT_EQ(bits.size(), 15u);
    EXPECT_EQ(bits.front(), QStringLiteral("DI1 terminal"));
    EXPECT_EQ(std::count(bits.begin(), bits.end(), QStringLiteral("DI2 terminal")), 0);
    EXPECT_EQ(bits.back(), QStringLiteral("Expansion input 8"));
    QTreeWidgetItem *first = drive->child(0);
    EXPECT_EQ(CTreeOptionsCtrl::GetItemData(first), KeyOf(1, 0));
    EXPECT_EQ(CTreeOptionsCtrl::GetItemImage(first), int(CTreeOptionsCtrl::IMAGE_UNCHOSEN));
    EXPECT_EQ(Selection(tree->m_Selection), Selection(g_OsciSelect));
}

TEST_F(AddSignalDialog, TwoDrivesOpenWithOnlyTheRootExpanded)
{
    OpenThreeDrives();
    CDlgAddSingal dlg;
    QTreeWidgetItem *root = dlg.GetTree()->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_TRUE(root->isExpanded());
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(root->child(i)->isExpanded()) << i;
}

TEST_F(AddSignalDialog, AKq6600ListsOnlyItsRowRangesAtTheDriveLevel)
{
    sims.push_back(std::make_unique<CSim>("127.0.0.176", 7112, "KQ6600"));
    OpenTestProject(project.Path(), {UdpDrive("B", "KQ6600", "127.0.0.176", 7112)});
    // A table of 90 word rows in place of the model's own.
    tagMachineTables *tables = g_ProjectManage.GetMachineAt(0)->m_pConfigTables;
    auto table = std::make_unique<tagSignalTable>();
    for (int r = 0; r < 90; ++r)
        SetFieldText(table->items.Append()->szName, QStringLiteral("R%1").arg(r));
    table->nRows = 90;
    tagSignalTable *own = std::exchange(tables->pEthSignal, table.get());
    std::vector<QString> expected;
    for (int r = 0; r < 90; ++r)
        if (r <= 39 || (r >= 69 && r <= 80))
            expected.push_back(QStringLiteral("R%1").arg(r));
    std::vector<QString> shown;
    {
        CDlgAddSingal dlg;
        shown = ChildTexts(dlg.GetTree()->topLevelItem(0)->child(0));
    }
    tables->pEthSignal = own;
    g_ProjectManage.GetMachineAt(0)->m_pSignalTable = own;
    EXPECT_EQ(shown, expected);
}

TEST_F(AddSignalDialog, OpeningDropsTheKeysOfAnOffLineDriveWhoseTableStartsWithAGroupEvenOnCancel)
{
    // Drive A answers; drive D (no simulated drive at 127.0.0.176:7116) goes off line.
    sims.push_back(std::make_unique<CSim>("127.0.0.175", 7110, "KQ900"));
    OpenTestProject(project.Path(), {UdpDrive("A", "KQ900", "127.0.0.175", 7110),
                                     UdpDrive("D", "KQ900", "127.0.0.176", 7116)});
    CMachine *d = g_ProjectManage.GetMachineAt(1);
    ASSERT_TRUE(mtest::WaitUntil([&] { return d->m_nLinkState == 1 && g_ProjectManage.GetMachineAt(0)->m_nLinkState == 0; }));
    auto grouped = std::make_unique<tagSignalTable>(*d->m_pSignalTable.load());
    grouped->items.Row(1)->nFlag = 1;
    d->m_pSignalTable = grouped.get();
    g_OsciSelect[0] = {KeyOf(1, 0), 1};
    g_OsciSelect[1] = {KeyOf(2, 0), 1};
    const uint32_t keyOfD = g_OsciSelect[1].nKey;
    {
        CDlgAddSingal dlg;
        EXPECT_EQ(dlg.GetTree()->m_Selection[1].nKey, keyOfD) << "the tree's copy keeps it";
        EXPECT_EQ(d->m_pSignalTable.load(), d->m_pConfigTables->pEthSignal) << "the table by the link kind";
        Press(&dlg, IDCANCEL);
    }
    EXPECT_EQ(g_OsciSelect[0].nKey, KeyOf(1, 0));
    EXPECT_EQ(g_OsciSelect[1].nKey, 0u);
    EXPECT_EQ(g_OsciSelect[1].bNew, 1);
}

TEST_F(AddSignalDialog, TheLimitsOfTenPerDriveAndTwentyInAllHoldWhileChoosing)
{
    OpenThreeDrives();
    // Two signals of drive B are channels already: they count.
    g_OsciSelect[0] = {KeyOf(2, 0), 0};
    g_OsciSelect[1] = {KeyOf(2, 1), 0};
    CMessageBoxCatcher boxes;
    CDlgAddSingal dlg;
    Show(dlg);
    CTreeOptionsCtrl *tree = dlg.GetTree();
    // Choosing and unchoosing a signal leaves the copy as it was.
    const auto before = Selection(tree->m_Selection);
    Click(tree, KeyOf(1, 4));
    EXPECT_EQ(CTreeOptionsCtrl::GetItemImage(FindSignal(tree, KeyOf(1, 4))), int(CTreeOptionsCtrl::IMAGE_CHOSEN));
    EXPECT_EQ(tree->m_Selection[2].nKey, KeyOf(1, 4));
    EXPECT_EQ(tree->m_Selection[2].bNew, 1);
    Click(tree, KeyOf(1, 4));
    EXPECT_EQ(Selection(tree->m_Selection), before);

    // Ten of drive A, words and bits of its group; the eleventh is refused.
    const int rowsA[] = {0, 1, 2, 3, 4, 5, 6, 7, 10, 11, 12};
    for (int i = 0; i < 10; ++i)
        Click(tree, KeyOf(1, rowsA[i]));
    EXPECT_EQ(boxes.Count(), 0u);
    Click(tree, KeyOf(1, rowsA[10]));
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CTreeOptionsCtrl_str2"));
    EXPECT_EQ(CTreeOptionsCtrl::GetItemImage(FindSignal(tree, KeyOf(1, 12))), int(CTreeOptionsCtrl::IMAGE_UNCHOSEN));
    EXPECT_EQ(tree->CheckLimits(1), -2);

    // Eight more of B make 20; the 21st, of C with none yet, is refused by the total.
    for (int r = 2; r < 10; ++r)
        Click(tree, KeyOf(2, r));
    EXPECT_EQ(boxes.Count(), 1u);
    Click(tree, KeyOf(3, 0));
    EXPECT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CTreeOptionsCtrl_str1"));
    EXPECT_EQ(CTreeOptionsCtrl::GetItemImage(FindSignal(tree, KeyOf(3, 0))), int(CTreeOptionsCtrl::IMAGE_UNCHOSEN));
    EXPECT_EQ(std::count_if(tree->m_Selection, tree->m_Selection + OSCI_CHANNEL_COUNT,
                            [](const tagOsciSelect &s) { return s.nKey != 0; }),
              20);
    // Cancel leaves the selection and the counts as they were.
    Press(&dlg, IDCANCEL);
    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(g_OsciSelect[0].nKey, KeyOf(2, 0));
    EXPECT_EQ(g_OsciSelect[2].nKey, 0u);
    EXPECT_EQ(g_ProjectManage.GetMachineAt(0)->m_nOsciChannels, 0);
}

TEST_F(AddSignalDialog, OkWritesTheSelectionCountsTheChannelsAndAsksForTheConversionParameters)
{
    OpenThreeDrives();
    g_OsciSelect[0] = {KeyOf(1, 10), 0}; // a bit of A chosen before, not new
    g_OsciSelect[5] = {MakeOsciSelectKey(9, 0, 1), 0}; // names no drive: not counted
    CMessageBoxCatcher boxes;
    CDlgAddSingal dlg;
    Show(dlg);
    CTreeOptionsCtrl *tree = dlg.GetTree();
    Click(tree, KeyOf(1, 0));
    Click(tree, KeyOf(1, 11));
    Click(tree, KeyOf(2, 3));
    for (auto &sim : sims)
        sim->Drive().ClearLog();
    Press(&dlg, IDOK);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(boxes.Count(), 0u);

    const tagOsciSelect expected[OSCI_CHANNEL_COUNT] = {
        {KeyOf(1, 10), 0}, {KeyOf(1, 0), 1}, {KeyOf(1, 11), 1}, {KeyOf(2, 3), 1}, {}, {MakeOsciSelectKey(9, 0, 1), 0},
    };
    EXPECT_EQ(Selection(g_OsciSelect), Selection(expected));
    EXPECT_EQ(g_ProjectManage.GetMachineAt(0)->m_nOsciChannels, 3);
    EXPECT_EQ(g_ProjectManage.GetMachineAt(1)->m_nOsciChannels, 1);
    EXPECT_EQ(g_ProjectManage.GetMachineAt(2)->m_nOsciChannels, 0);

    // A (KQ900): the blocks from 0 and 200; B (KQ6600): the block from 2900.
    ASSERT_TRUE(mtest::WaitUntil([&] { return sims[0]->Requests(3, 200).size() >= 1; }));
    ASSERT_EQ(sims[0]->Requests(3, 0).size(), 1u);
    EXPECT_EQ(sims[0]->Requests(3, 0)[0].count, 10u);
    EXPECT_EQ(sims[0]->Requests(3, 200)[0].count, 10u);
    ASSERT_TRUE(mtest::WaitUntil([&] { return sims[1]->Requests(3, 2900).size() >= 1; }));
    EXPECT_EQ(sims[1]->Requests(3, 2900)[0].count, 10u);
    EXPECT_TRUE(sims[1]->Requests(3, 0).empty());
    // One-shot reads, and none for C without channels: a read queued on each
    // link afterwards finds nothing more before it.
    for (int i : {0, 2}) {
        ASSERT_TRUE(g_ProjectManage.GetMachineAt(i)->AddReadTask(1, 7, 0));
        ASSERT_TRUE(mtest::WaitUntil([&] { return sims[size_t(i)]->Requests(3, 7).size() >= 1; }));
    }
    EXPECT_EQ(sims[0]->Requests(3, 0).size(), 1u);
    EXPECT_TRUE(sims[2]->Requests(3, 0).empty());
    EXPECT_TRUE(sims[2]->Requests(3, 200).empty());
}

TEST_F(AddSignalDialog, OkDuringACaptureRefusesSignalsOfDrivesWithoutChannels)
{
    OpenThreeDrives();
    g_OsciSelect[0] = {KeyOf(1, 0), 0};
    CMachine *a = g_ProjectManage.GetMachineAt(0);
    a->m_nOsciChannels = 1;
    a->m_bOsciActive = true;
    CMessageBoxCatcher boxes;
    {
        CDlgAddSingal dlg;
        Show(dlg);
        Click(dlg.GetTree(), KeyOf(3, 1));
        Press(&dlg, IDOK);
        EXPECT_EQ(boxes.LastText(), Lang("IDS_CFormviewOsciView_str22"));
        EXPECT_TRUE(dlg.isVisible()) << "the dialog stays open";
        EXPECT_EQ(g_OsciSelect[1].nKey, 0u) << "nothing is written";
        // Unchoosing it lets OK through with a signal of A, which has channels.
        Click(dlg.GetTree(), KeyOf(3, 1));
        Click(dlg.GetTree(), KeyOf(1, 1));
        Press(&dlg, IDOK);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
    }
    EXPECT_EQ(g_OsciSelect[1].nKey, KeyOf(1, 1));
    EXPECT_EQ(a->m_nOsciChannels, 2);
    a->m_bOsciActive = false;
}

} // namespace
