// Inside of the tree-list control: the per-window record and the operations
// of the window procedure. Only the control's own files and its tests use it.
#pragma once

#include "TreeList.h"

#include <QFont>
#include <QRect>

class QWidget;

#include <array>
#include <memory>
#include <string>
#include <vector>

class CTreeListWnd;

constexpr int TL_MAX_COLUMNS = 32;
constexpr unsigned TL_MAX_TEXT = 65535;

// Item and cell flags.
constexpr std::uint8_t TLF_CHILDREN_FOLLOW_LIST = 0x01;
constexpr std::uint8_t TLF_HAS_BUTTON = 0x02;
constexpr std::uint8_t TLF_IMAGE_DRAWN = 0x04;
constexpr std::uint8_t TLF_DROP_CELL = 0x08;
constexpr std::uint8_t TLF_OWN_TEXT_COLOR = 0x10;
constexpr std::uint8_t TLF_OWN_BK_COLOR = 0x20;
constexpr std::uint8_t TLF_FOCUS_CELL = 0x40;

// Callback bits (same values as the item mask bits).
constexpr std::uint8_t TLC_TEXT = 0x01;
constexpr std::uint8_t TLC_IMAGE = 0x02;
constexpr std::uint8_t TLC_SELECTED_IMAGE = 0x20;
constexpr std::uint8_t TLC_CHILDREN = 0x40;

// Bits of a cell's state that always come from its item.
constexpr UINT TL_ITEM_STATE_BITS = 0xE2;

// Entries of TreeListState::colors; TVM_SETBKCOLOR takes the number.
enum TreeListColorSlot : std::size_t {
    TLCLR_BACKGROUND = 0,     // background of rows and the empty area
    TLCLR_ODD_ROW = 1,        // odd rows under TREELIST_EX_ALTROWS
    TLCLR_EVEN_ROW = 2,       // even rows under TREELIST_EX_ALTROWS
    TLCLR_GRID = 3,           // row and column grid lines
    TLCLR_TEXT = 4,           // text (TVM_SETTEXTCOLOR)
    TLCLR_TREE_LINES = 5,     // tree lines and the signs in expand buttons (TVM_SETLINECOLOR)
    TLCLR_BUTTON_FRAME = 6,   // frame of an unthemed expand button
    TLCLR_DROP_TEXT = 7,      // text of a drop-highlighted cell
    TLCLR_FULL_ROW_MARK = 8,  // a selected row under TREELIST_EX_FULLROWMARK
    TLCLR_EVEN_ROW_MARK = 9,  // kept for callers that read it; nothing is drawn with it
    TLCLR_INSERT_MARK = 10,   // background of the insert-mark row (TVM_SETINSERTMARKCOLOR)
    TLCLR_BUTTON_FILL = 11,   // inside of an unthemed expand button
    TLCLR_MARKED = 12,        // a marked column
    TLCLR_MARKED_ODD = 13,    // a marked column on an odd row under TREELIST_EX_ALTROWS
    TLCLR_MARKED_EVEN = 14,   // a marked column on an even row under TREELIST_EX_ALTROWS
    TLCLR_DISABLED = 15,      // background of a disabled control under TREELIST_EX_GRAYDISABLED
    TLCLR_COUNT = 16
};

// In-place edit modes of a column (TreeListColumnInfo::editMode); column 0
// takes only the modes below TLEM_CHECK.
enum TreeListEditMode : std::uint8_t {
    TLEM_NONE = 0,          // the parent is asked at every start (TLN_EDITCELL)
    TLEM_EDIT = 1,          // edit box
    TLEM_DROP_LIST = 2,     // drop-down list of the entries
    TLEM_DROP_COMBO = 3,    // drop-down combo of the entries
    TLEM_CYCLE = 4,         // every start puts the next entry
    TLEM_CYCLE_OR_EDIT = 5, // cycle on Ctrl+Return and check-image clicks, else an edit box
    TLEM_CHECK = 6,         // every start toggles the cell's check box
    TLEM_CHECK_OR_EDIT = 7  // toggle on Ctrl+Return and check-image clicks, else an edit box
};
// The modes that draw check boxes in their cells.
constexpr bool TL_ModeHasChecks(int mode) { return mode >= TLEM_CHECK; }
// The modes in which typing a character opens an edit box.
constexpr bool TL_ModeTypingStarts(int mode)
{
    return mode == TLEM_EDIT || mode == TLEM_DROP_LIST || mode == TLEM_CYCLE_OR_EDIT || mode == TLEM_CHECK_OR_EDIT;
}

