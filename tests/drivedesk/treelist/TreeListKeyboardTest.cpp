// Keyboard navigation with QTest key events: caret moves, pages, collapsing
// and expanding, cell selection, scrolling with Control, check boxes.
#include "TreeListInputFixture.h"

// The fixture adds two helpers that tie row numbers to known sizes: MakePage fixes how many whole
// rows fit, and Items returns handles in insertion order, so items[k] is row k as long as no other
// row is added.
class TreeListKeyboardTest : public TreeListInputTest {
protected:
    // A column-less control showing exactly `page` whole rows.
    CTreeListCtrl &MakePage(int page, DWORD style = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT)
    {
        // The control is made at an arbitrary size first because the row height is known only once
        // it exists; the real height is worked out from it below.
        Make(style, 300, 200);
        // The extra half row gives slack without adding a whole row. With a row height of 18 and a
        // page of 5 this is 99 pixels, and 99 / 18 is still 5.
        const int h = St().rowHeight * page + St().rowHeight / 2;
        Wnd()->resize(300, h);
        // The resize has to reach the control before rowsPerPage is read on the next line.
        QApplication::processEvents();
        EXPECT_EQ(St().rowsPerPage, std::uint32_t(page));
        return *ctrl;
    }
    std::vector<HTREEITEM> Items(int n)
    {
        std::vector<HTREEITEM> v;
        for (int k = 0; k < n; ++k)
            v.push_back(Add(u"row"));
        return v;
    }
};

TEST_F(TreeListKeyboardTest, DownOnTheLastRowStaysButIsReported)
{
    auto &c = MakePage(5);
    auto items = Items(3);
    c.SelectItem(items[2]);
    // Clearing after SelectItem makes the counts below cover the key press alone.
    parent->records.clear();
    Key(Qt::Key_Down);
    EXPECT_EQ(c.GetSelectedItem(), items[2]);
    EXPECT_EQ(Count(TVN_KEYDOWN), 1u);
    EXPECT_EQ(Count(TVN_SELCHANGINGW), 0u);
    Key(Qt::Key_Up);
    EXPECT_EQ(c.GetSelectedItem(), items[1]);
}

// A page key moves by one row less than the page but by at least one row, and the result is held
// to the existing rows. So 0 goes to 9 with a page of 10, a page of 1 still moves to 1, 20 goes up
// to 11, and 25 + 9 = 34 stops at 29.
TEST_F(TreeListKeyboardTest, PagesHomeAndEnd)
{
    struct {
        int page, rows, start, key, want;
    } cases[] = {
        {10, 30, 0, Qt::Key_PageDown, 9},  {1, 30, 0, Qt::Key_PageDown, 1},
        {10, 30, 20, Qt::Key_PageUp, 11},  {10, 4, 0, Qt::Key_PageDown, 3}, // fewer rows than a page
        {10, 4, 1, Qt::Key_End, 3},        {10, 4, 3, Qt::Key_Home, 0},
        {10, 30, 25, Qt::Key_PageDown, 29},
    };
    for (const auto &k : cases) {
        // Each case needs a control with no rows left from the one before, because k.want is
        // compared with the absolute row number.
        auto &c = MakePage(k.page);
        auto items = Items(k.rows);
        c.SelectItem(items[size_t(k.start)]);
        Key(k.key);
        EXPECT_EQ(c.GetItemRow(c.GetSelectedItem()), k.want) << k.page << " " << k.rows << " " << k.key;
        // The caret must also lie within the whole rows of the page, so a key that moves it
        // without scrolling along fails here.
        EXPECT_GE(c.GetItemRow(c.GetSelectedItem()), int(St().topRow));
        EXPECT_LT(c.GetItemRow(c.GetSelectedItem()), int(St().topRow + St().rowsPerPage));
    }
}

TEST_F(TreeListKeyboardTest, WithoutACaretKeysStartFromTheFirstRow)
{
    auto &c = MakePage(5);
    auto items = Items(3);
    // With no caret, Down counts from row 0 and lands on row 1; it does not merely select the
    // first row.
    Key(Qt::Key_Down);
    EXPECT_EQ(c.GetSelectedItem(), items[1]);
}

