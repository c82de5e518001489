// Edge cases of the tree-view and private messages.
#include "TreeListFixture.h"

TEST_F(TreeListTest, IndentAndItemHeightAreClamped)
{
    Make();
    struct {
        WPARAM value;
        // Indents are held between 5 and 64. The value is read as unsigned, so -4 is a very large
        // number and gives 64, not 5.
        int stored;
    } indents[] = {{3, 5}, {100, 64}, {WPARAM(-4), 64}, {30, 30}};
    for (const auto &c : indents) {
        Send(TVM_SETINDENT, c.value);
        EXPECT_EQ(Send(TVM_GETINDENT), c.stored);
    }
    // The height worked out from the font is kept, because the reset at the end has to come back
    // to it.
    const int computed = ctrl->GetItemHeight();
    struct {
        WPARAM value;
        int stored;
    } heights[] = {{0, 1}, {300, 256}, {WPARAM(std::uintptr_t(-5)), 256}, {40, 40}};
    // Heights are held between 1 and 256, and -5 counts as a huge value like the negative indent
    // above.
    for (const auto &c : heights) {
        Send(TVM_SETITEMHEIGHT, c.value);
        EXPECT_EQ(ctrl->GetItemHeight(), c.stored);
    }
    // Only -1 is special: it gives the height back to the automatic calculation. The answer is the
    // previous height, 40 from the last case.
    EXPECT_EQ(Send(TVM_SETITEMHEIGHT, WPARAM(std::intptr_t(-1))), 40);
    EXPECT_EQ(ctrl->GetItemHeight(), computed);
}

TEST_F(TreeListTest, ColoursSetResetAndRefuse)
{
    Make();
    const COLORREF def2 = ctrl->GetBkColor(2);
    // Index 16 is out of range for both setting and reading, and both answer -1.
    EXPECT_EQ(Send(TVM_SETBKCOLOR, 16, 0x123456), -1);
    EXPECT_EQ(Send(TVM_GETBKCOLOR, 16), -1);
    const COLORREF text = ctrl->GetTextColor();
    // Colour 4 is the text colour under another name, so the old text colour comes back from the
    // call and GetTextColor sees the new one.
    EXPECT_EQ(ctrl->SetBkColor(4, RGB(1, 2, 3)), text);
    EXPECT_EQ(ctrl->GetTextColor(), RGB(1, 2, 3));
    EXPECT_EQ(ctrl->SetBkColor(2, RGB(220, 235, 255)), def2);
    EXPECT_EQ(ctrl->GetBkColor(2), RGB(220, 235, 255));
    // 0xFFFFFFFF removes the caller's colour and brings the default back.
    ctrl->SetBkColor(2, 0xFFFFFFFF);
    EXPECT_EQ(ctrl->GetBkColor(2), def2);
    // -1 on a colour the caller never set changes nothing.
    const COLORREF c7 = ctrl->GetBkColor(7);
    ctrl->SetBkColor(7, 0xFFFFFFFF);
    EXPECT_EQ(ctrl->GetBkColor(7), c7);
}

TEST_F(TreeListTest, OddRowColourFollowsACloseEvenColour)
{
    Make();
    const COLORREF info = TL_SysColor(TL_COLOR_INFOBK);
    const COLORREF close = RGB(GetRValue(info), GetGValue(info), (GetBValue(info) + 5) & 0xFF);
    // An even-row colour near the info background makes the control derive the odd-row colour by
    // lowering blue by 8. With a blue of 225 the caller sets 230 and odd rows get 222. The masks
    // keep the sums within one byte.
    ctrl->SetBkColor(2, close);
    EXPECT_EQ(ctrl->GetBkColor(1), RGB(GetRValue(close), GetGValue(close), (GetBValue(close) - 8) & 0xFF));
    // A caller's odd-row colour wins over the derived one.
    ctrl->SetBkColor(1, RGB(238, 237, 242));
    ctrl->SetBkColor(2, RGB(238, 237, 240));
    EXPECT_EQ(ctrl->GetBkColor(1), RGB(238, 237, 242));
}

