// The tree: child lists of nodes, cells of the further columns, the list of
// shown rows, and the item operations of the tree-view messages.
#include "CTreeListWnd.h"
#include "TreeListState.h"

#include <QChar>

#include <algorithm>
#include <cstring>

namespace {

// Handed out by GetTreeItem as the text pointer of a cell without text. It is not const because
// pszText points to writable characters.
char16_t g_EmptyText[1] = {0};

// The text (cut to TL_MAX_TEXT) into the item's or cell's own copy, in the
// buffer it has when that is large enough.
void CopyText(std::u16string &to, const char16_t *text)
{
    // The limit is tested before text[n] is read, so no more than TL_MAX_TEXT characters are
    // looked at and a longer string is cut there. A null text gives an empty copy.
    size_t n = 0;
    while (text && n < TL_MAX_TEXT && text[n])
        ++n;
    to.assign(text ? text : u"", n);
}

// Compares lower-cased UTF-16 units one by one, without locale rules, and returns -1, 0 or 1. The
// terminator takes part as the smallest unit, so "ab" sorts before "abc". Neither pointer may be
// null.
int CompareNoCase(const char16_t *a, const char16_t *b)
{
    for (;; ++a, ++b) {
        const char16_t ca = char16_t(QChar(*a).toLower().unicode());
        const char16_t cb = char16_t(QChar(*b).toLower().unicode());
        if (ca != cb)
            return ca < cb ? -1 : 1;
        if (!ca)
            return 0;
    }
}

// Items and cells are indexed by handle, so they need newMax + 1 slots with slot 0 unused; rows
// are indexed by position and need newMax. Column 0 has no cell table because its data lives in
// the node. Resizing moves the owning pointers and not the nodes, so node pointers held by a
// caller stay valid.
void GrowTables(TreeListState &st, std::uint32_t newMax)
{
    st.items.resize(size_t(newMax) + 1);
    st.rows.resize(newMax);
    for (std::uint32_t c = 1; c < st.columnCount; ++c)
        st.cells[c].resize(size_t(newMax) + 1);
    st.maxHandle = newMax;
}

// cchTextMax counts the terminator: with room for 4, "hello" is returned as "hel". A null buffer,
// the callback marker or a size of zero or less leaves the record untouched.
void CopyOut(const std::u16string &text, TreeListItemEx *rec)
{
    if (!rec->pszText || rec->pszText == LPSTR_TEXTCALLBACKW || rec->cchTextMax <= 0)
        return;
    const size_t room = size_t(rec->cchTextMax);
    const size_t n = std::min(text.size(), room - 1);
    std::memcpy(rec->pszText, text.data(), n * sizeof(char16_t));
    rec->pszText[n] = 0;
}

// The state image index sits in the bits from 12 up, so 0x2000 gives image 2. Image 2 means
// checked by default, image 1 with TREELIST_EX_CHECKZERO.
bool IsChecked(const TreeListState &st, UINT state)
{
    const UINT img = (state & TVIS_STATEIMAGEMASK) >> 12;
    return (st.exStyle & TREELIST_EX_CHECKZERO) ? img == 1 : img == 2;
}

void RedrawItemCell(TreeListState &st, std::uint32_t item, std::uint32_t column)
{
    InvalidateCell(st, item, column);
}

} // namespace

// The common test for a handle: null for 0, for a number beyond the table, for a free slot, and
// for every handle once the control is being torn down. Code here looks a node up again after
// calls that can reach the parent window, since its handlers may delete items; a node pointer kept
// across such a call may dangle.
TreeListNode *TL_Node(TreeListState &st, std::uint64_t handle)
{
    const std::uint32_t h = TL_Handle(handle);
    if (st.destroyed || st.dying || h == 0 || h > st.maxHandle || h >= st.items.size())
        return nullptr;
    return st.items[h].get();
}

// A pure lookup that creates nothing. Null can mean a bad item or column, but also a valid cell
// that has not been made yet; column 0 gives null because it is stored in the node.
TreeListCell *TL_Cell(TreeListState &st, std::uint32_t item, std::uint32_t column)
{
    if (column == 0 || column >= st.columnCount || item == 0 || item > st.maxHandle ||
        item >= st.cells[column].size())
        return nullptr;
    return st.cells[column][item].get();
}

// Creates the cell on first use, so untouched cells cost one empty pointer. A new cell copies two
// state bits from the item as they are at this moment. The result is null for a missing item,
// column 0 or a column that does not exist.
TreeListCell *TL_MakeCell(TreeListState &st, std::uint32_t item, std::uint32_t column)
{
    TreeListNode *n = TL_Node(st, item);
    if (!n || column == 0 || column >= st.columnCount)
        return nullptr;
    auto &slot = st.cells[column][item];
    if (!slot) {
        slot = std::make_unique<TreeListCell>();
        slot->state = n->state & 0x11;
    }
    return slot.get();
}

// Goes to the first child, else climbs until an ancestor has a next sibling. If A holds B and C,
// and B holds D, the step from D climbs to B and returns C. From C with `top` A the climb reaches
// A and ends with 0, which keeps a walk inside the subtree; `top` 0 walks on to the end of the
// tree.
std::uint32_t TL_NextPreorder(TreeListState &st, std::uint32_t item, std::uint32_t top)
{
    TreeListNode *n = TL_Node(st, item);
    if (!n)
        return 0;
    if (n->firstChild)
        return n->firstChild;
    for (std::uint32_t h = item; h && h != top;) {
        TreeListNode *x = TL_Node(st, h);
        if (!x)
            return 0;
        if (x->nextSibling)
            return x->nextSibling;
        h = x->parent;
    }
    return 0;
}