TEST_F(TreeListKeyboardTest, LeftAndRightWalkTheTree)
{
    auto &c = MakePage(8);
    HTREEITEM p = Add(u"p");
    HTREEITEM child = Add(u"child", p);
    HTREEITEM leaf = Add(u"leaf");
    c.SelectItem(p);
    Key(Qt::Key_Right); // expands
    EXPECT_TRUE(c.GetItemState(p, TVIS_EXPANDED));
    EXPECT_EQ(c.GetSelectedItem(), p);
    Key(Qt::Key_Right); // to the first child
    EXPECT_EQ(c.GetSelectedItem(), child);
    Key(Qt::Key_Left); // to the parent
    EXPECT_EQ(c.GetSelectedItem(), p);
    Key(Qt::Key_Left); // collapses
    EXPECT_FALSE(c.GetItemState(p, TVIS_EXPANDED));
    EXPECT_EQ(c.GetSelectedItem(), p);
    c.SelectItem(leaf);
    Key(Qt::Key_Right); // nothing to expand, nothing below
    EXPECT_EQ(c.GetSelectedItem(), leaf);
    // The second Left above collapsed p, so it is opened again to give the child a row before
    // Backspace is tried from it.
    c.Expand(p, TVE_EXPAND);
    c.SelectItem(child);
    Key(Qt::Key_Backspace);
    EXPECT_EQ(c.GetSelectedItem(), p);
}

TEST_F(TreeListKeyboardTest, LeftAndRightMoveTheCellUnderCellSelection)
{
    auto &c = MakePage(8);
    Columns(3);
    c.SetExtendedStyle(TREELIST_EX_CELLSELECT, TREELIST_EX_CELLSELECT);
    HTREEITEM p = Add(u"p");
    Add(u"child", p);
    c.SelectItem(p);
    Key(Qt::Key_Right);
    EXPECT_EQ(c.GetSelectedColumn(), 1);
    EXPECT_FALSE(c.GetItemState(p, TVIS_EXPANDED)); // a column move, no expansion
    // The first of these two presses goes from column 1 to 2, and the second finds no further
    // column and stays.
    Key(Qt::Key_Right);
    Key(Qt::Key_Right);
    EXPECT_EQ(c.GetSelectedColumn(), 2);
    // p is collapsed and is the only row, so Down has nowhere to go; this is also why p is still
    // selected at the end.
    Key(Qt::Key_Down); // keeps the column
    EXPECT_EQ(c.GetSelectedColumn(), 2);
    // Three presses from column 2 give 1, 0 and 0 again: the last one neither leaves the columns
    // nor moves to another item.
    Key(Qt::Key_Left);
    Key(Qt::Key_Left);
    Key(Qt::Key_Left);
    EXPECT_EQ(c.GetSelectedColumn(), 0);
    EXPECT_EQ(c.GetSelectedItem(), p);
}

TEST_F(TreeListKeyboardTest, ControlScrollsWithoutMovingTheCaret)
{
    auto &c = MakePage(5);
    auto items = Items(20);
    c.SelectItem(items[0]);
    Key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(St().topRow, 1u);
    EXPECT_EQ(c.GetSelectedItem(), items[0]);
    // The page step is again one row less than the page: from top row 1 to 1 + 4 = 5.
    Key(Qt::Key_PageDown, Qt::ControlModifier);
    EXPECT_EQ(St().topRow, 5u);
    // End puts the last of the 20 rows at the bottom of a 5-row page, so the top row is 20 - 5 =
    // 15.
    Key(Qt::Key_End, Qt::ControlModifier);
    EXPECT_EQ(St().topRow, 15u);
    Key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_EQ(St().topRow, 0u);
    EXPECT_EQ(c.GetSelectedItem(), items[0]);

    // The second control differs in having TVS_NOSCROLL, which must stop Control scrolling too,
    // although its 20 rows do not fit in the page. St() now reads this control.
    auto &d = MakePage(5, TVS_NOSCROLL);
    for (int k = 0; k < 20; ++k)
        Add(u"row");
    Key(Qt::Key_Down, Qt::ControlModifier);
    EXPECT_EQ(St().topRow, 0u);
    (void)d;
}

