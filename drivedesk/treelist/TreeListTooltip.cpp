// Tooltips for texts that do not fit their column: the whole text laid over
// the cut one, or a text the parent supplies.
#include "CTreeListTip.h"
#include "CTreeListWnd.h"
#include "TreeListState.h"

#include <algorithm>

namespace {

// Timer interval once a tip is on screen. When it fires, TL_TipTimer checks whether the mouse is
// still on the cell the tip belongs to.
constexpr int TL_TIP_SHOWN_MS = 1500;
// Length of one waiting tick. A delay asked for by the parent is counted in steps of this size and
// rounded up.
constexpr int TL_TIP_DELAY_MS = 500;
constexpr int TL_INFOTIP_MAX = 1023;

QString ToQ(const std::u16string &s) { return QString::fromUtf16(s.data(), qsizetype(s.size())); }

// Tip positions are kept in screen coordinates, while cell rectangles and the parent's point are
// in viewport coordinates. With no window the point comes back unchanged.
QPoint ToScreen(TreeListState &st, int x, int y)
{
    if (!st.wnd)
        return QPoint(x, y);
    return st.wnd->viewport()->mapToGlobal(QPoint(x, y));
}

// Column 0 takes its bold bit from the node, other columns from their own cell, so a bold item
// does not make its other cells bold. A missing cell gives the normal font.
const QFont &TipFont(TreeListState &st, std::uint32_t item, std::uint32_t column)
{
    UINT state = 0;
    if (column == 0) {
        if (TreeListNode *n = TL_Node(st, item))
            state = n->state;
    } else if (TreeListCell *c = TL_Cell(st, item, column)) {
        state = c->state;
    }
    return (state & TVIS_BOLD) ? st.boldFont : st.font;
}

// Works from the st.tip* fields alone, so a delayed tip can be shown later by TL_TipTimer without
// asking the parent again.
void ShowNow(TreeListState &st)
{
    if (!st.wnd)
        return;
    st.wnd->HideTip();
    st.wnd->ShowTip(ToQ(st.tipText), st.tipFont, QPoint(st.tipX, st.tipY), st.tipHeight);
}

// Step 4: the cut text itself, in place.
void ShowInPlace(TreeListState &st, std::uint32_t item, std::uint32_t column, const std::u16string &text,
                 const RECT &r)
{
    // An empty text has nothing to show.
    if (text.empty())
        return;
    st.tipText = text;
    st.tipFont = TipFont(st, item, column);
    const QPoint p = ToScreen(st, r.left, r.top);
    st.tipX = p.x();
    st.tipY = p.y();
    st.tipHeight = r.bottom - r.top;
    if (st.tipItem && st.wnd)
        st.wnd->HideTip();
    st.tipItem = 0;
    ShowNow(st);
    // Zero ticks tell TL_TipTimer that the tip is already visible, so it goes straight to the
    // mouse check instead of counting down.
    st.tipDelayTicks = 0;
    st.tipItem = item;
    st.tipColumn = column;
    if (st.wnd)
        st.wnd->SetTipTimer(TL_TIP_SHOWN_MS);
}

// Step 5: a text from the parent, at the point it gave, maybe after a delay.
bool ShowFromParent(TreeListState &st, std::uint32_t item, std::uint32_t column, const NMTREEVIEWW &nm,
                    const RECT &r)
{
    const char16_t *t = nm.itemNew.pszText;
    // The callback marker is a special pointer value, not a string, so it has to be ruled out
    // before the first character is read.
    if (!t || t == LPSTR_TEXTCALLBACKW || !*t)
        return false;
    std::u16string text;
    // The parent may have put in a pointer of its own, so cchTextMax says nothing about this text.
    // The copy ends at the terminator or at TL_MAX_TEXT.
    for (size_t k = 0; t[k] && k < TL_MAX_TEXT; ++k)
        text += t[k];
    st.tipText = std::move(text);
    st.tipFont = TipFont(st, item, column);
    const QPoint p = ToScreen(st, nm.ptDrag.x, nm.ptDrag.y);
    st.tipX = p.x();
    st.tipY = p.y();
    st.tipHeight = r.bottom - r.top;
    const std::uint32_t answerColumn = std::uint32_t(nm.itemNew.cChildren);
    // lParam went out holding the item's own param. It counts as a delay in milliseconds when the
    // mask has TLTIP_DELAY as well; otherwise the tip appears at once.
    const long long delay = (long long)nm.itemNew.lParam;
    if ((nm.itemNew.mask & TLTIP_DELAY) && delay > 0) {
        if (st.tipItem && st.wnd)
            st.wnd->HideTip();
        // Rounds up to whole ticks: a delay of 500 gives 1 tick, 501 gives 2, and 1200 gives (1200
        // + 499) / 500 = 3, which is 1500 ms.
        st.tipDelayTicks = std::uint32_t((delay + TL_TIP_DELAY_MS - 1) / TL_TIP_DELAY_MS);
        st.tipColumn = answerColumn;
        // The waiting tip is recorded as the current one although nothing is visible yet.
        // UpdateCellTip then does not ask again for the same cell, and TL_HideCellTip can cancel
        // the wait.
        st.tipItem = item;
        if (st.wnd)
            st.wnd->SetTipTimer(TL_TIP_DELAY_MS);
        return true;
    }
    if (st.tipItem && st.wnd)
        st.wnd->HideTip();
    st.tipItem = 0;
    ShowNow(st);
    st.tipDelayTicks = 0;
    st.tipItem = item;
    st.tipColumn = answerColumn;
    if (st.wnd)
        st.wnd->SetTipTimer(TL_TIP_SHOWN_MS);
    return true;
}

// Sends TLN_TOOLTIP with the cell's text, state and position filled in, then reads the answer from
// the same structure. False means that no tip was set up and the caller decides what happens
// instead.
bool AskParent(TreeListState &st, std::uint32_t item, std::uint32_t column, const RECT &r)
{
    TreeListNode *n = TL_Node(st, item);
    if (!n)
        return false;
    NMTREEVIEWW nm{};
    nm.hdr.code = TLN_TOOLTIP;
    nm.itemNew.mask = 0x801C;
    nm.itemNew.hItem = item;
    nm.itemNew.stateMask = 0xFFFFFFFFu;
    nm.itemNew.cChildren = int(column);
    nm.itemNew.lParam = n->param;
    std::u16string text;
    if (column == 0) {
        nm.itemNew.state = n->state;
        text = n->text;
    } else {
        // For other columns the state is a mix: the TL_ITEM_STATE_BITS come from the node, the
        // remaining bits from the cell.
        nm.itemNew.state = n->state & TL_ITEM_STATE_BITS;
        if (TreeListCell *c = TL_Cell(st, item, column)) {
            nm.itemNew.state |= c->state & ~TL_ITEM_STATE_BITS;
            text = c->text;
        }
    }
    // Points into the local string, which lives until ShowFromParent has copied it. A parent that
    // leaves the pointer alone gets the cell's stored text as the tip.
    nm.itemNew.pszText = text.data();
    nm.itemNew.cchTextMax = int(text.size());
    nm.ptDrag = POINT{r.left, r.top};
    // The handler may delete the item or destroy the control, so both are checked again before the
    // answer is used.
    if (!SendTreeListNotify(st, &nm.hdr) || st.destroyed || st.dying || !TL_Node(st, item))
        return false;
    return ShowFromParent(st, item, column, nm, r);
}

// textWidth is the cached width inside the node or cell, and 0 means not measured yet. A nonzero
// value is returned without looking at text or font. An empty text stays at 0, which is why
// callers test for it separately.
int MeasuredWidth(TreeListState &st, int &textWidth, const std::u16string &text, const QFont &font)
{
    if (!textWidth && !text.empty())
        textWidth = TL_TextWidth(st, font, text);
    return textWidth;
}

} // namespace

