// The "TreeList" control: a multi-column tree driven by tree-view messages.
//
// Everything a view needs to talk to the control: message numbers, the item,
// column and notification records, style bits and the class registration.
// The control itself is one widget (CTreeListWnd) whose behaviour is the
// window procedure TreeListWndProc; views use the wrapper CTreeListCtrl.
#pragma once

#include "WinColor.h"
#include "WinGeometry.h"
#include "WinMessage.h"
#include "TreeListImageList.h"

#include <cstdint>
#include <functional>

using DWORD = std::uint32_t;
using BOOL = int;
constexpr BOOL TRUE = 1;
constexpr BOOL FALSE = 0;
// Items are small integer handles; 0 is no item. Only the low 32 bits name an
// item, so TVI_ROOT may arrive sign-extended or not.
using HTREEITEM = std::uintptr_t;

constexpr COLORREF CLR_NONE_TL = 0xFFFFFFFFu;


// Window style bits the control looks at.
constexpr DWORD TL_WS_CHILD = 0x40000000;
constexpr DWORD TL_WS_VISIBLE = 0x10000000;
constexpr DWORD TL_WS_DISABLED = 0x08000000;
constexpr DWORD TL_WS_BORDER = 0x00800000;

// Tree-view style bits.
constexpr DWORD TVS_HASBUTTONS = 0x0001;
constexpr DWORD TVS_HASLINES = 0x0002;
constexpr DWORD TVS_LINESATROOT = 0x0004;
constexpr DWORD TVS_EDITLABELS = 0x0008;
constexpr DWORD TVS_DISABLEDRAGDROP = 0x0010;
constexpr DWORD TVS_SHOWSELALWAYS = 0x0020;
constexpr DWORD TVS_RTLREADING = 0x0040;
constexpr DWORD TVS_NOTOOLTIPS = 0x0080;
constexpr DWORD TVS_CHECKBOXES = 0x0100;
constexpr DWORD TVS_TRACKSELECT = 0x0200;
constexpr DWORD TVS_SINGLEEXPAND = 0x0400;
constexpr DWORD TVS_INFOTIP = 0x0800;
constexpr DWORD TVS_FULLROWSELECT = 0x1000;
constexpr DWORD TVS_NOSCROLL = 0x2000;
constexpr DWORD TVS_NONEVENHEIGHT = 0x4000;

// Extended style of the control.
constexpr DWORD TREELIST_EX_MULTISELECT = 0x00000002;
constexpr DWORD TREELIST_EX_NOHSCROLL = 0x00000020;
constexpr DWORD TREELIST_EX_ONECHECK = 0x00002000;
constexpr DWORD TREELIST_EX_EDITARROWS = 0x00004000;
constexpr DWORD TREELIST_EX_CHECKZERO = 0x00008000;
constexpr DWORD TREELIST_EX_ROWLINES = 0x00010000;
constexpr DWORD TREELIST_EX_ALTROWS = 0x00020000;
constexpr DWORD TREELIST_EX_CELLSELECT = 0x00040000;
constexpr DWORD TREELIST_EX_FULLROWMARK = 0x00080000;
constexpr DWORD TREELIST_EX_TIPNOTIFY = 0x00100000;
constexpr DWORD TREELIST_EX_OPENIMAGE = 0x00200000;
constexpr DWORD TREELIST_EX_NOCHARSEARCH = 0x00400000;
constexpr DWORD TREELIST_EX_NOCOLUMNSIZE = 0x00800000;
constexpr DWORD TREELIST_EX_NOHEADER = 0x01000000;
constexpr DWORD TREELIST_EX_GRAYDISABLED = 0x02000000;
constexpr DWORD TREELIST_EX_FILLTREEPART = 0x04000000;
constexpr DWORD TREELIST_EX_SIZENEXT = 0x08000000;
constexpr DWORD TREELIST_EX_KEEPIMAGELISTS = 0x20000000;
constexpr DWORD TREELIST_EX_EDITCLICK = 0x40000000;
constexpr DWORD TREELIST_EX_NOCLICKCARET = 0x80000000;