TEST_F(TreeListKeyboardTest, SpaceTogglesTheCheckBoxOnlyInColumnZero)
{
    auto &c = MakePage(5, TVS_CHECKBOXES);
    Columns(2);
    c.SetExtendedStyle(TREELIST_EX_CELLSELECT, TREELIST_EX_CELLSELECT);
    HTREEITEM a = Add(u"a");
    c.SelectItem(a);
    parent->records.clear();
    Key(Qt::Key_Space);
    EXPECT_TRUE(c.GetCheck(a));
    EXPECT_EQ(Count(TLN_CHECKCHANGED), 1u);
    Key(Qt::Key_Space);
    EXPECT_FALSE(c.GetCheck(a));
    // The box was left unchecked by the second Space, so a toggle from column 1 would show up as
    // checked.
    c.SelectCell(a, 1);
    Key(Qt::Key_Space);
    EXPECT_FALSE(c.GetCheck(a));
}

TEST_F(TreeListKeyboardTest, AnsweredKeyDownSwallowsItsCharacter)
{
    auto &c = MakePage(5);
    auto items = Fill({u"alpha", u"beta", u"gamma"});
    c.SelectItem(items[0]);
    // A nonzero answer to TVN_KEYDOWN must also drop the character that belongs to the key;
    // otherwise typing G would move the caret to "gamma", as it does further down once the handler
    // is gone.
    parent->onNotify = [](NMHDR *h) -> LRESULT { return h->code == TVN_KEYDOWN ? 1 : 0; };
    Key(Qt::Key_G);
    EXPECT_EQ(c.GetSelectedItem(), items[0]);
    parent->onNotify = nullptr;
    Advance(2000);
    Key(Qt::Key_G);
    EXPECT_EQ(c.GetSelectedItem(), items[2]);
}

TEST_F(TreeListKeyboardTest, ShiftExtendsAMultiSelectionAndBackShrinksIt)
{
    auto &c = MakePage(8);
    c.SetExtendedStyle(TREELIST_EX_MULTISELECT, TREELIST_EX_MULTISELECT);
    auto items = Items(6);
    c.SelectItem(items[1]);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    Key(Qt::Key_Down, Qt::ShiftModifier);
    // The selected rows are gathered from the state of each item, which checks them independently
    // of the selectedCount the control keeps.
    auto selected = [&]() {
        std::vector<int> rows;
        for (size_t k = 0; k < items.size(); ++k)
            if (c.GetItemState(items[k], TVIS_SELECTED))
                rows.push_back(int(k));
        return rows;
    };
    EXPECT_EQ(selected(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(St().selectedCount, 3u);
    // Row 1 stays the anchor. The caret goes back from 3 to 2, so row 3 drops out of the range,
    // and the plain Down that follows starts from row 2.
    Key(Qt::Key_Up, Qt::ShiftModifier);
    EXPECT_EQ(selected(), (std::vector<int>{1, 2}));
    Key(Qt::Key_Down); // without Shift only the caret stays selected
    EXPECT_EQ(selected(), (std::vector<int>{3}));
    EXPECT_EQ(St().selectedCount, 1u);
}

TEST_F(TreeListKeyboardTest, DisabledControlIgnoresKeys)
{
    auto &c = MakePage(5);
    auto items = Items(3);
    c.SelectItem(items[0]);
    c.EnableWindow(false);
    parent->records.clear();
    // The message goes straight to the control instead of through Key, so the result does not
    // depend on what Qt delivers to a disabled widget.
    Send(WM_KEYDOWN, 0x28, 1);
    EXPECT_EQ(c.GetSelectedItem(), items[0]);
    EXPECT_EQ(Count(TVN_KEYDOWN), 0u);
}
