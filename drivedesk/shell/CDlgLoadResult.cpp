/*
 * Lists the failed tables in m_Results and asks whether to go on. The caller fills m_Results
 * before DoModal or the first show, because OnInitDialog copies it into rows once and later
 * changes do not reach the list. LayoutList places the list, label and buttons after that setup
 * and again at each resize. The buttons end the dialog with Qt's codes, which DoModal turns into
 * IDOK or IDCANCEL.
 */
#include "CDlgLoadResult.h"

#include "CReadExcelConfigure.h"
#include "CTreeListCtrl.h"
#include "DialogControls.h"
#include "DialogList.h"
#include "LanguageText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Free space under the list for the label and the buttons.
constexpr int kBottomSpace = 30;
// Used to reserve room for the two buttons when the label and the dialog width are worked out.
constexpr int kButtonWidth = 90;
constexpr DWORD kListStyle = TL_WS_CHILD | TL_WS_VISIBLE | TL_WS_BORDER | 0x1007;
constexpr COLORREF kBackground = RGB(220, 235, 255);

} // namespace

CDlgLoadResult::CDlgLoadResult(QWidget *parent) : QDialog(parent)
{
    resize(640, 300);
    m_pLabel = new QLabel(this);
    SetDlgCtrlID(m_pLabel, IDC_LABEL);
    m_pContinue = new QPushButton(this);
    SetDlgCtrlID(m_pContinue, IDC_CONTINUE);
    m_pExit = new QPushButton(this);
    SetDlgCtrlID(m_pExit, IDC_EXIT);
    m_pContinue->setDefault(true);
    connect(m_pContinue, &QPushButton::clicked, this, &QDialog::accept);
    connect(m_pExit, &QPushButton::clicked, this, &QDialog::reject);
}

// Defined here because the unique_ptr needs the complete CTreeListCtrl to delete it, and the
// header only declares that class.
CDlgLoadResult::~CDlgLoadResult() = default;

int CDlgLoadResult::DoModal()
{
    if (!m_bInitialised)
        OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDlgLoadResult::OnInitDialog()
{
    // Set before the work starts, so DoModal and the showEvent it leads to fill the list only
    // once.
    m_bInitialised = true;
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);
    m_pList = CreateDialogList(this, kListStyle, kBottomSpace, nullptr, IDC_LIST, QStringLiteral("IDS_CDownloadDlg_str2"),
                               {{QStringLiteral("IDS_CDlgLoadResult_str1"), 2},
                                {QStringLiteral("IDS_CDlgLoadResult_str2"), 2},
                                {QStringLiteral("IDS_CDlgLoadResult_str3"), 2}});

    for (size_t i = 0; i < m_Results.size(); ++i) {
        // Rows are numbered from 1 for the reader while m_Results counts from 0. The first cell
        // creates the row and the others are set on it.
        const QStringList cells = LoadResultRowTexts(static_cast<int>(i) + 1, m_Results[i]);
        HTREEITEM item = m_pList->InsertItem(cells.value(0));
        for (int column = 1; column < cells.size(); ++column)
            m_pList->SetItemText(item, column, cells[column]);
    }
    for (int slot = 0; slot < 3; ++slot)
        m_pList->SetBkColor(slot, kBackground);

    setWindowTitle(GetLangText(QStringLiteral("IDS_CDlgLoadResult_str4")));
    m_pLabel->setText(GetLangText(QStringLiteral("IDS_CDlgLoadResult_str5")));
    m_pContinue->setText(GetLangText(QStringLiteral("IDS_CDlgLoadResult_str6")));
    m_pExit->setText(GetLangText(QStringLiteral("IDS_CDlgLoadResult_str7")));
    // The dialog widens until the question beside the buttons is whole.
    const int needed = m_pLabel->sizeHint().width() + 24 + 2 * kButtonWidth;
    // A label 500 wide needs 500 + 24 + 180 = 704, so the dialog grows from 640; one of 400 needs
    // 604 and the width stays.
    if (width() < needed)
        resize(needed, height());
    LayoutList();
}

void CDlgLoadResult::LayoutList()
{
    LayoutDialogList(this, m_pList.get(), kBottomSpace, 3, m_pContinue, m_pExit);
    // At width 640 the label gets 640 - 24 - 180 = 436. Below 204 the result would be negative, so
    // it is held at 0.
    m_pLabel->setGeometry(6, height() - kBottomSpace + 3, qMax(0, width() - 24 - 2 * kButtonWidth), kBottomSpace - 6);
}

void CDlgLoadResult::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    LayoutList();
}

void CDlgLoadResult::showEvent(QShowEvent *event)
{
    // Covers a dialog shown without DoModal; the rows and texts are in place before the base class
    // handles the event.
    if (!m_bInitialised)
        OnInitDialog();
    QDialog::showEvent(event);
}
