/*
 * Lists the project's drives with a check box each and turns the ticks into a deletion request for
 * the caller. OnInitDialog adds one row per list entry, in list order, and OnOK walks the same
 * list again, so row k and drive k must stay the same drive. OnOK fills m_DeleteList,
 * m_pKeepMachine and g_DeleteDriveMarks, then asks for confirmation, with further questions when
 * the oscilloscope is involved. Refusing one of them empties m_DeleteList and leaves the dialog
 * open.
 */
#include "CSelectDelDlg.h"

#include "CFormviewOsciView.h"
#include "CMachine.h"
#include "CProjectManage.h"
#include "CTreeListCtrl.h"
#include "DialogControls.h"
#include "DialogList.h"
#include "LanguageText.h"
#include "MessageBox.h"
#include "OsciData.h"
#include "projstore/CConverterFile.h"

#include <QPushButton>

int g_DeleteDriveMarks[DELETE_DRIVE_MARKS] = {};

namespace {

constexpr int kBottomSpace = 40;
constexpr DWORD kListStyle = TL_WS_CHILD | TL_WS_VISIBLE | TL_WS_BORDER | 0x1107;
constexpr COLORREF kBackground = RGB(220, 235, 255);

} // namespace

// Values other than 0 and 1 get the same fallback text here and in LinkAddressText, so the two
// cells agree.
QString LinkKindText(int linkType)
{
    if (linkType == 1)
        return GetLangText(QStringLiteral("IDS_CFindMachineDlg_str4"));
    if (linkType == 0)
        return GetLangText(QStringLiteral("IDS_CFindMachineDlg_str5"));
    return GetLangText(QStringLiteral("IDS_CMachine_str47"));
}

// Kind 1 is written as four dotted octets, kind 0 as port and station: port 3 with station 5 gives
// "COM3--5". The arguments a kind does not use are ignored.
QString LinkAddressText(int linkType, uint32_t ip, int comPort, int station)
{
    if (linkType == 1)
        return QStringLiteral("%1.%2.%3.%4")
            .arg(Ipv4Octet(ip, 0))
            .arg(Ipv4Octet(ip, 1))
            .arg(Ipv4Octet(ip, 2))
            .arg(Ipv4Octet(ip, 3));
    if (linkType == 0)
        return QStringLiteral("COM%1--%2").arg(comPort).arg(station);
    return GetLangText(QStringLiteral("IDS_CMachine_str47"));
}

CSelectDelDlg::CSelectDelDlg(QWidget *parent) : QDialog(parent), m_pMachineList(&g_ProjectManage.m_MachineList)
{
    resize(760, 360);
    auto button = [this](int id) {
        auto *b = new QPushButton(this);
        SetDlgCtrlID(b, id);
        return b;
    };
    m_pSelectAll = button(IDC_SELECT_ALL);
    m_pClearAll = button(IDC_CLEAR_ALL);
    m_pOk = button(IDOK);
    m_pOk->setDefault(true);
    m_pCancel = button(IDCANCEL);
    connect(m_pSelectAll, &QPushButton::clicked, this, &CSelectDelDlg::OnSelectAll);
    connect(m_pClearAll, &QPushButton::clicked, this, &CSelectDelDlg::OnClearAll);
    connect(m_pOk, &QPushButton::clicked, this, &CSelectDelDlg::OnOK);
    connect(m_pCancel, &QPushButton::clicked, this, &CSelectDelDlg::reject);
}

CSelectDelDlg::~CSelectDelDlg() = default;

int CSelectDelDlg::DoModal()
{
    // Both DoModal and showEvent can start the set-up; the flag keeps the second from adding the
    // rows twice.
    if (!m_bInitialised)
        OnInitDialog();
    return exec();
}

void CSelectDelDlg::OnInitDialog()
{
    m_bInitialised = true;
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);
    m_pList = CreateDialogList(this, kListStyle, kBottomSpace, nullptr, IDC_LIST, QStringLiteral("IDS_CDownloadDlg_str2"),
                               {{QStringLiteral("IDS_CDownloadDlg_str3"), 0},
                                {QStringLiteral("IDS_CFindMachineDlg_str1"), 0},
                                {QStringLiteral("IDS_CFindMachineDlg_str2"), 0},
                                {QStringLiteral("IDS_CFindMachineDlg_str3"), 2},
                                {QStringLiteral("IDS_CSelectDelDlg_str1"), 2}});

    int position = 0;
    for (CMachine *machine : *m_pMachineList) {
        // A null drive, or one without a converter file, keeps the default record. It still gets a
        // row, because skipping it would shift the rows after it against the drive positions used
        // in OnOK.
        tagConverterInfo info;
        if (const CConverterFile *file = machine ? machine->m_pConverterFile.load() : nullptr)
            info = file->GetInfo();
        // The number shown starts at 1, while the positions in OnOK start at 0.
        HTREEITEM item = m_pList->InsertItem(QString::number(++position));
        m_Rows.push_back(item);
        m_pList->SetItemText(item, 1, QString::fromStdString(info.strName));
        m_pList->SetItemText(item, 2, QString::fromStdString(info.strModel));
        m_pList->SetItemText(item, 3, LinkKindText(info.nLinkType));
        m_pList->SetItemText(item, 4, LinkAddressText(info.nLinkType, info.nIPAddress, info.nComPort, info.nStation));
        // A null drive counts as -1 and so gets the last text, as does a state other than 0 and 2.
        const int state = machine ? machine->m_nLinkState.load() : -1;
        const char *key = state == 0   ? "IDS_CSelectDelDlg_str2"
                          : state == 2 ? "IDS_CFormviewAlarm_str6"
                                       : "IDS_CFormviewStatus_str2";
        m_pList->SetItemText(item, 5, GetLangText(QString::fromLatin1(key)));
    }
    for (int slot = 0; slot < 3; ++slot)
        m_pList->SetBkColor(slot, kBackground);

    setWindowTitle(GetLangText(QStringLiteral("IDD423_Title")));
    m_pSelectAll->setText(GetLangText(QStringLiteral("IDD423_1121")));
    m_pClearAll->setText(GetLangText(QStringLiteral("IDD423_1014")));
    m_pOk->setText(GetLangText(QStringLiteral("IDD423_1")));
    m_pCancel->setText(GetLangText(QStringLiteral("IDD423_2")));
    LayoutList();
}

