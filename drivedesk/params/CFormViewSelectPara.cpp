// The watched-parameter view: its list, its rows and their values.
#include "CFormViewSelectPara.h"

#include "CFormViewMould.h"
#include "CFormviewParaEdit.h"
#include "ParamImages.h"
#include "ParamList.h"
#include "ParamMarks.h"
#include "ParamTexts.h"

#include "CMachine.h"
#include "ConfigTables.h"

#include "DialogControls.h"
#include "LanguageText.h"

#include <QAbstractScrollArea>

#include <algorithm>

// Null while no view exists, so callers test it before use. The constructor sets it and the
// destructor clears it.
CFormViewSelectPara *g_pFormViewSelectPara = nullptr;

namespace {

constexpr DWORD kTreeStyle = TL_WS_CHILD | TL_WS_VISIBLE | TL_WS_BORDER | 0x110F;
// The box alone in column 0; the icon stands in column 1.
constexpr int kNoImage = -2;
// 80 pixels for the box; the rest shared a tenth or a sixth of the width.
constexpr int kColumnWidths[CODE_COLUMN_COUNT] = {80, -3, -5, -5, -3, -3, -3, -3};

// The tree shows the code as (not) watched when it shows this drive.
void SetTreeWatchImage(const CMachine *pMachine, int code, bool watched)
{
    if (g_pFormviewParaEdit && g_pFormviewParaEdit->m_pMachine == pMachine)
        g_pFormviewParaEdit->SetTreeCodeWatchImage(CodeWordGroup(code), CodeWordIndex(code), watched);
}

} // namespace

CFormViewSelectPara::CFormViewSelectPara(QWidget *parent) : QWidget(parent), CMessageWnd(this)
{
    g_pFormViewSelectPara = this;
    OnInitialUpdate();
}

CFormViewSelectPara::~CFormViewSelectPara()
{
    // The list goes first because it draws with m_ImageList, which this view owns and must destroy
    // itself.
    m_wndTree.DestroyWindow();
    if (m_ImageList)
        ImageList_Destroy(m_ImageList);
    // Cleared only if it still names this view, so that a view created later is not cut off.
    if (g_pFormViewSelectPara == this)
        g_pFormViewSelectPara = nullptr;
}

void CFormViewSelectPara::OnInitialUpdate()
{
    m_ListHandlers.click = [this](const NMTREEVIEWW *nm) { OnClickTree(nm); };
    // An editor is armed only by a click on a value cell.
    m_ListHandlers.selChanged = [this](const NMTREEVIEWW *nm) {
        // A change to no item, as when the selection is lost, leaves the editor as it is.
        if (nm->itemNew.hItem)
            DisarmValueEditor(m_wndTree);
    };
    m_ListHandlers.dblClick = [this](const NMTREEVIEWW *nm) { OnDblClickTree(nm); };
    m_ListHandlers.rClick = [this](const NMTREEVIEWW *nm) { OnRClickTree(nm); };
    m_ListHandlers.endEdit = [this](NMTVDISPINFOW *info) { OnEndEditTree(info); };
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);
    // The window class has to be registered before Create can make a window of it.
    RegisterTreeListClass();
    m_wndTree.Create(kTreeStyle, rect(), this, GetSafeHwnd(), IDC_TREE);
    SetDlgCtrlID(m_wndTree.GetWidget(), IDC_TREE);
    m_ImageList = CreateParamImageList();
    InsertCodeColumns(m_wndTree, kColumnWidths);
    InitParamList(m_wndTree, m_ImageList);
    // The in-place editor is made inside the list's viewport: its keys are
    // filtered once it appears.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(m_wndTree.GetWidget()))
        area->viewport()->installEventFilter(this);
}

void CFormViewSelectPara::resizeEvent(QResizeEvent *)
{
    m_wndTree.MoveWindow(rect());
}

// A linear search over m_Rows, whose order is the order of adding. Gives -1 for a code that is not
// watched.
int CFormViewSelectPara::RowPosition(int code) const
{
    for (size_t i = 0; i < m_Rows.size(); ++i)
        if (m_Rows[i].nCode == code)
            return int(i);
    return -1;
}

