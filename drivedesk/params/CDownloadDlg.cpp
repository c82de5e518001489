/*
 * Fills a left list from the parameter records, mirrors the chosen codes into a right list and
 * writes the choice back into the records on OK. Two handle tables lead from group and slot to a
 * row, and two maps lead from a row back to its position; whatever adds or removes rows must keep
 * both in step. WindowProc turns list notifications into clicks and menus, which end in ChooseCode
 * and UnchooseCode. While the dialog is open the image in column 0 of the left list holds the
 * state of a choice, and OnOK looks at the right rows.
 */
#include "CDownloadDlg.h"

#include "ParamImages.h"
#include "ParamList.h"
#include "ParamTexts.h"

#include "CMachine.h"
#include "ConfigTables.h"

#include "DialogControls.h"
#include "LanguageText.h"

#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>

namespace {

constexpr DWORD kListStyle = TL_WS_CHILD | TL_WS_VISIBLE | TL_WS_BORDER | 0x1803;
constexpr int kColumnCount = 4;
constexpr int kBottomSpace = 50;

struct tagColumn {
    const char *key;
    int format;
};
const tagColumn kColumns[kColumnCount] = {
    {"IDS_CDownloadDlg_str1", TVCFMT_LEFT},
    {"IDS_CDownloadDlg_str2", TVCFMT_CENTER},
    {"IDS_CDownloadDlg_str3", TVCFMT_LEFT},
    {"IDS_CDownloadDlg_str4", TVCFMT_CENTER},
};

// A row's position: group << 16 | slot, slot 0 the group's own row.
int Position(int group, int slot)
{
    // Group 3 with slot 5 gives 0x30005, from which Group returns 3 and Slot 5. A slot has to fit
    // in the low 16 bits, which SLOT_COUNT ensures.
    return group << 16 | slot;
}

int Group(int position)
{
    return position >> 16;
}

int Slot(int position)
{
    return position & 0xFFFF;
}

void SetImage(CTreeListCtrl &list, HTREEITEM item, int column, int image)
{
    // The mask names only the two image fields, so the null text is ignored and the cell keeps its
    // text.
    list.SetItem(item, column, TVIF_IMAGE | TVIF_SELECTEDIMAGE, nullptr, image, image, 0, 0, 0);
}

void SetUpList(CTreeListCtrl &list, HIMAGELIST images)
{
    list.SetImageList(images, TVSIL_NORMAL);
    list.SetBkColor(1, PARAM_BACKGROUND);
    list.SetBkColor(2, PARAM_BACKGROUND);
    list.SetBkColor(0, PARAM_BACKGROUND);
    for (int c = 0; c < kColumnCount; ++c)
        list.InsertColumn(c, GetLangText(QString::fromLatin1(kColumns[c].key)), -1, kColumns[c].format);
}

// The code a record names, from its code word; false for a record without one.
bool RecordCode(const tagValueInfo *r, int *group, int *index)
{
    // The count is tested before nValue[0] is read. On false, group and index keep what the caller
    // put in them.
    if (!r || r->nValueCount < 1)
        return false;
    const uint32_t word = uint32_t(r->nValue[0]);
    *group = CodeAndLowGroup(word);
    *index = CodeAndLowIndex(word);
    return true;
}

// Guards the subscripts of the handle tables. Slot 0 is taken by the group row, so the highest
// index that fits is 254, in slot 255.
bool HasSlot(int group, int index)
{
    return group >= 0 && group < FUNCODE_GROUP_COUNT && index >= 0 && index + 1 < CDownloadDlg::SLOT_COUNT;
}

} // namespace

CDownloadDlg::CDownloadDlg(QWidget *parent) : QDialog(parent), CMessageWnd(this)
{
    setWindowTitle(QStringLiteral("下载功能码"));
    m_pNote = new QLabel(QStringLiteral("注:左边是备选的功能码;右边是已选的功能码。"), this);
    SetDlgCtrlID(m_pNote, IDC_NOTE);
    m_pOk = new QPushButton(QStringLiteral("确定"), this);
    SetDlgCtrlID(m_pOk, IDOK);
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(QStringLiteral("取消"), this);
    SetDlgCtrlID(m_pCancel, IDCANCEL);
    // OK goes through OnOK, which writes the marks before it accepts; Cancel goes straight to
    // reject and leaves the records as they were.
    connect(m_pOk, &QPushButton::clicked, this, &CDownloadDlg::OnOK);
    connect(m_pCancel, &QPushButton::clicked, this, &CDownloadDlg::reject);
    resize(1000, 600);
}

