// Items: handles, tree links, the row list and the item records.
#include "TreeListFixture.h"

#include <algorithm>
#include <map>
#include <random>

// Checks how a tree list hands out item handles, links, stores and removes items, and lists its
// rows. Small tests pin single rules through messages and through the control's own state; they
// often use literal handles, which works because a fresh control counts up from 1. The last test
// runs thousands of random operations on the control and on a simple model, tagRefTree, and
// compares the two at intervals. For that, the model has to predict each new handle before the
// control makes the item.
TEST_F(TreeListTest, FreshControlHandsOutHandlesOneTwoThree)
{
    Make();
    EXPECT_EQ(St().maxHandle, 0u);
    EXPECT_EQ(Add(u"a"), 1u);
    EXPECT_EQ(St().maxHandle, 64u);
    EXPECT_EQ(Add(u"b"), 2u);
    EXPECT_EQ(Add(u"c", 1), 3u);
    for (int k = 4; k <= 64; ++k)
        ASSERT_EQ(Add(u"x"), HTREEITEM(k));
    EXPECT_EQ(St().maxHandle, 64u);
    EXPECT_EQ(Add(u"65th"), 65u);
    // The table grows by half its size plus 64: 0 becomes 64, and 64 becomes 64 + 32 + 64 = 160.
    // The item array has one slot more than that, as handle 0 stands for no item and index 0 stays
    // unused.
    EXPECT_EQ(St().maxHandle, 160u);
    EXPECT_EQ(St().rows.size(), 160u);
    EXPECT_EQ(St().items.size(), 161u);
}

TEST_F(TreeListTest, FreedHandleIsReusedOnlyAfterTheSearchWraps)
{
    Make();
    for (int k = 0; k < 5; ++k)
        Add(u"x");
    ASSERT_TRUE(ctrl->DeleteItem(2));
    // Deleting doesn't move the search back. It goes on behind handle 5, the last one given out.
    EXPECT_EQ(Add(u"y"), 6u); // after the last handed out
    for (int k = 7; k <= 64; ++k)
        ASSERT_EQ(Add(u"z"), HTREEITEM(k));
    // With 2 free, 63 items are alive and the 64th still fits, so the search starts again at 1
    // instead of growing the table to 160.
    EXPECT_EQ(Add(u"w"), 2u); // the search wrapped to the freed handle
}

