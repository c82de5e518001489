// Geometry of the control: every row has one height, so layout is arithmetic.
#include "CTreeListWnd.h"
#include "TreeListState.h"

#include <algorithm>

namespace {

// Stored rows start at 1. The signed 64-bit result lets callers subtract topRow and get a negative
// number for a row above the view, where unsigned arithmetic would wrap.
long long SignedRowOf(const TreeListNode &n) { return (long long)n.row - 1; }

} // namespace

// Derives both row counts from the height below the header. rowsVisible rounds up and so counts a
// row cut off at the bottom, while rowsPerPage holds whole rows: 105 pixels with rows of 20 give 6
// and 5. Both go stale when the row height, client height or header height changes.
void TL_UpdateRowsFit(TreeListState &st)
{
    const int h = std::max(1, st.rowHeight);
    const int a = std::max(0, st.clientHeight - st.headerHeight);
    st.rowsVisible = std::uint32_t((a + h - 1) / h);
    st.rowsPerPage = std::uint32_t(a / h);
}

// Takes the tallest of text and images plus 2 pixels, but at least 10, and returns 1 only if the
// height changed. Text of 15 and images of 16 give 18, and row lines make it 19. A fixed height is
// left as it is.
int UpdateRowHeight(TreeListState &st)
{
    if (st.rowHeightFixed)
        return 0;
    int h = 10;
    if (st.cellCheckImages)
        h = std::max(h, st.cellCheckHeight + 2);
    if (st.stateImages)
        h = std::max(h, st.stateImageHeight + 2);
    h = std::max({h, st.cellImageHeight + 2, st.imageHeight + 2, st.textHeight + 2});
    if (st.exStyle & TREELIST_EX_ROWLINES)
        ++h;
    if ((st.style & TVS_NONEVENHEIGHT) && (h & 1))
        ++h;
    if (h == st.rowHeight)
        return 0;
    st.rowHeight = h;
    // The row counts depend on the new height and must be renewed before anything is painted with
    // it.
    TL_UpdateRowsFit(st);
    TL_InvalidateAll(st);
    return 1;
}

// The other invalidating functions end here, so they need not test for a missing window, a
// destroyed control or an empty rectangle themselves.
void TL_InvalidateRect(TreeListState &st, const QRect &r)
{
    if (st.wnd && !st.destroyed && r.isValid())
        st.wnd->InvalidateClient(r);
}

void TL_InvalidateAll(TreeListState &st)
{
    TL_InvalidateRect(st, QRect(0, 0, std::max(1, st.clientWidth), std::max(1, st.clientHeight)));
}

// This QRect is built from two corners that both belong to it, hence the - 1. If the header fills
// the client, the bottom lies above the top, the rectangle is invalid and TL_InvalidateRect drops
// it.
void InvalidateRows(TreeListState &st)
{
    TL_InvalidateRect(st, QRect(QPoint(0, st.headerHeight),
                                QPoint(std::max(0, st.clientWidth) - 1, std::max(0, st.clientHeight) - 1)));
}

// Returns 1 if the row is in view, counting one cut off at the bottom, and 0 otherwise. With
// topRow 10, a stored row of 13 is 12 - 10 = 2 rows down; a header of 20 and rows of 18 put its
// top at 56.
static int InvalidateRowPart(TreeListState &st, std::uint32_t item, int left, int right)
{
    TreeListNode *n = TL_Node(st, item);
    if (!n || !n->row)
        return 0;
    const long long r = SignedRowOf(*n) - (long long)st.topRow;
    if (r < 0 || r >= (long long)st.rowsVisible)
        return 0;
    const int top = st.headerHeight + int(r) * st.rowHeight;
    TL_InvalidateRect(st, QRect(left, top, std::max(1, right - left), st.rowHeight));
    return 1;
}

int InvalidateCell(TreeListState &st, std::uint32_t item, std::uint32_t column)
{
    // Column 0 is accepted even when there are no columns, so columnLeft[0] and columnLeft[1] must
    // be filled in then as well.
    if (column > 0 && column >= st.columnCount)
        return 0;
    return InvalidateRowPart(st, item, st.columnLeft[column] - st.scrollX,
                             st.columnLeft[column + 1] - st.scrollX);
}

