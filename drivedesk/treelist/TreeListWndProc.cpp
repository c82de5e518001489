// The window procedure: the only way into the control.
#include "CTreeListHeader.h"
#include "CTreeListTip.h"
#include "CTreeListWnd.h"
#include "TreeListState.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

namespace {

// Guards both the flag and the set of names below; the two public functions that use them take it
// first.
std::mutex g_ClassLock;
bool g_ClassRegistered = false;
// A local static is built on the first call, so registration does not depend on the order in which
// global objects are constructed.
std::set<std::u16string> &ClassRegistry()
{
    static std::set<std::u16string> names;
    return names;
}

// Item handles are 32 bits wide, so the upper half of a 64-bit lParam is dropped.
std::uint32_t ItemArg(LPARAM l) { return std::uint32_t(std::uintptr_t(l)); }

// TVS_LINESATROOT has no effect alone: it needs buttons or lines as well. The result is derived
// from the style, so this must run again whenever one of these bits changes.
void SetRootLines(TreeListState &st)
{
    st.rootLines = ((st.style & TVS_LINESATROOT) && (st.style & (TVS_HASBUTTONS | TVS_HASLINES))) ? 1 : 0;
}

// Adds the control's share of a list, to be ended later by DropList. TL_THEMED_CHECKS is a marker
// and not a real list, so it must not reach the image list functions.
void TakeList(HIMAGELIST list)
{
    if (list && list != TL_THEMED_CHECKS)
        ImageList_AddRef(list);
}

// The control's share of a list ends; a list it owns is destroyed as well
// (harmless when its creator or another control destroyed it already).
void DropList(HIMAGELIST list, bool destroy)
{
    if (!list || list == TL_THEMED_CHECKS)
        return;
    if (destroy)
        ImageList_Destroy(list);
    ImageList_Release(list);
}

void ListSize(HIMAGELIST list, int &w, int &h)
{
    w = h = 0;
    if (list && list != TL_THEMED_CHECKS)
        ImageList_GetIconSize(list, &w, &h);
}

// Compares edit modes by number. It tells SetImageList whether cell check images are still needed
// after the parent has taken its own list away.
bool AnyColumnEditsFrom(const TreeListState &st, int mode)
{
    for (std::uint32_t c = 0; c < st.columnCount; ++c)
        if (st.columns[c].editMode >= mode)
            return true;
    return false;
}

// A fixed row height does not depend on the images, so a repaint is enough. Otherwise the height
// starts again from 1, and the vertical scroll range is updated after it because it depends on the
// row height.
void AfterImageListChange(TreeListState &st)
{
    if (st.rowHeightFixed) {
        InvalidateRows(st);
        return;
    }
    st.rowHeight = 1;
    UpdateRowHeight(st);
    UpdateVScroll(st);
}

// Returns the list that was set before. Setting the list already in place changes nothing and
// leaves the reference counts alone, and an unknown kind returns 0 without a repaint.
LRESULT SetImageList(TreeListState &st, UINT kind, HIMAGELIST list)
{
    HIMAGELIST previous = nullptr;
    switch (kind) {
    case TVSIL_NORMAL:
        previous = st.normalImages;
        if (list == previous)
            return LRESULT(previous);
        TakeList(list);
        st.normalImages = list;
        ListSize(list, st.imageWidth, st.imageHeight);
        if (st.wnd && st.wnd->Header())
            st.wnd->Header()->SetImageList(list);
        if (!st.cellImagesSeparate || st.cellImages == list) {
            // The cell list and the new normal list are the same, so the cells go back to sharing
            // it. TVSIL_SUBIMAGES had taken one reference and TakeList above a second; this gives
            // one back, leaving the single share of normalImages.
            if (st.cellImagesSeparate && st.cellImages == list)
                DropList(st.cellImages, false);
            st.cellImagesSeparate = 0;
            // While cellImagesSeparate is 0 this is an alias of normalImages and holds no
            // reference of its own.
            st.cellImages = list;
            st.cellImageWidth = st.imageWidth;
            st.cellImageHeight = st.imageHeight;
        }
        // The list replaced goes back to the caller (it is the result).
        DropList(previous, false);
        break;
    case TVSIL_STATE:
    case TVSIL_CHECK: {
        const bool cells = kind == TVSIL_CHECK;
        // References let one piece of code serve both slots: the item check images and the cell
        // check images. Writing to slot, owned, w or h changes the state directly.
        HIMAGELIST &slot = cells ? st.cellCheckImages : st.stateImages;
        int &owned = cells ? st.cellCheckImagesOwned : st.stateImagesOwned;
        int &w = cells ? st.cellCheckWidth : st.stateImageWidth;
        int &h = cells ? st.cellCheckHeight : st.stateImageHeight;
        previous = slot;
        if (list == previous)
            return LRESULT(previous);
        DropList(slot, owned != 0);
        slot = nullptr;
        owned = 0;
        if (list == TL_THEMED_CHECKS) {
            MakeCheckImages(st, cells ? 1 : 0);
        } else if (list) {
            TakeList(list);
            slot = list;
            ListSize(list, w, h);
        } else {
            w = h = 0;
            // Without a list from the parent, the control makes its own again if check boxes are
            // still in use: through an edit mode of 3 or more for cells, or through TVS_CHECKBOXES
            // for items.
            if (cells ? AnyColumnEditsFrom(st, 3) : (st.style & TVS_CHECKBOXES) != 0)
                MakeCheckImages(st, cells ? 1 : 0);
        }
        break;
    }
    case TVSIL_SUBIMAGES:
        previous = st.cellImages;
        if (list == previous)
            return LRESULT(previous);
        if (st.cellImagesSeparate)
            DropList(st.cellImages, true);
        // Null, or the normal list itself, means sharing: no reference is taken and the sizes are
        // copied from the normal images.
        if (list && list != st.normalImages) {
            TakeList(list);
            st.cellImages = list;
            st.cellImagesSeparate = 1;
            ListSize(list, st.cellImageWidth, st.cellImageHeight);
        } else {
            st.cellImages = st.normalImages;
            st.cellImagesSeparate = 0;
            st.cellImageWidth = st.imageWidth;
            st.cellImageHeight = st.imageHeight;
        }
        break;
    default:
        return 0;
    }
    AfterImageListChange(st);
    return LRESULT(previous);
}

// Returns the previous colour, or -1 for an index out of range. Passing 0xFFFFFFFF gives up a
// colour set earlier, so that ResetTreeListColors can fill in the default.
LRESULT SetColor(TreeListState &st, std::uint32_t k, LPARAM value)
{
    if (k >= TLCLR_COUNT)
        return -1;
    const COLORREF previous = st.colors[k];
    const COLORREF c = COLORREF(value);
    if (c != 0xFFFFFFFFu) {
        st.colorSet[k] = 1;
        st.colors[k] = c;
        // Setting the colour already shown still marks it as chosen, but needs no repaint.
        if (c != previous) {
            ResetTreeListColors(st);
            InvalidateRows(st);
        }
    } else if (st.colorSet[k]) {
        st.colorSet[k] = 0;
        ResetTreeListColors(st);
        InvalidateRows(st);
    }
    return LRESULT(previous);
}

LRESULT SetExtendedStyle(TreeListState &st, WPARAM mask, LPARAM value)
{
    // A mask of 0 stands for all bits. With old style 0x5, mask 0x4 and value 0 give 0x1, while
    // mask 0 and value 0x8 give 0x8.
    const DWORD m = mask ? DWORD(mask) : 0xFFFFFFFFu;
    const DWORD old = st.exStyle;
    const DWORD now = (old & ~m) | (DWORD(value) & m);
    // The result is the new style in both cases, whether something changed or not, and not the
    // style before the call.
    if (now == old)
        return LRESULT(now);
    st.exStyle = now;
    const DWORD changed = old ^ now;
    if (changed & TREELIST_EX_NOHSCROLL) {
        st.lastHMax = 0xFFFF;
        UpdateHScroll(st);
    }
    if ((changed & TREELIST_EX_GRAYDISABLED) && !st.enabled)
        InvalidateRows(st);
    if (changed & TREELIST_EX_ROWLINES) {
        UpdateRowHeight(st);
        UpdateVScroll(st);
    }
    if (changed & (TREELIST_EX_MULTISELECT | TREELIST_EX_ALTROWS | TREELIST_EX_CELLSELECT |
                   TREELIST_EX_FULLROWMARK | TREELIST_EX_FILLTREEPART))
        InvalidateRows(st);
    // Without cell selection the caret has no place outside column 0, so a caret in another column
    // is moved there on the same item.
    if ((changed & TREELIST_EX_CELLSELECT) && !(now & TREELIST_EX_CELLSELECT) && st.caretItem &&
        st.caretColumn)
        SelectTreeItem(st, st.caretItem, 0, 0);
    if ((changed & TREELIST_EX_NOHEADER) && st.columnCount) {
        // The header takes its height from the rows, so headerHeight has to be set before the
        // number of rows that fit is worked out. With no columns there is no header to show or
        // hide.
        st.headerHeight = (now & TREELIST_EX_NOHEADER) ? 0 : (st.wnd ? st.wnd->HeaderHeight() : 0);
        TL_UpdateRowsFit(st);
        TL_MoveHeader(st);
        InvalidateRows(st);
    }
    return LRESULT(st.exStyle);
}

// Returns 1 for success and 0 for failure, the reverse of ExpandTreeItem, where a nonzero result
// means failure. Nodes are looked up again after each call to it because the call may have removed
// them.
LRESULT Expand(TreeListState &st, WPARAM wParam, std::uint32_t item)
{
    UINT code = UINT(wParam);
    if (code & TVE_EXPANDNEXT) {
        TreeListNode *n = TL_Node(st, item);
        if (!n)
            return 0;
        // TVE_EXPANDNEXT moves the request to the parent. An item at root level has none, so there
        // is nothing to do and the call counts as a success.
        if (!n->parent)
            return 1;
        item = n->parent;
        code &= ~TVE_EXPANDNEXT;
    }
    TreeListNode *n = TL_Node(st, item);
    if (!n)
        return 0;
    switch (code & 0xF) {
    case TVE_COLLAPSE:
        if (n->state & TVIS_EXPANDED) {
            if (ExpandTreeItem(item, st, TVE_COLLAPSE) != 0)
                return 0;
        } else {
            // The item is collapsed already, so no expansion work is needed and just a leftover
            // partial mark is cleared.
            n->state &= ~TVIS_EXPANDPARTIAL;
        }
        if ((code & TVE_COLLAPSERESET) && (n = TL_Node(st, item))) {
            // Clearing the mark makes the next expansion count as the first one again, so the
            // parent can supply the children afresh.
            n->state &= ~TVIS_EXPANDEDONCE;
            if (n->firstChild)
                DeleteTreeItem(st, item, 2);
        }
        return 1;
    case TVE_EXPAND:
        // With TVE_EXPANDRECURSIVE the loop climbs towards the root: for C under B under A it
        // handles C, then B, then A. Without it, the loop ends after the item itself.
        for (std::uint32_t h = item; h;) {
            n = TL_Node(st, h);
            if (!n)
                return 0;
            const bool partial = (code & TVE_EXPANDPARTIAL) != 0;
            int r = 0;
            // A collapsed item is expanded as asked. An expanded one is touched in two cases: a
            // partial request unless it is already expanded once and partial, and a full request
            // while it is still partial. Otherwise r stays 0, which counts as success.
            if (!(n->state & TVIS_EXPANDED)) {
                r = ExpandTreeItem(h, st, TVE_EXPAND | (partial ? TVIS_EXPANDPARTIAL : 0));
            } else if (partial && !(code & TVE_EXPANDFORCE)) {
                if (!((n->state & TVIS_EXPANDEDONCE) && (n->state & TVIS_EXPANDPARTIAL)))
                    r = ExpandTreeItem(h, st, TVE_EXPAND | TVIS_EXPANDPARTIAL);
            } else if (!partial && (n->state & TVIS_EXPANDPARTIAL)) {
                r = ExpandTreeItem(h, st, TVE_EXPAND);
            }
            if (r != 0)
                return 0;
            if (!(code & TVE_EXPANDRECURSIVE))
                break;
            n = TL_Node(st, h);
            h = n ? n->parent : 0;
        }
        return 1;
    case TVE_TOGGLE:
        return ExpandTreeItem(item, st, 0) != 0 ? 0 : 1;
    }
    return 0;
}

// wParam packs the column, mode, flags, separator and choice count into one word. Returns 0 for an
// unknown column, and for a check box mode in column 0, without changing anything.
LRESULT SetColumnEdit(TreeListState &st, WPARAM wParam, LPARAM lParam)
{
    const std::uint32_t word = std::uint32_t(wParam);
    const std::uint32_t column = TL_EditWordColumn(word);
    const std::uint8_t mode = std::uint8_t(TL_EditWordMode(word));
    if (column >= st.columnCount || (column == 0 && TL_ModeHasChecks(mode)))
        return 0;
    TreeListColumnInfo &c = st.columns[column];
    const std::uint8_t oldMode = c.editMode, oldFlags = c.editFlags;
    // The old choices go whatever the new mode is, so a call without a list leaves the column with
    // none.
    c.editChoices.clear();
    if (mode == TLEM_NONE) {
        c.editMode = c.editFlags = c.editSeparator = c.editCount = 0;
    } else {
        c.editMode = mode;
        c.editFlags = std::uint8_t(TL_EditWordFlags(word));
        c.editSeparator = std::uint8_t(TL_EditWordSeparator(word));
        c.editCount = std::uint8_t(TL_EditWordCount(word));
        // A count of 0 means that the list's own end mark decides, with 1024 entries as the upper
        // bound.
        const size_t limit = c.editCount ? c.editCount : 1024;
        // The choices are copied: the caller's list need not outlive the call.
        if (lParam && (c.editFlags & TLEF_CHOICE_POINTERS)) {
            const char16_t *const *list = reinterpret_cast<const char16_t *const *>(lParam);
            // The limit is tested before the pointer is read, so an array of exactly editCount
            // entries needs no null at its end.
            for (size_t k = 0; k < limit && list[k]; ++k)
                c.editChoices.emplace_back(list[k]);
        } else if (lParam) {
            const char16_t *s = reinterpret_cast<const char16_t *>(lParam);
            const char16_t sep = c.editSeparator;
            // With a separator, "a|b" gives a and b, "a||b" gives an empty entry between them, and
            // a trailing separator adds nothing. Without one, the text is a row of zero-terminated
            // strings ended by an empty string.
            while (c.editChoices.size() < limit) {
                std::u16string entry;
                if (sep) {
                    if (!*s)
                        break;
                    while (*s && *s != sep)
                        entry += *s++;
                    // The inner loop may have stopped at the terminator instead of a separator.
                    // Stepping on regardless would leave the string.
                    if (*s == sep)
                        ++s;
                } else {
                    if (!*s)
                        break;
                    while (*s)
                        entry += *s++;
                    ++s;
                }
                c.editChoices.push_back(std::move(entry));
            }
        }
    }
    // Reset on each successful call, so a caller has to send WM_TREELIST_SETCOLUMNIMAGEBASE after
    // this message and not before it.
    c.editImageBase = -1;
    // Cell check images are made when the first column needs them. They can make rows taller, so
    // the row height is worked out again.
    if (TL_ModeHasChecks(c.editMode) && !st.cellCheckImages) {
        MakeCheckImages(st, 1);
        UpdateRowHeight(st);
    }
    // Repaints only if the column has or had check boxes and their kind or the lock changed. Other
    // edit settings do not cause a repaint.
    if ((TL_ModeHasChecks(c.editMode) || TL_ModeHasChecks(oldMode)) &&
        (((c.editMode ^ oldMode) & 6) || ((c.editFlags ^ oldFlags) & TLEF_LOCK_BIT)))
        InvalidateColumn(st, column);
    return 1;
}

// Reads or writes a column through one structure, whose mask says which fields count. Format,
// width, text and image live in the header; alignment, size lock and mark are kept in st.columns.
LRESULT ColumnQuery(TreeListState &st, bool set, std::uint32_t column, TreeListColumnSpec *spec)
{
    CTreeListHeader *h = st.wnd ? st.wnd->Header() : nullptr;
    if (!h || !spec || column >= st.columnCount)
        return 0;
    HDITEMW hd{};
    if (spec->mask & TVCF_FMT) {
        hd.mask |= HDI_FORMAT;
        // A header item needs HDF_STRING for its text to be drawn, so it is added here and callers
        // need not pass it.
        hd.fmt = spec->format | (set ? HDF_STRING : 0);
    }
    if (spec->mask & TVCF_WIDTH) {
        hd.mask |= HDI_WIDTH;
        hd.cxy = spec->width;
    }
    if (spec->mask & TVCF_TEXT) {
        hd.mask |= HDI_TEXT;
        // This is the caller's own buffer, so a query puts the text straight into it and nothing
        // has to be copied back below.
        hd.pszText = spec->text;
        hd.cchTextMax = spec->textMax;
    }
    if (spec->mask & TVCF_IMAGE) {
        hd.mask |= HDI_IMAGE;
        hd.iImage = spec->image;
    }
    if (!set) {
        const bool ok = h->GetItem(int(column), &hd);
        if (!ok)
            return 0;
        if (hd.mask & HDI_FORMAT)
            spec->format = hd.fmt;
        if (hd.mask & HDI_WIDTH)
            spec->width = hd.cxy;
        if (hd.mask & HDI_IMAGE)
            spec->image = hd.iImage;
        spec->mask &= (TVCF_FMT | TVCF_WIDTH | TVCF_TEXT | TVCF_IMAGE);
        return 1;
    }
    LRESULT result = 1;
    if (hd.mask) {
        const UINT hdMask = hd.mask;
        // The width is taken out and passed to TL_SetColumnWidth instead, so that the control's
        // own layout follows. If the width was the sole field, SetItem is skipped and the result
        // stays 1.
        hd.mask &= ~HDI_WIDTH;
        result = hd.mask ? (h->SetItem(int(column), hd) ? 1 : 0) : 1;
        if (hdMask & HDI_WIDTH)
            TL_SetColumnWidth(st, column, spec->width);
    }
    if (spec->mask & TVCF_FMT) {
        const int a = spec->format & 3;
        // The two numberings differ: format 1 (right) is stored as 2, format 2 (centred) as 1, and
        // the rest as 0.
        const std::uint8_t align = a == 1 ? 2 : a == 2 ? 1 : 0;
        if (align != st.columns[column].align) {
            st.columns[column].align = align;
            InvalidateColumn(st, column);
        }
    }
    if (result) {
        if (spec->mask & TVCF_FIXED)
            st.columns[column].sizeLocked = (spec->format & TVCFMT_FIXED) ? 1 : 0;
        if (spec->mask & TVCF_MARK) {
            const std::uint8_t marked = (spec->format & TVCFMT_MARK) ? 1 : 0;
            // The count moves only when the mark really changes, so marking a column twice does
            // not add 2 to markedColumnCount.
            if (marked != st.columns[column].marked) {
                st.columns[column].marked = marked;
                st.markedColumnCount += marked ? 1 : -1;
                InvalidateColumn(st, column);
            }
        }
    }
    return result;
}

// For the last column the loop has nothing to test and the answer is true. With
// TREELIST_EX_SIZENEXT that column therefore cannot be dragged, as no neighbour could give or take
// the width.
bool RightNeighboursLocked(TreeListState &st, std::uint32_t column)
{
    for (std::uint32_t c = column + 1; c < st.columnCount; ++c)
        if (!st.columns[c].sizeLocked)
            return false;
    return true;
}

// The header's notifications: column resizing (with its locks, minimum widths
// and the neighbour rule) and clicks passed on to the parent.
LRESULT HeaderNotify(TreeListState &st, NMHEADERW *nm)
{
    if (!nm || nm->iItem < 0 || std::uint32_t(nm->iItem) >= st.columnCount)
        return 0;
    const std::uint32_t col = std::uint32_t(nm->iItem);
    TreeListColumnInfo &c = st.columns[col];
    UINT code = nm->hdr.code;
    // A width change reported afterwards goes through the same limits as a drag. A report of the
    // width the column already has ends here, which keeps the control's own updates from being
    // handled twice.
    if (code == HDN_ITEMCHANGEDW) {
        if (!nm->pitem || !(nm->pitem->mask & HDI_WIDTH) || nm->pitem->cxy == c.shownWidth)
            return 0;
        code = HDN_TRACKW;
    }
    switch (code) {
    case HDN_BEGINTRACKW:
        if (st.wnd)
            st.wnd->TakeFocus();
        // For HDN_BEGINTRACKW a nonzero result refuses the drag.
        if (st.exStyle & TREELIST_EX_NOCOLUMNSIZE)
            return 1;
        if ((st.exStyle & TREELIST_EX_SIZENEXT) && RightNeighboursLocked(st, col))
            return 1;
        return c.sizeLocked ? 1 : 0;
    case HDN_DIVIDERDBLCLICKW: {
        if (st.wnd)
            st.wnd->TakeFocus();
        if ((st.exStyle & TREELIST_EX_NOCOLUMNSIZE) || c.sizeLocked)
            return 0;
        // A double click on the divider fits the column to its content. The width is then sent
        // through this function once more as the end of a drag, so the neighbour rule applies to
        // it too.
        int w = GetColumnContentWidth(col, st);
        if (!w)
            return 0;
        if (c.minEnforced)
            w = std::max(w, c.minWidth);
        HDITEMW item{};
        item.mask = HDI_WIDTH;
        item.cxy = w;
        NMHEADERW end = *nm;
        end.hdr.code = HDN_ENDTRACKW;
        end.pitem = &item;
        return HeaderNotify(st, &end);
    }
    case HDN_TRACKW:
    case HDN_ENDTRACKW: {
        if (!nm->pitem)
            return 0;
        if (code == HDN_ENDTRACKW && st.wnd)
            st.wnd->TakeFocus();
        int w = nm->pitem->cxy;
        if (c.minEnforced && w < c.minWidth) {
            w = c.minWidth;
            // Written back into the notification so that the header sees the limited width and not
            // the one the mouse asked for.
            nm->pitem->cxy = w;
        }
        if (w == c.shownWidth)
            return 0;
        if (st.exStyle & TREELIST_EX_SIZENEXT) {
            // Column 0 keeps at least one pixel in this mode. If it is down to 1 already, there is
            // nothing left to change.
            if (col == 0 && w <= 0) {
                if (c.shownWidth == 1)
                    return 0;
                w = 1;
            }
            std::uint32_t next = col + 1;
            // Locked columns are passed over, so the next unlocked one to the right pays for the
            // change. If there is none, the width stays as it was.
            while (next < st.columnCount && st.columns[next].sizeLocked)
                ++next;
            if (next >= st.columnCount)
                return 0;
            TreeListColumnInfo &nc = st.columns[next];
            // The two widths keep their sum. With 100 and 50, dragging to 130 leaves the neighbour
            // 20. Dragging to 170 would leave it -20, so it becomes 0 and the column stops at 150;
            // with a neighbour minimum of 30 the column stops at 120.
            int nw = nc.shownWidth + (c.shownWidth - w);
            if (nw < 0) {
                nw = 0;
                w = c.shownWidth + nc.shownWidth;
            }
            if (nc.minEnforced && nw < nc.minWidth) {
                nw = nc.minWidth;
                w = c.shownWidth + nc.shownWidth - nw;
            }
            nm->pitem->cxy = w;
            if (w == c.shownWidth)
                return 0;
            // The neighbour's width is stored first, so it is already in place when
            // TL_SetColumnWidth runs for the dragged column.
            nc.width = nc.shownWidth = nw;
            if (CTreeListHeader *h = st.wnd ? st.wnd->Header() : nullptr)
                h->SetWidthQuiet(int(next), nw);
        }
        TL_SetColumnWidth(st, col, w);
        return 0;
    }
    case HDN_ITEMCLICKW:
    case HDN_ITEMDBLCLICKW: {
        if (st.wnd)
            st.wnd->TakeFocus();
        // The parent gets a copy, so what it writes into the structure does not reach the header's
        // own.
        NMHEADERW fwd = *nm;
        SendTreeListNotify(st, &fwd.hdr);
        return 0;
    }
    }
    return 0;
}

// A width or height of 0, as for a minimised window, is ignored and the last real size stays.
// Width and height are handled apart, so a change in one does not cause the other's work.
void HandleSize(TreeListState &st, LPARAM lParam)
{
    const int w = LowWord(WPARAM(lParam));
    const int h = HighWord(WPARAM(lParam));
    if (w && w != st.clientWidth) {
        const int oldWidth = st.clientWidth;
        st.clientWidth = w;
        if (st.proportionalCount) {
            // Proportional columns share the difference, not the new total: growing from 400 to
            // 460 hands out 60, and shrinking hands out a negative amount.
            DistributeColumnWidth(st, w - oldWidth);
            const int edge = UpdateColumnEdges(st);
            if (edge < 0x10000) {
                const int x = std::max(0, edge - st.scrollX);
                TL_InvalidateRect(st, QRect(x, st.headerHeight, std::max(1, w - x),
                                            std::max(1, st.clientHeight - st.headerHeight)));
            }
        }
        if (w > oldWidth)
            TL_InvalidateRect(st, QRect(oldWidth, 0, w - oldWidth, std::max(1, st.clientHeight)));
        // The entry after the last column's edge holds the client width plus 1, so columnLeft
        // needs columnCount + 2 entries. TL_Create sets the same entry for a control without
        // columns.
        st.columnLeft[st.columnCount + 1] = w + 1;
        TL_MoveHeader(st);
        UpdateHScroll(st);
    }
    if (h && h != st.clientHeight) {
        const int oldHeight = st.clientHeight;
        if (h > oldHeight)
            TL_InvalidateRect(st, QRect(0, oldHeight, std::max(1, st.clientWidth), h - oldHeight));
        st.clientHeight = h;
        TL_UpdateRowsFit(st);
        // A taller window could leave blank space below the last row, so the list is pulled down.
        // With 100 rows, top row 85 and 20 rows per page, 106 > 100 triggers it. The sum is made
        // in 64 bits so that it cannot wrap.
        if (h > oldHeight && st.rowsPerPage > 2 && st.topRow != 0 &&
            (long long)st.topRow + st.rowsPerPage + 1 > (long long)st.rowCount) {
            st.topRow = TL_MaxTopRow(st);
            InvalidateRows(st);
        }
        UpdateVScroll(st);
    }
}

LRESULT Scroll(TreeListState &st, UINT message, WPARAM wParam)
{
    // Scrolling is refused while a cell is being edited, as the content would otherwise move away
    // from under the editor.
    if (st.editItem)
        return 0;
    const int code = LowWord(wParam);
    const int thumb = HighWord(wParam);
    if (message == WM_HSCROLL) {
        long long x = st.scrollX;
        switch (code) {
        case SB_LINELEFT: x -= 16; break;
        case SB_LINERIGHT: x += 16; break;
        case SB_PAGELEFT: x -= st.clientWidth; break;
        case SB_PAGERIGHT: x += st.clientWidth; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: x = thumb; break;
        default: break;
        }
        // With columns, the client width is rounded down to an even number: an edge at 1000 and a
        // width of 401 allow 600. Without columns, the tree may be scrolled until its right edge
        // is at half the window.
        const long long largest = st.columnCount
                                      ? (long long)st.columnLeft[st.columnCount] - 2 * (st.clientWidth / 2)
                                      : (long long)st.treeWidth - st.clientWidth / 2;
        // The inner max keeps the upper limit from going below 0 when the content is narrower than
        // the window; std::clamp needs its limits in order.
        x = std::clamp(x, 0LL, std::max(0LL, largest));
        if (x != st.scrollX)
            TL_HideCellTip(st);
        TL_SetScrollX(st, int(x));
        return 0;
    }
    if (message == WM_VSCROLL) {
        long long top = st.topRow;
        // A page step keeps one row of the old view visible: 20 rows per page move by 19. It is at
        // least 1, so a very low window still scrolls.
        const long long page = std::max<long long>(1, (long long)st.rowsPerPage - 1);
        switch (code) {
        case SB_LINEUP: top -= 1; break;
        case SB_LINEDOWN: top += 1; break;
        case SB_PAGEUP: top -= page; break;
        case SB_PAGEDOWN: top += page; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK:
            // The thumb position in wParam has just 16 bits. From 0x7F00 rows on, the position is
            // read from the scroll bar itself.
            top = (st.rowCount >= 0x7F00 && st.wnd) ? st.wnd->verticalScrollBar()->sliderPosition() : thumb;
            break;
        default: break;
        }
        const std::uint32_t before = st.topRow;
        // The wanted row may lie outside the list here, so the top row is compared before and
        // after the call, and the tip is hidden only if the view really moved.
        TL_SetTopRow(st, top);
        if (st.topRow != before)
            TL_HideCellTip(st);
        return 0;
    }
    // WM_MOUSEWHEEL
    const UINT keys = LowWord(wParam);
    if (keys & (MK_LBUTTON | MK_RBUTTON | MK_MBUTTON))
        return 0;
    // The upper word is a signed 16-bit value, and without the cast a turn towards the user would
    // come out as a large positive number.
    const int delta = int(std::int16_t(HighWord(wParam)));
    // Small deltas (touchpads, fine wheels) add up until they make a row;
    // a turn the other way starts afresh.
    if ((delta < 0) != (st.wheelRemainder < 0))
        st.wheelRemainder = 0;
    const int total = st.wheelRemainder + delta;
    // 60 units make a row, so one usual wheel step of 120 moves two. Deltas of 50 and 30 give no
    // row with 50 left over, then 80 / 60 = 1 row with 20 left over.
    long long rows = total / 60;
    st.wheelRemainder = total % 60;
    // Ctrl wins over Shift when both are held: a step of 120 moves 18 rows with Ctrl and 6 with
    // Shift.
    if (keys & MK_CONTROL)
        rows *= 9;
    else if (keys & MK_SHIFT)
        rows *= 3;
    if (!(st.style & TVS_NOSCROLL) && rows) {
        const std::uint32_t before = st.topRow;
        // A positive delta means turning away from the user, which moves towards the first row,
        // hence the minus.
        TL_SetTopRow(st, (long long)st.topRow - rows);
        if (st.topRow != before)
            TL_HideCellTip(st);
    }
    return 1;
}

void StyleChanged(TreeListState &st, const STYLESTRUCT *ss)
{
    if (!ss)
        return;
    const DWORD old = st.style;
    // Stored before the helpers below are called, because SetRootLines and the tests that follow
    // read the new style from st.style.
    st.style = ss->styleNew;
    const DWORD changed = old ^ st.style;
    if (changed & (TVS_CHECKBOXES | TVS_NONEVENHEIGHT)) {
        if ((st.style & TVS_CHECKBOXES) && !st.stateImages) {
            // Check images are made only when there are none, and removed only when the control
            // made them. A list supplied by the parent stays in place.
            MakeCheckImages(st, 0);
        } else if (!(st.style & TVS_CHECKBOXES) && st.stateImagesOwned) {
            DropList(st.stateImages, true);
            st.stateImages = nullptr;
            st.stateImagesOwned = 0;
            st.stateImageWidth = st.stateImageHeight = 0;
        }
        UpdateRowHeight(st);
        UpdateVScroll(st);
    }
    if (changed & (TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_RTLREADING | TVS_CHECKBOXES |
                   TVS_TRACKSELECT)) {
        SetRootLines(st);
        InvalidateRows(st);
    }
    if (changed & TVS_NOSCROLL) {
        st.lastHMax = st.lastVMax = 0xFFFF;
        UpdateHScroll(st);
        UpdateVScroll(st);
    }
    if (changed & TVS_NOTOOLTIPS) {
        if (st.style & TVS_NOTOOLTIPS)
            TL_HideCellTip(st);
        else
            CreateCellTip(st);
    }
    if (changed & TL_WS_DISABLED) {
        st.enabled = (st.style & TL_WS_DISABLED) ? 0 : 1;
        InvalidateRows(st);
        if (!st.enabled)
            TL_HideCellTip(st);
    }
}

void FocusChanged(TreeListState &st, bool focus)
{
    // Repeated messages for the same focus state end here, so the parent hears of each change
    // once.
    if (bool(st.hasFocus) == focus)
        return;
    st.hasFocus = focus ? 1 : 0;
    // Several selected rows change their look with the focus, so the whole list is repainted.
    // Otherwise the caret's row or cell is enough.
    if (st.selectedCount >= 2)
        InvalidateRows(st);
    else if (st.caretItem) {
        if (st.exStyle & TREELIST_EX_FULLROWMARK)
            InvalidateRow(st, st.caretItem);
        else
            InvalidateCell(st, st.caretItem, st.caretColumn);
    }
    NMHDR hdr{};
    hdr.code = focus ? NM_SETFOCUS : NM_KILLFOCUS;
    // Sent last, when hasFocus and the repaint requests are already in place, because the parent's
    // handler may call back into the control.
    SendTreeListNotify(st, &hdr);
}

} // namespace