TEST_F(TreeListTest, BadHandlesAreRefusedByEveryOperation)
{
    Make();
    ctrl->InsertColumn(0, u"a", 100);
    ctrl->InsertColumn(1, u"b", 100);
    const HTREEITEM h = Add(u"one");
    ASSERT_EQ(h, 1u);
    // One item exists and the table has room for 64. The values cover no handle, two free slots
    // inside the table, the first one beyond it and one far outside.
    for (HTREEITEM bad : {HTREEITEM(0), HTREEITEM(2), HTREEITEM(64), HTREEITEM(65), HTREEITEM(100000)}) {
        SCOPED_TRACE(bad);
        TreeListItemEx rec{};
        rec.mask = TVIF_TEXT | TVIF_PARAM;
        rec.hItem = bad;
        rec.pszText = const_cast<char16_t *>(u"x");
        EXPECT_EQ(Send(TVM_SETITEMW, 0, LPARAM(&rec)), 0);
        EXPECT_EQ(Send(TVM_GETITEMW, 0, LPARAM(&rec)), 0);
        EXPECT_EQ(Send(TVM_GETITEMSTATE, bad, 0xFFFF), 0);
        EXPECT_EQ(Send(TVM_ENSUREVISIBLE, 0, LPARAM(bad)), bad ? -1 : -1);
        EXPECT_EQ(Send(WM_TREELIST_GETCELLVISIBILITY, 0, LPARAM(bad)), -1);
        EXPECT_EQ(Send(WM_TREELIST_GETITEMROW, 0, LPARAM(bad)), -1);
        EXPECT_EQ(Send(WM_TREELIST_GETUSERDATA, 0, LPARAM(bad)), 0);
        EXPECT_EQ(Send(WM_TREELIST_SETTEXTCOLOR, bad | (1u << 24), 0x123456), -1);
        EXPECT_EQ(Send(WM_TREELIST_GETBKCOLOR, bad, 0), -1);
        EXPECT_EQ(Send(TVM_GETNEXTITEM, TVGN_NEXT, LPARAM(bad)), 0);
        EXPECT_EQ(Send(TVM_GETNEXTITEM, TVGN_CHILD, LPARAM(bad)), 0);
        EXPECT_EQ(Send(TVM_SELECTITEM, TVGN_FIRSTVISIBLE, LPARAM(bad)), 0);
        EXPECT_EQ(Send(TVM_EXPAND, TVE_EXPAND, LPARAM(bad)), 0);
        // Zero is a valid argument here and clears the drop target, so it succeeds where the bad
        // handles fail. The caret selection at the end of the loop works the same way.
        EXPECT_EQ(Send(WM_TREELIST_SETDROPCELL, 0, LPARAM(bad)), bad == 0 ? 1 : 0);
        RECT r{};
        EXPECT_FALSE(ctrl->GetItemRect(bad, &r, FALSE));
        EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
        if (bad) {
            EXPECT_EQ(Send(TVM_DELETEITEM, 0, LPARAM(bad)), 0);
        }
        // A null parent means the root level in a Win32 tree view, so handle 2 stands in for it.
        // The insert has to fail in each round: a new item would take handle 2 and make a value of
        // this list valid.
        EXPECT_EQ(ctrl->InsertItem(u"child", bad == 0 ? HTREEITEM(2) : bad), 0u);
        EXPECT_EQ(Send(TVM_SELECTITEM, TVGN_CARET, LPARAM(bad)), bad == 0 ? 1 : 0);
    }
    // Cells of a column at or above the column count.
    EXPECT_FALSE(ctrl->SetItemText(h, 2, u"no"));
    EXPECT_EQ(ctrl->GetItemText(h, 2), nullptr);
    EXPECT_EQ(ctrl->GetItemImage(h, 5), -1);
    // None of the refused calls may have left an item behind or changed the text of the real one.
    EXPECT_EQ(St().itemCount, 1u);
    EXPECT_EQ(Text(h), u"one");
}

TEST_F(TreeListTest, TviRootIsTakenAsParentAndStartButNotAsItem)
{
    Make();
    const HTREEITEM a = Add(u"a", TVI_ROOT);
    // In 64 bits this value is 0xFFFFFFFFFFFF0000 and in 32 bits 0xFFFF0000. Both have to be taken
    // as the root.
    const HTREEITEM b = ctrl->InsertItem(u"b", HTREEITEM(-0x10000LL), TVI_LAST); // sign-extended root
    EXPECT_EQ(ctrl->GetNextItem(TVI_ROOT, TVGN_CHILD), a);
    EXPECT_EQ(ctrl->GetNextItem(a, TVGN_NEXT), b);
    EXPECT_EQ(ctrl->GetNextItem(TVI_ROOT, TVGN_LASTCHILD), b);
    EXPECT_EQ(ctrl->GetNextItem(TVI_ROOT, TVGN_NEXT), 0u);
    TreeListItemEx rec{};
    rec.mask = TVIF_TEXT;
    rec.hItem = TVI_ROOT;
    rec.pszText = const_cast<char16_t *>(u"x");
    EXPECT_EQ(Send(TVM_SETITEMW, 0, LPARAM(&rec)), 0);
}

