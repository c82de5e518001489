/*
 * Fills and runs the code lists of the parameter views. Rows are written from the drive's table
 * and cached values, and the value column gets the editor that suits the code about to be edited.
 * Notifications of the list pass through ParamViewProc to the view's handlers; a finished edit
 * reaches EndValueEdit, which has it checked and then restores the cell, leaves the decision to
 * the drive or hands the value to ApplyValueEdit. The dialog for hexadecimal codes ends in the
 * same ApplyValueEdit. The functions keep no state of their own, so the view supplies the old text
 * and the buffer for the new one.
 */
#include "ParamList.h"

#include "CDlgHex.h"
#include "CDlgSetPassWord.h"
#include "ParamTexts.h"
#include "RecordParamChange.h"

#include "CMachine.h"
#include "ConfigTables.h"
#include "DialogControls.h"
#include "LanguageText.h"
#include "MessageBox.h"
#include "SharedMessages.h"

#include <QMenu>

#include <string>
#include <vector>

namespace {

constexpr DWORD kExtendedStyle = 0xF0000;
constexpr UINT kUserDataSize = 256;
constexpr UINT kEditBox = 390;           // mode 1 (an edit box), flags 0x86
constexpr UINT kNotEditable = 0;
constexpr UINT kTextChanged = 0x20000000;

struct tagColumn {
    const char *key;
    int format;
};
// Headings and alignment of the eight columns.
constexpr tagColumn kColumns[CODE_COLUMN_COUNT] = {
    {"IDS_CDownloadDlg_str1", TVCFMT_LEFT},        {"IDS_CDownloadDlg_str2", TVCFMT_CENTER},
    {"IDS_CDownloadDlg_str3", TVCFMT_LEFT},        {"IDS_CFormViewMould_str1", TVCFMT_LEFT},
    {"IDS_CFormviewModifyPara_str4", TVCFMT_CENTER}, {"IDS_CFormviewModifyPara_str5", TVCFMT_CENTER},
    {"IDS_CFormviewModifyPara_str6", TVCFMT_CENTER}, {"IDS_CFormViewMould_str2", TVCFMT_CENTER},
};

// The page's columns take a tenth or a quarter of the width; as weights
// they share whatever width the list has (2 : 5), so none is cut off.
int ColumnWeight(int column, int markWeight)
{
    // The weights besides the mark column add up to 20: two columns of 5 and five of 2. With a
    // mark weight of 0, name and value get a quarter each and the others a tenth.
    switch (column) {
    case CODE_COL_MARK: return markWeight;
    case CODE_COL_NAME:
    case CODE_COL_VALUE: return 5;
    default: return 2;
    }
}

void SetText(CTreeListCtrl &list, HTREEITEM item, int column, const QString &text)
{
    list.SetItemText(item, column, text);
}

} // namespace

void InitParamList(CTreeListCtrl &list, HIMAGELIST images)
{
    list.SetImageList(images, TVSIL_NORMAL);
    list.SetExtendedStyle(0, kExtendedStyle);
    list.SetUserDataSize(kUserDataSize);
    list.SetBkColor(1, PARAM_ODD_ROWS);
    list.SetBkColor(2, PARAM_BACKGROUND);
    list.SetBkColor(0, PARAM_BACKGROUND);
}

void InsertCodeColumns(CTreeListCtrl &list, int markWeight)
{
    int widths[CODE_COLUMN_COUNT];
    // The weights are handed on as negative widths to the overload below, which passes its widths
    // to the control as they are.
    for (int c = 0; c < CODE_COLUMN_COUNT; ++c)
        widths[c] = -ColumnWeight(c, markWeight);
    InsertCodeColumns(list, widths);
}

void InsertCodeColumns(CTreeListCtrl &list, const int (&widths)[CODE_COLUMN_COUNT])
{
    for (int c = 0; c < CODE_COLUMN_COUNT; ++c)
        list.InsertColumn(c, GetLangText(QString::fromLatin1(kColumns[c].key)), widths[c], kColumns[c].format);
}

