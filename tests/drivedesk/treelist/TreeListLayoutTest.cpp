// Row height, rows per page, scrolling, ensure-visible, rectangles and hits.
#include "TreeListFixture.h"

TEST(TreeListGeometry, ColumnTravelsInTheTopByte)
{
    struct Case {
        // The low 24 bits hold the flags or handle and bits 24 to 31 the column. TVHT_ONSUBITEM
        // with column 3 gives 0x03600000; the rows with 0xFF and 0xFFFFFF fill one part completely
        // to show that it does not reach into the other.
        std::uint32_t low, column, word;
    } const cases[] = {
        {TVHT_ONSUBLABEL, 0, 0x00400000u}, {TVHT_ONSUBITEM, 3, 0x03600000u},
        {0x81, 0xFF, 0xFF000081u},         {0xFFFFFF, 1, 0x01FFFFFFu},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(TL_WithColumn(c.low, c.column), c.word) << c.low;
        EXPECT_EQ(TL_ColumnOf(c.word), c.column) << c.word;
        EXPECT_EQ(TL_WithoutColumn(c.word), c.low) << c.word;
        EXPECT_EQ(c.word & TVHT_COLUMNMASK, c.column << 24);
    }
    // An item handle above 24 bits and a column of -1 keep to their places.
    EXPECT_EQ(TL_WithColumn(0x12345678u, std::uint32_t(-1)), 0xFF345678u);
}

// The column-edit word and the start word: each field in its bits, none
// spilling into its neighbour at its widest.
TEST(TreeListGeometry, EditWordsKeepEachFieldInItsBits)
{
    // The mode starts at bit 8 above the flags: 1 * 256 + 0x86 (134) = 390.
    EXPECT_EQ(TL_EditWord(1, 0x86), 390u);
    // The word is laid out as flags in bits 0 to 7, mode in 8 to 10, column in 11 to 16, separator
    // in 17 to 24 and count in 25 to 31, which uses all 32 bits. A field that is too wide would
    // therefore change its neighbour.
    struct {
        UINT word;
        // Values too wide are cut to their field: mode 9 keeps its low three bits and becomes 1,
        // and flags 0x1FF become 0xFF. Setting a column replaces the old one instead of adding
        // bits to it, so 0x3F followed by 2 reads back as 2.
        UINT flags, mode, column, separator, count;
    } edits[] = {
        {TL_EditWordWithColumn(TL_EditWord(7, 0xFF), 0x3F), 0xFF, 7, 0x3F, 0, 0},
        {TL_EditWordWithColumn(0xFFFFFFFFu, 0), 0xFF, 7, 0, 0xFF, 0x7F},
        {TL_EditWordWithColumn(TL_EditWord(6, 0) | 0x3Fu << 11, 2), 0, 6, 2, 0, 0},
        {TL_EditWord(9, 0x1FF), 0xFF, 1, 0, 0, 0},
        {',' << 17 | 5u << 25 | TL_EditWord(3, 0), 0, 3, 0, ',', 5},
    };
    for (const auto &c : edits) {
        EXPECT_EQ(TL_EditWordFlags(c.word), c.flags) << std::hex << c.word;
        EXPECT_EQ(TL_EditWordMode(c.word), c.mode) << std::hex << c.word;
        EXPECT_EQ(TL_EditWordColumn(c.word), c.column) << std::hex << c.word;
        EXPECT_EQ(TL_EditWordSeparator(c.word), c.separator) << std::hex << c.word;
        EXPECT_EQ(TL_EditWordCount(c.word), c.count) << std::hex << c.word;
    }

    // The position takes 18 bits, and 0x3FFFF fills them all. The form, the column, the editor
    // kind and the box bit must still read correctly beside it.
    const UINT atX = TLSW_SelectAtX(0x3FFFF) | 3u;
    EXPECT_EQ(TLSW_Form(atX), TLSW_SELECT_AT_X);
    EXPECT_EQ(TLSW_Position(atX), 0x3FFFFu);
    EXPECT_EQ(TLSW_Column(atX), 3u);
    EXPECT_EQ(TLSW_EditorKind(atX), 0u);
    EXPECT_FALSE(TLSW_IsBox(atX));
    // A position beyond 18 bits loses its upper part: 0x40001 becomes 1 and leaves the form bits
    // alone.
    EXPECT_EQ(TLSW_Position(TLSW_SelectAtX(0x40001)), 1u);
    // In the range form the first position has nine bits from bit 8 and the last position starts
    // at bit 17, so a first value of 0x1FF touches the last value without changing it.
    const UINT range = TLSW_RANGE | 0x1FFu << 8 | 7u << 17 | TLSW_COMBO | TLSW_BOX;
    EXPECT_EQ(TLSW_Form(range), TLSW_RANGE);
    EXPECT_EQ(TLSW_RangeFirst(range), 0x1FFu);
    EXPECT_EQ(TLSW_RangeLast(range), 7u);
    EXPECT_EQ(TLSW_EditorKind(range), 2u);
    EXPECT_TRUE(TLSW_IsBox(range));
    // An editor kind added to a start word must not change which form is read from it.
    EXPECT_EQ(TLSW_Form(TLSW_CARET_AT | TLSW_DROPLIST), TLSW_CARET_AT);
    EXPECT_EQ(TLE_SeparatorOf(TLE_DROPDOWN | TLE_SEPARATOR(u';') | TLE_FREEENTRIES), u';');
}