TEST_F(TreeListTest, ExtendedStyleMaskAndNoChange)
{
    Make();
    // The first argument is the mask and the second the new bits, and the answer is the style
    // after the call. A mask of 0 replaces the whole style.
    EXPECT_EQ(ctrl->SetExtendedStyle(0, 0xF0000), 0xF0000u);
    EXPECT_EQ(ctrl->SetExtendedStyle(0, 0xF0000), 0xF0000u);
    // With a mask only the named bits change: taking TREELIST_EX_ALTROWS out of 0xF0000 leaves
    // 0xD0000.
    EXPECT_EQ(ctrl->SetExtendedStyle(TREELIST_EX_ALTROWS, 0), 0xD0000u);
    EXPECT_EQ(ctrl->SetExtendedStyle(0, TREELIST_EX_NOHSCROLL), TREELIST_EX_NOHSCROLL);
    EXPECT_EQ(ctrl->GetExtendedStyle(), TREELIST_EX_NOHSCROLL);
}

TEST_F(TreeListTest, RowLinesRaiseTheRowHeightByOne)
{
    Make();
    const int h = ctrl->GetItemHeight();
    // The height must follow the style at once, with no separate layout call before it is read.
    ctrl->SetExtendedStyle(0, TREELIST_EX_ROWLINES);
    EXPECT_EQ(ctrl->GetItemHeight(), h + 1);
}

TEST_F(TreeListTest, ColumnEditWordIsStoredAndChoicesCopied)
{
    Make();
    ctrl->InsertColumn(0, u"a", 100);
    ctrl->InsertColumn(1, u"b", 100);
    // Column 0 cannot take a check mode.
    EXPECT_EQ(Send(WM_TREELIST_SETCOLUMNEDIT, (6u << 8) | (0u << 11)), 0);
    EXPECT_EQ(Send(WM_TREELIST_SETCOLUMNEDIT, (1u << 8) | (2u << 11)), 0); // no column 2
    // 390 is mode 1 with flags 0x86 and has 0 in its column bits; the wrapper puts column 1 in.
    EXPECT_EQ(ctrl->SetColumnEdit(1, 390), 1);
    EXPECT_EQ(St().columns[1].editMode, 1);
    EXPECT_EQ(St().columns[1].editFlags, 0x86);
    {
        std::u16string one = u"one", two = u"two";
        // The pointers refer to strings that are changed and then destroyed at the end of this
        // block, so choices kept as pointers would not survive to the checks below.
        const char16_t *entries[] = {one.c_str(), two.c_str()};
        EXPECT_EQ(ctrl->SetColumnEditList(1, 2, entries), 1);
        one = u"XXX"; // the control kept its own copy
    }
    ASSERT_EQ(St().columns[1].editChoices.size(), 2u);
    EXPECT_EQ(St().columns[1].editChoices[0], u"one");
    EXPECT_EQ(St().columns[1].editMode, 2);
    // Giving a list switches the column to mode 2 and adds 0x08 to the flags it had: 0x86 becomes
    // 0x8E.
    EXPECT_EQ(St().columns[1].editFlags, 0x8E);
    EXPECT_EQ(St().columns[1].editImageBase, -1);
    // More than 127 entries: the count is limited to what the word holds.
    std::vector<std::u16string> many(200, u"e");
    std::vector<const char16_t *> ptrs;
    for (auto &s : many)
        ptrs.push_back(s.c_str());
    // The count has seven bits. If 200 were merely cut to them it would read 72, so it is limited
    // to 127, and the stored choices are limited with it.
    ctrl->SetColumnEditList(1, 200, ptrs.data());
    EXPECT_EQ(St().columns[1].editCount, 127);
    EXPECT_EQ(St().columns[1].editChoices.size(), 127u);
    // A one-string list with a separator.
    Send(WM_TREELIST_SETCOLUMNEDIT, (2u << 8) | (1u << 11) | (WPARAM(u'|') << 17), LPARAM(u"a|b|c"));
    EXPECT_EQ(St().columns[1].editChoices, (std::vector<std::u16string>{u"a", u"b", u"c"}));
    // Mode 0 clears the whole word.
    Send(WM_TREELIST_SETCOLUMNEDIT, 0xFFu | (1u << 11) | (5u << 25), 0);
    // The word carried flags 0xFF and a count of 5, but with mode 0 neither is kept.
    EXPECT_EQ(St().columns[1].editFlags, 0);
    EXPECT_EQ(St().columns[1].editCount, 0);
    EXPECT_EQ(Send(WM_TREELIST_SETCOLUMNIMAGEBASE, 1, 3), 0); // no edit mode
}

