/*
 * Edits one 16-bit number through sixteen bit buttons, a decimal edit and a hexadecimal edit that
 * are kept in step. m_nNewValue is the single state behind them: clicks and typed text both end in
 * ToggleBit, which flips one bit there and refreshes the views. SetInput has to come before the
 * first DoModal, because OnInitDialog fills the controls on that run and not again. The code's
 * table entry decides what can be changed and which limits OnOK applies.
 */
#include "CDlgHex.h"

#include "ParamBases.h"
#include "ParamTexts.h"

#include "ConfigTables.h"

#include "DialogControls.h"
#include "LanguageText.h"
#include "MessageBox.h"
#include "PackedCodes.h"

#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <algorithm>

namespace {

constexpr int kBitPitch = 30;
constexpr int kBitsLeft = 110;
constexpr int kGroupHeight = 130;

QString BitText(uint16_t value, int k)
{
    return (value >> k) & 1 ? QStringLiteral("1") : QStringLiteral("0");
}

// A label that shares its sibling's key.
void ApplySharedKey(QWidget *dialog, int id, const char *key)
{
    // A key without a text leaves the label as it is, rather than showing the not-found marker.
    const QString text = GetLangText(QString::fromLatin1(key));
    if (text != kNotFoundText)
        SetWindowText(GetDlgItem(dialog, id), text);
}

} // namespace

CDlgHex::CDlgHex(QWidget *parent) : QDialog(parent)
{
    CreateControls();
}

CDlgHex::~CDlgHex() = default;

void CDlgHex::CreateControls()
{
    setWindowTitle(QStringLiteral("多进制显示"));
    // The width is 110 + 16 * 30 + 24 = 614 and the height 2 * 130 + 70 = 330; the 70 holds the
    // gaps and the OK and cancel buttons.
    setFixedSize(kBitsLeft + BIT_COUNT * kBitPitch + 24, 2 * kGroupHeight + 70);
    // A row carries the addresses of the members it fills, so one loop can build both groups and
    // still store each control in its own pointer.
    struct tagRow {
        int group, bitsLabel, decLabel, hexLabel, dec, hex;
        QPushButton **bits;
        QLineEdit **decEdit, **hexEdit;
    };
    const tagRow rows[2] = {
        {IDC_ORIG_GROUP, IDC_ORIG_BITS_LABEL, IDC_ORIG_DEC_LABEL, IDC_ORIG_HEX_LABEL, IDC_ORIG_DEC, IDC_ORIG_HEX,
         m_pOrigBits, &m_editOrigDec, &m_editOrigHex},
        {IDC_NEW_GROUP, IDC_NEW_BITS_LABEL, IDC_NEW_DEC_LABEL, IDC_NEW_HEX_LABEL, IDC_NEW_DEC, IDC_NEW_HEX,
         m_pNewBits, &m_editNewDec, &m_editNewHex},
    };
    for (int r = 0; r < 2; ++r) {
        const tagRow &row = rows[r];
        const int top = 6 + r * (kGroupHeight + 6);
        PlaceDlgControl<QGroupBox>(this, row.group, QRect(8, top, width() - 16, kGroupHeight),
                                   r == 0 ? QStringLiteral("初始值") : QStringLiteral("修改值"));
        PlaceDlgControl<QLabel>(this, row.bitsLabel, QRect(16, top + 44, kBitsLeft - 16, 24),
                                QStringLiteral("二进制值:"));
        for (int k = 0; k < BIT_COUNT; ++k) {
            // Bit 15 leftmost, its number above it.
            const int x = kBitsLeft + (BIT_COUNT - 1 - k) * kBitPitch;
            // Bit 15 lands at x = 110 and bit 0 at 110 + 15 * 30 = 560.
            PlaceDlgControl<QLabel>(this, 0, QRect(x, top + 20, kBitPitch - 4, 18), QString::number(k))
                ->setAlignment(Qt::AlignCenter);
            row.bits[k] = PlaceDlgControl<QPushButton>(this, r == 0 ? OrigBitId(k) : NewBitId(k),
                                                       QRect(x, top + 40, kBitPitch - 4, 28), QStringLiteral("0"));
            // Otherwise a bit button with the focus would become the default and take Return away
            // from OK.
            row.bits[k]->setAutoDefault(false);
        }
        PlaceDlgControl<QLabel>(this, row.decLabel, QRect(16, top + 88, 90, 24), QStringLiteral("十进制值:"));
        *row.decEdit = PlaceDlgControl<QLineEdit>(this, row.dec, QRect(kBitsLeft, top + 86, 150, 26));
        PlaceDlgControl<QLabel>(this, row.hexLabel, QRect(kBitsLeft + 170, top + 88, 130, 24),
                                QStringLiteral("十六进制值: 0X"));
        *row.hexEdit = PlaceDlgControl<QLineEdit>(this, row.hex, QRect(kBitsLeft + 304, top + 86, 120, 26));
    }
    for (int k = 0; k < BIT_COUNT; ++k) {
        m_pOrigBits[k]->setEnabled(false);
        connect(m_pNewBits[k], &QPushButton::clicked, this, [this, k] { OnBitClicked(k); });
    }
    m_editOrigDec->setReadOnly(true);
    m_editOrigHex->setReadOnly(true);
    // This limits the characters, not the length; what reaches FollowTypedValue is already a
    // 16-bit word.
    m_editNewDec->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), this));
    m_editNewHex->installEventFilter(this);
    connect(m_editNewDec, &QLineEdit::textEdited, this, &CDlgHex::OnDecChange);
    connect(m_editNewHex, &QLineEdit::textEdited, this, &CDlgHex::OnHexChange);

    auto *ok = PlaceDlgControl<QPushButton>(this, IDOK, QRect(width() - 196, height() - 44, 90, 30),
                                            QStringLiteral("确定"));
    ok->setDefault(true);
    auto *cancel = PlaceDlgControl<QPushButton>(this, IDCANCEL, QRect(width() - 98, height() - 44, 90, 30),
                                                QStringLiteral("取消"));
    cancel->setAutoDefault(false);
    connect(ok, &QPushButton::clicked, this, &CDlgHex::OnOK);
    connect(cancel, &QPushButton::clicked, this, &CDlgHex::reject);
}

