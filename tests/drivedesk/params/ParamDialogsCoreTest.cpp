// The parameter dialogs' decisions without a window: the multi-base
// dialog's texts read back as words, its enabled bits and limits; the
// compare's number rules; the watched view's key filter; the password entry.
#include "CDlgSetPassWord.h"
#include "ParamBases.h"
#include "ParamCompare.h"
#include "ParamEdit.h"
#include "ParamTestSupport.h"

#include "ConfigTables.h"
#include "LanguageText.h"
#include "MachineTestSupport.h"

#include <gtest/gtest.h>

using namespace ptest;

namespace {

// The tests below run tables of cases through the dialogs' plain functions, and Code builds the
// function code most of those functions need. Fields it doesn't set stay zero. The limits go in as
// text, because a limit can name another code, such as "P00.03", instead of holding a number.
tagFunCode Code(int display, int scale, const char *min, const char *max, int access = 0)
{
    tagFunCode c{};
    c.nDisplayType = display;
    c.nScale = int16_t(scale);
    c.nAccess = access;
    SetFieldText(c.szMin, QString::fromLatin1(min));
    SetFieldText(c.szMax, QString::fromLatin1(max));
    return c;
}

TEST(ParamBases, TypedTextsGiveTheirLowWord)
{
    // Each text is read in both bases and only the low 16 bits count: 70000 - 65536 = 4464 in
    // decimal, while 0x70000 leaves 0. Reading stops at the first character that doesn't fit the
    // base, so "1a2B" is 12 in decimal and "ff" is 0.
    const struct {
        const char *text;
        uint16_t dec, hex;
    } cases[] = {
        {"", 0, 0},
        {"70000", 4464, 0x0000},
        {"65535", 65535, 0x5535},
        {"99999999999999999999", 65535, 0x9999},
        {"ff", 0, 0x00FF},
        {"FFFFF", 0, 0xFFFF},
        {"1a2B", 12, 0x1A2B},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(LowWordOfDecimal(QString::fromLatin1(c.text)), c.dec) << c.text;
        EXPECT_EQ(LowWordOfHex(QString::fromLatin1(c.text)), c.hex) << c.text;
    }
}

TEST(ParamBases, BitsOfTheMaximumAndTheLimits)
{
    // Every bit up to the highest one set in the maximum is enabled: 256 needs bit 8, so bits 0 to
    // 8 give 0x01FF. A maximum above 65535 enables all 16 bits; one that is zero, negative or a
    // code name enables none, and neither does access 2.
    const struct {
        const char *max;
        int access;
        uint16_t bits;
    } cases[] = {
        {"255", 0, 0x00FF}, {"63", 1, 0x003F}, {"256", 0, 0x01FF}, {"65535", 0, 0xFFFF}, {"100000", 0, 0xFFFF},
        {"0", 0, 0},        {"-1", 0, 0},      {"P00.03", 0, 0},   {"255", 2, 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(EditableBits(Code(2, 1, "0", c.max, c.access)), c.bits) << c.max << " " << c.access;
    // Enabled bits alone don't keep a value in range: with a maximum of 63 they can still form 15,
    // below the minimum of 16. Both limits are themselves allowed.
    const tagFunCode limited = Code(2, 1, "16", "63");
    EXPECT_FALSE(WithinCodeLimits(limited, 15));
    EXPECT_TRUE(WithinCodeLimits(limited, 16));
    EXPECT_TRUE(WithinCodeLimits(limited, 63));
    EXPECT_FALSE(WithinCodeLimits(limited, 64));
}

class ParamCompare : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mtest::SetUpModelEnvironment(); }
};

TEST_F(ParamCompare, ValuesAreComparedAsNumbers)
{
    const QString machine = GetLangText(QStringLiteral("IDS_TYPE_MACHINE"));
    // Both texts become scaled numbers before they are compared, so at scale 100 "1.5" and "1.50"
    // are both 150. Hexadecimal codes compare as 16-bit words, which makes 0XFFFF equal to -1. A
    // default that is the machine-type text never counts as a difference here, whatever the value.
    const struct {
        int display, scale;
        QString value, def;
        bool differs;
    } cases[] = {
        {0, 1, "2:Reverse disabled", "2", false},
        {0, 1, QStringLiteral("2\uFF1AReverse disabled"), "2", false},
        {0, 1, "1:Reverse", "2", true},
        {0, 1, "Unknown", "0", false},   // no number counts as 0
        {1, 100, "1.5", "1.50", false},
        {1, -100, "-1.5", "-1.50", false},
        {1, 100, "1.51", "1.50", true},
        {1, 10, "12.5", "12.4", true},
        {1, 1, "1", "01", false},
        {1, 0, "1.4", "1", false},
        {1, 1, "A3", "0", true},         // a unit position is no number
        {2, 1, "0x00FF", "0x00ff", false},
        {2, 1, "0x00FF", "255", false},
        {2, 1, "0x0100", "255", true},
        {2, 1, "0XFFFF", "-1", false},
        {3, 1, "****", "0", false},
        {1, 100, "60.00", machine, false},
        {0, 1, "3:x", machine, false},
    };
    for (const auto &c : cases) {
        tagFunCode code = Code(c.display, c.scale, "0", "65535");
        EXPECT_EQ(CodeDiffersFromDefault(code, c.value, c.def, machine), c.differs)
            << c.display << " " << c.value.toStdString() << " / " << c.def.toStdString();
    }
    const tagFunCode options = Code(0, 1, "0", "2");
    // An option's number ends at either colon, ASCII or full-width. A code of display type 1 keeps
    // its text whole, so "1:5" isn't cut.
    EXPECT_EQ(CompareValueText(options, QStringLiteral("2:Reverse")), "2");
    EXPECT_EQ(CompareValueText(options, QStringLiteral("7\uFF1AFull width")), "7");
    EXPECT_EQ(CompareValueText(Code(1, 100, "0", "1"), QStringLiteral("1:5")), "1:5");
}

TEST(ParamEditKeys, TheWatchedEditBoxLetsInOnlyAFittingNumber)
{
    using K = enEditKey;
    // A minus needs a negative scale and the caret at the start. A point needs a scale beyond 1 or
    // -1, a digit before the caret and no point yet: in "-5" it is refused at caret 1, right after
    // the sign, and passes at caret 2.
    const struct {
        K key;
        const char *text;
        int caret, scale;
        bool passes;
    } cases[] = {
        {K::Digit, "", 0, 100, true},     {K::Delete, "1", 0, 1, true},      {K::Backspace, "1", 1, 1, true},
        {K::Other, "", 0, 100, false},    {K::Minus, "", 0, -10, true},      {K::Minus, "", 0, 10, false},
        {K::Minus, "5", 1, -10, false},   {K::Point, "5", 1, 10, true},      {K::Point, "5", 0, 10, false},
        {K::Point, "-5", 1, -10, false},  {K::Point, "-5", 2, -10, true},    {K::Point, "5.5", 3, 100, false},
        {K::Point, "5", 1, 1, false},     {K::Point, "5", 1, -1, false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ScaledEditKeyPasses(c.key, QString::fromLatin1(c.text), c.caret, c.scale), c.passes)
            << int(c.key) << " '" << c.text << "' " << c.caret << " " << c.scale;
}

TEST(PasswordEntry, DigitsUpToTheLargestWord)
{
    const struct {
        const char *text;
        int value;   // -1: refused
    } cases[] = {
        {"", 0}, {"0", 0}, {"1234", 1234}, {"65535", 65535}, {"065535", 65535},
        {"65536", -1}, {"4294967296", -1}, {"99999999999999999999999", -1}, {"12a", -1}, {"-1", -1},
    };
    for (const auto &c : cases) {
        const std::optional<uint16_t> v = CDlgSetPassWord::ParseEntry(QString::fromLatin1(c.text));
        // An empty entry is a valid 0, so refusal needs a value no word can have. Widening to int
        // keeps 65535 apart from -1.
        EXPECT_EQ(v ? int(*v) : -1, c.value) << c.text;
    }
}

} // namespace
