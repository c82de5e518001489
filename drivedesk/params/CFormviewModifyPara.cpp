/*
 * Shows the recorded value changes of one drive as a list with the latest addition on top: the
 * code with its new and old value, the time and the limits. RebuildForDrive empties the list for
 * another drive, copies that drive's records and passes them one by one to AddChangeRow, which can
 * also be called for a single new change. The limits and the default come from the code table of
 * the current drive, so the drive must be set before rows are added. Nothing is edited here; a
 * right click offers the help of the focused code.
 */
#include "CFormviewModifyPara.h"

#include "ParamChangeRecord.h"
#include "ParamCode.h"
#include "ParamHelp.h"
#include "ParamImages.h"
#include "ParamList.h"
#include "ParamTexts.h"

#include "CMachine.h"
#include "ConfigTables.h"

#include "DialogControls.h"
#include "LanguageText.h"

#include "projstore/CConverterFile.h"

#include <QMenu>

#include <vector>

CFormviewModifyPara *g_pFormviewModifyPara = nullptr;

namespace {

constexpr DWORD kStyle = TL_WS_CHILD | TL_WS_VISIBLE | TL_WS_BORDER | 0x1004;

// The values double as column numbers of the list and as positions in kLogColumns, so a new column
// has to be put at the same place in both.
enum enLogColumn {
    LOG_COL_ICON, LOG_COL_CODE, LOG_COL_NAME, LOG_COL_NEW, LOG_COL_OLD, LOG_COL_TIME,
    LOG_COL_MIN, LOG_COL_MAX, LOG_COL_DEFAULT, LOG_COLUMN_COUNT
};

struct tagLogColumn {
    const char *key;
    int width;   // pixels, or a proportional weight when negative
    int format;
};
// The fixed columns take 60 + 60 + 80 + 80 + 80 = 360 pixels. Name, new value, old value and time
// have equal weights and share the rest: about 160 pixels each in a list 1000 wide.
constexpr tagLogColumn kLogColumns[LOG_COLUMN_COUNT] = {
    {"IDS_CDownloadDlg_str1", 60, TVCFMT_LEFT},          {"IDS_CDownloadDlg_str2", 60, TVCFMT_CENTER},
    {"IDS_CDownloadDlg_str3", -1, TVCFMT_LEFT},          {"IDS_CFormviewModifyPara_str1", -1, TVCFMT_LEFT},
    {"IDS_CFormviewModifyPara_str2", -1, TVCFMT_LEFT},   {"IDS_CFormviewModifyPara_str3", -1, TVCFMT_LEFT},
    {"IDS_CFormviewModifyPara_str4", 80, TVCFMT_CENTER}, {"IDS_CFormviewModifyPara_str5", 80, TVCFMT_CENTER},
    {"IDS_CFormviewModifyPara_str6", 80, TVCFMT_CENTER},
};

} // namespace

CFormviewModifyPara::CFormviewModifyPara(QWidget *parent) : QWidget(parent), CMessageWnd(this)
{
    g_pFormviewModifyPara = this;
    OnInitialUpdate();
}

CFormviewModifyPara::~CFormviewModifyPara()
{
    // The list is taken down before the image list it draws with.
    m_wndTree.DestroyWindow();
    if (m_ImageList)
        ImageList_Destroy(m_ImageList);
    if (g_pFormviewModifyPara == this)
        g_pFormviewModifyPara = nullptr;
}

void CFormviewModifyPara::OnInitialUpdate()
{
    m_ListHandlers.rClick = [this](const NMTREEVIEWW *nm) { OnRClickTree(nm); };
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);
    RegisterTreeListClass();
    m_wndTree.Create(kStyle, rect(), this, GetSafeHwnd(), IDC_TREE);
    SetDlgCtrlID(m_wndTree.GetWidget(), IDC_TREE);
    m_ImageList = CreateParamImageList();
    for (int c = 0; c < LOG_COLUMN_COUNT; ++c)
        m_wndTree.InsertColumn(c, GetLangText(QString::fromLatin1(kLogColumns[c].key)), kLogColumns[c].width,
                               kLogColumns[c].format);
    InitParamList(m_wndTree, m_ImageList);
}

void CFormviewModifyPara::resizeEvent(QResizeEvent *)
{
    m_wndTree.MoveWindow(rect());
}