// May be called repeatedly: later calls find the flag set and return 1 as well.
int RegisterTreeListClass(void *)
{
    std::lock_guard<std::mutex> lock(g_ClassLock);
    if (g_ClassRegistered)
        return 1;
    ClassRegistry().insert(u"TreeList");
    g_ClassRegistered = true;
    return 1;
}

bool IsTreeListClassRegistered(const char16_t *className)
{
    std::lock_guard<std::mutex> lock(g_ClassLock);
    return className && ClassRegistry().count(className) != 0;
}

// Sets up an empty control. The order counts: fonts, colours and check images come before the row
// height that depends on them, and the scroll range comes after it.
bool TL_Create(TreeListState &st)
{
    st.items.clear();
    // Entry 0 of items and of rows is a filler, so handle 0 can mean no item and row 0 no row.
    // Stored row numbers therefore start at 1.
    st.items.resize(1);
    st.rows.assign(1, 0);
    st.maxHandle = 0;
    AcquireTreeListResources();
    st.indent = 19;
    st.buttonCenter = 7;
    st.openImageOffset = 1;
    st.enabled = (st.style & TL_WS_DISABLED) ? 0 : 1;
    SetRootLines(st);
    UpdateTreeListFonts(st);
    ResetTreeListColors(st);
    if (st.style & TVS_CHECKBOXES)
        MakeCheckImages(st, 0);
    if (!(st.style & TVS_NOTOOLTIPS))
        CreateCellTip(st);
    st.rowHeight = 0;
    UpdateRowHeight(st);
    st.columnLeft[1] = st.clientWidth + 1;
    UpdateVScroll(st);
    return true;
}

