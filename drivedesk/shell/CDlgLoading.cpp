#include "CDlgLoading.h"

#include "DialogControls.h"
#include "LanguageText.h"
#include "LoginPassword.h"
#include "MessageBox.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CDlgLoading::CDlgLoading(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Log In"));
    auto *label = new QLabel(QStringLiteral("Password:"), this);
    SetDlgCtrlID(label, 1229);
    m_pEdit = new QLineEdit(this);
    SetDlgCtrlID(m_pEdit, 1129);
    m_pEdit->setEchoMode(QLineEdit::Password);
    m_pEdit->setMaxLength(LOGIN_PASSWORD_MAX_CHARS);
    auto *ok = new QPushButton(QStringLiteral("Log In"), this);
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

    connect(ok, &QPushButton::clicked, this, &CDlgLoading::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CDlgLoading::reject);
    OnInitDialog();
}

void CDlgLoading::OnInitDialog()
{
    ApplyDialogTexts(this, IDD);
    m_pEdit->setFocus();
}

void CDlgLoading::OnOK()
{
    m_strPassword = m_pEdit->text();
    if (m_strPassword.isEmpty()) {
        AfxMessageBox(GetLangText(QStringLiteral("IDS_CDlgLoading_str1")), MB_OK, this);
        return;
    }
    // With no password set there is nothing to guard: nobody is locked out.
    if (IsLoginPasswordSet() && !CheckLoginPassword(m_strPassword)) {
        AfxMessageBox(GetLangText(QStringLiteral("IDS_CDlgLoading_str2")), MB_OK, this);
        return;
    }
    g_bLoggedIn = true;
    done(IDOK);
}

void CDlgLoading::reject()
{
    done(IDCANCEL);
}
