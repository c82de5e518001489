/*
 * Turns method calls into tree-list window messages: the arguments are packed into wParam and
 * lParam, or into a record on the stack, and the answer is cast back to the method's type. Items,
 * columns and colours are asked of the window each time; the window pointer is the one thing kept
 * here. Create sets it, and DestroyWindow and the destructor clear it. Without a live window
 * SendMessage answers 0, so most calls made before Create or after DestroyWindow do nothing and
 * return 0, null or FALSE.
 */
#include "CTreeListCtrl.h"
#include "CTreeListWnd.h"

#include <QThread>

#include <cstring>

CTreeListCtrl::~CTreeListCtrl()
{
    // The member is a QPointer: if a Qt parent has already deleted the widget, it reads null here
    // and nothing is destroyed twice.
    if (m_pWnd) {
        CTreeListWnd *w = m_pWnd;
        // Cleared before the teardown starts, so that code calling back into this object meanwhile
        // finds no window.
        m_pWnd = nullptr;
        w->DestroyWnd(false);
    }
}

bool CTreeListCtrl::Create(DWORD style, const QRect &rect, CMessageWnd *parent, UINT id)
{
    // The cast gives null for a null parent and for one that is not a widget; the window then has
    // no Qt parent, and only the handle, if there is one, links it to its owner.
    return Create(style, rect, dynamic_cast<QWidget *>(parent), parent ? parent->GetSafeHwnd() : nullptr, id);
}

bool CTreeListCtrl::Create(DWORD style, const QRect &rect, QWidget *parentWidget, HWND parent, UINT id)
{
    // One object holds one window at a time: a second Create is refused until DestroyWindow has
    // let go of the first.
    if (m_pWnd || !IsTreeListClassRegistered(u"TreeList"))
        return false;
    auto *w = new CTreeListWnd(style, id, parent, parentWidget);
    w->setGeometry(rect);
    // On failure the window is deleted here and the member stays null, so Create may be tried
    // again.
    if (!w->CreateWnd()) {
        delete w;
        return false;
    }
    // Stored only after CreateWnd has succeeded, so calls made through this object during creation
    // still get 0. It is stored before show, so code that runs on showing can already use the
    // object.
    m_pWnd = w;
    if (style & TL_WS_VISIBLE)
        w->show();
    return true;
}

void CTreeListCtrl::DestroyWindow()
{
    // Same order as in the destructor, but this object lives on: with the member cleared, Create
    // can be called again at once, even if the old window takes longer to go.
    if (m_pWnd) {
        CTreeListWnd *w = m_pWnd;
        m_pWnd = nullptr;
        w->DestroyWnd(true);
    }
}

HWND CTreeListCtrl::GetSafeHwnd() const
{
    // A window may still be held while it is no longer alive, so both are tested; a dying window
    // counts as none.
    return (m_pWnd && m_pWnd->IsAlive()) ? m_pWnd->GetSafeHwnd() : nullptr;
}

QWidget *CTreeListCtrl::GetWidget() const
{
    // The window, style and visibility methods below go through this test, so each of them does
    // nothing when the window is missing or dying.
    return (m_pWnd && m_pWnd->IsAlive()) ? m_pWnd.data() : nullptr;
}

LRESULT CTreeListCtrl::SendMessage(UINT message, WPARAM wParam, LPARAM lParam) const
{
    // On the window's own thread a sent message is a call of its window
    // procedure; the wrapper holds the window, so it needs no look-up by
    // handle (views send thousands of these while they fill a list).
    if (m_pWnd && m_pWnd->IsAlive() && m_pWnd->thread() == QThread::currentThread())
        return m_pWnd->WindowProc(message, wParam, lParam);
    // Reached from another thread or without a live window. In the first case the message goes by
    // handle; in the second the answer is 0.
    HWND h = GetSafeHwnd();
    return h ? ::SendMessage(h, message, wParam, lParam) : 0;
}

void CTreeListCtrl::MoveWindow(const QRect &rect)
{
    if (QWidget *w = GetWidget())
        w->setGeometry(rect);
}

void CTreeListCtrl::ShowWindow(bool show)
{
    if (QWidget *w = GetWidget())
        w->setVisible(show);
}