void CDlgHex::SetInput(uint16_t value, int codeWord, const QString &model, const QString &variant)
{
    m_nOrigValue = value;
    m_nCodeWord = codeWord;
    m_strModel = model;
    m_strVariant = variant;
}

int CDlgHex::DoModal()
{
    if (!m_bInitialised)
        OnInitDialog();
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

// Finds the table entry of the code word given to SetInput: (7 << 16) + 2 asks for group 7, index
// 2. The result is null when the drive has no tables, the group is out of range or the index lies
// beyond the group's count, itself capped at FUNCODE_GROUP_SIZE. Callers treat null like a
// read-only code.
const tagFunCode *CDlgHex::Code() const
{
    const tagMachineTables *tables = FindMachineConfig(m_strModel, m_strVariant);
    const int group = CodeWordGroup(m_nCodeWord), index = CodeWordIndex(m_nCodeWord);
    if (!tables || group < 0 || group >= FUNCODE_GROUP_COUNT)
        return nullptr;
    const tagFunCodeGroup &g = tables->groups[group];
    return index < std::min<int>(g.count, FUNCODE_GROUP_SIZE) ? &g.codes[index] : nullptr;
}

void CDlgHex::OnInitDialog()
{
    m_bInitialised = true;
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);
    // The new value's labels 1189, 1191 and 1193 take the texts of 1188, 1190 and 1192, their
    // counterparts in the original group. This follows ApplyDialogTexts so that the shared texts
    // are the ones that stay.
    ApplySharedKey(this, IDC_NEW_BITS_LABEL, "IDD411_1188");
    ApplySharedKey(this, IDC_NEW_DEC_LABEL, "IDD411_1190");
    ApplySharedKey(this, IDC_NEW_HEX_LABEL, "IDD411_1192");
    const tagFunCode *code = Code();
    m_nNewValue = m_nOrigValue;
    // Without a table entry the mask is 0 and every button of the new value is locked.
    const uint16_t editable = code ? EditableBits(*code) : 0;
    for (int k = 0; k < BIT_COUNT; ++k) {
        m_pOrigBits[k]->setText(BitText(m_nOrigValue, k));
        m_pNewBits[k]->setText(BitText(m_nNewValue, k));
        m_pNewBits[k]->setEnabled((editable >> k) & 1);
    }
    m_editOrigDec->setText(QString::number(m_nOrigValue));
    m_editOrigHex->setText(QString::number(m_nOrigValue, 16).toUpper());
    m_editNewDec->setText(QString::number(m_nNewValue));
    m_editNewHex->setText(QString::number(m_nNewValue, 16).toUpper());
    // A read-only code (or one the tables lack) is shown, never changed.
    const bool writable = code && !IsReadOnly(*code);
    m_editNewDec->setReadOnly(!writable);
    m_editNewHex->setReadOnly(!writable);
    if (QWidget *ok = GetDlgItem(this, IDOK))
        ok->setEnabled(writable);
}

