// Notifications to the parent and the requests for values the parent keeps.
#include "TreeListState.h"

#include <cstring>

// Fills in the sender and delivers the notification synchronously, so the parent may change or
// delete items before this returns. Callers must look up their nodes again afterwards. Without a
// parent the answer is 0, which HandleMouseButton reads as consent.
LRESULT SendTreeListNotify(TreeListState &st, NMHDR *hdr)
{
    hdr->hwndFrom = st.hwnd;
    hdr->idFrom = st.id;
    if (!st.parent || st.destroyed)
        return 0;
    return SendMessage(st.parent, WM_NOTIFY, WPARAM(st.id), reinterpret_cast<LPARAM>(hdr));
}

void TL_FillItem(TreeListState &st, TreeListItemEx &rec, std::uint32_t item, std::uint32_t column,
                 UINT mask)
{
    // Everything is zeroed first, so for an unknown item the record carries the mask and nothing
    // else.
    std::memset(&rec, 0, sizeof rec);
    rec.mask = mask;
    TreeListNode *n = TL_Node(st, item);
    if (!n)
        return;
    rec.hItem = item;
    rec.state = n->state;
    // A cell shares the bits in TL_ITEM_STATE_BITS with its item and has its own value for the
    // rest.
    if (column > 0)
        if (TreeListCell *c = TL_Cell(st, item, column))
            rec.state = (n->state & TL_ITEM_STATE_BITS) | (c->state & ~TL_ITEM_STATE_BITS);
    rec.stateMask = 0xFFFFFFFFu;
    rec.lParam = n->param;
    rec.cChildren = int(column);
}

void TL_FillNotifyItem(TreeListState &st, TreeListItemEx &rec, std::uint32_t item)
{
    TL_FillItem(st, rec, item, 0, TVIF_HANDLE | TVIF_STATE | TVIF_PARAM);
    // The callback marker stands in for the text, so the receiver must not read pszText as a
    // string.
    rec.pszText = LPSTR_TEXTCALLBACKW;
    rec.cchTextMax = -1;
}

// Asks the parent for the parts named in `needed` and returns the text length, or 0 when the item
// is gone. The text is not copied: the pointer leads to a shared buffer or the parent's own
// storage, so callers should use it before the next request.
int AskItemCallback(TreeListState &st, std::uint32_t item, unsigned needed, int *image, int textLenIn,
                    const char16_t **text)
{
    TreeListNode *n = TL_Node(st, item);
    if (!n)
        return 0;
    NMTVDISPINFOW info{};
    info.hdr.code = TVN_GETDISPINFOW;
    info.item.mask = needed | TVIF_HANDLE | TVIF_STATE | TVIF_PARAM;
    info.item.hItem = item;
    info.item.state = n->state;
    info.item.stateMask = 0xFFFFFFFFu;
    info.item.iImage = -1;
    info.item.iSelectedImage = -1;
    info.item.cChildren = -1;
    info.item.lParam = n->param;
    char16_t *buffer = nullptr;
    if (needed & TVIF_TEXT) {
        // Two buffers let a caller hold one text while asking for a second; a non-zero textLenIn
        // selects the other one.
        buffer = textLenIn == 0 ? st.callbackText.data() : st.callbackText2.data();
        buffer[0] = 0;
        // The parent is offered 259 characters, and this zero behind them ends the text even if it
        // fills them all.
        buffer[259] = 0;
        info.item.pszText = buffer;
        info.item.cchTextMax = 259;
    }
    // Kept from before the call, because the answer belongs to the state the parent was shown.
    const UINT stateBefore = n->state;
    SendTreeListNotify(st, &info.hdr);
    n = TL_Node(st, item);
    if (!n)
        return 0;
    const bool selected = (stateBefore & TVIS_SELECTED) != 0;
    if (image) {
        if ((needed & TVIF_IMAGE) && !selected)
            *image = info.item.iImage;
        else if (!(needed & TVIF_IMAGE) && (needed & TVIF_SELECTEDIMAGE) && selected)
            *image = info.item.iSelectedImage;
    }
    // An answer of 0 removes the expand button and 1 forces it, even without children. Anything
    // else, including the untouched -1, makes the button depend on whether a first child exists.
    if (needed & TVIF_CHILDREN) {
        if (info.item.cChildren == 0) {
            n->flags &= ~TLF_HAS_BUTTON;
            n->flags |= TLF_CHILDREN_FOLLOW_LIST;
        } else if (info.item.cChildren == 1) {
            n->flags &= ~TLF_CHILDREN_FOLLOW_LIST;
            n->flags |= TLF_HAS_BUTTON;
        } else {
            n->flags |= TLF_CHILDREN_FOLLOW_LIST;
            if (n->firstChild)
                n->flags |= TLF_HAS_BUTTON;
            else
                n->flags &= ~TLF_HAS_BUTTON;
        }
    }
    int length = 0;
    if (needed & TVIF_TEXT) {
        const char16_t *t = info.item.pszText;
        // A null pointer or the callback marker counts as an empty text.
        if (!t || t == LPSTR_TEXTCALLBACKW)
            t = u"";
        // The parent's own storage is used as it is; our buffer is bounded.
        const size_t limit = (t == buffer) ? 259 : TL_MAX_TEXT;
        while (size_t(length) < limit && t[length])
            ++length;
        if (text)
            *text = t;
        // Zero means "not measured", so the next paint measures the new text.
        n->textWidth = 0;
    }
    return length;
}

// Works like AskItemCallback for a cell, with the column passed in cChildren and announced by
// TVIF_COLUMN. The text length comes back through textLen.
void AskCellCallback(TreeListState &st, std::uint32_t item, std::uint32_t column, unsigned needed,
                     int *image, int *textLen, const char16_t **text)
{
    TreeListNode *n = TL_Node(st, item);
    TreeListCell *c = TL_Cell(st, item, column);
    if (!n || !c)
        return;
    NMTVDISPINFOW info{};
    info.hdr.code = TVN_GETDISPINFOW;
    info.item.mask = needed | TVIF_HANDLE | TVIF_STATE | TVIF_PARAM | TVIF_COLUMN;
    info.item.hItem = item;
    info.item.state = (n->state & TL_ITEM_STATE_BITS) | (c->state & ~TL_ITEM_STATE_BITS);
    info.item.stateMask = 0xFFFFFFFFu;
    info.item.iImage = -1;
    info.item.iSelectedImage = -1;
    info.item.cChildren = int(column);
    info.item.lParam = n->param;
    char16_t *buffer = nullptr;
    if (needed & TVIF_TEXT) {
        buffer = st.callbackText.data();
        buffer[0] = 0;
        buffer[259] = 0;
        info.item.pszText = buffer;
        info.item.cchTextMax = 259;
    }
    SendTreeListNotify(st, &info.hdr);
    // If the cell vanished during the call, the outputs keep the caller's values; PaintCell looks
    // the cell up again before it goes on.
    if (!TL_Cell(st, item, column))
        return;
    if ((needed & TVIF_IMAGE) && image)
        *image = info.item.iImage;
    if (needed & TVIF_TEXT) {
        const char16_t *t = info.item.pszText;
        if (!t || t == LPSTR_TEXTCALLBACKW)
            t = u"";
        const size_t limit = (t == buffer) ? 259 : TL_MAX_TEXT;
        int length = 0;
        while (size_t(length) < limit && t[length])
            ++length;
        if (text)
            *text = t;
        if (textLen)
            *textLen = length;
    }
}