void CreateCellTip(TreeListState &st)
{
    if (st.wnd)
        st.wnd->CreateTip();
}

// Also cancels a tip that is still waiting for its delay, because tipItem is set for both. With no
// current tip it returns at once, so scrolling and mouse code can call it freely.
void TL_HideCellTip(TreeListState &st)
{
    if (!st.tipItem)
        return;
    if (st.wnd)
        st.wnd->HideTip();
    st.tipItem = 0;
    st.tipColumn = 0;
    st.tipDelayTicks = 0;
    if (st.wnd)
        st.wnd->SetTipTimer(0);
}

// Shows, moves or hides the tooltip that completes a cut text under the
// mouse (item and hit flags from HitTestCell).
void UpdateCellTip(TreeListState &st, std::uint32_t item, UINT hit)
{
    // The last condition covers the cell being edited, which gets no tip over its editor. Other
    // cells of the same item still do: with column 2 in edit, column 3 is handled as usual.
    if (!item || (st.style & TVS_NOTOOLTIPS) || !st.wnd || !st.wnd->Tip() ||
        (st.editItem && item == st.editItem &&
         (((hit & TVHT_ONITEM) && st.editColumn == 0) ||
          ((hit & TVHT_ONSUBITEM) && st.editColumn == TL_ColumnOf(hit))))) {
        TL_HideCellTip(st);
        return;
    }
    TreeListNode *n = TL_Node(st, item);
    if (!n) {
        TL_HideCellTip(st);
        return;
    }
    if (hit & TVHT_ONITEM) {
        if (st.tipItem == item && st.tipColumn == 0)
            return;
        RECT r{};
        GetCellRect(&r, st, item, st.columnCount ? 0x81u : 0x01u);
        // Clipped to the window, so a text that fits its column but runs past the window's right
        // edge counts as cut.
        r.right = std::min<int>(r.right, st.clientWidth);
        if (st.exStyle & TREELIST_EX_TIPNOTIFY) {
            if (AskParent(st, item, 0, r))
                return;
            // The parent declined, so column 0 falls back to the cut text test below. The node is
            // fetched again because the handler may have deleted it.
            n = TL_Node(st, item);
            if (!n) {
                TL_HideCellTip(st);
                return;
            }
        } else if (st.style & TVS_INFOTIP) {
            // The buffer starts with the item's text, so a parent that changes nothing gets that
            // text shown, even when it fits. Emptying the buffer suppresses the tip.
            std::array<char16_t, TL_INFOTIP_MAX + 1> buffer{};
            const size_t len = std::min<size_t>(n->text.size(), TL_INFOTIP_MAX);
            std::copy(n->text.begin(), n->text.begin() + long(len), buffer.begin());
            NMTVGETINFOTIPW info{};
            info.hdr.code = TVN_GETINFOTIPW;
            info.pszText = buffer.data();
            info.cchTextMax = int(buffer.size());
            info.hItem = item;
            info.lParam = n->param;
            SendTreeListNotify(st, &info.hdr);
            if (st.destroyed || st.dying || !TL_Node(st, item))
                return;
            // A handler that filled the whole buffer may have left no terminator, and the string
            // built next reads up to one.
            buffer.back() = 0;
            std::u16string text(buffer.data());
            if (!text.empty()) {
                ShowInPlace(st, item, 0, text, r);
                return;
            }
            TL_HideCellTip(st);
            return;
        }
        std::u16string text = n->text;
        if (n->callbacks & TLC_TEXT) {
            const char16_t *t = u"";
            const int len = AskItemCallback(st, item, TVIF_TEXT, nullptr, 0, &t);
            text.assign(t, size_t(len));
            // The text is already copied, but the callback may have removed the item, so the node
            // must be looked up again before its width and state are used.
            n = TL_Node(st, item);
            if (!n)
                return;
        }
        const QFont &font = (n->state & TVIS_BOLD) ? st.boldFont : st.font;
        // Four pixels are allowed for around the text. In a cell 100 wide, a text of 96 counts as
        // cut (96 + 4 >= 100) and one of 95 does not.
        if (MeasuredWidth(st, n->textWidth, text, font) + 4 >= r.right - r.left && !text.empty()) {
            ShowInPlace(st, item, 0, text, r);
            return;
        }
        TL_HideCellTip(st);
        return;
    }
    if (hit & TVHT_ONSUBITEM) {
        const std::uint32_t c = TL_ColumnOf(hit);
        if (c == 0 || c >= st.columnCount) {
            TL_HideCellTip(st);
            return;
        }
        if (st.tipItem == item && st.tipColumn == c)
            return;
        RECT r{};
        GetCellRect(&r, st, item, TL_WithColumn(0x81u, c));
        if (st.exStyle & TREELIST_EX_TIPNOTIFY) {
            // Unlike column 0, other columns have no fallback here: when the parent declines, the
            // tip is hidden even if the text is cut.
            if (!AskParent(st, item, c, r))
                TL_HideCellTip(st);
            return;
        }
        TreeListCell *cell = TL_Cell(st, item, c);
        if (cell) {
            std::u16string text = cell->text;
            if (cell->callbacks & TLC_TEXT) {
                const char16_t *t = u"";
                int len = 0;
                AskCellCallback(st, item, c, TVIF_TEXT, nullptr, &len, &t);
                text.assign(t, size_t(len));
                cell = TL_Cell(st, item, c);
                if (!cell)
                    return;
            }
            const QFont &font = (cell->state & TVIS_BOLD) ? st.boldFont : st.font;
            const int room = std::min<int>(st.clientWidth, r.right) - r.left;
            if (MeasuredWidth(st, cell->textWidth, text, font) + 4 >= room && !text.empty()) {
                ShowInPlace(st, item, c, text, r);
                return;
            }
        }
    }
    TL_HideCellTip(st);
}

