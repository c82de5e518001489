// The value entry dialog offscreen, typed into and clicked like a user:
// bits, decimal and hexadecimal in step, what typing and pasting may enter,
// and OK against the limits.
#include "BaseTestSupport.h"
#include "CDlgSetHex.h"

#include "CMessageBoxCatcher.h"
#include "DialogControls.h"
#include "LanguageText.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Drives the value entry dialog through its real widgets and reads the results back from them.
// Each test calls Open with a display type, 2 for a 16-bit word shown as bits, decimal and
// hexadecimal, or 1 for a plain decimal, and then types, pastes or clicks through the helpers. The
// helpers look controls up by id in the dialog opened last, so Open has to come before them. OK is
// tried last, against limits handed to Open.
class ValueEntryDialogTest : public ::testing::Test {
protected:
    void SetUp() override { g_LanguageFilePath = QStringLiteral(DD_SOURCE_DIR "/dist/Language/English.ini"); }

    // Replaces the dialog of an earlier call, so a reference or field pointer taken from that one
    // is dead afterwards. The default limits are wide, which keeps them out of the way of tests
    // that are not about OK.
    CDlgSetHex &Open(int displayType, double min = -65535, double max = 65535)
    {
        m_Dlg = std::make_unique<CDlgSetHex>();
        m_Dlg->m_nDisplayType = displayType;
        m_Dlg->m_dMin = min;
        m_Dlg->m_dMax = max;
        // The type and the limits are set by now, because the dialog's controls are prepared here,
        // before it is shown.
        m_Dlg->OnInitDialog();
        m_Dlg->show();
        m_Dlg->activateWindow();
        return *m_Dlg;
    }
    QLineEdit *Dec() { return qobject_cast<QLineEdit *>(GetDlgItem(m_Dlg.get(), CDlgSetHex::IDC_DEC)); }
    QLineEdit *Hex() { return qobject_cast<QLineEdit *>(GetDlgItem(m_Dlg.get(), CDlgSetHex::IDC_HEX)); }
    QPushButton *Bit(int k)
    {
        return qobject_cast<QPushButton *>(GetDlgItem(m_Dlg.get(), CDlgSetHex::BitControlId(k)));
    }
    // Runs from bit 15 down to bit 0, so the text reads like a written binary number: 31 gives
    // eleven zeros and five ones.
    QString Bits()
    {
        QString s;
        for (int k = CDlgSetHex::BIT_COUNT - 1; k >= 0; --k)
            s += Bit(k)->text();
        return s;
    }
    // Replaces a field's text by typing, key by key.
    void Type(QLineEdit *edit, const QString &text)
    {
        edit->setFocus();
        edit->selectAll();
        // Backspace is a key press of its own because typing an empty text sends no keys; this way
        // Type(edit, "") still leaves the field empty.
        QTest::keyClick(edit, Qt::Key_Backspace);
        QTest::keyClicks(edit, text);
    }
    // Inserts the whole text in one step and clears nothing first, so a caller who wants the
    // pasted text alone empties the field beforehand.
    void Paste(QLineEdit *edit, const QString &text)
    {
        QApplication::clipboard()->setText(text);
        edit->setFocus();
        QTest::keySequence(edit, QKeySequence::Paste);
    }
    void ClickOk() { QTest::mouseClick(qobject_cast<QPushButton *>(GetDlgItem(m_Dlg.get(), IDOK)), Qt::LeftButton); }

    std::unique_ptr<CDlgSetHex> m_Dlg;
};

TEST_F(ValueEntryDialogTest, StartsFromZeroWithTheLanguageTexts)
{
    Open(2);
    EXPECT_EQ(Dec()->text(), "0");
    EXPECT_EQ(Hex()->text(), "0");
    EXPECT_EQ(Bits(), QString(16, QLatin1Char('0')));
    EXPECT_EQ(m_Dlg->windowTitle(), Lang("IDD426_Title"));
    EXPECT_EQ(GetWindowText(GetDlgItem(m_Dlg.get(), CDlgSetHex::IDC_GROUP)), Lang("IDD426_2000"));
    EXPECT_EQ(GetWindowText(GetDlgItem(m_Dlg.get(), CDlgSetHex::IDC_LABEL_HEX)), Lang("IDD426_1192"));
    // The bit buttons stand from bit 15 on the left to bit 0 on the right.
    EXPECT_LT(Bit(15)->x(), Bit(1)->x());
    EXPECT_LT(Bit(1)->x(), Bit(0)->x());
    // The ids fall as the bits rise, but not evenly: 1154 - 15 would be 1139, while bit 15 is
    // 1137. Go through BitControlId and don't compute them.
    EXPECT_EQ(CDlgSetHex::BitControlId(0), 1154);
    EXPECT_EQ(CDlgSetHex::BitControlId(1), 1153);
    EXPECT_EQ(CDlgSetHex::BitControlId(15), 1137);
}

