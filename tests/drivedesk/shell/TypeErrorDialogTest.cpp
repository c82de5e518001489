/*
 * Runs CDlgTypeError over four drives and checks what it lists and what closing it does to each
 * drive's m_nIdentState. The fixture starts the states at 1, 2, 1, 0 and lends the dialog a list
 * of plain pointers, which must be set before show. Only the drives in state 1 are listed; OK
 * moves them to 2, while Cancel and Escape put them back to 0, and a drive already at 2 stays
 * there.
 */
#include "CDlgTypeError.h"
#include "CMachine.h"
#include "CTreeListCtrl.h"
#include "ConfigTables.h"
#include "DialogTestSupport.h"
#include "CProgramFolder.h"

#include <QtTest/QTest>

#include <memory>

namespace {

// m_Drives owns the machines and m_List only points to them. All drives share m_Item, which is
// declared first and so outlives them.
class TypeErrorDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_Item.nIdentValue = 0x1A2;
        // Clearing makes SetUp repeatable within one test. The pointers go first, before the
        // drives they point to are destroyed.
        m_List.clear();
        m_Drives.clear();
        for (int i = 0; i < 4; ++i) {
            m_Drives.push_back(std::make_unique<CMachine>(QStringLiteral("KQ6600"), i == 0 ? "V2" : ""));
            m_Drives.back()->m_pMachineListItem = &m_Item;
            m_List.push_back(m_Drives.back().get());
        }
        m_Drives[0]->m_nIdentState = 1;
        m_Drives[0]->m_nIdentValue = 0x3F;
        m_Drives[1]->m_nIdentState = 2;
        m_Drives[2]->m_nIdentState = 1;
        m_Drives[2]->m_nIdentValue = 0xFFFF;
        m_Drives[3]->m_nIdentState = 0;
    }
    std::vector<int> States() const
    {
        std::vector<int> s;
        for (const auto &d : m_Drives)
            s.push_back(d->m_nIdentState);
        return s;
    }

    CProgramFolder m_Folder;
    tagMachineListItem m_Item;
    std::vector<std::unique_ptr<CMachine>> m_Drives;
    std::list<CMachine *> m_List;
};

// Column 0 is a running number and not the drive's index, so drive 2 shows as "2" after drive 0 as
// "1". Values are padded to four upper-case hex digits: 0x3F becomes "0X 003F".
TEST_F(TypeErrorDialogTest, ListsTheMismatchedDrives)
{
    CDlgTypeError dlg;
    dlg.m_pMachineList = &m_List;
    dlg.show();
    CTreeListCtrl *list = dlg.GetList();
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(GetDlgItem(&dlg, 125), list->GetWidget());
    ASSERT_EQ(list->GetCount(), 2u);
    HTREEITEM first = list->GetRowItem(0);
    HTREEITEM second = list->GetRowItem(1);
    EXPECT_EQ(list->GetItemString(first, 0), "1");
    EXPECT_EQ(list->GetItemString(second, 0), "2");
    EXPECT_EQ(list->GetItemString(first, 2), "KQ6600_V2");
    EXPECT_EQ(list->GetItemString(second, 2), "KQ6600");
    EXPECT_EQ(list->GetItemString(first, 3), "0X 01A2");
    EXPECT_EQ(list->GetItemString(first, 4), "0X 003F");
    EXPECT_EQ(list->GetItemString(second, 4), "0X FFFF");
    EXPECT_EQ(dlg.windowTitle(), Lang("IDS_CDlgTypeError_str8"));
    EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, IDOK)), Lang("IDS_CDlgTypeError_str6"));
    EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, IDCANCEL)), Lang("IDS_CDlgTypeError_str7"));
}

// OK works on the states found at the click, not on the rows listed at opening: drive 3, raised to
// 1 after show, ends at 2 with the others.
TEST_F(TypeErrorDialogTest, OkAcceptsCancelAndEscapeDrop)
{
    {
        CDlgTypeError dlg;
        dlg.m_pMachineList = &m_List;
        dlg.show();
        m_Drives[3]->m_nIdentState = 1; // reached the state while the dialog was open
        ClickAt(&dlg, IDOK);
        EXPECT_EQ(dlg.result(), IDOK);
        EXPECT_EQ(States(), (std::vector<int>{2, 2, 2, 2}));
    }
    for (bool escape : {false, true}) {
        // Restores the start states for each way of closing. The previous dialog has already left
        // its scope, so none still points to the old drives.
        SetUp();
        CDlgTypeError dlg;
        dlg.m_pMachineList = &m_List;
        dlg.show();
        if (escape)
            QTest::keyClick(&dlg, Qt::Key_Escape);
        else
            ClickAt(&dlg, IDCANCEL);
        EXPECT_EQ(dlg.result(), IDCANCEL);
        EXPECT_EQ(States(), (std::vector<int>{0, 2, 0, 0}));
    }
}

} // namespace
