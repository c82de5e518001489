/*
 * Edits the link of the drive in m_pMachine, which must be set before the dialog is initialised
 * because the stored record is loaded once. OnInitDialog fills the controls from that record, and
 * OnSelchangeLinkKind switches between the serial and the Ethernet controls. OnOK builds the new
 * record in m_Info from a copy of the stored one and then takes one of two paths. A drive that
 * stays serial takes the others on its port along, while any other change concerns this drive
 * alone. Both paths end in g_ProjectManage.ModifyMachineLink.
 */
#include "CDlgSetCommu.h"

#include "CFormviewOsciListBar.h"
#include "CFormviewOsciView.h"
#include "CMachine.h"
#include "CNewMachineDlg.h"
#include "CProjectManage.h"
#include "ConfigTables.h"
#include "LanguageText.h"
#include "LinkControls.h"
#include "MessageBox.h"
#include "NumberText.h"
#include "OsciData.h"
#include "projstore/CConverterFile.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <vector>

namespace {

// Gives a default record when there is no machine or it has no file. The pointer is loaded once,
// so the one tested is the one used.
tagConverterInfo StoredRecord(const CMachine *machine)
{
    tagConverterInfo info;
    if (const CConverterFile *file = machine ? machine->m_pConverterFile.load() : nullptr)
        info = file->GetInfo();
    return info;
}

} // namespace