// Item mask bits.
constexpr UINT TVIF_TEXT = 0x0001;
constexpr UINT TVIF_IMAGE = 0x0002;
constexpr UINT TVIF_PARAM = 0x0004;
constexpr UINT TVIF_STATE = 0x0008;
constexpr UINT TVIF_HANDLE = 0x0010;
constexpr UINT TVIF_SELECTEDIMAGE = 0x0020;
constexpr UINT TVIF_CHILDREN = 0x0040;
constexpr UINT TVIF_COLUMN = 0x8000;
constexpr UINT TVIF_TEXTPTR = 0x80000000;

// Item state bits.
constexpr UINT TVIS_FOCUSED = 0x0001;
constexpr UINT TVIS_SELECTED = 0x0002;
constexpr UINT TVIS_CUT = 0x0004;
constexpr UINT TVIS_DROPHILITED = 0x0008;
constexpr UINT TVIS_BOLD = 0x0010;
constexpr UINT TVIS_EXPANDED = 0x0020;
constexpr UINT TVIS_EXPANDEDONCE = 0x0040;
constexpr UINT TVIS_EXPANDPARTIAL = 0x0080;
constexpr UINT TVIS_OVERLAYMASK = 0x0F00;
constexpr UINT TVIS_STATEIMAGEMASK = 0xF000;
constexpr UINT INDEXTOSTATEIMAGEMASK(UINT i) { return i << 12; }

// Special item handles.
constexpr HTREEITEM TVI_ROOT = 0xFFFF0000u;
constexpr HTREEITEM TVI_FIRST = 0xFFFF0001u;
constexpr HTREEITEM TVI_LAST = 0xFFFF0002u;
constexpr HTREEITEM TVI_SORT = 0xFFFF0003u;
constexpr HTREEITEM TVI_AFTER = 0xFFFF0005u;   // after hParent, under its parent
constexpr HTREEITEM TVI_BEFORE = 0xFFFF0006u;  // before hParent, under its parent
constexpr HTREEITEM TVI_SORTEX = 0xFFFF0007u;  // sorted by the function in item.hItem
constexpr HTREEITEM TVI_ROW(unsigned k) { return 0xFFE00000u | (k & 0xFFFFF); }
inline char16_t *const LPSTR_TEXTCALLBACKW = reinterpret_cast<char16_t *>(static_cast<std::intptr_t>(-1));

// Next-item codes (TVM_GETNEXTITEM).
constexpr UINT TVGN_ROOT = 0;
constexpr UINT TVGN_NEXT = 1;
constexpr UINT TVGN_PREVIOUS = 2;
constexpr UINT TVGN_PARENT = 3;
constexpr UINT TVGN_CHILD = 4;
constexpr UINT TVGN_FIRSTVISIBLE = 5;
constexpr UINT TVGN_NEXTVISIBLE = 6;
constexpr UINT TVGN_PREVIOUSVISIBLE = 7;
constexpr UINT TVGN_DROPHILITE = 8;
constexpr UINT TVGN_CARET = 9;
constexpr UINT TVGN_LASTVISIBLE = 10;
constexpr UINT TVGN_NEXTSELECTED = 11;
constexpr UINT TVGN_DROPHILITECOLUMN = 12;
constexpr UINT TVGN_CARETCOLUMN = 13;
constexpr UINT TVGN_FOCUS = 15;
constexpr UINT TVGN_FOCUSCOLUMN = 16;
constexpr UINT TVGN_NEXTSELECTEDCHILD = 17;
constexpr UINT TVGN_LASTCHILD = 18;
constexpr UINT TVGN_NEXTITEM = 19;

// Expand codes.
constexpr UINT TVE_COLLAPSE = 0x0001;
constexpr UINT TVE_EXPAND = 0x0002;
constexpr UINT TVE_TOGGLE = 0x0003;
constexpr UINT TVE_EXPANDPARTIAL = 0x4000;
constexpr UINT TVE_COLLAPSERESET = 0x8000;
constexpr UINT TVE_EXPANDRECURSIVE = 0x80000000;
constexpr UINT TVE_EXPANDFORCE = 0x40000000;
constexpr UINT TVE_EXPANDNEXT = 0x20000000;

