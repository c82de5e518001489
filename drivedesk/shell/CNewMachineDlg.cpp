/*
 * Asks for one new drive or for a range of addresses to search, and leaves the accepted records at
 * the front of m_Drives with their count in m_nResultCount. The caller sets m_nNextNumber before
 * DoModal() and, after IDOK, reads the records and stores the raised number. The lists are filled
 * once; after that a new model refills the versions, and a new version rewrites the suggested
 * name. OnOK() checks the fields in order, then closes at once for a single drive, or searches the
 * range with CFindMachine and lets the user choose in CFindMachineDlg. The free functions turn
 * model names into displayed texts and back, pick versions, and convert IPv4 addresses between
 * text and number.
 */
#include "CNewMachineDlg.h"

#include "CFindMachine.h"
#include "CFindMachineDlg.h"
#include "CNewProjectDlg.h"
#include "CProjectManage.h"
#include "ConfigTables.h"
#include "DialogControls.h"
#include "LanguageText.h"
#include "LinkControls.h"
#include "MessageBox.h"
#include "NumberText.h"
#include "PackedCodes.h"
#include "TextFormat.h"

#include <QComboBox>
#include <QEvent>
#include <QShowEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include <memory>

namespace {

// Pairs the model name kept in records with the key of the text shown for it.
struct tagRectifier {
    const char *model;
    const char *key;
};
constexpr tagRectifier kRectifiers[] = {
    {"LZR110ARECTIFIER", "IDS_RECTIFIER_LZR110A"},
    {"KQ900RECTIFIER", "IDS_RECTIFIER_KQ900"},
    {"KQ4400RECTIFIER", "IDS_RECTIFIER_KQ4400"},
};

QLineEdit *MakeEdit(QWidget *parent, int id)
{
    auto *edit = new QLineEdit(parent);
    SetDlgCtrlID(edit, id);
    return edit;
}

} // namespace

// Only the rectifiers have a text of their own; any other model is shown under its stored name.
QString ModelDisplayName(const QString &model)
{
    for (const auto &r : kRectifiers)
        if (model == QLatin1String(r.model))
            return GetLangText(QString::fromLatin1(r.key));
    return model;
}

// The way back compares with the texts of the language now in use, so a name must be turned back
// under the language it was shown in. A text that matches no rectifier is taken to be the model
// itself.
QString ModelFromDisplayName(const QString &displayName)
{
    for (const auto &r : kRectifiers)
        if (displayName == GetLangText(QString::fromLatin1(r.key)))
            return QString::fromLatin1(r.model);
    return displayName;
}

// Accepts the displayed or the stored name, because the dialog passes the one and the search
// results the other. Each version comes out once, highest first, and configurations without a
// variant are left out.
QStringList GetModelVersions(const QString &modelText)
{
    QStringList versions;
    for (const tagMachineConfig *config : g_MachineConfigList) {
        if (!config || config->strVariant.isEmpty())
            continue;
        if (ModelDisplayName(config->strModel) != modelText && config->strModel != modelText)
            continue;
        if (versions.contains(config->strVariant))
            continue;
        // Walks past every entry that is not lower and inserts there. V1.00, V1.20 and V1.10, met
        // in that order, end as V1.20, V1.10, V1.00. The comparison goes by characters.
        auto at = versions.begin();
        while (at != versions.end() && QString::compare(*at, config->strVariant, Qt::CaseSensitive) >= 0)
            ++at;
        versions.insert(at, config->strVariant);
    }
    return versions;
}

// Falls back to V1.00, so a name built from the result always has a version part.
QString GetHighestVersion(const QString &modelText)
{
    const QStringList versions = GetModelVersions(modelText);
    return versions.isEmpty() ? QStringLiteral("V1.00") : versions.front();
}

// Has three outcomes: the highest version, an empty one for a model whose configuration has no
// variant, and V1.00 for a model without any configuration. The middle case is where it differs
// from GetHighestVersion().
QString FoundDriveVersion(const QString &model)
{
    const QStringList versions = GetModelVersions(model);
    if (!versions.isEmpty())
        return versions.front();
    if (FindMachineConfig(model, QString()))
        return QString();
    return QStringLiteral("V1.00");
}

// These are the characters Windows forbids in file names, and the comma as well.
bool IsRefusedNameChar(QChar c)
{
    return QStringLiteral(",\\/:*?\"<>|").contains(c);
}

