/*
 * Lets the user choose, rename and adjust the drives found by a search before they are taken over.
 * SetFoundDrives must run before the dialog is initialised, because the rows are built once, with
 * m_Rows[i] belonging to m_Found[i]. The list reports clicks and edits to WindowProc, and accepted
 * edits go straight into m_Found. OnOK checks the ticked drives and copies them to m_Chosen.
 * m_nCount is the number of found drives until then and the number of chosen ones afterwards.
 */
#include "CFindMachineDlg.h"

#include "CNewMachineDlg.h"
#include "CNewProjectDlg.h"
#include "CProjectManage.h"
#include "CSelectDelDlg.h"
#include "CTreeListCtrl.h"
#include "DialogControls.h"
#include "DialogList.h"
#include "LanguageText.h"
#include "MessageBox.h"

#include <QPushButton>

namespace {

constexpr int kBottomSpace = 40;
constexpr DWORD kListStyle = TL_WS_CHILD | TL_WS_VISIBLE | TL_WS_BORDER | 0x110F;
constexpr COLORREF kBackground = RGB(220, 235, 255);
constexpr UINT kEditChanged = 0x20000000;
// Column 1 an edit box; column 3 a drop-down list of n entries; column 1 off.
constexpr WPARAM kNameEditOn = 0x986;
// 0x800 is 1 << 11: the column number sits in the same bits where kVersionEdit has 3u << 11.
constexpr WPARAM kNameEditOff = 0x800;
constexpr UINT kVersionEdit = 0x8E | (2u << 8) | (3u << 11);
// The entry count is shifted left by 25 into a 32-bit value, which leaves seven bits and a maximum
// of 127.
constexpr int kMaxVersionEntries = 127;

QString Text(const std::string &s)
{
    return QString::fromStdString(s);
}

} // namespace

// Equal names clash whatever the links are. Serial drives may share a port if their line settings
// agree and their stations differ: 9600 baud with stations 1 and 2 is accepted, while 9600 beside
// 19200 on one port is a clash. Apart from the name, a serial and an Ethernet drive do not clash.
bool DriveRecordsClash(const tagConverterInfo &a, const tagConverterInfo &b)
{
    if (a.strName == b.strName)
        return true;
    if (a.nLinkType == 1 && b.nLinkType == 1)
        return SharesUdpPort(a, b);
    if (a.nLinkType == 0 && b.nLinkType == 0 && a.nComPort == b.nComPort) {
        const bool sameLine = a.nBaud == b.nBaud && a.nDataBits == b.nDataBits && a.cParity == b.cParity &&
                              a.nStopBits == b.nStopBits;
        return !sameLine || a.nStation == b.nStation;
    }
    return false;
}

// Both arrays get their full size here, so later code writes by index and need not grow them.
CFindMachineDlg::CFindMachineDlg(QWidget *parent)
    : QDialog(parent), CMessageWnd(this), m_Found(MAX_DRIVES), m_Chosen(MAX_DRIVES)
{
    resize(780, 300);
    m_pOk = new QPushButton(this);
    SetDlgCtrlID(m_pOk, IDOK);
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(this);
    SetDlgCtrlID(m_pCancel, IDCANCEL);
    connect(m_pOk, &QPushButton::clicked, this, &CFindMachineDlg::OnOK);
    connect(m_pCancel, &QPushButton::clicked, this, &CFindMachineDlg::reject);
}

CFindMachineDlg::~CFindMachineDlg()
{
    // Destroyed in the destructor's body, while the rows and records that its notifications refer
    // to still exist.
    m_pList.reset();
}

int CFindMachineDlg::DoModal()
{
    if (!m_bInitialised)
        OnInitDialog();
    return exec();
}

// A negative count becomes 0, and drives beyond MAX_DRIVES are dropped.
void CFindMachineDlg::SetFoundDrives(const tagConverterInfo *drives, int count)
{
    m_nCount = std::clamp(count, 0, MAX_DRIVES);
    for (int i = 0; i < m_nCount; ++i)
        CopyConverterInfo(drives[i], m_Found[size_t(i)]);
}