void CTreeListCtrl::EnableWindow(bool enable)
{
    if (QWidget *w = GetWidget())
        w->setEnabled(enable);
}

DWORD CTreeListCtrl::GetStyle() const
{
    return GetWidget() ? m_pWnd->GetStyle() : 0;
}

void CTreeListCtrl::ModifyStyle(DWORD remove, DWORD add)
{
    if (GetWidget())
        m_pWnd->ModifyStyle(remove, add);
}

void CTreeListCtrl::SetFont(const QFont *font)
{
    // wParam carries a pointer to the QFont, not a font handle of the system; the 1 in lParam asks
    // for a redraw at once.
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(font), 1);
}

TreeListColumnSpec CTreeListCtrl::MakeColumnSpec(const char16_t *text, int width, int format, int minWidth)
{
    // The mask tells the window which fields were given. For text "Name" and width -1 with the
    // default format and minimum, it ends as TVCF_TEXT | TVCF_VWIDTH, and the width field holds
    // the weight 1.
    TreeListColumnSpec spec{};
    if (text) {
        spec.mask |= TVCF_TEXT;
        spec.text = const_cast<char16_t *>(text);
        // A fixed figure, not measured from the text.
        spec.textMax = 256;
    }
    // Format 0 counts as given; only a negative one leaves the field out.
    if (format >= 0) {
        spec.mask |= TVCF_MARK | TVCF_FMT;
        spec.format = format;
    }
    if (minWidth != 0x8000) {
        spec.mask |= TVCF_MIN;
        spec.minWidth = minWidth;
    }
    // Exactly one of the two width bits is set. Width 0 takes this branch, so it means zero pixels
    // and not a weight of zero.
    if (width >= 0) {
        spec.mask |= TVCF_WIDTH;
        spec.width = width;
    } else {
        spec.mask |= TVCF_VWIDTH;
        spec.width = -width;
    }
    return spec;
}

int CTreeListCtrl::InsertColumn(int index, const char16_t *text, int width, int format, int minWidth)
{
    TreeListColumnSpec spec = MakeColumnSpec(text, width, format, minWidth);
    return int(SendMessage(WM_TREELIST_INSERTCOLUMN, WPARAM(index), reinterpret_cast<LPARAM>(&spec)));
}

int CTreeListCtrl::InsertColumn(int index, const QString &text, int width, int format, int minWidth)
{
    // utf16() points into the caller's QString, which outlives the call, so the text stays valid
    // while the message is handled.
    return InsertColumn(index, reinterpret_cast<const char16_t *>(text.utf16()), width, format, minWidth);
}

BOOL CTreeListCtrl::DeleteColumn(int column)
{
    return BOOL(SendMessage(WM_TREELIST_DELETECOLUMN, WPARAM(column)));
}

int CTreeListCtrl::GetColumnCount() const
{
    return int(SendMessage(WM_TREELIST_GETCOLUMNCOUNT));
}

int CTreeListCtrl::GetColumnWidth(int column) const
{
    return int(SendMessage(WM_TREELIST_GETCOLUMNWIDTH, WPARAM(column), 0));
}

BOOL CTreeListCtrl::SetColumnWidth(int column, int width)
{
    return BOOL(SendMessage(WM_TREELIST_SETCOLUMNWIDTH, WPARAM(column), LPARAM(width)));
}

LRESULT CTreeListCtrl::SetColumnEdit(int column, UINT editWord)
{
    return SendMessage(WM_TREELIST_SETCOLUMNEDIT, WPARAM(TL_EditWordWithColumn(editWord, UINT(column))), 0);
}

LRESULT CTreeListCtrl::SetColumnEditList(int column, int count, const char16_t *const *entries)
{
    // The count field holds 7 bits (0 would mean "up to 1024").
    count = std::clamp(count, 0, 127);
    // Column in bits 11-16, count in bits 25-31, and the fixed bits all below 11, so the fields
    // never overlap. Column 2 with 3 entries gives 0x1000 | 0x06000000 | 0x28E = 0x0600128E. The
    // six column bits hold columns 0 to 63.
    const UINT word = (UINT(column & 0x3F) << 11) | (UINT(count) << 25) | 0x28E;
    return SendMessage(WM_TREELIST_SETCOLUMNEDIT, WPARAM(word), reinterpret_cast<LPARAM>(entries));
}