CDownloadDlg::~CDownloadDlg()
{
    m_TreeAvailable.DestroyWindow();
    m_TreeChosen.DestroyWindow();
    // The image list is destroyed after both list windows that use it.
    if (m_ImageList)
        ImageList_Destroy(m_ImageList);
}

int CDownloadDlg::DoModal()
{
    // The lists are created and filled on the first run only. A later run of the same object shows
    // the rows and choices as they were left.
    if (!m_bInitialised)
        OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDownloadDlg::OnInitDialog()
{
    m_bInitialised = true;
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);
    RegisterTreeListClass();
    m_TreeAvailable.Create(kListStyle, QRect(), this, IDC_AVAILABLE);
    SetDlgCtrlID(m_TreeAvailable.GetWidget(), int(IDC_AVAILABLE));
    m_TreeChosen.Create(kListStyle, QRect(), this, IDC_CHOSEN);
    SetDlgCtrlID(m_TreeChosen.GetWidget(), int(IDC_CHOSEN));
    // Both lists were created with an empty rectangle and get their real size here.
    LayOut();
    m_ImageList = CreateParamImageList();
    SetUpList(m_TreeAvailable, m_ImageList);
    SetUpList(m_TreeChosen, m_ImageList);
    FillTrees();
}

void CDownloadDlg::LayOut()
{
    // At 1000 by 600 each list is 494 wide and 549 high, the left one at x = 1 and the right one
    // at x = 501. The note and the buttons stand at y = 560 in the strip below.
    const QRect r = rect();
    const int width = (r.width() - 1) / 2 - 4 - 1;
    const int height = r.height() - kBottomSpace - 1;
    const QRect left(1, 1, width, height);
    m_TreeAvailable.MoveWindow(left);
    m_TreeChosen.MoveWindow(left.translated(width + 6, 0));
    const int y = r.height() - kBottomSpace + 10;
    m_pCancel->setGeometry(r.width() - 100, y, 90, 30);
    m_pOk->setGeometry(r.width() - 200, y, 90, 30);
    m_pNote->setGeometry(8, y, r.width() - 220, 30);
}

void CDownloadDlg::resizeEvent(QResizeEvent *)
{
    // Until OnInitDialog has run there are no list windows to place, and it calls LayOut itself.
    if (m_bInitialised)
        LayOut();
}

// Rebuilds both lists from the records. Tables and maps are emptied along with the rows, because
// their handles mean nothing once the rows are deleted. Without records or a drive the lists stay
// empty.
void CDownloadDlg::FillTrees()
{
    m_TreeAvailable.DeleteAllItems();
    m_TreeChosen.DeleteAllItems();
    m_AvailablePos.clear();
    m_ChosenPos.clear();
    for (auto &group : m_hAvailable)
        std::fill(std::begin(group), std::end(group), HTREEITEM(0));
    for (auto &group : m_hChosen)
        std::fill(std::begin(group), std::end(group), HTREEITEM(0));
    if (!m_pRecords || !m_pMachine)
        return;
    const int hidden = HiddenGroupOf(m_pMachine);
    bool header = true;
    for (const tagValueInfo *r : *m_pRecords) {
        // The first record is the file's header and names no code, so it is passed over; OnOK
        // skips it in the same way.
        if (header) {
            header = false;
            continue;
        }
        int g = -1, i = -1;
        // A record without a value shows nothing; one of a code seen
        // before shares that code's row.
        if (!RecordCode(r, &g, &i) || r->nValueCount < 2 || g == hidden || !HasSlot(g, i) || m_hAvailable[g][i + 1])
            continue;
        // The low byte of the code word is the record's choice mark, the same byte that OnOK
        // writes.
        AddCodeRow(g, i, static_cast<uint16_t>(r->nValue[1]), r->nValue[0] & 0xFF);
    }
}

// Adds a group's own row and enters it in slot 0 of its table and in the map of the list it
// belongs to. The argument after sets its place among the groups, and the row starts with the
// closed image.
HTREEITEM CDownloadDlg::AddGroupRow(CTreeListCtrl &list, HTREEITEM (&table)[SLOT_COUNT], int group, HTREEITEM after)
{
    const HTREEITEM row = list.InsertItem(GroupNodeText(m_pMachine, group).toStdU16String().c_str(),
                                          PARAM_IMAGE_GROUP_CLOSED, PARAM_IMAGE_GROUP_CLOSED, TVI_ROOT, after);
    table[0] = row;
    (&list == &m_TreeAvailable ? m_AvailablePos : m_ChosenPos)[row] = Position(group, 0);
    return row;
}