// The height is the text height plus 2, plus 1 for row lines. With TVS_NONEVENHEIGHT an odd result
// goes up to the next even one, so 16 + 2 + 1 = 19 becomes 20 while 18 stays. Without that bit 17
// gives an odd 19. Very small text does not follow the sum: 5 gives 10, not 7.
TEST(TreeListGeometry, RowHeightFromTextHeightAndStyleBits)
{
    struct {
        int textHeight;
        DWORD style;
        DWORD exStyle;
        int expected;
    } cases[] = {
        {16, 0, 0, 18},
        {16, 0, TREELIST_EX_ROWLINES, 19},
        {16, TVS_NONEVENHEIGHT, TREELIST_EX_ROWLINES, 20},
        {16, TVS_NONEVENHEIGHT, 0, 18},
        {5, 0, 0, 10},
        {17, 0, 0, 19},
    };
    for (const auto &c : cases) {
        TreeListState st;
        st.textHeight = c.textHeight;
        st.style = c.style;
        st.exStyle = c.exStyle;
        st.clientHeight = 95;
        // The return value tells whether the height changed: 1 on the first call, and 0 below when
        // the same inputs are measured again.
        EXPECT_EQ(UpdateRowHeight(st), 1);
        EXPECT_EQ(st.rowHeight, c.expected);
        EXPECT_EQ(UpdateRowHeight(st), 0);
    }
}

TEST(TreeListGeometry, RowsVisibleCountsThePartlyShownRow)
{
    TreeListState st;
    st.textHeight = 16;
    st.headerHeight = 20;
    st.clientHeight = 115; // 95 pixels below the header
    UpdateRowHeight(st);
    // A row is 18 pixels here, and 95 / 18 leaves 5 whole rows and 5 pixels of a sixth.
    // rowsVisible counts that sixth row, rowsPerPage does not.
    EXPECT_EQ(st.rowsVisible, 6u);
    EXPECT_EQ(st.rowsPerPage, 5u);
    st.clientHeight = 10; // less than the header
    // The space below the header would be 10 - 20 pixels, which must count as no rows and not wrap
    // round to a huge unsigned number.
    TL_UpdateRowsFit(st);
    EXPECT_EQ(st.rowsVisible, 0u);
    EXPECT_EQ(st.rowsPerPage, 0u);
}