// Edit flags of a column (TreeListColumnInfo::editFlags).
constexpr std::uint8_t TLEF_RETURN_MOVES_DOWN = 0x01; // Return after a change moves the caret a row down
constexpr std::uint8_t TLEF_DOUBLE_CLICK = 0x02;      // a double click starts editing
constexpr std::uint8_t TLEF_WHOLE_CELL = 0x04;        // the editor covers the cell, aligned as the column
constexpr std::uint8_t TLEF_CHOICE_POINTERS = 0x08;   // editChoices is an array of strings, not one string
constexpr std::uint8_t TLEF_NO_TYPING = 0x10;         // typing a character does not start editing
constexpr std::uint8_t TLEF_LOCK_BIT = 0x20;          // TL_STATE_LOCKED in a cell's state locks it
constexpr std::uint8_t TLEF_IMAGE_CLICK = 0x40;       // a click on the cell's check image toggles it
constexpr std::uint8_t TLEF_OPEN_AT_ONCE = 0x80;      // a drop-down opens at once, as wide as its entries

// State bit that locks a cell or item against editing under TLEF_LOCK_BIT.
constexpr UINT TL_STATE_LOCKED = 0x8000;
// State bits whose change alters how wide the text is drawn.
constexpr UINT TL_TEXT_WIDTH_STATE_BITS = TVIS_DROPHILITED | TVIS_BOLD;

struct TreeListNode {
    LPARAM param = 0;
    std::u16string text;
    UINT state = 0;
    int image = 0;
    int selectedImage = 0;
    std::uint32_t row = 0; // row + 1 while shown
    std::uint32_t firstChild = 0, lastChild = 0;
    std::uint32_t prevSibling = 0, nextSibling = 0;
    std::uint32_t parent = 0;
    std::uint32_t level = 0;
    int textWidth = 0;
    std::uint8_t callbacks = 0;
    std::uint8_t flags = 0;
    std::uint8_t deleting = 0; // its deletion notifications are running
    COLORREF textColor = 0;
    COLORREF bkColor = 0;
    std::unique_ptr<std::uint8_t[]> userData;
};

struct TreeListCell {
    std::u16string text;
    bool hasText = false;
    UINT state = 0;
    int image = -2;
    int textWidth = 0;
    std::uint8_t callbacks = 0;
    std::uint8_t flags = 0;
    COLORREF textColor = 0;
    COLORREF bkColor = 0;
};

struct TreeListColumnInfo {
    std::vector<std::u16string> editChoices; // copied from WM_TREELIST_SETCOLUMNEDIT
    int editImageBase = -1;
    int width = 0;
    int shownWidth = 0;
    int minWidth = 0;
    std::uint8_t minEnforced = 0;
    std::uint8_t weight = 0;
    std::uint8_t align = 0; // 0 left, 1 centre, 2 right
    std::uint8_t editMode = 0; // TreeListEditMode
    std::uint8_t editFlags = 0; // TLEF_ bits
    std::uint8_t editCount = 0;
    std::uint8_t editSeparator = 0;
    std::uint8_t sizeLocked = 0;
    std::uint8_t marked = 0;
};

struct TreeListState {
    CTreeListWnd *wnd = nullptr; // null in tests of the arithmetic alone
    HWND hwnd = nullptr;
    HWND parent = nullptr;
    UINT_PTR id = 0;

    HIMAGELIST stateImages = nullptr;
    HIMAGELIST normalImages = nullptr;
    HIMAGELIST cellCheckImages = nullptr;
    HIMAGELIST cellImages = nullptr;

    QFont font;
    bool fontSet = false; // a caller's font is in `font`
    QFont boldFont;
    QFont measuredFont;
    bool measured = false;

    std::array<COLORREF, TLCLR_COUNT> colors{};      // by TreeListColorSlot
    std::array<std::uint8_t, TLCLR_COUNT> colorSet{}; // the caller set the colour