int InvalidateRow(TreeListState &st, std::uint32_t item)
{
    return InvalidateRowPart(st, item, 0, st.clientWidth);
}

int InvalidateColumn(TreeListState &st, std::uint32_t column)
{
    if (column >= st.columnCount)
        return 0;
    const int l = st.columnLeft[column] - st.scrollX;
    const int r = st.columnLeft[column + 1] - st.scrollX;
    if (l > st.clientWidth || r < 0)
        return 0;
    // The rectangle starts at 0 rather than below the header, so the column's header area is
    // included.
    TL_InvalidateRect(st, QRect(l, 0, std::max(1, r - l), std::max(1, st.clientHeight)));
    return 1;
}

// The header slides left by the scroll offset and grows by the same amount, which keeps its right
// end at the client edge: offset 50 in a client of 300 gives x -50 and width 350.
void TL_MoveHeader(TreeListState &st)
{
    if (st.wnd && !st.destroyed)
        st.wnd->MoveHeader(-st.scrollX, 0, st.clientWidth + st.scrollX, st.headerHeight);
}

void UpdateHScroll(TreeListState &st)
{
    const int e = st.columnCount ? st.columnLeft[st.columnCount] : st.treeWidth;
    const int m = e - 1;
    // The last content width and client width are remembered, so the scroll bar is touched only
    // when one of them has changed.
    if (st.lastHMax == std::uint32_t(m) && st.lastHPage == std::uint32_t(st.clientWidth))
        return;
    st.lastHMax = std::uint32_t(m);
    st.lastHPage = std::uint32_t(st.clientWidth);
    int limit;
    if ((st.style & TVS_NOSCROLL) || (st.exStyle & TREELIST_EX_NOHSCROLL))
        limit = 0;
    else
        limit = m > 0 ? m - 1 : m;
    // Once everything fits, an old offset would leave the content shifted with no way back. A
    // limit of 0, as set for controls that may not scroll, also ends up here. The offset is set
    // directly because SetScrollBar below passes it on together with the range.
    if (st.clientWidth >= limit && st.scrollX > 0) {
        st.scrollX = 0;
        InvalidateRows(st);
        TL_MoveHeader(st);
    }
    if (st.wnd && !st.destroyed)
        st.wnd->SetScrollBar(true, limit, st.clientWidth, st.scrollX);
}

void UpdateVScroll(TreeListState &st)
{
    int max = int(st.rowCount);
    if (st.lastVMax == std::uint32_t(max) && st.lastVPage == st.rowsPerPage)
        return;
    st.lastVMax = std::uint32_t(max);
    st.lastVPage = st.rowsPerPage;
    if (st.style & TVS_NOSCROLL)
        max = 0;
    // When all rows fit on a page, or scrolling is off and max is 0, the view goes back to the
    // first row before the bar gets its new range.
    if ((long long)st.rowsPerPage >= max && st.topRow > 0) {
        st.topRow = 0;
        InvalidateRows(st);
    }
    if (st.wnd && !st.destroyed)
        st.wnd->SetScrollBar(false, max, int(st.rowsPerPage), int(st.topRow));
}

// Allows one row more than a full last page: 20 rows with 5 per page give 16, so rows 16 to 19
// show with one free place below them. Lists shorter than a page give 0.
std::uint32_t TL_MaxTopRow(const TreeListState &st)
{
    const long long m = (long long)st.rowCount - (long long)st.rowsPerPage + 1;
    return std::uint32_t(std::max(0LL, m));
}

// Callers may pass any value, negative or past the end, since it is clamped here. An unchanged row
// causes no repaint.
void TL_SetTopRow(TreeListState &st, long long top)
{
    top = std::clamp(top, 0LL, (long long)TL_MaxTopRow(st));
    if (std::uint32_t(top) == st.topRow)
        return;
    st.topRow = std::uint32_t(top);
    if (st.wnd && !st.destroyed)
        st.wnd->SetScrollPos(false, int(st.topRow));
    InvalidateRows(st);
}