// Image list kinds.
constexpr UINT TVSIL_NORMAL = 0;
constexpr UINT TVSIL_STATE = 2;
constexpr UINT TVSIL_CHECK = 3;
constexpr UINT TVSIL_SUBIMAGES = 4;

// Hit-test flags.
constexpr UINT TVHT_NOWHERE = 0x0001;
constexpr UINT TVHT_ONITEMICON = 0x0002;
constexpr UINT TVHT_ONITEMLABEL = 0x0004;
constexpr UINT TVHT_ONITEMINDENT = 0x0008;
constexpr UINT TVHT_ONITEMBUTTON = 0x0010;
constexpr UINT TVHT_ONITEMRIGHT = 0x0020;
constexpr UINT TVHT_ONITEMSTATEICON = 0x0040;
constexpr UINT TVHT_ONITEM = 0x0046;
constexpr UINT TVHT_ABOVE = 0x0100;
constexpr UINT TVHT_BELOW = 0x0200;
constexpr UINT TVHT_TORIGHT = 0x0400;
constexpr UINT TVHT_TOLEFT = 0x0800;
constexpr UINT TVHT_ONSUBICON = 0x00200000;
constexpr UINT TVHT_ONSUBLABEL = 0x00400000;
constexpr UINT TVHT_ONSUBRIGHT = 0x00100000;
constexpr UINT TVHT_ONSUBITEM = 0x00600000;
constexpr UINT TVHT_ONRIGHTSPACE = 0x00800000;
constexpr UINT TVHT_COLUMNMASK = 0xFF000000;
// Hit-test flags, cell-rectangle codes and a cell colour's item carry their
// column in the top byte (TVHT_COLUMNMASK), the rest in the low 24 bits.
constexpr std::uint32_t TL_WithColumn(std::uint32_t low, std::uint32_t column)
{
    return (low & 0xFFFFFFu) | (column & 0xFFu) << 24;
}
constexpr std::uint32_t TL_ColumnOf(std::uint32_t word) { return word >> 24; }
constexpr std::uint32_t TL_WithoutColumn(std::uint32_t word) { return word & 0xFFFFFFu; }

