#include "CDlgSetCommu.h"

#include "CFormviewOsciListBar.h"
#include "CFormviewOsciView.h"
#include "CMachine.h"
#include "CNewMachineDlg.h"
#include "CProjectManage.h"
#include "ConfigTables.h"
#include "LanguageText.h"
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

QComboBox *MakeList(QWidget *parent, int id, const QStringList &items)
{
    auto *list = new QComboBox(parent);
    SetDlgCtrlID(list, id);
    list->addItems(items);
    return list;
}

QLabel *MakeLabel(QWidget *parent, int id)
{
    auto *label = new QLabel(parent);
    SetDlgCtrlID(label, id);
    return label;
}

tagConverterInfo StoredRecord(const CMachine *machine)
{
    tagConverterInfo info;
    if (const CConverterFile *file = machine ? machine->m_pConverterFile.load() : nullptr)
        info = file->GetInfo();
    return info;
}

} // namespace

CDlgSetCommu::CDlgSetCommu(QWidget *parent) : QDialog(parent)
{
    auto *kindBox = new QGroupBox(this);
    SetDlgCtrlID(kindBox, 1210);
    m_pLinkKind = MakeList(kindBox, IDC_LINK_KIND, {"COM", "Enternet"});
    auto *kindRow = new QHBoxLayout(kindBox);
    kindRow->addWidget(MakeLabel(kindBox, 1211));
    kindRow->addWidget(m_pLinkKind);

    auto *basic = new QGroupBox(this);
    SetDlgCtrlID(basic, 1172);
    m_pIp = new QLineEdit(basic);
    SetDlgCtrlID(m_pIp, IDC_IP);
    m_pIp->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]{0,15}")), m_pIp));
    m_pStation = new QLineEdit(basic);
    SetDlgCtrlID(m_pStation, IDC_STATION);
    m_pStation->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), m_pStation));
    m_pComPort = MakeList(basic, IDC_COM_PORT, {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"});
    m_pLabel1171 = MakeLabel(basic, 1171);
    auto *basicGrid = new QGridLayout(basic);
    basicGrid->addWidget(MakeLabel(basic, 1212), 0, 0);
    basicGrid->addWidget(m_pIp, 0, 1);
    basicGrid->addWidget(m_pStation, 0, 1);
    basicGrid->addWidget(m_pLabel1171, 1, 0);
    basicGrid->addWidget(m_pComPort, 1, 1);

    auto *detail = new QGroupBox(this);
    SetDlgCtrlID(detail, 1164);
    m_pBaud = MakeList(detail, IDC_BAUD, {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"});
    m_pParity = MakeList(detail, IDC_PARITY, {});
    m_pDataBits = MakeList(detail, IDC_DATA_BITS, {"7", "8"});
    m_pStopBits = MakeList(detail, IDC_STOP_BITS, {"1", "2"});
    m_pDataPort = MakeList(detail, IDC_DATA_PORT, {"100", "6000"});
    m_pOsciPort = MakeList(detail, IDC_OSCI_PORT, {"101", "6001"});
    m_pLabel1167 = MakeLabel(detail, 1167);
    m_pLabel1168 = MakeLabel(detail, 1168);
    m_pLabel1169 = MakeLabel(detail, 1169);
    m_pLabel1170 = MakeLabel(detail, 1170);
    auto *grid = new QGridLayout(detail);
    grid->addWidget(m_pLabel1167, 0, 0);
    grid->addWidget(m_pBaud, 0, 1);
    grid->addWidget(m_pDataPort, 0, 1);
    grid->addWidget(m_pLabel1168, 1, 0);
    grid->addWidget(m_pParity, 1, 1);
    grid->addWidget(m_pOsciPort, 1, 1);
    grid->addWidget(m_pLabel1169, 2, 0);
    grid->addWidget(m_pDataBits, 2, 1);
    grid->addWidget(m_pLabel1170, 3, 0);
    grid->addWidget(m_pStopBits, 3, 1);

    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    SetDlgCtrlID(ok, IDOK);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetDlgCtrlID(cancel, IDCANCEL);
    auto *main = new QVBoxLayout(this);
    main->setSizeConstraint(QLayout::SetFixedSize);
    main->addWidget(kindBox);
    main->addWidget(basic);
    main->addWidget(detail);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    main->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &CDlgSetCommu::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CDlgSetCommu::reject);
    connect(m_pLinkKind, &QComboBox::activated, this, &CDlgSetCommu::OnSelchangeLinkKind);
    connect(m_pOsciPort, &QComboBox::activated, this, &CDlgSetCommu::OnSelchangeOsciPort);
    connect(m_pDataPort, &QComboBox::activated, this, &CDlgSetCommu::OnSelchangeDataPort);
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
    m_bInitialised = true;
    setWindowTitle(GetLangText(QStringLiteral("IDD431_Title")));
    for (int id : {1210, 1172, 1164, 1211, 1212, 1171, 1167, 1168, 1169, 1170, IDOK, IDCANCEL})
        SetWindowText(GetDlgItem(this, id), GetLangText(QStringLiteral("IDD431_%1").arg(id)));
    m_pParity->clear();
    for (const char *key : {"IDD431_2000", "IDD431_2001", "IDD431_2002"})
        m_pParity->addItem(GetLangText(QString::fromLatin1(key)));
    ApplyDialogTexts(this, IDD);

    const tagConverterInfo stored = StoredRecord(m_pMachine);
    m_pStation->setText(QStringLiteral("1"));
    m_pIp->setText(QStringLiteral("192.168.0.1"));
    m_pBaud->setCurrentIndex(4);
    m_pParity->setCurrentIndex(1);
    m_pDataBits->setCurrentIndex(1);
    m_pStopBits->setCurrentIndex(0);
    m_pComPort->setCurrentIndex(0);
    m_pDataPort->setCurrentIndex(0);
    m_pOsciPort->setCurrentIndex(0);
    if (stored.nLinkType == 1) {
        m_pLinkKind->setCurrentIndex(1);
        m_pIp->setText(FormatIPv4(stored.nIPAddress));
        const int index = stored.nPort == 100 ? 0 : 1;
        m_pDataPort->setCurrentIndex(index);
        m_pOsciPort->setCurrentIndex(index);
    } else {
        m_pLinkKind->setCurrentIndex(0);
        m_pStation->setText(QString::number(stored.nStation));
        if (stored.nComPort >= 1 && stored.nComPort <= m_pComPort->count())
            m_pComPort->setCurrentIndex(stored.nComPort - 1);
        for (int i = 0; i < m_pBaud->count(); ++i) {
            if (m_pBaud->itemText(i).startsWith(QString::number(stored.nBaud))) {
                m_pBaud->setCurrentIndex(i);
                break;
            }
        }
        m_pParity->setCurrentIndex(stored.cParity == 'n' ? 0 : stored.cParity == 'e' ? 1 : 2);
        if (stored.nDataBits == 7 || stored.nDataBits == 8)
            m_pDataBits->setCurrentIndex(stored.nDataBits - 7);
        if (stored.nStopBits == 1 || stored.nStopBits == 2)
            m_pStopBits->setCurrentIndex(stored.nStopBits - 1);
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
    m_pDataPort->hide();
    m_pOsciPort->hide();
    for (QWidget *w : std::initializer_list<QWidget *>{m_pStation, m_pLabel1171, m_pComPort, m_pBaud, m_pParity,
                                                        m_pLabel1169, m_pLabel1170, m_pDataBits, m_pStopBits})
        w->show();
    m_pLabel1167->setText(GetLangText(QStringLiteral("IDS_CMachine_str33")));
    m_pLabel1168->setText(GetLangText(QStringLiteral("IDS_CMachine_str34")));
}

void CDlgSetCommu::ShowEthernetLayout()
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_pStation, m_pLabel1171, m_pComPort, m_pBaud, m_pParity,
                                                        m_pLabel1169, m_pLabel1170, m_pDataBits, m_pStopBits})
        w->hide();
    m_pIp->show();
    m_pDataPort->show();
    m_pOsciPort->show();
    m_pLabel1167->setText(GetLangText(QStringLiteral("IDS_CMachine_str35")));
    m_pLabel1168->setText(GetLangText(QStringLiteral("IDS_CMachine_str36")));
}