TEST_F(TreeListTest, InsertPositions)
{
    Make();
    // This is handle 1, so the children "1" to "5" get handles 2 to 6. The checks below count on
    // it: 2 is the text "1", and 4 is the text "3".
    const HTREEITEM p = Add(u"p");
    for (const char16_t *t : {u"1", u"2", u"3", u"4", u"5"})
        Add(t, p);
    // TVI_ROW gives the zero-based place among the siblings: 2 puts the item behind "1" and "2". A
    // place beyond the end, such as 9, appends.
    const HTREEITEM third = Add(u"new", p, TVI_ROW(2));
    const HTREEITEM last = Add(u"last", p, TVI_ROW(9));
    const HTREEITEM first = Add(u"first", p, TVI_FIRST);
    std::vector<std::u16string> order;
    for (HTREEITEM h = ctrl->GetChildItem(p); h; h = ctrl->GetNextSiblingItem(h))
        order.push_back(Text(h));
    EXPECT_EQ(order, (std::vector<std::u16string>{u"first", u"1", u"2", u"new", u"3", u"4", u"5", u"last"}));
    EXPECT_EQ(ctrl->GetNextItem(first, TVGN_NEXT), 2u);
    EXPECT_EQ(ctrl->GetNextItem(p, TVGN_LASTCHILD), last);
    (void)third;

    // Before and after a named item.
    const HTREEITEM after3 = ctrl->InsertItem(u"after3", HTREEITEM(4), TVI_AFTER);
    // With TVI_AFTER and TVI_BEFORE the parent argument names a sibling, and the new item gets
    // that sibling's parent. Around handle 4 the order becomes before3, 3, after3.
    const HTREEITEM before3 = ctrl->InsertItem(u"before3", HTREEITEM(4), TVI_BEFORE);
    EXPECT_EQ(ctrl->GetParentItem(after3), p);
    EXPECT_EQ(ctrl->GetNextSiblingItem(HTREEITEM(4)), after3);
    EXPECT_EQ(ctrl->GetNextSiblingItem(before3), HTREEITEM(4));
}

TEST_F(TreeListTest, SortedInsertIgnoresCase)
{
    Make();
    const HTREEITEM p = Add(u"p");
    // Each text finds its place among those already there: "A" goes in front of "b", and "c"
    // behind both.
    for (const char16_t *t : {u"b", u"A", u"c"})
        Add(t, p, TVI_SORT);
    std::vector<std::u16string> order;
    for (HTREEITEM h = ctrl->GetChildItem(p); h; h = ctrl->GetNextSiblingItem(h))
        order.push_back(Text(h));
    EXPECT_EQ(order, (std::vector<std::u16string>{u"A", u"b", u"c"}));
}

TEST_F(TreeListTest, ChildUnderCollapsedParentKeepsRowsAndShowsButton)
{
    Make();
    const HTREEITEM p = Add(u"p");
    const HTREEITEM q = Add(u"q");
    EXPECT_EQ(Rows(), (std::vector<HTREEITEM>{p, q}));
    Add(u"c", p);
    EXPECT_EQ(Rows(), (std::vector<HTREEITEM>{p, q}));
    // The child has no row yet, but its parent has to offer the button that opens it.
    EXPECT_TRUE(St().items[p]->flags & TLF_HAS_BUTTON);
    EXPECT_TRUE(ctrl->ItemHasChildren(p));
}

TEST_F(TreeListTest, GetItemCopiesTextIntoSmallBuffer)
{
    Make();
    ctrl->InsertColumn(0, u"a", 100);
    ctrl->InsertColumn(1, u"b", 100);
    const HTREEITEM h = Add(u"abcdef");
    // Filled without a zero, so the terminator found later must have been written by the call.
    char16_t buf[8] = {u'x', u'x', u'x', u'x', u'x', u'x', u'x', u'x'};
    TreeListItemEx rec{};
    rec.mask = TVIF_TEXT;
    rec.hItem = h;
    rec.pszText = buf;
    // The size includes the terminator, so 4 leaves room for the three characters "abc".
    rec.cchTextMax = 4;
    ASSERT_EQ(Send(TVM_GETITEMW, 0, LPARAM(&rec)), 1);
    EXPECT_EQ(std::u16string(buf), u"abc");
    // A cell never set: made on reading, empty in both modes.
    EXPECT_EQ(St().cells[1][h], nullptr);
    // Reading goes through a getter but changes the control: it creates the missing cell record,
    // which the next line confirms. The check for null therefore has to come before it.
    EXPECT_EQ(Text(h, 1), u"");
    EXPECT_NE(St().cells[1][h], nullptr);
    rec = TreeListItemEx{};
    rec.mask = TVIF_TEXT | TVIF_COLUMN;
    rec.hItem = h;
    // With TVIF_COLUMN in the mask, cChildren carries the column.
    rec.cChildren = 1;
    buf[0] = u'x';
    rec.pszText = buf;
    rec.cchTextMax = 8;
    ASSERT_EQ(Send(TVM_GETITEMW, 0, LPARAM(&rec)), 1);
    EXPECT_EQ(buf[0], 0);
}