TEST_F(TreeListTest, CellColoursOwnAndPrevious)
{
    Make();
    ctrl->InsertColumn(0, u"a", 100);
    ctrl->InsertColumn(1, u"b", 100);
    const HTREEITEM h = Add(u"x");
    // 0xFFFFFFFF stands for no own colour, both as the value set and as the answer when there was
    // none before. Later calls answer the colour they replace.
    EXPECT_EQ(COLORREF(ctrl->SetCellBkColor(h, 1, 0xFFFFFFFF)), 0xFFFFFFFFu);
    EXPECT_EQ(Send(WM_TREELIST_GETBKCOLOR, h, 1), -1);
    EXPECT_EQ(COLORREF(ctrl->SetCellTextColor(h, 1, RGB(255, 0, 0))), 0xFFFFFFFFu);
    EXPECT_EQ(Send(WM_TREELIST_GETTEXTCOLOR, h, 1), LRESULT(RGB(255, 0, 0)));
    EXPECT_EQ(COLORREF(ctrl->SetCellTextColor(h, 1, RGB(0, 255, 0))), RGB(255, 0, 0));
    // The column travels in the top byte of the item word, and column 2 does not exist, so the
    // call is refused with -1.
    EXPECT_EQ(Send(WM_TREELIST_SETTEXTCOLOR, h | (2u << 24), 5), -1);
    // Column 255 addresses the whole row: both columns read the colour back afterwards.
    ctrl->SetCellBkColor(h, 255, RGB(1, 1, 1));
    EXPECT_EQ(Send(WM_TREELIST_GETBKCOLOR, h, 0), LRESULT(RGB(1, 1, 1)));
    EXPECT_EQ(Send(WM_TREELIST_GETBKCOLOR, h, 1), LRESULT(RGB(1, 1, 1)));
}

TEST_F(TreeListTest, FindItemAmongSiblings)
{
    Make();
    ctrl->InsertColumn(0, u"a", 100);
    ctrl->InsertColumn(1, u"b", 100);
    const HTREEITEM a = Add(u"Alpha");
    const HTREEITEM b = Add(u"beta");
    ctrl->SetItemText(b, 1, u"X");
    ctrl->SetItemData(b, 9);
    TreeListFindSpec spec{};
    // TVIR_CASE makes the comparison ignore case: "BETA" finds "beta" with it and nothing without
    // it.
    spec.flags = TVIR_TEXT | TVIR_CHILDREN | TVIR_CASE;
    spec.text = u"BETA";
    EXPECT_EQ(Send(WM_TREELIST_FINDITEM, TVI_ROOT, LPARAM(&spec)), LRESULT(b));
    spec.flags = TVIR_TEXT | TVIR_CHILDREN;
    EXPECT_EQ(Send(WM_TREELIST_FINDITEM, TVI_ROOT, LPARAM(&spec)), 0);
    // With TVIR_NEXT the search goes through the siblings after the given item, here from a to b.
    spec.flags = TVIR_PARAM | TVIR_NEXT;
    spec.param = 9;
    EXPECT_EQ(Send(WM_TREELIST_FINDITEM, a, LPARAM(&spec)), LRESULT(b));
    // With neither TVIR_CHILDREN nor TVIR_NEXT only the given item itself is tested.
    spec.flags = TVIR_TEXT;
    spec.column = 1;
    spec.text = u"";
    EXPECT_EQ(Send(WM_TREELIST_FINDITEM, a, LPARAM(&spec)), LRESULT(a)); // no cell counts as empty
    // A missing column is not the same as a missing cell: column 5 matches nothing, even for an
    // empty text.
    spec.column = 5;
    EXPECT_EQ(Send(WM_TREELIST_FINDITEM, a, LPARAM(&spec)), 0);
}

