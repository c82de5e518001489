// The watched-parameter view: the context menu, clear all, help and the
// notifications of its list.
#include "CFormViewSelectPara.h"

#include "ParamCode.h"
#include "ParamHelp.h"
#include "ParamList.h"
#include "ParamTexts.h"

#include <QMenu>

bool CFormViewSelectPara::OnUpdateClearAll() const
{
    // Rows can be left only while a drive is set, but both are tested, as removal needs both.
    return m_pMachine && !m_Rows.empty();
}

void CFormViewSelectPara::OnClearAll()
{
    // Takes the front row until none is left. UnwatchCode has to erase that row each time, or the
    // loop would not end; it does so because rows exist only while a drive is set. The group pages
    // and the tree are updated code by code on the way.
    while (!m_Rows.empty())
        UnwatchCode(m_Rows.front().nCode);
}

bool CFormViewSelectPara::OnUpdateHelp() const
{
    return m_pMachine != nullptr;
}

void CFormViewSelectPara::OnHelp()
{
    if (!m_pMachine)
        return;
    const HTREEITEM focus = m_wndTree.GetFocusItem();
    // Without a focused row an empty text is looked up, so help can be opened from an empty list
    // too.
    OpenParamHelp(this, m_pMachine, HelpContextOfCodeText(focus ? m_wndTree.GetItemString(focus, CODE_COL_CODE) : QString()));
}

QMenu *CFormViewSelectPara::CreateContextMenu()
{
    auto *menu = new QMenu(this);
    AddMenuCommand(menu, ID_CLEAR_ALL, "IDS_RBT_MENU_CLEAR_ALL_Str", OnUpdateClearAll(), [this] { OnClearAll(); });
    AddMenuCommand(menu, ID_HELP, "IDS_CHM", OnUpdateHelp(), [this] { OnHelp(); });
    return menu;
}

void CFormViewSelectPara::OnRClickTree(const NMTREEVIEWW *nm)
{
    m_hCurItem = nm->itemNew.hItem;
    PopupParamMenu(CreateContextMenu(), m_wndTree, nm->ptDrag);
}

LRESULT CFormViewSelectPara::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ParamViewProc(*this, message, wParam, lParam, IDC_TREE, m_ListHandlers);
}
