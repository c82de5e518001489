// The parameter tree: its rows, their texts and values, watch marks.
#include "CFormviewParaEdit.h"

#include "CUnreadValueTip.h"
#include "ParamImages.h"
#include "ParamList.h"
#include "ParamMarks.h"
#include "ParamTexts.h"

#include "CMachine.h"
#include "ConfigTables.h"

#include "DialogControls.h"
#include "LanguageText.h"

#include <algorithm>
#include <vector>

CFormviewParaEdit *g_pFormviewParaEdit = nullptr;

namespace {

constexpr DWORD kTreeStyle = TL_WS_CHILD | TL_WS_VISIBLE | TL_WS_BORDER | 0x180B;
constexpr WPARAM kValueEditBox = 0x1904;   // column 3, an edit box, flags 0x04

// The index is stored one higher, so a group node (index -1) gets 0 in the low word. Group 2,
// index 4 is stored with 5 there, and ItemCode takes the 1 off again.
int PackItemCode(int group, int index)
{
    return CodeWord(group, index + 1);
}

} // namespace

CFormviewParaEdit::CFormviewParaEdit(QWidget *parent) : QWidget(parent), CMessageWnd(this)
{
    g_pFormviewParaEdit = this;
    OnInitialUpdate();
}

CFormviewParaEdit::~CFormviewParaEdit()
{
    m_wndTree.DestroyWindow();
    if (m_ImageList)
        ImageList_Destroy(m_ImageList);
    // Another view may have taken the pointer over by now, and it must then keep it.
    if (g_pFormviewParaEdit == this)
        g_pFormviewParaEdit = nullptr;
}

void CFormviewParaEdit::OnInitialUpdate()
{
    m_ListHandlers.click = [this](const NMTREEVIEWW *nm) { OnClickTree(nm); };
    // The notification carries the column in cChildren. Moving the selection disarms the value
    // editor; a click on a value cell, handled in OnClickTree, arms it again.
    m_ListHandlers.selChanged = [this](const NMTREEVIEWW *nm) {
        if (nm->itemNew.hItem) {
            m_nCurColumn = nm->itemNew.cChildren;
            DisarmValueEditor(m_wndTree);
        }
    };
    m_ListHandlers.expanded = [this](const NMTREEVIEWW *nm) {
        if (int g = -1, i = -1; ItemCode(nm->itemNew.hItem, &g, &i) && i < 0)
            SetGroupImage(nm->itemNew.hItem);
    };
    m_ListHandlers.dblClick = [this](const NMTREEVIEWW *nm) { OnDblClickTree(nm); };
    m_ListHandlers.rClick = [this](const NMTREEVIEWW *nm) { OnRClickTree(nm); };
    m_ListHandlers.endEdit = [this](NMTVDISPINFOW *info) {
        // For an item outside the table ItemCode leaves -1 in both, and EndValueEdit is still
        // called with them. The old value passed along is the text OnClickTree kept.
        int group = -1, index = -1;
        ItemCode(info->item.hItem, &group, &index);
        EndValueEdit(info, m_pMachine, group, index, m_strOldValue, m_strNewText);
    };
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);
    RegisterTreeListClass();
    m_wndTree.Create(kTreeStyle, rect(), this, GetSafeHwnd(), IDC_TREE);
    new CUnreadValueTip(
        m_wndTree,
        [this](HTREEITEM item) {
            int group = -1, index = -1;
            return ItemCode(item, &group, &index) && IsValueUnread(m_pMachine, group, index);
        },
        this);
    SetDlgCtrlID(m_wndTree.GetWidget(), IDC_TREE);
    // Key presses go to the tree widget while it has the focus; the filter lets PreTranslateKey
    // see F5 first.
    m_wndTree.GetWidget()->installEventFilter(this);
    m_ImageList = CreateParamImageList();
    InsertCodeColumns(m_wndTree, 5);
    InitParamList(m_wndTree, m_ImageList);
    m_wndTree.SendMessage(WM_TREELIST_SETCOLUMNEDIT, kValueEditBox, 0);
}

void CFormviewParaEdit::resizeEvent(QResizeEvent *)
{
    m_wndTree.MoveWindow(rect());
}

// Valid indexes run from -1 (the node) to 99, since nIndex + 1 must stay below the table width of
// 101. A code or group without a row also gives 0.
HTREEITEM CFormviewParaEdit::CodeItem(int nGroup, int nIndex) const
{
    if (nGroup < 0 || nGroup >= FUNCODE_GROUP_COUNT || nIndex < -1 || nIndex + 1 >= ITEM_TABLE_WIDTH)
        return 0;
    return m_hItems[nGroup][nIndex + 1];
}

bool CFormviewParaEdit::ItemCode(HTREEITEM item, int *group, int *index) const
{
    const auto it = m_ItemCodes.find(item);
    if (!item || it == m_ItemCodes.end()) {
        *group = *index = -1;
        return false;
    }
    *group = CodeWordGroup(it->second);
    *index = CodeWordIndex(it->second) - 1;
    return true;
}

