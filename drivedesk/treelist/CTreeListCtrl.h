// The face of the "TreeList" control for views and dialogs: every member
// sends one message to the control's window and returns its answer.
//
//   RegisterTreeListClass();
//   m_List.Create(TL_WS_CHILD | TL_WS_VISIBLE | TL_WS_BORDER | TVS_HASBUTTONS, rect, this, 1234);
//   m_List.InsertColumn(0, u"No.", 80);
//   m_List.InsertColumn(1, u"Name", -1);
//   m_List.SetExtendedStyle(0, 0xF0000);
//   m_List.SetUserDataSize(256);
//   m_List.SetBkColor(0, RGB(220, 235, 255)); ...
//
// The object owns its window: destroying the object destroys the window
// (without telling the parent about the deleted items, since the parent is
// usually going away as well). DestroyWindow inside a notification of the
// control is safe: the window goes once the control's operation has ended.
#pragma once

#include "TreeList.h"

#include <QPointer>
#include <QRect>
#include <QString>

class QFont;
class QWidget;
class CTreeListWnd;

class CTreeListCtrl {
public:
    CTreeListCtrl() = default;
    virtual ~CTreeListCtrl();
    CTreeListCtrl(const CTreeListCtrl &) = delete;
    CTreeListCtrl &operator=(const CTreeListCtrl &) = delete;

    // Creates the window of class "TreeList" (RegisterTreeListClass first).
    // The Qt parent is the parent itself when it is a widget.
    bool Create(DWORD style, const QRect &rect, CMessageWnd *parent, UINT id);
    bool Create(DWORD style, const QRect &rect, QWidget *parentWidget, HWND parent, UINT id);
    void DestroyWindow();

