// The list the list dialogs share: a TreeList filling the dialog above a
// strip for the buttons, its first column the 1-based row number.
#pragma once

#include "CTreeListCtrl.h"

#include <QString>

#include <initializer_list>
#include <memory>

class QDialog;
class QWidget;

struct tagListColumn {
    QString strKey; // language key of the heading
    int nAlign;     // TreeList column format
};

// Creates the list with control id id over all of dlg but the bottom strip;
// the number column (80 wide, centred) under numberKey, then the columns
// sized to their content. notify receives the list's notifications (or null).
std::unique_ptr<CTreeListCtrl> CreateDialogList(QDialog *dlg, DWORD style, int bottomSpace, HWND notify, UINT id,
                                                const QString &numberKey, std::initializer_list<tagListColumn> columns,
                                                DWORD extendedStyle = 0xF0000);

// Fits the list to dlg again and puts two buttons, 90 wide, at the right of
// the bottom strip, inset from its top and bottom edges; right is outermost.
void LayoutDialogList(QDialog *dlg, CTreeListCtrl *list, int bottomSpace, int inset, QWidget *left, QWidget *right);