// Stores x as given, so the caller has to bring it into range first. The header must follow the
// rows, or its titles would stand over the wrong columns.
void TL_SetScrollX(TreeListState &st, int x)
{
    if (x == st.scrollX)
        return;
    st.scrollX = x;
    if (st.wnd && !st.destroyed)
        st.wnd->SetScrollPos(true, x);
    InvalidateRows(st);
    TL_MoveHeader(st);
}

// Computes the rectangle of a row or one of its cells in client coordinates. It returns 0 with an
// empty rectangle if the item has no row or is out of view. The low bit of code narrows the result
// to the part after indentation and images.
int GetCellRect(RECT *rect, TreeListState &st, std::uint32_t item, UINT code)
{
    *rect = RECT{0, 0, 0, 0};
    TreeListNode *n = TL_Node(st, item);
    if (!n || !n->row)
        return 0;
    const long long r = SignedRowOf(*n) - (long long)st.topRow;
    if (r < 0 || r >= (long long)st.rowsVisible)
        return 0;
    RECT out;
    out.top = st.headerHeight + int(r) * st.rowHeight;
    out.bottom = out.top + st.rowHeight;
    std::uint32_t column = 0;
    // The mask leaves out the two lowest bits, so a column code can be combined with the text bit
    // tested below.
    if ((code & 0xFC) == 0x80) {
        column = TL_ColumnOf(code);
        if (column >= st.columnCount)
            column = 0;
        out.left = st.columnLeft[column] - st.scrollX;
        out.right = st.columnLeft[column + 1] - st.scrollX;
    } else {
        out.left = -st.scrollX;
        out.right = st.clientWidth;
    }
    if (code & 1) {
        if (column >= 1) {
            TreeListCell *c = TL_Cell(st, item, column);
            if (st.columns[column].editMode == TLEM_CHECK)
                out.left += st.cellCheckWidth;
            else if (c && (c->flags & TLF_IMAGE_DRAWN))
                out.left += st.imageWidth;
        } else {
            // The left edge moves past each part drawn before the text. With root lines, indent
            // 20, level 2 and state images of 16 it moves by 20 + 40 + 16 = 76, less 1 without
            // TVS_HASLINES.
            if (st.rootLines)
                out.left += st.indent;
            out.left += st.indent * int(n->level);
            if (st.stateImages)
                out.left += st.stateImageWidth;
            if (!(st.style & TVS_HASLINES))
                out.left -= 1;
            if (st.exStyle & TREELIST_EX_ROWLINES) {
                if (n->flags & TLF_IMAGE_DRAWN)
                    out.left += 2 + st.imageWidth;
                else
                    out.left += 1;
            } else if (n->flags & TLF_IMAGE_DRAWN) {
                out.left += st.imageWidth;
            }
        }
    }
    // In a narrow column the indentation can exceed the width; the rectangle then becomes empty
    // instead of reversed.
    if (out.left > out.right)
        out.left = out.right;
    *rect = out;
    return 1;
}