    HWND GetSafeHwnd() const;
    QWidget *GetWidget() const;
    LRESULT SendMessage(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    // Window.
    void MoveWindow(const QRect &rect);
    void ShowWindow(bool show);
    void EnableWindow(bool enable);
    DWORD GetStyle() const;
    void ModifyStyle(DWORD remove, DWORD add);
    void SetFont(const QFont *font);

    // Columns. The descriptor InsertColumn sends: width >= 0 fixed pixels,
    // < 0 a proportional weight of -width; format < 0 and minimum 0x8000 mean
    // "not given".
    static TreeListColumnSpec MakeColumnSpec(const char16_t *text, int width, int format, int minWidth);
    int InsertColumn(int index, const char16_t *text, int width, int format = -1, int minWidth = 0x8000);
    int InsertColumn(int index, const QString &text, int width, int format = -1, int minWidth = 0x8000);
    BOOL DeleteColumn(int column);
    int GetColumnCount() const;
    int GetColumnWidth(int column) const;
    BOOL SetColumnWidth(int column, int width);
    LRESULT SetColumnEdit(int column, UINT editWord);
    LRESULT SetColumnEditList(int column, int count, const char16_t *const *entries);

    // Items.
    HTREEITEM InsertItem(const TVINSERTSTRUCTW *insert);
    HTREEITEM InsertItem(UINT mask, const char16_t *text, int image, int selectedImage, UINT state,
                         UINT stateMask, LPARAM param, HTREEITEM parent, HTREEITEM after);
    HTREEITEM InsertItem(const char16_t *text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    HTREEITEM InsertItem(const QString &text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST);
    HTREEITEM InsertItem(const char16_t *text, int image, int selectedImage, HTREEITEM parent = TVI_ROOT,
                         HTREEITEM after = TVI_LAST);
    BOOL DeleteItem(HTREEITEM item);
    BOOL DeleteAllItems();
    BOOL Expand(HTREEITEM item, UINT code);
    UINT GetCount() const;

    BOOL SetItem(HTREEITEM item, int column, UINT mask, const char16_t *text, int image, int selectedImage,
                 UINT state, UINT stateMask, LPARAM param);
    BOOL SetItemText(HTREEITEM item, int column, const char16_t *text);
    BOOL SetItemText(HTREEITEM item, int column, const QString &text);
    // The control's own copy (valid until the text changes or the item or
    // column goes); "" for a cell without text; null when refused or when the
    // item's text is asked from the parent.
    const char16_t *GetItemText(HTREEITEM item, int column) const;
    QString GetItemString(HTREEITEM item, int column) const;
    int GetItemImage(HTREEITEM item, int column) const;
    UINT GetItemState(HTREEITEM item, UINT stateMask) const;
    BOOL SetItemState(HTREEITEM item, UINT state, UINT stateMask);
    LPARAM GetItemData(HTREEITEM item) const;
    BOOL SetItemData(HTREEITEM item, LPARAM data);
    BOOL ItemHasChildren(HTREEITEM item) const;
    BOOL GetCheck(HTREEITEM item) const;
    BOOL SetCheck(HTREEITEM item, BOOL check = TRUE);
    // The caller data behind an item (SetUserDataSize bytes), or null.
    void *GetUserData(HTREEITEM item) const;
    LRESULT SetUserDataSize(UINT bytes);
    UINT GetUserDataSize() const;

    // Relations.
    HTREEITEM GetNextItem(HTREEITEM item, UINT code) const;
    HTREEITEM GetRootItem() const;
    HTREEITEM GetChildItem(HTREEITEM item) const;
    HTREEITEM GetNextSiblingItem(HTREEITEM item) const;
    HTREEITEM GetPrevSiblingItem(HTREEITEM item) const;
    HTREEITEM GetParentItem(HTREEITEM item) const;
    HTREEITEM GetFirstVisibleItem() const;
    HTREEITEM GetNextVisibleItem(HTREEITEM item) const;
    HTREEITEM GetSelectedItem() const;
    HTREEITEM GetFocusItem() const;
    int GetSelectedColumn() const;

    // Rows.
    UINT GetRowCount() const;
    HTREEITEM GetRowItem(int row) const;
    int GetItemRow(HTREEITEM item) const;
    UINT GetVisibleCount() const;

    // Selection.
    BOOL SelectItem(HTREEITEM item);
    BOOL Select(HTREEITEM item, UINT code);
    BOOL SelectCell(HTREEITEM item, int column);
    BOOL SelectDropTarget(HTREEITEM item);

    // Geometry.
    HTREEITEM HitTest(const QPoint &point, UINT *flags = nullptr) const;
    HTREEITEM HitTest(TVHITTESTINFO *info) const;
    BOOL GetItemRect(HTREEITEM item, RECT *rect, BOOL textOnly) const;
    BOOL GetCellRect(HTREEITEM item, int column, RECT *rect, BOOL textOnly) const;
    int EnsureVisible(HTREEITEM item, int column = -1);
    int GetItemHeight() const;
    int SetItemHeight(int height);
    int GetIndent() const;
    int SetIndent(int indent);

    // In-place editing (the control needs TVS_EDITLABELS). EditLabel opens
    // an editor on the cell: startWord bits 29-30 the kind (TLSW_DROPLIST,
    // TLSW_COMBO), bit 31 a box over the whole cell, bits 8-27 the text
    // selection (TLSW_* forms). The parent hears TVN_BEGINLABELEDITW (nonzero:
    // no edit) and TVN_ENDLABELEDITW (item.pszText the new text, mask bit
    // 0x20000000 changed, 0x10000000 ended with Return; the parent may point
    // pszText at another text to store that one, or answer nonzero to keep
    // the old). EditCell asks the parent how to edit (TLN_EDITCELL) as
    // Return would.
    QWidget *EditLabel(HTREEITEM item, int column = 0, UINT startWord = 0);
    BOOL EditCell(HTREEITEM item, int column);
    // Ends an open edit, storing the text unless cancelled.
    void EndEditLabelNow(BOOL cancel);
    QWidget *GetEditControl() const;

    // Sorting of one parent's children (TVI_ROOT: the root level), and with
    // recurse of all levels below: by text without regard to case, by a
    // comparison of the items' params, or by the control's six-argument one.
    BOOL SortChildren(HTREEITEM parent, BOOL recurse = FALSE);
    BOOL SortChildrenCB(const TVSORTCB *sort, BOOL recurse = FALSE);
    BOOL SortChildrenEx(const TVSORTEX *sort, BOOL recurse = FALSE);
    // The type-ahead text while its last character is at most 750 ms old.
    QString GetISearchString() const;

    // A drag image of a cell (the caller destroys it), or null.
    HIMAGELIST CreateDragImage(HTREEITEM item, int column = 0);

    // Looks.
    HIMAGELIST SetImageList(HIMAGELIST list, int kind);
    HIMAGELIST GetImageList(int kind) const;
    COLORREF SetBkColor(COLORREF color);
    COLORREF SetBkColor(int index, COLORREF color);
    COLORREF GetBkColor(int index = 0) const;
    COLORREF SetTextColor(COLORREF color);
    COLORREF GetTextColor() const;
    COLORREF SetLineColor(COLORREF color);
    COLORREF SetCellTextColor(HTREEITEM item, int column, COLORREF color);
    COLORREF SetCellBkColor(HTREEITEM item, int column, COLORREF color);
    DWORD SetExtendedStyle(DWORD mask, DWORD style);
    DWORD GetExtendedStyle() const;

private:
    QPointer<CTreeListWnd> m_pWnd;
};
