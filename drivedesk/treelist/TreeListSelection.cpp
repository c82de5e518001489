// The caret, multi-selection, focus cell, drop highlight, insert mark and the
// one-check mode.
#include "TreeListState.h"

#include <algorithm>

namespace {

// The state image index sits in bits 12 to 15, so 0x2000 gives 2. Normally index 2 is checked;
// with TREELIST_EX_CHECKZERO the pair is 0 and 1, and 1 is checked.
bool IsChecked(const TreeListState &st, UINT state)
{
    const UINT img = (state & TVIS_STATEIMAGEMASK) >> 12;
    return (st.exStyle & TREELIST_EX_CHECKZERO) ? img == 1 : img == 2;
}

void RedrawSelection(TreeListState &st, std::uint32_t item, std::uint32_t column, bool wholeRow)
{
    if (wholeRow)
        InvalidateRow(st, item);
    else
        InvalidateCell(st, item, column);
}

// The column travels in cChildren, so notification handlers must read it from there. It is 0 when
// there is no item.
void FillSelItem(TreeListState &st, TreeListItemEx &rec, std::uint32_t item, std::uint32_t column)
{
    TL_FillItem(st, rec, item, column, 0x801C);
    rec.cChildren = item ? int(column) : 0;
}

} // namespace

// Makes item and column the caret (item 0 clears it), with the selection
// notifications; cause bits choose how a multiple selection changes. 1 done.
int SelectTreeItem(TreeListState &st, std::uint32_t item, std::uint32_t column, UINT cause)
{
    // Column 0 is accepted whatever the column count, and item 0 passes as the request to clear
    // the caret.
    if ((column != 0 && column >= st.columnCount) || (item > st.maxHandle && item != 0))
        return 0;
    if (item && (!TL_Node(st, item) || TL_Node(st, item)->deleting))
        return 0;
    const bool multi = (st.exStyle & TREELIST_EX_MULTISELECT) != 0;
    // Choosing the current caret again succeeds without notifications, unless several items are
    // selected; then the call goes on so that the selection can shrink.
    if (item == st.caretItem && column == st.caretColumn && (st.selectedCount <= 1 || !multi))
        return 1;
    const std::uint32_t oldItem = st.caretItem, oldColumn = st.caretColumn;
    bool deselectOld = true;
    if (multi) {
        // Without 0x8000 the selection is extended: the old caret item stays selected and is only
        // redrawn. With it, other selected items are toggled off first.
        if (!(cause & 0x8000)) {
            deselectOld = false;
            if (TL_Node(st, oldItem))
                RedrawSelection(st, oldItem, oldColumn,
                                (st.exStyle & (TREELIST_EX_CELLSELECT | TREELIST_EX_FULLROWMARK)) != 0);
        } else if (st.selectedCount > 1) {
            // The old caret is skipped because it is deselected further down, and the loop ends
            // once one selected item is left. Each toggle notifies the owner, who may destroy the
            // control, hence the check on every round.
            for (std::uint32_t h = st.maxHandle; h >= 1 && st.selectedCount > 1; --h) {
                TreeListNode *n = TL_Node(st, h);
                if (n && h != oldItem && (n->state & TVIS_SELECTED))
                    ToggleItemSelection(st, h, cause & ~0xC000u);
                if (st.destroyed)
                    return 0;
            }
        }
    } else {
        // Clearing 0x4000 makes sure that in single selection the new caret item ends up selected,
        // since that bit asks for the opposite below.
        cause &= ~0x4000u;
        cause &= ~0x800000u;
    }
    // The two bits that steer the selection are stripped, so the owner does not see them in the
    // action.
    const UINT action = cause & ~0xC000u;

    NMTREEVIEWW nm{};
    nm.hdr.code = TVN_SELCHANGINGW;
    nm.action = action;
    // An old caret that stays selected is not reported.
    FillSelItem(st, nm.itemOld, deselectOld ? oldItem : 0, oldColumn);
    FillSelItem(st, nm.itemNew, item, column);
    // A nonzero answer refuses the change, and this call then leaves the caret where it is.
    // Multiple selections already toggled off above are not restored.
    if (SendTreeListNotify(st, &nm.hdr))
        return 0;
    // The handler may have destroyed the control or deleted the new item, so both are tested again
    // before any state is touched.
    if (st.destroyed || (item && (!TL_Node(st, item) || TL_Node(st, item)->deleting)))
        return 0;

    // The parent may have moved the caret meanwhile; the old caret is the one now.
    const std::uint32_t prevItem = st.caretItem, prevColumn = st.caretColumn;
    if (deselectOld) {
        if (TreeListNode *o = TL_Node(st, prevItem)) {
            RedrawSelection(st, prevItem, prevColumn,
                            (st.exStyle & TREELIST_EX_FULLROWMARK) || prevColumn != 0);
            // The count follows the bit: it drops only when the bit was really set, and never
            // below zero.
            if (o->state & TVIS_SELECTED) {
                o->state &= ~TVIS_SELECTED;
                if (st.selectedCount)
                    --st.selectedCount;
            }
        }
    }
    // For item 0 this is the final state; otherwise the caret is set again once the new item has
    // been updated.
    st.caretItem = 0;
    st.caretColumn = 0;
    if (item) {
        TreeListNode *n = TL_Node(st, item);
        // With 0x4000 the caret lands on the item but its selection is removed. Otherwise the item
        // is selected, and counted only if it was not selected before.
        if (cause & 0x4000) {
            if (n->state & TVIS_SELECTED) {
                n->state &= ~TVIS_SELECTED;
                if (st.selectedCount)
                    --st.selectedCount;
            }
        } else if (!(n->state & TVIS_SELECTED)) {
            n->state |= TVIS_SELECTED;
            ++st.selectedCount;
        }
        // A column past the first needs a cell record, so one is requested before the caret points
        // at it.
        if (column >= 1)
            TL_MakeCell(st, item, column);
        RedrawSelection(st, item, column,
                        (st.exStyle & (TREELIST_EX_CELLSELECT | TREELIST_EX_FULLROWMARK)) != 0);
        st.caretItem = item;
        st.caretColumn = column;
    }

    // Sent after the caret and count are updated, so a handler that queries the control sees the
    // new state. Its answer is ignored.
    nm = NMTREEVIEWW{};
    nm.hdr.code = TVN_SELCHANGEDW;
    nm.action = action;
    FillSelItem(st, nm.itemOld, deselectOld ? prevItem : 0, prevColumn);
    FillSelItem(st, nm.itemNew, item, column);
    SendTreeListNotify(st, &nm.hdr);
    if (st.destroyed)
        return 0;

    // Without single expand the work ends here with 1. The longer path below ends with 2, so
    // callers should test for nonzero.
    if (!(st.style & TVS_SINGLEEXPAND)) {
        if ((st.style & TVS_SHOWSELALWAYS) && TL_Node(st, st.caretItem))
            EnsureCellVisible(st, st.caretItem, int(st.caretColumn));
        return 1;
    }

    nm = NMTREEVIEWW{};
    nm.hdr.code = TVN_SINGLEEXPAND;
    nm.action = action;
    TL_FillItem(st, nm.itemOld, prevItem, 0, 0x1C);
    nm.itemOld.pszText = LPSTR_TEXTCALLBACKW;
    nm.itemOld.cchTextMax = -1;
    nm.itemOld.cChildren = 0;
    TL_FillItem(st, nm.itemNew, item, 0, 0x1C);
    nm.itemNew.pszText = LPSTR_TEXTCALLBACKW;
    nm.itemNew.cchTextMax = -1;
    nm.itemNew.cChildren = 0;
    const LRESULT answer = SendTreeListNotify(st, &nm.hdr);
    if (st.destroyed)
        return 0;
    // Ancestor chains (item first) of the old caret and of the new item.
    auto chain = [&](std::uint32_t h) {
        std::vector<std::uint32_t> c;
        for (; h && TL_Node(st, h); h = TL_Node(st, h)->parent)
            c.push_back(h);
        return c;
    };
    // Suppose the old caret 5 lies under 2 under 1, and the new item 3 under 1. The chains are {5,
    // 2, 1} and {3, 1}; removing the shared 1 leaves 5 and 2 to collapse and 3 to expand.
    std::vector<std::uint32_t> oldSide = chain(prevItem), newSide = chain(item);
    // Drop the common ancestors.
    while (!oldSide.empty() && !newSide.empty() && oldSide.back() == newSide.back()) {
        oldSide.pop_back();
        newSide.pop_back();
    }
    if (std::find(oldSide.begin(), oldSide.end(), item) != oldSide.end())
        oldSide.erase(std::find(oldSide.begin(), oldSide.end(), item), oldSide.end());
    // Bit 0 of the answer keeps the old branch open. Otherwise it is collapsed from the innermost
    // item outwards, and each handle is looked up again so that one already gone is skipped.
    if (!(answer & 1))
        for (std::uint32_t h : oldSide) {
            TreeListNode *n = TL_Node(st, h);
            if (n && (n->state & TVIS_EXPANDED))
                ExpandTreeItem(h, st, TVE_COLLAPSE);
        }
    // Bit 1 of the answer suppresses expansion. The chain is walked backwards so that parents open
    // before their children, and items without children are passed over.
    if (!(answer & 2))
        for (auto it = newSide.rbegin(); it != newSide.rend(); ++it) {
            TreeListNode *n = TL_Node(st, *it);
            if (n && !(n->state & TVIS_EXPANDED) && n->firstChild)
                ExpandTreeItem(*it, st, TVE_EXPAND);
        }
    // Done last, because collapsing and expanding shift the rows. It uses the stored caret, which
    // a handler may have moved by now.
    if ((st.style & TVS_SHOWSELALWAYS) && TL_Node(st, st.caretItem))
        EnsureCellVisible(st, st.caretItem, int(st.caretColumn));
    return 2;
}