class TreeListGeometryTest : public TreeListTest {
protected:
    // The tests rely on handles being given out from 1 in order, so in a freshly made flat list
    // item n is row n - 1.
    void Fill(int n)
    {
        for (int k = 0; k < n; ++k)
            Add(u"row");
    }
    // The header height is added because the rows begin below it. WM_SIZE carries the width in the
    // low word and the height in the high word, so the control is laid out for an exact height
    // without resizing the widget.
    void SetRowsPerPage(int rows)
    {
        const int h = St().headerHeight + rows * St().rowHeight;
        Send(WM_SIZE, 0, LPARAM(St().clientWidth) | (LPARAM(h) << 16));
    }
};

TEST_F(TreeListGeometryTest, EnsureVisibleScrollsTheLastRowToTheBottom)
{
    Make(0, 300, 200);
    Fill(100);
    SetRowsPerPage(20);
    ASSERT_EQ(St().rowsPerPage, 20u);
    // Item 100 is row 99, and it becomes the last of 20 rows: 99 - 20 + 1 = 80.
    EXPECT_EQ(ctrl->EnsureVisible(100), 1);
    EXPECT_EQ(St().topRow, 80u);
    // Item 5 is row 4, above the top, so the list scrolls only until that row is the top one.
    EXPECT_EQ(ctrl->EnsureVisible(5), 1);
    EXPECT_EQ(St().topRow, 4u);
    // A page of no whole row still shows the row.
    Send(WM_SIZE, 0, LPARAM(St().clientWidth) | (LPARAM(St().headerHeight + St().rowHeight / 2) << 16));
    EXPECT_EQ(St().rowsPerPage, 0u);
    EXPECT_EQ(St().rowsVisible, 1u);
    // With rowsPerPage at 0 the page has to count as one row; item 50, which is row 49, then
    // becomes the top row itself.
    EXPECT_EQ(ctrl->EnsureVisible(50), 1);
    EXPECT_EQ(St().topRow, 49u);
}

TEST_F(TreeListGeometryTest, EnsureVisibleExpandsCollapsedAncestors)
{
    Make(0, 300, 200);
    const HTREEITEM a = Add(u"a");
    const HTREEITEM b = Add(u"b", a);
    const HTREEITEM c = Add(u"c", b);
    // An answer of 0 means here that ancestors had to be expanded, not that the call failed: the
    // rows are all there afterwards, and the same call then answers 1.
    EXPECT_EQ(ctrl->EnsureVisible(c), 0);
    EXPECT_EQ(Rows(), (std::vector<HTREEITEM>{a, b, c}));
    EXPECT_EQ(ctrl->EnsureVisible(c), 1);
}

TEST_F(TreeListGeometryTest, TopRowStaysInItsRange)
{
    Make(0, 300, 200);
    Fill(10);
    SetRowsPerPage(5);
    // With 10 rows and a page of 5 the top row goes no higher than 10 - 5 + 1 = 6. A page step is
    // 4 rows, so 4 + 4 stops at 6 and 3 - 4 stops at 0; a thumb position of 50 is held to 6 as
    // well.
    struct {
        WPARAM code;
        int from;
        unsigned expected;
    } cases[] = {
        {SB_LINEDOWN, 0, 1}, {SB_PAGEDOWN, 0, 4}, {SB_PAGEDOWN, 4, 6}, {SB_LINEDOWN, 6, 6},
        {SB_LINEUP, 0, 0},   {SB_PAGEUP, 3, 0},   {SB_THUMBPOSITION | (50u << 16), 0, 6},
    };
    for (const auto &c : cases) {
        St().topRow = std::uint32_t(c.from);
        Send(WM_VSCROLL, c.code, 0);
        EXPECT_EQ(St().topRow, c.expected) << c.code << " from " << c.from;
    }
    // One row less than the page would be no step at all here, so a page of one row still moves by
    // 1.
    SetRowsPerPage(1);
    St().topRow = 0;
    Send(WM_VSCROLL, SB_PAGEDOWN, 0);
    EXPECT_EQ(St().topRow, 1u);
    // Deleting rows pulls the top row back.
    SetRowsPerPage(5);
    St().topRow = 6;
    // Deleting items 10 down to 4 leaves three rows, which fit in the page, so the only valid top
    // row is 0.
    for (HTREEITEM h = 10; h > 3; --h)
        ctrl->DeleteItem(h);
    EXPECT_LE(St().topRow, TL_MaxTopRow(St()));
    EXPECT_EQ(St().topRow, 0u);
}

