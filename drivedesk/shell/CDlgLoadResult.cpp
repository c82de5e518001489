#include "CDlgLoadResult.h"

#include "CReadExcelConfigure.h"
#include "CTreeListCtrl.h"
#include "DialogControls.h"
#include "LanguageText.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Free space under the list for the label and the buttons.
constexpr int kBottomSpace = 30;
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

CDlgLoadResult::~CDlgLoadResult() = default;

int CDlgLoadResult::DoModal()
{
    if (!m_bInitialised)
        OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDlgLoadResult::OnInitDialog()
{
    m_bInitialised = true;
    ApplyDialogTexts(this, IDD);
    RegisterTreeListClass();
    m_pList = std::make_unique<CTreeListCtrl>();
    m_pList->Create(kListStyle, QRect(1, 1, width() - 2, height() - 1 - kBottomSpace), this, nullptr, IDC_LIST);
    m_pList->InsertColumn(0, GetLangText(QStringLiteral("IDS_CDownloadDlg_str2")), 80, 2);
    m_pList->InsertColumn(1, GetLangText(QStringLiteral("IDS_CDlgLoadResult_str1")), -1, 2);
    m_pList->InsertColumn(2, GetLangText(QStringLiteral("IDS_CDlgLoadResult_str2")), -1, 2);
    m_pList->InsertColumn(3, GetLangText(QStringLiteral("IDS_CDlgLoadResult_str3")), -1, 2);
    m_pList->SetExtendedStyle(0, 0xF0000);
    m_pList->SetUserDataSize(256);

    for (size_t i = 0; i < m_Results.size(); ++i) {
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
    LayoutList();
}

void CDlgLoadResult::LayoutList()
{
    const int w = width();
    const int h = height();
    if (m_pList)
        m_pList->MoveWindow(QRect(1, 1, w - 2, h - 1 - kBottomSpace));
    const int buttonWidth = 90;
    const int buttonHeight = kBottomSpace - 6;
    const int y = h - kBottomSpace + 3;
    m_pExit->setGeometry(w - 6 - buttonWidth, y, buttonWidth, buttonHeight);
    m_pContinue->setGeometry(w - 12 - 2 * buttonWidth, y, buttonWidth, buttonHeight);
    m_pLabel->setGeometry(6, y, qMax(0, w - 24 - 2 * buttonWidth), buttonHeight);
}

void CDlgLoadResult::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    LayoutList();
}

void CDlgLoadResult::showEvent(QShowEvent *event)
{
    if (!m_bInitialised)
        OnInitDialog();
    QDialog::showEvent(event);
}