// Flips the selection of one item other than the caret, with a notification before and after.
// Returns 0 if the item is missing, is the caret or the owner refuses. SelectTreeItem and
// SelectSubtree both go through here, so selectedCount stays in step.
int ToggleItemSelection(TreeListState &st, std::uint32_t item, UINT cause)
{
    TreeListNode *n = TL_Node(st, item);
    if (!n || item == st.caretItem)
        return 0;
    NMTREEVIEWW nm{};
    nm.hdr.code = TVN_SELCHANGINGW;
    nm.action = cause;
    nm.itemOld.mask = 0x801C;
    FillSelItem(st, nm.itemNew, item, 0);
    if (SendTreeListNotify(st, &nm.hdr))
        return 0;
    // The handler may have deleted the item or made it the caret, so both conditions are checked
    // again before the bit is flipped.
    n = TL_Node(st, item);
    if (!n || item == st.caretItem)
        return 0;
    n->state ^= TVIS_SELECTED;
    if (n->state & TVIS_SELECTED)
        ++st.selectedCount;
    else if (st.selectedCount)
        --st.selectedCount;
    nm = NMTREEVIEWW{};
    nm.hdr.code = TVN_SELCHANGEDW;
    nm.action = cause;
    nm.itemOld.mask = 0x801C;
    FillSelItem(st, nm.itemNew, item, 0);
    SendTreeListNotify(st, &nm.hdr);
    // The second notification can also delete the item, so it is redrawn only if it still exists.
    if (TL_Node(st, item))
        RedrawSelection(st, item, 0, (st.exStyle & TREELIST_EX_FULLROWMARK) != 0);
    return 1;
}

