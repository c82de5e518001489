// The parameter tree: clicks, editing, F5, the context menu, its commands
// and the keyword search.
#include "CFormviewParaEdit.h"

#include "CFormViewMould.h"
#include "CFormViewSelectPara.h"
#include "ParamEdit.h"
#include "ParamFind.h"
#include "ParamCode.h"
#include "ParamHelp.h"
#include "ParamList.h"
#include "ParamTexts.h"
#include "RecordParamChange.h"

#include "CMachine.h"
#include "ConfigTables.h"

#include "DialogControls.h"
#include "LanguageText.h"
#include "MessageBox.h"

#include <QKeyEvent>
#include <QMenu>

// Reads the present state, so it fits once the node has toggled. OnDblClickTree runs before the
// toggle and therefore picks the opposite picture itself.
void CFormviewParaEdit::SetGroupImage(HTREEITEM node)
{
    const bool open = m_wndTree.GetItemState(node, TVIS_EXPANDED) & TVIS_EXPANDED;
    SetWatchImage(node, open ? PARAM_IMAGE_GROUP_OPEN : PARAM_IMAGE_GROUP_CLOSED);
}

// The local watched is the new state, derived from the row's picture, the view's own record of
// what is watched. The row is marked first, then the watch list, if that view exists, and the
// group page are told.
void CFormviewParaEdit::ToggleWatch(int group, int index)
{
    const bool watched = WatchImage(CodeItem(group, index)) != PARAM_IMAGE_WATCHED;
    SetTreeCodeWatchImage(group, index, watched);
    if (g_pFormViewSelectPara) {
        if (watched)
            g_pFormViewSelectPara->AddWatchedCode(group, index);
        else
            g_pFormViewSelectPara->RemoveWatchedCode(group, index);
    }
    if (watched)
        CheckPageCode(group, index);
    else
        UncheckPageCode(group, index);
}

// Sorts the click by where it fell: empty space forgets the current item, a node updates its
// picture, the mark column toggles the watch, and a writable value cell arms the editor. Other
// columns just make the row current.
void CFormviewParaEdit::OnClickTree(const NMTREEVIEWW *nm)
{
    const HTREEITEM item = nm->itemNew.hItem;
    if (!item) {
        m_hCurItem = 0;
        m_nCurColumn = -1;
        return;
    }
    m_hCurItem = item;
    m_nCurColumn = nm->itemNew.cChildren;
    int group = -1, index = -1;
    ItemCode(item, &group, &index);
    if (group >= 0 && index < 0) {
        SetGroupImage(item);
        return;
    }
    if (index >= 0 && m_nCurColumn == CODE_COL_MARK) {
        ToggleWatch(group, index);
        return;
    }
    const HTREEITEM focus = m_wndTree.GetFocusItem();
    m_strCodeText = m_wndTree.GetItemString(focus, CODE_COL_CODE);
    if (m_strCodeText.isEmpty())
        return;
    m_nCurGroup = group;
    m_nCurIndex = index;
    if (m_nCurColumn != CODE_COL_VALUE)
        return;
    // The :: is needed, because the member FindCode is the keyword search and hides the lookup of
    // a code.
    const tagFunCode *code = ::FindCode(m_pMachine, group, index);
    // A read-only value gets no editor, and one armed by an earlier click is taken back.
    if (code && IsReadOnly(*code)) {
        m_hCurItem = 0;
        m_nCurColumn = -1;
        DisarmValueEditor(m_wndTree);
        return;
    }
    // Kept before editing starts, because the end-edit handler and the value dialog are given the
    // text from before the change.
    m_strOldValue = m_wndTree.GetItemString(focus, CODE_COL_VALUE);
    ArmValueEditor(m_wndTree, m_pMachine, group, index);
}

void CFormviewParaEdit::OnDblClickTree(const NMTREEVIEWW *nm)
{
    const HTREEITEM item = nm->itemNew.hItem;
    if (!item)
        return;
    m_hCurItem = item;
    int group = -1, index = -1;
    ItemCode(item, &group, &index);
    if (group >= 0 && index < 0) {
        // The double click toggles the node once this returns.
        const bool open = m_wndTree.GetItemState(item, TVIS_EXPANDED) & TVIS_EXPANDED;
        SetWatchImage(item, open ? PARAM_IMAGE_GROUP_CLOSED : PARAM_IMAGE_GROUP_OPEN);
        return;
    }
    if (index < 0 || !m_pMachine)
        return;
    if (nm->itemNew.cChildren == CODE_COL_MARK) {
        ToggleWatch(group, index);
        return;
    }
    if (m_wndTree.GetSelectedColumn() == CODE_COL_VALUE)
        OpenValueDialog(this, m_pMachine, group, index, m_strOldValue);
}