TEST_F(ValueEntryDialogTest, BitsDecimalAndHexadecimalStayInStep)
{
    Open(2);
    // Bit 15 alone is 2^15 = 32768, or 8000 in hexadecimal; the second click switches it off
    // again.
    QTest::mouseClick(Bit(15), Qt::LeftButton);
    EXPECT_EQ(Dec()->text(), "32768");
    EXPECT_EQ(Hex()->text(), "8000");
    EXPECT_EQ(Bits(), "1000000000000000");
    QTest::mouseClick(Bit(15), Qt::LeftButton);
    EXPECT_EQ(Dec()->text(), "0");

    Type(Hex(), "1f");
    EXPECT_EQ(Hex()->text(), "1F");
    EXPECT_EQ(Dec()->text(), "31");
    EXPECT_EQ(Bits(), "0000000000011111");

    // 4464 is 4096 + 256 + 7 * 16, hence the digits 1170.
    Type(Dec(), "4464");
    EXPECT_EQ(Hex()->text(), "1170");
    EXPECT_EQ(Bits(), "0001000101110000");
    // The value follows the typing at once; OK has not been clicked.
    EXPECT_EQ(m_Dlg->m_nValue, 4464);

    // An emptied field is no value: the other shows nothing either.
    Type(Dec(), "");
    EXPECT_EQ(Hex()->text(), "");
    // Buttons have no blank state, so an empty field and a zero look the same in the bits.
    EXPECT_EQ(Bits(), QString(16, QLatin1Char('0')));
}

TEST_F(ValueEntryDialogTest, TypingAndPastingEnterOnlyWhatTheFieldMayHold)
{
    // Typing is judged key by key and pasting as a whole. Of a typed 70000 the last 0 is refused
    // because the number would pass 65535, which leaves 7000; the same text pasted is refused
    // entirely.
    const struct {
        int displayType;
        bool hexField;
        bool paste;
        const char *input;
        const char *shown;
    } cases[] = {
        // A hexadecimal variable's decimal field: a word, never wrapped.
        {2, false, false, "70000", "7000"},
        {2, false, false, "65535", "65535"},
        {2, false, false, "-5", "5"},
        {2, false, false, "1.5", "15"},
        {2, false, true, "70000", ""},
        {2, false, true, "123", "123"},
        // The hexadecimal field: four digits, lower case made upper.
        {2, true, false, "abcde", "ABCD"},
        {2, true, false, "0x1", "01"},
        {2, true, true, "ff", "FF"},
        {2, true, true, "12G", ""},
        // A decimal variable: one leading "-", one "." after a digit.
        {1, false, false, "-12.5", "-12.5"},
        {1, false, false, "1.2.3", "1.23"},
        {1, false, false, "1-2", "12"},
        {1, false, false, ".5", "5"},
        {1, false, true, "-3.25", "-3.25"},
        {1, false, true, "3.2.5", ""},
        {1, false, true, "12a", ""},
    };
    for (const auto &c : cases) {
        Open(c.displayType);
        QLineEdit *edit = c.hexField ? Hex() : Dec();
        if (c.paste) {
            // A word's fields start with "0", which would otherwise stand next to the pasted text.
            Type(edit, "");
            Paste(edit, QString::fromLatin1(c.input));
        } else {
            Type(edit, QString::fromLatin1(c.input));
        }
        EXPECT_EQ(edit->text(), QString::fromLatin1(c.shown)) << c.input << (c.paste ? " pasted" : " typed");
    }
}

TEST_F(ValueEntryDialogTest, ADecimalVariableHasNoBitsNorHexadecimal)
{
    Open(1);
    for (int k = 0; k < CDlgSetHex::BIT_COUNT; ++k)
        EXPECT_FALSE(Bit(k)->isEnabled()) << k;
    EXPECT_FALSE(Hex()->isEnabled());
    // A negative fraction has no form as a 16-bit word, so the hexadecimal field must not try to
    // follow.
    Type(Dec(), "-12.5");
    EXPECT_EQ(Dec()->text(), "-12.5");
    EXPECT_EQ(Hex()->text(), "0"); // left alone
}

TEST_F(ValueEntryDialogTest, OkTakesTheTextOnlyWithinTheLimits)
{
    // With limits 0 and 50, an excess of 0.000005 is tolerated and one of 0.0001 is not. An empty
    // text or a lone "-" is no number and gets a different message from a number out of range.
    const struct {
        const char *text;
        bool accepted;
        const char *box;
    } cases[] = {
        {"50.000005", true, nullptr},
        {"0", true, nullptr},
        {"50.0001", false, "IDS_CDlgHex_str2"},
        {"-1", false, "IDS_CDlgHex_str2"},
        {"", false, "IDS_CDlgHex_str1"},
        {"-", false, "IDS_CDlgHex_str1"},
    };
    for (const auto &c : cases) {
        // A new catcher for each case, so the count of boxes starts at zero.
        CMessageBoxCatcher boxes;
        Open(1, 0, 50);
        Type(Dec(), QString::fromLatin1(c.text));
        ClickOk();
        EXPECT_EQ(m_Dlg->result() == QDialog::Accepted, c.accepted) << c.text;
        // A refused entry leaves the dialog open for correction.
        EXPECT_EQ(m_Dlg->isVisible(), !c.accepted) << c.text;
        if (c.accepted) {
            // The text comes back as typed: 50.000005 is not cut to the limit.
            EXPECT_EQ(m_Dlg->GetResultText(), QString::fromLatin1(c.text));
            EXPECT_EQ(boxes.Count(), 0u) << c.text;
        } else {
            ASSERT_EQ(boxes.Count(), 1u) << c.text;
            EXPECT_EQ(boxes.LastText(), Lang(c.box)) << c.text;
        }
    }
}

} // namespace
