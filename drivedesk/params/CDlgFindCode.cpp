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
    auto *label = new QLabel(QStringLiteral("查找内容:"), this);
    SetDlgCtrlID(label, IDC_LABEL);
    label->setGeometry(12, 16, 90, 24);
    m_editKeyword = new QLineEdit(keyword, this);
    SetDlgCtrlID(m_editKeyword, IDC_KEYWORD);
    m_editKeyword->setGeometry(104, 14, 190, 26);
    auto *direction = new QGroupBox(QStringLiteral("方向"), this);
    SetDlgCtrlID(direction, IDC_DIRECTION);
    direction->setGeometry(104, 50, 190, 64);
    m_radioUp = new QRadioButton(QStringLiteral("向上"), direction);
    SetDlgCtrlID(m_radioUp, IDC_UP);
    m_radioUp->setGeometry(10, 26, 80, 26);
    m_radioDown = new QRadioButton(QStringLiteral("向下"), direction);
    SetDlgCtrlID(m_radioDown, IDC_DOWN);
    m_radioDown->setGeometry(96, 26, 80, 26);
    auto *find = new QPushButton(QStringLiteral("查找下一个"), this);
    SetDlgCtrlID(find, IDC_FIND);
    find->setDefault(true);
    find->setGeometry(306, 12, 102, 30);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    SetDlgCtrlID(cancel, IDCANCEL);
    cancel->setAutoDefault(false);
    cancel->setGeometry(306, 50, 102, 30);
    connect(find, &QPushButton::clicked, this, &CDlgFindCode::OnFindNext);
    connect(cancel, &QPushButton::clicked, this, &CDlgFindCode::reject);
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
        if (m_SelectParamNode)
            m_SelectParamNode();
        // A group page gives way to the tree; the change log stays.
        if (g_pAllParaTabPane && qobject_cast<CFormViewMould *>(g_pAllParaTabPane->currentWidget()))
            ShowParamTreeTab();
        g_pFormviewParaEdit->FindCode(m_strKeyword, IsSearchUp());
    }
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
    deleteLater();
}