// Only builds and connects the controls. Texts and values wait for OnInitDialog, because
// m_pMachine is not set yet.
CDlgSetCommu::CDlgSetCommu(QWidget *parent) : QDialog(parent)
{
    auto *kindBox = new QGroupBox(this);
    SetDlgCtrlID(kindBox, 1210);
    // The order gives the link type, 0 for COM and 1 for Enternet. OnSelchangeLinkKind and OnOK
    // compare these exact texts, so a change here must be made there too.
    m_pLinkKind = MakeLinkList(kindBox, IDC_LINK_KIND, {"COM", "Enternet"});
    auto *kindRow = new QHBoxLayout(kindBox);
    kindRow->addWidget(MakeLinkLabel(kindBox, 1211));
    kindRow->addWidget(m_pLinkKind);

    auto *basic = new QGroupBox(this);
    SetDlgCtrlID(basic, 1172);
    m_pIp = new QLineEdit(basic);
    SetDlgCtrlID(m_pIp, IDC_IP);
    m_pIp->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]{0,15}")), m_pIp));
    m_pStation = new QLineEdit(basic);
    SetDlgCtrlID(m_pStation, IDC_STATION);
    // Up to five digits can be typed, so 99999 is possible here; OnOK enforces the range 1 to 247.
    m_pStation->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), m_pStation));
    m_pComPort = MakeLinkList(basic, IDC_COM_PORT, {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"});
    m_pLabel1171 = MakeLinkLabel(basic, 1171);
    auto *basicGrid = new QGridLayout(basic);
    basicGrid->addWidget(MakeLinkLabel(basic, 1212), 0, 0);
    // The address and the station share one grid cell. ShowSerialLayout and ShowEthernetLayout
    // must each hide the one that does not apply, or both would appear in the same place.
    basicGrid->addWidget(m_pIp, 0, 1);
    basicGrid->addWidget(m_pStation, 0, 1);
    basicGrid->addWidget(m_pLabel1171, 1, 0);
    basicGrid->addWidget(m_pComPort, 1, 1);

    QGroupBox *detail =
        m_Link.Build(this, IDC_BAUD, IDC_PARITY, IDC_DATA_BITS, IDC_STOP_BITS, IDC_DATA_PORT, IDC_OSCI_PORT);
    const auto [ok, cancel] = LayoutLinkDialog(this, {kindBox, basic, detail});

    connect(ok, &QPushButton::clicked, this, &CDlgSetCommu::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CDlgSetCommu::reject);
    // The activated signal follows a choice by the user, not setCurrentIndex, which is why
    // OnInitDialog calls the handler itself.
    connect(m_pLinkKind, &QComboBox::activated, this, &CDlgSetCommu::OnSelchangeLinkKind);
}

CDlgSetCommu::~CDlgSetCommu() = default;

int CDlgSetCommu::DoModal()
{
    if (!m_bInitialised)
        OnInitDialog();
    return exec();
}

void CDlgSetCommu::showEvent(QShowEvent *event)
{
    if (!m_bInitialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CDlgSetCommu::OnInitDialog()
{
    // Set at once, so that a later DoModal or showEvent does not load the record again over the
    // user's input.
    m_bInitialised = true;
    setWindowTitle(GetLangText(QStringLiteral("IDD431_Title")));
    // The text key is built from the control ID: 1210 reads IDD431_1210.
    for (int id : {1210, 1172, 1164, 1211, 1212, 1171, 1167, 1168, 1169, 1170, IDOK, IDCANCEL})
        SetWindowText(GetDlgItem(this, id), GetLangText(QStringLiteral("IDD431_%1").arg(id)));
    // The parity list needs its entries before an index can be selected in it below.
    m_Link.FillParity();
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);

    const tagConverterInfo stored = StoredRecord(m_pMachine);
    // Both link kinds get starting values before the stored record is applied, so a user who
    // switches to the other kind finds its fields filled.
    m_pStation->setText(QStringLiteral("1"));
    m_pIp->setText(QStringLiteral("192.168.0.1"));
    m_Link.SetDefaults();
    m_pComPort->setCurrentIndex(0);
    if (stored.nLinkType == 1) {
        m_pLinkKind->setCurrentIndex(1);
        m_pIp->setText(FormatIPv4(stored.nIPAddress));
        // Port 100 selects the first entry in both port lists, and any other port the second.
        const int index = stored.nPort == 100 ? 0 : 1;
        m_Link.pDataPort->setCurrentIndex(index);
        m_Link.pOsciPort->setCurrentIndex(index);
    } else {
        m_pLinkKind->setCurrentIndex(0);
        m_pStation->setText(QString::number(stored.nStation));
        // The stored port number counts from 1, so COM3 is stored as 3 and is index 2. A number
        // outside the list leaves COM1 selected.
        if (stored.nComPort >= 1 && stored.nComPort <= m_pComPort->count())
            m_pComPort->setCurrentIndex(stored.nComPort - 1);
        // Takes the first entry that begins with the stored rate. Without a match the choice made
        // by SetDefaults stays.
        for (int i = 0; i < m_Link.pBaud->count(); ++i) {
            if (m_Link.pBaud->itemText(i).startsWith(QString::number(stored.nBaud))) {
                m_Link.pBaud->setCurrentIndex(i);
                break;
            }
        }
        // Indexes 0, 1 and 2 stand for 'n', 'e' and 'o', the same order as kParity in OnOK. A
        // character other than 'n' or 'e' selects index 2.
        m_Link.pParity->setCurrentIndex(stored.cParity == 'n' ? 0 : stored.cParity == 'e' ? 1 : 2);
        if (stored.nDataBits == 7 || stored.nDataBits == 8)
            m_Link.pDataBits->setCurrentIndex(stored.nDataBits - 7);
        if (stored.nStopBits == 1 || stored.nStopBits == 2)
            m_Link.pStopBits->setCurrentIndex(stored.nStopBits - 1);
    }
    OnSelchangeLinkKind();
}

void CDlgSetCommu::OnSelchangeLinkKind()
{
    const QString kind = m_pLinkKind->currentText();
    if (kind == QLatin1String("COM"))
        ShowSerialLayout();
    else if (kind == QLatin1String("Enternet"))
        ShowEthernetLayout();
}

void CDlgSetCommu::ShowSerialLayout()
{
    m_pIp->hide();
    for (QWidget *w : std::initializer_list<QWidget *>{m_pStation, m_pLabel1171, m_pComPort})
        w->show();
    m_Link.ShowSerial();
}

void CDlgSetCommu::ShowEthernetLayout()
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_pStation, m_pLabel1171, m_pComPort})
        w->hide();
    m_pIp->show();
    m_Link.ShowEthernet();
}

void CDlgSetCommu::OnSelchangeOsciPort()
{
    m_Link.OnSelchangeOsciPort();
}