// On failure the address is left as it was, so callers may keep a default in it. Blanks around the
// text are allowed, but there must be exactly four parts.
bool ParseIPv4(const QString &text, uint32_t &address)
{
    const QStringList parts = text.trimmed().split(QLatin1Char('.'));
    if (parts.size() != 4)
        return false;
    uint32_t value = 0;
    for (const QString &part : parts) {
        int octet = 0;
        if (part.isEmpty() || part.size() > 3 || !ParseInt(part, octet) || octet < 0 || octet > 255)
            return false;
        value = (value << 8) | uint32_t(octet);
    }
    address = value;
    return true;
}

QString FormatIPv4(uint32_t a)
{
    return QStringLiteral("%1.%2.%3.%4")
        .arg(Ipv4Octet(a, 0))
        .arg(Ipv4Octet(a, 1))
        .arg(Ipv4Octet(a, 2))
        .arg(Ipv4Octet(a, 3));
}

// m_Drives gets its full size here, so OnOK() can write to any place below MAX_DRIVES without
// growing it.
CNewMachineDlg::CNewMachineDlg(QWidget *parent) : QDialog(parent), m_Drives(MAX_DRIVES)
{
    // An open project leaves room only for the drives still missing from MAX_DRIVES, and never
    // less than none. Without an open project m_nRoom keeps its initial value.
    if (g_ProjectManage.IsProjectOpen())
        m_nRoom = std::max(0, MAX_DRIVES - g_ProjectManage.GetMachineCount());

    auto *drive = new QGroupBox(this);
    SetDlgCtrlID(drive, 1205);
    m_pModel = MakeLinkList(drive, IDC_MODEL, {});
    m_pLinkKind = MakeLinkList(drive, IDC_LINK_KIND, {"COM", "Enternet"});
    m_pVersion = MakeLinkList(drive, IDC_VERSION, {});
    m_pName = MakeEdit(drive, IDC_NAME);
    auto *driveGrid = new QGridLayout(drive);
    driveGrid->addWidget(MakeLinkLabel(drive, 1203), 0, 0);
    driveGrid->addWidget(m_pModel, 0, 1);
    driveGrid->addWidget(MakeLinkLabel(drive, 1208), 1, 0);
    driveGrid->addWidget(m_pVersion, 1, 1);
    driveGrid->addWidget(MakeLinkLabel(drive, 1181), 2, 0);
    driveGrid->addWidget(m_pLinkKind, 2, 1);
    driveGrid->addWidget(MakeLinkLabel(drive, 1204), 3, 0);
    driveGrid->addWidget(m_pName, 3, 1);

    auto *basic = new QGroupBox(this);
    SetDlgCtrlID(basic, 1172);
    m_pFirstIp = MakeEdit(basic, IDC_FIRST_IP);
    m_pLastIp = MakeEdit(basic, IDC_LAST_IP);
    m_pFirstStation = MakeEdit(basic, IDC_FIRST_STATION);
    m_pLastStation = MakeEdit(basic, IDC_LAST_STATION);
    // The validators limit only which characters are typed and how many; 15 characters are enough
    // for 255.255.255.255. Whether a station or address is in range is checked in OnOK().
    for (QLineEdit *e : {m_pFirstStation, m_pLastStation})
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,5}")), e));
    for (QLineEdit *e : {m_pFirstIp, m_pLastIp})
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]{0,15}")), e));
    m_pComPort = MakeLinkList(basic, IDC_COM_PORT, {"COM1", "COM2", "COM3", "COM4", "COM5", "COM6"});
    m_pLabel1171 = MakeLinkLabel(basic, 1171);
    m_pSingle = new QRadioButton(basic);
    SetDlgCtrlID(m_pSingle, IDC_SINGLE);
    m_pRange = new QRadioButton(basic);
    SetDlgCtrlID(m_pRange, IDC_RANGE);
    auto *basicGrid = new QGridLayout(basic);
    basicGrid->addWidget(MakeLinkLabel(basic, 1206), 0, 0);
    // The address and station fields share the same cells of the grid, so one pair must be hidden
    // whenever the other is shown. The two layout methods see to that.
    basicGrid->addWidget(m_pFirstIp, 0, 1);
    basicGrid->addWidget(m_pFirstStation, 0, 1);
    basicGrid->addWidget(MakeLinkLabel(basic, 1207), 1, 0);
    basicGrid->addWidget(m_pLastIp, 1, 1);
    basicGrid->addWidget(m_pLastStation, 1, 1);
    basicGrid->addWidget(m_pLabel1171, 2, 0);
    basicGrid->addWidget(m_pComPort, 2, 1);
    auto *radios = new QHBoxLayout;
    radios->addWidget(m_pSingle);
    radios->addWidget(m_pRange);
    basicGrid->addLayout(radios, 3, 0, 1, 2);

    QGroupBox *detail =
        m_Link.Build(this, IDC_BAUD, IDC_PARITY, IDC_DATA_BITS, IDC_STOP_BITS, IDC_DATA_PORT, IDC_OSCI_PORT);
    const auto [ok, cancel] = LayoutLinkDialog(this, {drive, basic, detail});

    connect(ok, &QPushButton::clicked, this, &CNewMachineDlg::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CNewMachineDlg::reject);
    // activated() comes from the user's choice and not from setCurrentIndex(). Code that sets a
    // list itself has to call the handler as well, as OnInitDialog() does.
    connect(m_pModel, &QComboBox::activated, this, &CNewMachineDlg::OnSelchangeModel);
    connect(m_pVersion, &QComboBox::activated, this, &CNewMachineDlg::OnSelchangeVersion);
    connect(m_pLinkKind, &QComboBox::activated, this, &CNewMachineDlg::OnSelchangeLinkKind);
    connect(m_pSingle, &QRadioButton::clicked, this, &CNewMachineDlg::OnSingleDrive);
    connect(m_pRange, &QRadioButton::clicked, this, &CNewMachineDlg::OnDriveRange);
    connect(m_pFirstStation, &QLineEdit::textChanged, this, &CNewMachineDlg::OnStartAddressChanged);
    connect(m_pFirstIp, &QLineEdit::textChanged, this, &CNewMachineDlg::OnStartIpChanged);
    connect(m_pLastIp, &QLineEdit::textChanged, this, &CNewMachineDlg::OnEndIpChanged);
    // Stands after all the controls have been built, so that the filter reaches them all.
    ForEachDlgControl(this, [this](QWidget *control) { control->installEventFilter(this); });
}