void CDlgHex::ToggleBit(int k, const QLineEdit *typing)
{
    // XOR flips this bit and leaves the other fifteen alone: bit 3 of 16 gives 24, shown as 24 and
    // as 18 in hexadecimal.
    m_nNewValue ^= uint16_t(1u << k);
    m_pNewBits[k]->setText(BitText(m_nNewValue, k));
    // An edit emptied by the user stays empty while the user types in it.
    if (!(typing == m_editNewDec && m_editNewDec->text().isEmpty()))
        m_editNewDec->setText(QString::number(m_nNewValue));
    if (!(typing == m_editNewHex && m_editNewHex->text().isEmpty()))
        m_editNewHex->setText(QString::number(m_nNewValue, 16).toUpper());
}

void CDlgHex::OnBitClicked(int k)
{
    // The method is public, so a call that does not come from a click must be kept off locked bits
    // and bad indexes too.
    if (k >= 0 && k < BIT_COUNT && m_pNewBits[k]->isEnabled())
        ToggleBit(k);
}

void CDlgHex::FollowTypedValue(QLineEdit *edit, uint16_t value)
{
    // setText does not report an edit, so the other edit does not answer back.
    const int caret = edit->cursorPosition();
    // Only differing bits are toggled. Going from 12 to 10, bit 1 makes it 14 and bit 2 then makes
    // it 10. When the value is unchanged nothing is toggled and the text stays as typed, leading
    // zeros included.
    for (int k = 0; k < BIT_COUNT; ++k)
        if (((value ^ m_nNewValue) >> k) & 1)
            ToggleBit(k, edit);
    // setText moves the caret to the end, which would disturb typing in the middle. The old place
    // is capped because the rewritten text can be shorter.
    edit->setCursorPosition(std::min<int>(caret, int(edit->text().size())));
}

void CDlgHex::OnDecChange()
{
    FollowTypedValue(m_editNewDec, LowWordOfDecimal(m_editNewDec->text()));
}

void CDlgHex::OnHexChange()
{
    FollowTypedValue(m_editNewHex, LowWordOfHex(m_editNewHex->text()));
}

bool CDlgHex::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true swallows the key and false lets the edit handle it; other objects and events
    // go to the base class.
    if (watched != m_editNewHex || event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto *key = static_cast<QKeyEvent *>(event);
    const QString text = key->text();
    // Only characters are filtered; keys that move, delete, end or leave pass.
    if (text.size() != 1 || !text[0].isPrint())
        return false;
    const QChar c = text[0];
    if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))
        return false;
    if (c >= u'a' && c <= u'f' && !m_editNewHex->isReadOnly()) {
        // Typed in upper case, as the edit shows the digits.
        m_editNewHex->insert(c.toUpper());
        // OnHexChange listens to this signal and carries the text into m_nNewValue. A second run
        // for the same text finds no bit left to toggle.
        emit m_editNewHex->textEdited(m_editNewHex->text());
    }
    return true;
}

void CDlgHex::OnOK()
{
    const tagFunCode *code = Code();
    if (!code || IsReadOnly(*code))
        return;
    // Limits are checked here and not during typing, since a number on its way to a valid one may
    // be outside them. A refused value leaves the dialog open with the entry intact.
    if (!WithinCodeLimits(*code, m_nNewValue)) {
        AfxMessageBox(GetLangText(QStringLiteral("IDS_CDlgHex_str1")), MB_OK, this);
        return;
    }
    accept();
}