// The focus flag lives in the node for column 0 and in the cell record for other columns. The
// stored position is reset last, because the flag removal and the redraw still need it.
void ClearFocusCell(TreeListState &st)
{
    if (!st.focusItem)
        return;
    if (st.focusColumn == 0) {
        if (TreeListNode *n = TL_Node(st, st.focusItem))
            n->flags &= ~TLF_FOCUS_CELL;
    } else if (TreeListCell *c = TL_Cell(st, st.focusItem, st.focusColumn)) {
        c->flags &= ~TLF_FOCUS_CELL;
    }
    InvalidateCell(st, st.focusItem, st.focusColumn);
    st.focusItem = 0;
    st.focusColumn = 0;
}

// With multiple selection this moves the focus cell and leaves the selected items as they are;
// otherwise it hands over to SelectTreeItem. An argument of 0xFFFFFFFF stands for the current
// focus position, or the caret if there is no focus cell. Item 0 just removes the focus cell.
int SelectCell(std::uint64_t itemArg, TreeListState &st, std::uint64_t columnArg)
{
    std::uint32_t item = TL_Handle(itemArg);
    std::uint32_t column = TL_Handle(columnArg);
    if (item == 0xFFFFFFFFu)
        item = st.focusItem ? st.focusItem : st.caretItem;
    // The test is on focusItem, not focusColumn, because column 0 is a valid focus position.
    if (column == 0xFFFFFFFFu)
        column = st.focusItem ? st.focusColumn : st.caretColumn;
    if (item == 0) {
        ClearFocusCell(st);
        return 1;
    }
    if (!TL_Node(st, item) || (column && column >= st.columnCount))
        return 0;
    if (st.focusItem && item == st.focusItem && column == st.focusColumn)
        return 1;
    if (!(st.exStyle & TREELIST_EX_CELLSELECT))
        column = 0;
    if (!(st.exStyle & TREELIST_EX_MULTISELECT))
        return SelectTreeItem(st, item, column, 0) ? 1 : 0;
    // The old flag goes first, so that two cells are not marked as focused at once.
    ClearFocusCell(st);
    if (column == 0)
        TL_Node(st, item)->flags |= TLF_FOCUS_CELL;
    else if (TreeListCell *c = TL_Cell(st, item, column))
        c->flags |= TLF_FOCUS_CELL;
    st.focusItem = item;
    st.focusColumn = column;
    // Focusing an item that is already selected also makes it the caret, without notifications. On
    // an unselected item the caret stays where it was.
    if (TL_Node(st, item)->state & TVIS_SELECTED) {
        if (st.caretItem)
            RedrawSelection(st, st.caretItem, st.caretColumn, st.caretColumn != column);
        st.caretItem = item;
        st.caretColumn = column;
        if (st.exStyle & TREELIST_EX_FULLROWMARK)
            InvalidateRow(st, item);
    } else {
        InvalidateCell(st, item, column);
    }
    return 1;
}