CNewMachineDlg::~CNewMachineDlg() = default;

// Initialises before exec(); showEvent() does the same for a dialog shown another way, and
// m_bInitialised keeps it to one time.
int CNewMachineDlg::DoModal()
{
    if (!m_bInitialised)
        OnInitDialog();
    return exec();
}

void CNewMachineDlg::showEvent(QShowEvent *event)
{
    if (!m_bInitialised)
        OnInitDialog();
    QDialog::showEvent(event);
}

void CNewMachineDlg::OnInitDialog()
{
    m_bInitialised = true;
    setWindowTitle(GetLangText(QStringLiteral("IDS_MENU_OPERATE_ADD")));
    const struct {
        int id;
        const char *key;
    } texts[] = {{1205, "IDD421_1205"}, {1172, "IDD431_1172"}, {1164, "IDD431_1164"}, {1203, "IDD421_1203"},
                 {1181, "IDD421_1181"}, {1204, "IDD421_1204"}, {1206, "IDD421_1206"}, {1207, "IDD421_1207"},
                 {1171, "IDD431_1171"}, {1160, "IDD421_1160"}, {1161, "IDD421_1161"}, {1169, "IDD431_1169"},
                 {1170, "IDD431_1170"}, {IDOK, "IDD421_1"},    {IDCANCEL, "IDD421_2"},  {1208, "IDD421_1190"}};
    for (const auto &t : texts)
        SetWindowText(GetDlgItem(this, t.id), GetLangText(QString::fromLatin1(t.key)));
    m_Link.FillParity();
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);

    // The models are listed in ascending order. One with several variants appears once, and one
    // without a variant is not offered, since OnOK() needs a version.
    m_pModel->clear();
    QStringList models;
    for (const tagMachineConfig *config : g_MachineConfigList) {
        if (!config || config->strVariant.isEmpty())
            continue;
        const QString name = ModelDisplayName(config->strModel);
        if (models.contains(name))
            continue;
        auto at = models.begin();
        while (at != models.end() && QString::compare(*at, name, Qt::CaseSensitive) <= 0)
            ++at;
        models.insert(at, name);
    }
    m_pModel->addItems(models);

    m_pModel->setCurrentIndex(0);
    m_pLinkKind->setCurrentIndex(0);
    // setText() fires textChanged, already connected in the constructor, so the end field is
    // adjusted to the start while the defaults are being set.
    m_pFirstStation->setText(QStringLiteral("1"));
    m_pFirstIp->setText(QStringLiteral("192.168.0.1"));
    m_pLastIp->setText(QStringLiteral("192.168.0.1"));
    m_pSingle->setChecked(true);
    m_Link.SetDefaults();
    m_pComPort->setCurrentIndex(0);
    m_pLastIp->setEnabled(false);
    m_pLastStation->setEnabled(false);
    // Called by hand because setting an index does not emit activated(). They fill the versions
    // and the name and hide the fields of the other link kind.
    OnSelchangeModel();
    OnSelchangeLinkKind();
}