void CFormviewParaEdit::InsertGroup(int group, int position)
{
    const HTREEITEM node = m_wndTree.InsertItem(GroupNodeText(m_pMachine, group).toStdU16String().c_str(),
                                                PARAM_IMAGE_GROUP_CLOSED, PARAM_IMAGE_GROUP_CLOSED);
    // Group rows alternate in colour, counted among the nodes shown.
    const uint32_t colour = position % 2 ? PARAM_ODD_ROWS : PARAM_BACKGROUND;
    for (int c = 0; c < CODE_COLUMN_COUNT; ++c)
        m_wndTree.SetCellBkColor(node, c, colour);
    m_hItems[group][0] = node;
    m_ItemCodes[node] = PackItemCode(group, -1);
    const tagFunCodeGroup *codes = CodeGroup(m_pMachine, group);
    const int count = CodeCount(m_pMachine, group);
    // A record numbered below its position ends the group's rows.
    for (int k = 0; k < count && codes->codes[k].nIndex >= k; ++k) {
        const HTREEITEM row = m_wndTree.InsertItem(u"", PARAM_IMAGE_UNWATCHED, PARAM_IMAGE_UNWATCHED, node);
        m_hItems[group][1 + k] = row;
        m_ItemCodes[row] = PackItemCode(group, k);
        FillCodeRow(m_wndTree, row, m_pMachine, group, k);
    }
}

void CFormviewParaEdit::BuildTree(CMachine *pMachine, bool bForce)
{
    if (pMachine == m_pMachine && !bForce)
        return;
    m_pMachine = pMachine;
    // The handles die with the items, so the map, the table and the current item are reset along
    // with them; a handle left over could otherwise be taken for a new row.
    m_wndTree.DeleteAllItems();
    m_ItemCodes.clear();
    for (auto &row : m_hItems)
        std::fill(std::begin(row), std::end(row), HTREEITEM(0));
    m_hCurItem = 0;
    m_nCurGroup = m_nCurIndex = -1;
    if (!pMachine)
        return;
    const int hidden = HiddenGroupOf(pMachine);
    int shown = 0;
    // Hidden and empty groups get no node. Their table entries stay 0, and the loops over all
    // groups rely on that to pass them over.
    for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g)
        if (g != hidden && CodeCount(pMachine, g) > 0)
            InsertGroup(g, shown++);
    ShowWatchMarks();
}

// Changes the pictures directly and not through ToggleWatch, so neither the watch list nor the
// group page is told. The rows must exist already, which is why BuildTree calls it last.
void CFormviewParaEdit::ShowWatchMarks()
{
    // Marks naming no code of the drive are left alone.
    for (int32_t word : ReadMarkWords(m_pMachine))
        if (::FindCode(m_pMachine, CodeWordGroup(word), CodeWordIndex(word)))
            SetWatchImage(CodeItem(CodeWordGroup(word), CodeWordIndex(word)), PARAM_IMAGE_WATCHED);
}

void CFormviewParaEdit::RebuildAll()
{
    // FillCodeRow writes the texts RefreshTexts would: one build is enough.
    CMachine *pMachine = m_pMachine;
    // BuildTree returns early for the drive it already shows. Building for null first resets
    // m_pMachine, hence the local copy, and lets the second call through.
    BuildTree(nullptr);
    BuildTree(pMachine);
}

void CFormviewParaEdit::RefreshValues(int w)
{
    if (!m_pMachine)
        return;
    const uint32_t word = static_cast<uint32_t>(w);
    const int group = CodeAndLowGroup(word), first = CodeAndLowIndex(word), count = CodeAndLowValue(word);
    // Group 5, index 2, count 3 covers codes 2 to 4. If the group has just four codes, end is
    // min(4, 5) = 4, and rows 2 and 3 are refreshed.
    const int end = std::min(CodeCount(m_pMachine, group), first + count);
    for (int i = first; i < end; ++i)
        RefreshValueCell(m_wndTree, CodeItem(group, i), m_pMachine, group, i);
}

int CFormviewParaEdit::WatchImage(HTREEITEM item) const
{
    return item ? m_wndTree.GetItemImage(item, 0) : -1;
}

// Serves code rows and group nodes alike. Both pictures are set, so selecting a row does not
// change its mark. A 0 is passed over, so the result of CodeItem can be handed in unchecked.
void CFormviewParaEdit::SetWatchImage(HTREEITEM item, int image)
{
    if (item)
        m_wndTree.SetItem(item, 0, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, image, image, 0, 0, 0);
}

void CFormviewParaEdit::SetTreeCodeUnwatched(int nGroup, int nIndex)
{
    SetTreeCodeWatchImage(nGroup, nIndex, false);
}

// Index -1 would reach the group node, whose picture shows open or closed, so it is refused here.
void CFormviewParaEdit::SetTreeCodeWatchImage(int nGroup, int nIndex, bool watched)
{
    if (nIndex >= 0)
        SetWatchImage(CodeItem(nGroup, nIndex), watched ? PARAM_IMAGE_WATCHED : PARAM_IMAGE_UNWATCHED);
}

void CFormviewParaEdit::MarkTreeCodeEdited(int nGroup, int nIndex)
{
    if (nIndex >= 0)
        MarkValueCellEdited(m_wndTree, CodeItem(nGroup, nIndex));
}
