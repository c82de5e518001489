/*
 * Shows the program's communication settings in one dialog and writes them back when the user
 * accepts. The constructor builds the controls and fills them from the global settings; after that
 * the user works on the controls alone. Lists are selected by label text but read back through the
 * number stored with each item, so labels and numbers must stay in step. OnOK checks the record
 * interval, takes a snapshot with CurrentChoice, passes it to the setters and gives the drives in
 * m_pMachineList their new record period.
 */
#include "CDlgSet.h"

#include "CFormviewOsciView.h"
#include "CMachine.h"
#include "CProjectManage.h"
#include "DialogControls.h"
#include "LanguageText.h"
#include "MessageBox.h"
#include "NumberText.h"
#include "Settings.h"
#include "SettingWriteFailure.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cstdlib>

namespace {

// The two lists run in parallel, so values needs at least as many entries as items. The number is
// kept as the item's data, which lets a label read "5min" while Value returns 300000.
QComboBox *MakeList(QWidget *parent, int id, const QStringList &items, const QList<int> &values)
{
    auto *list = new QComboBox(parent);
    SetDlgCtrlID(list, id);
    for (int i = 0; i < items.size(); ++i)
        list->addItem(items[i], values[i]);
    return list;
}

QLabel *MakeLabel(QWidget *parent, int id)
{
    auto *label = new QLabel(parent);
    SetDlgCtrlID(label, id);
    return label;
}

// The labels carry the unit because OnInitDialog searches for the number followed by "ms". The
// value lists below must keep the same order.
const QStringList kTimeOuts{"1000ms", "1500ms", "2000ms", "5000ms"};
const QList<int> kTimeOutValues{1000, 1500, 2000, 5000};
const QStringList kRetries{"3", "5", "7", "9"};
const QList<int> kRetryValues{3, 5, 7, 9};

// With nothing selected, the data is an invalid variant and the result is 0.
int Value(const QComboBox *list)
{
    return list->currentData().toInt();
}

} // namespace

void SelectByPrefix(QComboBox *list, const QString &text)
{
    const int n = list->count();
    for (int k = 1; k <= n; ++k) {
        // The remainder moves item 0 to the end: with four items the order is 1, 2, 3, 0. An empty
        // list never enters the loop, so there is no division by zero.
        const int i = k % n;
        if (list->itemText(i).startsWith(text, Qt::CaseInsensitive)) {
            list->setCurrentIndex(i);
            return;
        }
    }
    if (n > 0)
        list->setCurrentIndex(0);
}

// m_pMachineList points at the live project list, so OnOK sees the drives present at that moment.
// The caller may point it at another list before OK.
CDlgSet::CDlgSet(QWidget *parent) : QDialog(parent), m_pMachineList(&g_ProjectManage.m_MachineList)
{
    m_pComTimeOut = MakeList(this, IDC_COM_TIMEOUT, kTimeOuts, kTimeOutValues);
    m_pComRetry = MakeList(this, IDC_COM_RETRY, kRetries, kRetryValues);
    m_pEthTimeOut = MakeList(this, IDC_ETH_TIMEOUT, kTimeOuts, kTimeOutValues);
    m_pEthRetry = MakeList(this, IDC_ETH_RETRY, kRetries, kRetryValues);
    // These values are milliseconds, so 5min is 300000.
    m_pRetryTime = MakeList(this, IDC_RETRY_TIME, {"1min", "5min", "10min", "30min"},
                            {60000, 300000, 600000, 1800000});
    // Unlike the lists above, these values are seconds.
    m_pFunCodeTime = MakeList(this, IDC_FUNCODE_TIME, {"5s", "15s", "30s", "60s"}, {5, 15, 30, 60});
    m_pReconnect = new QCheckBox(this);
    SetDlgCtrlID(m_pReconnect, IDC_RECONNECT);
    m_pFunCodeOn = new QCheckBox(this);
    SetDlgCtrlID(m_pFunCodeOn, IDC_FUNCODE_ON);
    m_pSaveTime = new QLineEdit(this);
    SetDlgCtrlID(m_pSaveTime, IDC_SAVE_TIME);
    m_pLabel1204 = MakeLabel(this, 1204);
    auto *defaults = new QPushButton(this);
    SetDlgCtrlID(defaults, IDC_DEFAULTS);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    SetDlgCtrlID(ok, IDOK);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetDlgCtrlID(cancel, IDCANCEL);

    // Controls made with the dialog as parent become children of a box once they are added to that
    // box's layout.
    auto group = [this](int id) {
        auto *box = new QGroupBox(this);
        SetDlgCtrlID(box, id);
        return box;
    };
    auto *serial = group(1181);
    auto *serialGrid = new QGridLayout(serial);
    serialGrid->addWidget(MakeLabel(serial, 1196), 0, 0);
    serialGrid->addWidget(m_pComTimeOut, 0, 1);
    serialGrid->addWidget(MakeLabel(serial, 1198), 1, 0);
    serialGrid->addWidget(m_pComRetry, 1, 1);
    auto *eth = group(1195);
    auto *ethGrid = new QGridLayout(eth);
    ethGrid->addWidget(MakeLabel(eth, 1197), 0, 0);
    ethGrid->addWidget(m_pEthTimeOut, 0, 1);
    ethGrid->addWidget(MakeLabel(eth, 1199), 1, 0);
    ethGrid->addWidget(m_pEthRetry, 1, 1);
    auto *offline = group(1200);
    auto *offGrid = new QGridLayout(offline);
    offGrid->addWidget(m_pReconnect, 0, 0, 1, 2);
    offGrid->addWidget(MakeLabel(offline, 1201), 1, 0);
    offGrid->addWidget(m_pRetryTime, 1, 1);
    auto *record = group(1202);
    auto *recordRow = new QHBoxLayout(record);
    recordRow->addWidget(MakeLabel(record, 1203));
    recordRow->addWidget(m_pSaveTime);
    recordRow->addWidget(new QLabel(QStringLiteral("s"), record));
    auto *funCode = group(1236);
    auto *funGrid = new QGridLayout(funCode);
    funGrid->addWidget(m_pFunCodeOn, 0, 0, 1, 2);
    funGrid->addWidget(m_pLabel1204, 1, 0);
    funGrid->addWidget(m_pFunCodeTime, 1, 1);

    auto *main = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    top->addWidget(serial);
    top->addWidget(eth);
    main->addLayout(top);
    main->addWidget(offline);
    main->addWidget(record);
    main->addWidget(funCode);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(defaults);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    main->addLayout(buttons);

    connect(ok, &QPushButton::clicked, this, &CDlgSet::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CDlgSet::reject);
    // The clicked signal comes from the user and not from setChecked, so code that sets this box
    // must also enable or disable m_pRetryTime itself.
    connect(m_pReconnect, &QCheckBox::clicked, this, &CDlgSet::OnReconnectClicked);
    connect(defaults, &QPushButton::clicked, this, &CDlgSet::OnRestoreDefaults);
    // This comes last because it looks up controls by their IDs. The settings shown are therefore
    // those at construction, not at DoModal.
    OnInitDialog();
}