// Writes a whole row except the text of its mark column. A negative image number lets CodeRowImage
// choose by the code; any other is taken as given. An unknown code or a null item leaves the list
// as it was.
void FillCodeRow(CTreeListCtrl &list, HTREEITEM item, const CMachine *pMachine, int group, int index, int image)
{
    const tagFunCode *code = FindCode(pMachine, group, index);
    if (!code || !item)
        return;
    // Held in a local so that the pointer from c_str() stays valid during the SetItem call.
    const std::u16string text = CodeText(group, index).toStdU16String();
    if (image < 0)
        image = CodeRowImage(*code);
    list.SetItem(item, CODE_COL_CODE, TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, text.c_str(), image, image, 0,
                 0, 0);
    if (IsReadOnly(*code))
        for (int c = 0; c < CODE_COLUMN_COUNT; ++c)
            list.SetCellTextColor(item, c, PARAM_READ_ONLY_TEXT);
    SetText(list, item, CODE_COL_NAME, NameText(*code));
    SetText(list, item, CODE_COL_VALUE, CodeValueText(pMachine, group, index));
    // Must follow the read-only loop, which colours this cell too; in the opposite order the
    // value's own colour would be lost.
    list.SetCellTextColor(item, CODE_COL_VALUE, ValueTextColor(pMachine, group, index));
    SetText(list, item, CODE_COL_MIN, MinimumText(*code));
    SetText(list, item, CODE_COL_MAX, MaximumText(*code));
    SetText(list, item, CODE_COL_DEFAULT, DefaultText(*code));
    SetText(list, item, CODE_COL_UNIT, UnitText(*code));
}

// Leaves the cell's background alone, so the colour set by MarkValueCellEdited survives a refresh.
void RefreshValueCell(CTreeListCtrl &list, HTREEITEM item, const CMachine *pMachine, int group, int index)
{
    if (item && FindCode(pMachine, group, index)) {
        SetText(list, item, CODE_COL_VALUE, CodeValueText(pMachine, group, index));
        list.SetCellTextColor(item, CODE_COL_VALUE, ValueTextColor(pMachine, group, index));
    }
}

// Rewrites the texts of an existing row but not its name, unit or image, nor the read-only colour
// that FillCodeRow gave it.
void RefreshCodeTexts(CTreeListCtrl &list, HTREEITEM item, const CMachine *pMachine, int group, int index)
{
    const tagFunCode *code = FindCode(pMachine, group, index);
    if (!code || !item)
        return;
    SetText(list, item, CODE_COL_VALUE, CodeValueText(pMachine, group, index));
    list.SetCellTextColor(item, CODE_COL_VALUE, ValueTextColor(pMachine, group, index));
    SetText(list, item, CODE_COL_MIN, MinimumText(*code));
    SetText(list, item, CODE_COL_MAX, MaximumText(*code));
    SetText(list, item, CODE_COL_DEFAULT, DefaultText(*code));
    SetText(list, item, CODE_COL_CODE, CodeText(group, index));
}

void MarkValueCellEdited(CTreeListCtrl &list, HTREEITEM item)
{
    if (item)
        list.SetCellBkColor(item, CODE_COL_VALUE, PARAM_EDITED_CELL);
}