// Makes room before it inserts: rows are deleted from the bottom until fewer than
// MODIFY_RECORD_LIMIT are left, so the list never grows past the limit through this method, and
// the rows added longest ago go first.
int CFormviewModifyPara::AddChangeRow(const QString &codeText, const QString &newText, const QString &oldText,
                                      const QString &timeText)
{
    int group = -1, index = -1;
    ParseCodeText(codeText, &group, &index);
    // May be null, for a text that names no code of the drive. Such a change is still listed, with
    // image 4 and with its name, limits and default left empty.
    const tagFunCode *code = FindCode(m_pMachine, group, index);
    // The log shows the newest changes only.
    while (int(m_wndTree.GetCount()) >= MODIFY_RECORD_LIMIT)
        m_wndTree.DeleteItem(m_wndTree.GetRowItem(int(m_wndTree.GetRowCount()) - 1));
    const int image = code ? ChangeLogImage(*code) : 4;
    // TVI_FIRST puts the row above all others. The trimming above depends on this, since it takes
    // the bottom row for the oldest.
    HTREEITEM item = m_wndTree.InsertItem(u"", image, image, TVI_ROOT, TVI_FIRST);
    m_wndTree.Expand(item, TVE_EXPAND);
    m_wndTree.SetItemText(item, LOG_COL_CODE, codeText);
    m_wndTree.SetItemText(item, LOG_COL_NAME, code ? NameText(*code) : QString());
    m_wndTree.SetItemText(item, LOG_COL_NEW, newText);
    m_wndTree.SetCellBkColor(item, LOG_COL_NEW, PARAM_NEW_VALUE_CELL);
    m_wndTree.SetItemText(item, LOG_COL_OLD, oldText);
    m_wndTree.SetItemText(item, LOG_COL_TIME, timeText);
    if (code) {
        m_wndTree.SetItemText(item, LOG_COL_MIN, MinimumText(*code));
        m_wndTree.SetItemText(item, LOG_COL_MAX, MaximumText(*code));
        m_wndTree.SetItemText(item, LOG_COL_DEFAULT, DefaultText(*code));
    }
    // Row 0 is the one just inserted, so the newest change is selected and the selection does not
    // stay on an older row.
    m_wndTree.SelectCell(m_wndTree.GetRowItem(0), -1);
    return 0;
}

void CFormviewModifyPara::RebuildForDrive(CMachine *pMachine)
{
    // The same drive again keeps the rows; later changes have to come in through AddChangeRow.
    if (pMachine == m_pMachine)
        return;
    // Set before any row is built, because AddChangeRow looks up the name and limits in
    // m_pMachine. With a null drive the list just ends up empty.
    m_pMachine = pMachine;
    m_wndTree.DeleteAllItems();
    if (!pMachine)
        return;
    // The records are copied under the drive's lock; the rows are built after.
    const std::vector<tagValueInfo> records = pMachine->WithLock([pMachine] {
        // Whole records are copied, not the pointers GetModify gives, as the folder could change
        // them once the lock is released. Building the rows outside also keeps the lock from being
        // held during slow work on the list.
        std::vector<tagValueInfo> copies;
        // The pointer is loaded once and then used, so the test and the calls see the same folder.
        // A drive without one yields no records.
        if (CConverterFile *folder = pMachine->m_pConverterFile.load()) {
            const int n = folder->GetModifyCount();
            for (int i = 0; i < n; ++i)
                if (const tagValueInfo *r = folder->GetModify(i))
                    copies.push_back(*r);
        }
        // The records keep the folder's order and each row is put on top, so A, B, C appear as C,
        // B, A. If there are more than the limit, the last ones remain.
        return copies;
    });
    // Records whose code word names no code of the drive are left out.
    for (const tagValueInfo &record : records)
        if (const auto row = ChangeRowOfRecord(pMachine, record))
            AddChangeRow(row->strCode, row->strNew, row->strOld, row->strTime);
}

void CFormviewModifyPara::OnHelp()
{
    if (!m_pMachine)
        return;
    const HTREEITEM focus = m_wndTree.GetFocusItem();
    // The code is read back from the focused row's text; with no focused row the lookup gets an
    // empty text.
    OpenParamHelp(this, m_pMachine, HelpContextOfCodeText(focus ? m_wndTree.GetItemString(focus, LOG_COL_CODE) : QString()));
}

QMenu *CFormviewModifyPara::CreateContextMenu()
{
    auto *menu = new QMenu(this);
    AddMenuCommand(menu, ID_HELP, "IDS_CHM", true, [this] { OnHelp(); });
    return menu;
}

void CFormviewModifyPara::OnRClickTree(const NMTREEVIEWW *nm)
{
    m_hRClickItem = nm->itemNew.hItem;
    PopupParamMenu(CreateContextMenu(), m_wndTree, nm->ptDrag);
}

LRESULT CFormviewModifyPara::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    return ParamViewProc(*this, message, wParam, lParam, IDC_TREE, m_ListHandlers);
}