CDlgSet::~CDlgSet() = default;

int CDlgSet::DoModal()
{
    return exec();
}

// Ends with IDCANCEL, so that callers can compare DoModal's result with the ID constants and need
// not know QDialog's own code.
void CDlgSet::reject()
{
    done(IDCANCEL);
}

void CDlgSet::OnInitDialog()
{
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);
    m_nSaveTime = g_SaveTime;
    // A stored value without an item, such as 3000, gives "3000ms", matches nothing and shows the
    // first item, 1000ms.
    SelectByPrefix(m_pComTimeOut, QStringLiteral("%1ms").arg(g_ComTimeOut.load()));
    SelectByPrefix(m_pEthTimeOut, QStringLiteral("%1ms").arg(g_EthTimeOut.load()));
    SelectByPrefix(m_pComRetry, QString::number(g_ComRetry.load()));
    SelectByPrefix(m_pEthRetry, QString::number(g_EthRetry.load()));
    // Milliseconds become whole minutes: 300000 / 60000 gives "5min". The unit in the text keeps
    // "1min" from matching "10min".
    SelectByPrefix(m_pRetryTime, QStringLiteral("%1min").arg(g_RetryTime.load() / 60000));
    m_pReconnect->setChecked(g_RetryConnect);
    m_pRetryTime->setEnabled(g_RetryConnect);
    // 0 means off; the list then shows the usual 15 s for when it is turned on.
    const int stored = g_FunCodeTime;
    // A negative value also means off but remembers the interval: -30 leaves the box unchecked and
    // selects 30s.
    const int v = stored == 0 ? 15 : stored;
    m_pFunCodeOn->setChecked(stored > 0);
    SelectByPrefix(m_pFunCodeTime, QStringLiteral("%1s").arg(std::abs(v)));

    const auto text = [this](int id, const char *key) {
        SetWindowText(GetDlgItem(this, id), GetLangText(QString::fromLatin1(key)));
    };
    setWindowTitle(GetLangText(QStringLiteral("IDD416_Title")));
    text(1181, "IDD416_1181");
    text(1195, "IDD416_1195");
    text(1200, "IDD416_1200");
    text(1196, "IDD416_1196");
    // Labels 1197 and 1199 use the texts of 1196 and 1198, since the serial and Ethernet groups
    // have the same two captions.
    text(1197, "IDD416_1196");
    text(1198, "IDD416_1198");
    text(1199, "IDD416_1198");
    text(1138, "IDD416_1138");
    text(1201, "IDD416_1201");
    // From here the number in the key can differ from the control ID, so a key cannot be derived
    // from the ID.
    text(1225, "IDD416_1121");
    text(1202, "IDD416_1122");
    text(1203, "IDD416_1123");
    text(IDOK, "IDD416_1");
    text(IDCANCEL, "IDD416_2");
    text(1236, "IDS_CDlgSet_str2");
    text(1204, "IDS_CDlgSet_str3");
    text(1139, "IDS_CDlgSet_str4");
    m_pSaveTime->setText(QString::number(m_nSaveTime));
}

