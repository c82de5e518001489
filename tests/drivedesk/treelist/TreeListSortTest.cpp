// Sorting children by text, by a comparison of params and by the control's
// own comparison, with parents and comparisons that misbehave.
#include "TreeListInputFixture.h"

namespace {

// Checks in what order the control leaves sibling items after SortChildren, SortChildrenCB and
// SortChildrenEx, and what these calls return. Each test fills a list through the fixture, sorts
// it, then walks the sibling links or reads the rows to compare them with the expected order. The
// comparisons are plain functions, so those that need state take it from g_Calls and g_Ctrl, which
// a test has to set before it sorts.
std::vector<std::u16string> TextsOf(TreeListTest *, CTreeListCtrl &c, HTREEITEM parentItem)
{
    std::vector<std::u16string> out;
    for (HTREEITEM h = c.GetChildItem(parentItem); h; h = c.GetNextSiblingItem(h))
        out.emplace_back(c.GetItemText(h, 0));
    return out;
}

int ByParam(LPARAM a, LPARAM b, LPARAM descending)
{
    // Compares instead of subtracting: a difference of two LPARAMs cut down to int could lose its
    // sign. Equal params give 0 in both directions.
    const int r = a < b ? -1 : a > b ? 1 : 0;
    return descending ? -r : r;
}

// Null except while InsertingFromAComparisonFails sorts; when null, InsertingCompare only
// compares.
CTreeListCtrl *g_Ctrl = nullptr;
int g_Calls = 0;

int Inconsistent(LPARAM a, LPARAM b, LPARAM)
{
    // Contradicts itself: the answer depends on how often it was asked.
    ++g_Calls;
    // For a = 1 and b = 2 the first call gives 14 % 3 - 1 = 1 and the second 15 % 3 - 1 = -1.
    // Params must not be negative, or the result could leave -1..1.
    return ((a * 7 + b * 3 + g_Calls) % 3) - 1;
}

int InsertingCompare(LPARAM a, LPARAM b, LPARAM)
{
    // A comparison that tries to change the list it is sorting.
    if (g_Ctrl && !g_Calls++) {
        // The post-increment lets only the first comparison get here; a refused insertion returns
        // a null handle.
        EXPECT_EQ(g_Ctrl->InsertItem(u"intruder"), HTREEITEM(0));
    }
    return a < b ? -1 : a > b ? 1 : 0;
}

int ByHandle(HWND, HTREEITEM a, HTREEITEM b, LPARAM, LPARAM, LPARAM)
{
    return a < b ? -1 : a > b ? 1 : 0;
}

} // namespace

class TreeListSortTest : public TreeListInputTest {};

TEST_F(TreeListSortTest, TextSortIgnoresCase)
{
    auto &c = Make();
    Fill({u"b", u"A", u"c"});
    EXPECT_EQ(c.SortChildren(TVI_ROOT), TRUE);
    EXPECT_EQ(TextsOf(this, c, TVI_ROOT), (std::vector<std::u16string>{u"A", u"b", u"c"}));
    // The row list has to follow the new order too, not just the sibling links.
    EXPECT_EQ(Text(ctrl->GetRowItem(0)), u"A");
}

TEST_F(TreeListSortTest, NothingToSortAndBadParents)
{
    auto &c = Make();
    // An empty root counts as sorted, and so does an item without children below; only an unknown
    // handle or a null structure fails.
    EXPECT_EQ(c.SortChildren(TVI_ROOT), TRUE);
    HTREEITEM a = Add(u"a");
    EXPECT_EQ(c.SortChildren(a), TRUE);
    EXPECT_EQ(c.SortChildren(HTREEITEM(999)), FALSE);
    EXPECT_EQ(c.SortChildrenCB(nullptr), FALSE);
}

TEST_F(TreeListSortTest, OnlyChildGetsItsChildrenSortedWithoutRecursion)
{
    auto &c = Make();
    HTREEITEM top = Add(u"top");
    HTREEITEM mid = Add(u"mid", top);
    Add(u"z", mid);
    Add(u"y", mid);
    HTREEITEM deep = Add(u"x", mid);
    Add(u"2", deep);
    Add(u"1", deep);
    // One child leaves nothing to order under top, yet the call sorts the children of mid: z, y, x
    // become x, y, z.
    EXPECT_EQ(c.SortChildren(top, FALSE), TRUE);
    EXPECT_EQ(TextsOf(this, c, mid), (std::vector<std::u16string>{u"x", u"y", u"z"}));
    // Not recursive: the children of x keep their order.
    EXPECT_EQ(TextsOf(this, c, deep), (std::vector<std::u16string>{u"2", u"1"}));
    EXPECT_EQ(c.SortChildren(top, TRUE), TRUE);
    EXPECT_EQ(TextsOf(this, c, deep), (std::vector<std::u16string>{u"1", u"2"}));
}

TEST_F(TreeListSortTest, SortingACollapsedParentLeavesTheRows)
{
    auto &c = Make();
    HTREEITEM p = Add(u"p");
    HTREEITEM b = Add(u"b", p);
    HTREEITEM a = Add(u"a", p);
    EXPECT_EQ(c.GetRowCount(), 1u);
    c.SortChildren(p);
    // The links change at once, although neither child has a row while p is collapsed.
    EXPECT_EQ(c.GetChildItem(p), a);
    EXPECT_EQ(c.GetNextSiblingItem(a), b);
    EXPECT_EQ(c.GetRowCount(), 1u);
    c.Expand(p, TVE_EXPAND);
    EXPECT_EQ(Rows(), (std::vector<HTREEITEM>{p, a, b}));
    TVSORTEX sort{p, ByHandle, 0};
    // Now p is expanded, so the sort must move visible rows. The expected order relies on b, added
    // first, having the smaller handle.
    EXPECT_EQ(c.SortChildrenEx(&sort), TRUE);
    EXPECT_EQ(Rows(), (std::vector<HTREEITEM>{p, b, a}));
}