void CSelectDelDlg::SetAllChecks(bool check)
{
    for (HTREEITEM item : m_Rows)
        m_pList->SetCheck(item, check);
}

void CSelectDelDlg::OnSelectAll()
{
    SetAllChecks(true);
}

void CSelectDelDlg::OnClearAll()
{
    SetAllChecks(false);
}

void CSelectDelDlg::OnOK()
{
    // The results of an earlier OK are wiped first, since the loop below only sets marks and never
    // clears one.
    std::fill(std::begin(g_DeleteDriveMarks), std::end(g_DeleteDriveMarks), 0);
    m_DeleteList.clear();
    m_pKeepMachine = nullptr;
    std::vector<int> positions;
    int k = 0;
    for (CMachine *machine : *m_pMachineList) {
        // A drive beyond the rows built at set-up has no check box and counts as not ticked.
        const bool ticked = k < int(m_Rows.size()) && m_pList->GetCheck(m_Rows[size_t(k)]);
        if (ticked) {
            // With four drives and rows 1 and 3 ticked, m_DeleteList holds two drives, positions
            // is {1, 3}, marks 1 and 3 are set, and m_pKeepMachine ends as drive 2 because each
            // unticked drive overwrites the one before.
            m_DeleteList.push_back(machine);
            positions.push_back(k);
            if (k < DELETE_DRIVE_MARKS)
                g_DeleteDriveMarks[k] = 1;
        } else {
            m_pKeepMachine = machine;
        }
        ++k;
    }
    // This keeps at least one drive in the project. It stands before the empty test, so a project
    // without drives also ends here, as 0 equals 0.
    if (m_DeleteList.size() == m_pMachineList->size()) {
        AfxMessageBox(GetLangText(QStringLiteral("IDS_CSelectDelDlg_str3")), MB_OK, this);
        return;
    }
    // Nothing ticked closes with IDOK and no question, so the caller must accept an empty
    // m_DeleteList.
    if (m_DeleteList.empty()) {
        done(IDOK);
        return;
    }
    if (AfxMessageBox(GetLangText(QStringLiteral("IDS_CSelectDelDlg_str4")), MB_YESNO, this) != IDYES) {
        m_DeleteList.clear();
        return;
    }
    if (g_OsciChannelCount > 0) {
        bool running = false;
        bool channels = false;
        // One pass gathers both facts over the chosen drives: whether one is active in the
        // oscilloscope, and whether one has channels there. Each leads to its own question.
        for (CMachine *machine : m_DeleteList) {
            running = running || (machine && machine->m_bOsciActive);
            channels = channels || (machine && machine->m_nOsciChannels > 0);
        }
        if (running) {
            if (AfxMessageBox(GetLangText(QStringLiteral("IDS_CFormviewOsciView_str18")), MB_YESNO, this) != IDYES) {
                m_DeleteList.clear();
                return;
            }
            // positions[i] is the project position of m_DeleteList[i], as both were filled in the
            // same step. The oscilloscope calls take that position, not the drive pointer.
            for (size_t i = 0; i < m_DeleteList.size(); ++i) {
                if (m_DeleteList[i] && m_DeleteList[i]->m_bOsciActive) {
                    CFormviewOsciView::DetachMachine(g_pFormviewOsciView, uint8_t(positions[i]));
                    CFormviewOsciView::StopMachine(positions[i], g_pFormviewOsciView);
                }
            }
        }
        if (channels &&
            AfxMessageBox(GetLangText(QStringLiteral("IDS_CFormviewOsciView_str19")), MB_YESNO, this) != IDYES) {
            m_DeleteList.clear();
            return;
        }
    }
    done(IDOK);
}

void CSelectDelDlg::LayoutList()
{
    // The two check buttons share the strip below the list. At a height of 360 they start at 360 -
    // 40 + 8 = 328 and are 24 high, which leaves 8 free at the bottom. The second starts at 12 +
    // 90 = 102, a gap of 6 after the first.
    LayoutDialogList(this, m_pList.get(), kBottomSpace, 8, m_pOk, m_pCancel);
    const int bw = 90;
    const int y = height() - kBottomSpace + 8;
    const int bh = kBottomSpace - 16;
    m_pSelectAll->setGeometry(6, y, bw, bh);
    m_pClearAll->setGeometry(12 + bw, y, bw, bh);
}

void CSelectDelDlg::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    LayoutList();
}

void CSelectDelDlg::showEvent(QShowEvent *event)
{
    if (!m_bInitialised)
        OnInitDialog();
    QDialog::showEvent(event);
}
