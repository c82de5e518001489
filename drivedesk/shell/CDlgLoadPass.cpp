/*
 * Asks for the old password once and the new one twice, then stores the new one. OnOK checks the
 * old password, the match of the new ones and the write, in that order. The first failure shows a
 * message and leaves the dialog open with its entries for another try.
 */
#include "CDlgLoadPass.h"

#include "DialogControls.h"
#include "LanguageText.h"
#include "LoginPassword.h"
#include "MessageBox.h"
#include "PasswordForm.h"
#include "Settings.h"
#include "SettingWriteFailure.h"

#include <QLineEdit>
#include <QPushButton>

CDlgLoadPass::CDlgLoadPass(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Set Login Password"));
    const tagPasswordForm form = BuildPasswordForm(this,
                                                   {{1226, QStringLiteral("Old password:"), 1228},
                                                    {1227, QStringLiteral("New password:"), 1130},
                                                    {1229, QStringLiteral("Confirm new password:"), 1131}},
                                                   QStringLiteral("OK"));
    // The edits come back in the order of the rows passed above, so a change of row order must be
    // repeated here.
    m_pOld = form.edits[0];
    m_pNew = form.edits[1];
    m_pConfirm = form.edits[2];

    connect(form.pOK, &QPushButton::clicked, this, &CDlgLoadPass::OnOK);
    connect(form.pCancel, &QPushButton::clicked, this, &CDlgLoadPass::reject);
    OnInitDialog();
}

void CDlgLoadPass::OnInitDialog()
{
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);
    m_pOld->setFocus();
}

void CDlgLoadPass::OnOK()
{
    // The members are filled before the checks, so after a refused attempt they hold what was
    // typed, even if the dialog is then cancelled.
    m_strOldPassword = m_pOld->text();
    m_strNewPassword = m_pNew->text();
    m_strConfirmPassword = m_pConfirm->text();
    if (!CheckLoginPassword(m_strOldPassword)) {
        AfxMessageBox(GetLangText(QStringLiteral("IDS_CDlgLoadPass_str1")), MB_OK, this);
        return;
    }
    if (m_strNewPassword != m_strConfirmPassword) {
        AfxMessageBox(GetLangText(QStringLiteral("IDS_CDlgLoadPass_str2")), MB_OK, this);
        return;
    }
    if (!WriteLoginPassword(m_strNewPassword)) {
        ReportSettingWriteFailure(this);
        return;
    }
    done(IDOK);
}

void CDlgLoadPass::reject()
{
    // Escape and the window's close button also arrive here, so they end with IDCANCEL instead of
    // Qt's own Rejected, which is 0.
    done(IDCANCEL);
}