// Takes the lists and check boxes in one snapshot. The record interval is absent because it is
// free text that OnOK must parse first, and funCodeTime is still without the sign that marks it as
// off.
CDlgSet::tagShown CDlgSet::CurrentChoice() const
{
    tagShown s;
    s.comTimeOut = Value(m_pComTimeOut);
    s.comRetry = Value(m_pComRetry);
    s.ethTimeOut = Value(m_pEthTimeOut);
    s.ethRetry = Value(m_pEthRetry);
    s.retryTime = Value(m_pRetryTime);
    s.funCodeTime = Value(m_pFunCodeTime);
    s.reconnect = m_pReconnect->isChecked();
    s.funCodeOn = m_pFunCodeOn->isChecked();
    return s;
}

// Disabling the list does not clear it: CurrentChoice still reads its value and OK stores it.
void CDlgSet::OnReconnectClicked()
{
    m_pRetryTime->setEnabled(m_pReconnect->isChecked());
}

// Changes the controls and m_nSaveTime, not the global settings, so Cancel still discards the
// defaults.
void CDlgSet::OnRestoreDefaults()
{
    SelectByPrefix(m_pComTimeOut, QStringLiteral("1000ms"));
    SelectByPrefix(m_pRetryTime, QStringLiteral("5min"));
    m_pReconnect->setChecked(true);
    m_pRetryTime->setEnabled(true);
    SelectByPrefix(m_pEthTimeOut, QStringLiteral("1000ms"));
    SelectByPrefix(m_pComRetry, QStringLiteral("5"));
    SelectByPrefix(m_pEthRetry, QStringLiteral("5"));
    m_nSaveTime = 30;
    m_pSaveTime->setText(QStringLiteral("30"));
    SelectByPrefix(m_pFunCodeTime, QStringLiteral("15s"));
    m_pFunCodeOn->setChecked(true);
}

// Both refusals return with the dialog open. Past them, the settings are applied one after another
// and the dialog closes with IDOK even if one of them could not be written.
void CDlgSet::OnOK()
{
    // The record interval first, so a refused OK has changed nothing.
    int saveTime = 0;
    if (!ParseInt(m_pSaveTime->text(), saveTime)) {
        AfxMessageBox(GetLangText(QStringLiteral("IDS_CDlgSet_str5")), MB_OK, this);
        return;
    }
    if (saveTime < SETTING_SAVE_TIME_MIN || saveTime > SETTING_SAVE_TIME_MAX) {
        AfxMessageBox(GetLangText(QStringLiteral("IDS_CDlgSet_str1")), MB_OK, this);
        return;
    }
    m_nSaveTime = saveTime;

    // Every value the dialog shows is applied, so a stored value that no item
    // matches becomes the item shown; the setters write only what changed.
    const tagShown now = CurrentChoice();
    // The &= operator on bool does not short-circuit, so a failed write does not keep the later
    // setters from running.
    bool written = true;
    written &= SetComTimeOut(now.comTimeOut);
    written &= SetEthTimeOut(now.ethTimeOut);
    written &= SetComRetry(now.comRetry);
    written &= SetEthRetry(now.ethRetry);
    written &= SetRetryConnect(now.reconnect);
    written &= SetRetryTime(now.retryTime);

    // A running capture restores these at its end: it must restore the new ones.
    if (g_pFormviewOsciView) {
        g_pFormviewOsciView->m_Capture.m_nSavedEthTimeOut = now.ethTimeOut;
        g_pFormviewOsciView->m_Capture.m_nSavedEthRetry = now.ethRetry;
    }

    // The sign carries the check box: 15 s switched off is passed as -15, which OnInitDialog later
    // shows as unchecked with 15s selected.
    const int funCodeTime = now.funCodeOn ? now.funCodeTime : -now.funCodeTime;
    // Compared before SetFunCodeTime is called, while g_FunCodeTime still holds the old value.
    m_bFunCodeTimeChanged = funCodeTime != g_FunCodeTime;
    written &= SetFunCodeTime(funCodeTime);

    // The interval is in seconds and the drives take milliseconds, so 30 becomes 30000. They
    // receive it even when it has not changed.
    if (m_pMachineList) {
        for (CMachine *machine : *m_pMachineList)
            if (machine)
                machine->SetRecordPeriod(m_nSaveTime * 1000);
    }
    // This setting is compared and stored here by hand, so an unchanged interval causes no write.
    // g_SaveTime keeps the new value even if the write fails.
    if (m_nSaveTime != g_SaveTime) {
        g_SaveTime = m_nSaveTime;
        written &= WriteSetting(QStringLiteral("SAVE-TIME"), QString::number(m_nSaveTime));
    }
    // One message covers all failed writes.
    if (!written)
        ReportSettingWriteFailure(this);
    done(IDOK);
}