// Lays out the rows again from the row of `start` to the end; rows above it are kept. The caller
// therefore passes an item whose own row is still right, such as the previous sibling or parent of
// a change. An item that is not shown, or 0, means a rebuild from the first root. Node rows count
// from 1 with 0 for hidden, while st.rows counts from 0.
void RebuildRows(TreeListState &st, std::uint32_t start)
{
    const std::uint32_t oldCount = st.rowCount;
    std::uint32_t pos = 0;
    TreeListNode *s = TL_Node(st, start);
    std::vector<std::uint32_t> old;
    if (s && s->row && s->row - 1 < st.rowCount) {
        pos = s->row - 1;
    } else {
        start = st.firstRoot;
        pos = 0;
    }
    // The old tail serves twice: its items are marked hidden first, so those the walk no longer
    // reaches stay at 0, and it is compared below to find the first row that changed. Handles of
    // items deleted meanwhile are skipped by the lookup.
    old.assign(st.rows.begin() + pos, st.rows.begin() + std::min<size_t>(st.rowCount, st.rows.size()));
    for (std::uint32_t h : old)
        if (TreeListNode *n = TL_Node(st, h))
            n->row = 0;
    const std::uint32_t base = pos;
    long long firstChanged = -1;
    for (std::uint32_t h = TL_Node(st, start) ? start : 0; h && pos < st.rows.size();) {
        TreeListNode *n = TL_Node(st, h);
        if (!n)
            break;
        const size_t k = pos - base;
        // With an old tail of 5, 6, 7 starting at row 2 and a new order of 5, 9, 6, the first
        // difference is at row 3, so row 2 need not be repainted.
        if (firstChanged < 0 && (k >= old.size() || old[k] != h))
            firstChanged = pos;
        st.rows[pos] = h;
        n->row = ++pos;
        if ((n->state & TVIS_EXPANDED) && n->firstChild) {
            h = n->firstChild;
            continue;
        }
        std::uint32_t next = 0;
        // A collapsed or childless item is followed by its next sibling, or by that of the nearest
        // ancestor having one. The climb does not stop at `start`, because the rows below its
        // subtree move as well.
        for (std::uint32_t x = h; x;) {
            TreeListNode *xn = TL_Node(st, x);
            if (!xn)
                break;
            if (xn->nextSibling) {
                next = xn->nextSibling;
                break;
            }
            x = xn->parent;
        }
        h = next;
    }
    for (std::uint32_t k = pos; k < std::min<size_t>(oldCount, st.rows.size()); ++k)
        st.rows[k] = 0;
    // Reached when the rows that remain all match but the list became shorter. Going from 10 rows
    // to 7 repaints from row 7, which clears the three that vanished.
    if (firstChanged < 0 && pos != oldCount)
        firstChanged = std::min(pos, oldCount);
    st.rowCount = pos;
    if (!st.firstRoot) {
        TL_InvalidateAll(st);
    } else if (firstChanged >= 0) {
        // With a header of 20 pixels, rows of 16, top row 5 and first change at row 8, painting
        // starts at 20 + 3 * 16 = 68. A change above the view would give a position inside or
        // above the header and is raised to the header's lower edge.
        const int top = std::max<long long>(st.headerHeight,
                                            st.headerHeight + (firstChanged - (long long)st.topRow) * st.rowHeight);
        TL_InvalidateRect(st, QRect(0, top, std::max(1, st.clientWidth), std::max(1, st.clientHeight - top)));
    }
    // A shorter list can leave the top row beyond the last possible one, so it is pulled back
    // before the scroll bar is updated.
    if (st.topRow > TL_MaxTopRow(st))
        TL_SetTopRow(st, TL_MaxTopRow(st));
    if (st.rowCount != oldCount)
        UpdateVScroll(st);
}