// Adds the left row of a record's code and, if it is marked as chosen, the right one as well.
// Group rows are made when their first code arrives, so a group without codes gets none.
void CDownloadDlg::AddCodeRow(int group, int index, uint16_t value, int mark)
{
    const tagFunCode *code = FindCode(m_pMachine, group, index);
    // A code can be downloaded only if the table knows it, its access is 0 or 1 and its read mode
    // is not 2. This comes before the mark: a record marked 1 for any other code still gets the
    // not-downloadable image and no right row.
    const bool downloadable = code && code->nAccess <= 1 && code->nReadMode != 2;
    const int image = !downloadable ? IMAGE_NOT_DOWNLOADABLE : mark == 1 ? IMAGE_CHOSEN : IMAGE_NOT_CHOSEN;
    const int slot = index + 1;
    if (!m_hAvailable[group][0])
        AddGroupRow(m_TreeAvailable, m_hAvailable[group], group, TVI_LAST);
    const HTREEITEM row = m_TreeAvailable.InsertItem(u"", image, image, m_hAvailable[group][0], TVI_LAST);
    m_hAvailable[group][slot] = row;
    m_AvailablePos[row] = Position(group, slot);
    const std::u16string codeText = CodeText(group, index).toStdU16String();
    const int access = code ? CodeRowImage(*code) : 0;
    m_TreeAvailable.SetItem(row, 1, TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE, codeText.c_str(), access, access, 0,
                            0, 0);
    // A code without a table entry keeps its number but has no name or value text.
    if (code) {
        m_TreeAvailable.SetItemText(row, 2, NameText(*code));
        m_TreeAvailable.SetItemText(row, 3, CodeValueText(m_pMachine, group, index, value));
    }
    if (image != IMAGE_CHOSEN)
        return;
    if (!m_hChosen[group][0])
        AddGroupRow(m_TreeChosen, m_hChosen[group], group, TVI_LAST);
    const HTREEITEM chosen = m_TreeChosen.InsertItem(u"", IMAGE_CHOSEN, IMAGE_CHOSEN, m_hChosen[group][0], TVI_LAST);
    m_hChosen[group][slot] = chosen;
    m_ChosenPos[chosen] = Position(group, slot);
    CopyCodeCells(row, chosen);
}

// Copies the texts of all columns but only the image of column 1. The image in column 0 was set
// when the right row was inserted.
void CDownloadDlg::CopyCodeCells(HTREEITEM from, HTREEITEM to)
{
    for (int c = 0; c < kColumnCount; ++c)
        m_TreeChosen.SetItemText(to, c, m_TreeAvailable.GetItemString(from, c));
    const int access = m_TreeAvailable.GetItemImage(from, 1);
    SetImage(m_TreeChosen, to, 1, access);
}

// Reads the state of a choice from the left row's image; -1 means that the code has no row.
int CDownloadDlg::ChoiceImage(int group, int slot) const
{
    const HTREEITEM row = m_hAvailable[group][slot];
    return row ? m_TreeAvailable.GetItemImage(row, 0) : -1;
}

// Marks the left row as chosen and adds its right row in group and slot order. Nothing happens for
// a group row, a code without a row or one already chosen. It does not test for the
// not-downloadable image, so callers must sort those codes out first.
void CDownloadDlg::ChooseCode(int group, int slot)
{
    const HTREEITEM left = m_hAvailable[group][slot];
    if (!left || slot == 0 || ChoiceImage(group, slot) == IMAGE_CHOSEN)
        return;
    SetImage(m_TreeAvailable, left, 0, IMAGE_CHOSEN);
    if (!m_hChosen[group][0]) {
        // Looks for the nearest lower group that has a right row. If groups 2 and 7 are there and
        // group 5 is added, it goes after group 2; with no lower group it goes first.
        HTREEITEM after = TVI_FIRST;
        for (int g = group - 1; g >= 0; --g) {
            if (m_hChosen[g][0]) {
                after = m_hChosen[g][0];
                break;
            }
        }
        AddGroupRow(m_TreeChosen, m_hChosen[group], group, after);
    }
    // The same search within the group: with slots 1, 3 and 9 chosen, slot 4 goes after slot 3.
    HTREEITEM after = TVI_FIRST;
    for (int s = slot - 1; s >= 1; --s) {
        if (m_hChosen[group][s]) {
            after = m_hChosen[group][s];
            break;
        }
    }
    const HTREEITEM right = m_TreeChosen.InsertItem(u"", IMAGE_CHOSEN, IMAGE_CHOSEN, m_hChosen[group][0], after);
    m_hChosen[group][slot] = right;
    m_ChosenPos[right] = Position(group, slot);
    CopyCodeCells(left, right);
    m_TreeChosen.EnsureVisible(right, -1);
}