HTREEITEM CTreeListCtrl::InsertItem(const TVINSERTSTRUCTW *insert)
{
    return HTREEITEM(SendMessage(TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(insert)));
}

HTREEITEM CTreeListCtrl::InsertItem(UINT mask, const char16_t *text, int image, int selectedImage, UINT state,
                                    UINT stateMask, LPARAM param, HTREEITEM parent, HTREEITEM after)
{
    // Zeroed first, then filled with all arguments whether or not they are wanted: the mask alone
    // tells the window which fields count.
    TVINSERTSTRUCTW ins{};
    ins.hParent = parent;
    ins.hInsertAfter = after;
    ins.item.mask = mask;
    ins.item.pszText = const_cast<char16_t *>(text);
    ins.item.iImage = image;
    ins.item.iSelectedImage = selectedImage;
    ins.item.state = state;
    ins.item.stateMask = stateMask;
    ins.item.lParam = param;
    return InsertItem(&ins);
}

HTREEITEM CTreeListCtrl::InsertItem(const char16_t *text, HTREEITEM parent, HTREEITEM after)
{
    // Only TVIF_TEXT is set, so the zeros for image, state and param are fillers and not values to
    // store.
    return InsertItem(TVIF_TEXT, text, 0, 0, 0, 0, 0, parent, after);
}

HTREEITEM CTreeListCtrl::InsertItem(const QString &text, HTREEITEM parent, HTREEITEM after)
{
    return InsertItem(reinterpret_cast<const char16_t *>(text.utf16()), parent, after);
}

HTREEITEM CTreeListCtrl::InsertItem(const char16_t *text, int image, int selectedImage, HTREEITEM parent,
                                    HTREEITEM after)
{
    return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text, image, selectedImage, 0, 0, 0, parent,
                      after);
}

BOOL CTreeListCtrl::DeleteItem(HTREEITEM item)
{
    return BOOL(SendMessage(TVM_DELETEITEM, 0, LPARAM(item)));
}

BOOL CTreeListCtrl::DeleteAllItems()
{
    // The root handle in place of an item stands for the whole tree, so one message removes every
    // item.
    return BOOL(SendMessage(TVM_DELETEITEM, 0, LPARAM(TVI_ROOT)));
}

BOOL CTreeListCtrl::Expand(HTREEITEM item, UINT code)
{
    return BOOL(SendMessage(TVM_EXPAND, WPARAM(code), LPARAM(item)));
}

UINT CTreeListCtrl::GetCount() const
{
    return UINT(SendMessage(TVM_GETCOUNT));
}

BOOL CTreeListCtrl::SetItem(HTREEITEM item, int column, UINT mask, const char16_t *text, int image,
                            int selectedImage, UINT state, UINT stateMask, LPARAM param)
{
    // Refused here, before any message is sent, unlike the other setters, which leave a null item
    // to the window.
    if (!item)
        return FALSE;
    TreeListItemEx rec{};
    // The column bit is added whatever mask the caller gives. It changes the meaning of cChildren,
    // which then carries the column number, so a child count cannot be set through this method.
    rec.mask = mask | TVIF_COLUMN;
    rec.hItem = item;
    rec.state = state;
    rec.stateMask = stateMask;
    rec.pszText = const_cast<char16_t *>(text);
    rec.cchTextMax = text ? 256 : 0;
    rec.iImage = image;
    rec.iSelectedImage = selectedImage;
    rec.cChildren = column;
    rec.lParam = param;
    return BOOL(SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&rec)));
}

BOOL CTreeListCtrl::SetItemText(HTREEITEM item, int column, const char16_t *text)
{
    TreeListItemEx rec{};
    rec.mask = TVIF_TEXT | TVIF_COLUMN;
    rec.hItem = item;
    // Null text is sent as an empty string with a length of 0, so the window gets a valid pointer
    // either way.
    rec.pszText = const_cast<char16_t *>(text ? text : u"");
    rec.cchTextMax = text ? 256 : 0;
    rec.cChildren = column;
    return BOOL(SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&rec)));
}