// Tree-view messages.
constexpr UINT TV_FIRST = 0x1100;
constexpr UINT TVM_INSERTITEMA = TV_FIRST + 0;
constexpr UINT TVM_DELETEITEM = TV_FIRST + 1;
constexpr UINT TVM_EXPAND = TV_FIRST + 2;
constexpr UINT TVM_GETITEMRECT = TV_FIRST + 4;
constexpr UINT TVM_GETCOUNT = TV_FIRST + 5;
constexpr UINT TVM_GETINDENT = TV_FIRST + 6;
constexpr UINT TVM_SETINDENT = TV_FIRST + 7;
constexpr UINT TVM_GETIMAGELIST = TV_FIRST + 8;
constexpr UINT TVM_SETIMAGELIST = TV_FIRST + 9;
constexpr UINT TVM_GETNEXTITEM = TV_FIRST + 10;
constexpr UINT TVM_SELECTITEM = TV_FIRST + 11;
constexpr UINT TVM_GETITEMA = TV_FIRST + 12;
constexpr UINT TVM_SETITEMA = TV_FIRST + 13;
constexpr UINT TVM_EDITLABELA = TV_FIRST + 14;
constexpr UINT TVM_GETEDITCONTROL = TV_FIRST + 15;
constexpr UINT TVM_GETVISIBLECOUNT = TV_FIRST + 16;
constexpr UINT TVM_HITTEST = TV_FIRST + 17;
constexpr UINT TVM_CREATEDRAGIMAGE = TV_FIRST + 18;
constexpr UINT TVM_SORTCHILDREN = TV_FIRST + 19;
constexpr UINT TVM_ENSUREVISIBLE = TV_FIRST + 20;
constexpr UINT TVM_SORTCHILDRENCB = TV_FIRST + 21;
constexpr UINT TVM_ENDEDITLABELNOW = TV_FIRST + 22;
constexpr UINT TVM_GETISEARCHSTRINGA = TV_FIRST + 23;
constexpr UINT TVM_SETTOOLTIPS = TV_FIRST + 24;
constexpr UINT TVM_GETTOOLTIPS = TV_FIRST + 25;
constexpr UINT TVM_SETINSERTMARK = TV_FIRST + 26;
constexpr UINT TVM_SETITEMHEIGHT = TV_FIRST + 27;
constexpr UINT TVM_GETITEMHEIGHT = TV_FIRST + 28;
constexpr UINT TVM_SETBKCOLOR = TV_FIRST + 29;
constexpr UINT TVM_SETTEXTCOLOR = TV_FIRST + 30;
constexpr UINT TVM_GETBKCOLOR = TV_FIRST + 31;
constexpr UINT TVM_GETTEXTCOLOR = TV_FIRST + 32;
constexpr UINT TVM_SETINSERTMARKCOLOR = TV_FIRST + 37;
constexpr UINT TVM_GETINSERTMARKCOLOR = TV_FIRST + 38;
constexpr UINT TVM_GETITEMSTATE = TV_FIRST + 39;
constexpr UINT TVM_SETLINECOLOR = TV_FIRST + 40;
constexpr UINT TVM_GETLINECOLOR = TV_FIRST + 41;
constexpr UINT TVM_SETEXTENDEDSTYLE = TV_FIRST + 44;
constexpr UINT TVM_GETEXTENDEDSTYLE = TV_FIRST + 45;
constexpr UINT TVM_INSERTITEMW = TV_FIRST + 50;
constexpr UINT TVM_GETITEMW = TV_FIRST + 62;
constexpr UINT TVM_SETITEMW = TV_FIRST + 63;
constexpr UINT TVM_GETISEARCHSTRINGW = TV_FIRST + 64;
constexpr UINT TVM_EDITLABELW = TV_FIRST + 65;
constexpr UINT CCM_GETUNICODEFORMAT = 0x2006;

// Private messages of the control.
constexpr UINT WM_TREELIST_SELECTCELL = 0x1143;
constexpr UINT WM_TREELIST_GETCELLVISIBILITY = 0x1144;
constexpr UINT WM_TREELIST_OPENIMAGEOFFSET = 0x1145;
constexpr UINT WM_TREELIST_SELECTCHILDREN = 0x1146;
constexpr UINT WM_TREELIST_FINDITEM = 0x1147;
constexpr UINT WM_TREELIST_GETVISIBLEROWS = 0x1148;
constexpr UINT WM_TREELIST_SETCOLUMNIMAGEBASE = 0x1149;
constexpr UINT WM_TREELIST_SETCOLUMNEDIT = 0x114A;
constexpr UINT WM_TREELIST_SORTCHILDRENEX = 0x114B;
// The word of WM_TREELIST_SETCOLUMNEDIT: flags in bits 0-7, the edit mode in
// bits 8-10, the column in 11-16, the entries' separator in 17-24 and the
// entry count in 25-31 (0: up to 1024).
constexpr UINT TL_EditWord(UINT mode, UINT flags) { return (mode & 7) << 8 | (flags & 0xFF); }
constexpr UINT TL_EditWordFlags(UINT word) { return word & 0xFF; }
constexpr UINT TL_EditWordMode(UINT word) { return (word >> 8) & 7; }
constexpr UINT TL_EditWordColumn(UINT word) { return (word >> 11) & 0x3F; }
constexpr UINT TL_EditWordWithColumn(UINT word, UINT column) { return (word & ~(0x3Fu << 11)) | (column & 0x3F) << 11; }
constexpr UINT TL_EditWordSeparator(UINT word) { return (word >> 17) & 0xFF; }
constexpr UINT TL_EditWordCount(UINT word) { return (word >> 25) & 0x7F; }
constexpr UINT WM_TREELIST_GETUSERDATA = 0x114C;
constexpr UINT WM_TREELIST_GETUSERDATASIZE = 0x114D;
constexpr UINT WM_TREELIST_SETUSERDATASIZE = 0x114E;
constexpr UINT WM_TREELIST_GETCOLUMNWIDTH = 0x114F;
constexpr UINT WM_TREELIST_SETCOLUMNWIDTH = 0x1150;
constexpr UINT WM_TREELIST_GETCOLUMN = 0x1151;
constexpr UINT WM_TREELIST_SETCOLUMN = 0x1152;
constexpr UINT WM_TREELIST_GETITEMROW = 0x1153;
constexpr UINT WM_TREELIST_GETROWCOUNT = 0x1154;
constexpr UINT WM_TREELIST_GETROWITEM = 0x1155;
constexpr UINT WM_TREELIST_GETTEXTCOLOR = 0x1156;
constexpr UINT WM_TREELIST_SETTEXTCOLOR = 0x1157;
constexpr UINT WM_TREELIST_GETBKCOLOR = 0x1158;
constexpr UINT WM_TREELIST_SETBKCOLOR = 0x1159;
constexpr UINT WM_TREELIST_SETDROPCELL = 0x115A;
constexpr UINT WM_TREELIST_EDITCELL = 0x115B;
constexpr UINT WM_TREELIST_INSERTCOLUMN = 0x115C;
constexpr UINT WM_TREELIST_DELETECOLUMN = 0x115D;
constexpr UINT WM_TREELIST_GETCOLUMNCOUNT = 0x115E;
constexpr UINT WM_TREELIST_GETHEADER = 0x115F;

