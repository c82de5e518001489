// Values asked from the parent, drag images, and the rarer selection paths.
#include "TreeListFixture.h"

namespace {

// Holds both what the parent replies and what it saw in the request. firstChar starts at 1 so that
// a terminating 0 read from the buffer can be told from no reading at all.
struct tagDispInfoAnswer {
    std::u16string ownText = u"from the parent";
    bool useOwn = false;
    int image = 5, selectedImage = 6;
    int children = -1;
    int bufferSize = 0;
    char16_t firstChar = 1;
};

} // namespace

TEST_F(TreeListTest, ParentTextAnswerIsUsedAndMeasuredAfresh)
{
    Make();
    tagDispInfoAnswer answer;
    // Captures by reference, so later changes to answer alter the replies without installing a new
    // handler. Only the fields asked for in the mask are filled.
    parent->onNotify = [&](NMHDR *h) -> LRESULT {
        if (h->code != TVN_GETDISPINFOW)
            return 0;
        auto *di = reinterpret_cast<NMTVDISPINFOW *>(h);
        // The offered buffer is recorded before pszText is replaced; afterwards its first
        // character could no longer be read through the item.
        answer.bufferSize = di->item.cchTextMax;
        answer.firstChar = di->item.pszText ? di->item.pszText[0] : 1;
        if (di->item.mask & TVIF_TEXT)
            di->item.pszText = answer.ownText.data();
        if (di->item.mask & TVIF_IMAGE)
            di->item.iImage = answer.image;
        if (di->item.mask & TVIF_SELECTEDIMAGE)
            di->item.iSelectedImage = answer.selectedImage;
        if (di->item.mask & TVIF_CHILDREN)
            di->item.cChildren = answer.children;
        return 0;
    };
    const HTREEITEM h = ctrl->InsertItem(TVIF_TEXT, LPSTR_TEXTCALLBACKW, 0, 0, 0, 0, 0, TVI_ROOT, TVI_LAST);
    // Plants a stale width. The callback must reset it to 0, as the parent's text may differ from
    // the one measured before.
    St().items[h]->textWidth = 99;
    const char16_t *text = nullptr;
    // The return value is the text's length, 15 for "from the parent". The text pointer is the
    // parent's own, so no copy is made and the parent must keep the string alive.
    EXPECT_EQ(AskItemCallback(St(), std::uint32_t(h), TVIF_TEXT, nullptr, 0, &text), 15);
    EXPECT_EQ(text, answer.ownText.data());
    EXPECT_EQ(answer.bufferSize, 259);
    EXPECT_EQ(answer.firstChar, 0);
    EXPECT_EQ(St().items[h]->textWidth, 0);

    // Selected with both image callbacks: no image taken.
    ctrl->SelectItem(h);
    // 77 is no answer of the parent, so finding it again shows that the image was not written.
    // Asking for the selected image alone does deliver 6.
    int image = 77;
    AskItemCallback(St(), std::uint32_t(h), TVIF_IMAGE | TVIF_SELECTEDIMAGE, &image, 0, nullptr);
    EXPECT_EQ(image, 77);
    AskItemCallback(St(), std::uint32_t(h), TVIF_SELECTEDIMAGE, &image, 0, nullptr);
    EXPECT_EQ(image, 6);
    // Child count answers switch the button.
    answer.children = 1;
    AskItemCallback(St(), std::uint32_t(h), TVIF_CHILDREN, nullptr, 0, nullptr);
    EXPECT_TRUE(St().items[h]->flags & TLF_HAS_BUTTON);
    answer.children = 0;
    AskItemCallback(St(), std::uint32_t(h), TVIF_CHILDREN, nullptr, 0, nullptr);
    EXPECT_FALSE(St().items[h]->flags & TLF_HAS_BUTTON);
    // An empty answer in our own buffer is an empty text.
    parent->onNotify = [](NMHDR *) -> LRESULT { return 0; };
    // The parent leaves pszText pointing to the control's buffer, which was handed over empty, so
    // the length is 0 and the text pointer is still usable.
    EXPECT_EQ(AskItemCallback(St(), std::uint32_t(h), TVIF_TEXT, nullptr, 0, &text), 0);
    EXPECT_EQ(std::u16string(text), u"");
    // Painting asks too and survives a parent that deletes the item meanwhile.
    parent->onNotify = [&](NMHDR *n) -> LRESULT {
        if (n->code == TVN_GETDISPINFOW)
            ctrl->DeleteItem(h);
        return 0;
    };
    // grab paints synchronously, so the handler runs inside the paint. The count of 0 shows that
    // the paint did ask for the text, and reaching the check shows that it coped with losing the
    // item.
    Wnd()->viewport()->grab();
    EXPECT_EQ(ctrl->GetCount(), 0u);
}