TEST_F(TreeListTest, CallbackTextReadsAsNullPointerOrEmptyCopy)
{
    Make();
    const HTREEITEM h = ctrl->InsertItem(TVIF_TEXT, LPSTR_TEXTCALLBACKW, 0, 0, 0, 0, 0, TVI_ROOT, TVI_LAST);
    EXPECT_EQ(ctrl->GetItemText(h, 0), nullptr);
    char16_t buf[4] = {u'x', 0, 0, 0};
    TreeListItemEx rec{};
    rec.mask = TVIF_TEXT;
    rec.hItem = h;
    rec.pszText = buf;
    rec.cchTextMax = 4;
    // Nobody supplies the text here, as the parent has no handler. A caller with a buffer still
    // gets a terminated, empty string, while the pointer form reports null.
    ASSERT_EQ(Send(TVM_GETITEMW, 0, LPARAM(&rec)), 1);
    EXPECT_EQ(buf[0], 0);
}

TEST_F(TreeListTest, LongTextsAreCutTo65535Characters)
{
    Make();
    std::u16string big(70000, u'x');
    const HTREEITEM h = Add(big.c_str());
    EXPECT_EQ(Text(h).size(), 65535u);
    // The limit of 0xFFFF characters has to hold on both ways in, at the insert and when a text is
    // replaced.
    ctrl->SetItemText(h, 0, big.c_str());
    EXPECT_EQ(Text(h).size(), 65535u);
}

TEST_F(TreeListTest, DeleteChildrenOnlyKeepsTheItem)
{
    Make();
    const HTREEITEM p = Add(u"p");
    Add(u"c1", p);
    Add(u"c2", p);
    // The value 0x88 limits the deletion to the children: three items become one. The result is 1
    // only if something was deleted, so the same call returns 0 the second time.
    EXPECT_EQ(Send(TVM_DELETEITEM, 0x88, LPARAM(p)), 1);
    EXPECT_EQ(St().itemCount, 1u);
    EXPECT_EQ(ctrl->GetChildItem(p), 0u);
    EXPECT_EQ(Send(TVM_DELETEITEM, 0x88, LPARAM(p)), 0); // no children left
    EXPECT_EQ(Send(TVM_DELETEITEM, 0, LPARAM(TVI_ROOT)), 1);
    EXPECT_EQ(St().itemCount, 0u);
    EXPECT_EQ(ctrl->GetRowCount(), 0u);
    EXPECT_EQ(Send(TVM_DELETEITEM, 0, LPARAM(TVI_ROOT)), 0); // empty tree
}

TEST_F(TreeListTest, UserDataIsZeroedPerItemAndSizeLockedOnceItemsExist)
{
    Make();
    // The largest size is 0x1000000, and one byte more gives -1. An accepted size is returned as
    // it is and can still be changed while there are no items.
    EXPECT_EQ(ctrl->SetUserDataSize(0x1000001), -1);
    EXPECT_EQ(ctrl->SetUserDataSize(0x1000000), 0x1000000);
    EXPECT_EQ(ctrl->SetUserDataSize(256), 256);
    const HTREEITEM h = Add(u"x");
    auto *data = static_cast<unsigned char *>(ctrl->GetUserData(h));
    ASSERT_NE(data, nullptr);
    EXPECT_TRUE(std::all_of(data, data + 256, [](unsigned char c) { return c == 0; }));
    // Writes the last of the 256 bytes, the edge of what the item owns.
    data[255] = 7;
    // Now that an item exists the size is fixed. The refusal gives 0, unlike the -1 for a size out
    // of range, and 256 stays in force.
    EXPECT_EQ(ctrl->SetUserDataSize(16), 0);
    EXPECT_EQ(ctrl->GetUserDataSize(), 256u);
}

