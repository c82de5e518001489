/*
 * Lets the user enter a value as decimal text and, in hexadecimal mode, also as hexadecimal text
 * or through 16 bit buttons. The constructor lays out the controls, and the first DoModal runs
 * OnInitDialog, which sets texts, validators and enabled states. In hexadecimal mode each edit
 * goes through ShowValue, which stores the word in m_nValue and refreshes the other views. OnOK
 * reads the decimal field rather than m_nValue, so that text is what the caller gets.
 */
#include "CDlgSetHex.h"

#include "CValueEntryValidator.h"
#include "DialogControls.h"
#include "LanguageText.h"
#include "MessageBox.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {

constexpr int kBitPitch = 32;
constexpr int kBitsLeft = 120;

QLabel *Label(QWidget *parent, int id, const QString &text, const QRect &rect)
{
    return PlaceDlgControl<QLabel>(parent, id, rect, text);
}

} // namespace

CDlgSetHex::CDlgSetHex(QWidget *parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("多进制编辑"));
    setFixedSize(kBitsLeft + BIT_COUNT * kBitPitch + 16, 176);
    auto *group = new QGroupBox(this);
    SetDlgCtrlID(group, IDC_GROUP);
    group->setGeometry(8, 4, width() - 16, 124);
    Label(this, IDC_LABEL_BITS, QStringLiteral("二进制值:"), QRect(16, 44, kBitsLeft - 20, 24));
    for (int k = 0; k < BIT_COUNT; ++k) {
        // Bit 15 is leftmost, as in a written binary number: it lands at x = 120 + 0 * 32 = 120,
        // and bit 0 at 120 + 15 * 32 = 600.
        const int x = kBitsLeft + (BIT_COUNT - 1 - k) * kBitPitch;
        Label(this, 0, QString::number(k), QRect(x, 22, kBitPitch - 4, 18))->setAlignment(Qt::AlignCenter);
        auto *bit = new QPushButton(QStringLiteral("0"), this);
        SetDlgCtrlID(bit, BitControlId(k));
        bit->setGeometry(x, 42, kBitPitch - 4, 26);
        connect(bit, &QPushButton::clicked, this, [this, k] { ToggleBit(k); });
        m_pBits[k] = bit;
    }
    Label(this, IDC_LABEL_DEC, QStringLiteral("十进制值:"), QRect(16, 88, 90, 24));
    m_editDec = new QLineEdit(this);
    SetDlgCtrlID(m_editDec, IDC_DEC);
    m_editDec->setGeometry(110, 86, 150, 26);
    Label(this, IDC_LABEL_HEX, QStringLiteral("十六进制值: 0X"), QRect(280, 88, 130, 24));
    m_editHex = new QLineEdit(this);
    SetDlgCtrlID(m_editHex, IDC_HEX);
    m_editHex->setGeometry(414, 86, 120, 26);
    // textEdited fires for typing only, not for setText, so ShowValue can fill one field from the
    // other without the two handlers calling each other in a loop.
    connect(m_editDec, &QLineEdit::textEdited, this, &CDlgSetHex::OnDecChange);
    connect(m_editHex, &QLineEdit::textEdited, this, &CDlgSetHex::OnHexChange);

    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    SetDlgCtrlID(ok, IDOK);
    ok->setDefault(true);
    ok->setGeometry(width() - 196, 138, 90, 30);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    SetDlgCtrlID(cancel, IDCANCEL);
    cancel->setGeometry(width() - 98, 138, 90, 30);
    connect(ok, &QPushButton::clicked, this, &CDlgSetHex::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CDlgSetHex::reject);
}

CDlgSetHex::~CDlgSetHex() = default;

int CDlgSetHex::DoModal()
{
    // Initialisation runs once per object, so m_nDisplayType must be set before the first DoModal.
    // The limits are read only when OK is pressed.
    if (!m_bInitialised)
        OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDlgSetHex::OnInitDialog()
{
    m_bInitialised = true;
    // The language texts replace the captions set in the constructor, which stay as the fallback
    // for the group box when its key is not found.
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);
    // The group box has a key of its own.
    const QString groupText = GetLangText(QStringLiteral("IDD426_2000"));
    if (groupText != kNotFoundText)
        SetWindowText(GetDlgItem(this, IDC_GROUP), groupText);
    // A variable shown in decimal takes a sign and a fraction; the word of
    // a hexadecimal one only 0 to 65535.
    m_editDec->setValidator(new CValueEntryValidator(
        IsHex() ? CValueEntryValidator::DecimalWord : CValueEntryValidator::DecimalNumber, m_editDec));
    m_editHex->setValidator(new CValueEntryValidator(CValueEntryValidator::HexWord, m_editHex));
    m_nValue = 0;
    ShowValue(0, true, true);
    for (QPushButton *bit : m_pBits)
        bit->setEnabled(IsHex());
    m_editHex->setEnabled(IsHex());
}

void CDlgSetHex::ShowValue(int value, bool dec, bool hex)
{
    // Only the low 16 bits are kept, so each bit button has its place in the value and the
    // hexadecimal text stays within one word.
    m_nValue = value & 0xFFFF;
    for (int k = 0; k < BIT_COUNT; ++k)
        m_pBits[k]->setText((m_nValue >> k) & 1 ? QStringLiteral("1") : QStringLiteral("0"));
    if (dec)
        m_editDec->setText(QString::number(m_nValue));
    if (hex)
        m_editHex->setText(HexWordText(m_nValue));
}

void CDlgSetHex::ToggleBit(int k)
{
    if (k < 0 || k >= BIT_COUNT)
        return;
    // XOR flips just the one bit: 5 with bit 1 toggled becomes 7. Both fields are rewritten since
    // neither is being typed in.
    ShowValue(m_nValue ^ (1 << k), true, true);
}

void CDlgSetHex::OnDecChange()
{
    // A decimal variable may hold a sign or a fraction that the 16 bits can't show, so the bits
    // and the hexadecimal field stay at 0.
    if (!IsHex())
        return;
    // The validator lets through only words; an emptied field is no value,
    // and the bits show 0 while the field stays empty.
    const std::optional<int> value = ReadDecimalWord(m_editDec->text());
    // The decimal field is left alone here; rewriting it while the user types would move the
    // cursor and change the text.
    ShowValue(value.value_or(0), false, true);
    if (!value)
        m_editHex->clear();
}

void CDlgSetHex::OnHexChange()
{
    const std::optional<int> value = ReadHexWord(m_editHex->text());
    ShowValue(value.value_or(0), true, false);
    if (!value)
        m_editDec->clear();
}

void CDlgSetHex::OnOK()
{
    const QString text = m_editDec->text();
    const std::optional<double> value = ReadEntryNumber(text);
    if (!value) {
        AfxMessageBox(GetLangText(QStringLiteral("IDS_CDlgHex_str1")), MB_OK, this);
        return;
    }
    if (!InEntryLimits(*value, m_dMin, m_dMax)) {
        AfxMessageBox(GetLangText(QStringLiteral("IDS_CDlgHex_str2")), MB_OK, this);
        return;
    }
    // The text is kept as typed, not reformatted from the number. A refused entry returns before
    // this point, which leaves the dialog open and m_strResult unchanged.
    m_strResult = text;
    accept();
}