// True means that the key is used up. The off-line check comes before the row check, so F5 is
// consumed then even without a current row. Just the group is taken from the item, so F5 works
// from a node as well as from a code row.
bool CFormviewParaEdit::PreTranslateKey(int key)
{
    if (key != Qt::Key_F5 || !m_pMachine)
        return false;
    if (RefuseReadOffLine(m_pMachine, this))
        return true;
    int group = -1, index = -1;
    if (!ItemCode(m_hCurItem, &group, &index))
        return false;
    m_pMachine->ReadGroup(group, 0);
    return true;
}

// The type test must come first, since the cast to QKeyEvent holds for key events only. A key that
// PreTranslateKey declines goes on to the tree.
bool CFormviewParaEdit::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && PreTranslateKey(static_cast<QKeyEvent *>(event)->key()))
        return true;
    return QWidget::eventFilter(watched, event);
}

void CFormviewParaEdit::OnExpandAll()
{
    for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g) {
        if (const HTREEITEM node = CodeItem(g, -1)) {
            m_wndTree.Expand(node, TVE_EXPAND);
            SetWatchImage(node, PARAM_IMAGE_GROUP_OPEN);
        }
    }
}

void CFormviewParaEdit::OnCollapseAll()
{
    for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g) {
        if (const HTREEITEM node = CodeItem(g, -1)) {
            m_wndTree.Expand(node, TVE_COLLAPSE);
            SetWatchImage(node, PARAM_IMAGE_GROUP_CLOSED);
        }
    }
}

bool CFormviewParaEdit::OnUpdateRefresh() const
{
    return m_pMachine && m_pMachine->m_nLinkState == 0;
}

void CFormviewParaEdit::OnRefreshGroup()
{
    // The group of the row the menu was opened on.
    int group = -1, index = -1;
    // ItemCode fails when the menu was opened on empty space; there is then no group to read.
    if (!m_pMachine || !ItemCode(m_hCurItem, &group, &index) || CodeCount(m_pMachine, group) == 0)
        return;
    CCommuManage *manage = m_pMachine->m_pCommuManage;
    if (!manage || manage->UserGetCommuState() != COMMU_STATE_CONNECTED)
        return;
    // Each block word packs a count and a start, and one read task is queued per block.
    for (int32_t block : m_pMachine->GetGroupBlocks(group))
        m_pMachine->AddReadTask(PollBlockCount(block), PollBlockStart(block), 0);
}

void CFormviewParaEdit::OnRefreshAll()
{
    if (m_pMachine)
        m_pMachine->ReadAllCodes();
}

void CFormviewParaEdit::OnSelectGroup()
{
    int group = -1, index = -1;
    if (!ItemCode(m_hCurItem, &group, &index))
        return;
    const int count = CodeCount(m_pMachine, group);
    // ToggleWatch flips the state, so a row already watched would lose its mark if it were not
    // left out. Repeating the command changes nothing more.
    for (int i = 0; i < count; ++i)
        if (WatchImage(CodeItem(group, i)) == PARAM_IMAGE_UNWATCHED)
            ToggleWatch(group, i);
}

// Covers all groups, not just the current one. Rows are toggled only when marked, or the command
// would start watching the others.
void CFormviewParaEdit::OnClearAll()
{
    for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g) {
        const int count = CodeCount(m_pMachine, g);
        for (int i = 0; i < count; ++i)
            if (WatchImage(CodeItem(g, i)) == PARAM_IMAGE_WATCHED)
                ToggleWatch(g, i);
    }
}

bool CFormviewParaEdit::OnUpdateMultiBase() const
{
    int group = -1, index = -1;
    return ItemCode(m_hCurItem, &group, &index) && m_wndTree.GetSelectedColumn() == CODE_COL_VALUE &&
           CanEditInBases(m_pMachine, group, index);
}

void CFormviewParaEdit::OnMultiBase()
{
    int group = -1, index = -1;
    // The menu entry is enabled or disabled when the menu is made; testing again here keeps the
    // command from acting on a cell that does not qualify. The second ItemCode fills group and
    // index.
    if (!OnUpdateMultiBase() || !ItemCode(m_hCurItem, &group, &index))
        return;
    m_strOldValue = m_wndTree.GetItemString(m_hCurItem, CODE_COL_VALUE);
    m_strCodeText = m_wndTree.GetItemString(m_hCurItem, CODE_COL_CODE);
    EditValueInBases(this, m_pMachine, group, index, m_strOldValue);
}

void CFormviewParaEdit::OnHelp()
{
    if (!m_pMachine)
        return;
    const HTREEITEM focus = m_wndTree.GetFocusItem();
    QString text = focus ? m_wndTree.GetItemString(focus, CODE_COL_CODE) : QString();
    // A group node has no code text; its caption stands in the mark column.
    if (text.isEmpty() && focus)
        text = m_wndTree.GetItemString(focus, CODE_COL_MARK);
    OpenParamHelp(this, m_pMachine, HelpContextOfCodeText(text));
}