void CFindMachineDlg::OnInitDialog()
{
    m_bInitialised = true;
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);
    m_pList = CreateDialogList(this, kListStyle, kBottomSpace, GetSafeHwnd(), IDC_LIST,
                               QStringLiteral("IDS_CDownloadDlg_str2"),
                               {{QStringLiteral("IDS_CDownloadDlg_str3"), 0},
                                {QStringLiteral("IDS_CFindMachineDlg_str1"), 0},
                                {QStringLiteral("IDS_CFindMachineDlg_str10"), 0},
                                {QStringLiteral("IDS_CFindMachineDlg_str2"), 0},
                                {QStringLiteral("IDS_CFindMachineDlg_str3"), 2}},
                               0x70000);
    m_pList->SetBkColor(1, RGB(238, 238, 242));
    m_pList->SetBkColor(2, kBackground);
    m_pList->SetBkColor(0, kBackground);

    const QString unknown = GetLangText(QStringLiteral("IDS_CMachine_str47"));
    for (int i = 0; i < m_nCount; ++i) {
        const tagConverterInfo &d = m_Found[size_t(i)];
        HTREEITEM item = m_pList->InsertItem(QString());
        // Rows are added in the order of m_Found, which is what lets RowOf turn an item into a
        // record index.
        m_Rows.push_back(item);
        m_pList->SetItemText(item, 0, QString::number(i + 1));
        m_pList->SetItemText(item, 1, Text(d.strName));
        m_pList->SetItemText(item, 2, Text(d.strModel));
        m_pList->SetItemText(item, 3, Text(d.strVersion));
        m_pList->SetItemText(item, 4, LinkKindText(d.nLinkType));
        m_pList->SetItemText(item, 5, LinkAddressText(d.nLinkType, d.nIPAddress, d.nComPort, d.nStation));
        // A drive of unknown model starts unticked, since OnOK would refuse it. It is recognised
        // by the language text for "unknown" in its model field.
        m_pList->SetCheck(item, Text(d.strModel) != unknown);
    }
    for (int slot = 0; slot < 3; ++slot)
        m_pList->SetBkColor(slot, kBackground);

    setWindowTitle(GetLangText(QStringLiteral("IDD425_Title")));
    m_pOk->setText(GetLangText(QStringLiteral("IDD425_1")));
    m_pCancel->setText(GetLangText(QStringLiteral("IDD425_2")));
    LayoutList();
}

// Fills m_Versions and m_VersionPointers for the drop-down list and returns the number of
// versions. Both are members because the list is given raw pointers that must remain valid after
// the message has been sent.
int CFindMachineDlg::BuildVersionList(const QString &modelText)
{
    const QStringList versions = GetModelVersions(modelText);
    m_Versions.clear();
    m_VersionPointers.clear();
    for (const QString &v : versions) {
        if (int(m_Versions.size()) == kMaxVersionEntries)
            break;
        m_Versions.push_back(v.left(255).toStdU16String());
    }
    // The pointers are taken in a second pass: growing m_Versions can move its strings and leave
    // earlier pointers dangling.
    for (const auto &v : m_Versions)
        m_VersionPointers.push_back(v.c_str());
    // A null pointer closes the array and is not included in the returned count.
    m_VersionPointers.push_back(nullptr);
    return int(m_Versions.size());
}

// Gives -1 for an item that is not one of the rows.
int CFindMachineDlg::RowOf(HTREEITEM item) const
{
    for (size_t r = 0; r < m_Rows.size(); ++r)
        if (m_Rows[r] == item)
            return int(r);
    return -1;
}

LRESULT CFindMachineDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_NOTIFY || !lParam)
        return CMessageWnd::WindowProc(message, wParam, lParam);
    // The notification structures begin with an NMHDR, so the header can be read first and lParam
    // cast to the fuller type once the code is known.
    auto *header = reinterpret_cast<NMHDR *>(lParam);
    if (header->idFrom != IDC_LIST)
        return 0;
    switch (header->code) {
    case NM_CLICK:
        OnClickList();
        return 0;
    case TVN_SELCHANGEDW:
        OnSelchangedList();
        return 0;
    case TVN_BEGINLABELEDITW: {
        auto *info = reinterpret_cast<NMTVDISPINFOW *>(lParam);
        // The list passes the column number in cChildren.
        return OnBeginEditList(info->item.hItem, info->item.cChildren);
    }
    case TVN_ENDLABELEDITW:
        return OnEndEditList(reinterpret_cast<NMTVDISPINFOW *>(lParam));
    default:
        return 0;
    }
}

// A click arms the name column as an edit box and the version column as a
// choice of the versions of the clicked drive's model.
void CFindMachineDlg::OnClickList()
{
    HTREEITEM item = m_pList->GetFocusItem();
    if (!item)
        return;
    m_pList->SendMessage(WM_TREELIST_SETCOLUMNEDIT, kNameEditOn, 0);
    // Column 2 holds the model. The choices depend on it, so they are rebuilt at each click.
    const int n = BuildVersionList(m_pList->GetItemString(item, 2));
    // The top seven bits carry the number of entries, and the array of text pointers goes along as
    // lParam.
    if (n > 0)
        m_pList->SendMessage(WM_TREELIST_SETCOLUMNEDIT, kVersionEdit | (UINT(n) << 25),
                             reinterpret_cast<LPARAM>(m_VersionPointers.data()));
    else
        m_pList->SendMessage(WM_TREELIST_SETCOLUMNEDIT, 3u << 11, 0);
}

// After a change of selection the name cannot be edited until a click arms it again.
void CFindMachineDlg::OnSelchangedList()
{
    m_pList->SendMessage(WM_TREELIST_SETCOLUMNEDIT, kNameEditOff, 0);
}

// A non-zero result refuses the edit. Only the name and the version, columns 1 and 3, may be
// changed. The old text is remembered because OnEndEditList compares with it and restores it.
LRESULT CFindMachineDlg::OnBeginEditList(HTREEITEM item, int column)
{
    if (RowOf(item) < 0 || (column != 1 && column != 3))
        return 1;
    m_strTextBeforeEdit = m_pList->GetItemString(item, column);
    return 0;
}