// Selects items from the given one onwards, or deselects them with flag 2. Flag 1 walks in
// preorder, descending into children; without it only the item and its following siblings are
// visited. The caret item keeps its state, since ToggleItemSelection refuses it, and a refused
// toggle does not change the result of 1.
int SelectSubtree(std::uint64_t itemArg, TreeListState &st, UINT flags)
{
    if (!(st.exStyle & TREELIST_EX_MULTISELECT))
        return 0;
    std::uint32_t item = TL_Handle(itemArg);
    if (item == TL_ROOT)
        item = st.firstRoot;
    if (!TL_Node(st, item))
        return 0;
    const bool wantSelected = !(flags & 0x2);
    const std::uint32_t top = TL_Node(st, item)->parent;
    for (std::uint32_t h = item; h;) {
        TreeListNode *n = TL_Node(st, h);
        if (!n)
            break;
        if (bool(n->state & TVIS_SELECTED) != wantSelected)
            ToggleItemSelection(st, h, 0);
        // Toggling notifies the owner, who may delete the item. The walk then stops instead of
        // following links of a node that is gone.
        n = TL_Node(st, h);
        if (!n)
            break;
        if (flags & 0x1)
            h = TL_NextPreorder(st, h, top);
        else
            h = n->nextSibling;
    }
    return 1;
}