int CFormviewParaEdit::FindCode(QString keyword, bool up)
{
    switch (NormaliseFindKeyword(keyword)) {
    case enFindKeyword::Malformed:
        AfxMessageBox(GetLangText(QStringLiteral("IDS_CFormviewParaEdit_str1")), MB_OK, this);
        return -1;
    case enFindKeyword::Empty:
        AfxMessageBox(GetLangText(QStringLiteral("IDS_CFormviewParaEdit_str2")), MB_OK, this);
        return -1;
    case enFindKeyword::Ok: break;
    }
    // Every row in display order: a node's text, a code's text and name.
    std::vector<HTREEITEM> items;
    // This list and items run in parallel: the row number found in the texts picks the handle, so
    // both must grow together. Collapsed groups are walked too, so their codes can be found.
    std::vector<QStringList> texts;
    for (HTREEITEM node = m_wndTree.GetRootItem(); node; node = m_wndTree.GetNextSiblingItem(node)) {
        items.push_back(node);
        texts.push_back({m_wndTree.GetItemString(node, CODE_COL_MARK)});
        for (HTREEITEM row = m_wndTree.GetChildItem(node); row; row = m_wndTree.GetNextSiblingItem(row)) {
            items.push_back(row);
            texts.push_back({m_wndTree.GetItemString(row, CODE_COL_NAME), m_wndTree.GetItemString(row, CODE_COL_CODE)});
        }
    }
    if (items.empty())
        return 0;
    HTREEITEM focus = m_wndTree.GetFocusItem();
    // Without a focus the search starts from the first row, and an upward search then ends at once
    // with the message below.
    if (!focus) {
        focus = items.front();
        m_wndTree.SelectCell(focus, -1);
    }
    const auto at = std::find(items.begin(), items.end(), focus);
    const int focused = at == items.end() ? 0 : int(at - items.begin());
    if (up && focused == 0) {
        AfxMessageBox(GetLangText(QStringLiteral("IDS_CFormviewParaEdit_str3")), MB_OK, this);
        return -1;
    }
    // The fourth argument tells whether the last keyword that was found is being repeated, so
    // m_strFindText must not be updated before this call. A search without a match leaves it as it
    // was.
    const int found = FindNextRow(texts, focused, keyword, keyword == m_strFindText, up);
    if (found < 0) {
        AfxMessageBox(GetLangText(QStringLiteral("IDS_CFormviewParaEdit_str3")), MB_OK, this);
        return 0;
    }
    m_strFindText = keyword;
    const HTREEITEM item = items[size_t(found)];
    m_wndTree.EnsureVisible(item, -1);
    m_wndTree.SendMessage(WM_TREELIST_EDITCELL, 0, LPARAM(item));
    // With the focus back in the tree, key presses such as F5 reach the event filter again.
    if (QWidget *w = m_wndTree.GetWidget())
        w->setFocus();
    return 0;
}

// Which commands are enabled is settled once, here, so a menu reflects the link state and the
// current item of the moment it was built.
QMenu *CFormviewParaEdit::CreateContextMenu()
{
    auto *menu = new QMenu(this);
    const bool onLine = OnUpdateRefresh();
    AddMenuCommand(menu, ID_REFRESH_GROUP, "IDS_RBT_MENU_REFRESH_GROUP_Str", onLine, [this] { OnRefreshGroup(); });
    AddMenuCommand(menu, ID_REFRESH_ALL, "IDS_RBT_MENU_REFRESH_ALL_Str", onLine, [this] { OnRefreshAll(); });
    AddMenuCommand(menu, ID_SELECT_GROUP, "IDS_RBT_MENU_SELECT_GROUP_Str", true, [this] { OnSelectGroup(); });
    AddMenuCommand(menu, ID_CLEAR_ALL, "IDS_RBT_MENU_CLEAR_ALL_Str", true, [this] { OnClearAll(); });
    AddMenuCommand(menu, ID_COLLAPSE_ALL, "IDS_RBT_MENU_CLOSE_Str", true, [this] { OnCollapseAll(); });
    AddMenuCommand(menu, ID_EXPAND_ALL, "IDS_RBT_MENU_OPEN_Str", true, [this] { OnExpandAll(); });
    AddMenuCommand(menu, ID_MULTI_BASE, "IDS_RBT_MENU_MUL_Str", OnUpdateMultiBase(), [this] { OnMultiBase(); });
    AddMenuCommand(menu, ID_HELP, "IDS_CHM", true, [this] { OnHelp(); });
    return menu;
}

void CFormviewParaEdit::OnRClickTree(const NMTREEVIEWW *nm)
{
    // Set before the menu is built, because the multi-base entry is tested against it. On empty
    // space it becomes 0, and the commands for a group or a value then do nothing.
    m_hCurItem = nm->itemNew.hItem;
    PopupParamMenu(CreateContextMenu(), m_wndTree, nm->ptDrag);
}

LRESULT CFormviewParaEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ParamViewProc(*this, message, wParam, lParam, IDC_TREE, m_ListHandlers);
}
