// The watched-parameter view: clicks, the dialogs of a value, the edit road
// and the key filter of its edit box.
#include "CFormViewSelectPara.h"

#include "ParamEdit.h"
#include "ParamList.h"
#include "ParamTexts.h"

#include "CMachine.h"
#include "ConfigTables.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QLineEdit>

namespace {

enEditKey EditKeyOf(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad's keys are not those of the main keyboard.
    if (modifiers & Qt::KeypadModifier)
        return enEditKey::Other;
    // Qt numbers the digit keys in sequence, so a range test covers all ten.
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return enEditKey::Digit;
    switch (key) {
    case Qt::Key_Delete: return enEditKey::Delete;
    case Qt::Key_Backspace: return enEditKey::Backspace;
    case Qt::Key_Minus: return enEditKey::Minus;
    case Qt::Key_Period: return enEditKey::Point;
    default: return enEditKey::Other;
    }
}

} // namespace

bool CFormViewSelectPara::OnCheckBox(POINT pt) const
{
    UINT flags = 0;
    const HTREEITEM hit = m_wndTree.HitTest(QPoint(pt.x, pt.y), &flags);
    return hit && (flags & TVHT_ONITEMSTATEICON);
}

void CFormViewSelectPara::OnClickTree(const NMTREEVIEWW *nm)
{
    const int code = CodeOfRow(nm->itemNew.hItem);
    // A click beside the rows changes nothing: the current group and index stay, and FilterEditKey
    // still finds the code being edited.
    if (code < 0)
        return;
    m_nCurGroup = CodeWordGroup(code);
    m_nCurIndex = CodeWordIndex(code);
    m_hCurItem = nm->itemNew.hItem;
    m_nCurColumn = nm->itemNew.cChildren;
    m_strCodeText = m_wndTree.GetItemString(m_wndTree.GetFocusItem(), CODE_COL_CODE);
    if (OnCheckBox(nm->ptDrag)) {
        // The row and its handle are gone after this call, so the method has to leave before the
        // value cell is read. DeleteRow has also cleared m_hCurItem.
        UnwatchCode(code);
        return;
    }
    if (m_nCurColumn == CODE_COL_VALUE) {
        // Kept before the editor can open, because EndValueEdit and the value dialog are both
        // given the text from before the edit.
        m_strOldValue = m_wndTree.GetItemString(m_hCurItem, CODE_COL_VALUE);
        ArmValueEditor(m_wndTree, m_pMachine, m_nCurGroup, m_nCurIndex);
    }
}

void CFormViewSelectPara::OnDblClickTree(const NMTREEVIEWW *nm)
{
    const int code = CodeOfRow(nm->itemNew.hItem);
    if (code < 0)
        return;
    if (OnCheckBox(nm->ptDrag)) {
        UnwatchCode(code);
        return;
    }
    if (nm->itemNew.cChildren != CODE_COL_VALUE)
        return;
    const int group = CodeWordGroup(code), index = CodeWordIndex(code);
    const tagFunCode *c = FindCode(m_pMachine, group, index);
    // Codes of display type 2 and password codes are edited in the dialog. Anything else is left
    // to the in-place editor that the click armed, and m_bEditing switches the key filter on for
    // it.
    if (c && (c->nDisplayType == 2 || IsPasswordCode(m_pMachine, group, index)))
        OpenValueDialog(this, m_pMachine, group, index, m_strOldValue, true);
    else
        m_bEditing = true;
}

void CFormViewSelectPara::OnEndEditTree(NMTVDISPINFOW *info)
{
    // The row is taken from the notification, so the value goes to the code that was edited even
    // if another row has become current. If that row has been removed meanwhile, nothing is
    // written.
    const int code = CodeOfRow(info->item.hItem);
    if (code >= 0)
        EndValueEdit(info, m_pMachine, CodeWordGroup(code), CodeWordIndex(code), m_strOldValue, m_KeptText);
    // Cleared in either case; otherwise the key filter would stay on for the next editor.
    m_bEditing = false;
}

bool CFormViewSelectPara::FilterEditKey(QObject *editor, int key, Qt::KeyboardModifiers modifiers)
{
    const tagFunCode *code = FindCode(m_pMachine, m_nCurGroup, m_nCurIndex);
    auto *line = qobject_cast<QLineEdit *>(editor);
    // Only the line edit of a display type 1 code is filtered. The viewport's own key presses
    // arrive here too and drop out because the cast gives null.
    if (!m_bEditing || !line || !code || code->nDisplayType != 1)
        return false;
    // Tested before EditKeyOf, which would turn the keypad's Enter into Other. Both keys must
    // reach the editor, as they finish the edit.
    if (key == Qt::Key_Return || key == Qt::Key_Enter)
        return false;
    // The sense is reversed: a key that passes gives false, which lets Qt deliver it, and one that
    // does not pass gives true and is swallowed.
    return !ScaledEditKeyPasses(EditKeyOf(key, modifiers), line->text(), line->cursorPosition(), code->nScale);
}

bool CFormViewSelectPara::eventFilter(QObject *watched, QEvent *event)
{
    // Qt can send ChildAdded while the child is still under construction, when a cast to QLineEdit
    // would fail. So the filter is put on any child widget, and FilterEditKey checks the type when
    // a key arrives.
    if (event->type() == QEvent::ChildAdded) {
        // The list's in-place editor, made in its viewport.
        if (QObject *child = static_cast<QChildEvent *>(event)->child(); child && child->isWidgetType())
            child->installEventFilter(this);
        return false;
    }
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        return FilterEditKey(watched, key->key(), key->modifiers());
    }
    return QWidget::eventFilter(watched, event);
}