void CDlgSetCommu::OnSelchangeDataPort()
{
    m_Link.OnSelchangeDataPort();
}

// Returning from OnOK after this leaves the dialog open for correction.
bool CDlgSetCommu::Refuse(const char *key)
{
    AfxMessageBox(GetLangText(QString::fromLatin1(key)), MB_OK, this);
    return false;
}

// An answer other than Yes counts as No.
bool CDlgSetCommu::Ask(const char *key)
{
    return AfxMessageBox(GetLangText(QString::fromLatin1(key)), MB_YESNO, this) == IDYES;
}

// Gives the zero-based place in the project list, or -1 if the drive is not in it. Channels number
// their drives from 1, so OnOK compares with k + 1.
int CDlgSetCommu::Position() const
{
    int k = 0;
    for (CMachine *machine : g_ProjectManage.m_MachineList) {
        if (machine == m_pMachine)
            return k;
        ++k;
    }
    return -1;
}

// False when the user keeps the capture running.
bool CDlgSetCommu::SettleOscilloscope()
{
    // A drive without active oscilloscope state needs no question and no clean-up.
    if (!m_pMachine->m_bOsciActive)
        return true;
    if (!Ask("IDD431_2003"))
        return false;
    const int k = Position();
    CFormviewOsciView::DetachMachine(g_pFormviewOsciView, uint8_t(k));
    CFormviewOsciView::StopMachine(k, g_pFormviewOsciView);
    return true;
}

// Link type 1 selects the Ethernet signals and any other the serial ones. A drive without tables
// keeps its present pointer. OnOK calls this before ModifyMachineLink.
void CDlgSetCommu::SetSignalTable(int linkType)
{
    if (tagMachineTables *tables = m_pMachine->m_pConfigTables)
        m_pMachine->m_pSignalTable = linkType == 1 ? tables->pEthSignal : tables->pComSignal;
}

