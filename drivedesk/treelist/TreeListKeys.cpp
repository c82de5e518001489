// Keyboard navigation: caret movement, collapsing and expanding, check
// boxes, scrolling with Control, and the start of editing with Return.
#include "CTreeListWnd.h"
#include "TreeListState.h"

#include <algorithm>

namespace {

constexpr UINT VK_BACK = 0x08, VK_RETURN = 0x0D, VK_SPACE = 0x20, VK_PRIOR = 0x21, VK_NEXT = 0x22,
               VK_END = 0x23, VK_HOME = 0x24, VK_LEFT = 0x25, VK_UP = 0x26, VK_RIGHT = 0x27, VK_DOWN = 0x28;

// A page step leaves one row of overlap, so 10 rows per page move by 9. The cast comes before the
// subtraction because a count of 0 would otherwise wrap, and the floor of 1 keeps the key working
// in a very low window.
long long PageStep(const TreeListState &st) { return std::max<long long>(1, (long long)st.rowsPerPage - 1); }

// Turns the key into a wanted top row and horizontal offset, then applies whichever changed. The
// sums are 64-bit and may go below zero here; TL_SetTopRow clamps the row itself, while the offset
// has to be clamped before TL_SetScrollX, which stores what it gets.
void ScrollWithControl(TreeListState &st, UINT vk)
{
    long long top = st.topRow;
    long long x = st.scrollX;
    switch (vk) {
    // Space acts on the caret item's button and returns before the TVS_NOSCROLL test, so it works
    // in a control that may not scroll.
    case VK_SPACE:
        if (TreeListNode *n = TL_Node(st, st.caretItem))
            if (n->flags & TLF_HAS_BUTTON)
                ExpandTreeItem(st.caretItem, st, 0);
        return;
    case VK_PRIOR: top -= PageStep(st); break;
    case VK_NEXT: top += PageStep(st); break;
    case VK_END: top = (long long)st.itemCount - (long long)st.rowsPerPage; break;
    case VK_HOME: top = 0; break;
    case VK_LEFT: x -= 16; break;
    case VK_RIGHT: x += 16; break;
    case VK_UP: top -= 1; break;
    case VK_DOWN: top += 1; break;
    default: return;
    }
    if (st.style & TVS_NOSCROLL)
        return;
    if (top != st.topRow)
        TL_SetTopRow(st, top);
    if (x != st.scrollX) {
        // With columns, the right edge of the last one may come as far as the right edge of the
        // client: 500 wide in a client of 300 gives 200. Without columns, half the client may stay
        // blank: a tree of 400 in 301 gives 400 - 151 = 249. The inner max matters because
        // std::clamp needs an upper bound no smaller than the lower.
        const long long largest = st.columnCount ? (long long)st.columnLeft[st.columnCount] - st.clientWidth
                                                 : (long long)st.treeWidth - (st.clientWidth + 1) / 2;
        TL_SetScrollX(st, int(std::clamp(x, 0LL, std::max(0LL, largest))));
    }
}

// Gives the zero-based row of the item or, if it is hidden in a collapsed branch, of the nearest
// ancestor that has a row. Nodes store the row plus one, with 0 for no row, so a stored 5 returns
// 4. The result is -1 when the chain breaks or ends without a row.
long long RowOf(TreeListState &st, std::uint32_t item)
{
    for (std::uint32_t h = item; h;) {
        TreeListNode *n = TL_Node(st, h);
        if (!n)
            return -1;
        if (n->row)
            return (long long)n->row - 1;
        h = n->parent;
    }
    return -1;
}

// Passes the selected state of a collapsed item on to everything below it.
void PassSelectionDown(TreeListState &st, std::uint32_t item)
{
    TreeListNode *n = TL_Node(st, item);
    // Children of an expanded item have rows of their own, so they are left to the row loop in
    // MoveCaret.
    if (!n || (n->state & TVIS_EXPANDED) || !n->firstChild)
        return;
    const bool selected = n->state & TVIS_SELECTED;
    for (std::uint32_t d = n->firstChild; d; d = TL_NextPreorder(st, d, item)) {
        TreeListNode *dn = TL_Node(st, d);
        // Items already in the wanted state are skipped, since a toggle would turn them the wrong
        // way.
        if (dn && bool(dn->state & TVIS_SELECTED) != selected)
            ToggleItemSelection(st, d, 2);
    }
}

// Moves the caret by a navigation key (arrows, pages, home, end), by cells
// under TREELIST_EX_CELLSELECT, extending the selection with Shift.
void MoveCaret(TreeListState &st, UINT vk, LPARAM)
{
    const bool shift = TL_KeyHeld(st, VK_SHIFT_TL);
    const bool cellSelect = st.exStyle & TREELIST_EX_CELLSELECT;
    long long row;
    long long column;
    std::uint32_t from = st.caretItem;
    // Without a live caret the move starts at the focus item. The start is kept in "from", which
    // may become the selection anchor further down.
    if (TL_Node(st, st.caretItem)) {
        row = RowOf(st, st.caretItem);
        column = st.caretColumn;
    } else {
        from = st.focusItem;
        row = RowOf(st, st.focusItem);
        column = st.focusColumn;
        if (st.selectedCount < 2)
            ClearFocusCell(st);
    }
    // RowOf may have returned -1, which must not reach the unsigned casts below.
    if (row < 0)
        row = 0;
    const long long oldRow = row, oldColumn = column;
    // This is the item shown in the row, which is an ancestor of the caret item when the caret is
    // hidden. Left and Right act on it.
    TreeListNode *n = TL_Node(st, TL_RowItem(st, std::uint32_t(row)));
    const std::uint32_t rowItem = TL_RowItem(st, std::uint32_t(row));
    switch (vk) {
    case VK_BACK:
        row = (n && n->parent) ? RowOf(st, n->parent) : 0;
        break;
    case VK_SPACE:
        if (column == 0 && (st.style & TVS_CHECKBOXES) && TL_Node(st, st.caretItem))
            ToggleItemCheck(st, st.caretItem, 0, 0);
        return;
    case VK_PRIOR: row -= PageStep(st); break;
    case VK_NEXT: row += PageStep(st); break;
    case VK_END: row = (long long)st.rowCount - 1; break;
    case VK_HOME: row = 0; break;
    // Left moves one cell under cell selection. Otherwise an expanded item with children stays the
    // current row and is handed to ExpandTreeItem if it has a button, and any other item passes
    // the caret to its parent.
    case VK_LEFT:
        if (st.columnCount > 1 && cellSelect) {
            column -= 1;
        } else if (n && (n->state & TVIS_EXPANDED) && n->firstChild) {
            if (n->flags & TLF_HAS_BUTTON)
                ExpandTreeItem(rowItem, st, 0);
        } else if (n && n->parent) {
            row = RowOf(st, n->parent);
        }
        break;
    case VK_RIGHT:
        if (st.columnCount > 1 && cellSelect) {
            column += 1;
        } else if (n && !(n->state & TVIS_EXPANDED)) {
            if (n->flags & TLF_HAS_BUTTON)
                ExpandTreeItem(rowItem, st, TVE_EXPAND);
        } else if (n && n->firstChild) {
            // The first child of an expanded item is in the row right after it.
            row += 1;
        }
        break;
    case VK_UP: row -= 1; break;
    case VK_DOWN: row += 1; break;
    default: return;
    }
    // Expanding may have ended the control or changed the rows. With no rows the clamp below would
    // also get an upper bound of -1.
    if (st.destroyed || st.dying || !st.rowCount)
        return;
    column = cellSelect ? std::clamp<long long>(column, 0, std::max<long long>(0, (long long)st.columnCount - 1)) : 0;
    row = std::clamp<long long>(row, 0, (long long)st.rowCount - 1);
    // A key that leads nowhere ends here, but not while there is no live caret: Up in row 0 then
    // still goes on to select that row.
    if (row == oldRow && column == oldColumn && TL_Node(st, st.caretItem))
        return;
    // With fewer than two items selected the starting point becomes the anchor. A larger selection
    // keeps its anchor, so repeated Shift moves go on measuring from the same item.
    if (st.selectedCount < 2)
        st.anchorItem = TL_Node(st, from) ? from : 0;
    else
        ClearFocusCell(st);
    const std::uint32_t target = TL_RowItem(st, std::uint32_t(row));
    TreeListNode *t = TL_Node(st, target);
    if (!t)
        return;
    UINT cause = 2;
    if (!shift || st.anchorValid)
        cause |= 0x8000;
    if (t->state & TVIS_SELECTED)
        cause |= 0x800000;
    SelectTreeItem(st, target, std::uint32_t(column), cause);
    if (st.destroyed || st.dying)
        return;
    if (!(st.style & TVS_NOSCROLL) && TL_Node(st, st.caretItem))
        EnsureCellVisible(st, st.caretItem, int(st.caretColumn));
    const bool multi = st.exStyle & TREELIST_EX_MULTISELECT;
    if (st.anchorValid && TL_Node(st, st.anchorItem)) {
        if (shift) {
            const long long anchorRow = RowOf(st, st.anchorItem);
            const std::uint32_t shown = TL_RowItem(st, std::uint32_t(std::max(0LL, anchorRow)));
            if (TL_Node(st, shown) && !(TL_Node(st, shown)->state & TVIS_SELECTED) && anchorRow >= 0)
                ToggleItemSelection(st, st.anchorItem, 2);
            // Everything between the anchor and the new caret in the order
            // of all items, hidden branches included.
            std::uint32_t a = st.anchorItem, b = target;
            // The walk below only runs forward, so the earlier item must come first. If both give
            // the same row, the anchor is hidden somewhere below the target, and the target
            // precedes it.
            if (RowOf(st, a) > RowOf(st, b) || (RowOf(st, a) == RowOf(st, b) && a != b))
                std::swap(a, b);
            for (std::uint32_t h = TL_NextPreorder(st, a, 0); h && h != b; h = TL_NextPreorder(st, h, 0)) {
                TreeListNode *x = TL_Node(st, h);
                if (x && !(x->state & TVIS_SELECTED))
                    ToggleItemSelection(st, h, 2);
            }
        }
        st.anchorValid = 0;
    } else if (multi && shift) {
        const long long anchorRow = RowOf(st, st.anchorItem);
        // Tells a growing selection from a shrinking one. With the anchor in row 5, going from 7
        // to 10 is away: rows 8 and 9 are toggled and the old row 7 stays selected. Going back
        // from 8 to 7 is not, so row 8 is toggled. The new row is skipped because SelectTreeItem
        // has dealt with it.
        const bool away = std::llabs(row - anchorRow) > std::llabs(oldRow - anchorRow);
        const long long lo = std::min(oldRow, row), hi = std::max(oldRow, row);
        for (long long r = hi; r >= lo; --r) {
            if (r == anchorRow || r == row || (away && r == oldRow))
                continue;
            const std::uint32_t h = TL_RowItem(st, std::uint32_t(r));
            if (ToggleItemSelection(st, h, 2))
                PassSelectionDown(st, h);
            if (st.destroyed || st.dying)
                return;
        }
    }
}

} // namespace