// Takes a choice back: the left row changes its image and the right row disappears, and with the
// group's last code its group row goes too.
void CDownloadDlg::UnchooseCode(int group, int slot)
{
    const HTREEITEM left = m_hAvailable[group][slot];
    if (!left || slot == 0 || ChoiceImage(group, slot) == IMAGE_NOT_CHOSEN)
        return;
    SetImage(m_TreeAvailable, left, 0, IMAGE_NOT_CHOSEN);
    if (const HTREEITEM right = m_hChosen[group][slot]) {
        // The map entry goes together with the row, so PositionOf cannot find a position for a
        // deleted handle.
        m_ChosenPos.erase(right);
        m_TreeChosen.DeleteItem(right);
        m_hChosen[group][slot] = 0;
    }
    for (int s = 1; s < SLOT_COUNT; ++s)
        if (m_hChosen[group][s])
            return;
    // No chosen code is left in the group. Clearing slot 0 makes ChooseCode add the group row
    // again when it is next needed.
    if (const HTREEITEM node = m_hChosen[group][0]) {
        m_ChosenPos.erase(node);
        m_TreeChosen.DeleteItem(node);
        m_hChosen[group][0] = 0;
    }
}

int CDownloadDlg::PositionOf(const CTreeListCtrl &list, HTREEITEM item) const
{
    // The map is picked by the address of the list, so the argument must be one of the two member
    // lists and not a copy. A null or unknown item gives -1.
    const auto &positions = &list == &m_TreeAvailable ? m_AvailablePos : m_ChosenPos;
    const auto it = item ? positions.find(item) : positions.end();
    return it == positions.end() ? -1 : it->second;
}

// Switches a code between chosen and not chosen. Group rows, clicks beside the rows and clicks
// whose cChildren is not 0 do nothing.
void CDownloadDlg::OnClickAvailable(const NMTREEVIEWW *nm)
{
    const int position = PositionOf(m_TreeAvailable, nm->itemNew.hItem);
    if (position < 0 || Slot(position) == 0 || nm->itemNew.cChildren != 0)
        return;
    switch (ChoiceImage(Group(position), Slot(position))) {
    case IMAGE_NOT_DOWNLOADABLE: break;
    case IMAGE_CHOSEN: UnchooseCode(Group(position), Slot(position)); break;
    default: ChooseCode(Group(position), Slot(position)); break;
    }
}

void CDownloadDlg::OnClickChosen(const NMTREEVIEWW *nm)
{
    const int position = PositionOf(m_TreeChosen, nm->itemNew.hItem);
    if (position < 0 || Slot(position) == 0 || nm->itemNew.cChildren != 0)
        return;
    // A row in the right list is always a chosen one, so a click can only take it back.
    UnchooseCode(Group(position), Slot(position));
}

void CDownloadDlg::ToggleGroupImage(CTreeListCtrl &list, const NMTREEVIEWW *nm)
{
    const int position = PositionOf(list, nm->itemNew.hItem);
    if (position < 0 || Slot(position) != 0 || nm->itemNew.cChildren != 0)
        return;
    // The list expands or collapses the row once this returns.
    const bool open = list.GetItemState(nm->itemNew.hItem, TVIS_EXPANDED) & TVIS_EXPANDED;
    // The state read above is the one before the change, so the image set is that of the opposite
    // state.
    SetImage(list, nm->itemNew.hItem, 0, open ? PARAM_IMAGE_GROUP_CLOSED : PARAM_IMAGE_GROUP_OPEN);
}

void CDownloadDlg::OnDblClkAvailable(const NMTREEVIEWW *nm)
{
    ToggleGroupImage(m_TreeAvailable, nm);
}

void CDownloadDlg::OnDblClkChosen(const NMTREEVIEWW *nm)
{
    ToggleGroupImage(m_TreeChosen, nm);
}

QMenu *CDownloadDlg::CreateAvailableMenu()
{
    auto *menu = new QMenu(this);
    AddMenuCommand(menu, ID_SELECT_GROUP, "IDS_RBT_MENU_SELECT_GROUP_Str", true, [this] { OnSelectGroup(); });
    AddMenuCommand(menu, ID_CLEAR_GROUP, "IDS_RBT_MENU_CLEAR_GROUP_Str", true, [this] { OnClearGroup(); });
    AddMenuCommand(menu, ID_SELECT_ALL, "IDS_RBT_MENU_SELECT_ALL_Str", true, [this] { OnSelectAll(); });
    AddMenuCommand(menu, ID_CLEAR_ALL, "IDS_RBT_MENU_CLEAR_ALL_Str", true, [this] { OnClearAll(); });
    return menu;
}

