// Mouse buttons, mouse moves (drag start, hover) and typed characters
// (type-ahead search or the start of an editor).
#include "CTreeListWnd.h"
#include "TreeListState.h"

#include <QChar>

#include <chrono>
#include <cstdlib>
#include <mutex>

namespace {

// The function sits in a local static, so it exists from the first call on, whatever the order in
// which files are initialised. An empty function means that TL_TickCount reads the steady clock.
std::function<std::uint32_t()> &Clock()
{
    static std::function<std::uint32_t()> clock;
    return clock;
}

// One type-ahead text per process, used by the user-interface thread.
struct {
    // Holds 16 characters and the closing zero. TypeAheadChar empties the text once length has
    // reached 16, so the last append writes text[15] and puts the zero in text[16].
    char16_t text[17] = {};
    int length = 0;
    std::uint32_t lastTick = 0;
} g_Search;

// In milliseconds and compared with "less than": a second press after 699 ms is a double click,
// after 700 ms it is a new press.
constexpr std::uint32_t TL_DBLCLK_TIME = 700;
// Limit for the sum of both axis distances: a second press 3 right and 3 down still counts, 4
// right and 3 down does not.
constexpr int TL_DBLCLK_DISTANCE = 6;
// Limit for each axis by itself; a drag starts once either axis has moved by 3 or more.
constexpr int TL_DRAG_DISTANCE = 2;

// Folds small letters of ASCII and Latin-1 to capitals, so 0xE9 becomes 0xC9. 0xFF is left out
// because subtracting 32 would turn it into 0xDF, a different letter. Characters above that range
// are compared as they are.
char16_t Fold(char16_t c)
{
    if (c >= u'a' && c <= u'z')
        return char16_t(c - 32);
    // 0xF7 is the division sign, not a small letter.
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return char16_t(c - 32);
    return c;
}

// Climbs from the item to the first ancestor that has a row, so an item hidden in a collapsed
// branch is represented by the row that hides it. The result counts from 1, and 0 means that no
// row was found; callers subtract 1 before using it with TL_RowItem.
std::uint32_t ShownAncestorRow(TreeListState &st, std::uint32_t item)
{
    for (std::uint32_t h = item; h;) {
        TreeListNode *n = TL_Node(st, h);
        if (!n)
            return 0;
        if (n->row)
            return n->row;
        h = n->parent;
    }
    return 0;
}

// Selects every unselected item from row `a` to row `b` (both ends
// included), with the items hidden below them.
void SelectRowRange(TreeListState &st, std::uint32_t a, std::uint32_t b)
{
    if (a > b)
        std::swap(a, b);
    // rowCount is read again on every pass, so the loop stays in range if the list shrinks while
    // items are being toggled.
    for (std::uint32_t r = a; r <= b && r < st.rowCount; ++r) {
        const std::uint32_t h = TL_RowItem(st, r);
        TreeListNode *n = TL_Node(st, h);
        if (!n)
            continue;
        if (!(n->state & TVIS_SELECTED))
            ToggleItemSelection(st, h, 1);
        // The node is looked up again after the toggle instead of trusting the old pointer. A
        // collapsed item then passes the selection on to its whole subtree, since those items have
        // no row that this loop could reach.
        n = TL_Node(st, h);
        if (n && !(n->state & TVIS_EXPANDED) && n->firstChild)
            for (std::uint32_t d = n->firstChild; d; d = TL_NextPreorder(st, d, h)) {
                TreeListNode *dn = TL_Node(st, d);
                if (dn && !(dn->state & TVIS_SELECTED))
                    ToggleItemSelection(st, d, 1);
            }
        if (st.destroyed || st.dying)
            return;
    }
}

// A column with an edit mode of its own opens its editor directly, otherwise the parent is asked.
// Column 0 is accepted even when columnCount is 0, because that layout still has one column entry.
void StartEditAt(TreeListState &st, std::uint32_t item, std::uint32_t column, std::uint32_t key, POINT pt)
{
    if (column < std::max<std::uint32_t>(1, st.columnCount) && st.columns[column].editMode)
        TreeListEditColumn(st, column, key, pt);
    else
        TreeListEditByParent(st, item, column, key, pt);
}

} // namespace

