/*
 * Collects a keyword and a direction and hands them to the parameter tree's view, whose FindCode
 * does the searching. Before each search OnFindNext brings the parameters window and the tree's
 * tab forward, using two optional callbacks and the global view pointers. The dialog stays open
 * between searches and deletes itself on reject, so a plain pointer to it must not be used after
 * that.
 */
#include "CDlgFindCode.h"

#include "CAllParaTabPane.h"
#include "CFormViewMould.h"
#include "CFormviewParaEdit.h"

#include "DialogControls.h"
#include "LanguageText.h"

#include <QButtonGroup>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

CDlgFindCode::CDlgFindCode(const QString &keyword, QWidget *parent) : QDialog(parent), m_strKeyword(keyword)
{
    setWindowTitle(QStringLiteral("查找功能码"));
    setFixedSize(420, 130);
    PlaceDlgControl<QLabel>(this, IDC_LABEL, QRect(12, 16, 90, 24), QStringLiteral("查找内容:"));
    m_editKeyword = PlaceDlgControl<QLineEdit>(this, IDC_KEYWORD, QRect(104, 14, 190, 26), keyword);
    auto *direction =
        PlaceDlgControl<QGroupBox>(this, IDC_DIRECTION, QRect(104, 50, 190, 64), QStringLiteral("方向"));
    m_radioUp = PlaceDlgControl<QRadioButton>(direction, IDC_UP, QRect(10, 26, 80, 26), QStringLiteral("向上"));
    m_radioDown = PlaceDlgControl<QRadioButton>(direction, IDC_DOWN, QRect(96, 26, 80, 26), QStringLiteral("向下"));
    auto *find = PlaceDlgControl<QPushButton>(this, IDC_FIND, QRect(306, 12, 102, 30), QStringLiteral("查找下一个"));
    find->setDefault(true);
    auto *cancel = PlaceDlgControl<QPushButton>(this, IDCANCEL, QRect(306, 50, 102, 30), QStringLiteral("取消"));
    cancel->setAutoDefault(false);
    connect(find, &QPushButton::clicked, this, &CDlgFindCode::OnFindNext);
    connect(cancel, &QPushButton::clicked, this, &CDlgFindCode::reject);
    // No DoModal exists to do this later, and it has to follow the controls, since it checks
    // m_radioDown.
    OnInitDialog();
}

CDlgFindCode::~CDlgFindCode() = default;

void CDlgFindCode::OnInitDialog()
{
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);
    m_radioDown->setChecked(true);
}

bool CDlgFindCode::IsSearchUp() const
{
    // With neither button checked the answer is false, so down is the fallback.
    return m_radioUp->isChecked() && !m_radioDown->isChecked();
}

void CDlgFindCode::ShowParamTreeTab()
{
    if (g_pAllParaTabPane && g_pFormviewParaEdit) {
        const int tab = g_pAllParaTabPane->GetViewTab(0);
        if (tab >= 0)
            g_pAllParaTabPane->setCurrentIndex(tab);
    }
}

void CDlgFindCode::OnFindNext()
{
    m_strKeyword = m_editKeyword->text();
    if (m_ActivateParamFrame && m_ActivateParamFrame())
        ShowParamTreeTab();
    if (g_pFormviewParaEdit) {
        // Calling an empty std::function would throw, so both callbacks are tested first.
        if (m_SelectParamNode)
            m_SelectParamNode();
        // A group page gives way to the tree; the change log stays.
        if (g_pAllParaTabPane && qobject_cast<CFormViewMould *>(g_pAllParaTabPane->currentWidget()))
            ShowParamTreeTab();
        g_pFormviewParaEdit->FindCode(m_strKeyword, IsSearchUp());
    }
    // The steps above may have put the main window in front; this brings the dialog back for the
    // next press.
    raise();
    activateWindow();
}

void CDlgFindCode::accept()
{
    // Return in the keyword searches; the dialog stays.
    OnFindNext();
}

void CDlgFindCode::reject()
{
    // Cancel, Escape and the close box end it: the frame makes a new one
    // on its next find command.
    QDialog::reject();
    // The click that led here is still being delivered, so deletion waits for the event loop.
    deleteLater();
}
