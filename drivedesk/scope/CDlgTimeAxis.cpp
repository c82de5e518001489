/*
 * Lets the user type the chart's time span and accepts it when it lies within the limits. Each
 * exec loads m_fValue into the edit field, OnChangeSpan watches the decimals while the user types,
 * and OnOK checks the range and writes the number back. A refused or cancelled entry leaves
 * m_fValue as the caller set it.
 */
#include "CDlgTimeAxis.h"

#include "DialogControls.h"
#include "LanguageText.h"
#include "MessageBox.h"
#include "TextFormat.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <cstdlib>

namespace {

// The built-in texts of the layout, where the language file has none.
void SetKeyText(QWidget *control, const char *key)
{
    // An empty text from the language file must not replace the one already on the control.
    const QString text = GetLangText(QString::fromLatin1(key));
    if (!text.isEmpty())
        SetWindowText(control, text);
}

} // namespace

CDlgTimeAxis::CDlgTimeAxis(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Time Axis"));
    auto *layout = new QGridLayout(this);
    m_pEdit = new QLineEdit(this);
    SetDlgCtrlID(m_pEdit, IDC_SPAN);
    auto *unit = new QLabel(QStringLiteral("s"), this);
    SetDlgCtrlID(unit, IDC_UNIT);
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    SetDlgCtrlID(ok, IDOK);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    SetDlgCtrlID(cancel, IDCANCEL);
    layout->addWidget(m_pEdit, 0, 0);
    layout->addWidget(unit, 0, 1);
    layout->addWidget(ok, 1, 0);
    layout->addWidget(cancel, 1, 1);
    // The textEdited signal reports the user's changes only, so the setText calls in this class do
    // not trigger OnChangeSpan again.
    connect(m_pEdit, &QLineEdit::textEdited, this, &CDlgTimeAxis::OnChangeSpan);
    connect(ok, &QPushButton::clicked, this, &CDlgTimeAxis::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

int CDlgTimeAxis::exec()
{
    // Filling the field here and not in the constructor lets the caller set m_fValue after
    // creating the dialog, and run the same dialog again.
    OnInitDialog();
    return QDialog::exec();
}

void CDlgTimeAxis::OnInitDialog()
{
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);
    m_pEdit->setText(QString::asprintf("%.2f", double(m_fValue)));
    m_pEdit->setFocus();
    SetKeyText(this, "IDD330_Title");
    SetKeyText(GetDlgItem(this, IDC_UNIT), "IDD330_1185");
    SetKeyText(GetDlgItem(this, IDOK), "IDD330_1");
    SetKeyText(GetDlgItem(this, IDCANCEL), "IDD330_2");
}

void CDlgTimeAxis::OnChangeSpan()
{
    const QString text = m_pEdit->text();
    const qsizetype dot = text.indexOf(u'.');
    // Counts the characters after the first dot: "1.25" has 4 - 1 - 1 = 2 and passes, "1.255" has
    // 3 and is cut back to "1.25" after the message.
    if (dot < 0 || text.size() - dot - 1 <= 2)
        return;
    AfxMessageBox(GetLangText(QStringLiteral("IDS_CDlgTimeAxis_str3")), MB_OK, this);
    m_pEdit->setText(text.left(text.size() - 1));
    m_pEdit->setCursorPosition(int(m_pEdit->text().size()));
}

void CDlgTimeAxis::OnOK()
{
    // As atof: the leading number of the text, 0 when there is none.
    const QByteArray text = m_pEdit->text().toLatin1();
    const float value = float(std::strtod(text.constData(), nullptr));
    // This also catches text without a leading number, which strtod turns into 0.
    if (value <= 0.0f) {
        AfxMessageBox(GetLangText(QStringLiteral("IDS_CDlgTimeAxis_str1")), MB_OK, this);
        return;
    }
    // The limit itself is allowed: 600 passes, 600.5 is refused.
    if (value > MAX_SECONDS) {
        AfxMessageBox(FormatText(GetLangText(QStringLiteral("IDS_CDlgTimeAxis_str2")), int(MAX_SECONDS)), MB_OK, this);
        return;
    }
    m_fValue = value;
    accept();
}
