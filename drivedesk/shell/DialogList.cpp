/*
 * Creates a dialog's list with its row-number column first and places it, with two buttons,
 * whenever the dialog's size changes. Both functions compute the same list rectangle, so they need
 * the same bottomSpace.
 */
#include "DialogList.h"

#include "DialogControls.h"
#include "LanguageText.h"

#include <QDialog>

std::unique_ptr<CTreeListCtrl> CreateDialogList(QDialog *dlg, DWORD style, int bottomSpace, HWND notify, UINT id,
                                                const QString &numberKey, std::initializer_list<tagListColumn> columns,
                                                DWORD extendedStyle)
{
    RegisterTreeListClass();
    auto list = std::make_unique<CTreeListCtrl>();
    // A dialog of 400 x 300 with bottomSpace 40 gives a list 398 wide and 259 high, ending where
    // the strip starts at y 260.
    list->Create(style, QRect(1, 1, dlg->width() - 2, dlg->height() - 1 - bottomSpace), dlg, notify, id);
    SetDlgCtrlID(list->GetWidget(), static_cast<int>(id));
    list->InsertColumn(0, GetLangText(numberKey), 80, 2);
    int column = 1;
    for (const tagListColumn &c : columns)
        list->InsertColumn(column++, GetLangText(c.strKey), -1, c.nAlign);
    list->SetExtendedStyle(0, extendedStyle);
    list->SetUserDataSize(256);
    return list;
}

void LayoutDialogList(QDialog *dlg, CTreeListCtrl *list, int bottomSpace, int inset, QWidget *left, QWidget *right)
{
    const int w = dlg->width();
    const int h = dlg->height();
    if (list)
        list->MoveWindow(QRect(1, 1, w - 2, h - 1 - bottomSpace));
    const int bw = 90;
    // With w 400, h 300, bottomSpace 40 and inset 8, the buttons are 24 high at y 268, right at x
    // 304 and left at x 208.
    const int y = h - bottomSpace + inset;
    const int bh = bottomSpace - 2 * inset;
    right->setGeometry(w - 6 - bw, y, bw, bh);
    left->setGeometry(w - 12 - 2 * bw, y, bw, bh);
}