// WM_STYLECHANGED record (wParam GWL_STYLE).
constexpr int GWL_STYLE = -16;
struct STYLESTRUCT {
    DWORD styleOld;
    DWORD styleNew;
};

// Further window messages the control answers.
constexpr UINT WM_NCDESTROY_TL = 0x0082;
constexpr UINT WM_SYSCOLORCHANGE_TL = 0x0015;

// Scroll-bar codes.
constexpr UINT SB_LINEUP = 0;
constexpr UINT SB_LINELEFT = 0;
constexpr UINT SB_LINEDOWN = 1;
constexpr UINT SB_LINERIGHT = 1;
constexpr UINT SB_PAGEUP = 2;
constexpr UINT SB_PAGELEFT = 2;
constexpr UINT SB_PAGEDOWN = 3;
constexpr UINT SB_PAGERIGHT = 3;
constexpr UINT SB_THUMBPOSITION = 4;
constexpr UINT SB_THUMBTRACK = 5;
constexpr UINT SB_TOP = 6;
constexpr UINT SB_BOTTOM = 7;
constexpr UINT SB_ENDSCROLL = 8;

// Mouse key flags.
constexpr UINT MK_LBUTTON = 0x0001;
constexpr UINT MK_RBUTTON = 0x0002;
constexpr UINT MK_SHIFT = 0x0004;
constexpr UINT MK_CONTROL = 0x0008;
constexpr UINT MK_MBUTTON = 0x0010;

// Notification codes.
constexpr UINT NM_CLICK = UINT(-2);
constexpr UINT NM_DBLCLK = UINT(-3);
constexpr UINT NM_RETURN = UINT(-4);
constexpr UINT NM_RCLICK = UINT(-5);
constexpr UINT NM_RDBLCLK = UINT(-6);
constexpr UINT NM_SETFOCUS = UINT(-7);
constexpr UINT NM_KILLFOCUS = UINT(-8);
constexpr UINT TVN_KEYDOWN = UINT(-412);
constexpr UINT TVN_SINGLEEXPAND = UINT(-415);
constexpr UINT TLN_TOOLTIP = UINT(-432);
constexpr UINT TLN_CHECKCHANGED = UINT(-433);
constexpr UINT TLN_VALUECYCLED = UINT(-434);
constexpr UINT TLN_EDITCELL = UINT(-435);
constexpr UINT TLN_LBUTTONUP = UINT(-436);
constexpr UINT TLN_RBUTTONUP = UINT(-437);
constexpr UINT TVN_SELCHANGINGW = UINT(-450);
constexpr UINT TVN_SELCHANGEDW = UINT(-451);
constexpr UINT TVN_GETDISPINFOW = UINT(-452);
constexpr UINT TVN_SETDISPINFOW = UINT(-453);
constexpr UINT TVN_ITEMEXPANDINGW = UINT(-454);
constexpr UINT TVN_ITEMEXPANDEDW = UINT(-455);
constexpr UINT TVN_BEGINDRAGW = UINT(-456);
constexpr UINT TVN_DELETEITEMW = UINT(-458);
constexpr UINT TVN_BEGINLABELEDITW = UINT(-459);
constexpr UINT TVN_ENDLABELEDITW = UINT(-460);