// An empty function brings the steady clock back.
void SetTreeListClock(std::function<std::uint32_t()> clock)
{
    Clock() = std::move(clock);
}

// The 32-bit millisecond count wraps after about 49.7 days. Callers must compare times by unsigned
// subtraction: with an old value of 0xFFFFFFFB and a new value of 5 the difference is still 10.
std::uint32_t TL_TickCount()
{
    if (Clock())
        return Clock()();
    using namespace std::chrono;
    return std::uint32_t(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The halves are read as signed 16-bit values, so a position left of or above the control stays
// negative: 0xFFFF becomes -1, not 65535.
POINT TL_UnpackPoint(LPARAM l)
{
    return POINT{std::int16_t(LowWord(WPARAM(l))), std::int16_t(HighWord(WPARAM(l)))};
}

// Reports a click without touching selection, focus or editors, and ignores the parent's answer.
// On empty space the item handle is the one the hit test gave, and state and lParam stay zero.
void TL_SendClick(TreeListState &st, UINT code, POINT pt)
{
    TVHITTESTINFO hit{};
    hit.pt = pt;
    const std::uint32_t item = HitTestCell(st, &hit);
    NMTREEVIEWW nm{};
    nm.hdr.code = code;
    nm.itemNew.mask = 0x401C;
    nm.itemNew.hItem = item;
    nm.itemNew.pszText = LPSTR_TEXTCALLBACKW;
    nm.itemNew.cchTextMax = -1;
    // cChildren carries the column number in these notifications, not a child count.
    nm.itemNew.cChildren = int(TL_ColumnOf(hit.flags));
    if (TreeListNode *n = TL_Node(st, item)) {
        nm.itemNew.state = n->state;
        nm.itemNew.stateMask = 0xFFFFFFFFu;
        nm.itemNew.lParam = n->param;
    }
    nm.ptDrag = pt;
    SendTreeListNotify(st, &nm.hdr);
}

// A press, release or double click of a mouse button: expand buttons, check
// boxes, selection with Ctrl and Shift, and editing started by clicks.
void HandleMouseButton(TreeListState &st, UINT message, WPARAM keys, POINT pt)
{
    if (!st.enabled || st.destroyed)
        return;
    if (!st.hasFocus && st.wnd)
        st.wnd->TakeFocus();
    // Taking the focus can run other handlers, so the state is checked again before the hit test
    // reads the tree.
    if (st.destroyed || st.dying)
        return;
    TVHITTESTINFO hit{};
    hit.pt = pt;
    const std::uint32_t f = HitTestCell(st, &hit);
    const UINT flags = hit.flags;
    const bool ctrl = keys & MK_CONTROL, shift = keys & MK_SHIFT;
    const bool leftPress = message == WM_LBUTTONDOWN, leftDbl = message == WM_LBUTTONDBLCLK;
    const bool release = message == WM_LBUTTONUP;
    const bool press = leftPress || message == WM_RBUTTONDOWN;
    const bool multi = st.exStyle & TREELIST_EX_MULTISELECT;
    // Set when the click should expand or collapse the item, which waits until the parent has seen
    // the notification and answered 0.
    bool toggleAfter = false;

    UINT itemPart = TVHT_ONITEMICON | TVHT_ONITEMLABEL | TVHT_ONITEMSTATEICON;
    UINT cellPart = TVHT_ONSUBICON | TVHT_ONSUBLABEL;
    // With full row selection the space to the right of a text counts as part of the item or cell.
    if (st.style & TVS_FULLROWSELECT) {
        itemPart |= TVHT_ONITEMRIGHT;
        cellPart |= TVHT_ONSUBRIGHT;
    }
    TreeListNode *n = TL_Node(st, f);
    if (n && (flags & TVHT_ONITEMBUTTON) && (leftPress || leftDbl)) {
        // A partly expanded item is expanded at once, before the parent is notified; the other
        // cases go through toggleAfter and can be refused by the parent.
        if ((n->state & TVIS_EXPANDED) && (n->state & TVIS_EXPANDPARTIAL))
            ExpandTreeItem(f, st, 0);
        else
            toggleAfter = true;
    } else if (n && (flags & TVHT_ONITEMSTATEICON)) {
        // This branch comes before the selection branch, although itemPart also contains the state
        // icon bit. A click on the check box therefore leaves selection and caret alone.
        if ((st.style & TVS_CHECKBOXES) && (leftPress || leftDbl))
            ToggleItemCheck(st, f, pt.x, pt.y);
    } else if (n && (flags & (itemPart | cellPart))) {
        const bool onItem = (flags & itemPart) != 0;
        // The column to select: without TREELIST_EX_CELLSELECT a click on a cell in column 3 gives
        // t = 0 and selects the item itself.
        const std::uint32_t t = (!onItem && (st.exStyle & TREELIST_EX_CELLSELECT)) ? TL_ColumnOf(flags) : 0;
        // "Only on the image": the icon of the item or the image of the cell.
        const bool onImage = onItem ? (flags & itemPart) == TVHT_ONITEMICON : (flags & TVHT_ONSUBICON) != 0;
        const TreeListColumnInfo &col = st.columns[t];
        if (press && !(st.style & TVS_DISABLEDRAGDROP)) {
            // The bits 1 and 2 equal MK_LBUTTON and MK_RBUTTON, which lets TL_MouseMove mask them
            // directly with the key state of a move.
            st.pressButton |= leftPress ? 1u : 2u;
            st.pressItem = f;
            st.pressColumn = t;
            st.lastMousePos = MakeWordPair(std::uint16_t(pt.x), std::uint16_t(pt.y));
        }
        const UINT cause = ctrl ? 1 : 0x8001;
        bool handled = false;
        if (multi && !release) {
            const bool selected = n->state & TVIS_SELECTED;
            if (leftPress && !ctrl && !shift && selected && st.selectedCount > 1) {
                // Decided on release, so that dragging a multi-selection keeps it.
                st.pressOnSelected = 1;
                handled = true;
            } else if (message == WM_RBUTTONDOWN && selected && st.selectedCount > 1) {
                // A right press inside a multi-selection changes nothing, so the notification that
                // follows finds the selection intact.
                handled = true;
            } else if (ctrl && (leftPress || leftDbl) && selected) {
                // Ctrl on a selected item takes it out of the selection. The caret is cleared
                // first, and the selected bit is then tested afresh because that call may already
                // have removed it.
                st.anchorItem = f;
                st.anchorValid = 1;
                if (st.caretItem)
                    SelectTreeItem(st, 0, 0, 1);
                if (TL_Node(st, f) && (TL_Node(st, f)->state & TVIS_SELECTED))
                    ToggleItemSelection(st, f, 1);
                n = TL_Node(st, f);
                // Hidden descendants of a collapsed item leave the selection with it, the
                // counterpart of what SelectRowRange does when adding.
                if (n && !(n->state & TVIS_EXPANDED))
                    for (std::uint32_t d = n->firstChild; d; d = TL_NextPreorder(st, d, f))
                        if (TL_Node(st, d) && (TL_Node(st, d)->state & TVIS_SELECTED))
                            ToggleItemSelection(st, d, 1);
                if (TL_Node(st, f))
                    SelectCell(f, st, t);
                handled = true;
            } else if (shift && (leftPress || leftDbl)) {
                // Extends the selection from the anchor to the clicked row: the
                // anchor is the caret of a single selection, or the anchor kept
                // from the click that began a multi-selection.
                std::uint32_t start = st.caretItem;
                if (!start && st.anchorValid)
                    start = st.focusItem;
                // Without a usable start item nothing is marked as handled, and the click falls
                // through to the ordinary selection below.
                if (TL_Node(st, start)) {
                    std::uint32_t anchor = start;
                    if ((st.anchorValid || st.selectedCount >= 2) && TL_Node(st, st.anchorItem))
                        anchor = st.anchorItem;
                    ClearFocusCell(st);
                    SelectTreeItem(st, f, t, 0x8001);
                    // SelectTreeItem has selected the clicked item, and the range adds the rest.
                    // With the anchor at row value 5 and the click at 2, the calls pass 4 and 1,
                    // and SelectRowRange swaps them to cover rows 1 to 4.
                    const std::uint32_t a = ShownAncestorRow(st, anchor), b = ShownAncestorRow(st, f);
                    if (a && b)
                        SelectRowRange(st, a - 1, b - 1);
                    // The anchor is put back after the selection calls, so that a further Shift
                    // click extends from the same item instead of from the row clicked last.
                    st.anchorItem = TL_Node(st, anchor) ? anchor : 0;
                    st.anchorValid = 0;
                    if (TL_Node(st, st.caretItem))
                        EnsureCellVisible(st, st.caretItem, int(st.caretColumn));
                    handled = true;
                }
            }
        }
        if (!handled && release) {
            // The press landed on a multi-selection and no drag followed, because TL_MouseMove
            // clears this flag when a drag starts. The selection now shrinks to the clicked item.
            if (st.pressOnSelected) {
                const bool caretBefore = st.caretItem == f && st.caretColumn == t;
                ClearFocusCell(st);
                SelectTreeItem(st, f, t, 0x8001);
                if (TL_Node(st, st.caretItem))
                    EnsureCellVisible(st, st.caretItem, int(st.caretColumn));
                if ((st.exStyle & TREELIST_EX_EDITCLICK) && !ctrl && !shift && !onImage && caretBefore &&
                    (onItem || t != 0))
                    st.editOnRelease = 1;
            }
            if (st.editOnRelease) {
                // Cleared before the editor is started, so the request is used once. The caret
                // must still be on the item under the mouse.
                st.editOnRelease = 0;
                if (TL_Node(st, f) && st.caretItem == f)
                    StartEditAt(st, f, t, 0x10002, pt);
            }
        } else if (!handled) {
            // Read before the selection moves the caret. It makes the first click on a cell select
            // it and a later click on the same cell edit it.
            const bool caretBefore = st.caretItem == f && st.caretColumn == t;
            ClearFocusCell(st);
            SelectTreeItem(st, f, t, cause);
            if (TL_Node(st, st.caretItem))
                EnsureCellVisible(st, st.caretItem, int(st.caretColumn));
            // Selecting may have led to the item's deletion or the control's end; nothing below
            // may use the item then.
            if (st.destroyed || st.dying || !TL_Node(st, f))
                return;
            if (leftPress) {
                // A click on the image opens the editor on the press itself. The ordinary edit
                // click waits for the release, so that a drag can still cancel it.
                if (!onItem && col.editMode && (col.editFlags & TLEF_IMAGE_CLICK) && onImage && st.caretItem == f)
                    TreeListEditColumn(st, t, 0x10001, pt);
                else if ((st.exStyle & TREELIST_EX_EDITCLICK) && !ctrl && !shift && !onImage && caretBefore &&
                         (onItem || t != 0))
                    st.editOnRelease = 1;
            } else if (leftDbl && st.caretItem == f) {
                bool started = false;
                if (col.editMode &&
                    ((col.editFlags & TLEF_DOUBLE_CLICK) || (!onItem && (col.editFlags & TLEF_IMAGE_CLICK) && onImage)))
                    started = TreeListEditColumn(st, t, 0x10000 + ((!onItem && onImage) ? 1 : 0), pt) != 0;
                else
                    started = TreeListEditByParent(st, f, t, 0x10000, pt) != 0;
                n = TL_Node(st, f);
                // A double click that opened no editor expands or collapses the item instead.
                if (!started && n) {
                    if (onItem && (n->state & TVIS_EXPANDED) && (n->state & TVIS_EXPANDPARTIAL))
                        ExpandTreeItem(f, st, 0);
                    else
                        toggleAfter = true;
                }
            }
        }
    }
    if (st.destroyed || st.dying)
        return;
    UINT code;
    switch (message) {
    case WM_LBUTTONDOWN: code = NM_CLICK; break;
    case WM_LBUTTONDBLCLK: code = NM_DBLCLK; break;
    case WM_LBUTTONUP: code = TLN_LBUTTONUP; break;
    case WM_RBUTTONDOWN: code = NM_RCLICK; break;
    case WM_RBUTTONUP: code = TLN_RBUTTONUP; break;
    case WM_RBUTTONDBLCLK: code = NM_RDBLCLK; break;
    default: return;
    }
    NMTREEVIEWW nm{};
    nm.hdr.code = code;
    nm.itemNew.mask = 0x401C;
    // The handle is tested again, since the steps above may have deleted the item; the parent then
    // gets 0 instead of a dead handle.
    nm.itemNew.hItem = TL_Node(st, f) ? f : 0;
    nm.itemNew.pszText = LPSTR_TEXTCALLBACKW;
    nm.itemNew.cchTextMax = -1;
    nm.itemNew.cChildren = int(TL_ColumnOf(flags));
    if (TreeListNode *x = TL_Node(st, f)) {
        nm.itemNew.state = x->state;
        nm.itemNew.stateMask = 0xFFFFFFFFu;
        nm.itemNew.lParam = x->param;
    }
    nm.ptDrag = pt;
    const LRESULT answer = SendTreeListNotify(st, &nm.hdr);
    // Any answer other than 0 keeps the item as it is. The item is looked up once more because the
    // parent may have deleted it while handling the notification.
    if (answer == 0 && toggleAfter && TL_Node(st, f))
        ExpandTreeItem(f, st, 0);
}

void TL_LeftButtonDown(TreeListState &st, WPARAM keys, LPARAM pos)
{
    // The control counts double clicks itself, so that a tooltip lying over
    // the control (or a platform without its own counting) changes nothing.
    const std::uint32_t now = TL_TickCount();
    const POINT pt = TL_UnpackPoint(pos);
    if (st.clickPending) {
        // Cleared on every second press, so a third quick press starts a new count: presses at 0,
        // 300 and 500 ms give a press, a double click and a press.
        st.clickPending = 0;
        const POINT old = TL_UnpackPoint(LPARAM(st.clickPos));
        if (now - st.clickTime < TL_DBLCLK_TIME &&
            std::abs(pt.x - old.x) + std::abs(pt.y - old.y) <= TL_DBLCLK_DISTANCE) {
            HandleMouseButton(st, WM_LBUTTONDBLCLK, keys, pt);
            return;
        }
    }
    st.clickTime = now;
    st.clickPending = 1;
    st.clickPos = std::uint32_t(pos);
    HandleMouseButton(st, WM_LBUTTONDOWN, keys, pt);
}

void TL_LeftButtonUp(TreeListState &st, WPARAM keys, LPARAM pos)
{
    // Clears the left bit and keeps a right button that is still held.
    st.pressButton &= ~1u;
    // The full handler is needed when the press left a decision open. Otherwise the plain
    // notification is enough; both paths report TLN_LBUTTONUP.
    if (st.pressOnSelected || st.editOnRelease) {
        HandleMouseButton(st, WM_LBUTTONUP, keys, TL_UnpackPoint(pos));
        st.pressOnSelected = 0;
        st.editOnRelease = 0;
    } else {
        TL_SendClick(st, TLN_LBUTTONUP, TL_UnpackPoint(pos));
    }
}

void TL_MouseMove(TreeListState &st, WPARAM keys, LPARAM pos)
{
    const POINT pt = TL_UnpackPoint(pos);
    st.mouseInside = 1;
    TVHITTESTINFO hit{};
    bool tested = false;
    if (!(st.style & TVS_NOTOOLTIPS)) {
        if (!st.enabled)
            return;
        hit.pt = pt;
        const std::uint32_t item = HitTestCell(st, &hit);
        // Remembers that the hit test was done for the tip, so hover tracking below can reuse its
        // result.
        tested = true;
        UpdateCellTip(st, item, hit.flags);
        if (st.destroyed || st.dying)
            return;
    }
    if (st.style & TVS_TRACKSELECT) {
        if (!st.enabled)
            return;
        if (!tested) {
            hit.pt = pt;
            HitTestCell(st, &hit);
        }
        if (hit.hItem && (hit.flags & 0x600046))
            SetDropCell(TL_ColumnOf(hit.flags), hit.hItem, st);
    }
    // A drag needs a button that was pressed on an item and is still held according to this
    // message. If the release happened elsewhere, the key bit is missing and no drag starts.
    if ((st.pressButton & UINT(keys) & 3) && std::uint32_t(pos) != st.lastMousePos) {
        const POINT last = TL_UnpackPoint(LPARAM(st.lastMousePos));
        // Returning here leaves lastMousePos at the press point, so slow moves add up: after a
        // press at x = 10, moves to 11 and 12 do nothing and 13 starts the drag.
        if (std::abs(pt.x - last.x) <= TL_DRAG_DISTANCE && std::abs(pt.y - last.y) <= TL_DRAG_DISTANCE)
            return;
        TreeListNode *n = TL_Node(st, st.pressItem);
        if (!n)
            return;
        // All three are cleared before the parent is told, so one press yields one drag, and the
        // later release neither shrinks the selection nor opens an editor.
        st.pressButton = 0;
        st.pressOnSelected = 0;
        st.editOnRelease = 0;
        NMTREEVIEWW nm{};
        nm.hdr.code = TVN_BEGINDRAGW;
        nm.action = (n->state & TVIS_EXPANDED) ? 1 : 2;
        nm.itemNew.mask = 0x401C;
        nm.itemNew.hItem = st.pressItem;
        nm.itemNew.state = n->state;
        nm.itemNew.stateMask = 0xFFFFFFFFu;
        nm.itemNew.pszText = LPSTR_TEXTCALLBACKW;
        nm.itemNew.cchTextMax = -1;
        // Item and column come from the press, while ptDrag holds the present position, which may
        // already lie over another row.
        nm.itemNew.cChildren = int(st.pressColumn);
        nm.itemNew.lParam = n->param;
        nm.ptDrag = pt;
        st.lastMousePos = std::uint32_t(pos);
        SendTreeListNotify(st, &nm.hdr);
        return;
    }
    st.lastMousePos = std::uint32_t(pos);
}

void TypeAheadChar(TreeListState &st, char16_t ch, LPARAM keyData)
{
    // Drops control characters such as Tab, Enter and Escape, which also arrive as typed
    // characters.
    if (ch < 0x20 || st.skipChar)
        return;
    const std::uint32_t column = st.caretColumn < st.columnCount ? st.caretColumn : 0;
    const TreeListColumnInfo &col = st.columns[column];
    const int mode = col.editMode;
    // Editing takes precedence over searching: first the column's own editor, then the parent, and
    // the character joins the search text when neither applies.
    if (TL_ModeTypingStarts(mode) && !(col.editFlags & TLEF_NO_TYPING)) {
        TreeListEditColumn(st, column, ch, POINT{0, 0});
        return;
    } else if (TreeListEditByParent(st, st.caretItem, column, std::uint32_t(ch) | 0x1000000u, POINT{0, 0})) {
        return;
    }
    (void)keyData;
    if (st.destroyed || st.dying || !st.rowCount || (st.exStyle & TREELIST_EX_NOCHARSEARCH))
        return;
    const char16_t c = Fold(ch);
    const std::uint32_t now = TL_TickCount();
    const std::uint32_t since = now - g_Search.lastTick;
    // The allowed pause grows with the text: 750 ms after one or two characters, 1000 ms after
    // more. The value for an empty text has no effect, since there is nothing to discard.
    const std::uint32_t window = g_Search.length == 0 ? 500 : g_Search.length <= 2 ? 750 : 1000;
    // Repeating a single letter restarts the text, so typing S twice searches for S again from the
    // next row and steps through the items that begin with it.
    if (since > window || g_Search.length >= 16 || (g_Search.length == 1 && g_Search.text[0] == c))
        g_Search.length = 0;
    g_Search.text[g_Search.length++] = c;
    g_Search.text[g_Search.length] = 0;
    g_Search.lastTick = now;

    TreeListNode *caret = TL_Node(st, st.caretItem);
    const std::uint32_t caretRow = (caret && caret->row) ? caret->row - 1 : 0;
    // Compares stored texts, folded like the typed ones; the parent is not asked for texts it
    // keeps. A row without a cell in this column, or with a text shorter than the prefix, does not
    // match.
    auto matches = [&](std::uint32_t row, const char16_t *prefix, int length) {
        const std::uint32_t h = TL_RowItem(st, row);
        TreeListNode *n = TL_Node(st, h);
        if (!n)
            return false;
        const std::u16string *text = nullptr;
        if (column == 0) {
            text = &n->text;
        } else if (TreeListCell *cell = TL_Cell(st, h, column)) {
            text = &cell->text;
        }
        if (!text || int(text->size()) < length)
            return false;
        for (int k = 0; k < length; ++k)
            if (Fold((*text)[size_t(k)]) != prefix[k])
                return false;
        return true;
    };
    auto search = [&](std::uint32_t from, const char16_t *prefix, int length) -> std::uint32_t {
        for (std::uint32_t k = 0; k < st.rowCount; ++k) {
            // Wraps past the last row: with 5 rows and a start of 3 the order is 3, 4, 0, 1, 2. A
            // start equal to rowCount is therefore valid too.
            const std::uint32_t row = (from + k) % st.rowCount;
            if (matches(row, prefix, length))
                return TL_RowItem(st, row);
        }
        return 0;
    };
    std::uint32_t found = 0;
    if (g_Search.length > 1) {
        // A longer text starts at the caret row itself, so an item found by D stays selected when
        // DA also fits it. If nothing fits, the newest character alone begins a new search after
        // the caret.
        found = search(caretRow, g_Search.text, g_Search.length);
        if (!found) {
            g_Search.text[0] = c;
            g_Search.text[1] = 0;
            g_Search.length = 1;
            found = search(caretRow + 1, g_Search.text, 1);
        }
    } else {
        found = search(caretRow + 1, g_Search.text, 1);
    }
    if (!found)
        return;
    SelectTreeItem(st, found, st.caretColumn, 0x8000);
    if (TL_Node(st, st.caretItem))
        EnsureCellVisible(st, st.caretItem, int(st.caretColumn));
}

// With a null buffer it returns the text length, otherwise it copies the text and returns 1, or 0
// with an empty text. The buffer needs room for 17 characters, closing zero included.
LRESULT TL_GetSearchString(char16_t *buffer)
{
    const bool fresh = g_Search.length > 0 && TL_TickCount() - g_Search.lastTick <= 750;
    if (!buffer)
        return fresh ? g_Search.length : 0;
    if (!fresh) {
        buffer[0] = 0;
        return 0;
    }
    for (int k = 0; k <= g_Search.length; ++k)
        buffer[k] = g_Search.text[k];
    return 1;
}