// Switches the check box through SetTreeItem and then reports it with TLN_CHECKCHANGED. The
// coordinates are only passed on in ptDrag.
void ToggleItemCheck(TreeListState &st, std::uint32_t item, int x, int y)
{
    TreeListNode *n = TL_Node(st, item);
    if (!n)
        return;
    const bool zero = (st.exStyle & TREELIST_EX_CHECKZERO) != 0;
    std::uint32_t unchecked = 0;
    if (st.exStyle & TREELIST_EX_ONECHECK) {
        // In one-check mode the checked item cannot be unchecked by toggling it, much like a radio
        // button. The state is tested as well, because checkedItem is also recorded outside this
        // mode, even for an item just unchecked.
        if (st.checkedItem == item && IsChecked(st, n->state))
            return;
        // The previously checked item is cleared first and remembered, so that the notification
        // can report both changes.
        if (st.checkedItem && st.checkedItem != item && TL_Node(st, st.checkedItem)) {
            unchecked = st.checkedItem;
            TreeListItemEx rec{};
            rec.mask = TVIF_STATE;
            rec.hItem = unchecked;
            rec.stateMask = TVIS_STATEIMAGEMASK;
            rec.state = INDEXTOSTATEIMAGEMASK(zero ? 0 : 1);
            SetTreeItem(st, &rec);
            n = TL_Node(st, item);
            if (!n)
                return;
        }
    }
    // With TREELIST_EX_CHECKZERO the index alternates between 0 and 1. Otherwise 1 becomes 2 and 2
    // becomes 1, while an item without a state image, index 0, starts at 1.
    UINT img = (n->state & TVIS_STATEIMAGEMASK) >> 12;
    if (zero)
        img ^= 1;
    else
        img = (img & 1) ? 2 : 1;
    TreeListItemEx rec{};
    rec.mask = TVIF_STATE;
    rec.hItem = item;
    rec.stateMask = TVIS_STATEIMAGEMASK;
    rec.state = INDEXTOSTATEIMAGEMASK(img);
    SetTreeItem(st, &rec);
    if (!TL_Node(st, item))
        return;
    st.checkedItem = item;

    NMTREEVIEWW nm{};
    nm.hdr.code = TLN_CHECKCHANGED;
    nm.action = 0x10000;
    // The text pointers refer directly to the node's own string, so they hold only while that text
    // is unchanged. The item must exist, which both calls make sure of.
    auto fill = [&](TreeListItemEx &r, std::uint32_t h) {
        TL_FillItem(st, r, h, 0, 0x1D);
        TreeListNode *x = TL_Node(st, h);
        r.pszText = x->text.data();
        r.cchTextMax = int(x->text.size());
        r.cChildren = 0;
    };
    if (unchecked && TL_Node(st, unchecked))
        fill(nm.itemOld, unchecked);
    fill(nm.itemNew, item);
    nm.ptDrag = POINT{x, y};
    SendTreeListNotify(st, &nm.hdr);
}