TEST_F(TreeListTest, NextSelectedEnumeratesCollapsedBranches)
{
    Make();
    Send(TVM_SETEXTENDEDSTYLE, 0, TREELIST_EX_MULTISELECT);
    const HTREEITEM a = Add(u"a");
    const HTREEITEM a1 = Add(u"a1", a);
    const HTREEITEM b = Add(u"b");
    const HTREEITEM b1 = Add(u"b1", b);
    for (HTREEITEM h : {a1, b, b1}) {
        TreeListItemEx rec{};
        rec.mask = TVIF_STATE;
        rec.hItem = h;
        // Sets the selection through the state, which adds each item to those selected before.
        rec.state = rec.stateMask = TVIS_SELECTED;
        Send(TVM_SETITEMW, 0, LPARAM(&rec));
    }
    // Only the caret stays selected when items are selected through the
    // caret; selecting further items without clearing keeps them.
    std::vector<HTREEITEM> found;
    // Starting at the root finds the first selected item, and each result is the start of the next
    // search until 0 ends it. Item a isn't selected and is left out, but its hidden child is
    // found.
    for (HTREEITEM h = ctrl->GetNextItem(TVI_ROOT, TVGN_NEXTSELECTED); h; h = ctrl->GetNextItem(h, TVGN_NEXTSELECTED))
        found.push_back(h);
    EXPECT_EQ(found, (std::vector<HTREEITEM>{a1, b, b1}));
}

// A reference tree for the randomised test.
namespace {

struct tagRefTree {
    std::map<HTREEITEM, std::vector<HTREEITEM>> children; // 0 = root level
    // Has one key for each live item, so its size is the item count and its keys are the handles
    // in use. The root level is parent 0.
    std::map<HTREEITEM, HTREEITEM> parent;
    std::map<HTREEITEM, bool> expanded;
    std::uint32_t maxHandle = 0, lastHandle = 0;

    // Repeats the control's handle search: grow if one more item wouldn't fit, look behind the
    // last handle, then from 1. It must be called before the new item is entered, and once per
    // insert, because it moves lastHandle. After the growth check there is at least one free
    // handle, so one of the loops finds it.
    HTREEITEM NextHandle()
    {
        if (parent.size() + 1 > maxHandle)
            maxHandle = maxHandle + maxHandle / 2 + 64;
        for (std::uint32_t k = lastHandle + 1; k <= maxHandle; ++k)
            if (!parent.count(k))
                return lastHandle = k;
        for (std::uint32_t k = 1; k <= lastHandle; ++k)
            if (!parent.count(k))
                return lastHandle = k;
        return 0;
    }
    void Erase(HTREEITEM h)
    {
        // Walks a copy, because each nested call removes its item from the very list being walked.
        for (HTREEITEM c : std::vector<HTREEITEM>(children[h]))
            Erase(c);
        children.erase(h);
        // The parent has to be looked up before its entry is erased below; indexing the map
        // afterwards would create a new entry with parent 0.
        auto &sib = children[parent[h]];
        sib.erase(std::find(sib.begin(), sib.end(), h));
        parent.erase(h);
        expanded.erase(h);
    }
    // Goes down only into expanded items, which gives the row list the control should show.
    // Preorder below ignores the expansion and gives all items.
    void Rows(HTREEITEM p, std::vector<HTREEITEM> &out)
    {
        for (HTREEITEM c : children[p]) {
            out.push_back(c);
            if (expanded[c])
                Rows(c, out);
        }
    }
    void Preorder(HTREEITEM p, std::vector<HTREEITEM> &out)
    {
        for (HTREEITEM c : children[p]) {
            out.push_back(c);
            Preorder(c, out);
        }
    }
};

} // namespace

