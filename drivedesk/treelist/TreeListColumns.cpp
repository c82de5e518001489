// Columns: insertion, deletion, the sharing of free width among proportional
// columns, and the column edges.
#include "CTreeListHeader.h"
#include "CTreeListWnd.h"
#include "TreeListState.h"

#include <algorithm>

namespace {

// Keeps the column records, the cell tables, the header items and the stored column indexes in
// step while columns are added, removed or resized. Insertion and deletion trade width with the
// proportional columns through DistributeColumnWidth, then shift the tables. Like
// TL_SetColumnWidth, they finish by refreshing the sums, the edges, the repaint area and the
// horizontal scroll bar. A column of weight 0 is fixed; any other weight is its share of the free
// width. Column 0 is the tree column, whose text belongs to the nodes, so the cell tables shift
// from index 1 on. Header gives null without a window or once the control is destroyed, and the
// callers then skip the header.
CTreeListHeader *Header(TreeListState &st)
{
    return (st.wnd && !st.destroyed) ? st.wnd->Header() : nullptr;
}

void HeaderWidth(TreeListState &st, std::uint32_t column, int width)
{
    if (CTreeListHeader *h = Header(st))
        h->SetWidthQuiet(int(column), width);
}

// Rebuilds the totals from the records instead of adjusting them, so it must run after any change
// to a width, a weight or the column count. It adds up width, not shownWidth: a proportional
// column held open by its minimum still counts with its exact share.
void RecomputeSums(TreeListState &st)
{
    st.proportionalWidth = st.fixedWidth = st.weightSum = 0;
    st.proportionalCount = st.markedColumnCount = 0;
    for (std::uint32_t i = 0; i < st.columnCount; ++i) {
        const TreeListColumnInfo &c = st.columns[i];
        if (c.weight) {
            st.proportionalWidth += c.width;
            st.weightSum += c.weight;
            ++st.proportionalCount;
        } else {
            st.fixedWidth += c.width;
        }
        if (c.marked)
            ++st.markedColumnCount;
    }
}

void SyncHeader(TreeListState &st)
{
    for (std::uint32_t i = 0; i < st.columnCount; ++i)
        HeaderWidth(st, i, st.columns[i].shownWidth);
}

// Takes the result of UpdateColumnEdges, where 0x10000 means that no edge moved. The edge is in
// content coordinates, so scrollX is taken off. An edge scrolled out to the left repaints from 0,
// and the rectangle is at least one pixel in each direction.
void InvalidateFromEdge(TreeListState &st, int edge)
{
    if (edge >= 0x10000)
        return;
    const int x = std::max(0, edge - st.scrollX);
    TL_InvalidateRect(st, QRect(x, st.headerHeight, std::max(1, st.clientWidth - x),
                                std::max(1, st.clientHeight - st.headerHeight)));
}

} // namespace