HTREEITEM CFormViewSelectPara::RowOfCode(int nGroup, int nIndex) const
{
    // The code word is (group << 16) + index: group 3, index 5 gives 196608 + 5 = 196613.
    const int at = RowPosition(MarkCodeWord(nGroup, nIndex));
    return at < 0 ? HTREEITEM(0) : m_Rows[size_t(at)].item;
}

int CFormViewSelectPara::CodeOfRow(HTREEITEM item) const
{
    // The test of item keeps a null handle, as from a click beside the rows, from matching a row.
    for (const tagWatchedRow &row : m_Rows)
        if (item && row.item == item)
            return row.nCode;
    return -1;
}

bool CFormViewSelectPara::AppendRow(int group, int index)
{
    const int code = MarkCodeWord(group, index);
    // Refuses a code the drive lacks and one that has a row already. This is what keeps code words
    // unique in m_Rows, on which RowPosition and the removal of a row rely.
    if (!FindCode(m_pMachine, group, index) || RowPosition(code) >= 0)
        return false;
    const HTREEITEM item = m_wndTree.InsertItem(u"", kNoImage, kNoImage);
    // The handle and the code word are stored together, so a row can be found from either side.
    // DeleteRow must likewise drop both the list item and this entry.
    m_Rows.push_back({item, code});
    FillCodeRow(m_wndTree, item, m_pMachine, group, index, ChangeLogImage(*FindCode(m_pMachine, group, index)));
    // Every row here is a watched code, so its box starts ticked, and a click on it can only mean
    // that the code is to go.
    m_wndTree.SetCheck(item, TRUE);
    return true;
}

void CFormViewSelectPara::AddWatchedCode(int nGroup, int nIndex)
{
    // AppendRow stands last in the condition because it changes the list: it runs only once a
    // drive and a group are known. A refused code gets neither a mark nor a cyclic read.
    if (!m_pMachine || nGroup == -1 || !AppendRow(nGroup, nIndex))
        return;
    if (const HTREEITEM first = m_wndTree.GetRowItem(0))
        m_wndTree.SelectCell(first, -1);
    const int code = MarkCodeWord(nGroup, nIndex);
    // Without a mark folder the row is still shown, but the code is not marked and its cyclic read
    // is not started here.
    if (HasMarkFolder(m_pMachine)) {
        AddCodeMark(m_pMachine, code);
        m_pMachine->StartCodeRefresh(code);
    }
    // Can take the new row out again at once, when its group is the one the drive hides at
    // present. Handles or positions from before this call must not be used after it.
    UpdateRows(this);
}

void CFormViewSelectPara::DeleteRow(int position)
{
    // Uses the stored handle, so the entry in m_Rows may be erased only at the end. m_hCurItem is
    // cleared in between when it names the deleted row, or it would be left pointing at an item
    // that is gone.
    m_wndTree.DeleteItem(m_Rows[size_t(position)].item);
    if (m_hCurItem == m_Rows[size_t(position)].item)
        m_hCurItem = 0;
    m_Rows.erase(m_Rows.begin() + position);
}

void CFormViewSelectPara::RemoveWatchedCode(int nGroup, int nIndex)
{
    const int code = MarkCodeWord(nGroup, nIndex);
    const int at = RowPosition(code);
    // A code that is not watched is ignored, so the pages may ask for a removal without checking
    // first.
    if (!m_pMachine || at < 0)
        return;
    DeleteRow(at);
    // The mark goes first: the block's read stops only when no other mark lies in it.
    if (RemoveCodeMark(m_pMachine, code))
        m_pMachine->StopCodeRefresh(code);
}