    int textHeight = 0;
    int textAscent = 0;
    int fixedPitch = 0;
    int stateImagesOwned = 0;
    int stateImageWidth = 0, stateImageHeight = 0;
    int cellCheckImagesOwned = 0;
    int cellCheckWidth = 0, cellCheckHeight = 0;
    int imageWidth = 0, imageHeight = 0;
    int cellImagesSeparate = 0;
    int cellImageWidth = 0, cellImageHeight = 0;
    int rowHeight = 0;
    int weightSum = 0;
    int proportionalWidth = 0;
    int fixedWidth = 0;
    int indent = 19;
    int buttonCenter = 7;
    int openImageOffset = 1;
    int treeWidth = 0;

    std::uint32_t rowCount = 0;
    std::vector<std::uint32_t> rows;                          // maxHandle entries
    std::vector<std::unique_ptr<TreeListNode>> items;         // maxHandle + 1 entries
    std::array<std::vector<std::unique_ptr<TreeListCell>>, TL_MAX_COLUMNS> cells; // 1..columnCount-1
    std::uint32_t maxHandle = 0;
    std::uint32_t itemCount = 0;
    std::uint32_t lastHandle = 0;
    std::uint32_t userDataSize = 0;
    std::uint32_t firstRoot = 0, lastRoot = 0;
    std::uint32_t checkedItem = 0;
    int scrollX = 0;
    std::uint32_t topRow = 0;
    int clientWidth = 0, clientHeight = 0;
    DWORD style = 0;
    DWORD exStyle = 0;
    int headerHeight = 0;
    std::uint32_t rowsVisible = 0;
    std::uint32_t rowsPerPage = 0;
    std::uint32_t columnCount = 0;
    std::uint32_t proportionalCount = 0;
    std::uint32_t selectedCount = 0;
    std::uint32_t anchorItem = 0;
    std::uint32_t caretItem = 0, caretColumn = 0;
    std::uint32_t focusItem = 0, focusColumn = 0;
    std::uint32_t tipItem = 0;
    std::uint32_t tipDelayTicks = 0;
    std::uint32_t tipColumn = 0;
    int tipX = 0, tipY = 0;
    std::uint32_t editorKind = 0;
    std::uint32_t editItem = 0, editColumn = 0;
    std::uint32_t lastHPage = 0xFFFF, lastHMax = 0xFFFF;
    std::uint32_t lastVPage = 0xFFFF, lastVMax = 0xFFFF;
    int ellipsisWidthBold = 0, ellipsisWidth = 0;
    std::uint32_t dropItem = 0, dropColumn = 0;
    std::uint32_t insertMarkItem = 0;
    std::uint32_t markedColumnCount = 0;
    std::uint32_t pressButton = 0;
    std::uint32_t pressItem = 0, pressColumn = 0;
    std::uint32_t editSelection = 0;
    std::uint32_t lastMousePos = 0;
    std::uint32_t clickPos = 0, clickTime = 0;
    std::array<char16_t, 260> callbackText{};
    std::array<char16_t, 260> callbackText2{};
    std::array<int, TL_MAX_COLUMNS + 2> columnLeft{};
    std::array<TreeListColumnInfo, TL_MAX_COLUMNS> columns{};
    std::uint8_t editTextChanged = 0;
    std::uint8_t rowHeightFixed = 0;
    std::uint8_t busy = 0;
    std::uint32_t deleting = 0; // depth of running deletions: inserting is refused meanwhile
    std::uint8_t rootLines = 0;
    std::uint8_t skipChar = 0;
    std::uint8_t pressOnSelected = 0, editOnRelease = 0;
    std::uint8_t enabled = 1;
    std::uint8_t hasFocus = 0;
    std::uint8_t anchorValid = 0;
    std::uint8_t themed = 0;
    std::uint8_t editTextFromCallback = 0;
    std::uint8_t clickPending = 0;
    int wheelRemainder = 0;       // wheel delta not yet turned into rows
    std::uint8_t mouseInside = 0; // the mouse is over the control or its tooltip
    std::u16string tipText;       // text of the tooltip shown or waiting
    QFont tipFont;
    int tipHeight = 0;
    bool destroyed = false; // torn down
    bool dying = false;     // destroyed inside a notification: operations stop
};