// Adds D pixels (negative to take away) to the proportional columns by weight, so that their
// widths change by exactly D in total. Fixed columns keep their width; without proportional
// columns nothing happens.
void DistributeColumnWidth(TreeListState &st, int D)
{
    std::vector<std::uint32_t> cols;
    for (std::uint32_t i = 0; i < st.columnCount; ++i)
        if (st.columns[i].weight)
            cols.push_back(i);
    if (cols.empty())
        return;
    if (cols.size() == 1) {
        TreeListColumnInfo &c = st.columns[cols[0]];
        c.width += D;
    } else {
        int W = 0;
        for (std::uint32_t i : cols)
            W += st.columns[i].weight;
        // Each unit of weight gets q pixels, and the remainder e is spread over the columns. Both
        // truncate toward zero, so a negative D gives the exact opposite of the shares of a
        // positive one.
        const int q = D / W;
        const int e = D % W;
        // The remainder starts at a point that depends on the client width, so the odd pixels do
        // not keep going to the same column. Adding -D when shrinking makes a step undo its
        // opposite: clientWidth 204 with D 3 and clientWidth 201 with D -3 both start from 204 %
        // W.
        const int s = (st.clientWidth + (D <= 0 ? -D : 0)) % W;
        size_t start = 0;
        int run = 0, r = 0;
        for (size_t k = 0; k < cols.size(); ++k) {
            run += st.columns[cols[k]].weight;
            if (run > s) {
                start = k;
                r = run - s;
                break;
            }
        }
        // The start column first gets the share for r, the part of its weight beyond s. With
        // weights 1, 2, 1, clientWidth 201 and D 10, W is 4, q 2, e 2 and s 1, so column 1 starts
        // with r 2 and gains 1 + 4 = 5.
        TreeListColumnInfo &first = st.columns[cols[start]];
        first.width += e * r / W + q * r;
        int g = e * r % W;
        int left = e - e * r / W;
        const int restOfStart = first.weight - r;
        // The visiting order after the start column, wrapping around; the start
        // column comes last again when only part of its weight was used.
        std::vector<std::pair<std::uint32_t, int>> order;
        for (size_t k = 1; k < cols.size(); ++k) {
            const std::uint32_t i = cols[(start + k) % cols.size()];
            order.emplace_back(i, st.columns[i].weight);
        }
        if (restOfStart > 0)
            order.emplace_back(cols[start], restOfStart);
        // g carries the fraction from one column to the next, and the last takes whatever is left,
        // so no pixel is lost to rounding. In the example column 2 gains 2 and column 0 gains 2 +
        // 1 = 3, which makes 10 with the 5 of column 1.
        for (size_t k = 0; k < order.size(); ++k) {
            TreeListColumnInfo &c = st.columns[order[k].first];
            const int w = order[k].second;
            if (k + 1 == order.size()) {
                c.width += w * q + left;
            } else {
                const int part = (g + w * e) / W;
                c.width += part + w * q;
                g = (g + w * e) % W;
                left -= part;
            }
        }
    }
    for (std::uint32_t i : cols) {
        TreeListColumnInfo &c = st.columns[i];
        // Only the shown width is raised to the minimum. The exact width may fall below it, which
        // keeps later distributions adding up.
        c.shownWidth = std::max(c.width, c.minWidth);
        HeaderWidth(st, i, c.shownWidth);
    }
    RecomputeSums(st);
    if (D > 0)
        if (CTreeListHeader *h = Header(st))
            h->update();
}

// Recomputes columnLeft, where entry i + 1 is the right edge of column i, and returns the left
// edge of the first column whose right edge moved, or 0x10000 when none did. With a client width
// of 200 and columns of 120 and 80 the edges are 0, 119 and 200: the first column is one pixel
// short, and a last column reaching clientWidth - 1 gets one more.
int UpdateColumnEdges(TreeListState &st)
{
    int result = 0x10000;
    bool changed = false;
    int prev = 0;
    st.columnLeft[0] = 0;
    for (std::uint32_t i = 0; i < st.columnCount; ++i) {
        int right = prev + st.columns[i].shownWidth - (i == 0 ? 1 : 0);
        if (right < prev)
            right = prev;
        if (i + 1 == st.columnCount && right >= st.clientWidth - 1)
            right += 1;
        if (!changed && st.columnLeft[i + 1] != right) {
            changed = true;
            result = st.columnLeft[i];
            // When the column grows, its caret or drop cell is invalidated before the new edge is
            // stored, while columnLeft[i + 1] still holds the old one.
            if (right > st.columnLeft[i + 1]) {
                if (st.caretColumn == i && TL_Node(st, st.caretItem))
                    InvalidateCell(st, st.caretItem, i);
                if (st.dropColumn == i && TL_Node(st, st.dropItem))
                    InvalidateCell(st, st.dropItem, i);
            }
        }
        st.columnLeft[i + 1] = right;
        prev = right;
    }
    st.columnLeft[st.columnCount + 1] = st.clientWidth + 1;
    return result;
}