void CDlgSetCommu::OnOK()
{
    if (!m_pMachine)
        return;
    const tagConverterInfo stored = StoredRecord(m_pMachine);
    // Starting from the stored record keeps fields that the dialog does not edit, such as the
    // name.
    m_Info = stored;
    const QString kind = m_pLinkKind->currentText();
    if (kind == QLatin1String("COM"))
        m_Info.nLinkType = 0;
    else if (kind == QLatin1String("Enternet"))
        m_Info.nLinkType = 1;
    else
        return void(Refuse("IDS_CMachine_str37"));

    if (m_Info.nLinkType == 0) {
        m_Info.nStation = DecimalToInt(m_pStation->text());
        m_Info.nComPort = m_pComPort->currentIndex() + 1;
        if (m_Info.nStation < 1 || m_Info.nStation > 247)
            return void(Refuse("IDS_CMachine_str39"));
        static const char kParity[] = {'n', 'e', 'o'};
        // The clamp turns -1, which means no selection, into index 0, 'n'.
        m_Info.cParity = kParity[std::clamp(m_Link.pParity->currentIndex(), 0, 2)];
        m_Info.nBaud = DecimalToInt(m_Link.pBaud->currentText());
        m_Info.nDataBits = DecimalToInt(m_Link.pDataBits->currentText());
        m_Info.nStopBits = DecimalToInt(m_Link.pStopBits->currentText());
    } else {
        uint32_t ip = 0;
        if (!ParseIPv4(m_pIp->text(), ip) || ip == 0)
            return void(Refuse("IDS_CMachine_str40"));
        m_Info.nIPAddress = ip;
        m_Info.nPort = DecimalToInt(m_Link.pDataPort->currentText());
        m_Info.nOsciPort = DecimalToInt(m_Link.pOsciPort->currentText());
        if (m_Info.nPort == 0 || m_Info.nOsciPort == 0)
            return void(Refuse("IDS_CMachine_str41"));
    }

    if (stored.nLinkType == 0 && m_Info.nLinkType == 0) {
        // The drives on the drive's present port share its line.
        std::vector<CMachine *> group(size_t(g_ProjectManage.GetMachineCount()) + 1, nullptr);
        const int n = g_ProjectManage.GetMachinesOnSameLink(&m_Info, m_pMachine, group.data());
        if (n <= 0)
            return void(Refuse("IDS_CMachine_str42"));
        group.resize(size_t(n));
        // records[i] belongs to group[i]; the loops below rely on this pairing.
        std::vector<tagConverterInfo> records;
        for (CMachine *machine : group) {
            tagConverterInfo record = StoredRecord(machine);
            // The other drives keep their stations, so the new one must be free among them: beside
            // stations 2 and 3, changing 1 to 3 is refused and 1 to 4 passes.
            if (machine != m_pMachine && record.nStation == m_Info.nStation)
                return void(Refuse("IDS_CMachine_str42"));
            record.nLinkType = 0;
            record.nComPort = m_Info.nComPort;
            record.nBaud = m_Info.nBaud;
            record.nDataBits = m_Info.nDataBits;
            record.cParity = m_Info.cParity;
            record.nStopBits = m_Info.nStopBits;
            if (machine == m_pMachine)
                record.nStation = m_Info.nStation;
            records.push_back(record);
        }
        // Moving to another port: the stations must be free on that port.
        if (m_Info.nComPort != stored.nComPort) {
            // The whole group moves together, so each of its records must fit the new port before
            // the first one is changed.
            for (size_t i = 0; i < group.size(); ++i)
                if (!g_ProjectManage.CheckLinkConflict(&records[i], group[i]))
                    return void(Refuse("IDS_CMachine_str42"));
        }
        // Asked when further drives would receive the new line settings too.
        if (n > 1 && !Ask("IDS_CDlgSetCommu_str2"))
            return;
        if (!SettleOscilloscope())
            return;
        SetSignalTable(0);
        // The whole group is disconnected before the first record changes, so no drive stays
        // connected with the old settings while another already has the new ones.
        for (CMachine *machine : group)
            machine->Disconnect();
        bool saved = true;
        for (size_t i = 0; i < group.size(); ++i)
            saved = g_ProjectManage.ModifyMachineLink(&records[i], group[i]) && saved;
        ReportUnsaved(saved);
        done(IDOK);
        return;
    }

    // Reached when the link kind changes or when the drive stays on Ethernet.
    if (!g_ProjectManage.CheckLinkConflict(&m_Info, m_pMachine))
        return void(Refuse("IDS_CMachine_str42"));
    if (!SettleOscilloscope())
        return;
    bool removeChannels = false;
    // An oscilloscope channel records the link kind of its drive, so channels made under the old
    // kind would no longer match.
    if (m_Info.nLinkType != stored.nLinkType) {
        const int k = Position();
        const QString name = QString::fromStdString(stored.strName);
        for (const tagOsciChannel &channel : g_OsciChannel) {
            if (!channel.bInUse)
                continue;
            // The drive name is the part before the first backslash: "Pump\Speed" belongs to
            // "Pump". Model, variant, link kind and drive number must agree as well.
            if (FieldText(channel.szName).section(QLatin1Char('\\'), 0, 0) == name &&
                channel.nLinkKind == stored.nLinkType && FieldText(channel.szModel) == m_pMachine->GetModelName() &&
                FieldText(channel.szVariant) == m_pMachine->GetVariant() && channel.nDriveNo == k + 1) {
                if (!Ask("IDD431_2004"))
                    return;
                // One matching channel settles the question, so the user is asked at most once.
                removeChannels = true;
                break;
            }
        }
    }
    // The channels go before ModifyMachineLink is called, while the drive's record still has the
    // old link kind.
    if (removeChannels && g_pFormviewOsciListBar)
        g_pFormviewOsciListBar->RemoveMachineChannels(m_pMachine);
    SetSignalTable(m_Info.nLinkType);
    ReportUnsaved(g_ProjectManage.ModifyMachineLink(&m_Info, m_pMachine));
    done(IDOK);
}

void CDlgSetCommu::ReportUnsaved(bool saved)
{
    if (!saved)
        AfxMessageBox(g_ProjectManage.WithFileError(GetLangText(QStringLiteral("IDS_CMainFrame_LinkNotSaved"))),
                      MB_OK, this);
}