// Inserts an item under a parent at the place TVINSERTSTRUCTW names (first,
// last, sorted, after or before an item); its handle, or 0 when refused.
std::uint32_t InsertTreeItem(TreeListState &st, const TVINSERTSTRUCTW *ins)
{
    // `busy` is raised while a sorted insertion compares, `deleting` while DeleteTreeItem runs.
    // Handlers called from either therefore cannot insert items into lists that are being walked.
    if (!ins || st.busy || st.deleting || st.destroyed || st.dying)
        return 0;
    std::uint32_t parent = TL_Handle(ins->hParent);
    const std::uint32_t after = TL_Handle(ins->hInsertAfter);
    const TreeListItemEx &it = ins->item;

    // For these two places hParent names the reference item rather than the parent, so it must
    // exist. The true parent is taken from it further down.
    if (after == TL_Handle(TVI_AFTER) || after == TL_Handle(TVI_BEFORE)) {
        if (!TL_Node(st, parent))
            return 0;
    } else if (parent == TL_ROOT) {
        parent = 0;
    } else if (parent > st.maxHandle) {
        return 0;
    } else if (parent && !TL_Node(st, parent)) {
        return 0;
    }
    // TVI_ROOT as the insertion place puts the item at the top level whatever hParent says.
    if (after == TL_Handle(TVI_ROOT))
        parent = 0;

    // Owned locally until it is linked at the end, so a refusal on the way frees it and there are
    // no links to undo.
    auto node = std::make_unique<TreeListNode>();
    // Without a state from the caller, a check-box item starts with image 1, which is unchecked.
    // With TREELIST_EX_CHECKZERO image 1 would mean checked, so the item starts without an image.
    if (it.mask & TVIF_STATE)
        node->state = it.state & it.stateMask;
    else if ((st.style & TVS_CHECKBOXES) && !(st.exStyle & TREELIST_EX_CHECKZERO))
        node->state = INDEXTOSTATEIMAGEMASK(1);
    if (it.mask & TVIF_PARAM)
        node->param = it.lParam;
    if (it.mask & TVIF_IMAGE) {
        node->image = it.iImage;
        if (it.iImage == -1)
            node->callbacks |= TLC_IMAGE;
    }
    if (it.mask & TVIF_SELECTEDIMAGE) {
        node->selectedImage = it.iSelectedImage;
        if (it.iSelectedImage == -1)
            node->callbacks |= TLC_SELECTED_IMAGE;
    }
    // 1 gives a button even without children, and -1 leaves the answer to the parent. 0 sets
    // neither flag, so adding a child later does not bring up a button by itself. Other values, or
    // a missing TVIF_CHILDREN, tie the button to the child list.
    if (it.mask & TVIF_CHILDREN) {
        if (it.cChildren == -1)
            node->callbacks |= TLC_CHILDREN;
        else if (it.cChildren == 1)
            node->flags |= TLF_HAS_BUTTON;
        else if (it.cChildren != 0)
            node->flags |= TLF_CHILDREN_FOLLOW_LIST;
    } else {
        node->flags |= TLF_CHILDREN_FOLLOW_LIST;
    }
    if (st.style & TVS_SINGLEEXPAND)
        node->state &= ~TVIS_EXPANDED;
    if (it.mask & TVIF_TEXT) {
        if (it.pszText == LPSTR_TEXTCALLBACKW)
            node->callbacks |= TLC_TEXT;
        else
            CopyText(node->text, it.pszText);
    }

    // Where it goes: after `prev` among the children of `parent` (0 = first).
    auto firstOf = [&](std::uint32_t p) { return p ? TL_Node(st, p)->firstChild : st.firstRoot; };
    auto lastOf = [&](std::uint32_t p) { return p ? TL_Node(st, p)->lastChild : st.lastRoot; };
    std::uint32_t prev = 0;
    if (after == TL_Handle(TVI_FIRST)) {
        prev = 0;
    } else if (after == TL_Handle(TVI_LAST) || after == TL_Handle(TVI_ROOT)) {
        prev = lastOf(parent);
    } else if (after == TL_Handle(TVI_SORT) || after == TL_Handle(TVI_SORTEX)) {
        std::vector<std::uint32_t> kids;
        for (std::uint32_t h = firstOf(parent); h; h = TL_Node(st, h)->nextSibling)
            kids.push_back(h);
        // For an item with callback text this is empty, so it is compared as an empty string; it
        // has no handle yet under which the parent could be asked.
        const std::u16string newText = node->text;
        // For TVI_SORTEX the hItem field carries the compare function, and a null one refuses the
        // insertion.
        auto sortFn = reinterpret_cast<PFNTVSORTEX>(it.hItem);
        if (after == TL_Handle(TVI_SORTEX) && !sortFn)
            return 0;
        // A binary search, which relies on the siblings being in order already. With TVI_SORT an
        // equal text moves `hi`, so the new item lands before its equals: inserting "d" into b, d,
        // f ends with lo = 1 and makes b the previous sibling.
        size_t lo = 0, hi = kids.size();
        // The comparisons can run parent code. While this is set, insertions and deletions are
        // refused, which keeps the handles in `kids` and their order valid.
        st.busy = 1;
        while (lo < hi) {
            const size_t mid = (lo + hi) / 2;
            TreeListNode *k = TL_Node(st, kids[mid]);
            if (!k)
                break;
            const char16_t *kt = k->text.c_str();
            if (k->callbacks & TLC_TEXT) {
                kt = u"";
                AskItemCallback(st, kids[mid], TVIF_TEXT, nullptr, 0, &kt);
                // The parent has just run, so the node is looked up again before its param is
                // used.
                k = TL_Node(st, kids[mid]);
                if (!k)
                    break;
            }
            int cmp;
            if (after == TL_Handle(TVI_SORT))
                cmp = CompareNoCase(newText.c_str(), kt);
            else
                cmp = sortFn(st.hwnd, kids[mid], kt, newText.c_str(), k->param, node->param);
            if (cmp <= 0)
                hi = mid;
            else
                lo = mid + 1;
        }
        st.busy = 0;
        if (st.destroyed)
            return 0;
        prev = lo > 0 ? kids[lo - 1] : 0;
    } else if (after == TL_Handle(TVI_AFTER) || after == TL_Handle(TVI_BEFORE)) {
        // `parent` still holds the reference item here and is now replaced by that item's real
        // parent. Before a first child, prevSibling is 0, which the linking below takes as the
        // first place.
        TreeListNode *ref = TL_Node(st, parent);
        const std::uint32_t refHandle = parent;
        parent = ref->parent;
        prev = after == TL_Handle(TVI_AFTER) ? refHandle : ref->prevSibling;
    } else if ((after & 0xFFF00000u) == 0xFFE00000u) {
        // The low 20 bits are a position among the children: 0xFFE00002 steps over two of them and
        // makes the item the third. A position past the end stops at the last child, so the item
        // is appended.
        std::uint32_t k = after & 0xFFFFF;
        prev = 0;
        for (std::uint32_t h = firstOf(parent); h && k > 0; h = TL_Node(st, h)->nextSibling, --k)
            prev = h;
    } else if (TreeListNode *a = TL_Node(st, after); a && a->parent == parent) {
        prev = after;
    } else {
        prev = lastOf(parent);
    }

    // Guarantees at least one free slot for the search below, since itemCount equals the number of
    // used slots. The table grows by half plus 64, from 100 to 214 for example.
    if (st.itemCount + 1 > st.maxHandle)
        GrowTables(st, st.maxHandle + st.maxHandle / 2 + 64);
    std::uint32_t h = 0;
    // The search starts behind the handle given out last and wraps round to 1 when nothing is free
    // above it. After handle 7 the next is 8 even if 3 is free, which delays the reuse of a
    // deleted item's number. 0 is not given out, as it means no item.
    for (std::uint32_t k = st.lastHandle + 1; k <= st.maxHandle; ++k)
        if (!st.items[k]) {
            h = k;
            break;
        }
    if (!h)
        for (std::uint32_t k = 1; k <= st.lastHandle && k <= st.maxHandle; ++k)
            if (!st.items[k]) {
                h = k;
                break;
            }
    if (!h)
        return 0;
    st.lastHandle = h;
    if (st.userDataSize) {
        node->userData = std::make_unique<std::uint8_t[]>(st.userDataSize);
        std::memset(node->userData.get(), 0, st.userDataSize);
    }

    bool parentHadChild = true;
    bool parentExpanded = true;
    if (parent) {
        TreeListNode *p = TL_Node(st, parent);
        node->parent = parent;
        node->level = p->level + 1;
        if (p->flags & TLF_CHILDREN_FOLLOW_LIST)
            p->flags |= TLF_HAS_BUTTON;
        // Must be read before the linking, which makes firstChild nonzero.
        parentHadChild = p->firstChild != 0;
        parentExpanded = (p->state & TVIS_EXPANDED) != 0;
    }
    // The bit is taken out and applied by SelectTreeItem at the end, when the item is linked and
    // can be found by its handle.
    const bool select = (node->state & TVIS_SELECTED) != 0;
    node->state &= ~TVIS_SELECTED;

    // Link it in.
    std::uint32_t &first = parent ? TL_Node(st, parent)->firstChild : st.firstRoot;
    // These refer to the list ends in the parent node or, at the top level, in the state, so one
    // piece of linking code serves both. In an empty list both neighbours are 0, and `first` and
    // `last` both become the new handle.
    std::uint32_t &last = parent ? TL_Node(st, parent)->lastChild : st.lastRoot;
    node->prevSibling = prev;
    node->nextSibling = prev ? TL_Node(st, prev)->nextSibling : first;
    if (prev)
        TL_Node(st, prev)->nextSibling = h;
    else
        first = h;
    if (node->nextSibling)
        st.items[node->nextSibling]->prevSibling = h;
    else
        last = h;
    st.items[h] = std::move(node);
    ++st.itemCount;

    // A further child of a collapsed parent is not shown, so the rows stay as they are. Otherwise
    // the rebuild starts at the previous sibling if that is shown, else at the parent; when both
    // are hidden below the top level, nothing is rebuilt.
    if (!parent || !parentHadChild || parentExpanded) {
        TreeListNode *n = TL_Node(st, h);
        TreeListNode *pv = TL_Node(st, n->prevSibling);
        TreeListNode *pa = TL_Node(st, n->parent);
        if (pv && pv->row)
            RebuildRows(st, n->prevSibling);
        else if (pa && pa->row)
            RebuildRows(st, n->parent);
        else if (!parent)
            RebuildRows(st, 0);
    }
    if (select)
        SelectTreeItem(st, h, 0, 0);
    return h;
}