// Runs once; a second call returns at the flag. The items are deleted before destroyed is set,
// while the control still answers messages sent by the parent during the deletion.
void TL_Destroy(TreeListState &st)
{
    if (st.destroyed)
        return;
    if (st.firstRoot)
        DeleteTreeItem(st, TVI_ROOT, 1);
    st.destroyed = true;
    const bool keep = (st.exStyle & TREELIST_EX_KEEPIMAGELISTS) != 0;
    // Each distinct list once.
    std::vector<HIMAGELIST> lists;
    // The same list can sit in several slots, for example when the cells share the normal images,
    // and it may be released only once. The first slot that holds it decides whether it is
    // destroyed.
    auto drop = [&](HIMAGELIST l, bool destroy) {
        if (!l || l == TL_THEMED_CHECKS || std::find(lists.begin(), lists.end(), l) != lists.end())
            return;
        lists.push_back(l);
        DropList(l, destroy);
    };
    // Check images the control made are destroyed in any case. TREELIST_EX_KEEPIMAGELISTS spares
    // the lists that came from the parent, which then lose just the control's share.
    drop(st.stateImages, st.stateImagesOwned || !keep);
    drop(st.cellCheckImages, st.cellCheckImagesOwned || !keep);
    drop(st.normalImages, !keep);
    drop(st.cellImages, !keep);
    st.stateImages = st.cellCheckImages = st.normalImages = st.cellImages = nullptr;
    // Cleared before the editor and the tip are destroyed, so code reached from there finds no
    // edit or tip in progress.
    st.editItem = st.editColumn = 0;
    st.tipItem = 0;
    if (st.wnd) {
        st.wnd->DestroyEditor();
        st.wnd->DestroyTip();
        st.wnd->DestroyHeader();
    }
    for (auto &t : st.cells)
        t.clear();
}

