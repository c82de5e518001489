// The group page: clicks, watching, and the road of an edited value.
#include "CFormViewMould.h"

#include "CFormViewSelectPara.h"
#include "CFormviewParaEdit.h"
#include "ParamEdit.h"
#include "ParamList.h"
#include "ParamTexts.h"
#include "RecordParamChange.h"

#include "CMachine.h"
#include "ConfigTables.h"

#include "DialogControls.h"

void CFormViewMould::SetWatched(int nIndex, bool watched)
{
    // An index of -1, which RowIndex gives for anything but a code row, is dropped here, so
    // callers need not test it. The watch view keeps the row, the mark and the cyclic read; this
    // page only passes the wish on.
    if (nIndex < 0 || !g_pFormViewSelectPara)
        return;
    if (watched)
        g_pFormViewSelectPara->AddWatchedCode(m_nGroup, nIndex);
    else
        g_pFormViewSelectPara->RemoveWatchedCode(m_nGroup, nIndex);
    // The tree may be showing another drive, where the same group and index would be a different
    // drive's code, so its icon is changed only when both show the same one.
    if (g_pFormviewParaEdit && g_pFormviewParaEdit->m_pMachine == m_pMachine)
        g_pFormviewParaEdit->SetTreeCodeWatchImage(m_nGroup, nIndex, watched);
}

void CFormViewMould::ToggleWatchAt(POINT pt)
{
    UINT flags = 0;
    const HTREEITEM hit = m_wndTree.HitTest(QPoint(pt.x, pt.y), &flags);
    if (!hit || !(flags & TVHT_ONITEMSTATEICON))
        return;
    // The control has turned the box already: its new state decides.
    SetWatched(RowIndex(hit), m_wndTree.GetCheck(hit));
}

void CFormViewMould::OnClickTree(const NMTREEVIEWW *nm)
{
    m_nCurIndex = 0;
    const HTREEITEM item = nm->itemNew.hItem;
    if (item) {
        const HTREEITEM focus = m_wndTree.GetFocusItem();
        m_strCodeText = m_wndTree.GetItemString(focus, CODE_COL_CODE);
        m_hCurItem = item;
        m_nCurIndex = RowIndex(item);
        // The list hands over the clicked column in cChildren, which here has nothing to do with
        // child items.
        m_nCurColumn = nm->itemNew.cChildren;
        FillHelpList(m_nCurIndex);
        if (m_nCurColumn == CODE_COL_VALUE) {
            m_strOldValue = m_wndTree.GetItemString(focus, CODE_COL_VALUE);
            const tagFunCode *code = FindCode(m_pMachine, m_nGroup, m_nCurIndex);
            // A click on the value of a read-only code forgets the row as well. With m_hCurItem at
            // 0, RowIndex gives -1 and OnMultiBase has nothing to edit either.
            if (code && IsReadOnly(*code)) {
                m_hCurItem = 0;
                m_nCurColumn = -1;
                DisarmValueEditor(m_wndTree);
            } else {
                ArmValueEditor(m_wndTree, m_pMachine, m_nGroup, m_nCurIndex);
            }
        }
    } else {
        m_hCurItem = 0;
        m_nCurColumn = -1;
    }
    // Runs for clicks beside the rows too; the hit test finds out for itself whether a box was
    // struck.
    ToggleWatchAt(nm->ptDrag);
}

void CFormViewMould::OnSelChangedTree(const NMTREEVIEWW *nm)
{
    if (!nm->itemNew.hItem)
        return;
    m_nCurColumn = nm->itemNew.cChildren;
    // An editor armed for the cell left behind must not open on the new one; the next click on a
    // value cell arms it again.
    DisarmValueEditor(m_wndTree);
}

void CFormViewMould::OnDblClickTree(const NMTREEVIEWW *nm)
{
    UINT flags = 0;
    const HTREEITEM hit = m_wndTree.HitTest(QPoint(nm->ptDrag.x, nm->ptDrag.y), &flags);
    m_hCurItem = nm->itemNew.hItem;
    const int index = RowIndex(m_hCurItem);
    if (!hit)
        return;
    if (flags & TVHT_ONITEMSTATEICON) {
        // A double click on a box counts as a change of the box and never opens the value dialog.
        SetWatched(RowIndex(hit), m_wndTree.GetCheck(hit));
        return;
    }
    // m_strOldValue is not read here: it still holds the text kept by the click on the value cell.
    if (m_wndTree.GetSelectedColumn() == CODE_COL_VALUE)
        OpenValueDialog(this, m_pMachine, m_nGroup, index, m_strOldValue);
}

LRESULT CFormViewMould::OnEndEditTree(NMTVDISPINFOW *info)
{
    // The row comes from the notification and not from m_hCurItem, which may have moved on.
    // m_KeptText is a member so that the text info points at still exists after this method
    // returns.
    EndValueEdit(info, m_pMachine, m_nGroup, RowIndex(info->item.hItem), m_strOldValue, m_KeptText);
    return 0;
}

void CFormViewMould::StoreEditedValue(CMachine *pMachine, const QString &oldText, const QString &newText,
                                      int nIndex, int nGroup)
{
    // The drive's answer can arrive after the page has turned to another group; such an edit is
    // dropped.
    if (nGroup != m_nGroup)
        return;
    // StoreCheckedValueEdit takes the new text before the old one, the reverse of this method's
    // own order. Both are strings, so a mix-up would compile.
    StoreCheckedValueEdit(pMachine, nGroup, nIndex, newText, oldText);
}

void CFormViewMould::StoreEditedValue(const QString &oldText, const QString &newText, int nIndex, int nGroup)
{
    StoreEditedValue(m_pMachine, oldText, newText, nIndex, nGroup);
}