QMenu *CDownloadDlg::CreateChosenMenu()
{
    auto *menu = new QMenu(this);
    // Shares its handlers with the left menu. This works because m_nMenuPos has the same form for
    // both lists and the handlers act on the left table.
    AddMenuCommand(menu, ID_CHOSEN_CLEAR_GROUP, "IDS_RBT_MENU_CLEAR_GROUP_Str", true, [this] { OnClearGroup(); });
    AddMenuCommand(menu, ID_CHOSEN_CLEAR_ALL, "IDS_RBT_MENU_CLEAR_ALL_Str", true, [this] { OnClearAll(); });
    return menu;
}

void CDownloadDlg::OnRClickAvailable(const NMTREEVIEWW *nm)
{
    // Stored before the menu opens, as the group commands read it to learn which group was
    // clicked.
    m_nMenuPos = PositionOf(m_TreeAvailable, nm->itemNew.hItem);
    PopupParamMenu(CreateAvailableMenu(), m_TreeAvailable, nm->ptDrag);
}

void CDownloadDlg::OnRClickChosen(const NMTREEVIEWW *nm)
{
    m_nMenuPos = PositionOf(m_TreeChosen, nm->itemNew.hItem);
    PopupParamMenu(CreateChosenMenu(), m_TreeChosen, nm->ptDrag);
}

// Applies one choice to every code of a group. Slots without a row and codes that cannot be
// downloaded are passed over, which keeps their image as it is.
void CDownloadDlg::ApplyToCodes(int group, bool choose)
{
    for (int slot = 1; slot < SLOT_COUNT; ++slot) {
        const int image = ChoiceImage(group, slot);
        if (image < 0 || image == IMAGE_NOT_DOWNLOADABLE)
            continue;
        if (choose)
            ChooseCode(group, slot);
        else
            UnchooseCode(group, slot);
    }
}

void CDownloadDlg::OnSelectGroup()
{
    // -1, a click on empty space, has 0xFF as its low byte too.
    if ((m_nMenuPos & 0xFF) != 0xFF)
        ApplyToCodes(Group(m_nMenuPos), true);
}

void CDownloadDlg::OnClearGroup()
{
    // Group(-1) would be -1 and lead to a subscript before the start of the tables.
    if ((m_nMenuPos & 0xFF) != 0xFF)
        ApplyToCodes(Group(m_nMenuPos), false);
}

void CDownloadDlg::OnSelectAll()
{
    // Groups without rows cost only the slot scan, since ChoiceImage gives -1 for each of their
    // slots.
    for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g)
        ApplyToCodes(g, true);
}

void CDownloadDlg::OnClearAll()
{
    for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g)
        ApplyToCodes(g, false);
}

void CDownloadDlg::OnOK()
{
    if (m_pRecords) {
        bool header = true;
        for (tagValueInfo *r : *m_pRecords) {
            int g = -1, i = -1;
            if (header || !RecordCode(r, &g, &i)) {
                header = false;
                continue;
            }
            // Hidden, unknown and read-only codes never have a right row.
            const bool chosen = HasSlot(g, i) && m_hChosen[g][i + 1];
            // Replaces the low byte and keeps the rest of the code word: 0x1234FF becomes 0x123401
            // when chosen and 0x123400 when not. Records that share a row all get the same mark.
            r->nValue[0] = int32_t((uint32_t(r->nValue[0]) & ~0xFFu) | (chosen ? 1u : 0u));
        }
    }
    accept();
}

LRESULT CDownloadDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (const NMTREEVIEWW *nm = ListNotification(message, lParam, IDC_AVAILABLE)) {
        switch (nm->hdr.code) {
        case NM_CLICK: OnClickAvailable(nm); break;
        case NM_DBLCLK: OnDblClkAvailable(nm); break;
        case NM_RCLICK: OnRClickAvailable(nm); break;
        default: break;
        }
        return 0;
    }
    if (const NMTREEVIEWW *nm = ListNotification(message, lParam, IDC_CHOSEN)) {
        switch (nm->hdr.code) {
        case NM_CLICK: OnClickChosen(nm); break;
        case NM_DBLCLK: OnDblClkChosen(nm); break;
        case NM_RCLICK: OnRClickChosen(nm); break;
        default: break;
        }
        return 0;
    }
    // Other WM_NOTIFY messages end here with 0; everything else goes to the base class.
    return message == WM_NOTIFY ? 0 : CMessageWnd::WindowProc(message, wParam, lParam);
}
