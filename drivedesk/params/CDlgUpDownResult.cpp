/*
 * Shows the failed items of an upload or download in a modal list. ShowFailures is the entry
 * point: it copies the failed items and those left out beforehand, clears the drive's own results
 * and opens the dialog only when there is something to list. OnInitDialog then builds the list and
 * turns each copy into rows. An item that names a code gives one row, while an item that names a
 * register is mapped to its code and gives a row for each code of its block. The copies in m_Items
 * belong to the dialog, and FreeItems deletes them.
 */
#include "CDlgUpDownResult.h"

#include "ParamTexts.h"

#include "CMachine.h"
#include "ConfigTables.h"

#include "DialogControls.h"
#include "LanguageText.h"

#include <QResizeEvent>

namespace {

constexpr DWORD kListStyle = TL_WS_CHILD | TL_WS_VISIBLE | TL_WS_BORDER | 0x1007;
constexpr DWORD kExtendedStyle = 0xF0000;
constexpr UINT kUserDataSize = 256;
constexpr int kColumnCount = 6;

struct tagColumn {
    const char *key;
    int width;      // pixels, or below 0 a proportional weight
    int format;
};
// The place in this array is the column number, and AddCodeRow writes its cells by these numbers.
// A new or moved entry means changing the numbers there too.
const tagColumn kColumns[kColumnCount] = {
    {"IDS_DlgUpDownResult_str2", 80, TVCFMT_CENTER}, {"IDS_DlgUpDownResult_str3", -1, TVCFMT_LEFT},
    {"IDS_DlgUpDownResult_str4", -1, TVCFMT_LEFT},   {"IDS_DlgUpDownResult_str5", -1, TVCFMT_LEFT},
    {"IDS_DlgUpDownResult_str6", -1, TVCFMT_LEFT},   {"IDS_DlgUpDownResult_str7", -1, TVCFMT_LEFT},
};

QString Text(const char *key)
{
    return GetLangText(QString::fromLatin1(key));
}

// Read attribute, then access: "not read with its group" or "read", then
// "writable", "writable while stopped" or "read only".
QString AttributeText(const tagFunCode &code)
{
    const QString read = Text(code.nReadMode == 2 ? "IDS_DlgUpDownResult_str8" : "IDS_DlgUpDownResult_str9");
    // Values other than 0 and 1 share the last text, so an unexpected access value is shown as
    // read only.
    const char *access = code.nAccess == 0   ? "IDS_DlgUpDownResult_str10"
                         : code.nAccess == 1 ? "IDS_DlgUpDownResult_str11"
                                             : "IDS_DlgUpDownResult_str12";
    return read + Text(access);
}

// Leaves a margin of one pixel on each side: a dialog of 820 by 360 gives a list of 818 by 358 at
// (1, 1).
QRect ListRect(const QWidget *dialog)
{
    return dialog->rect().adjusted(1, 1, -1, -1);
}

} // namespace

CDlgUpDownResult::CDlgUpDownResult(QWidget *parent) : QDialog(parent), CMessageWnd(this)
{
    resize(820, 360);
}

CDlgUpDownResult::~CDlgUpDownResult()
{
    m_Tree.DestroyWindow();
    FreeItems();
}

int CDlgUpDownResult::CollectFailures(CMachine *pMachine)
{
    FreeItems();
    m_pMachine = pMachine;
    if (!pMachine)
        return 0;
    int copied = 0;
    // The range loop reads the drive's own items, so each failed one is copied before ShowFailures
    // clears them.
    for (const tagDownResult &item : pMachine->GetTransferResults()) {
        if (!item.bOk) {
            m_Items.push_back(new tagDownResult(item));
            ++copied;
        }
    }
    return copied;
}

// Takes every item whatever its bOk says, as the caller has already decided that they belong in
// the list.
int CDlgUpDownResult::AddItems(const std::vector<tagDownResult> &items)
{
    for (const tagDownResult &item : items)
        m_Items.push_back(new tagDownResult(item));
    return int(items.size());
}

void CDlgUpDownResult::FreeItems()
{
    for (tagDownResult *item : m_Items)
        delete item;
    m_Items.clear();
}