BOOL CTreeListCtrl::SetItemText(HTREEITEM item, int column, const QString &text)
{
    return SetItemText(item, column, reinterpret_cast<const char16_t *>(text.utf16()));
}

const char16_t *CTreeListCtrl::GetItemText(HTREEITEM item, int column) const
{
    TreeListItemEx rec{};
    // TVIF_TEXTPTR asks for a pointer to the window's text instead of a copy, which is why no
    // buffer or length is given in the record.
    rec.mask = TVIF_TEXT | TVIF_COLUMN | TVIF_TEXTPTR;
    rec.hItem = item;
    rec.cChildren = column;
    if (!SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&rec)))
        return nullptr;
    return rec.pszText;
}

QString CTreeListCtrl::GetItemString(HTREEITEM item, int column) const
{
    const char16_t *t = GetItemText(item, column);
    // Copies the text, so the result stays valid after the item changes or goes, unlike the
    // pointer from GetItemText.
    return t ? QString::fromUtf16(t) : QString();
}

int CTreeListCtrl::GetItemImage(HTREEITEM item, int column) const
{
    TreeListItemEx rec{};
    rec.mask = TVIF_IMAGE | TVIF_COLUMN;
    rec.hItem = item;
    rec.cChildren = column;
    // A refusal gives -1, since 0 is a usable image index.
    if (!SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&rec)))
        return -1;
    return rec.iImage;
}

UINT CTreeListCtrl::GetItemState(HTREEITEM item, UINT stateMask) const
{
    TreeListItemEx rec{};
    rec.mask = TVIF_STATE | TVIF_HANDLE | TVIF_COLUMN;
    rec.hItem = item;
    rec.stateMask = stateMask;
    if (!SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&rec)))
        return 0;
    // Masked again, so bits the caller did not ask for are dropped even if the window reports
    // them. A 0 can mean that none of the bits is set or that the item was refused.
    return rec.state & stateMask;
}

BOOL CTreeListCtrl::SetItemState(HTREEITEM item, UINT state, UINT stateMask)
{
    TreeListItemEx rec{};
    // No column bit here: the state is set for the item without naming a column. Only the bits in
    // stateMask are meant to change.
    rec.mask = TVIF_STATE;
    rec.hItem = item;
    rec.state = state;
    rec.stateMask = stateMask;
    return BOOL(SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&rec)));
}

LPARAM CTreeListCtrl::GetItemData(HTREEITEM item) const
{
    TreeListItemEx rec{};
    rec.mask = TVIF_PARAM;
    rec.hItem = item;
    // A refused item and a stored value of 0 both give 0.
    return SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&rec)) ? rec.lParam : 0;
}

BOOL CTreeListCtrl::SetItemData(HTREEITEM item, LPARAM data)
{
    TreeListItemEx rec{};
    rec.mask = TVIF_PARAM;
    rec.hItem = item;
    rec.lParam = data;
    return BOOL(SendMessage(TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&rec)));
}

BOOL CTreeListCtrl::ItemHasChildren(HTREEITEM item) const
{
    TreeListItemEx rec{};
    // Without the column bit cChildren keeps its usual meaning and comes back as the child flag.
    rec.mask = TVIF_CHILDREN;
    rec.hItem = item;
    return SendMessage(TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&rec)) ? rec.cChildren != 0 : FALSE;
}

BOOL CTreeListCtrl::GetCheck(HTREEITEM item) const
{
    // The check box is a state image whose index sits in bits 12-15: state 0x2000 gives image 2,
    // which is checked. With TREELIST_EX_CHECKZERO the images count from 0, so image 1 is the
    // checked one.
    const UINT image = GetItemState(item, TVIS_STATEIMAGEMASK) >> 12;
    return (GetExtendedStyle() & TREELIST_EX_CHECKZERO) ? image == 1 : image == 2;
}

BOOL CTreeListCtrl::SetCheck(HTREEITEM item, BOOL check)
{
    const bool zero = GetExtendedStyle() & TREELIST_EX_CHECKZERO;
    // Must mirror GetCheck: unchecked and checked are images 1 and 2, or 0 and 1 with
    // TREELIST_EX_CHECKZERO. The mask in the next call keeps the item's other state bits as they
    // are.
    const UINT image = zero ? (check ? 1 : 0) : (check ? 2 : 1);
    return SetItemState(item, INDEXTOSTATEIMAGEMASK(image), TVIS_STATEIMAGEMASK);
}