// Does two jobs: it counts down a delayed tip, and it checks a visible one against the present
// mouse position. Both use a fresh hit test, since the content may have moved under a resting
// mouse.
void TL_TipTimer(TreeListState &st)
{
    if (!st.tipItem)
        return;
    auto hitNow = [&](TVHITTESTINFO &hit) -> std::uint32_t {
        // With the mouse outside, item 0 is returned and the flags stay 0, which makes
        // UpdateCellTip hide the tip.
        if (!st.mouseInside)
            return 0;
        hit.pt = TL_UnpackPoint(LPARAM(st.lastMousePos));
        return HitTestCell(st, &hit);
    };
    if (st.tipDelayTicks) {
        if (--st.tipDelayTicks)
            return;
        TVHITTESTINFO hit{};
        const std::uint32_t item = hitNow(hit);
        // The wait is over, but the stored text is shown only if the mouse is still on the cell it
        // was requested for. Otherwise UpdateCellTip decides afresh for the new position.
        const bool same = item == st.tipItem &&
                          (((hit.flags & TVHT_ONITEM) && st.tipColumn == 0) ||
                           ((hit.flags & TVHT_ONSUBITEM) && TL_ColumnOf(hit.flags) == st.tipColumn));
        if (same) {
            ShowNow(st);
            if (st.wnd)
                st.wnd->SetTipTimer(TL_TIP_SHOWN_MS);
            return;
        }
        UpdateCellTip(st, item, hit.flags);
    }
    if (!st.tipItem)
        return;
    TVHITTESTINFO hit{};
    const std::uint32_t item = hitNow(hit);
    UpdateCellTip(st, item, hit.flags);
}