// Deletes an item and its subtree with their notifications (mode 0 inside a
// larger deletion, 1 the item, 2 only its children; 0 or TVI_ROOT: all); 1 done.
int DeleteTreeItem(TreeListState &st, std::uint64_t handle, int mode)
{
    if (st.busy || st.destroyed || st.dying)
        return 0;
    const std::uint32_t item = TL_Handle(handle);
    // A counter and not a flag, because the deletion calls itself for children. The destructor
    // lowers it on each return path, and InsertTreeItem refuses while it is nonzero.
    struct Guard {
        TreeListState &s;
        explicit Guard(TreeListState &x) : s(x) { ++s.deleting; }
        ~Guard() { --s.deleting; }
    } guard(st);

    if (item == 0 || item == TL_ROOT) {
        if (!st.firstRoot)
            return 0;
        // Roots are deleted from the last to the first in mode 0, which leaves out the row rebuild
        // per item; the rows are cleared in one go afterwards.
        while (st.lastRoot) {
            const std::uint32_t h = st.lastRoot;
            DeleteTreeItem(st, h, 0);
            // A root that is still there and still last was refused, so going on would repeat the
            // same call endlessly.
            if (st.destroyed || (TL_Node(st, h) && st.lastRoot == h))
                break;
        }
        if (st.destroyed)
            return 1;
        for (std::uint32_t k = 0; k < std::min<size_t>(st.rowCount, st.rows.size()); ++k)
            st.rows[k] = 0;
        st.rowCount = 0;
        st.topRow = 0;
        UpdateVScroll(st);
        InvalidateRows(st);
        return 1;
    }
    TreeListNode *n = TL_Node(st, item);
    if (!n)
        return 0;
    // Looks the item up for each round, because a child's notifications may lead the parent to
    // delete the item itself.
    auto deleteChildren = [&]() {
        for (;;) {
            TreeListNode *x = TL_Node(st, item);
            if (!x || !x->lastChild)
                return;
            const std::uint32_t c = x->lastChild;
            DeleteTreeItem(st, c, 0);
            x = TL_Node(st, item);
            if (x && x->lastChild == c && TL_Node(st, c))
                return; // refused; do not loop forever
        }
    };
    if (mode == 2) {
        if (!n->firstChild)
            return 0;
        deleteChildren();
        n = TL_Node(st, item);
        // The item stays, so its own row is a valid start for the rebuild and the rows of its
        // former subtree drop out.
        if (n && n->row)
            RebuildRows(st, item);
        return 1;
    }
    // A parent that deletes the item again from inside its own deletion
    // notifications finishes the deletion without a second round of them.
    const bool nested = n->deleting != 0;
    n->deleting = 1;
    deleteChildren();
    // If a handler completed the deletion of this item while its children went, the node is gone
    // and there is nothing left to do.
    n = TL_Node(st, item);
    if (!n)
        return 0;
    const bool isCaret = st.caretItem == item;
    // The caret is cleared before TVN_SELCHANGEDW is sent, so a handler that asks for it gets 0
    // and not the item about to vanish. The item itself is still in the tree, which lets the
    // notification describe it.
    if (isCaret) {
        st.caretItem = 0;
        st.caretColumn = 0;
    }
    if (!nested && isCaret) {
        NMTREEVIEWW nm{};
        nm.hdr.code = TVN_SELCHANGEDW;
        TL_FillItem(st, nm.itemOld, item, 0, 0x801C);
        nm.itemOld.state &= ~TVIS_SELECTED;
        SendTreeListNotify(st, &nm.hdr);
        if (!TL_Node(st, item))
            return 0;
    }
    if (!nested) {
        NMTREEVIEWW nm{};
        nm.hdr.code = TVN_DELETEITEMW;
        TL_FillNotifyItem(st, nm.itemOld, item);
        SendTreeListNotify(st, &nm.hdr);
    }
    // Both notifications are over, and either may have removed the item.
    n = TL_Node(st, item);
    if (!n)
        return 0;
    // Children inserted meanwhile are refused, but the parent may have
    // deleted neighbours: the links below are read only now.
    if (st.caretItem == item)
        st.caretItem = st.caretColumn = 0;
    // Handles are reused, so each remembered one has to be dropped before the slot is freed;
    // otherwise a later item with the same number would inherit the drop highlight, focus, anchor
    // or press.
    if (st.dropItem == item)
        st.dropItem = st.dropColumn = 0;
    if (st.insertMarkItem == item)
        st.insertMarkItem = 0;
    if (st.checkedItem == item)
        st.checkedItem = 0;
    if (st.focusItem == item)
        st.focusItem = st.focusColumn = 0;
    if (st.anchorItem == item) {
        st.anchorItem = 0;
        st.anchorValid = 0;
    }
    if (st.pressItem == item)
        st.pressItem = st.pressButton = 0;
    if (st.tipItem == item)
        TL_HideCellTip(st);
    // The edit fields are cleared before the editor is destroyed, so code reached from
    // DestroyEditor already finds no item being edited.
    if (st.editItem == item) {
        st.editItem = st.editColumn = 0;
        if (st.wnd)
            st.wnd->DestroyEditor();
    }

    // Read as late as possible and kept in locals, because the neighbours are rewired first and
    // the rebuild below still needs them once the node has left its slot.
    const std::uint32_t prev = n->prevSibling, next = n->nextSibling, parent = n->parent;
    const bool shown = n->row != 0;
    if (prev)
        st.items[prev]->nextSibling = next;
    else if (parent)
        st.items[parent]->firstChild = next;
    else
        st.firstRoot = next;
    if (next)
        st.items[next]->prevSibling = prev;
    else if (parent)
        st.items[parent]->lastChild = prev;
    else
        st.lastRoot = prev;
    // Losing the last child removes the button, including one that was set with a child count of
    // 1.
    if (parent && !st.items[parent]->firstChild)
        st.items[parent]->flags &= ~TLF_HAS_BUTTON;

    // Cells are stored by handle apart from the node. Left in place, they would show up as the
    // texts and colours of the next item given this number.
    for (std::uint32_t c = 1; c < st.columnCount; ++c)
        if (item < st.cells[c].size())
            st.cells[c][item].reset();
    const bool wasSelected = (n->state & TVIS_SELECTED) != 0;
    // From here on the slot is empty, so lookups fail and the handle counts as free. The node
    // itself lives until this function returns.
    std::unique_ptr<TreeListNode> gone = std::move(st.items[item]);
    --st.itemCount;
    if (wasSelected && st.selectedCount)
        --st.selectedCount;

    // Children deleted in mode 0 leave their handles in st.rows until the outer call gets here.
    // Deleting an item with 50 children thus rebuilds the rows once and not 51 times.
    if (mode == 1 && shown) {
        TreeListNode *pv = TL_Node(st, prev);
        TreeListNode *pa = TL_Node(st, parent);
        if (pv && pv->row)
            RebuildRows(st, prev);
        else if (pa && pa->row)
            RebuildRows(st, parent);
        else
            RebuildRows(st, 0);
    }
    const std::uint32_t maxTop = TL_MaxTopRow(st);
    if (st.topRow > maxTop)
        TL_SetTopRow(st, maxTop);
    return 1;
}

