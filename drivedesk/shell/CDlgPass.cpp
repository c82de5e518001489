/*
 * Collects a password made of digits and hands it back in m_strPassword. OnOK does not judge the
 * entry; that is left to the caller after IDOK.
 */
#include "CDlgPass.h"

#include "DialogControls.h"
#include "LanguageText.h"
#include "LoginPassword.h"
#include "PasswordForm.h"

#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

CDlgPass::CDlgPass(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Enter Password"));
    const tagPasswordForm form = BuildPasswordForm(this, {{1194, QStringLiteral("Password:"), 1129}}, QStringLiteral("OK"));
    m_pEdit = form.edits[0];
    // The pattern also matches an empty text, so the field can be cleared and confirmed empty. The
    // edit owns the validator and deletes it.
    m_pEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_pEdit));

    connect(form.pOK, &QPushButton::clicked, this, &CDlgPass::OnOK);
    connect(form.pCancel, &QPushButton::clicked, this, &CDlgPass::reject);
    OnInitDialog();
}

void CDlgPass::OnInitDialog()
{
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);
    // Set again from fixed keys, so a missing key shows as such.
    setWindowTitle(GetLangText(QStringLiteral("IDD413_Title")));
    // 1194 is the label id given to BuildPasswordForm in the constructor; the two must stay the
    // same.
    SetWindowText(GetDlgItem(this, 1194), GetLangText(QStringLiteral("IDD413_1194")));
    SetWindowText(GetDlgItem(this, IDOK), GetLangText(QStringLiteral("IDD413_1")));
    SetWindowText(GetDlgItem(this, IDCANCEL), GetLangText(QStringLiteral("IDD413_2")));
    m_pEdit->setFocus();
}

void CDlgPass::OnOK()
{
    // Copied only on OK, so a cancelled dialog leaves the member unchanged.
    m_strPassword = m_pEdit->text();
    done(IDOK);
}

void CDlgPass::reject()
{
    done(IDCANCEL);
}