// Items by handle; null for 0, out-of-range and deleted handles, and once the
// window is being destroyed.
TreeListNode *TL_Node(TreeListState &st, std::uint64_t handle);
TreeListCell *TL_Cell(TreeListState &st, std::uint32_t item, std::uint32_t column);
TreeListCell *TL_MakeCell(TreeListState &st, std::uint32_t item, std::uint32_t column);
inline std::uint32_t TL_Handle(std::uint64_t h) { return std::uint32_t(h); }
constexpr std::uint32_t TL_ROOT = 0xFFFF0000u;

// Creation and destruction.
bool TL_Create(TreeListState &st);
void TL_Destroy(TreeListState &st);

// Shared resources, fonts, colours, check boxes.
void AcquireTreeListResources();
void ReleaseTreeListResources();
int TreeListResourceUsers();
QFont TreeListDefaultFont();
int UpdateTreeListFonts(TreeListState &st);
void ResetTreeListColors(TreeListState &st);
void MakeCheckImages(TreeListState &st, int forCells);
HIMAGELIST MakeCellDragImage(TreeListState &st, std::uint32_t item, std::uint32_t column);
int TL_TextWidth(const TreeListState &st, const QFont &font, const std::u16string &text);
COLORREF TL_SysColor(int index);
enum { TL_COLOR_WINDOW, TL_COLOR_WINDOWTEXT, TL_COLOR_BTNFACE, TL_COLOR_BTNSHADOW, TL_COLOR_INFOBK,
       TL_COLOR_HIGHLIGHT, TL_COLOR_HIGHLIGHTTEXT, TL_COLOR_SCROLLBAR };

// Notifications and callbacks.
LRESULT SendTreeListNotify(TreeListState &st, NMHDR *hdr);
int AskItemCallback(TreeListState &st, std::uint32_t item, unsigned needed, int *image, int textLenIn,
                    const char16_t **text);
void AskCellCallback(TreeListState &st, std::uint32_t item, std::uint32_t column, unsigned needed,
                     int *image, int *textLen, const char16_t **text);
void TL_FillItem(TreeListState &st, TreeListItemEx &rec, std::uint32_t item, std::uint32_t column,
                 UINT mask);
// An item as the item notifications hand it over: handle, state and data,
// its text left to a callback.
void TL_FillNotifyItem(TreeListState &st, TreeListItemEx &rec, std::uint32_t item);

// Layout, scrolling and hit testing.
int UpdateRowHeight(TreeListState &st);
void TL_UpdateRowsFit(TreeListState &st);
int InvalidateCell(TreeListState &st, std::uint32_t item, std::uint32_t column);
int InvalidateColumn(TreeListState &st, std::uint32_t column);
int InvalidateRow(TreeListState &st, std::uint32_t item);
void InvalidateRows(TreeListState &st);
void TL_InvalidateAll(TreeListState &st);
void TL_InvalidateRect(TreeListState &st, const QRect &r);
void UpdateHScroll(TreeListState &st);
void UpdateVScroll(TreeListState &st);
void TL_SetTopRow(TreeListState &st, long long top);
std::uint32_t TL_MaxTopRow(const TreeListState &st);
void TL_SetScrollX(TreeListState &st, int x);
void TL_MoveHeader(TreeListState &st);
int GetCellRect(RECT *rect, TreeListState &st, std::uint32_t item, UINT code);
int EnsureCellVisible(TreeListState &st, std::uint32_t item, int column);
int GetCellVisibility(TreeListState &st, std::uint32_t column, std::uint32_t item);
std::uint32_t HitTestCell(TreeListState &st, TVHITTESTINFO *info);
std::uint32_t TL_RowItem(TreeListState &st, std::uint32_t row);

// Items.
void RebuildRows(TreeListState &st, std::uint32_t start);
std::uint32_t InsertTreeItem(TreeListState &st, const TVINSERTSTRUCTW *ins);
int DeleteTreeItem(TreeListState &st, std::uint64_t item, int mode);
int SetTreeItem(TreeListState &st, const TreeListItemEx *rec);
int GetTreeItem(TreeListState &st, TreeListItemEx *rec);
int ExpandTreeItem(std::uint32_t item, TreeListState &st, UINT action);
LRESULT GetNextTreeItem(std::uint64_t item, UINT code, TreeListState &st);
std::uint32_t FindSiblingItem(TreeListState &st, std::uint64_t start, const TreeListFindSpec *spec);
std::uint32_t NextSelectedInSubtree(std::uint32_t item, std::uint32_t top, TreeListState &st);
std::uint32_t NextUnselectedInSubtree(std::uint32_t item, std::uint32_t top, TreeListState &st);
std::uint32_t TL_NextPreorder(TreeListState &st, std::uint32_t item, std::uint32_t top);
long long SetCellColor(TreeListState &st, std::uint32_t item, std::uint32_t column, COLORREF color,
                       int which);