namespace {

// An image field and its callback bit: -1 asks the parent each time.
// True when the value changed.
bool SetImageField(int &field, std::uint8_t &callbacks, std::uint8_t callbackBit, int value)
{
    if (field == value)
        return false;
    field = value;
    if (value == -1)
        callbacks |= callbackBit;
    else
        callbacks &= ~callbackBit;
    return true;
}

// TVIF_STATE's follow-up on the selection: select, clear the caret or
// deselect one of several. `wasSelected` is the item's bit before the set.
void FollowSelectedBit(TreeListState &st, std::uint32_t item, std::uint32_t caretColumn, UINT value,
                       bool wasSelected)
{
    // The order matters when the bit is cleared: for the caret item the caret is removed through
    // SelectTreeItem, and the toggle is left for other selected items in multi-select mode. In the
    // remaining cases clearing does nothing.
    if (value & TVIS_SELECTED)
        SelectTreeItem(st, item, caretColumn, 0);
    else if (st.caretItem == item)
        SelectTreeItem(st, 0, 0, 0);
    else if ((st.exStyle & TREELIST_EX_MULTISELECT) && wasSelected)
        ToggleItemSelection(st, item, 0);
}

// The cell of a column >= 1; the item's own bits in the state mask
// (TL_ITEM_STATE_BITS) act on the item.
int SetTreeCell(TreeListState &st, const TreeListItemEx *rec, std::uint32_t item, std::uint32_t column)
{
    TreeListNode *n = TL_Node(st, item);
    if (column >= st.columnCount)
        return 0;
    const UINT mask = rec->mask;
    const bool haveImages = st.normalImages != nullptr;
    TreeListCell *c = TL_MakeCell(st, item, column);
    bool redraw = false;
    // The param belongs to the item, so setting it through a cell changes it for the whole row.
    if (mask & TVIF_PARAM)
        n->param = rec->lParam;
    if ((mask & TVIF_IMAGE) && SetImageField(c->image, c->callbacks, TLC_IMAGE, rec->iImage))
        redraw |= haveImages;
    if (mask & TVIF_TEXT) {
        if (rec->pszText == LPSTR_TEXTCALLBACKW) {
            c->text.clear();
            // Keeps "no text of its own" apart from an empty text; GetTreeItem returns a different
            // pointer for each.
            c->hasText = false;
            c->callbacks |= TLC_TEXT;
        } else {
            CopyText(c->text, rec->pszText);
            c->hasText = true;
            c->callbacks &= ~TLC_TEXT;
        }
        // The stored width belonged to the old text.
        c->textWidth = 0;
        redraw = true;
    }
    if (mask & TVIF_STATE) {
        const UINT m = rec->stateMask, v = rec->state;
        // The cell stores the bits outside TL_ITEM_STATE_BITS. `changed` then joins two sources:
        // cell bits that really flipped, and requested item bits that differ from the item's
        // present state. The latter are not written here; expansion and selection carry them out
        // below.
        const UINT own = m & ~TL_ITEM_STATE_BITS;
        const UINT old = c->state;
        c->state = (c->state & ~own) | (v & own);
        const UINT changed = (old ^ c->state) | ((m & TL_ITEM_STATE_BITS) & (v ^ n->state));
        if (changed && (haveImages || TL_ModeHasChecks(st.columns[column].editMode)))
            redraw = true;
        if (changed & TL_TEXT_WIDTH_STATE_BITS) {
            c->textWidth = 0;
            redraw = true;
        }
        // An expansion refused by the parent, or one during which the item vanished, ends the call
        // with 0 before the selection is touched.
        if ((changed & TVIS_EXPANDED) && n->firstChild) {
            const UINT action = (v & TVIS_EXPANDED) ? TVE_EXPAND : TVE_COLLAPSE;
            if (ExpandTreeItem(item, st, action) != 0)
                return 0;
        }
        if (changed & TVIS_SELECTED) {
            // Expanding sends notifications, so the selection bit is read from a freshly looked-up
            // node.
            const TreeListNode *now = TL_Node(st, item);
            FollowSelectedBit(st, item, (st.exStyle & TREELIST_EX_CELLSELECT) ? column : 0, v,
                              now && (now->state & TVIS_SELECTED));
        }
    }
    // Selecting or expanding may have deleted the item or its cell; repainting must not go ahead
    // then.
    if (!TL_Node(st, item) || !TL_Cell(st, item, column))
        return 0;
    if (redraw)
        RedrawItemCell(st, item, column);
    return 1;
}

// TVIF_CHILDREN of an item: -1 asks the parent, 0 no button, 1 a button,
// other values a button while it has children. True when anything changed.
bool SetItemChildren(TreeListNode *n, int children)
{
    // Flags are compared before and after, so setting the same value again reports no change and
    // causes no repaint.
    const std::uint8_t oldFlags = n->flags, oldCb = n->callbacks;
    if (children == -1) {
        n->callbacks |= TLC_CHILDREN;
        n->flags &= ~TLF_CHILDREN_FOLLOW_LIST;
    } else if (children == 0) {
        n->callbacks &= ~TLC_CHILDREN;
        n->flags &= ~TLF_HAS_BUTTON;
        // With this flag set, InsertTreeItem turns the button on again as soon as a child is
        // added.
        n->flags |= TLF_CHILDREN_FOLLOW_LIST;
    } else if (children == 1) {
        n->callbacks &= ~TLC_CHILDREN;
        n->flags &= ~TLF_CHILDREN_FOLLOW_LIST;
        n->flags |= TLF_HAS_BUTTON;
    } else {
        n->callbacks &= ~TLC_CHILDREN;
        n->flags |= TLF_CHILDREN_FOLLOW_LIST;
        if (n->firstChild)
            n->flags |= TLF_HAS_BUTTON;
        else
            n->flags &= ~TLF_HAS_BUTTON;
    }
    return oldFlags != n->flags || oldCb != n->callbacks;
}

// TVIF_STATE of an item: stores the plain bits, then lets selection and
// expansion go through their own operations. Returns 0 when the expansion
// was refused; `redraw` is raised when the row must be repainted.
int SetItemState(TreeListState &st, std::uint32_t item, UINT m, UINT v, bool &redraw)
{
    TreeListNode *n = TL_Node(st, item);
    // In this style the expansion bit is taken out of the mask, so a state change leaves it as it
    // was.
    if (st.style & TVS_SINGLEEXPAND)
        m &= ~TVIS_EXPANDED;
    const UINT old = n->state;
    // Bits outside the mask survive: 0x2000 with mask 0xF000 and value 0x1000 becomes 0x1000, and
    // `changed` is 0x3000.
    n->state = (old & ~m) | (v & m);
    const UINT changed = old ^ n->state;
    if ((changed & (TVIS_OVERLAYMASK | TVIS_CUT)) && st.normalImages)
        redraw = true;
    if (changed & TVIS_STATEIMAGEMASK) {
        if (st.stateImages)
            redraw = true;
        // checkedItem follows the item checked last and is emptied when that same item loses its
        // check; unchecking another item leaves it alone.
        if (IsChecked(st, n->state))
            st.checkedItem = item;
        else if (st.checkedItem == item)
            st.checkedItem = 0;
    }
    if (changed & TL_TEXT_WIDTH_STATE_BITS) {
        n->textWidth = 0;
        redraw = true;
    }
    // Without children there are no rows to show or hide, so the bit is just stored and no
    // expansion notification is sent.
    const bool expandChange = (changed & TVIS_EXPANDED) && n->firstChild;
    // Both bits go back to their old values before the operations run. ExpandTreeItem compares the
    // state before and after; if it found the bit already set, it would see no change and leave
    // the rows unrebuilt.
    if (changed & TVIS_SELECTED)
        n->state = (n->state & ~TVIS_SELECTED) | (old & TVIS_SELECTED);
    if (expandChange)
        n->state = (n->state & ~TVIS_EXPANDED) | (old & TVIS_EXPANDED);
    if (changed & TVIS_SELECTED)
        FollowSelectedBit(st, item, 0, v, (old & TVIS_SELECTED) != 0);
    // The selection change above may have reached the parent, so the item is checked before it is
    // expanded.
    if (expandChange && TL_Node(st, item)) {
        const UINT action = ((v & TVIS_EXPANDED) ? TVE_EXPAND : TVE_COLLAPSE) | (v & TVIS_EXPANDPARTIAL);
        if (ExpandTreeItem(item, st, action) != 0)
            return 0;
    }
    return 1;
}

} // namespace