// Leaving pszText alone accepts the typed text. To refuse it, pszText is pointed at the old text
// in m_KeptText, a member, because the list reads it after this method has returned.
LRESULT CFindMachineDlg::OnEndEditList(NMTVDISPINFOW *info)
{
    if (!(info->item.mask & kEditChanged) || !info->item.pszText)
        return 0;
    const QString text = QString::fromUtf16(info->item.pszText);
    if (text == m_strTextBeforeEdit)
        return 0;
    const int r = RowOf(info->item.hItem);
    if (r < 0 || r >= m_nCount)
        return 0;
    tagConverterInfo &drive = m_Found[size_t(r)];
    const int column = info->item.cChildren;
    if (column == 1) {
        // Names are compared and stored without surrounding blanks, so adding a blank does not
        // make a duplicate pass.
        const std::string name = TrimBlanks(text).toStdString();
        for (int i = 0; i < m_nCount; ++i) {
            if (i != r && m_Found[size_t(i)].strName == name) {
                m_KeptText = m_strTextBeforeEdit.toStdU16String();
                info->item.pszText = m_KeptText.data();
                AfxMessageBox(GetLangText(QStringLiteral("IDS_CFindMachineDlg_str9")), MB_OK, this);
                return 0;
            }
        }
        if (!IsValidFileName(text)) {
            m_KeptText = m_strTextBeforeEdit.toStdU16String();
            info->item.pszText = m_KeptText.data();
            AfxMessageBox(GetLangText(QStringLiteral("IDS_CNewProjectDlg_str5")), MB_OK, this);
            return 0;
        }
        drive.strName = name;
        return 0;
    }
    // A new version is also carried into the name: "Fan_V100" becomes "Fan_V200" when V100 is
    // changed to V200. All occurrences of the old text are replaced.
    if (column == 3) {
        drive.strVersion = text.toStdString();
        QString name = m_pList->GetItemString(info->item.hItem, 1);
        // Replacing an empty string would insert the new version between all the characters of the
        // name.
        if (!m_strTextBeforeEdit.isEmpty())
            name.replace(m_strTextBeforeEdit, text);
        m_pList->SetItemText(info->item.hItem, 1, name);
        // The name made here is not compared with the others at this point; OnOK finds duplicates
        // among the ticked drives.
        drive.strName = TrimBlanks(name).toStdString();
    }
    return 0;
}

// Each refusal returns before m_nCount is changed, so the dialog stays usable and the next OK
// starts again with no drive chosen.
void CFindMachineDlg::OnOK()
{
    const QString unknown = GetLangText(QStringLiteral("IDS_CMachine_str47"));
    int chosen = 0;
    for (size_t r = 0; r < m_Rows.size() && int(r) < m_nCount; ++r) {
        if (!m_pList->GetCheck(m_Rows[r]))
            continue;
        const tagConverterInfo &drive = m_Found[r];
        const QString model = Text(drive.strModel);
        // A drive whose tables are missing could not be opened again.
        if (model == unknown || !IsMachineConfigValid(model, Text(drive.strVersion))) {
            AfxMessageBox(GetLangText(QStringLiteral("IDS_CFindMachineDlg_str6")), MB_OK, this);
            return;
        }
        // No machine is passed along, as the drive is not yet part of the project.
        bool clash = !g_ProjectManage.CheckLinkConflict(&drive, nullptr);
        // Comparing with the drives already chosen covers each pair of ticked drives once.
        for (int i = 0; i < chosen && !clash; ++i)
            clash = DriveRecordsClash(drive, m_Chosen[size_t(i)]);
        if (clash) {
            AfxMessageBox(GetLangText(QStringLiteral("IDS_CFindMachineDlg_str7")), MB_OK, this);
            return;
        }
        // With a limit of 3, the fourth ticked drive is refused and the dialog stays open.
        if (chosen >= m_nMaxChosen) {
            AfxMessageBox(GetLangText(QStringLiteral("IDS_CNewMachineDlg_str1")), MB_OK, this);
            return;
        }
        CopyConverterInfo(drive, m_Chosen[size_t(chosen++)]);
    }
    // Closing with nothing ticked needs a Yes, and the caller then finds m_nCount at 0.
    if (chosen == 0 &&
        AfxMessageBox(GetLangText(QStringLiteral("IDS_CFindMachineDlg_str8")), MB_YESNO, this) != IDYES)
        return;
    m_nCount = chosen;
    done(IDOK);
}

// Until OnInitDialog has run, the list pointer passed here is null.
void CFindMachineDlg::LayoutList()
{
    LayoutDialogList(this, m_pList.get(), kBottomSpace, 8, m_pOk, m_pCancel);
}

void CFindMachineDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    LayoutList();
}

void CFindMachineDlg::showEvent(QShowEvent *event)
{
    // Builds the rows for a dialog opened with show(); after DoModal they already exist.
    if (!m_bInitialised)
        OnInitDialog();
    QDialog::showEvent(event);
}