// Handles Return by notifying and then starting an edit; other keys scroll or move the caret first
// and are reported with TVN_KEYDOWN afterwards. Handlers may destroy the control, so the state is
// tested again after each step that can run them.
void TreeListKeyDown(TreeListState &st, UINT vk, LPARAM lParam)
{
    if (!st.enabled || st.destroyed)
        return;
    if (!st.hasFocus && st.wnd)
        st.wnd->TakeFocus();
    if (st.destroyed || st.dying)
        return;
    const bool ctrl = TL_KeyHeld(st, VK_CONTROL_TL), shift = TL_KeyHeld(st, VK_SHIFT_TL);
    if (vk == VK_RETURN) {
        NMKEY key{};
        key.hdr.code = NM_RETURN;
        key.nVKey = VK_RETURN;
        key.uFlags = UINT(lParam);
        // The result is not used: editing starts whatever the handler answers. This branch also
        // returns without sending TVN_KEYDOWN or touching skipChar.
        SendTreeListNotify(st, &key.hdr);
        if (st.destroyed || st.dying)
            return;
        const std::uint32_t column = st.caretColumn < st.columnCount ? st.caretColumn : 0;
        if (st.columns[column].editMode) {
            if (ctrl)
                TreeListEditColumn(st, column, 0x10001, POINT{0, 0});
            else
                TreeListEditColumn(st, column, 13, POINT{0, 0});
        } else {
            TreeListEditByParent(st, st.caretItem, column, 13, POINT{0, 0});
        }
        return;
    }
    // With this style bit, Control with Home or End moves the caret instead of scrolling. Control
    // together with Shift goes to MoveCaret for every key.
    const bool caretKeys = (st.exStyle & 0x10000000) && (vk == VK_HOME || vk == VK_END);
    if (ctrl && !shift && !caretKeys)
        ScrollWithControl(st, vk);
    else
        MoveCaret(st, vk, lParam);
    if (st.destroyed || st.dying)
        return;
    NMTVKEYDOWN nm{};
    nm.hdr.code = TVN_KEYDOWN;
    nm.wVKey = std::uint16_t(vk);
    nm.flags = UINT(lParam);
    st.skipChar = SendTreeListNotify(st, &nm.hdr) ? 1 : 0;
}