// The code is taken by value on purpose: callers pass the nCode of an entry in m_Rows, and that
// entry is erased during the call.
void CFormViewSelectPara::UnwatchCode(int code)
{
    CMachine *pMachine = m_pMachine;
    RemoveWatchedCode(CodeWordGroup(code), CodeWordIndex(code));
    // The page's box and the tree's icon are reset separately, since RemoveWatchedCode touches
    // this view alone. UncheckPageCode changes the box without asking for a removal, so the call
    // does not come back here.
    UncheckPageCode(CodeWordGroup(code), CodeWordIndex(code));
    SetTreeWatchImage(pMachine, code, false);
}

void CFormViewSelectPara::RebuildForDrive(CMachine *pMachine)
{
    // The same drive again leaves the rows alone; its marks are not read a second time.
    if (pMachine == m_pMachine)
        return;
    // Only the rows of the former drive go. Its marks are kept, so choosing that drive again
    // brings its rows back.
    m_wndTree.DeleteAllItems();
    m_Rows.clear();
    m_hCurItem = 0;
    m_bEditing = false;
    // Must be set before the loop below, because AppendRow looks codes up in m_pMachine.
    m_pMachine = pMachine;
    if (!pMachine)
        return;
    // Marks naming no code of the drive stay in the file as they are.
    for (int32_t code : ReadMarkWords(pMachine)) {
        // A code marked twice fails here the second time, so its cyclic read is started once.
        if (!AppendRow(CodeWordGroup(code), CodeWordIndex(code)))
            continue;
        // The mark is in the file already, so only the read is started; AddWatchedCode would write
        // the mark again.
        pMachine->StartCodeRefresh(code);
        CheckPageCode(CodeWordGroup(code), CodeWordIndex(code));
        SetTreeWatchImage(pMachine, code, true);
    }
    if (const HTREEITEM first = m_wndTree.GetRowItem(0))
        m_wndTree.SelectCell(first, -1);
    UpdateRows(this);
}

void CFormViewSelectPara::UpdateRows(CFormViewSelectPara *pView)
{
    if (!pView || !pView->m_pMachine)
        return;
    CMachine *pMachine = pView->m_pMachine;
    const int hidden = HiddenGroupOf(pMachine);
    // The position moves on only when the row stays. UnwatchCode erases entry i and the next one
    // slides into its place: with rows A, B, C and B hidden, C stands at position 1 after the
    // removal and is looked at next.
    for (size_t i = 0; i < pView->m_Rows.size();) {
        const int code = pView->m_Rows[i].nCode;
        // A negative hidden group means that no group is hidden, so no row is dropped.
        if (hidden >= 0 && CodeWordGroup(code) == hidden) {
            // Out of the hidden mode its group's codes are no longer watched.
            pView->UnwatchCode(code);
            continue;
        }
        RefreshCodeTexts(pView->m_wndTree, pView->m_Rows[i].item, pMachine, CodeWordGroup(code), CodeWordIndex(code));
        ++i;
    }
}

void CFormViewSelectPara::RefreshValues(int nBlock)
{
    if (!m_pMachine)
        return;
    // Group 3, first index 5 and 10 codes make 0x0305000A. The word is handled unsigned because a
    // group of 128 or more sets the top bit and would make it negative.
    const uint32_t word = uint32_t(nBlock);
    const int first = m_pMachine->GetCodeAddress(CodeAndLowGroup(word), CodeAndLowIndex(word));
    const int count = CodeAndLowValue(word);
    if (first < 0)
        return;
    // Matched by register: the rows of the codes the block read.
    for (const tagWatchedRow &row : m_Rows) {
        const int reg = m_pMachine->GetCodeAddress(CodeWordGroup(row.nCode), CodeWordIndex(row.nCode));
        // The upper end is excluded: a block of 4 from register 100 covers 100 to 103. As first is
        // not negative here, a code without a register, with a negative address, cannot match.
        if (reg >= first && reg < first + count)
            RefreshValueCell(m_wndTree, row.item, m_pMachine, CodeWordGroup(row.nCode), CodeWordIndex(row.nCode));
    }
}

void CFormViewSelectPara::MarkEditedCode(int nGroup, int nIndex)
{
    MarkValueCellEdited(m_wndTree, RowOfCode(nGroup, nIndex));
}