int SetTreeItem(TreeListState &st, const TreeListItemEx *rec)
{
    const std::uint32_t item = TL_Handle(rec->hItem);
    TreeListNode *n = TL_Node(st, item);
    if (!n)
        return 0;
    const UINT mask = rec->mask;
    // With TVIF_COLUMN the cChildren field carries the column number and cannot also set the child
    // count. A negative number becomes a huge unsigned one, -1 turning into 4294967295, and is
    // refused as a column that does not exist.
    const std::uint32_t column = (mask & TVIF_COLUMN) ? std::uint32_t(rec->cChildren) : 0;
    if (column >= 1)
        return SetTreeCell(st, rec, item, column);

    const bool haveImages = st.normalImages != nullptr;
    bool redraw = false;
    if (mask & TVIF_PARAM)
        n->param = rec->lParam;
    // The selection decides which of the two images matters for painting, so changing the other
    // one does not ask for a repaint.
    const bool selected = (n->state & TVIS_SELECTED) != 0;
    if ((mask & TVIF_IMAGE) && SetImageField(n->image, n->callbacks, TLC_IMAGE, rec->iImage))
        redraw |= haveImages && !selected;
    if ((mask & TVIF_SELECTEDIMAGE) &&
        SetImageField(n->selectedImage, n->callbacks, TLC_SELECTED_IMAGE, rec->iSelectedImage))
        redraw |= haveImages && selected;
    if ((mask & TVIF_CHILDREN) && !(mask & TVIF_COLUMN))
        redraw |= SetItemChildren(n, rec->cChildren);
    if (mask & TVIF_TEXT) {
        if (rec->pszText == LPSTR_TEXTCALLBACKW) {
            n->text.clear();
            n->callbacks |= TLC_TEXT;
        } else {
            CopyText(n->text, rec->pszText);
            n->callbacks &= ~TLC_TEXT;
        }
        n->textWidth = 0;
        redraw = true;
    }
    // The state comes last because it can send notifications in which the item is deleted. `n` is
    // not used after this; the item is looked up by its handle.
    const int result = (mask & TVIF_STATE) ? SetItemState(st, item, rec->stateMask, rec->state, redraw) : 1;
    if (!TL_Node(st, item))
        return 0;
    if (redraw)
        RedrawItemCell(st, item, 0);
    return result;
}

int GetTreeItem(TreeListState &st, TreeListItemEx *rec)
{
    const std::uint32_t item = TL_Handle(rec->hItem);
    TreeListNode *n = TL_Node(st, item);
    if (!n)
        return 0;
    const UINT mask = rec->mask;
    const std::uint32_t column = (mask & TVIF_COLUMN) ? std::uint32_t(rec->cChildren) : 0;
    // Reports the real child list and not the button flag: an item with a button but no children
    // gives 0. With the callback bit the answer is -1 and the parent is not asked.
    auto childCount = [&]() { return (n->callbacks & TLC_CHILDREN) ? -1 : (n->firstChild ? 1 : 0); };
    if (column >= 1) {
        if (column >= st.columnCount)
            return 0;
        // Even reading creates the cell. The item and the column have been checked above, so the
        // result is not null.
        TreeListCell *c = TL_MakeCell(st, item, column);
        if (mask & TVIF_PARAM)
            rec->lParam = n->param;
        if (mask & TVIF_IMAGE)
            rec->iImage = c->image;
        if (mask & TVIF_TEXT) {
            // TVIF_TEXTPTR hands out the stored buffer itself and not a copy, so the pointer is
            // good only until the text changes or the item is deleted. The size includes the
            // terminator: "abc" gives 4.
            if (mask & TVIF_TEXTPTR) {
                if (c->hasText) {
                    rec->pszText = c->text.data();
                    rec->cchTextMax = int(c->text.size()) + 1;
                } else {
                    rec->pszText = g_EmptyText;
                    rec->cchTextMax = 0;
                }
            } else {
                CopyOut(c->text, rec);
            }
        }
        // Item-level bits are masked out, as a cell does not keep them up to date; they are to be
        // read through column 0.
        if (mask & TVIF_STATE)
            rec->state = c->state & rec->stateMask & ~TL_ITEM_STATE_BITS;
        return 1;
    }
    if (mask & TVIF_COLUMN)
        rec->cChildren = childCount();
    if (mask & TVIF_PARAM)
        rec->lParam = n->param;
    if (mask & TVIF_IMAGE)
        rec->iImage = n->image;
    if (mask & TVIF_SELECTEDIMAGE)
        rec->iSelectedImage = n->selectedImage;
    if (mask & TVIF_CHILDREN)
        rec->cChildren = childCount();
    if (mask & TVIF_TEXT) {
        if (mask & TVIF_TEXTPTR) {
            // Callback text is not fetched here. The caller gets a null pointer in this form and
            // an empty string in the copying one.
            if (n->callbacks & TLC_TEXT) {
                rec->pszText = nullptr;
                rec->cchTextMax = 0;
            } else {
                rec->pszText = n->text.data();
                rec->cchTextMax = int(n->text.size()) + 1;
            }
        } else {
            CopyOut((n->callbacks & TLC_TEXT) ? std::u16string() : n->text, rec);
        }
    }
    if (mask & TVIF_STATE)
        rec->state = n->state & rec->stateMask;
    return 1;
}