TEST_F(TreeListGeometryTest, WheelScrollsTwoRowsPerNotch)
{
    Make(0, 300, 200);
    Fill(100);
    SetRowsPerPage(5);
    // A full notch of 120 gives two rows, so one row needs 60 and a delta of 59 moves nothing.
    // Shift and Control enlarge the step, and a held left button suppresses the scrolling.
    struct {
        WPARAM keys;
        int delta;
        unsigned expected;
    } cases[] = {
        {0, -120, 2}, {MK_SHIFT, -120, 6}, {MK_CONTROL, -120, 18}, {0, -59, 0}, {MK_LBUTTON, -120, 0},
    };
    for (const auto &c : cases) {
        St().topRow = 0;
        // The delta is a signed 16-bit value in the high word: -120 is packed as 0xFF88, above the
        // key flags in the low word.
        Send(WM_MOUSEWHEEL, c.keys | (WPARAM(std::uint16_t(std::int16_t(c.delta))) << 16), 0);
        EXPECT_EQ(St().topRow, c.expected);
    }
}

TEST_F(TreeListGeometryTest, HitTestsOfButtonIndentLabelAndNowhere)
{
    Make(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, 300, 200);
    const HTREEITEM p = Add(u"parent");
    Add(u"child", p);
    const int rh = St().rowHeight;
    const int mid = St().headerHeight + rh / 2;
    const int bc = St().buttonCenter;
    auto hit = [&](int x, int y) {
        TVHITTESTINFO info{};
        info.pt = POINT{x, y};
        Send(TVM_HITTEST, 0, LPARAM(&info));
        return std::make_pair(info.hItem, info.flags);
    };
    // The button area reaches from 6 pixels before the centre to 7 after it, both included, across
    // and down alike. One pixel further out belongs to the indent.
    EXPECT_EQ(hit(bc - 6, mid), std::make_pair(p, TVHT_ONITEMBUTTON));
    EXPECT_EQ(hit(bc + 7, mid), std::make_pair(p, TVHT_ONITEMBUTTON));
    EXPECT_EQ(hit(bc - 7, mid).second, TVHT_ONITEMINDENT);
    EXPECT_EQ(hit(bc + 8, mid).second, TVHT_ONITEMINDENT);
    EXPECT_EQ(hit(bc, mid - 6).second, TVHT_ONITEMBUTTON);
    EXPECT_EQ(hit(bc, mid + 7).second, TVHT_ONITEMBUTTON);
    EXPECT_EQ(hit(bc, mid + 8).second, TVHT_ONITEMINDENT);
    EXPECT_EQ(hit(St().indent + 3, mid).second, TVHT_ONITEMLABEL);
    // The parent is collapsed, so its child has no row and the place below the parent is empty.
    EXPECT_EQ(hit(20, St().headerHeight + rh + 2), std::make_pair(HTREEITEM(0), TVHT_NOWHERE));
    EXPECT_EQ(hit(-1, mid).second, TVHT_TOLEFT);
    // The client area ends before its width and height: x = 300 is already to the right of it and
    // y = 200 already below.
    EXPECT_EQ(hit(300, mid).second, TVHT_TORIGHT);
    EXPECT_EQ(hit(5, 200).second, TVHT_BELOW);
}