// Header notifications the control answers from its own header (child id 1).
constexpr UINT HDN_ITEMCHANGEDW = UINT(-321);
constexpr UINT HDN_ITEMCLICKW = UINT(-322);
constexpr UINT HDN_ITEMDBLCLICKW = UINT(-323);
constexpr UINT HDN_DIVIDERDBLCLICKW = UINT(-325);
constexpr UINT HDN_BEGINTRACKW = UINT(-326);
constexpr UINT HDN_ENDTRACKW = UINT(-327);
constexpr UINT HDN_TRACKW = UINT(-328);

// Column descriptor mask bits (TreeListColumnSpec::mask).
constexpr UINT TVCF_FMT = 0x0001;
constexpr UINT TVCF_WIDTH = 0x0002;
constexpr UINT TVCF_TEXT = 0x0004;
constexpr UINT TVCF_VWIDTH = 0x0008;
constexpr UINT TVCF_IMAGE = 0x0010;
constexpr UINT TVCF_MIN = 0x0020;
constexpr UINT TVCF_FIXED = 0x40000000;
constexpr UINT TVCF_MARK = 0x80000000;
constexpr int TVCFMT_LEFT = 0;
constexpr int TVCFMT_RIGHT = 1;
constexpr int TVCFMT_CENTER = 2;
constexpr int TVCFMT_MARK = 0x10000000;
constexpr int TVCFMT_FIXED = 0x20000000;

// The item record of TVM_INSERTITEMW, TVM_SETITEMW and TVM_GETITEMW, in the
// field order of the system's tree-view item; the ninth field carries the
// column when TVIF_COLUMN is set. Fields that carry a pointer are pointer-sized.
struct TreeListItemEx {
    UINT mask;
    HTREEITEM hItem;
    UINT state;
    UINT stateMask;
    char16_t *pszText;
    int cchTextMax;
    int iImage;
    int iSelectedImage;
    int cChildren;
    LPARAM lParam;
};

struct TVINSERTSTRUCTW {
    HTREEITEM hParent;
    HTREEITEM hInsertAfter;
    TreeListItemEx item;
};

// Column descriptor of WM_TREELIST_INSERTCOLUMN (also the query record of
// WM_TREELIST_GETCOLUMN / SETCOLUMN).
struct TreeListColumnSpec {
    UINT mask;
    int format;
    int width;
    char16_t *text;
    int textMax;
    int spare;
    int image;
    int minWidth;
};

// Search record of WM_TREELIST_FINDITEM.
struct TreeListFindSpec {
    UINT flags;
    UINT column;
    UINT state;
    UINT stateMask;
    LPARAM param;
    const char16_t *text;
};
constexpr UINT TVIR_TEXT = 0x1;
constexpr UINT TVIR_PARAM = 0x4;
constexpr UINT TVIR_STATE = 0x8;
constexpr UINT TVIR_CASE = 0x8000000;
constexpr UINT TVIR_CHILDREN = 0x2000000;
constexpr UINT TVIR_NEXT = 0x4000000;

struct TVHITTESTINFO {
    POINT pt;
    UINT flags;
    HTREEITEM hItem;
};