// Inserts a column before `position` (the first one also makes the header),
// moving the later columns' cells and settings; its index, or -1 when refused.
int InsertTreeColumn(TreeListState &st, const TreeListColumnSpec *spec, std::uint32_t position)
{
    if (!spec)
        return -1;
    if (st.columnCount >= TL_MAX_COLUMNS)
        return -1;
    if (st.columnCount == 0) {
        // The header is created even under TREELIST_EX_NOHEADER; only its height is then taken as
        // 0.
        if (st.wnd && !st.destroyed && !st.wnd->CreateHeader())
            return -1;
        st.headerHeight = (st.exStyle & TREELIST_EX_NOHEADER) ? 0 : (st.wnd ? st.wnd->HeaderHeight() : 0);
        UpdateRowHeight(st);
        TL_UpdateRowsFit(st);
        TL_MoveHeader(st);
        TL_InvalidateAll(st);
    }
    const std::uint32_t r = std::min(position, st.columnCount);

    TreeListColumnInfo info;
    if (spec->mask & TVCF_FMT) {
        // The format counts 1 as right and 2 as centre, while align holds 2 for right and 1 for
        // centre; the remaining values become left.
        const int a = spec->format & 3;
        info.align = a == 1 ? 2 : a == 2 ? 1 : 0;
    }
    if (spec->mask & TVCF_MIN) {
        if (spec->minWidth >= 0) {
            info.minWidth = spec->minWidth;
            info.minEnforced = 1;
        } else {
            // A negative minimum is stored as its absolute value, but without minEnforced.
            info.minWidth = -spec->minWidth;
        }
    } else {
        info.minWidth = 16;
    }
    int c;
    if (spec->mask & TVCF_WIDTH) {
        c = spec->width;
        info.weight = 0;
    } else {
        int w = (spec->mask & TVCF_VWIDTH) ? spec->width : 1;
        w = std::clamp(w, 1, 255);
        info.weight = std::uint8_t(w);
        // A new proportional column takes its weighted part of the width these columns already
        // share: with 300 pixels, a weight sum of 2 and weight 1 it gets 300 * 1 / 3 = 100. The
        // first proportional column takes what the fixed ones leave of the client width.
        if (st.proportionalCount)
            c = st.proportionalWidth * w / (st.weightSum + w);
        else
            c = st.clientWidth - st.fixedWidth - st.proportionalWidth;
    }
    info.width = c;
    info.shownWidth = info.weight ? std::max(c, info.minWidth) : c;
    info.sizeLocked = ((spec->mask & TVCF_FIXED) && (spec->format & TVCFMT_FIXED)) ? 1 : 0;
    info.marked = ((spec->mask & TVCF_MARK) && (spec->format & TVCFMT_MARK)) ? 1 : 0;

    // Existing proportional columns give up the new column's width.
    if (st.proportionalCount)
        DistributeColumnWidth(st, -c);
    if (CTreeListHeader *h = Header(st)) {
        HDITEMW hd{};
        hd.mask = HDI_WIDTH | HDI_FORMAT;
        hd.cxy = info.shownWidth;
        hd.fmt = (spec->mask & TVCF_FMT) ? spec->format : 0;
        if (spec->mask & TVCF_TEXT) {
            hd.mask |= HDI_TEXT;
            hd.pszText = spec->text;
        }
        if (spec->mask & TVCF_IMAGE) {
            hd.mask |= HDI_IMAGE;
            hd.iImage = spec->image;
        }
        if (h->InsertItem(int(r), hd) < 0)
            return -1;
    }

    const std::uint32_t n = st.columnCount;
    if (n > 0) {
        // Slot 0 of the cell tables stays where it is, even for an insertion at 0. The new table
        // gets an entry for each handle up to maxHandle, because cells are looked up by item
        // handle.
        const std::uint32_t idx = std::max<std::uint32_t>(r, 1);
        for (std::uint32_t k = n; k > idx; --k)
            st.cells[k] = std::move(st.cells[k - 1]);
        st.cells[idx].clear();
        st.cells[idx].resize(size_t(st.maxHandle) + 1);
    }
    for (std::uint32_t k = n; k > r; --k)
        st.columns[k] = std::move(st.columns[k - 1]);
    st.columns[r] = std::move(info);
    ++st.columnCount;
    RecomputeSums(st);

    // Stored indexes at or after the new column move with their column. Index 0 stays, so it goes
    // on naming the tree column.
    for (std::uint32_t *col : {&st.caretColumn, &st.focusColumn, &st.editColumn, &st.dropColumn})
        if (*col != 0 && *col >= r)
            ++*col;
    SyncHeader(st);
    InvalidateFromEdge(st, UpdateColumnEdges(st));
    UpdateHScroll(st);
    // A row that carries the insert mark needs a marked cell in the new column too, or the mark
    // would have a gap there.
    if (st.insertMarkItem && st.columnCount > 1 && r >= 1)
        if (TreeListCell *cell = TL_MakeCell(st, st.insertMarkItem, r)) {
            cell->image = -2;
            cell->flags |= TLF_OWN_BK_COLOR;
            cell->bkColor = st.colors[TLCLR_INSERT_MARK];
        }
    return int(r);
}

