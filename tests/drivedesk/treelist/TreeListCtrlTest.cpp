// The wrapper, used the way the views and dialogs use it.
#include "TreeListFixture.h"

// Handles count from 1 in the order of insertion, so in a flat list an item's handle is its row
// plus 1; callers rely on this to turn one into the other. Of the 500 pixels, 80 are fixed and the
// two weighted columns share 420.
TEST_F(TreeListTest, DialogRecipeGivesHandleEqualToRow)
{
    Make(TVS_HASLINES | TVS_FULLROWSELECT, 500, 300);
    ASSERT_EQ(ctrl->InsertColumn(0, u"No.", 80), 0);
    ASSERT_EQ(ctrl->InsertColumn(1, u"Name", -1), 1);
    ASSERT_EQ(ctrl->InsertColumn(2, u"Value", -1), 2);
    EXPECT_EQ(ctrl->SetExtendedStyle(0, 0xF0000), 0xF0000u);
    EXPECT_EQ(ctrl->SetUserDataSize(256), 256);
    ctrl->SetBkColor(0, RGB(220, 235, 255));
    ctrl->SetBkColor(1, RGB(238, 238, 242));
    ctrl->SetBkColor(2, RGB(220, 235, 255));
    for (int r = 0; r < 300; ++r) {
        const QString number = QString::number(r + 1);
        const HTREEITEM h = ctrl->InsertItem(number);
        ASSERT_EQ(h, HTREEITEM(r + 1));
        ASSERT_TRUE(ctrl->SetItemText(h, 1, QStringLiteral("entry %1").arg(r)));
        ASSERT_TRUE(ctrl->SetItem(h, 2, TVIF_TEXT, u"v", 0, 0, 0, 0, 0));
    }
    EXPECT_EQ(St().columns[0].width, 80);
    EXPECT_EQ(St().columns[1].width + St().columns[2].width, 420);
    EXPECT_EQ(ctrl->GetRowCount(), 300u);
    // A step of 37 samples rows across the whole list in both directions, from row to handle and
    // back.
    for (int r = 0; r < 300; r += 37) {
        EXPECT_EQ(ctrl->GetRowItem(r), HTREEITEM(r + 1));
        EXPECT_EQ(ctrl->GetItemRow(HTREEITEM(r + 1)), r);
        EXPECT_EQ(ctrl->GetItemString(HTREEITEM(r + 1), 1), QStringLiteral("entry %1").arg(r));
    }
    // Row 300 is one past the end and gives the null handle; likewise column 3 does not exist and
    // its text is null, not empty.
    EXPECT_EQ(ctrl->GetRowItem(300), 0u);
    EXPECT_NE(ctrl->GetUserData(1), nullptr);
    EXPECT_EQ(ctrl->GetItemText(1, 3), nullptr);
    EXPECT_EQ(ctrl->GetItemText(1, 2), std::u16string(u"v"));
    // The focus item falls back to the caret.
    EXPECT_EQ(ctrl->GetFocusItem(), 0u);
    EXPECT_TRUE(ctrl->SelectCell(HTREEITEM(5), 2));
    EXPECT_EQ(ctrl->GetFocusItem(), 5u);
    EXPECT_EQ(ctrl->GetSelectedColumn(), 2);
    // The message takes the column first and the item second. Editing a cell also moves the
    // selection there, from item 5 to 7.
    EXPECT_TRUE(Send(WM_TREELIST_EDITCELL, 1, 7));
    EXPECT_EQ(ctrl->GetSelectedItem(), 7u);
    EXPECT_EQ(ctrl->GetSelectedColumn(), 1);
    // Everything goes at once.
    EXPECT_TRUE(ctrl->DeleteAllItems());
    EXPECT_EQ(ctrl->GetCount(), 0u);
    // Handles are not used again after the list is emptied: the next item gets 301, so handle
    // equals row plus 1 no longer holds from here on.
    EXPECT_EQ(ctrl->InsertItem(u"again"), 301u);
}

// The lone weighted column takes the full 300 pixels; with no format given it is aligned as 0 and
// unmarked.
TEST_F(TreeListTest, InsertColumnWithoutWidthOrFormatIsOneWeight)
{
    Make(0, 300, 200);
    ctrl->InsertColumn(0, u"a", -1, -1);
    const TreeListColumnInfo &c = St().columns[0];
    EXPECT_EQ(c.weight, 1);
    EXPECT_EQ(c.align, 0);
    EXPECT_FALSE(c.marked);
    EXPECT_EQ(c.width, 300);
}