int CDlgUpDownResult::ShowFailures(QWidget *parent, CMachine *pMachine, const std::vector<tagDownResult> &leftOut)
{
    // Without a drive nothing is shown, not even the items in leftOut.
    if (!pMachine)
        return 0;
    CDlgUpDownResult dlg(parent);
    const int listed = dlg.CollectFailures(pMachine) + dlg.AddItems(leftOut);
    // Before the list is shown: what is still queued of the transfer must
    // not go on while the operator reads it.
    pMachine->ClearTransferResults(true);
    if (listed > 0)
        dlg.DoModal();
    // Counts items, not rows: a failed block of four codes is one item here but can fill four
    // rows.
    return listed;
}

int CDlgUpDownResult::DoModal()
{
    // The list must be filled before exec, which returns only when the dialog is closed.
    OnInitDialog();
    exec();
    // There is no choice to report, so the result is the same however the dialog was closed.
    return IDCANCEL;
}

void CDlgUpDownResult::OnInitDialog()
{
    setWindowTitle(Text("IDS_DlgUpDownResult_str1"));
    RegisterTreeListClass();
    m_Tree.Create(kListStyle, ListRect(this), this, IDC_TREE);
    SetDlgCtrlID(m_Tree.GetWidget(), int(IDC_TREE));
    for (int c = 0; c < kColumnCount; ++c)
        m_Tree.InsertColumn(c, Text(kColumns[c].key), kColumns[c].width, kColumns[c].format);
    m_Tree.SetExtendedStyle(0, kExtendedStyle);
    m_Tree.SetUserDataSize(kUserDataSize);
    for (const tagDownResult *item : m_Items)
        AddItemRows(*item);
    m_Tree.SetBkColor(1, PARAM_BACKGROUND);
    m_Tree.SetBkColor(2, PARAM_BACKGROUND);
    m_Tree.SetBkColor(0, PARAM_BACKGROUND);
}

void CDlgUpDownResult::AddItemRows(const tagDownResult &item)
{
    // An item left out before it was sent names its code, not a register.
    if (item.nRegister < 0) {
        // An item with neither register nor code passes -1 for both, which leaves the code cell
        // empty and still shows the reason.
        AddCodeRow(item.nCode >= 0 ? CodeWordGroup(item.nCode) : -1, item.nCode >= 0 ? CodeWordIndex(item.nCode) : -1,
                   item.strReason);
        return;
    }
    if (!m_pMachine)
        return;
    const int first = m_pMachine->FindCodeByAddress(item.nRegister);
    if (first < 0)
        return;
    const int g = CodeWordGroup(first), i = CodeWordIndex(first);
    // A block of the group's last codes may reach past them: its rows end
    // with the group.
    const int count = CodeCount(m_pMachine, g);
    // With i = 10, nCount = 4 and 12 codes in the group, rows appear for indexes 10 and 11 only.
    for (int k = 0; k < item.nCount && i + k < count; ++k)
        AddCodeRow(g, i + k, item.strReason);
}

void CDlgUpDownResult::AddCodeRow(int group, int index, const QString &reason)
{
    const HTREEITEM row = m_Tree.InsertItem(group >= 0 ? CodeText(group, index) : QString());
    // Set before the lookup, so the reason is shown even for a code that has no table entry and
    // leaves the other cells blank.
    m_Tree.SetItemText(row, 2, reason);
    const tagFunCode *code = FindCode(m_pMachine, group, index);
    if (!code)
        return;
    m_Tree.SetItemText(row, 1, NameText(*code));
    m_Tree.SetItemText(row, 3, AttributeText(*code));
    m_Tree.SetItemText(row, 4, MinimumText(*code));
    m_Tree.SetItemText(row, 5, MaximumText(*code));
}

void CDlgUpDownResult::resizeEvent(QResizeEvent *)
{
    // A resize can arrive before OnInitDialog has created the list, and then there is nothing to
    // move.
    if (m_Tree.GetWidget())
        m_Tree.MoveWindow(ListRect(this));
}