// Moves the drop highlight to one cell, or removes it for item 0. An invalid target returns 0 and
// also leaves no highlight behind.
int SetDropCell(std::uint32_t column, std::uint64_t itemArg, TreeListState &st)
{
    const std::uint32_t item = TL_Handle(itemArg);
    if (!(st.exStyle & TREELIST_EX_CELLSELECT))
        column = 0;
    // Works from the stored dropItem and dropColumn, so it has to run before they are overwritten.
    auto clearOld = [&]() {
        if (column == 0 || st.dropColumn == 0) {
            if (TreeListNode *o = TL_Node(st, st.dropItem))
                o->flags &= ~TLF_DROP_CELL;
        }
        if (TreeListCell *c = TL_Cell(st, st.dropItem, st.dropColumn))
            c->flags &= ~TLF_DROP_CELL;
        if (TL_Node(st, st.dropItem))
            InvalidateCell(st, st.dropItem, st.dropColumn);
    };
    if ((column && column >= st.columnCount) || item > st.maxHandle) {
        clearOld();
        st.dropItem = st.dropColumn = 0;
        return 0;
    }
    // Repeated calls for the same cell return before any redraw is requested.
    if (item == st.dropItem && column == st.dropColumn)
        return 1;
    clearOld();
    if (item == 0) {
        st.dropItem = st.dropColumn = 0;
        return 1;
    }
    TreeListNode *n = TL_Node(st, item);
    if (!n) {
        st.dropItem = st.dropColumn = 0;
        return 0;
    }
    if (column == 0) {
        n->flags |= TLF_DROP_CELL;
    } else {
        // No cell is created just for highlighting; a column without a record ends with the
        // highlight removed.
        TreeListCell *c = TL_Cell(st, item, column);
        if (!c) {
            st.dropItem = st.dropColumn = 0;
            return 0;
        }
        c->flags |= TLF_DROP_CELL;
    }
    st.dropItem = item;
    st.dropColumn = column;
    InvalidateCell(st, item, column);
    return 1;
}

// The insert mark is a real item placed in the tree, coloured across its columns. Any previous
// mark is deleted first. Returns the new mark's handle, or 0 on failure; for item 0 it returns the
// result of the deletion, or 0 if there was no mark.
std::uint32_t SetInsertMark(std::uint32_t item, TreeListState &st, int before)
{
    std::uint32_t removal = 0;
    if (st.insertMarkItem) {
        const std::uint32_t mark = st.insertMarkItem;
        // Cleared before the deletion, so the state does not name an item that is being removed.
        st.insertMarkItem = 0;
        removal = std::uint32_t(DeleteTreeItem(st, mark, 1));
    }
    if (item == 0)
        return removal;
    // Looked up after the old mark is gone, so the sibling links read below cannot lead to that
    // mark.
    TreeListNode *n = TL_Node(st, item);
    if (!n)
        return 0;
    TVINSERTSTRUCTW ins{};
    ins.hParent = n->parent ? n->parent : TVI_ROOT;
    // Inserting before an item means inserting after its previous sibling. With siblings A and B,
    // before B is after A, while before A has no predecessor and uses TVI_FIRST.
    if (before)
        ins.hInsertAfter = n->prevSibling ? n->prevSibling : TVI_FIRST;
    else
        ins.hInsertAfter = item;
    ins.item.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    ins.item.iImage = -2;
    ins.item.iSelectedImage = -2;
    const std::uint32_t mark = InsertTreeItem(st, &ins);
    if (!mark)
        return 0;
    TreeListNode *m = TL_Node(st, mark);
    m->flags |= TLF_OWN_BK_COLOR;
    m->bkColor = st.colors[TLCLR_INSERT_MARK];
    // Gives each further column a cell with no image, so the mark's colour continues past the
    // first column. The column number is passed in cChildren, as TVIF_COLUMN announces.
    for (std::uint32_t c = 1; c < st.columnCount; ++c) {
        TreeListItemEx rec{};
        rec.mask = TVIF_COLUMN | TVIF_IMAGE;
        rec.hItem = mark;
        rec.iImage = -2;
        rec.cChildren = int(c);
        SetTreeItem(st, &rec);
        if (TreeListCell *cell = TL_Cell(st, mark, c)) {
            cell->flags |= TLF_OWN_BK_COLOR;
            cell->bkColor = st.colors[TLCLR_INSERT_MARK];
        }
    }
    // Recorded so that the next call can find and delete this mark.
    st.insertMarkItem = mark;
    return mark;
}