void *CTreeListCtrl::GetUserData(HTREEITEM item) const
{
    return reinterpret_cast<void *>(SendMessage(WM_TREELIST_GETUSERDATA, 0, LPARAM(item)));
}

LRESULT CTreeListCtrl::SetUserDataSize(UINT bytes)
{
    return SendMessage(WM_TREELIST_SETUSERDATASIZE, 0, LPARAM(bytes));
}

UINT CTreeListCtrl::GetUserDataSize() const
{
    return UINT(SendMessage(WM_TREELIST_GETUSERDATASIZE));
}

HTREEITEM CTreeListCtrl::GetNextItem(HTREEITEM item, UINT code) const
{
    // The relation methods below differ only in the code they pass; those that ask about the whole
    // tree, such as root or caret, pass 0 as the item.
    return HTREEITEM(SendMessage(TVM_GETNEXTITEM, WPARAM(code), LPARAM(item)));
}

HTREEITEM CTreeListCtrl::GetRootItem() const { return GetNextItem(0, TVGN_ROOT); }
HTREEITEM CTreeListCtrl::GetChildItem(HTREEITEM item) const { return GetNextItem(item, TVGN_CHILD); }
HTREEITEM CTreeListCtrl::GetNextSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXT); }
HTREEITEM CTreeListCtrl::GetPrevSiblingItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PREVIOUS); }
HTREEITEM CTreeListCtrl::GetParentItem(HTREEITEM item) const { return GetNextItem(item, TVGN_PARENT); }
HTREEITEM CTreeListCtrl::GetFirstVisibleItem() const { return GetNextItem(0, TVGN_FIRSTVISIBLE); }
HTREEITEM CTreeListCtrl::GetNextVisibleItem(HTREEITEM item) const { return GetNextItem(item, TVGN_NEXTVISIBLE); }
HTREEITEM CTreeListCtrl::GetSelectedItem() const { return GetNextItem(0, TVGN_CARET); }
HTREEITEM CTreeListCtrl::GetFocusItem() const { return GetNextItem(0, TVGN_FOCUS); }
// For this code the answer is a column number carried in a handle's type, so it must not be used
// as an item.
int CTreeListCtrl::GetSelectedColumn() const { return int(GetNextItem(0, TVGN_CARETCOLUMN)); }

UINT CTreeListCtrl::GetRowCount() const
{
    return UINT(SendMessage(WM_TREELIST_GETROWCOUNT));
}

HTREEITEM CTreeListCtrl::GetRowItem(int row) const
{
    return HTREEITEM(SendMessage(WM_TREELIST_GETROWITEM, 0, LPARAM(row)));
}

int CTreeListCtrl::GetItemRow(HTREEITEM item) const
{
    // Without a window SendMessage would answer 0, which reads as a row number, so that case is
    // caught first and gives -1.
    return GetSafeHwnd() ? int(SendMessage(WM_TREELIST_GETITEMROW, 0, LPARAM(item))) : -1;
}

UINT CTreeListCtrl::GetVisibleCount() const
{
    return UINT(SendMessage(TVM_GETVISIBLECOUNT));
}

BOOL CTreeListCtrl::SelectItem(HTREEITEM item)
{
    return Select(item, TVGN_CARET);
}

BOOL CTreeListCtrl::Select(HTREEITEM item, UINT code)
{
    return BOOL(SendMessage(TVM_SELECTITEM, WPARAM(code), LPARAM(item)));
}

BOOL CTreeListCtrl::SelectCell(HTREEITEM item, int column)
{
    return BOOL(SendMessage(WM_TREELIST_SELECTCELL, WPARAM(column), LPARAM(item)));
}

BOOL CTreeListCtrl::SelectDropTarget(HTREEITEM item)
{
    return Select(item, TVGN_DROPHILITE);
}

HTREEITEM CTreeListCtrl::HitTest(const QPoint &point, UINT *flags) const
{
    // The point is in the control's own coordinates. The window writes its findings into this
    // record, and the flags are handed on only if the caller asked for them.
    TVHITTESTINFO info{};
    info.pt = POINT{point.x(), point.y()};
    const HTREEITEM item = HitTest(&info);
    if (flags)
        *flags = info.flags;
    return item;
}

