// The group page: F5, the context menu and its commands, the notifications.
#include "CFormViewMould.h"

#include "ParamHelp.h"
#include "ParamList.h"
#include "ParamTexts.h"

#include "CMachine.h"
#include "ConfigTables.h"


#include <QKeyEvent>
#include <QMenu>

#include <cstdlib>

bool CFormViewMould::PreTranslateKey(int key)
{
    // F5 is swallowed only when RefuseReadOffLine turns the read down. After a read has been asked
    // for, the key still travels on to the control, as does any other key or an F5 without a
    // drive.
    if (key != Qt::Key_F5 || !m_pMachine)
        return false;
    if (RefuseReadOffLine(m_pMachine, this))
        return true;
    m_pMachine->ReadGroup(m_nGroup, 0);
    return false;
}

bool CFormViewMould::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && PreTranslateKey(static_cast<QKeyEvent *>(event)->key()))
        return true;
    return QWidget::eventFilter(watched, event);
}

void CFormViewMould::OnRefreshGroup()
{
    // Makes no link check of its own: the context menu enables this command only while
    // m_nLinkState is 0, whereas F5 asks RefuseReadOffLine first.
    if (m_pMachine)
        m_pMachine->ReadGroup(m_nGroup, 0);
}

bool CFormViewMould::OnUpdateRefreshGroup() const
{
    return m_pMachine && m_pMachine->m_nLinkState == 0;
}

bool CFormViewMould::OnUpdateMultiBase() const
{
    // With no current row RowIndex gives -1. The column is tested first, so CanEditInBases is
    // asked only when a value cell is selected.
    const int index = RowIndex(m_hCurItem);
    return m_wndTree.GetSelectedColumn() == CODE_COL_VALUE && CanEditInBases(m_pMachine, m_nGroup, index);
}

void CFormViewMould::OnMultiBase()
{
    const int index = RowIndex(m_hCurItem);
    if (index < 0 || m_wndTree.GetSelectedColumn() != CODE_COL_VALUE || !OnUpdateMultiBase())
        return;
    // The texts are taken before the dialog opens, so m_strOldValue holds the value as it stood
    // when the edit began.
    m_strOldValue = m_wndTree.GetItemString(m_hCurItem, CODE_COL_VALUE);
    m_strCodeText = m_wndTree.GetItemString(m_hCurItem, CODE_COL_CODE);
    EditValueInBases(this, m_pMachine, m_nGroup, index, m_strOldValue);
}

void CFormViewMould::OnSelectGroup()
{
    const int count = CodeCount(m_pMachine, m_nGroup);
    for (int i = 0; i < count; ++i) {
        // Entries of m_hRows can be 0, and rows already ticked are passed over, so a watched code
        // is not added a second time.
        if (m_hRows[i] && !m_wndTree.GetCheck(m_hRows[i])) {
            SetWatched(i, true);
            // SetWatched tells the watch view and the tree but not this page, so the box is set
            // here. On a click the control has turned it already.
            m_wndTree.SetCheck(m_hRows[i], TRUE);
        }
    }
}

void CFormViewMould::OnClearGroup()
{
    // Works on the rows of this page only; watched codes of other groups stay watched.
    const int count = CodeCount(m_pMachine, m_nGroup);
    for (int i = 0; i < count; ++i) {
        if (m_hRows[i] && m_wndTree.GetCheck(m_hRows[i])) {
            SetWatched(i, false);
            m_wndTree.SetCheck(m_hRows[i], FALSE);
        }
    }
}

void CFormViewMould::OnHelp()
{
    if (m_pMachine)
        OpenParamHelp(this, m_pMachine, PARAM_HELP_GROUP_BASE + m_nGroup);
}

QMenu *CFormViewMould::CreateContextMenu()
{
    // The enabled states are worked out while the menu is built, so a menu must be created afresh
    // for each opening and not kept.
    auto *menu = new QMenu(this);
    AddMenuCommand(menu, ID_REFRESH_GROUP, "IDS_RBT_MENU_REFRESH_GROUP_Str", OnUpdateRefreshGroup(),
                   [this] { OnRefreshGroup(); });
    AddMenuCommand(menu, ID_SELECT_GROUP, "IDS_RBT_MENU_SELECT_GROUP_Str", true, [this] { OnSelectGroup(); });
    AddMenuCommand(menu, ID_CLEAR_GROUP, "IDS_RBT_MENU_CLEAR_ALL_Str", true, [this] { OnClearGroup(); });
    AddMenuCommand(menu, ID_MULTI_BASE, "IDS_RBT_MENU_MUL_Str", OnUpdateMultiBase(), [this] { OnMultiBase(); });
    AddMenuCommand(menu, ID_HELP, "IDS_CHM", true, [this] { OnHelp(); });
    return menu;
}

void CFormViewMould::OnRClickTree(const NMTREEVIEWW *nm)
{
    // Must come before CreateContextMenu, because OnUpdateMultiBase judges the row in m_hCurItem.
    m_hCurItem = nm->itemNew.hItem;
    PopupParamMenu(CreateContextMenu(), m_wndTree, nm->ptDrag);
}

LRESULT CFormViewMould::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ParamViewProc(*this, message, wParam, lParam, IDC_TREE, m_ListHandlers);
}