TEST_F(TreeListTest, InsertMarkRowBeforeAndAfter)
{
    Make();
    const HTREEITEM p = Add(u"p");
    const HTREEITEM c1 = Add(u"c1", p);
    Add(u"c2", p);
    // The mark is a real item with its own handle. wParam 1 puts it before the given item, so it
    // becomes the first child of p; 0 puts it after.
    const LRESULT mark = Send(TVM_SETINSERTMARK, 1, LPARAM(c1));
    ASSERT_NE(mark, 0);
    EXPECT_EQ(ctrl->GetChildItem(p), HTREEITEM(mark));
    const LRESULT mark2 = Send(TVM_SETINSERTMARK, 0, LPARAM(c1));
    EXPECT_EQ(ctrl->GetNextSiblingItem(c1), HTREEITEM(mark2));
    // There is at most one mark: three items and one mark make 4, and setting the mark on item 0
    // removes it and leaves 3.
    EXPECT_EQ(St().itemCount, 4u); // the first mark went
    EXPECT_EQ(Send(TVM_SETINSERTMARK, 0, 0), 1);
    EXPECT_EQ(St().itemCount, 3u);
}

TEST_F(TreeListTest, ImageListsAreSharedSafely)
{
    HIMAGELIST list = ImageList_Create(16, 16);
    QPixmap pm(16, 16);
    pm.fill(Qt::red);
    ImageList_Add(list, pm);
    {
        CTreeListCtrl second;
        Make();
        ASSERT_TRUE(second.Create(TL_WS_CHILD, QRect(0, 0, 100, 100), parent.get(), 2));
        // Both controls are given the same list and each holds it until it is destroyed, so the
        // list must outlive the first of them to go.
        EXPECT_EQ(ctrl->SetImageList(list, TVSIL_NORMAL), nullptr);
        EXPECT_EQ(second.SetImageList(list, TVSIL_NORMAL), nullptr);
        EXPECT_EQ(St().imageWidth, 16);
        EXPECT_EQ(ctrl->GetImageList(TVSIL_NORMAL), list);
        second.DestroyWindow(); // destroys the list it was handed
        ImageList_Destroy(list); // and the creator destroys it too: harmless
        EXPECT_TRUE(ImageList_IsValid(list)); // the first control still holds it
        // Painting after both destroy calls uses the list the first control still holds.
        Wnd()->repaint();
    }
    // The last holder goes here, and only now does the handle become invalid; destroying it once
    // more fails without harm.
    ctrl.reset();
    EXPECT_FALSE(ImageList_IsValid(list));
    EXPECT_FALSE(ImageList_Destroy(list));
}

TEST_F(TreeListTest, CheckBoxStyleMakesStateImagesAndStartsUnchecked)
{
    Make(TVS_CHECKBOXES);
    EXPECT_EQ(ctrl->GetImageList(TVSIL_STATE), TL_THEMED_CHECKS);
    EXPECT_EQ(St().stateImageWidth, 16);
    const HTREEITEM h = Add(u"x");
    EXPECT_FALSE(ctrl->GetCheck(h));
    EXPECT_TRUE(ctrl->SetCheck(h, TRUE));
    EXPECT_TRUE(ctrl->GetCheck(h));
    // checkedItem follows SetCheck: it is the item when checked and 0 once that item is unchecked.
    EXPECT_EQ(St().checkedItem, h);
    ctrl->SetCheck(h, FALSE);
    EXPECT_EQ(St().checkedItem, 0u);
    // The first argument names the style bits to remove. The state images came with the style, so
    // they have to go with it.
    Wnd()->ModifyStyle(TVS_CHECKBOXES, 0);
    EXPECT_EQ(ctrl->GetImageList(TVSIL_STATE), nullptr);
}