TEST_F(TreeListGeometryTest, HitTestOfCellsCarriesTheColumn)
{
    Make(0, 400, 200);
    ctrl->InsertColumn(0, u"a", 100);
    ctrl->InsertColumn(1, u"b", 100);
    ctrl->InsertColumn(2, u"c", 100);
    const HTREEITEM h = Add(u"item");
    ctrl->SetItemText(h, 2, u"text");
    // The text width is set by hand so that the offsets 10 (on the text) and 60 (right of it) do
    // not depend on the font.
    St().cells[2][h]->textWidth = 20;
    const int y = St().headerHeight + 2;
    UINT flags = 0;
    EXPECT_EQ(ctrl->HitTest(QPoint(St().columnLeft[1] + 3, y), &flags), h);
    EXPECT_EQ(flags, TVHT_ONSUBLABEL | (1u << 24)); // a cell without text counts as on the text
    ctrl->HitTest(QPoint(St().columnLeft[2] + 10, y), &flags);
    EXPECT_EQ(flags, TVHT_ONSUBLABEL | (2u << 24));
    ctrl->HitTest(QPoint(St().columnLeft[2] + 60, y), &flags);
    EXPECT_EQ(flags, TVHT_ONSUBRIGHT | (2u << 24));
    // columnLeft has one entry more than there are columns, the right edge of the last one. Beyond
    // it the flags carry no column.
    ctrl->HitTest(QPoint(St().columnLeft[3] + 10, y), &flags);
    EXPECT_EQ(flags, TVHT_ONRIGHTSPACE);
}

TEST_F(TreeListGeometryTest, CellRectanglesAndNoRectangleAboveTheTop)
{
    Make(0, 400, 200);
    ctrl->InsertColumn(0, u"a", 100);
    ctrl->InsertColumn(1, u"b", 100);
    for (int k = 0; k < 30; ++k)
        Add(u"r");
    RECT r{};
    // Item 2 is row 1, so its rectangle starts one row height below the header. Its right edge is
    // the left edge of the next column.
    ASSERT_TRUE(ctrl->GetCellRect(2, 1, &r, FALSE));
    EXPECT_EQ(r.top, St().headerHeight + St().rowHeight);
    EXPECT_EQ(r.bottom - r.top, St().rowHeight);
    EXPECT_EQ(r.left, St().columnLeft[1]);
    EXPECT_EQ(r.right, St().columnLeft[2]);
    // An item rectangle spans the whole client width of 400, although the two columns cover only
    // part of it.
    ASSERT_TRUE(ctrl->GetItemRect(2, &r, FALSE));
    EXPECT_EQ(r.left, 0);
    EXPECT_EQ(r.right, 400);
    const int rh = St().rowHeight;
    Send(WM_SIZE, 0, LPARAM(400) | (LPARAM(St().headerHeight + 5 * rh + rh / 2) << 16));
    ASSERT_EQ(St().rowsPerPage, 5u);
    ASSERT_EQ(St().rowsVisible, 6u);
    Send(WM_VSCROLL, SB_THUMBPOSITION | (5u << 16), 0);
    // Item 2 is row 1, above the new top row 5. The call must fail and also clear the rectangle,
    // which still holds the values of the call before; the OR below is 0 only if all four are.
    EXPECT_FALSE(ctrl->GetItemRect(2, &r, FALSE));
    EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
    // lParam is the item and wParam the column. With top row 5 and a page of 5, item 2 is above
    // the page (1), item 7 is wholly shown (4), item 11 is the partly shown sixth row (2), and
    // item 12 is below it (1).
    EXPECT_EQ(Send(WM_TREELIST_GETCELLVISIBILITY, 0, 2), 1);
    EXPECT_EQ(Send(WM_TREELIST_GETCELLVISIBILITY, 1, 7), 4);
    EXPECT_EQ(Send(WM_TREELIST_GETCELLVISIBILITY, 1, 6 + St().rowsPerPage), 2);
    EXPECT_EQ(Send(WM_TREELIST_GETCELLVISIBILITY, 1, 7 + St().rowsPerPage), 1);
    EXPECT_EQ(ctrl->GetNextItem(0, TVGN_FIRSTVISIBLE), 6u);
}