void CDlgSetCommu::OnSelchangeOsciPort()
{
    m_pDataPort->setCurrentIndex(m_pOsciPort->currentIndex());
}

void CDlgSetCommu::OnSelchangeDataPort()
{
    m_pOsciPort->setCurrentIndex(m_pDataPort->currentIndex());
}

bool CDlgSetCommu::Refuse(const char *key)
{
    AfxMessageBox(GetLangText(QString::fromLatin1(key)), MB_OK, this);
    return false;
}

bool CDlgSetCommu::Ask(const char *key)
{
    return AfxMessageBox(GetLangText(QString::fromLatin1(key)), MB_YESNO, this) == IDYES;
}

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
    if (!m_pMachine->m_bOsciActive)
        return true;
    if (!Ask("IDD431_2003"))
        return false;
    const int k = Position();
    CFormviewOsciView::DetachMachine(g_pFormviewOsciView, uint8_t(k));
    CFormviewOsciView::StopMachine(k, g_pFormviewOsciView);
    return true;
}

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
        m_Info.cParity = kParity[std::clamp(m_pParity->currentIndex(), 0, 2)];
        m_Info.nBaud = DecimalToInt(m_pBaud->currentText());
        m_Info.nDataBits = DecimalToInt(m_pDataBits->currentText());
        m_Info.nStopBits = DecimalToInt(m_pStopBits->currentText());
    } else {
        uint32_t ip = 0;
        if (!ParseIPv4(m_pIp->text(), ip) || ip == 0)
            return void(Refuse("IDS_CMachine_str40"));
        m_Info.nIPAddress = ip;
        m_Info.nPort = DecimalToInt(m_pDataPort->currentText());
        m_Info.nOsciPort = DecimalToInt(m_pOsciPort->currentText());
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
        std::vector<tagConverterInfo> records;
        for (CMachine *machine : group) {
            tagConverterInfo record = StoredRecord(machine);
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
            for (size_t i = 0; i < group.size(); ++i)
                if (!g_ProjectManage.CheckLinkConflict(&records[i], group[i]))
                    return void(Refuse("IDS_CMachine_str42"));
        }
        if (n > 1 && !Ask("IDS_CDlgSetCommu_str2"))
            return;
        if (!SettleOscilloscope())
            return;
        SetSignalTable(0);
        for (CMachine *machine : group)
            machine->Disconnect();
        for (size_t i = 0; i < group.size(); ++i)
            g_ProjectManage.ModifyMachineLink(&records[i], group[i]);
        done(IDOK);
        return;
    }

    if (!g_ProjectManage.CheckLinkConflict(&m_Info, m_pMachine))
        return void(Refuse("IDS_CMachine_str42"));
    if (!SettleOscilloscope())
        return;
    bool removeChannels = false;
    if (m_Info.nLinkType != stored.nLinkType) {
        const int k = Position();
        const QString name = QString::fromStdString(stored.strName);
        for (const tagOsciChannel &channel : g_OsciChannel) {
            if (!channel.bUsed)
                continue;
            if (channel.strName.section(QLatin1Char('\\'), 0, 0) == name && channel.nLinkType == stored.nLinkType &&
                channel.strModel == m_pMachine->GetModelName() && channel.strVersion == m_pMachine->GetVariant() &&
                channel.nMachineNo == k + 1) {
                if (!Ask("IDD431_2004"))
                    return;
                removeChannels = true;
                break;
            }
        }
    }
    if (removeChannels && g_pFormviewOsciListBar)
        g_pFormviewOsciListBar->RemoveMachineChannels(m_pMachine);
    SetSignalTable(m_Info.nLinkType);
    g_ProjectManage.ModifyMachineLink(&m_Info, m_pMachine);
    done(IDOK);
}