TEST_F(TreeListTest, RegisteringTwiceAnswersOne)
{
    // A repeated registration is a success, so callers need not know whether the class is already
    // there.
    EXPECT_EQ(RegisterTreeListClass(), 1);
    EXPECT_EQ(RegisterTreeListClass(), 1);
    EXPECT_TRUE(IsTreeListClassRegistered(u"TreeList"));
    CTreeListCtrl none;
    EXPECT_EQ(none.SendMessage(CCM_GETUNICODEFORMAT), 0); // no window yet
    Make();
    EXPECT_EQ(Send(CCM_GETUNICODEFORMAT), 1);
}

TEST_F(TreeListTest, FontChangeMeasuresAgain)
{
    Make();
    const int h = St().textHeight;
    QFont big(QStringLiteral("DejaVu Sans"));
    big.setPixelSize(30);
    ctrl->SetFont(&big);
    EXPECT_GT(St().textHeight, h);
    // The row height has to keep up with the new font, with at least the 2 pixels the row
    // calculation adds to the text height.
    EXPECT_GE(ctrl->GetItemHeight(), St().textHeight + 2);
    const int e = St().ellipsisWidth;
    ctrl->SetFont(&big); // the same font: nothing but the "..." widths
    EXPECT_EQ(St().ellipsisWidth, e);
}

TEST_F(TreeListTest, ReplacedImageListGoesBackToTheCaller)
{
    Make();
    HIMAGELIST first = ImageList_Create(16, 16);
    HIMAGELIST second = ImageList_Create(20, 20);
    ctrl->SetImageList(first, TVSIL_NORMAL);
    // The replaced list is returned still valid, and it is now for the caller to destroy; the
    // control no longer holds it.
    EXPECT_EQ(ctrl->SetImageList(second, TVSIL_NORMAL), first);
    EXPECT_TRUE(ImageList_IsValid(first));
    EXPECT_EQ(St().imageWidth, 20);
    EXPECT_EQ(St().cellImageWidth, 20);
    // The rows must be high enough for the 20-pixel images and 2 pixels more.
    EXPECT_GE(ctrl->GetItemHeight(), 22);
    EXPECT_TRUE(ImageList_Destroy(first));
    EXPECT_FALSE(ImageList_IsValid(first));
    // With KEEPIMAGELISTS the control leaves the caller's list alone at the end.
    ctrl->SetExtendedStyle(TREELIST_EX_KEEPIMAGELISTS, TREELIST_EX_KEEPIMAGELISTS);
    // Without the style the list would go together with its last control; with it the handle stays
    // valid and the test has to destroy it.
    ctrl.reset();
    EXPECT_TRUE(ImageList_IsValid(second));
    ImageList_Destroy(second);
    EXPECT_FALSE(ImageList_IsValid(second));
}

TEST_F(TreeListTest, SystemColourChangeRecomputesOnlyDefaultColours)
{
    Make();
    ctrl->SetBkColor(2, RGB(220, 235, 255));
    // The palette belongs to the whole application, so it is saved and put back for the tests that
    // run later.
    const QPalette saved = QApplication::palette();
    QPalette pal = saved;
    pal.setColor(QPalette::Base, QColor(10, 20, 30));
    QApplication::setPalette(pal);
    // The control learns of the new palette through events, which must be handled before the
    // colours are read.
    QApplication::processEvents();
    EXPECT_EQ(ctrl->GetBkColor(0), RGB(10, 20, 30));
    EXPECT_EQ(ctrl->GetBkColor(2), RGB(220, 235, 255));
    QApplication::setPalette(saved);
    QApplication::processEvents();
    EXPECT_EQ(ctrl->GetBkColor(0), TL_SysColor(TL_COLOR_WINDOW));
}