int ExpandTreeItem(std::uint32_t item, TreeListState &st, UINT action)
{
    // Results are 0 for done, 1 for refused by the parent and -1 for an item that does not exist
    // or vanished on the way. A handle beyond the table gives 0, unlike a free slot within it.
    if (item > st.maxHandle)
        return 0;
    TreeListNode *n = TL_Node(st, item);
    if (!n)
        return -1;
    const UINT code = action & 0xF;
    bool expand;
    // The low four bits choose: 2 expands, 0 toggles, others collapse. A toggle treats a partly
    // expanded item as not expanded, so it opens fully instead of closing.
    if (code == 2)
        expand = true;
    else if (code == 0)
        expand = !((n->state & TVIS_EXPANDED) && !(n->state & TVIS_EXPANDPARTIAL));
    else
        expand = false;
    const UINT extra = action & TVIS_EXPANDPARTIAL;

    NMTREEVIEWW nm{};
    nm.hdr.code = TVN_ITEMEXPANDINGW;
    nm.action = expand ? TVE_EXPAND : TVE_COLLAPSE;
    TL_FillNotifyItem(st, nm.itemNew, item);
    // A nonzero answer refuses the change, and nothing has been modified up to this point.
    if (SendTreeListNotify(st, &nm.hdr))
        return 1;
    n = TL_Node(st, item);
    if (!n)
        return -1;
    const UINT old = n->state;
    UINT s = old;
    if (expand)
        s |= TVIS_EXPANDED | TVIS_EXPANDEDONCE;
    else
        s &= ~TVIS_EXPANDED;
    // The partial bit is replaced by what the action asks for, so a plain expand removes it.
    // TVIS_EXPANDEDONCE stays set after a collapse.
    s = (s & ~TVIS_EXPANDPARTIAL) | extra;
    n->state = s;
    const bool changed = (old ^ s) & TVIS_EXPANDED;
    // A hidden item keeps its new state without affecting the rows. For a shown one the rows are
    // rebuilt before TVN_ITEMEXPANDEDW, so its handler already sees the new layout.
    if (n->row && changed)
        RebuildRows(st, item);

    nm = NMTREEVIEWW{};
    nm.hdr.code = TVN_ITEMEXPANDEDW;
    nm.action = expand ? TVE_EXPAND : TVE_COLLAPSE;
    TL_FillNotifyItem(st, nm.itemNew, item);
    SendTreeListNotify(st, &nm.hdr);
    n = TL_Node(st, item);
    if (!n)
        return -1;
    if (st.caretItem) {
        // The expanded bit is the same but the partial bit may differ, so the cell is repainted,
        // and the caret cannot have been hidden.
        if (!changed) {
            InvalidateCell(st, item, 0);
            return 0;
        }
        TreeListNode *caret = TL_Node(st, st.caretItem);
        if (!caret) {
            st.caretItem = st.caretColumn = 0;
        } else if (!caret->row) {
            // A collapse that hides the caret moves it to the nearest shown ancestor. With the
            // caret on D below B below A, collapsing A hides D and B, so the climb ends at A and
            // selects it in the same column.
            std::uint32_t up = caret->parent;
            while (up && TL_Node(st, up) && !TL_Node(st, up)->row)
                up = TL_Node(st, up)->parent;
            if (up && TL_Node(st, up))
                SelectTreeItem(st, up, st.caretColumn, 0);
        }
    }
    if (!changed)
        InvalidateCell(st, item, 0);
    return 0;
}

LRESULT GetNextTreeItem(std::uint64_t handle, UINT code, TreeListState &st)
{
    const std::uint32_t item = TL_Handle(handle);
    const bool root = item == TL_ROOT;
    TreeListNode *n = TL_Node(st, item);
    // Searches in tree order after `from`, which is itself not tested. `top` 0 lets the search run
    // to the end of the tree.
    auto selectedAfter = [&](std::uint32_t from, std::uint32_t top) -> std::uint32_t {
        for (std::uint32_t h = TL_NextPreorder(st, from, top); h; h = TL_NextPreorder(st, h, top))
            if (TL_Node(st, h)->state & TVIS_SELECTED)
                return h;
        return 0;
    };
    switch (code) {
    case TVGN_ROOT:
        return st.firstRoot;
    case TVGN_NEXT:
        return n ? n->nextSibling : 0;
    case TVGN_PREVIOUS:
        return n ? n->prevSibling : 0;
    case TVGN_PARENT:
        return n ? n->parent : 0;
    case TVGN_CHILD:
        return root ? st.firstRoot : (n ? n->firstChild : 0);
    case TVGN_FIRSTVISIBLE:
        return TL_RowItem(st, st.topRow);
    case TVGN_NEXTVISIBLE:
        // The first root has row 1, so it is returned when the top row is 0, that is, when the
        // view is not scrolled.
        if (root) {
            TreeListNode *f = TL_Node(st, st.firstRoot);
            return (f && st.topRow < f->row) ? st.firstRoot : 0;
        }
        if (n && n->row) {
            // Node rows count from 1, so n->row is also the zero-based index of the row after the
            // item. The item must be on the current page: with top row 10 and 5 rows per page, r
            // may be 10 to 14.
            const long long r = (long long)n->row - 1;
            if (r >= st.topRow && r <= (long long)st.topRow + st.rowsPerPage - 1)
                return TL_RowItem(st, n->row);
        }
        return 0;
    case TVGN_PREVIOUSVISIBLE:
        if (n && n->row) {
            // The item on the top row has no visible predecessor, hence the strict lower bound.
            // The upper bound admits one row below the page, whose predecessor is still on it:
            // with top row 10 and 5 rows per page, r may be 11 to 15.
            const long long r = (long long)n->row - 1;
            if (r > (long long)st.topRow && r <= (long long)st.topRow + st.rowsPerPage)
                return TL_RowItem(st, n->row - 2);
        }
        return 0;
    case TVGN_DROPHILITE:
        return st.dropItem;
    case TVGN_CARET:
        return st.caretItem;
    case TVGN_LASTVISIBLE:
        return st.rowCount ? TL_RowItem(st, st.rowCount - 1) : 0;
    case TVGN_NEXTSELECTED:
    case TVGN_NEXTSELECTEDCHILD:
        if (root) {
            TreeListNode *f = TL_Node(st, st.firstRoot);
            if (!f)
                return 0;
            // Starting from the root, the first root itself is a candidate; the walk alone would
            // skip it.
            if (f->state & TVIS_SELECTED)
                return st.firstRoot;
            return selectedAfter(st.firstRoot, 0);
        }
        if (!n)
            return 0;
        // The first code searches on through the rest of the tree, the second stays below the
        // item.
        if (code == TVGN_NEXTSELECTED)
            return selectedAfter(item, 0);
        return NextSelectedInSubtree(item, item, st);
    case TVGN_DROPHILITECOLUMN:
        return st.dropColumn;
    case TVGN_CARETCOLUMN:
        return st.caretColumn;
    case TVGN_FOCUS:
        // Without a separate focus item the caret serves as the focus, and the column below
        // follows the same rule.
        return st.focusItem ? st.focusItem : st.caretItem;
    case TVGN_FOCUSCOLUMN:
        return st.focusItem ? st.focusColumn : st.caretColumn;
    case TVGN_LASTCHILD:
        return root ? st.lastRoot : (n ? n->lastChild : 0);
    case TVGN_NEXTITEM:
        return root ? st.firstRoot : (n ? TL_NextPreorder(st, item, 0) : 0);
    }
    return 0;
}