// Scrolls as little as needed to show the item and, for a valid column, the cell. Returns 1 if the
// item already had a row, 0 if branches had to be opened or could not be, and -1 for an unknown
// item.
int EnsureCellVisible(TreeListState &st, std::uint32_t item, int column)
{
    TreeListNode *n = TL_Node(st, item);
    if (!n)
        return -1;
    int result = 1;
    if (!n->row) {
        result = 0;
        // Expand from the top down so that each expansion shows the next level.
        std::vector<std::uint32_t> chain;
        for (std::uint32_t p = n->parent; p; ) {
            TreeListNode *pn = TL_Node(st, p);
            if (!pn)
                return 0;
            chain.push_back(p);
            p = pn->parent;
        }
        for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
            TreeListNode *pn = TL_Node(st, *it);
            if (!pn)
                return 0;
            if (!(pn->state & TVIS_EXPANDED))
                if (ExpandTreeItem(*it, st, TVE_EXPAND) != 0)
                    return 0;
            // The node is looked up again because the expansion may have changed the tree. An
            // ancestor that is still collapsed ends the attempt, as the item could not get a row.
            pn = TL_Node(st, *it);
            if (!pn || !(pn->state & TVIS_EXPANDED))
                return 0;
        }
        n = TL_Node(st, item);
        if (!n || !n->row)
            return 0;
    }
    const long long o = (long long)n->row - 1;
    const long long rpp = std::max<long long>(1, st.rowsPerPage);
    if (o < (long long)st.topRow) {
        TL_SetTopRow(st, o);
    } else if (column == -2) {
        // Column -2 asks for the item to become the top row even if it is already in view, with no
        // horizontal scrolling.
        TL_SetTopRow(st, o);
        return result;
    } else if (o >= (long long)st.topRow + rpp) {
        // Makes the item the last whole row of the page: stored row 30 with 10 per page gives top
        // 20, showing zero-based rows 20 to 29.
        long long top = (long long)n->row - rpp;
        top = std::clamp(top, 0LL, std::max(0LL, (long long)st.rowCount - rpp + 1));
        if (top != (long long)st.topRow) {
            st.topRow = std::uint32_t(top);
            if (st.wnd && !st.destroyed)
                st.wnd->SetScrollPos(false, int(st.topRow));
            InvalidateRows(st);
        }
    }
    if (column >= 0 && std::uint32_t(column) < st.columnCount) {
        const int L = st.columnLeft[column];
        const int R = st.columnLeft[column + 1];
        const int W = st.clientWidth;
        // A column wholly to the right starts from its own left edge; otherwise the present offset
        // is the starting point, and the steps below shift it only if the column is cut off.
        int p = (W + st.scrollX < L) ? L : st.scrollX;
        if (p >= R)
            p = L;
        if (W + p < R)
            p = R - W;
        // This comes after the right edge so that the left edge wins when a column is wider than
        // the client. For a column from 100 to 600 in a client of 300, the step above gives 300
        // and this one brings it back to 100.
        if (L < p)
            p = L;
        // Keeps at least half the client filled with columns, then keeps the offset from going
        // below zero.
        p = std::min(p, st.columnLeft[st.columnCount] - W / 2);
        p = std::max(p, 0);
        TL_SetScrollX(st, p);
    }
    return result;
}

// Grades how much of a cell shows: -1 unknown item, 0 no row, 1 out of view, 2 in the cut-off
// bottom row, 3 cut off at the side, 4 in full. A column out of range means that only the row is
// judged.
int GetCellVisibility(TreeListState &st, std::uint32_t column, std::uint32_t item)
{
    TreeListNode *n = TL_Node(st, item);
    if (!n)
        return -1;
    if (!n->row)
        return 0;
    const long long o = (long long)n->row - 1;
    const long long top = st.topRow;
    if (o < top || o >= top + (long long)st.rowsVisible)
        return 1;
    const int W = st.clientWidth;
    const bool inColumns = column < st.columnCount;
    const bool overlap = inColumns && st.scrollX + W >= st.columnLeft[column] &&
                         st.scrollX < st.columnLeft[column + 1];
    // Rows past rowsVisible are already gone, so this offset is reached only when a partly shown
    // row exists.
    if (o == top + (long long)st.rowsPerPage)
        return (!inColumns || overlap) ? 2 : 1;
    if (!inColumns)
        return 4;
    if (!overlap)
        return 1;
    if (st.scrollX + W < st.columnLeft[column + 1] || st.scrollX > st.columnLeft[column])
        return 3;
    return 4;
}

// Maps a zero-based row to its item. A row past the end, or an entry whose node no longer exists,
// gives 0, so callers need to test only the result.
std::uint32_t TL_RowItem(TreeListState &st, std::uint32_t row)
{
    if (row >= st.rowCount || row >= st.rows.size())
        return 0;
    const std::uint32_t h = st.rows[row];
    return TL_Node(st, h) ? h : 0;
}