TEST_F(TreeListTest, RandomInsertsDeletesAndExpansionsMatchAReferenceTree)
{
    Make(TVS_HASBUTTONS | TVS_HASLINES, 300, 200);
    // A fixed seed with a plain modulo, and no library distribution, gives the same sequence on
    // every platform, so a failing step can be repeated.
    std::mt19937 rng(20261221);
    tagRefTree ref;
    auto pick = [&](bool allowRoot) -> HTREEITEM {
        // Zero means the root level to the insert, which asks for it in about a quarter of its
        // calls. Deleting and expanding pass false and need a real item.
        if (ref.parent.empty() || (allowRoot && rng() % 4 == 0))
            return 0;
        auto it = ref.parent.begin();
        std::advance(it, rng() % ref.parent.size());
        return it->first;
    };
    for (int step = 0; step < 3000; ++step) {
        const unsigned op = rng() % 10;
        // Values 0 to 4 insert, 5 and 6 delete, and 7 to 9 expand or collapse, so the tree grows
        // on average. Fewer than three items force an insert, which keeps pick(false) from
        // returning 0.
        if (op < 5 || ref.parent.size() < 3) {
            const HTREEITEM p = pick(true);
            auto &sib = ref.children[p];
            HTREEITEM after = TVI_LAST;
            size_t pos = sib.size();
            const unsigned where = rng() % 3;
            if (where == 0) {
                after = TVI_FIRST;
                pos = 0;
            } else if (where == 1 && !sib.empty()) {
                const size_t k = rng() % sib.size();
                after = sib[k];
                // The model's place must match the `after` passed to the control: behind sibling k
                // is index k + 1. An empty sibling list falls through to the append set above.
                pos = k + 1;
            }
            const HTREEITEM expect = ref.NextHandle();
            const HTREEITEM h = ctrl->InsertItem(u"n", p ? p : TVI_ROOT, after);
            ASSERT_EQ(h, expect) << "step " << step;
            sib.insert(sib.begin() + long(pos), h);
            ref.parent[h] = p;
            ref.expanded[h] = false;
        } else if (op < 7) {
            const HTREEITEM h = pick(false);
            ASSERT_TRUE(ctrl->DeleteItem(h)) << "step " << step;
            ref.Erase(h);
        } else {
            const HTREEITEM h = pick(false);
            const bool expand = rng() % 2;
            ASSERT_TRUE(ctrl->Expand(h, expand ? TVE_EXPAND : TVE_COLLAPSE));
            // The mark is kept for items without children too, so a child inserted later under
            // such an item is visible at once in both trees.
            ref.expanded[h] = expand;
        }
        // Comparing everything is slow, so it happens on every 50th step, starting with step 0,
        // and on each of the last ten.
        if (step % 50 != 0 && step < 2990)
            continue;
        std::vector<HTREEITEM> rows;
        ref.Rows(0, rows);
        ASSERT_EQ(Rows(), rows) << "step " << step;
        ASSERT_EQ(St().itemCount, ref.parent.size());
        // The message has to be the inverse of the row list: the item in row r reports r.
        for (size_t r = 0; r < rows.size(); ++r)
            ASSERT_EQ(Send(WM_TREELIST_GETITEMROW, 0, LPARAM(rows[r])), LRESULT(r));
        std::vector<HTREEITEM> pre;
        ref.Preorder(0, pre);
        // TVGN_NEXTITEM visits collapsed branches as well, so the walk is compared with the
        // preorder and not with the rows. It has to reach 0 exactly when the model's list ends.
        HTREEITEM walk = ctrl->GetNextItem(TVI_ROOT, TVGN_NEXTITEM);
        for (HTREEITEM h : pre) {
            ASSERT_EQ(walk, h);
            walk = ctrl->GetNextItem(walk, TVGN_NEXTITEM);
            const auto &sib = ref.children[ref.parent[h]];
            const size_t k = size_t(std::find(sib.begin(), sib.end(), h) - sib.begin());
            ASSERT_EQ(ctrl->GetNextItem(h, TVGN_NEXT), k + 1 < sib.size() ? sib[k + 1] : 0u);
            ASSERT_EQ(ctrl->GetNextItem(h, TVGN_PREVIOUS), k > 0 ? sib[k - 1] : 0u);
            ASSERT_EQ(ctrl->GetNextItem(h, TVGN_PARENT), ref.parent[h]);
            const auto &kids = ref.children[h];
            ASSERT_EQ(ctrl->GetNextItem(h, TVGN_CHILD), kids.empty() ? 0u : kids.front());
            ASSERT_EQ(ctrl->GetNextItem(h, TVGN_LASTCHILD), kids.empty() ? 0u : kids.back());
            if (!ref.expanded[h]) {
                // A row of 0 marks an item outside the row list. A collapsed item that has a row
                // must not have its first child in the list as well.
                ASSERT_FALSE(St().items[h]->row != 0 && !kids.empty() && St().items[kids.front()]->row != 0);
            }
        }
        ASSERT_EQ(walk, 0u);
        // Deleting and collapsing shorten the list, and the first shown row has to be pulled back
        // with it.
        ASSERT_LE(St().topRow, TL_MaxTopRow(St()));
    }
}