// Removes a column and returns 1, or 0 when the index is out of range or the control went away
// meanwhile. Selection, editor, focus and drop cell are dealt with first, while the column's
// records still exist.
int DeleteTreeColumn(TreeListState &st, std::uint32_t index)
{
    if (index >= st.columnCount)
        return 0;
    if (index >= 1) {
        if (st.caretColumn == index && TL_Node(st, st.caretItem))
            SelectTreeItem(st, st.caretItem, 0, 0);
        // Changing the selection can leave the control destroyed or with fewer columns, so both
        // are checked again before going on.
        if (st.destroyed || index >= st.columnCount)
            return 0;
        if (st.editColumn == index && st.editItem) {
            if (st.wnd)
                st.wnd->DestroyEditor();
            st.editItem = st.editColumn = 0;
        }
        if (st.focusColumn == index)
            ClearFocusCell(st);
    }
    if (st.dropColumn == index && st.dropItem)
        SetDropCell(0, 0, st);
    if (CTreeListHeader *h = Header(st))
        h->DeleteItem(int(index));
    const std::uint32_t n = st.columnCount;
    // Saved now because the shift below overwrites the record.
    const int deletedWidth = st.columns[index].width;
    const bool wasProportional = st.columns[index].weight != 0;
    --st.columnCount;
    if (st.columnCount > 0) {
        // Deleting column 0 drops the cells of column 1, whose settings move into slot 0, while
        // the tree text stays in the nodes.
        const std::uint32_t idx = std::max<std::uint32_t>(index, 1);
        for (std::uint32_t k = idx; k + 1 < n; ++k)
            st.cells[k] = std::move(st.cells[k + 1]);
        st.cells[n - 1].clear();
    } else {
        for (auto &t : st.cells)
            t.clear();
    }
    for (std::uint32_t k = index; k + 1 < n; ++k)
        st.columns[k] = std::move(st.columns[k + 1]);
    st.columns[n - 1] = TreeListColumnInfo{};
    RecomputeSums(st);
    // The freed width goes to the remaining proportional columns. The sums must already be without
    // the deleted column, since proportionalCount decides whether anyone can take it.
    if (st.proportionalCount && deletedWidth)
        DistributeColumnWidth(st, deletedWidth);
    else if (wasProportional && !st.proportionalCount)
        st.proportionalWidth = 0;
    for (std::uint32_t *col : {&st.caretColumn, &st.focusColumn, &st.editColumn, &st.dropColumn})
        if (*col > index)
            --*col;
    if (st.columnCount == 0) {
        if (st.wnd && !st.destroyed)
            st.wnd->DestroyHeader();
        st.headerHeight = 0;
        UpdateRowHeight(st);
        TL_UpdateRowsFit(st);
        TL_InvalidateAll(st);
    }
    SyncHeader(st);
    InvalidateFromEdge(st, UpdateColumnEdges(st));
    UpdateHScroll(st);
    return 1;
}

// Gives the width in pixels that the widest row needs in the column, from the text widths stored
// in nodes and cells, with 8 pixels of padding. An image counts only when its TLF_IMAGE_DRAWN flag
// is set.
int GetColumnContentWidth(std::uint32_t column, TreeListState &st)
{
    if (column >= st.columnCount)
        return 0;
    int best = 0;
    for (std::uint32_t r = 0; r < st.rowCount; ++r) {
        const std::uint32_t h = TL_RowItem(st, r);
        TreeListNode *n = TL_Node(st, h);
        if (!n)
            continue;
        int w;
        if (column >= 1) {
            TreeListCell *c = TL_Cell(st, h, column);
            w = 8;
            if (c) {
                w += c->textWidth;
                if (st.cellImages && (c->flags & TLF_IMAGE_DRAWN))
                    w += st.cellImageWidth;
            }
        } else {
            // With an indent of 19, level 2, a text of 50 and an image of 16 this gives 8 + 38 +
            // 50 + 16 = 112.
            w = 8 + st.indent * int(n->level) + n->textWidth;
            if (n->flags & TLF_IMAGE_DRAWN)
                w += st.imageWidth;
        }
        best = std::max(best, w);
    }
    // These parts are the same for all rows, so they are added once after the maximum; column 0
    // can therefore have a width even without rows.
    if (column == 0) {
        if (st.exStyle & TREELIST_EX_ROWLINES)
            best += 1;
        if (st.rootLines)
            best += st.indent;
        if (st.stateImages)
            best += st.stateImageWidth;
    }
    return best;
}

// Sets the width as given, without applying minWidth or taking the difference from other columns.
// A proportional column keeps its weight, so the next distribution goes on from this width.
void TL_SetColumnWidth(TreeListState &st, std::uint32_t column, int width)
{
    if (column >= st.columnCount)
        return;
    TreeListColumnInfo &c = st.columns[column];
    c.width = width;
    c.shownWidth = width;
    HeaderWidth(st, column, width);
    RecomputeSums(st);
    InvalidateFromEdge(st, UpdateColumnEdges(st));
    UpdateHScroll(st);
}