// The item under info->pt and where on it the point lies (button, check box,
// image, text, beside it; the column in the top byte of the flags).
std::uint32_t HitTestCell(TreeListState &st, TVHITTESTINFO *info)
{
    int x = info->pt.x;
    const int y = info->pt.y;
    info->hItem = 0;
    // The sides are tested before top and bottom, so a point beyond a corner is reported as left
    // or right.
    if (x < 0 || x >= st.clientWidth) {
        info->flags = x < 0 ? TVHT_TOLEFT : TVHT_TORIGHT;
        return 0;
    }
    const int d = y - st.headerHeight;
    if (d < 0 || d >= st.clientHeight) {
        info->flags = d < 0 ? TVHT_ABOVE : TVHT_BELOW;
        return 0;
    }
    const long long r = (long long)(d / std::max(1, st.rowHeight)) + st.topRow;
    const std::uint32_t item = r < (long long)st.rowCount ? TL_RowItem(st, std::uint32_t(r)) : 0;
    TreeListNode *n = TL_Node(st, item);
    if (!n) {
        info->flags = TVHT_NOWHERE;
        return 0;
    }
    info->hItem = item;
    x += st.scrollX;
    if (x < st.columnLeft[1]) {
        // Shifts x so that 0 up to the indent is the button area of this item's level. Without
        // root lines a level 0 item has no such area: adding the indent puts any x in the column
        // past it. With indent 20, x 15 at level 1 stays 15 and falls inside.
        if (!st.rootLines)
            x += st.indent;
        x -= st.indent * int(n->level);
        if (x < st.indent) {
            const int yOff = d % std::max(1, st.rowHeight) - st.rowHeight / 2;
            if ((st.style & TVS_HASBUTTONS) && (n->flags & TLF_HAS_BUTTON) && x >= st.buttonCenter - 6 &&
                x <= st.buttonCenter + 7 && yOff >= -6 && yOff <= 7)
                info->flags = TVHT_ONITEMBUTTON;
            else
                info->flags = TVHT_ONITEMINDENT;
            return item;
        }
        // From here each part's width is taken off in drawing order, and a negative rest means the
        // point lay in that part.
        x -= st.indent;
        if (st.exStyle & TREELIST_EX_ROWLINES)
            x -= 1;
        if (st.stateImages) {
            x -= st.stateImageWidth;
            if (x < 0) {
                info->flags = TVHT_ONITEMSTATEICON;
                return item;
            }
        }
        if (n->flags & TLF_IMAGE_DRAWN) {
            x -= st.imageWidth;
            if (st.exStyle & TREELIST_EX_ROWLINES)
                x -= 1;
            if (x < 0) {
                info->flags = TVHT_ONITEMICON;
                return item;
            }
        }
        const bool hasText = !n->text.empty() || (n->callbacks & TLC_TEXT);
        // The label reaches 5 pixels past the text. An item without text counts as label over all
        // the remaining width.
        if (x < n->textWidth + 5 || !hasText)
            info->flags = TVHT_ONITEMLABEL;
        else
            info->flags = TVHT_ONITEMRIGHT;
        return item;
    }
    for (std::uint32_t c = 1; c < st.columnCount; ++c) {
        // Columns are in order from left to right, so the first one whose right edge lies beyond x
        // holds the point.
        if (x >= st.columnLeft[c + 1])
            continue;
        x -= st.columnLeft[c];
        const TreeListColumnInfo &col = st.columns[c];
        TreeListCell *cell = TL_Cell(st, item, c);
        int e = 0;
        if (TL_ModeHasChecks(col.editMode))
            e = st.cellCheckWidth;
        else if (cell && (cell->flags & TLF_IMAGE_DRAWN))
            e = st.imageWidth;
        UINT part;
        if (x < e) {
            part = TVHT_ONSUBICON;
        } else if (!cell || (cell->text.empty() && !(cell->callbacks & TLC_TEXT))) {
            part = TVHT_ONSUBLABEL;
        } else {
            const int tw = cell->textWidth;
            const int cw = st.columnLeft[c + 1] - st.columnLeft[c];
            bool onText;
            if (col.align == 2)
                onText = x >= cw - tw - 5;
            else if (col.align == 1) {
                // Centered text sits in the middle of the space after the image. Width 100, image
                // 20 and text 30 give a middle of 60, and x from 42 to 78 counts as text.
                const int h = (cw + e) / 2;
                onText = x >= h - tw / 2 - 3 && x <= h + tw / 2 + 3;
            } else
                onText = x - e < tw + 5;
            part = onText ? TVHT_ONSUBLABEL : TVHT_ONSUBRIGHT;
        }
        info->flags = TL_WithColumn(part, c);
        return item;
    }
    // Right of the last column the row's item is still returned; only the flag tells that no cell
    // was hit.
    info->flags = TVHT_ONRIGHTSPACE;
    return item;
}
