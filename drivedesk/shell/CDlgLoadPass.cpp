#include "CDlgLoadPass.h"

#include "DialogControls.h"
#include "LanguageText.h"
#include "LoginPassword.h"
#include "MessageBox.h"
#include "Settings.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

QLineEdit *PasswordEdit(QWidget *parent, int id)
{
    auto *edit = new QLineEdit(parent);
    SetDlgCtrlID(edit, id);
    edit->setEchoMode(QLineEdit::Password);
    edit->setMaxLength(LOGIN_PASSWORD_MAX_CHARS);
    return edit;
}

QLabel *Label(QWidget *parent, int id, const QString &text)
{
    auto *label = new QLabel(text, parent);
    SetDlgCtrlID(label, id);
    return label;
}

} // namespace

CDlgLoadPass::CDlgLoadPass(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Set Login Password"));
    m_pOld = PasswordEdit(this, 1228);
    m_pNew = PasswordEdit(this, 1130);
    m_pConfirm = PasswordEdit(this, 1131);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    SetDlgCtrlID(ok, IDOK);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetDlgCtrlID(cancel, IDCANCEL);

    auto *grid = new QGridLayout(this);
    grid->addWidget(Label(this, 1226, QStringLiteral("Old password:")), 0, 0);
    grid->addWidget(m_pOld, 0, 1);
    grid->addWidget(Label(this, 1227, QStringLiteral("New password:")), 1, 0);
    grid->addWidget(m_pNew, 1, 1);
    grid->addWidget(Label(this, 1229, QStringLiteral("Confirm new password:")), 2, 0);
    grid->addWidget(m_pConfirm, 2, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    grid->addLayout(buttons, 3, 0, 1, 2);

    connect(ok, &QPushButton::clicked, this, &CDlgLoadPass::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CDlgLoadPass::reject);
    OnInitDialog();
}

void CDlgLoadPass::OnInitDialog()
{
    ApplyDialogTexts(this, IDD);
    m_pOld->setFocus();
}

void CDlgLoadPass::OnOK()
{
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
    done(IDCANCEL);
}