// Sort records of TVM_SORTCHILDRENCB and WM_TREELIST_SORTCHILDRENEX.
using PFNTVCOMPARE = int (*)(LPARAM lParam1, LPARAM lParam2, LPARAM lParamSort);
using PFNTVCOMPAREEX = int (*)(HWND hWnd, HTREEITEM hItem1, HTREEITEM hItem2, LPARAM lParam1,
                               LPARAM lParam2, LPARAM lParamSort);
// Comparison of a TVI_SORTEX insertion; its address goes into item.hItem.
using PFNTVSORTEX = int (*)(HWND hWnd, HTREEITEM hItem, const char16_t *pTextItem,
                            const char16_t *pTextInsert, LPARAM lParamItem, LPARAM lParamInsert);
struct TVSORTCB {
    HTREEITEM hParent;
    PFNTVCOMPARE lpfnCompare;
    LPARAM lParam;
};
struct TVSORTEX {
    HTREEITEM hParent;
    PFNTVCOMPAREEX lpfnCompare;
    LPARAM lParam;
};

// Notification records.
struct NMTREEVIEWW {
    NMHDR hdr;
    UINT action;
    TreeListItemEx itemOld;
    TreeListItemEx itemNew;
    POINT ptDrag;
};
struct NMTVDISPINFOW {
    NMHDR hdr;
    TreeListItemEx item;
};
struct NMTVKEYDOWN {
    NMHDR hdr;
    std::uint16_t wVKey;
    UINT flags;
};
struct NMKEY {
    NMHDR hdr;
    UINT nVKey;
    UINT uFlags;
};

// The header's item record and notification record.
constexpr UINT HDI_WIDTH = 0x0001;
constexpr UINT HDI_TEXT = 0x0002;
constexpr UINT HDI_FORMAT = 0x0004;
constexpr UINT HDI_IMAGE = 0x0020;
constexpr int HDF_STRING = 0x4000;
struct HDITEMW {
    UINT mask;
    int cxy;
    char16_t *pszText;
    int cchTextMax;
    int fmt;
    int iImage;
};
struct NMHEADERW {
    NMHDR hdr;
    int iItem;
    int iButton;
    HDITEMW *pitem;
};

// TVN_GETINFOTIPW: under TVS_INFOTIP the parent may rewrite the text (at
// most cchTextMax characters with the terminator) before it is shown.
constexpr UINT TVN_GETINFOTIPW = UINT(-414);
struct NMTVGETINFOTIPW {
    NMHDR hdr;
    char16_t *pszText;
    int cchTextMax;
    HTREEITEM hItem;
    LPARAM lParam;
};

// TLN_TOOLTIP answer: itemNew.mask bit asking for a delay of itemNew.lParam ms.
constexpr UINT TLTIP_DELAY = 0x40000000;

// TLN_EDITCELL: the parent is asked how to edit a cell. The record follows
// the display information with the key and the drop-down the parent may fill.
struct NMTREELISTEDIT {
    NMHDR hdr;
    TreeListItemEx item;
    UINT uKey;            // 13 Return, 0x10000 double click, 0x10001 check image, 0x10002 click,
                          // or 0x1000000 | a typed character
    int iDropWidth;       // width of the opened list, 0 = the editor's
    int iEntryCount;      // entries in ppEntries (255 offered)
    char16_t *pEntries;   // one string of entries divided by the separator of the answer
    char16_t **ppEntries; // or an array of entries, ending early at a null pointer
    int x, y;             // position of a click
};
// Answer of TLN_EDITCELL (0: no editing; otherwise an edit box unless TLE_DROPDOWN).
constexpr LRESULT TLE_EDIT = 0x1;
constexpr LRESULT TLE_DROPDOWN = 0x20000000; // a drop-down list ...
constexpr LRESULT TLE_COMBO = 0x40000000;    // ... or with it a combo box; keeps the combo's own text
constexpr LRESULT TLE_OPEN = 0x10000000;     // open the list at once
constexpr LRESULT TLE_BOX = 0x80000000;      // the editor covers the whole cell
constexpr LRESULT TLE_FREEENTRIES = 0x80;    // the control frees pEntries after use (see below)
constexpr LRESULT TLE_SEPARATOR(char16_t c) { return LRESULT(c & 0xFF) << 8; }
constexpr char16_t TLE_SeparatorOf(LRESULT answer) { return char16_t((answer >> 8) & 0xFF); }
// An entry string for TLE_FREEENTRIES: a copy made with new[]; the control
// frees it with delete[], the same allocator, once it has read the entries
// (also when no editor opens). zeroSeparated: entries divided by zeros and
// ended by an empty one (separator 0), else one string.
char16_t *TreeListAllocEntries(const char16_t *text, bool zeroSeparated = false);