bool CNewMachineDlg::eventFilter(QObject *watched, QEvent *event)
{
    // Characters no name may hold are not typed into any control; pasted
    // text is checked at OK.
    if (event->type() == QEvent::KeyPress) {
        // Keys that produce no text, such as the arrows, go through.
        const QString text = static_cast<QKeyEvent *>(event)->text();
        if (text.size() == 1 && IsRefusedNameChar(text[0]))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}

void CNewMachineDlg::OnSelchangeModel()
{
    const QString model = m_pModel->currentText();
    // KQ6600 takes the second entry in both port lists and every other model the first. The
    // displayed name can be compared directly, as KQ6600 has no separate text.
    const int portIndex = model == QLatin1String("KQ6600") ? 1 : 0;
    m_Link.pDataPort->setCurrentIndex(portIndex);
    m_Link.pOsciPort->setCurrentIndex(portIndex);
    m_pVersion->clear();
    m_pVersion->addItems(GetModelVersions(model));
    m_pVersion->setCurrentIndex(0);
    OnSelchangeVersion();
}

void CNewMachineDlg::OnSelchangeVersion()
{
    // With KQ6600, V1.20 and number 7 the name becomes KQ6600-V1.20-7. A name the user typed
    // earlier is overwritten.
    m_pName->setText(QStringLiteral("%1-%2-%3").arg(m_pModel->currentText(), m_pVersion->currentText()).arg(m_nNextNumber));
}

void CNewMachineDlg::OnSelchangeLinkKind()
{
    // The two words are compared as they stand with the entries made in the constructor, here and
    // again in OnOK(), so they must be changed in all three places together.
    const QString kind = m_pLinkKind->currentText();
    if (kind == QLatin1String("COM"))
        ShowSerialLayout();
    else if (kind == QLatin1String("Enternet"))
        ShowEthernetLayout();
}

void CNewMachineDlg::ShowSerialLayout()
{
    m_pFirstIp->hide();
    m_pLastIp->hide();
    for (QWidget *w : std::initializer_list<QWidget *>{m_pFirstStation, m_pLastStation, m_pLabel1171, m_pComPort})
        w->show();
    m_Link.ShowSerial();
}

void CNewMachineDlg::ShowEthernetLayout()
{
    for (QWidget *w : std::initializer_list<QWidget *>{m_pFirstStation, m_pLastStation, m_pLabel1171, m_pComPort})
        w->hide();
    m_pFirstIp->show();
    m_pLastIp->show();
    m_Link.ShowEthernet();
}

void CNewMachineDlg::OnSingleDrive()
{
    // The end fields of both link kinds are switched, so the state still fits when the link kind
    // is changed later.
    m_pLastIp->setEnabled(false);
    m_pLastStation->setEnabled(false);
}

void CNewMachineDlg::OnDriveRange()
{
    m_pLastIp->setEnabled(true);
    m_pLastStation->setEnabled(true);
}

void CNewMachineDlg::OnStartAddressChanged()
{
    const int first = DecimalToInt(m_pFirstStation->text());
    int last = DecimalToInt(m_pLastStation->text());
    // 247 is the highest station OnOK() accepts, so an end already there is not moved. Otherwise
    // an end at or below the start goes one above it: start 5 with end 3 gives end 6.
    if (last == 247)
        return;
    if (last <= first) {
        last = first + 1;
        m_pLastStation->setText(QString::number(last));
    }
}

// Both addresses stay in one /24 network: the edited one lends its first
// three octets to the other.
void CNewMachineDlg::OnStartIpChanged()
{
    uint32_t first = 0, last = 0;
    // A half-typed address does not parse and changes nothing. m_bCoupling is set while the other
    // field is being written, because that setText() would otherwise call the opposite handler,
    // which writes back.
    if (m_bCoupling || !ParseIPv4(m_pFirstIp->text(), first))
        return;
    if (!ParseIPv4(m_pLastIp->text(), last))
        last = first;
    const QString coupled = FormatIPv4((first & 0xFFFFFF00u) | (last & 0xFFu));
    if (coupled != m_pLastIp->text()) {
        m_bCoupling = true;
        m_pLastIp->setText(coupled);
        m_bCoupling = false;
    }
}

void CNewMachineDlg::OnEndIpChanged()
{
    uint32_t first = 0, last = 0;
    if (m_bCoupling || !ParseIPv4(m_pLastIp->text(), last))
        return;
    if (!ParseIPv4(m_pFirstIp->text(), first))
        first = last;
    const QString coupled = FormatIPv4((last & 0xFFFFFF00u) | (first & 0xFFu));
    if (coupled != m_pFirstIp->text()) {
        m_bCoupling = true;
        m_pFirstIp->setText(coupled);
        m_bCoupling = false;
    }
}

void CNewMachineDlg::OnSelchangeOsciPort()
{
    m_Link.OnSelchangeOsciPort();
}

void CNewMachineDlg::OnSelchangeDataPort()
{
    m_Link.OnSelchangeDataPort();
}

// Shows the reason and leaves the dialog open, so the user can correct the field and press OK
// again.
bool CNewMachineDlg::Refuse(const char *key)
{
    AfxMessageBox(GetLangText(QString::fromLatin1(key)), MB_OK, this);
    return false;
}

void CNewMachineDlg::OnOK()
{
    // The fields are written straight into the first record as they are checked, so a refusal
    // leaves it partly filled. It counts only once the dialog ends with IDOK.
    tagConverterInfo &info = m_Drives[0];
    const QString model = m_pModel->currentText();
    const QString version = m_pVersion->currentText();
    if (model.isEmpty() || version.isEmpty())
        return;
    info.strModel = ModelFromDisplayName(model).toStdString();
    info.strVersion = version.toStdString();

    const QString kind = m_pLinkKind->currentText();
    if (kind == QLatin1String("COM"))
        info.nLinkType = 0;
    else if (kind == QLatin1String("Enternet"))
        info.nLinkType = 1;
    else
        return void(Refuse("IDS_CMachine_str37"));

    // Trimmed before the test, so a name made of blanks counts as empty.
    const QString name = TrimBlanks(m_pName->text());
    if (name.isEmpty())
        return void(Refuse("IDS_CMachine_str38"));
    if (!IsValidFileName(name))
        return void(Refuse("IDS_CNewProjectDlg_str5"));
    info.strName = name.toStdString();

    if (info.nLinkType == 0) {
        info.nStation = DecimalToInt(m_pFirstStation->text());
        info.nComPort = m_pComPort->currentIndex() + 1;
        if (info.nStation < 1 || info.nStation > 247)
            return void(Refuse("IDS_CMachine_str39"));
        static const char kParity[] = {'n', 'e', 'o'};
        // A list without a selection has index -1; the clamp turns that into 0, which is 'n'.
        info.cParity = kParity[std::clamp(m_Link.pParity->currentIndex(), 0, 2)];
        info.nBaud = DecimalToInt(m_Link.pBaud->currentText());
        info.nDataBits = DecimalToInt(m_Link.pDataBits->currentText());
        info.nStopBits = DecimalToInt(m_Link.pStopBits->currentText());
    } else {
        uint32_t ip = 0;
        if (!ParseIPv4(m_pFirstIp->text(), ip) || ip == 0)
            return void(Refuse("IDS_CMachine_str40"));
        info.nIPAddress = ip;
        info.nPort = DecimalToInt(m_Link.pDataPort->currentText());
        info.nOsciPort = DecimalToInt(m_Link.pOsciPort->currentText());
        if (info.nPort == 0 || info.nOsciPort == 0)
            return void(Refuse("IDS_CMachine_str41"));
    }
    // Tested before the conflict check and the search, so a full project does not make the user
    // wait for a search with no room for its results.
    if (m_nRoom <= 0)
        return void(Refuse("IDS_CNewMachineDlg_str1"));
    if (!g_ProjectManage.CheckLinkConflict(&info, nullptr))
        return void(Refuse("IDS_CMachine_str42"));

    if (m_pSingle->isChecked()) {
        ++m_nNextNumber;
        m_nResultCount = 1;
        done(IDOK);
        return;
    }

    int countLess1 = 0;
    if (info.nLinkType == 0) {
        const int last = DecimalToInt(m_pLastStation->text());
        if (last < 1 || last > 247)
            return void(Refuse("IDS_CMachine_str39"));
        // The distance between the ends, one less than the number of addresses: stations 3 to 7
        // give 4, and the search below gets 5. Equal ends give 0 and a search of one address.
        countLess1 = last - info.nStation;
    } else {
        uint32_t last = 0;
        // The coupling of the two fields does nothing while one of them is unreadable, so the
        // common network is checked again here. Only then is the difference of the last octets the
        // length of the range.
        if (!ParseIPv4(m_pLastIp->text(), last) || (last & 0xFFFFFF00u) != (info.nIPAddress & 0xFFFFFF00u))
            return void(Refuse("IDS_CMachine_str43"));
        countLess1 = Ipv4Octet(last, 3) - Ipv4Octet(info.nIPAddress, 3);
    }
    if (countLess1 < 0)
        return void(Refuse("IDS_CMachine_str44"));

    std::vector<tagConverterInfo> found;
    {
        // The finder lives only in this block, so it is gone before the choice dialog opens; what
        // it found has been copied into the list by then.
        auto finder = std::make_unique<CFindMachine>();
        const tagConverterInfo probe = info;
        // Negative means the search failed and 0 that nothing answered. A cancelled search that
        // already found drives goes on with those, after telling the user how many.
        const int result = finder->Search(&probe, countLess1 + 1);
        if (result < 0)
            return void(Refuse("IDS_CMachine_str45"));
        if (finder->m_bCancelled && result == 0)
            return void(Refuse("IDS_CMachine_SearchCancelled"));
        if (result == 0)
            return void(Refuse("IDS_CMachine_str46"));
        if (finder->m_bCancelled)
            AfxMessageBox(FormatText(GetLangText(QStringLiteral("IDS_CMachine_SearchCancelledFound")),
                                     std::min(result, CFindMachine::MAX_FOUND)),
                          MB_OK, this);
        const int n = std::min(result, CFindMachine::MAX_FOUND);
        for (int i = 0; i < n; ++i)
            found.push_back(finder->GetFound(i));
    }

    // Kept so that leaving the choice dialog gives the numbers back.
    const int numberBefore = m_nNextNumber;
    const QString unknown = GetLangText(QStringLiteral("IDS_CMachine_str47"));
    for (tagConverterInfo &drive : found) {
        const QString suffix = QStringLiteral("-%1").arg(m_nNextNumber);
        const QString driveModel = QString::fromStdString(drive.strModel);
        // An unidentified drive carries the language's text for unknown as its model. It gets
        // V1.00 in its name, and its version field is left as it was.
        if (driveModel == unknown) {
            drive.strName = (unknown + QStringLiteral("-V1.00") + suffix).toStdString();
        } else {
            // The highest variant of the identified model itself, so the
            // project finds the drive's tables when it is opened again.
            const QString highest = GetHighestVersion(driveModel);
            drive.strVersion = FoundDriveVersion(driveModel).toStdString();
            drive.strName = (driveModel + QLatin1Char('-') + highest + suffix).toStdString();
        }
        // Each found drive uses a number, chosen or not, so the names differ: three drives from
        // number 4 end in -4, -5 and -6, and the next is 7.
        ++m_nNextNumber;
    }

    CFindMachineDlg dlg(this);
    dlg.m_nMaxChosen = m_nRoom;
    dlg.SetFoundDrives(found.data(), int(found.size()));
    if (dlg.DoModal() != IDOK) {
        m_nNextNumber = numberBefore;
        return;
    }
    // Held to the size of m_Drives. The chosen records start at place 0 and so replace the one
    // that served as the pattern for the search.
    m_nResultCount = std::min(dlg.m_nCount, MAX_DRIVES);
    for (int i = 0; i < m_nResultCount; ++i)
        m_Drives[size_t(i)] = dlg.m_Chosen[size_t(i)];
    done(IDOK);
}
