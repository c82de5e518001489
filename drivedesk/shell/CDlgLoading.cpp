/*
 * Asks for the login password and sets g_bLoggedIn when the entry is accepted. An empty or wrong
 * entry shows a message and leaves the dialog open for another try.
 */
#include "CDlgLoading.h"

#include "DialogControls.h"
#include "LanguageText.h"
#include "LoginPassword.h"
#include "MessageBox.h"
#include "PasswordForm.h"

#include <QLineEdit>
#include <QPushButton>

CDlgLoading::CDlgLoading(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Log In"));
    const tagPasswordForm form = BuildPasswordForm(this, {{1229, QStringLiteral("Password:"), 1129}}, QStringLiteral("Log In"));
    m_pEdit = form.edits[0];

    connect(form.pOK, &QPushButton::clicked, this, &CDlgLoading::OnOK);
    connect(form.pCancel, &QPushButton::clicked, this, &CDlgLoading::reject);
    OnInitDialog();
}

void CDlgLoading::OnInitDialog()
{
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);
    m_pEdit->setFocus();
}

void CDlgLoading::OnOK()
{
    m_strPassword = m_pEdit->text();
    // Tested before IsLoginPasswordSet, so an empty entry is refused even when no password is set.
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
    // Cancelling leaves g_bLoggedIn as it was, so an earlier login stays in force.
    done(IDCANCEL);
}