TEST_F(TreeListGeometryTest, NarrowColumnsResetHorizontalScrolling)
{
    Make(0, 300, 200);
    ctrl->InsertColumn(0, u"a", 400);
    ctrl->InsertColumn(1, u"b", 400);
    // The columns are wider together than the client area, and a page step to the right is the
    // client width of 300.
    Send(WM_HSCROLL, SB_PAGERIGHT, 0);
    EXPECT_EQ(St().scrollX, 300);
    ctrl->SetColumnWidth(0, 50);
    // The columns now need 100 of 300 pixels. An offset left over would keep them pushed out of
    // view with nothing to scroll.
    ctrl->SetColumnWidth(1, 50);
    EXPECT_EQ(St().scrollX, 0);
}

TEST_F(TreeListGeometryTest, ScrollingIsIgnoredWhileEditing)
{
    Make(0, 300, 200);
    Fill(50);
    SetRowsPerPage(5);
    // A nonzero editItem alone marks an edit in progress; no editor is opened, so the field is set
    // back before the fixture takes the control down.
    St().editItem = 3;
    Send(WM_VSCROLL, SB_LINEDOWN, 0);
    Send(WM_MOUSEWHEEL, WPARAM(std::uint16_t(std::int16_t(-120))) << 16, 0);
    EXPECT_EQ(St().topRow, 0u);
    St().editItem = 0;
}

TEST_F(TreeListGeometryTest, VisibleNeighboursOnlyWithinThePage)
{
    Make(0, 300, 200);
    Fill(30);
    SetRowsPerPage(5);
    Send(WM_VSCROLL, SB_THUMBPOSITION | (10u << 16), 0);
    ASSERT_EQ(St().topRow, 10u);
    EXPECT_EQ(ctrl->GetNextItem(11, TVGN_NEXTVISIBLE), 12u);
    // The whole rows on the page are 10 to 14, which are items 11 to 15. Item 15 still has a next
    // one, but item 16 lies past the page and gets 0.
    EXPECT_EQ(ctrl->GetNextItem(15, TVGN_NEXTVISIBLE), 16u); // last whole row of the page
    EXPECT_EQ(ctrl->GetNextItem(16, TVGN_NEXTVISIBLE), 0u);
    EXPECT_EQ(ctrl->GetNextItem(11, TVGN_PREVIOUSVISIBLE), 0u); // the top row has none
    EXPECT_EQ(ctrl->GetNextItem(12, TVGN_PREVIOUSVISIBLE), 11u);
    EXPECT_EQ(ctrl->GetNextItem(TVI_ROOT, TVGN_NEXTVISIBLE), 0u); // the first root is above the top
    // TVGN_LASTVISIBLE is the last row of the whole list, not the last one on the page.
    EXPECT_EQ(ctrl->GetNextItem(0, TVGN_LASTVISIBLE), 30u);
    // Selecting with TVGN_FIRSTVISIBLE scrolls: item 20, which is row 19, becomes the top row.
    EXPECT_EQ(Send(TVM_SELECTITEM, TVGN_FIRSTVISIBLE, 20), 1);
    EXPECT_EQ(St().topRow, 19u);
}

