#include "CDlgPass.h"

#include "DialogControls.h"
#include "LanguageText.h"
#include "LoginPassword.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

CDlgPass::CDlgPass(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Enter Password"));
    auto *label = new QLabel(QStringLiteral("Password:"), this);
    SetDlgCtrlID(label, 1194);
    m_pEdit = new QLineEdit(this);
    SetDlgCtrlID(m_pEdit, 1129);
    m_pEdit->setEchoMode(QLineEdit::Password);
    m_pEdit->setMaxLength(LOGIN_PASSWORD_MAX_CHARS);
    m_pEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_pEdit));
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    SetDlgCtrlID(ok, IDOK);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetDlgCtrlID(cancel, IDCANCEL);

    auto *grid = new QGridLayout(this);
    grid->addWidget(label, 0, 0);
    grid->addWidget(m_pEdit, 0, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 1, 0, 1, 2);

    connect(ok, &QPushButton::clicked, this, &CDlgPass::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CDlgPass::reject);
    OnInitDialog();
}

void CDlgPass::OnInitDialog()
{
    ApplyDialogTexts(this, IDD);
    // Set again from fixed keys, so a missing key shows as such.
    setWindowTitle(GetLangText(QStringLiteral("IDD413_Title")));
    SetWindowText(GetDlgItem(this, 1194), GetLangText(QStringLiteral("IDD413_1194")));
    SetWindowText(GetDlgItem(this, IDOK), GetLangText(QStringLiteral("IDD413_1")));
    SetWindowText(GetDlgItem(this, IDCANCEL), GetLangText(QStringLiteral("IDD413_2")));
    m_pEdit->setFocus();
}

void CDlgPass::OnOK()
{
    m_strPassword = m_pEdit->text();
    done(IDOK);
}

void CDlgPass::reject()
{
    done(IDCANCEL);
}