// A cell without text still gets an image, four text heights wide but at most 240 pixels; a long
// text is cut to 240 as well. A column that does not exist (2) or an unknown item (99) gives null
// instead. The caller owns each returned image list and has to destroy it.
TEST_F(TreeListTest, DragImageOfCellsAndMissingCells)
{
    Make();
    ctrl->InsertColumn(0, u"a", 100);
    ctrl->InsertColumn(1, u"b", 100);
    const HTREEITEM h = Add(u"item");
    HIMAGELIST missing = ctrl->CreateDragImage(h, 1);
    ASSERT_NE(missing, nullptr);
    int w = 0, hgt = 0;
    ImageList_GetIconSize(missing, &w, &hgt);
    EXPECT_EQ(w, std::min(240, 4 * St().textHeight));
    EXPECT_EQ(hgt, St().textHeight);
    ImageList_Destroy(missing);
    std::u16string wide(200, u'W');
    ctrl->SetItemText(h, 1, wide.c_str());
    HIMAGELIST big = ctrl->CreateDragImage(h, 1);
    ImageList_GetIconSize(big, &w, &hgt);
    EXPECT_EQ(w, 240);
    ImageList_Destroy(big);
    EXPECT_EQ(ctrl->CreateDragImage(h, 2), nullptr);
    EXPECT_EQ(ctrl->CreateDragImage(99, 0), nullptr);
}

// Selecting b must close the whole old branch, both a1 and its parent a, and open b. The tree is
// built two levels deep because a single level would not show that the ancestors close too.
TEST_F(TreeListTest, SingleExpandCollapsesTheOldBranchAndExpandsTheNew)
{
    Make(TVS_HASBUTTONS | TVS_SINGLEEXPAND);
    const HTREEITEM a = Add(u"a");
    const HTREEITEM a1 = Add(u"a1", a);
    Add(u"a1x", a1);
    const HTREEITEM b = Add(u"b");
    Add(u"b1", b);
    ctrl->SelectItem(a);
    EXPECT_TRUE(ctrl->GetItemState(a, TVIS_EXPANDED));
    ctrl->SelectItem(a1);
    EXPECT_TRUE(ctrl->GetItemState(a1, TVIS_EXPANDED));
    // Emptied so that the indices into Codes count from the selection of b alone; TVN_SINGLEEXPAND
    // is then the third notification.
    parent->records.clear();
    EXPECT_EQ(SelectTreeItem(St(), std::uint32_t(b), 0, 1), 2);
    EXPECT_FALSE(ctrl->GetItemState(a1, TVIS_EXPANDED));
    EXPECT_FALSE(ctrl->GetItemState(a, TVIS_EXPANDED));
    EXPECT_TRUE(ctrl->GetItemState(b, TVIS_EXPANDED));
    const auto codes = parent->Codes();
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes[2], TVN_SINGLEEXPAND);
    // The parent keeps the old branch with bit 0.
    parent->onNotify = [](NMHDR *h) -> LRESULT { return h->code == TVN_SINGLEEXPAND ? 1 : 0; };
    ctrl->SelectItem(a);
    EXPECT_TRUE(ctrl->GetItemState(b, TVIS_EXPANDED));
    EXPECT_TRUE(ctrl->GetItemState(a, TVIS_EXPANDED));
}

