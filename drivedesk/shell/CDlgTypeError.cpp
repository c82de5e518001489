/*
 * Lists the project's drives with m_nIdentState 1, comparing the identification value expected for
 * the model with the one held for the drive. The rows are built once, by DoModal or by the first
 * showEvent. OnOK and OnCancel do not use the rows: they go through m_pMachineList again and move
 * each drive in state 1 to state 2 or 0.
 */
#include "CDlgTypeError.h"

#include "CMachine.h"
#include "CProjectManage.h"
#include "CTreeListCtrl.h"
#include "ConfigTables.h"
#include "DialogControls.h"
#include "DialogList.h"
#include "LanguageText.h"
#include "projstore/CConverterFile.h"

#include <QPushButton>

namespace {

constexpr int kBottomSpace = 30;
constexpr DWORD kListStyle = TL_WS_CHILD | TL_WS_VISIBLE | TL_WS_BORDER | 0x1007;
constexpr COLORREF kBackground = RGB(220, 235, 255);

// The machine must not be null. A drive without a converter file gets an empty name.
QString DriveName(const CMachine *machine)
{
    const CConverterFile *file = machine->m_pConverterFile;
    return file ? QString::fromStdString(file->GetInfo().strName) : QString();
}

} // namespace

QString FormatIdentValue(int value)
{
    // The width of 4 is only a minimum, so the mask is what limits the result to four digits:
    // 0x1A2 gives "0X 01A2" and -1 gives "0X FFFF".
    return QStringLiteral("0X %1").arg(static_cast<uint>(value) & 0xFFFFu, 4, 16, QLatin1Char('0')).toUpper();
}

CDlgTypeError::CDlgTypeError(QWidget *parent) : QDialog(parent), m_pMachineList(&g_ProjectManage.m_MachineList)
{
    resize(800, 300);
    m_pOk = new QPushButton(this);
    SetDlgCtrlID(m_pOk, IDOK);
    m_pOk->setDefault(true);
    m_pCancel = new QPushButton(this);
    SetDlgCtrlID(m_pCancel, IDCANCEL);
    connect(m_pOk, &QPushButton::clicked, this, &CDlgTypeError::OnOK);
    connect(m_pCancel, &QPushButton::clicked, this, &CDlgTypeError::OnCancel);
}

CDlgTypeError::~CDlgTypeError() = default;

int CDlgTypeError::DoModal()
{
    if (!m_bInitialised)
        OnInitDialog();
    return exec();
}

// Runs after construction, so that a list set in m_pMachineList by the caller is the one shown.
void CDlgTypeError::OnInitDialog()
{
    m_bInitialised = true;
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);
    m_pList = CreateDialogList(this, kListStyle, kBottomSpace, nullptr, IDC_LIST, QStringLiteral("IDS_CDlgTypeError_str1"),
                               {{QStringLiteral("IDS_CDlgTypeError_str2"), 2},
                                {QStringLiteral("IDS_CDlgTypeError_str3"), 2},
                                {QStringLiteral("IDS_CDlgTypeError_str4"), 2},
                                {QStringLiteral("IDS_CDlgTypeError_str5"), 2}});

    int row = 0;
    if (m_pMachineList) {
        for (CMachine *machine : *m_pMachineList) {
            if (!machine || machine->m_nIdentState != 1)
                continue;
            // The number counts the rows shown, not the drive's place in the project.
            HTREEITEM item = m_pList->InsertItem(QString::number(++row));
            m_pList->SetItemText(item, 1, DriveName(machine));
            QString model = machine->GetModelName();
            // The variant is joined to the model with an underscore, and no underscore is added
            // when it is empty.
            if (!machine->GetVariant().isEmpty())
                model += QLatin1Char('_') + machine->GetVariant();
            m_pList->SetItemText(item, 2, model);
            // A drive without a machine list item shows the expected value as 0X 0000.
            const int expected = machine->m_pMachineListItem ? machine->m_pMachineListItem->nIdentValue : 0;
            m_pList->SetItemText(item, 3, FormatIdentValue(expected));
            m_pList->SetItemText(item, 4, FormatIdentValue(machine->m_nIdentValue));
        }
    }
    for (int slot = 0; slot < 3; ++slot)
        m_pList->SetBkColor(slot, kBackground);

    setWindowTitle(GetLangText(QStringLiteral("IDS_CDlgTypeError_str8")));
    m_pOk->setText(GetLangText(QStringLiteral("IDS_CDlgTypeError_str6")));
    m_pCancel->setText(GetLangText(QStringLiteral("IDS_CDlgTypeError_str7")));
    LayoutList();
}

// Drives in other states are left as they are.
void CDlgTypeError::OnOK()
{
    if (m_pMachineList) {
        for (CMachine *machine : *m_pMachineList)
            if (machine && machine->m_nIdentState == 1)
                machine->m_nIdentState = 2;
    }
    done(IDOK);
}

void CDlgTypeError::OnCancel()
{
    if (m_pMachineList) {
        for (CMachine *machine : *m_pMachineList) {
            if (machine && machine->m_nIdentState == 1) {
                // The state is cleared first, so the drive no longer counts as undecided while
                // Disconnect runs.
                machine->m_nIdentState = 0;
                machine->Disconnect();
            }
        }
    }
    done(IDCANCEL);
}

// m_pList is null until OnInitDialog has run, and a resize can arrive before that.
void CDlgTypeError::LayoutList()
{
    LayoutDialogList(this, m_pList.get(), kBottomSpace, 3, m_pOk, m_pCancel);
}

void CDlgTypeError::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    LayoutList();
}

void CDlgTypeError::showEvent(QShowEvent *event)
{
    // Covers a dialog opened with show() instead of DoModal.
    if (!m_bInitialised)
        OnInitDialog();
    QDialog::showEvent(event);
}