HTREEITEM CTreeListCtrl::HitTest(TVHITTESTINFO *info) const
{
    return HTREEITEM(SendMessage(TVM_HITTEST, 0, reinterpret_cast<LPARAM>(info)));
}

BOOL CTreeListCtrl::GetItemRect(HTREEITEM item, RECT *rect, BOOL textOnly) const
{
    if (!rect)
        return FALSE;
    // The message has no other place for the item, so its handle travels in the first four bytes
    // of the rectangle, which the window then overwrites with the answer. The caller need not fill
    // the rectangle beforehand, but after FALSE its left field may still hold the handle and not a
    // coordinate.
    const std::uint32_t h = std::uint32_t(item);
    std::memcpy(rect, &h, sizeof h);
    return BOOL(SendMessage(TVM_GETITEMRECT, WPARAM(textOnly ? 1 : 0), reinterpret_cast<LPARAM>(rect)));
}

BOOL CTreeListCtrl::GetCellRect(HTREEITEM item, int column, RECT *rect, BOOL textOnly) const
{
    if (!rect)
        return FALSE;
    const std::uint32_t h = std::uint32_t(item);
    std::memcpy(rect, &h, sizeof h);
    // The handle already fills the start of the rectangle, so the column goes into wParam. The low
    // byte is 0x80 for the whole cell and 0x81 for its text; GetItemRect sends 0 or 1 instead.
    const WPARAM code = TL_WithColumn(0x80 | (textOnly ? 1 : 0), std::uint32_t(column));
    return BOOL(SendMessage(TVM_GETITEMRECT, code, reinterpret_cast<LPARAM>(rect)));
}

int CTreeListCtrl::EnsureVisible(HTREEITEM item, int column)
{
    // The column is widened with its sign, so the default of -1 reaches the window as -1 and not
    // as a large column number.
    return int(SendMessage(TVM_ENSUREVISIBLE, WPARAM(std::intptr_t(column)), LPARAM(item)));
}

int CTreeListCtrl::GetItemHeight() const { return int(SendMessage(TVM_GETITEMHEIGHT)); }
int CTreeListCtrl::SetItemHeight(int height) { return int(SendMessage(TVM_SETITEMHEIGHT, WPARAM(std::intptr_t(height)))); }
int CTreeListCtrl::GetIndent() const { return int(SendMessage(TVM_GETINDENT)); }
int CTreeListCtrl::SetIndent(int indent) { return int(SendMessage(TVM_SETINDENT, WPARAM(std::intptr_t(indent)))); }

HIMAGELIST CTreeListCtrl::SetImageList(HIMAGELIST list, int kind)
{
    // The answer is the list that was set before, by the rule of this message. Nothing here
    // destroys either list, so both stay the caller's concern.
    return reinterpret_cast<HIMAGELIST>(SendMessage(TVM_SETIMAGELIST, WPARAM(kind), reinterpret_cast<LPARAM>(list)));
}

HIMAGELIST CTreeListCtrl::GetImageList(int kind) const
{
    return reinterpret_cast<HIMAGELIST>(SendMessage(TVM_GETIMAGELIST, WPARAM(kind)));
}

HIMAGELIST CTreeListCtrl::CreateDragImage(HTREEITEM item, int column)
{
    return reinterpret_cast<HIMAGELIST>(SendMessage(TVM_CREATEDRAGIMAGE, WPARAM(column), LPARAM(item)));
}

// The form without an index sets colour 0, the one GetBkColor reads by default.
COLORREF CTreeListCtrl::SetBkColor(COLORREF color) { return SetBkColor(0, color); }
COLORREF CTreeListCtrl::SetBkColor(int index, COLORREF color)
{
    return COLORREF(SendMessage(TVM_SETBKCOLOR, WPARAM(index), LPARAM(color)));
}
COLORREF CTreeListCtrl::GetBkColor(int index) const { return COLORREF(SendMessage(TVM_GETBKCOLOR, WPARAM(index))); }
COLORREF CTreeListCtrl::SetTextColor(COLORREF color) { return COLORREF(SendMessage(TVM_SETTEXTCOLOR, 0, LPARAM(color))); }
COLORREF CTreeListCtrl::GetTextColor() const { return COLORREF(SendMessage(TVM_GETTEXTCOLOR)); }
COLORREF CTreeListCtrl::SetLineColor(COLORREF color) { return COLORREF(SendMessage(TVM_SETLINECOLOR, 0, LPARAM(color))); }