// The editor is set for the whole value column, not for one cell. It therefore has to be armed
// again before a row with another code is edited, or the former code's editor and options would
// stay in force.
void ArmValueEditor(CTreeListCtrl &list, const CMachine *pMachine, int group, int index)
{
    const tagFunCode *code = FindCode(pMachine, group, index);
    switch (ValueEditorOf(pMachine, group, index)) {
    case enValueEditor::OptionList: {
        // The control copies the entries.
        std::vector<std::u16string> texts;
        // The code pointer is not null in this case, since ValueEditorOf answers None for a code
        // it cannot find.
        for (const QString &t : EditorOptionTexts(*code))
            texts.push_back(t.toStdU16String());
        // The pointers are taken only after the last text is in. A growing vector moves its
        // strings, and a short string keeps its characters inside itself, so earlier pointers
        // would dangle.
        std::vector<const char16_t *> entries;
        for (const std::u16string &t : texts)
            entries.push_back(t.c_str());
        // An option code without texts has nothing to offer and becomes not editable, rather than
        // keeping the editor of the code before.
        if (entries.empty()) {
            DisarmValueEditor(list);
            break;
        }
        list.SetColumnEditList(CODE_COL_VALUE, int(entries.size()), entries.data());
        break;
    }
    case enValueEditor::EditBox: list.SetColumnEdit(CODE_COL_VALUE, kEditBox); break;
    case enValueEditor::None: DisarmValueEditor(list); break;
    }
}

void DisarmValueEditor(CTreeListCtrl &list)
{
    list.SetColumnEdit(CODE_COL_VALUE, kNotEditable);
}

void AddMenuCommand(QMenu *menu, int id, const char *key, bool enabled, std::function<void()> handler)
{
    QAction *action = menu->addAction(GetLangText(QString::fromLatin1(key)));
    action->setData(id);
    action->setEnabled(enabled);
    // The menu's parent is the context of the connection: the handler is no longer called once
    // that object is gone. The menu must have a parent, as Qt makes no connection with a null
    // context.
    QObject::connect(action, &QAction::triggered, menu->parent(), std::move(handler));
}

NMTREEVIEWW *ListNotification(UINT message, LPARAM lParam, UINT listId)
{
    auto *header = reinterpret_cast<NMHDR *>(lParam);
    // The message is tested first, because lParam points to a notification header only for
    // WM_NOTIFY and must not be read otherwise.
    if (message != WM_NOTIFY || !header || header->idFrom != listId)
        return nullptr;
    return reinterpret_cast<NMTREEVIEWW *>(lParam);
}

LRESULT ParamViewProc(CMessageWnd &wnd, UINT message, WPARAM wParam, LPARAM lParam, UINT listId,
                      const tagListHandlers &handlers)
{
    NMTREEVIEWW *nm = ListNotification(message, lParam, listId);
    // Notifications from other controls end here with 0. The remaining messages go to the base
    // class by its qualified name; a virtual call could lead back into the view's own WindowProc
    // and from there to this function without end.
    if (!nm)
        return message == WM_NOTIFY ? 0 : wnd.CMessageWnd::WindowProc(message, wParam, lParam);
    const auto call = [nm](const std::function<void(const NMTREEVIEWW *)> &handler) {
        if (handler)
            handler(nm);
    };
    switch (nm->hdr.code) {
    case NM_CLICK: call(handlers.click); break;
    case TVN_SELCHANGEDW: call(handlers.selChanged); break;
    case TVN_ITEMEXPANDEDW: call(handlers.expanded); break;
    case NM_DBLCLK: call(handlers.dblClick); break;
    case NM_RCLICK: call(handlers.rClick); break;
    case TVN_ENDLABELEDITW:
        // An ended edit carries another structure at the same address, so lParam is cast again
        // instead of using nm.
        if (handlers.endEdit)
            handlers.endEdit(reinterpret_cast<NMTVDISPINFOW *>(lParam));
        break;
    default: break;
    }
    // The answer is 0 whatever a handler did, so an edit's outcome travels back through the
    // notification structure.
    return 0;
}

// True means that the read must not go on and the user has been told; link state 0 passes
// silently. The drive pointer must not be null.
bool RefuseReadOffLine(const CMachine *pMachine, QWidget *parent)
{
    if (pMachine->m_nLinkState == 0)
        return false;
    AfxMessageBox(GetLangText(QStringLiteral("IDS_CFormViewMould_str12")), MB_OK, parent);
    return true;
}

