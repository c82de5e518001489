/*
 * Takes a numeric password twice and sends it to the drive once both entries agree. OnOK works in
 * a fixed order: compare the texts, parse the number, find the register, queue the write. A
 * failure at any of these steps shows a message and leaves the dialog open. The write goes to
 * m_pMachine, which the caller sets beforehand.
 */
#include "CDlgSetPassWord.h"

#include "CMachine.h"

#include "DialogControls.h"
#include "LanguageText.h"
#include "MessageBox.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

namespace {

QString Text(const char *key)
{
    return GetLangText(QString::fromLatin1(key));
}

QLineEdit *PasswordEdit(QWidget *parent, int id, int y)
{
    auto *edit = PlaceDlgControl<QLineEdit>(parent, id, QRect(150, y, 180, 26));
    // A password is never shown, not even while it is typed.
    edit->setEchoMode(QLineEdit::Password);
    // Letters are kept out here, but the length is not limited; the range is left to ParseEntry.
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), edit));
    return edit;
}

} // namespace

CDlgSetPassWord::CDlgSetPassWord(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("设置密码"));
    setFixedSize(350, 140);
    PlaceDlgControl<QLabel>(this, IDC_NEW_LABEL, QRect(16, 18, 130, 24), QStringLiteral("新密码:"));
    m_editNew = PasswordEdit(this, IDC_NEW, 16);
    PlaceDlgControl<QLabel>(this, IDC_CONFIRM_LABEL, QRect(16, 56, 130, 24), QStringLiteral("确认密码:"));
    m_editConfirm = PasswordEdit(this, IDC_CONFIRM, 54);
    auto *ok = PlaceDlgControl<QPushButton>(this, IDOK, QRect(150, 98, 86, 30), QStringLiteral("确定"));
    ok->setDefault(true);
    auto *cancel = PlaceDlgControl<QPushButton>(this, IDCANCEL, QRect(244, 98, 86, 30), QStringLiteral("取消"));
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &CDlgSetPassWord::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CDlgSetPassWord::reject);
}

CDlgSetPassWord::~CDlgSetPassWord() = default;

int CDlgSetPassWord::DoModal()
{
    if (!m_bInitialised)
        OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDlgSetPassWord::OnInitDialog()
{
    m_bInitialised = true;
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);
}

std::optional<uint16_t> CDlgSetPassWord::ParseEntry(const QString &text)
{
    uint32_t v = 0;
    for (QChar c : text) {
        // The plain range test admits ASCII digits only, whereas QChar::isDigit would also take
        // those of other scripts.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        // Before this step v is at most 65535, so the result is at most 655359 and fits. 65535
        // passes, while 65536 is refused at its last digit.
        v = v * 10 + uint32_t(c.unicode() - u'0');
        // Refused before it could wrap, whatever the number of digits.
        if (v > 0xFFFFu)
            return std::nullopt;
    }
    return uint16_t(v);
}

void CDlgSetPassWord::OnOK()
{
    const QString entry = m_editNew->text();
    // The texts are compared, not the numbers, so 7 and 07 do not match.
    if (entry != m_editConfirm->text()) {
        AfxMessageBox(Text("IDS_CDlgSetPassWord_str1"), MB_OK, this);
        return;
    }
    const std::optional<uint16_t> value = ParseEntry(entry);
    // This tests for a missing value, not for zero: 0 is a valid word and is written like any
    // other.
    if (!value) {
        AfxMessageBox(Text("IDS_CDlgSetPassWord_str2"), MB_OK, this);
        return;
    }
    if (m_pMachine) {
        const int reg = m_pMachine->GetCodeAddress(PASSWORD_GROUP, PASSWORD_INDEX);
        // A write that cannot be queued is no password set: the user is told.
        if (reg < 0 || !m_pMachine->WriteValue(reg, *value)) {
            AfxMessageBox(Text("IDS_CDlgSetPassWord_str3"), MB_OK, this);
            return;
        }
    }
    accept();
}