COLORREF CTreeListCtrl::SetCellTextColor(HTREEITEM item, int column, COLORREF color)
{
    // The colour takes up lParam, so item and column share wParam; the handle is cut to 32 bits to
    // leave room for the column.
    const WPARAM w = TL_WithColumn(std::uint32_t(WPARAM(item)), std::uint32_t(column));
    return COLORREF(SendMessage(WM_TREELIST_SETTEXTCOLOR, w, LPARAM(color)));
}

COLORREF CTreeListCtrl::SetCellBkColor(HTREEITEM item, int column, COLORREF color)
{
    const WPARAM w = TL_WithColumn(std::uint32_t(WPARAM(item)), std::uint32_t(column));
    return COLORREF(SendMessage(WM_TREELIST_SETBKCOLOR, w, LPARAM(color)));
}

DWORD CTreeListCtrl::SetExtendedStyle(DWORD mask, DWORD style)
{
    // The arguments are a mask and the new bits, not bits to remove and bits to add as in
    // ModifyStyle.
    return DWORD(SendMessage(TVM_SETEXTENDEDSTYLE, WPARAM(mask), LPARAM(style)));
}

DWORD CTreeListCtrl::GetExtendedStyle() const
{
    return DWORD(SendMessage(TVM_GETEXTENDEDSTYLE));
}

QWidget *CTreeListCtrl::EditLabel(HTREEITEM item, int column, UINT startWord)
{
    // The low byte of the start word is replaced by the column and the rest is kept: 0x80000000
    // with column 3 gives 0x80000003. Columns 0 to 255 fit.
    const UINT word = (startWord & ~0xFFu) | (UINT(column) & 0xFF);
    return reinterpret_cast<QWidget *>(SendMessage(TVM_EDITLABELW, WPARAM(word), LPARAM(item)));
}

BOOL CTreeListCtrl::EditCell(HTREEITEM item, int column)
{
    // Same message as EditLabel, but TL_EDIT_BYPARENT takes the place of a start word, so the
    // caller cannot choose the kind of editor or the selection here.
    return BOOL(SendMessage(TVM_EDITLABELW, TL_EDIT_BYPARENT | (WPARAM(column) & 0xFF), LPARAM(item)));
}

void CTreeListCtrl::EndEditLabelNow(BOOL cancel)
{
    SendMessage(TVM_ENDEDITLABELNOW, WPARAM(cancel), 0);
}

QWidget *CTreeListCtrl::GetEditControl() const
{
    return reinterpret_cast<QWidget *>(SendMessage(TVM_GETEDITCONTROL));
}

BOOL CTreeListCtrl::SortChildren(HTREEITEM parent, BOOL recurse)
{
    return BOOL(SendMessage(TVM_SORTCHILDREN, WPARAM(recurse), LPARAM(parent)));
}

BOOL CTreeListCtrl::SortChildrenCB(const TVSORTCB *sort, BOOL recurse)
{
    // Unlike in SortChildren, the parent is no argument: it is a field of the sort record, next to
    // the comparison function.
    return BOOL(SendMessage(TVM_SORTCHILDRENCB, WPARAM(recurse), reinterpret_cast<LPARAM>(sort)));
}

BOOL CTreeListCtrl::SortChildrenEx(const TVSORTEX *sort, BOOL recurse)
{
    return BOOL(SendMessage(WM_TREELIST_SORTCHILDRENEX, WPARAM(recurse), reinterpret_cast<LPARAM>(sort)));
}

QString CTreeListCtrl::GetISearchString() const
{
    // The message carries no buffer length, so this size has to cover what the window writes: at
    // most 31 characters and the closing zero.
    char16_t buffer[32] = {};
    if (!SendMessage(TVM_GETISEARCHSTRINGW, 0, reinterpret_cast<LPARAM>(buffer)))
        return {};
    return QString::fromUtf16(buffer);
}