std::uint32_t NextSelectedInSubtree(std::uint32_t item, std::uint32_t top, TreeListState &st)
{
    // `item` itself is not tested. It must be `top` or lie below it, otherwise the climb does not
    // meet `top` and the search runs on past the subtree.
    for (std::uint32_t h = TL_NextPreorder(st, item, top); h; h = TL_NextPreorder(st, h, top))
        if (TL_Node(st, h)->state & TVIS_SELECTED)
            return h;
    return 0;
}

std::uint32_t NextUnselectedInSubtree(std::uint32_t item, std::uint32_t top, TreeListState &st)
{
    for (std::uint32_t h = TL_NextPreorder(st, item, top); h; h = TL_NextPreorder(st, h, top))
        if (!(TL_Node(st, h)->state & TVIS_SELECTED))
            return h;
    return 0;
}

std::uint32_t FindSiblingItem(TreeListState &st, std::uint64_t startHandle, const TreeListFindSpec *spec)
{
    if (!spec)
        return 0;
    const std::uint32_t start = TL_Handle(startHandle);
    std::uint32_t h;
    // TVIR_CHILDREN starts at the first child, TVIR_NEXT at the sibling after the start item; with
    // neither, the start item is tested too. The search then runs along one sibling list and does
    // not descend.
    if (spec->flags & TVIR_CHILDREN) {
        if (start == TL_ROOT)
            h = st.firstRoot;
        else if (TreeListNode *n = TL_Node(st, start))
            h = n->firstChild;
        else
            return 0;
    } else {
        TreeListNode *n = TL_Node(st, start);
        if (!n)
            return 0;
        h = (spec->flags & TVIR_NEXT) ? n->nextSibling : start;
    }
    // With TVIR_TEXT a null text is treated as an empty one and so finds items whose text is
    // empty.
    const char16_t *want = spec->text ? spec->text : u"";
    size_t wantLen = 0;
    while (want[wantLen])
        ++wantLen;
    for (; h; h = TL_Node(st, h) ? TL_Node(st, h)->nextSibling : 0) {
        TreeListNode *n = TL_Node(st, h);
        if (!n)
            return 0;
        if ((spec->flags & TVIR_PARAM) && n->param != spec->param)
            continue;
        // The XOR leaves the differing bits and the mask picks those that count: an item with
        // 0x2000 fails a search for 0x1000 under mask 0xF000.
        if ((spec->flags & TVIR_STATE) && ((n->state ^ spec->state) & spec->stateMask))
            continue;
        if (spec->flags & TVIR_TEXT) {
            // Column 0 can be searched even when no columns exist.
            if (spec->column >= std::max<std::uint32_t>(1, st.columnCount))
                continue;
            std::u16string text;
            if (spec->column == 0) {
                if (n->callbacks & TLC_TEXT) {
                    const char16_t *t = u"";
                    // Param and state were tested first, so the parent is asked only about items
                    // that passed them. The answer is copied at once, and the node is looked up
                    // again because the handler may have deleted it.
                    AskItemCallback(st, h, TVIF_TEXT, nullptr, 0, &t);
                    text = t ? t : u"";
                    n = TL_Node(st, h);
                    if (!n)
                        return 0;
                } else {
                    text = n->text;
                }
            } else if (TreeListCell *c = TL_Cell(st, h, spec->column)) {
                // A cell that was not made counts as empty, and so does one with callback text,
                // since its stored text was cleared and the parent is not asked here.
                text = c->text;
            }
            if (text.size() != wantLen)
                continue;
            bool same = true;
            for (size_t k = 0; k < wantLen && same; ++k) {
                char16_t a = text[k], b = want[k];
                // TVIR_CASE folds both sides to lower case, so setting it makes the comparison
                // ignore case.
                if (spec->flags & TVIR_CASE) {
                    a = char16_t(QChar(a).toLower().unicode());
                    b = char16_t(QChar(b).toLower().unicode());
                }
                same = a == b;
            }
            if (!same)
                continue;
        }
        return h;
    }
    return 0;
}

long long SetCellColor(TreeListState &st, std::uint32_t item, std::uint32_t column, COLORREF color, int which)
{
    TreeListNode *n = TL_Node(st, item);
    if (!n)
        return -1;
    // A column above 254 means the whole row. The further columns are set first, and the result is
    // the previous colour of column 0.
    if (column > 254) {
        for (std::uint32_t c = st.columnCount ? st.columnCount - 1 : 0; c >= 1; --c)
            SetCellColor(st, item, c, color, which);
        return SetCellColor(st, item, 0, color, which);
    }
    std::uint8_t *flags;
    COLORREF *slot;
    if (column == 0) {
        flags = &n->flags;
        slot = which ? &n->textColor : &n->bkColor;
    } else {
        if (column >= st.columnCount)
            return -1;
        TreeListCell *c = TL_MakeCell(st, item, column);
        flags = &c->flags;
        slot = which ? &c->textColor : &c->bkColor;
    }
    // Whether a colour is set is kept in a flag and not in the slot. The result is wider than
    // COLORREF, so -1 for "none" differs from every colour value.
    const std::uint8_t bit = which ? TLF_OWN_TEXT_COLOR : TLF_OWN_BK_COLOR;
    const long long previous = (*flags & bit) ? (long long)*slot : -1;
    if (color == 0xFFFFFFFFu) {
        *flags &= ~bit;
    } else {
        *slot = color;
        *flags |= bit;
    }
    // Setting the colour already in place, or clearing one that was not set, compares equal and
    // causes no repaint.
    if ((long long)(color == 0xFFFFFFFFu ? -1 : (long long)color) != previous)
        InvalidateCell(st, item, column);
    return previous;
}

long long TL_GetCellColor(TreeListState &st, std::uint32_t item, std::uint32_t column, int which)
{
    TreeListNode *n = TL_Node(st, item);
    if (!n)
        return -1;
    // A nonzero `which` asks for the text colour, zero for the background.
    const std::uint8_t bit = which ? TLF_OWN_TEXT_COLOR : TLF_OWN_BK_COLOR;
    if (column == 0)
        return (n->flags & bit) ? (long long)(which ? n->textColor : n->bkColor) : -1;
    // Uses the plain lookup, so asking for a colour does not create a cell; a missing cell has no
    // colour of its own and gives -1.
    TreeListCell *c = TL_Cell(st, item, column);
    if (!c)
        return -1;
    return (c->flags & bit) ? (long long)(which ? c->textColor : c->bkColor) : -1;
}