// With multiple selection on, a plain selection adds to what is selected, so three calls give a
// count of 3. Only the cause bit 0x8000 drops the others first, leaving b alone.
TEST_F(TreeListTest, MultiSelectionClearedOnlyWithCauseBit)
{
    Make();
    ctrl->SetExtendedStyle(0, TREELIST_EX_MULTISELECT);
    const HTREEITEM a = Add(u"a"), b = Add(u"b"), c = Add(u"c");
    SelectTreeItem(St(), std::uint32_t(a), 0, 1);
    SelectTreeItem(St(), std::uint32_t(b), 0, 1);
    SelectTreeItem(St(), std::uint32_t(c), 0, 1);
    EXPECT_EQ(St().selectedCount, 3u);
    EXPECT_EQ(ToggleItemSelection(St(), std::uint32_t(c), 0), 0); // the caret itself
    SelectTreeItem(St(), std::uint32_t(b), 0, 1 | 0x8000);
    EXPECT_EQ(St().selectedCount, 1u);
    EXPECT_TRUE(ctrl->GetItemState(b, TVIS_SELECTED));
    EXPECT_FALSE(ctrl->GetItemState(a, TVIS_SELECTED));
    // Called on the root with 0, this selects all three top-level items again.
    EXPECT_EQ(Send(WM_TREELIST_SELECTCHILDREN, 0, LPARAM(TVI_ROOT)), 1);
    EXPECT_EQ(St().selectedCount, 3u);
    EXPECT_EQ(Send(WM_TREELIST_SELECTCHILDREN, 2, LPARAM(a)), 1); // deselect all but the caret
    EXPECT_EQ(St().selectedCount, 1u);
    ctrl->SetExtendedStyle(0, 0);
    // Without the multiple selection style the message does nothing and returns 0.
    EXPECT_EQ(Send(WM_TREELIST_SELECTCHILDREN, 0, LPARAM(a)), 0);
}

// The drop target is kept as an item handle, so deletion must reset it; otherwise GetNextItem
// would hand out the handle of an item that is gone.
TEST_F(TreeListTest, DeletingTheDropCellsItemClearsTheHighlight)
{
    Make();
    const HTREEITEM a = Add(u"a");
    EXPECT_TRUE(ctrl->SelectDropTarget(a));
    EXPECT_EQ(ctrl->GetNextItem(0, TVGN_DROPHILITE), a);
    EXPECT_TRUE(St().items[a]->flags & TLF_DROP_CELL);
    ctrl->DeleteItem(a);
    EXPECT_EQ(ctrl->GetNextItem(0, TVGN_DROPHILITE), 0u);
}

// TVS_NOSCROLL empties the scroll range even though 100 rows do not fit, and removing the style
// brings the range back. Moving the bar then sets the top row directly, one row per unit.
TEST_F(TreeListTest, NoScrollStyleAndShowingResetTheBars)
{
    Make(0, 300, 200, true);
    for (int k = 0; k < 100; ++k)
        Add(u"r");
    QApplication::processEvents();
    EXPECT_GT(Wnd()->verticalScrollBar()->maximum(), 0);
    Wnd()->ModifyStyle(0, TVS_NOSCROLL);
    EXPECT_EQ(Wnd()->verticalScrollBar()->maximum(), 0);
    St().topRow = 0;
    // The wheel delta sits in the high word. Going through 16 bits first gives 0xFF88, so the
    // message carries 0xFF880000 and the sign does not spread into higher bits. A turn towards the
    // user would scroll down if the style allowed it.
    Send(WM_MOUSEWHEEL, WPARAM(std::uint16_t(std::int16_t(-120))) << 16, 0);
    EXPECT_EQ(St().topRow, 0u);
    Wnd()->ModifyStyle(TVS_NOSCROLL, 0);
    EXPECT_GT(Wnd()->verticalScrollBar()->maximum(), 0);
    // The bar's range is that of the top row.
    EXPECT_EQ(std::uint32_t(Wnd()->verticalScrollBar()->maximum()), TL_MaxTopRow(St()));
    Wnd()->verticalScrollBar()->setValue(10);
    EXPECT_EQ(St().topRow, 10u);
}

// The mask follows from the arguments. The text bit 0x04 is set in each row; a positive width adds
// 0x02, a negative one 0x08 and is stored without its sign. A format other than -1 adds 0x01 and
// 0x80000000, a minimum other than 0x8000 adds 0x20. So -3 with format 2 gives 0x8000000D and
// width 3.
TEST_F(TreeListTest, InsertColumnDescriptorMasks)
{
    struct {
        int width, format, minWidth;
        UINT mask;
        int specWidth;
    } cases[] = {
        {-1, -1, 0x8000, 0x0C, 1},
        {80, -1, 0x8000, 0x06, 80},
        {-3, 2, 0x8000, 0x8000000D, 3},
        {100, 0, 20, 0x80000027, 100},
    };
    for (const auto &c : cases) {
        const TreeListColumnSpec spec = CTreeListCtrl::MakeColumnSpec(u"h", c.width, c.format, c.minWidth);
        EXPECT_EQ(spec.mask, c.mask);
        EXPECT_EQ(spec.width, c.specWidth);
        EXPECT_EQ(spec.textMax, 256);
    }
}
