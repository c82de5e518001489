// The code lists of the group pages and the parameter tree: their look,
// their eight columns, the cells of a code row and the value editor a click
// arms. Both views fill their rows through these, so a row reads the same
// in either.
#pragma once

#include "ParamEdit.h"
#include "ParamTexts.h"

#include "CTreeListCtrl.h"

#include <functional>
#include <string>

class CMachine;

// Extended style, user data, colour slots and the images of bitmap 324.
void InitParamList(CTreeListCtrl &list, HIMAGELIST images);
// The eight code columns, sharing the list's width: a tenth of it for the
// code, limits, default and unit, a quarter for name and value; column 0
// has markWeight (2 a tenth, 5 a quarter).
void InsertCodeColumns(CTreeListCtrl &list, int markWeight);
// The same with each column's width: pixels, or a weight when negative.
void InsertCodeColumns(CTreeListCtrl &list, const int (&widths)[CODE_COLUMN_COUNT]);

// Columns 1 to 7 of the row of (group, index): code text and icon (grey
// cells for a read-only code), name, value in red, minimum, maximum,
// default and unit. The icon is the code's row icon unless one is given.
void FillCodeRow(CTreeListCtrl &list, HTREEITEM item, const CMachine *pMachine, int group, int index,
                 int image = -1);
// Column 3 of the row: the value text every view shows.
void RefreshValueCell(CTreeListCtrl &list, HTREEITEM item, const CMachine *pMachine, int group, int index);
// Columns 1, 3 to 6 again (code text, value, limits and default).
void RefreshCodeTexts(CTreeListCtrl &list, HTREEITEM item, const CMachine *pMachine, int group, int index);
// The cell of an edited value turns green.
void MarkValueCellEdited(CTreeListCtrl &list, HTREEITEM item);

// Arms column 3 for the code's in-place editor (an edit box, a list of at
// most 100 options, or none).
void ArmValueEditor(CTreeListCtrl &list, const CMachine *pMachine, int group, int index);
// The end of an in-place edit of the value cell of (group, index) of the
// drive (TVN_ENDLABELEDIT): a rejected value keeps the old text and posts
// the rejected-value status; a value whose limits name other codes goes to
// the drive's check; an accepted value is stored, written and recorded and
// the cell shows its normal form; anything else keeps the old text. kept
// holds the text the notification is pointed at.
void EndValueEdit(NMTVDISPINFOW *info, CMachine *pMachine, int group, int index, const QString &oldText,
                  std::u16string &kept);

// A command of a view's context menu: its text by key, its id as data.
class QMenu;
void AddMenuCommand(QMenu *menu, int id, const char *key, bool enabled, std::function<void()> handler);
// Shows a view's context menu at a point of the list (deleted once closed);
// its commands come back through the actions' handlers.
void PopupParamMenu(QMenu *menu, CTreeListCtrl &list, POINT pt);

// The notification record of the list with the id, or null for any other
// message (the views' WindowProc).
NMTREEVIEWW *ListNotification(UINT message, LPARAM lParam, UINT listId);

// What a view does with its list's notifications; an empty handler ignores
// its notification.
struct tagListHandlers {
    std::function<void(const NMTREEVIEWW *)> click, selChanged, dblClick, rClick, expanded;
    std::function<void(NMTVDISPINFOW *)> endEdit;
};
// A parameter view's WindowProc: the notifications of its list (listId) go
// to the handlers and give 0, other notifications 0, every other message
// goes on to the window.
LRESULT ParamViewProc(CMessageWnd &wnd, UINT message, WPARAM wParam, LPARAM lParam, UINT listId,
                      const tagListHandlers &handlers);

// F5 on a view of a drive that is not on line: the reason is shown and
// true comes back (the key is then swallowed); false on line.
bool RefuseReadOffLine(const CMachine *pMachine, QWidget *parent);

// The multi-base dialog on the code; a changed value is stored, written and
// recorded as an edit.
void EditValueInBases(QWidget *parent, CMachine *pMachine, int group, int index, const QString &oldText);
// A double click on a value cell: the drive password dialog on the password
// code, the multi-base dialog on a writable hexadecimal code (with
// showReadOnly also, read-only, on a read-only one), else nothing (the
// in-place editor does the editing).
void OpenValueDialog(QWidget *parent, CMachine *pMachine, int group, int index, const QString &oldText,
                     bool showReadOnly = false);

// Column 3 not editable: nothing is edited until a value cell is clicked again.
void DisarmValueEditor(CTreeListCtrl &list);