// TVM_EDITLABELW: wParam TL_EDIT_BYPARENT + column asks the parent how to
// edit the column as Return would; any other wParam is a start word.
constexpr WPARAM TL_EDIT_BYPARENT = 0xF5A5A500u;
constexpr UINT TLSW_SELECT_AT_X = 1u << 26;     // caret under x (bits 8-25, pixels)
constexpr UINT TLSW_CARET_AT = 2u << 26;        // caret before index (bits 8-25)
constexpr UINT TLSW_RANGE = 3u << 26;           // from bits 8-16 to bits 17-25
constexpr UINT TLSW_DROPLIST = 1u << 29;
constexpr UINT TLSW_COMBO = 2u << 29;
constexpr UINT TLSW_BOX = 1u << 31;
// The parts of a start word: the column (bits 0-7), which caret form (one of
// the three above, or 0), the position of the first two forms, the range's
// ends, the kind of editor (0 edit box, 1 drop-down list, 2 combo box).
constexpr UINT TLSW_Column(UINT word) { return word & 0xFF; }
constexpr UINT TLSW_Form(UINT word) { return word & (3u << 26); }
constexpr UINT TLSW_Position(UINT word) { return (word >> 8) & 0x3FFFF; }
constexpr UINT TLSW_SelectAtX(UINT x) { return TLSW_SELECT_AT_X | (x & 0x3FFFF) << 8; }
constexpr UINT TLSW_RangeFirst(UINT word) { return (word >> 8) & 0x1FF; }
constexpr UINT TLSW_RangeLast(UINT word) { return (word >> 17) & 0x1FF; }
constexpr UINT TLSW_EditorKind(UINT word) { return (word >> 29) & 3; }
constexpr bool TLSW_IsBox(UINT word) { return (word & TLSW_BOX) != 0; }

// The in-place editor (child id 3) and its commands to the control
// (WM_COMMAND, command code in the high word of wParam).
constexpr UINT TL_EDIT_ID = 3;
constexpr UINT TL_EDIT_RETURN = 0x1578;
constexpr UINT TL_EDIT_ESCAPE = 0x1579;
constexpr UINT TL_EDIT_SETTEXT = 0x1000;
constexpr UINT EN_KILLFOCUS_TL = 0x0200;
constexpr UINT EN_CHANGE_TL = 0x0300;
constexpr UINT CBN_SELCHANGE_TL = 1;
constexpr UINT CBN_KILLFOCUS_TL = 4;
constexpr UINT CBN_EDITCHANGE_TL = 5;
constexpr UINT WM_CUT_TL = 0x0300;
constexpr UINT WM_COPY_TL = 0x0301;
constexpr UINT WM_PASTE_TL = 0x0302;
constexpr UINT WM_CLEAR_TL = 0x0303;
constexpr UINT WM_GETDLGCODE_TL = 0x0087;

// The tooltip timer of the control.
constexpr UINT TL_TIP_TIMER = 14610;

// The clock of double clicks and type-ahead in milliseconds; an empty
// function gives the system's steady clock back.
void SetTreeListClock(std::function<std::uint32_t()> clock);

// Registers the "TreeList" class (once per process); 1 when it is registered.
int RegisterTreeListClass(void *hInstance = nullptr);
// True when a class of that name is registered (the window creation checks it).
bool IsTreeListClassRegistered(const char16_t *className);

// The window procedure of the control.
LRESULT TreeListWndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