long long TL_GetCellColor(TreeListState &st, std::uint32_t item, std::uint32_t column, int which);

// Selection.
int SelectTreeItem(TreeListState &st, std::uint32_t item, std::uint32_t column, UINT cause);
int ToggleItemSelection(TreeListState &st, std::uint32_t item, UINT cause);
void ClearFocusCell(TreeListState &st);
int SelectCell(std::uint64_t item, TreeListState &st, std::uint64_t column);
int SelectSubtree(std::uint64_t item, TreeListState &st, UINT flags);
void ToggleItemCheck(TreeListState &st, std::uint32_t item, int x, int y);
int SetDropCell(std::uint32_t column, std::uint64_t item, TreeListState &st);
std::uint32_t SetInsertMark(std::uint32_t item, TreeListState &st, int before);

// Columns.
int InsertTreeColumn(TreeListState &st, const TreeListColumnSpec *spec, std::uint32_t position);
int DeleteTreeColumn(TreeListState &st, std::uint32_t index);
void DistributeColumnWidth(TreeListState &st, int change);
int UpdateColumnEdges(TreeListState &st);
int GetColumnContentWidth(std::uint32_t column, TreeListState &st);
void TL_SetColumnWidth(TreeListState &st, std::uint32_t column, int width);

// The control's clock in milliseconds (SetTreeListClock may replace it).
std::uint32_t TL_TickCount();
// True while the key (VK_SHIFT, VK_CONTROL, VK_MENU) is held in the input
// event now handled.
bool TL_KeyHeld(const TreeListState &st, int vk);
constexpr int VK_SHIFT_TL = 0x10;
constexpr int VK_CONTROL_TL = 0x11;
constexpr int VK_MENU_TL = 0x12;

// Sorting.
int TreeListSortByText(TreeListState &st, std::uint64_t parent, bool recurse);
int TreeListSortByCallback(TreeListState &st, const TVSORTCB *sort, bool recurse);
int TreeListSortEx(TreeListState &st, const TVSORTEX *sort, bool recurse);

// Keyboard.
void TreeListKeyDown(TreeListState &st, UINT vk, LPARAM lParam);

// Mouse and type-ahead.
void HandleMouseButton(TreeListState &st, UINT message, WPARAM keys, POINT pt);
void TL_LeftButtonDown(TreeListState &st, WPARAM keys, LPARAM pos);
void TL_LeftButtonUp(TreeListState &st, WPARAM keys, LPARAM pos);
void TL_MouseMove(TreeListState &st, WPARAM keys, LPARAM pos);
void TL_SendClick(TreeListState &st, UINT code, POINT pt);
void TypeAheadChar(TreeListState &st, char16_t ch, LPARAM keyData);
LRESULT TL_GetSearchString(char16_t *buffer);
POINT TL_UnpackPoint(LPARAM l);

// In-place editing.
QWidget *TreeListStartEdit(TreeListState &st, std::uint32_t item, std::uint32_t word);
int TreeListEditColumn(TreeListState &st, std::uint32_t column, std::uint32_t key, POINT pt);
int TreeListEditByParent(TreeListState &st, std::uint32_t item, std::uint32_t column, std::uint32_t key,
                         POINT pt);
int TreeListEndEdit(TreeListState &st, int how);
void TL_EditorCommand(TreeListState &st, WPARAM wParam);

// Tooltips for cut texts.
void CreateCellTip(TreeListState &st);
void UpdateCellTip(TreeListState &st, std::uint32_t item, UINT hit);
void TL_HideCellTip(TreeListState &st);
void TL_TipTimer(TreeListState &st);

// Painting (into a painter on the viewport).
class QPainter;
void TreeListPaint(TreeListState &st, QPainter &p, const QRect *paintRect);