TEST_F(TreeListSortTest, CallbackSortByParamsBothWays)
{
    auto &c = Make();
    const int values[] = {5, 3, 9, 1, 7};
    // All texts are equal, so only the param can decide the order.
    for (int v : values)
        c.InsertItem(TVIF_TEXT | TVIF_PARAM, u"x", 0, 0, 0, 0, LPARAM(v), TVI_ROOT, TVI_LAST);
    for (LPARAM descending : {LPARAM(0), LPARAM(1)}) {
        TVSORTCB sort{TVI_ROOT, ByParam, descending};
        EXPECT_EQ(c.SortChildrenCB(&sort), TRUE);
        std::vector<LPARAM> got;
        for (HTREEITEM h = c.GetRootItem(); h; h = c.GetNextSiblingItem(h))
            got.push_back(c.GetItemData(h));
        std::vector<LPARAM> want{1, 3, 5, 7, 9};
        if (descending)
            std::reverse(want.begin(), want.end());
        EXPECT_EQ(got, want);
    }
}

TEST_F(TreeListSortTest, InconsistentComparisonKeepsEveryItem)
{
    auto &c = Make();
    // The params 0 to 299 are unique and serve below as indexes into seen.
    for (int k = 0; k < 300; ++k)
        c.InsertItem(TVIF_TEXT | TVIF_PARAM, u"x", 0, 0, 0, 0, LPARAM(k), TVI_ROOT, TVI_LAST);
    g_Calls = 0;
    TVSORTCB sort{TVI_ROOT, Inconsistent, 0};
    EXPECT_EQ(c.SortChildrenCB(&sort), TRUE);
    std::vector<int> seen(300, 0);
    size_t n = 0;
    HTREEITEM prev = 0;
    // prev takes the old h before h moves on, so each back link is checked against the item just
    // visited.
    for (HTREEITEM h = c.GetRootItem(); h; prev = h, h = c.GetNextSiblingItem(h), ++n) {
        ++seen[size_t(c.GetItemData(h))];
        EXPECT_EQ(c.GetPrevSiblingItem(h), prev);
    }
    EXPECT_EQ(n, 300u);
    // Together with n this proves that no item was lost or linked twice.
    EXPECT_EQ(std::count(seen.begin(), seen.end(), 1), 300);
    EXPECT_EQ(c.GetRowCount(), 300u);
}

TEST_F(TreeListSortTest, InsertingFromAComparisonFails)
{
    auto &c = Make();
    for (int k : {3, 1, 2})
        c.InsertItem(TVIF_TEXT | TVIF_PARAM, u"x", 0, 0, 0, 0, LPARAM(k), TVI_ROOT, TVI_LAST);
    g_Ctrl = &c;
    // Must be 0, because InsertingCompare tries its insertion only on the first call.
    g_Calls = 0;
    TVSORTCB sort{TVI_ROOT, InsertingCompare, 0};
    EXPECT_EQ(c.SortChildrenCB(&sort), TRUE);
    g_Ctrl = nullptr;
    EXPECT_EQ(c.GetCount(), 3u);
    EXPECT_EQ(c.GetItemData(c.GetRootItem()), 1);
}

TEST_F(TreeListSortTest, ParentTextsAreAskedAndMayChangeOtherTextsMeanwhile)
{
    auto &c = Make();
    // This item has no text of its own; the control asks the parent with TVN_GETDISPINFOW.
    HTREEITEM cb = c.InsertItem(LPSTR_TEXTCALLBACKW);
    HTREEITEM m = Add(u"m");
    HTREEITEM a = Add(u"a");
    int asked = 0;
    parent->onNotify = [&](NMHDR *h) -> LRESULT {
        if (h->code != TVN_GETDISPINFOW)
            return 0;
        auto *d = reinterpret_cast<NMTVDISPINFOW *>(h);
        ++asked;
        // Rewriting the other texts while the sort runs changes nothing of it.
        ctrl->SetItemText(m, 0, std::u16string(200, u'z').c_str());
        ctrl->SetItemText(a, 0, u"");
        std::u16string t = u"k";
        std::copy(t.begin(), t.end(), d->item.pszText);
        d->item.pszText[t.size()] = 0;
        return 0;
    };
    EXPECT_EQ(c.SortChildren(TVI_ROOT), TRUE);
    // The handler refers to locals of this test, so it is removed before they go.
    parent->onNotify = nullptr;
    EXPECT_GT(asked, 0);
    // The callback item answers k, so the order is a, k, m.
    EXPECT_EQ(c.GetRootItem(), a);
    EXPECT_EQ(c.GetNextSiblingItem(a), cb);
    EXPECT_EQ(c.GetNextSiblingItem(cb), m);
}

TEST_F(TreeListSortTest, ShowSelAlwaysKeepsTheCaretInView)
{
    auto &c = Make(TVS_SHOWSELALWAYS, 200, 100);
    std::vector<HTREEITEM> items;
    // Only the selected first item sorts last, so it moves from row 0 to row 39, out of a window
    // 100 pixels high.
    for (int k = 0; k < 40; ++k)
        items.push_back(Add(k == 0 ? u"zzz" : u"a"));
    c.SelectItem(items[0]);
    c.SortChildren(TVI_ROOT);
    EXPECT_EQ(c.GetItemRow(items[0]), 39);
    // The sum is the first row below the page; at least 40 means that row 39 is on it.
    EXPECT_GE(int(St().topRow) + int(St().rowsPerPage), 40);
}