TEST_F(TreeListGeometryTest, TextRectangleStartsAfterIndentAndImages)
{
    Make(TVS_HASLINES | TVS_LINESATROOT, 300, 200);
    HIMAGELIST list = ImageList_Create(16, 16);
    QPixmap pm(16, 16);
    pm.fill(Qt::blue);
    ImageList_Add(list, pm);
    ctrl->SetImageList(list, TVSIL_NORMAL);
    const HTREEITEM p = ctrl->InsertItem(u"parent", 0, 0);
    const HTREEITEM c = ctrl->InsertItem(u"child", 0, 0, p);
    ctrl->Expand(p, TVE_EXPAND);
    Wnd()->viewport()->grab(); // the images are drawn, so the items know they have one
    ASSERT_TRUE(St().items[c]->flags & TLF_IMAGE_DRAWN);
    RECT r{};
    ASSERT_TRUE(ctrl->GetItemRect(c, &r, TRUE));
    // The child is at level 1, so its text starts after two indents, one for the root lines and
    // one for its level, and then the image width.
    EXPECT_EQ(r.left, St().indent + St().indent * 1 + St().imageWidth);
    UINT flags = 0;
    EXPECT_EQ(ctrl->HitTest(QPoint(2 * St().indent + 3, r.top + 2), &flags), c);
    EXPECT_EQ(flags, TVHT_ONITEMICON);
    ctrl->HitTest(QPoint(r.left + 2, r.top + 2), &flags);
    EXPECT_EQ(flags, TVHT_ONITEMLABEL);
    const QImage img = Wnd()->viewport()->grab().toImage();
    // The drawing has to agree with the hit test: a pixel just inside the image, at the middle of
    // the row, shows the blue of the image list.
    EXPECT_EQ(img.pixelColor(2 * St().indent + 4, r.top + St().rowHeight / 2), QColor(Qt::blue));
}

TEST_F(TreeListTest, ExpandCodesPartialResetAndToggle)
{
    Make();
    const HTREEITEM p = Add(u"p");
    Add(u"c1", p);
    Add(u"c2", p);
    EXPECT_TRUE(ctrl->Expand(p, TVE_EXPAND | TVE_EXPANDPARTIAL));
    EXPECT_EQ(ctrl->GetItemState(p, TVIS_EXPANDED | TVIS_EXPANDPARTIAL), TVIS_EXPANDED | TVIS_EXPANDPARTIAL);
    EXPECT_TRUE(ctrl->Expand(p, TVE_EXPAND)); // a partly expanded item is expanded fully
    EXPECT_EQ(ctrl->GetItemState(p, TVIS_EXPANDED | TVIS_EXPANDPARTIAL | TVIS_EXPANDEDONCE),
              TVIS_EXPANDED | TVIS_EXPANDEDONCE);
    EXPECT_TRUE(ctrl->Expand(p, TVE_TOGGLE));
    EXPECT_FALSE(ctrl->GetItemState(p, TVIS_EXPANDED));
    // p is already collapsed by the toggle, yet the reset must still succeed: it deletes the
    // children and clears the expanded-once bit, so p starts again as if never opened.
    EXPECT_TRUE(ctrl->Expand(p, TVE_COLLAPSE | TVE_COLLAPSERESET));
    EXPECT_EQ(ctrl->GetChildItem(p), 0u);
    EXPECT_FALSE(ctrl->GetItemState(p, TVIS_EXPANDEDONCE));
    EXPECT_FALSE(ctrl->Expand(p, 7));
    // Setting the expanded state bit expands through the same path.
    Add(u"c3", p);
    EXPECT_TRUE(ctrl->SetItemState(p, TVIS_EXPANDED, TVIS_EXPANDED));
    // The reset left p without children, so c3 is its only child and the list shows two rows.
    EXPECT_EQ(ctrl->GetRowCount(), 2u);
    EXPECT_EQ(Send(WM_TREELIST_OPENIMAGEOFFSET, 1, 0), 1);
    // The top bit of wParam makes the message a write that answers the previous value, here 1;
    // without it the message only reads and ignores lParam. Index 2 is refused with 0.
    EXPECT_EQ(Send(WM_TREELIST_OPENIMAGEOFFSET, 0x80000001u, 3), 1);
    EXPECT_EQ(Send(WM_TREELIST_OPENIMAGEOFFSET, 1, 0), 3);
    EXPECT_EQ(Send(WM_TREELIST_OPENIMAGEOFFSET, 2, 9), 0);
}
