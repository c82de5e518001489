/*
 * Feeds fixed texts and characters to the parsers for parameter codes, hexadecimal, plain numbers
 * and limit cells, and compares each result with a literal. A code is packed into one int, the
 * group above bit 16 and the index below, so "P12.05" gives 12 * 65536 + 5 = 786437. Failure shows
 * differently by parser: -1 from the code, digit and hexadecimal readers, 0 from TextToInt and
 * TextToReal, and a separate kind from ParseLimitCode, which hands its code out through a pointer.
 * The tests share no state, so their order does not matter.
 */
#include "ParamCode.h"

#include <gtest/gtest.h>

namespace {

TEST(ParamCode, ParseParamCodeReadsDecimalGroupAndIndex)
{
    // The part after the dot is a whole number, not a fraction: "12.5" is index 5, not 50, and it
    // passes without the leading P.
    const struct {
        const char *text;
        int expected;
    } cases[] = {
        {"P12.05", 12 << 16 | 5},
        {"P0.00", 0},
        {"", -1},
        {"12.5", 12 << 16 | 5},
        {"P-1.03", -1},
        {"P07", 0},      // no ".": group and index texts are empty
        {"P3.", 3 << 16},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ParseParamCode(QString::fromUtf8(c.text)), c.expected) << c.text;
}

TEST(ParamCode, DigitsAndCounts)
{
    EXPECT_EQ(HexDigitValue(u'0'), 0);
    EXPECT_EQ(HexDigitValue(u'9'), 9);
    EXPECT_EQ(HexDigitValue(u'a'), 10);
    EXPECT_EQ(HexDigitValue(u'F'), 15);
    EXPECT_EQ(HexDigitValue(u'g'), -1);
    EXPECT_EQ(HexDigitValue(u'.'), -1);
    // An empty text gives -1 and not 0, so a caller can tell "nothing to search" from "searched
    // and not found".
    EXPECT_EQ(CountChar(u"", u'-'), -1);
    EXPECT_EQ(CountChar(u"--5", u'-'), 2);
    EXPECT_EQ(CountChar(u"5", u'-'), 0);
}

TEST(ParamCode, HexTexts)
{
    EXPECT_EQ(HexTextToValue(u"0x1F"), 31);
    EXPECT_EQ(HexTextToValue(u"0XffFF"), 0xFFFF);
    EXPECT_EQ(HexTextToValue(u"0x"), 0);
    EXPECT_EQ(HexTextToValue(u"0"), 0);
    EXPECT_EQ(HexTextToValue(u"0x1G"), -1);
    EXPECT_EQ(HexTextToInt(u"0x1F"), 31);
    EXPECT_EQ(HexTextToInt(u"0x00ab"), 0xAB);
    EXPECT_EQ(HexTextToInt(u"0xABCD"), 0xABCD);
}

TEST(ParamCode, NumbersReadLikeTheirCText)
{
    EXPECT_EQ(TextToInt(u"  -42abc"), -42);
    EXPECT_EQ(TextToInt(u"+7"), 7);
    EXPECT_EQ(TextToInt(u"x1"), 0);
    EXPECT_EQ(TextToInt(u""), 0);
    // A number too large for an int stops at the largest int instead of wrapping round.
    EXPECT_EQ(TextToInt(u"99999999999"), 2147483647);
    EXPECT_DOUBLE_EQ(TextToReal(u"0.5"), 0.5);
    EXPECT_DOUBLE_EQ(TextToReal(u" -10.25x"), -10.25);
    EXPECT_DOUBLE_EQ(TextToReal(u".5"), 0.5);
    EXPECT_DOUBLE_EQ(TextToReal(u"1e3"), 1000.0);
    EXPECT_DOUBLE_EQ(TextToReal(u"2e"), 2.0);
    EXPECT_DOUBLE_EQ(TextToReal(u"abc"), 0.0);
    // C's strtod would accept "nan" and "inf"; here they count as text without a number, so no
    // such value gets into later arithmetic.
    EXPECT_DOUBLE_EQ(TextToReal(u"nan"), 0.0);
    EXPECT_DOUBLE_EQ(TextToReal(u"inf"), 0.0);
}

// A code in a limit cell names the group the views show: its digits are
// read as the group headers read theirs, tens then units.
TEST(ParamCode, LimitCodesReadTheirGroupAsTensAndUnits)
{
    const struct {
        const char *text;
        enLimitCode kind;
        int code;
    } cases[] = {
        {"P01.10", LIMIT_IS_CODE, 1 << 16 | 10},
        {"P10.02", LIMIT_IS_CODE, 10 << 16 | 2},
        {"P32.00", LIMIT_IS_CODE, 32 << 16 | 0},
        {"P49.99", LIMIT_IS_CODE, 49 << 16 | 99},
        {"P1A.03", LIMIT_IS_CODE, 20 << 16 | 3}, // a header "P1A" is group 20 too
        {"p5.2", LIMIT_IS_CODE, 5 << 16 | 2},
        {" P 02 . 07", LIMIT_IS_CODE, 2 << 16 | 7},
        {"PX.1", LIMIT_MALFORMED, 0},
        {"P0X.1", LIMIT_MALFORMED, 0},
        {"P.1", LIMIT_MALFORMED, 0},
        {"P01", LIMIT_MALFORMED, 0},
        {"P012.1", LIMIT_MALFORMED, 0},
        {"P50.00", LIMIT_MALFORMED, 0}, // no group 50
        {"P01.100", LIMIT_MALFORMED, 0},
        {"100.0", LIMIT_IS_NUMBER, 0},
        {"", LIMIT_IS_NUMBER, 0},
    };
    for (const auto &c : cases) {
        int code = 0;
        EXPECT_EQ(ParseLimitCode(QString::fromUtf8(c.text), &code), c.kind) << c.text;
        // The code is compared for LIMIT_IS_CODE alone; the 0 in the other rows is a filler and
        // promises nothing about the output.
        if (c.kind == LIMIT_IS_CODE) {
            EXPECT_EQ(code, c.code) << c.text;
        }
    }
}

TEST(ParamCode, GroupDigitsAreTensThenUnits)
{
    EXPECT_EQ(GroupFromDigits(u'0', u'7'), 7);
    EXPECT_EQ(GroupFromDigits(u'1', u'2'), 12);
    EXPECT_EQ(GroupFromDigits(u'4', u'9'), 49);
    EXPECT_EQ(GroupFromDigits(u'x', u'1'), -1);
    EXPECT_EQ(GroupFromDigits(u'1', u'\0'), -1);
}

} // namespace