LRESULT TreeListWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    CTreeListWnd *wnd = TreeListFromHandle(hWnd);
    return wnd ? TreeListWndProc(*wnd, message, wParam, lParam) : 0;
}

// The window procedure: each message goes to the operation that owns it;
// after WM_DESTROY only WM_NCDESTROY is handled.
LRESULT TreeListWndProc(CTreeListWnd &window, UINT message, WPARAM wParam, LPARAM lParam)
{
    CTreeListWnd *wnd = &window;
    TreeListState &st = wnd->State();
    if (st.destroyed && message != WM_NCDESTROY_TL)
        return 0;
    switch (message) {
    case WM_CREATE:
        return TL_Create(st) ? 0 : -1;
    case WM_DESTROY:
        TL_Destroy(st);
        return 0;
    case WM_NCDESTROY_TL:
        st.items.clear();
        st.rows.clear();
        st.rowCount = st.itemCount = st.maxHandle = 0;
        // Counterpart of AcquireTreeListResources in TL_Create. It has to wait for this last
        // message, which is why this one still gets through after WM_DESTROY.
        ReleaseTreeListResources();
        return 0;
    case WM_SIZE:
        HandleSize(st, lParam);
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        FocusChanged(st, message == WM_SETFOCUS);
        return 0;
    case WM_STYLECHANGED:
        if (int(wParam) == GWL_STYLE)
            StyleChanged(st, reinterpret_cast<const STYLESTRUCT *>(lParam));
        return 0;
    case WM_PAINT: {
        // The painter comes in wParam and an optional rectangle in lParam. Without a painter
        // nothing is drawn.
        auto *painter = reinterpret_cast<QPainter *>(wParam);
        if (painter)
            TreeListPaint(st, *painter, reinterpret_cast<const QRect *>(lParam));
        return 0;
    }
    case WM_SYSCOLORCHANGE_TL:
        ResetTreeListColors(st);
        InvalidateRows(st);
        return 0;
    case WM_SHOWWINDOW:
        if (wParam) {
            st.lastHMax = st.lastVMax = 0xFFFF;
            UpdateHScroll(st);
            UpdateVScroll(st);
        }
        return 0;
    case WM_SETFONT: {
        const QFont *f = reinterpret_cast<const QFont *>(wParam);
        // Records whether the font was chosen by the caller, and must be set before
        // UpdateTreeListFonts. The layout is redone only if that function reports a change.
        st.fontSet = f != nullptr;
        if (f)
            st.font = *f;
        if (UpdateTreeListFonts(st)) {
            UpdateRowHeight(st);
            UpdateVScroll(st);
            InvalidateRows(st);
        }
        return 0;
    }
    case WM_GETFONT:
        // The address of the control's own font: it stays the same across WM_SETFONT, but the font
        // behind it changes.
        return reinterpret_cast<LRESULT>(&st.font);
    case WM_NOTIFY:
        if (wParam == 1)
            return HeaderNotify(st, reinterpret_cast<NMHEADERW *>(lParam));
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL:
    case WM_MOUSEWHEEL:
        return Scroll(st, message, wParam);
    case WM_LBUTTONDOWN:
        TL_LeftButtonDown(st, wParam, lParam);
        return 0;
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
        st.clickPending = 0;
        HandleMouseButton(st, message, wParam, TL_UnpackPoint(lParam));
        return 0;
    case WM_LBUTTONUP:
        TL_LeftButtonUp(st, wParam, lParam);
        return 0;
    case WM_RBUTTONUP:
        st.pressButton &= ~2u;
        TL_SendClick(st, TLN_RBUTTONUP, TL_UnpackPoint(lParam));
        return 0;
    case WM_MOUSEMOVE:
        TL_MouseMove(st, wParam, lParam);
        return 0;
    case WM_KEYDOWN:
        TreeListKeyDown(st, UINT(wParam), lParam);
        return 0;
    case WM_CHAR:
        // The low word of lParam is the key's repeat count, taken as at least 1. The loop stops
        // early if a handler destroys the control during one of the characters.
        for (int k = std::max(1, int(LowWord(WPARAM(lParam)))); k > 0 && !st.destroyed && !st.dying; --k)
            TypeAheadChar(st, char16_t(wParam), lParam);
        return 0;
    case WM_COMMAND:
        TL_EditorCommand(st, wParam);
        return 0;
    case WM_TIMER:
        if (wParam == TL_TIP_TIMER)
            TL_TipTimer(st);
        return 0;
    case WM_ENABLE:
        // Goes through the window style instead of setting st.enabled here, so the style bit and
        // the field do not drift apart. Nothing happens if the state is already right.
        if (bool(st.enabled) != (wParam != 0))
            wnd->ModifyStyle(wParam ? TL_WS_DISABLED : 0, wParam ? 0 : TL_WS_DISABLED);
        return 0;
    case WM_GETDLGCODE_TL:
        return wParam == 0x0D ? 4 : 0x81;
    case WM_CUT_TL:
    case WM_COPY_TL:
    case WM_PASTE_TL:
    case WM_CLEAR_TL:
        if (QWidget *editor = wnd->Editor()) {
            QLineEdit *line = qobject_cast<QLineEdit *>(editor);
            // A combo box keeps its text in an inner line edit. If it is not editable there is no
            // such field, and the message has no effect.
            if (auto *combo = qobject_cast<QComboBox *>(editor))
                line = combo->lineEdit();
            if (line) {
                QPointer<QLineEdit> target(line);
                // The action runs from the event loop after this procedure has returned. By then
                // the editor may be closed: the context object cancels the call, and the QPointer
                // is checked as well.
                QTimer::singleShot(0, line, [target, message]() {
                    if (!target)
                        return;
                    if (message == WM_CUT_TL)
                        target->cut();
                    else if (message == WM_COPY_TL)
                        target->copy();
                    else if (message == WM_PASTE_TL)
                        target->paste();
                    else
                        target->del();
                });
            }
        }
        return 0;
    case WM_KEYUP:
        return 1;
    case CCM_GETUNICODEFORMAT:
        return 1;

    case TVM_INSERTITEMW:
        return LRESULT(InsertTreeItem(st, reinterpret_cast<const TVINSERTSTRUCTW *>(lParam)));
    case TVM_DELETEITEM:
        return DeleteTreeItem(st, std::uintptr_t(lParam), wParam == 0x88 ? 2 : 1);
    case TVM_EXPAND:
        return Expand(st, wParam, ItemArg(lParam));
    case TVM_GETITEMRECT: {
        auto *rect = reinterpret_cast<RECT *>(lParam);
        if (!rect)
            return 0;
        std::uint32_t item;
        // The caller passes the item handle in the first bytes of the rectangle that receives the
        // result. It must be read before GetCellRect overwrites it.
        std::memcpy(&item, rect, sizeof item);
        return GetCellRect(rect, st, item, UINT(wParam));
    }
    case TVM_GETCOUNT:
        return LRESULT(st.itemCount);
    case TVM_GETINDENT:
        return st.indent;
    case TVM_SETINDENT: {
        const int previous = st.indent;
        const unsigned v = unsigned(wParam);
        // Kept between 5 and 64. The value is treated as unsigned, so a negative one becomes very
        // large and ends up as 64.
        const int indent = int(std::clamp(v, 5u, 64u));
        if (indent != st.indent) {
            st.indent = indent;
            InvalidateRows(st);
        }
        return previous;
    }
    case TVM_GETIMAGELIST:
        switch (wParam) {
        case TVSIL_NORMAL: return LRESULT(st.normalImages);
        case TVSIL_STATE: return LRESULT(st.stateImages);
        case TVSIL_CHECK: return LRESULT(st.cellCheckImages);
        }
        return 0;
    case TVM_SETIMAGELIST:
        return SetImageList(st, UINT(wParam), reinterpret_cast<HIMAGELIST>(lParam));
    case TVM_GETNEXTITEM:
        return GetNextTreeItem(std::uintptr_t(lParam), UINT(wParam), st);
    case TVM_SELECTITEM:
        switch (wParam) {
        case TVGN_CARET:
            return SelectTreeItem(st, ItemArg(lParam), 0, 0) ? 1 : 0;
        case TVGN_DROPHILITE:
            return SetDropCell(0, ItemArg(lParam), st);
        case TVGN_FIRSTVISIBLE:
            return EnsureCellVisible(st, ItemArg(lParam), -2) >= 0 ? 1 : 0;
        }
        return 0;
    case TVM_GETEDITCONTROL:
        return reinterpret_cast<LRESULT>(wnd->Editor());
    case TVM_GETVISIBLECOUNT:
        return LRESULT(st.rowsPerPage);
    case TVM_HITTEST: {
        auto *info = reinterpret_cast<TVHITTESTINFO *>(lParam);
        return info ? LRESULT(HitTestCell(st, info)) : 0;
    }
    case TVM_CREATEDRAGIMAGE:
        return reinterpret_cast<LRESULT>(MakeCellDragImage(st, ItemArg(lParam), std::uint32_t(wParam)));
    case TVM_ENSUREVISIBLE:
        return EnsureCellVisible(st, ItemArg(lParam), int(std::intptr_t(wParam)));
    case TVM_SORTCHILDREN:
        return TreeListSortByText(st, std::uintptr_t(lParam), wParam != 0);
    case TVM_SORTCHILDRENCB:
        return TreeListSortByCallback(st, reinterpret_cast<const TVSORTCB *>(lParam), wParam != 0);
    case WM_TREELIST_SORTCHILDRENEX:
        return TreeListSortEx(st, reinterpret_cast<const TVSORTEX *>(lParam), wParam != 0);
    case TVM_ENDEDITLABELNOW:
        // wParam says whether to cancel, while the second argument has the opposite sense, so the
        // value is turned round.
        TreeListEndEdit(st, wParam ? 0 : 1);
        return 0;
    case TVM_SETTOOLTIPS:
    case TVM_GETTOOLTIPS:
        // The control's own tooltip window; another cannot be lent to it.
        return reinterpret_cast<LRESULT>(static_cast<QWidget *>(wnd->Tip()));
    case TVM_SETINSERTMARK:
        return LRESULT(SetInsertMark(ItemArg(lParam), st, int(wParam != 0)));
    case TVM_SETITEMHEIGHT: {
        const int previous = st.rowHeight;
        // -1 brings back the automatic height. It is tested in both widths because a caller may
        // have passed it as a 32-bit value without sign extension.
        if (std::intptr_t(wParam) == -1 || std::uint32_t(wParam) == 0xFFFFFFFFu) {
            st.rowHeightFixed = 0;
            UpdateRowHeight(st);
            UpdateVScroll(st);
            return previous;
        }
        const int h = int(std::clamp(unsigned(wParam), 1u, 256u));
        if (h != st.rowHeight) {
            // Marks the height as chosen by the caller, so later image list changes repaint the
            // rows without altering it.
            st.rowHeightFixed = 1;
            st.rowHeight = h;
            TL_UpdateRowsFit(st);
            UpdateVScroll(st);
            InvalidateRows(st);
        }
        return previous;
    }
    case TVM_GETITEMHEIGHT:
        return st.rowHeight;
    case TVM_SETBKCOLOR:
        // wParam selects which of the control's colours to set, and SetColor rejects an index from
        // TLCLR_COUNT upwards.
        return SetColor(st, std::uint32_t(wParam), lParam);
    case TVM_GETBKCOLOR:
        return wParam >= TLCLR_COUNT ? -1 : LRESULT(st.colors[wParam]);
    case TVM_SETTEXTCOLOR:
        return SetColor(st, TLCLR_TEXT, lParam);
    case TVM_GETTEXTCOLOR:
        return LRESULT(st.colors[TLCLR_TEXT]);
    case TVM_SETLINECOLOR:
        return SetColor(st, TLCLR_TREE_LINES, lParam);
    case TVM_GETLINECOLOR:
        return LRESULT(st.colors[TLCLR_TREE_LINES]);
    case TVM_SETINSERTMARKCOLOR:
        return SetColor(st, TLCLR_INSERT_MARK, lParam);
    case TVM_GETINSERTMARKCOLOR:
        return LRESULT(st.colors[TLCLR_INSERT_MARK]);
    case TVM_GETITEMSTATE: {
        TreeListNode *n = TL_Node(st, std::uintptr_t(wParam));
        return n ? LRESULT(n->state & UINT(lParam)) : 0;
    }
    case TVM_SETEXTENDEDSTYLE:
        return SetExtendedStyle(st, wParam, lParam);
    case TVM_GETEXTENDEDSTYLE:
        return LRESULT(st.exStyle);
    case TVM_GETITEMW:
        return lParam ? GetTreeItem(st, reinterpret_cast<TreeListItemEx *>(lParam)) : 0;
    case TVM_SETITEMW:
        return lParam ? SetTreeItem(st, reinterpret_cast<const TreeListItemEx *>(lParam)) : 0;
    case TVM_GETISEARCHSTRINGW:
        return TL_GetSearchString(reinterpret_cast<char16_t *>(lParam));
    case TVM_EDITLABELW: {
        if (!(st.style & TVS_EDITLABELS))
            return 0;
        const std::uint32_t item = ItemArg(lParam);
        // If the upper 24 bits match TL_EDIT_BYPARENT, the low byte is the column and the parent
        // does the editing. Otherwise wParam is the column as a whole.
        if ((std::uint32_t(wParam) & 0xFFFFFF00u) == std::uint32_t(TL_EDIT_BYPARENT))
            return TreeListEditByParent(st, item, std::uint32_t(wParam) & 0xFF, 13, POINT{0, 0});
        st.editTextChanged = 0;
        return reinterpret_cast<LRESULT>(TreeListStartEdit(st, item, std::uint32_t(wParam)));
    }

    case WM_TREELIST_SELECTCELL:
        return SelectCell(std::uintptr_t(lParam), st, std::uintptr_t(wParam));
    case WM_TREELIST_GETCELLVISIBILITY:
        return GetCellVisibility(st, std::uint32_t(wParam), ItemArg(lParam));
    case WM_TREELIST_OPENIMAGEOFFSET: {
        const int previous = st.openImageOffset;
        // A wParam of 1 reads the offset and 0x80000001 sets it; both return the value from before
        // the call. Other values return 0 and change nothing.
        if (std::uint32_t(wParam) == 1)
            return previous;
        if (std::uint32_t(wParam) == 0x80000001u) {
            if (int(lParam) != st.openImageOffset) {
                st.openImageOffset = int(lParam);
                if (st.rowCount)
                    InvalidateRows(st);
            }
            return previous;
        }
        return 0;
    }
    case WM_TREELIST_SELECTCHILDREN:
        return SelectSubtree(std::uintptr_t(lParam), st, UINT(wParam));
    case WM_TREELIST_FINDITEM: {
        const std::uint32_t start = std::uint32_t(wParam);
        const auto *spec = reinterpret_cast<const TreeListFindSpec *>(lParam);
        // The root has no siblings, so it is accepted as a starting point only when the search is
        // for children.
        if (start == TL_ROOT && (!spec || !(spec->flags & TVIR_CHILDREN)))
            return 0;
        return LRESULT(FindSiblingItem(st, start, spec));
    }
    case WM_TREELIST_GETVISIBLEROWS:
        return LRESULT(st.rowsVisible);
    case WM_TREELIST_SETCOLUMNIMAGEBASE:
        // Refused for a column without an edit mode, so WM_TREELIST_SETCOLUMNEDIT has to come
        // first.
        if (wParam >= st.columnCount || !st.columns[wParam].editMode)
            return 0;
        st.columns[wParam].editImageBase = int(lParam);
        return 1;
    case WM_TREELIST_SETCOLUMNEDIT:
        return SetColumnEdit(st, wParam, lParam);
    case WM_TREELIST_GETUSERDATA: {
        TreeListNode *n = TL_Node(st, std::uintptr_t(lParam));
        return (n && st.userDataSize && n->userData) ? reinterpret_cast<LRESULT>(n->userData.get()) : 0;
    }
    case WM_TREELIST_GETUSERDATASIZE:
        return LRESULT(st.userDataSize);
    case WM_TREELIST_SETUSERDATASIZE:
        if (std::uintptr_t(lParam) > 0x1000000)
            return -1;
        // The size applies to the blocks held by the nodes, so it can be changed only while the
        // control is empty. Above 0x1000000 bytes the request is refused with -1.
        if (st.itemCount)
            return 0;
        st.userDataSize = std::uint32_t(lParam);
        return lParam;
    case WM_TREELIST_GETCOLUMNWIDTH: {
        CTreeListHeader *h = wnd->Header();
        if (!h)
            return 0;
        HDITEMW hd{};
        hd.mask = HDI_WIDTH;
        // If the header does not know the column, the caller's lParam comes back as the default
        // width.
        return h->GetItem(int(wParam), &hd) ? hd.cxy : lParam;
    }
    case WM_TREELIST_SETCOLUMNWIDTH: {
        CTreeListHeader *h = wnd->Header();
        if (!h || wParam >= st.columnCount || std::intptr_t(lParam) < 0)
            return 0;
        HDITEMW hd{};
        hd.mask = HDI_WIDTH;
        hd.cxy = int(lParam);
        return h->SetItem(int(wParam), hd) ? 1 : 0;
    }
    case WM_TREELIST_GETCOLUMN:
    case WM_TREELIST_SETCOLUMN:
        return ColumnQuery(st, message == WM_TREELIST_SETCOLUMN, std::uint32_t(wParam),
                           reinterpret_cast<TreeListColumnSpec *>(lParam));
    case WM_TREELIST_GETITEMROW: {
        TreeListNode *n = TL_Node(st, std::uintptr_t(lParam));
        // Row numbers are stored from 1, so row 1 is reported as 0. An item without a row, such as
        // one under a collapsed parent, gives -1.
        return (n && n->row) ? LRESULT(n->row - 1) : -1;
    }
    case WM_TREELIST_GETROWCOUNT:
        return LRESULT(st.rowCount);
    case WM_TREELIST_GETROWITEM:
        return std::intptr_t(lParam) < 0 ? 0 : LRESULT(TL_RowItem(st, std::uint32_t(lParam)));
    case WM_TREELIST_GETTEXTCOLOR:
    case WM_TREELIST_GETBKCOLOR:
        return LRESULT(TL_GetCellColor(st, std::uint32_t(wParam), std::uint32_t(lParam),
                                       message == WM_TREELIST_GETTEXTCOLOR ? 1 : 0));
    case WM_TREELIST_SETTEXTCOLOR:
    case WM_TREELIST_SETBKCOLOR:
        // lParam is taken by the colour, so item and column share wParam and are separated here.
        // The matching queries pass them in wParam and lParam instead.
        return LRESULT(SetCellColor(st, TL_WithoutColumn(std::uint32_t(wParam)), TL_ColumnOf(std::uint32_t(wParam)),
                                    COLORREF(lParam), message == WM_TREELIST_SETTEXTCOLOR ? 1 : 0));
    case WM_TREELIST_SETDROPCELL:
        return SetDropCell(std::uint32_t(wParam), std::uintptr_t(lParam), st);
    case WM_TREELIST_EDITCELL: {
        std::uint32_t column = std::uint32_t(wParam);
        // Without TREELIST_EX_CELLSELECT the requested column is ignored and the caret goes to
        // column 0.
        if (!(st.exStyle & TREELIST_EX_CELLSELECT))
            column = 0;
        return SelectTreeItem(st, ItemArg(lParam), column, 0) ? 1 : 0;
    }
    case WM_TREELIST_INSERTCOLUMN:
        return InsertTreeColumn(st, reinterpret_cast<const TreeListColumnSpec *>(lParam), std::uint32_t(wParam));
    case WM_TREELIST_DELETECOLUMN:
        return DeleteTreeColumn(st, std::uint32_t(wParam));
    case WM_TREELIST_GETCOLUMNCOUNT:
        return LRESULT(st.columnCount);
    case WM_TREELIST_GETHEADER:
        return reinterpret_cast<LRESULT>(wnd->Header());
    }
    return 0;
}