// A cell that was never set reports image -2, which differs from the -1 of a control not yet
// created. The state query returns only the bits in its mask. The item data needs more than 32
// bits, so a shortened value would fail the comparison.
TEST_F(TreeListTest, ItemStateImageAndDataThroughTheWrapper)
{
    Make(0, 300, 200);
    ctrl->InsertColumn(0, u"a", 100);
    ctrl->InsertColumn(1, u"b", 100);
    const HTREEITEM h = ctrl->InsertItem(u"x", 3, 4);
    EXPECT_EQ(ctrl->GetItemImage(h, 0), 3);
    EXPECT_EQ(ctrl->GetItemImage(h, 1), -2);
    EXPECT_TRUE(ctrl->SetItem(h, 1, TVIF_IMAGE, nullptr, 5, 0, 0, 0, 0));
    EXPECT_EQ(ctrl->GetItemImage(h, 1), 5);
    EXPECT_TRUE(ctrl->SetItemState(h, TVIS_BOLD, TVIS_BOLD));
    EXPECT_EQ(ctrl->GetItemState(h, TVIS_BOLD | TVIS_SELECTED), TVIS_BOLD);
    EXPECT_TRUE(ctrl->SetItemData(h, 0x1234567890LL));
    EXPECT_EQ(ctrl->GetItemData(h), 0x1234567890LL);
    EXPECT_FALSE(ctrl->SetItem(0, 1, TVIF_TEXT, u"x", 0, 0, 0, 0, 0));
}

// A second Create on a live control is refused. A wrapper that was never created can still be
// called and answers with neutral values: no handle, item 0, null text and image -1.
TEST_F(TreeListTest, CreateFailsWithoutRegisteredClassOrTwice)
{
    Make();
    EXPECT_FALSE(ctrl->Create(TL_WS_CHILD, QRect(0, 0, 10, 10), parent.get(), 5));
    CTreeListCtrl other;
    EXPECT_EQ(other.GetSafeHwnd(), nullptr);
    EXPECT_EQ(other.InsertItem(u"x"), 0u);
    EXPECT_EQ(other.GetItemText(1, 0), nullptr);
    EXPECT_EQ(other.GetItemImage(1, 0), -1);
}

// Counts relative to the value at the start, since other controls may already be users. Leaving
// the inner scope gives back one user and ctrl.reset() the other, so destroying the wrapper is
// enough.
TEST_F(TreeListTest, TwoControlsShareResourcesAndGiveThemBack)
{
    const int before = TreeListResourceUsers();
    Make();
    {
        CTreeListCtrl second;
        ASSERT_TRUE(second.Create(TL_WS_CHILD, QRect(0, 0, 100, 100), parent.get(), 2));
        EXPECT_EQ(TreeListResourceUsers(), before + 2);
    }
    EXPECT_EQ(TreeListResourceUsers(), before + 1);
    ctrl.reset();
    EXPECT_EQ(TreeListResourceUsers(), before);
}

// Columns and rows are added while the control is hidden; their widths must match the client area
// once it is shown.
TEST_F(TreeListTest, HiddenControlLaysOutItsColumnsWhenShown)
{
    ctrl = std::make_unique<CTreeListCtrl>();
    ASSERT_TRUE(ctrl->Create(TL_WS_CHILD | TL_WS_BORDER | TVS_HASLINES, QRect(10, 10, 500, 300), parent.get(), 123));
    ctrl->InsertColumn(0, u"No.", 80);
    ctrl->InsertColumn(1, u"Name", -1);
    ctrl->InsertColumn(2, u"Value", -1);
    for (int k = 0; k < 200; ++k)
        ctrl->InsertItem(u"r");
    ctrl->ShowWindow(true);
    QApplication::processEvents();
    // The second pass handles events posted during the first one, so the layout has settled before
    // it is measured.
    QApplication::processEvents();
    // Compared with the viewport rather than the 500 pixels requested, because the border and the
    // scroll bar needed for 200 rows take their part of the width.
    const int client = Wnd()->viewport()->width();
    EXPECT_EQ(St().clientWidth, client);
    EXPECT_EQ(St().columns[0].width + St().columns[1].width + St().columns[2].width, client);
    EXPECT_EQ(St().clientHeight, Wnd()->viewport()->height());
    EXPECT_GT(Wnd()->verticalScrollBar()->maximum(), 0);
    // The header sits over the rows' area, as wide as the client area.
    ASSERT_NE(Wnd()->Header(), nullptr);
    EXPECT_EQ(Wnd()->Header()->height(), St().headerHeight);
    EXPECT_EQ(Wnd()->Header()->width(), client);
}