void EditValueInBases(QWidget *parent, CMachine *pMachine, int group, int index, const QString &oldText)
{
    CDlgHex dlg(parent);
    // The cached word goes in unsigned, so a stored -1 is edited as 65535. Group and index are
    // used unchecked here; OpenValueDialog looks the code up first.
    dlg.SetInput(static_cast<uint16_t>(pMachine->m_Values[group][index].load()), CodeWord(group, index),
                 pMachine->GetModelName(), pMachine->GetVariant());
    // Cancelling, or confirming the number the dialog started with, stores and records nothing.
    if (dlg.DoModal() != IDOK || dlg.m_nNewValue == dlg.m_nOrigValue)
        return;
    const QString newText = pMachine->FormatValue(group, index, dlg.m_nNewValue);
    ApplyValueEdit(pMachine, group, index, static_cast<int16_t>(dlg.m_nNewValue), newText, oldText);
}

void OpenValueDialog(QWidget *parent, CMachine *pMachine, int group, int index, const QString &oldText,
                     bool showReadOnly)
{
    const tagFunCode *code = FindCode(pMachine, group, index);
    if (!code)
        return;
    // Tested before the display type, so the password gets its own dialog even if its code is a
    // hexadecimal one. Of the others, only hexadecimal codes open a dialog, the read-only ones
    // just when showReadOnly is set.
    if (IsPasswordCode(pMachine, group, index)) {
        CDlgSetPassWord dlg(parent);
        dlg.m_pMachine = pMachine;
        dlg.DoModal();
    } else if (code->nDisplayType == 2 && (showReadOnly || !IsReadOnly(*code))) {
        EditValueInBases(parent, pMachine, group, index, oldText);
    }
}

void PopupParamMenu(QMenu *menu, CTreeListCtrl &list, POINT pt)
{
    // popup() returns while the menu is still open, so the menu deletes itself on closing. It must
    // come from new, and the caller must not use it after that.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    QWidget *w = list.GetWidget();
    menu->popup(w ? w->mapToGlobal(QPoint(pt.x, pt.y)) : QPoint());
}

// Settles an ended edit by changing info in place. pszText may be left pointing into kept, so kept
// must outlive this call, until the control has taken the text.
void EndValueEdit(NMTVDISPINFOW *info, CMachine *pMachine, int group, int index, const QString &oldText,
                  std::u16string &kept)
{
    // cChildren carries the column of the edit here; edits in columns other than the value, and
    // those without a changed text, are left alone.
    if (!(info->item.mask & kTextChanged) || !info->item.pszText || info->item.cChildren != CODE_COL_VALUE)
        return;
    // A copy, which stays valid when show points pszText elsewhere.
    const QString typed = QString::fromUtf16(info->item.pszText);
    const tagValueEdit edit = CheckValueEdit(pMachine, group, index, typed, oldText);
    const auto show = [&](const QString &text) {
        kept = text.toStdU16String();
        info->item.pszText = kept.data();
    };
    switch (edit.eVerdict) {
    case enValueEdit::Rejected:
        show(oldText);
        // Posted, not sent: the status is handled after this notification has returned, with the
        // old text already back in the cell.
        PostMessage(g_hMainWnd, WM_MACHINE_COMMU_STATUS, reinterpret_cast<WPARAM>(pMachine),
                    edit.limit.bNotNumber ? MakeValueNotNumberStatus(uint32_t(group), uint32_t(index))
                                          : MakeValueRejectedStatus(uint32_t(group), uint32_t(index)));
        break;
    case enValueEdit::Deferred:
        // The cell shows the typed text until the drive has decided.
        pMachine->WriteCheckedValue(edit.limit);
        break;
    case enValueEdit::Accepted:
        show(edit.strNewText);
        ApplyValueEdit(pMachine, group, index, edit.nValue, edit.strNewText, oldText);
        break;
    case enValueEdit::Ignored:
    // The former text also returns for an emptied cell, and "2.5" typed over "2.50" shows "2.50"
    // again.
    case enValueEdit::Unchanged: show(oldText); break;
    }
}
