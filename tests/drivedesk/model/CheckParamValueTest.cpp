/*
 * Checks CheckParamValue() against a small model built by hand. SetUp() lists the model KQ900,
 * gets its tables and fills group 1 with codes of several display types, plus one variable found
 * by its register. The tests pass a text with a group and index, or with a register, and look at
 * the verdict, the reason for a refusal and the limits returned. The indexes used in the tests
 * follow from the order of the Add() calls.
 */
#include "CheckParamValue.h"
#include "ConfigTables.h"

#include <gtest/gtest.h>

namespace {

class CheckParamValueTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto *item = new tagMachineListItem;
        item->strModel = "KQ900";
        g_pMachineListItems[0] = item;
        t = GetOrAddMachineConfig("KQ900", "");
        ASSERT_NE(t, nullptr);
        Add(t->groups[1], 1, "-10.0", "10.0");      // P01.00 decimal
        Add(t->groups[1], 2, "0", "65535");         // P01.01 hexadecimal
        Add(t->groups[1], 2, "0", "P01.02");        // P01.02 hexadecimal, maximum names a code
        Add(t->groups[1], 0, "0", "2");             // P01.03 options
        Add(t->groups[1], 3, "0", "9999");          // P01.04 password
        Add(t->groups[1], 1, "P00.01", " P01.00");  // P01.05 both limits name codes
        Add(t->extra, 1, "0.00", "50.00", 8194);    // run-control variable
    }
    void TearDown() override { FreeAllMachineConfigs(); }

    // Appends one code whose index is its position in the group. The group's count is raised
    // separately from the rows, and both must agree for the code to be found.
    static void Add(tagFunCodeGroup &g, int type, const char *min, const char *max, int reg = 0)
    {
        tagFunCode c{};
        c.nDisplayType = type;
        c.nComRegister = reg;
        SetFieldText(c.szMin, QString::fromUtf8(min));
        SetFieldText(c.szMax, QString::fromUtf8(max));
        g.codes.Append(c);
        ++g.count;
    }
    // A register of -1 means that the code is looked up by group and index alone.
    static bool Accepted(int group, int index, const QString &value, int reg = -1)
    {
        return CheckParamValue(group, index, value, "KQ900", "", reg).bAccepted;
    }

    tagMachineTables *t = nullptr;
};

// The limits are -10.0 and 10.0 and both ends are accepted. Digits are needed before the point but
// not after it, so "5." passes and ".5" is not a number. "10.01" is a number and is refused only
// for its size. An empty text is accepted.
TEST_F(CheckParamValueTest, DecimalValuesAgainstTheirLimits)
{
    // A refusal says whether the text was a number at all.
    const struct {
        const char *value;
        bool accepted, notNumber;
    } cases[] = {
        {"-5", true, false}, {"10", true, false}, {"-10", true, false}, {"9.99", true, false}, {"", true, false},
        {"--5", false, true}, {"1.2.3", false, true}, {".5", false, true}, {"-.5", false, true},
        {"10.01", false, false}, {"-10.5", false, false},
        // Only numbers: a text that is none is never read as 0.
        {"abc", false, true}, {"5abc", false, true}, {"1-2", false, true}, {"-", false, true}, {"5.", true, false},
        {" 7 ", true, false},
    };
    for (const auto &c : cases) {
        const tagLimitValue r = CheckParamValue(1, 0, QString::fromLatin1(c.value), "KQ900", "", -1);
        EXPECT_EQ(r.bAccepted, c.accepted) << c.value;
        EXPECT_EQ(r.bNotNumber, c.notNumber) << c.value;
    }
    const tagLimitValue r = CheckParamValue(1, 0, "-5", "KQ900", "", -1);
    // The result carries the value and both limits as text, in the form they were given.
    EXPECT_EQ(r.strValue, "-5");
    EXPECT_EQ(r.strMin, "-10.0");
    EXPECT_EQ(r.strMax, "10.0");
    EXPECT_EQ(r.nGroup, 1);
    EXPECT_EQ(r.nIndex, 0);
    EXPECT_FALSE(r.bCodeLimit);
}

// The prefix may be in either case, a blank after it is ignored, and "0x" alone passes. "1F"
// without it counts as no number, while 0x10000 is one but exceeds the maximum of 65535.
TEST_F(CheckParamValueTest, HexadecimalValuesNeedTheirPrefix)
{
    const struct {
        const char *value;
        bool accepted, notNumber;
    } cases[] = {
        {"0x1F", true, false}, {"0X1f", true, false}, {"0x 1F", true, false}, {"0x", true, false},
        {"1F", false, true}, {"0XZZ", false, true}, {"0x10000", false, false}, {"0xFFFF", true, false},
    };
    for (const auto &c : cases) {
        const tagLimitValue r = CheckParamValue(1, 1, QString::fromLatin1(c.value), "KQ900", "", -1);
        EXPECT_EQ(r.bAccepted, c.accepted) << c.value;
        EXPECT_EQ(r.bNotNumber, c.notNumber) << c.value;
    }
    EXPECT_EQ(CheckParamValue(1, 1, "0x1f", "KQ900", "", -1).strValue, "0x1f");
}

TEST_F(CheckParamValueTest, LimitsNamingCodesAreLeftToTheCaller)
{
    // 0xFFFFF is accepted although it is large, because the maximum is the name of a code and is
    // not compared here. bCodeLimit tells the caller so, and strMax holds the name to look up.
    const tagLimitValue hex = CheckParamValue(1, 2, "0xFFFFF", "KQ900", "", -1);
    EXPECT_TRUE(hex.bAccepted);
    EXPECT_TRUE(hex.bCodeLimit);
    EXPECT_EQ(hex.strMax, "P01.02");
    // A blank before the P does not turn the code into the number 0.
    const tagLimitValue dec = CheckParamValue(1, 5, "45.0", "KQ900", "", -1);
    // Had the names been read as the number 0, 45.0 would be above the maximum and refused.
    EXPECT_TRUE(dec.bAccepted);
    EXPECT_TRUE(dec.bCodeLimit);
}

TEST_F(CheckParamValueTest, OptionCodesAcceptAnyText)
{
    // The option code has limits 0 and 2, but its text is not checked against them. The password
    // code below does keep its range of 0 to 9999.
    EXPECT_TRUE(Accepted(1, 3, "anything"));
    EXPECT_TRUE(Accepted(1, 4, "1234"));
    EXPECT_FALSE(Accepted(1, 4, "10000"));
}

TEST_F(CheckParamValueTest, CodesOutsideTheTablesAreNotAccepted)
{
    EXPECT_FALSE(Accepted(50, 0, "1"));
    // Group 1 has six codes, so index 6 is the first one past its end.
    EXPECT_FALSE(Accepted(1, 6, "1"));
    EXPECT_FALSE(Accepted(-1, 0, "1"));
    EXPECT_FALSE(Accepted(2, 0, "1"));
    // A register with a group and index still checks them before reading.
    EXPECT_FALSE(Accepted(60, 0, "1", 5));
    EXPECT_FALSE(Accepted(1, 99, "1", 5));
    // No code has register 5. The value is accepted because a valid group and index decide, not
    // the register.
    EXPECT_TRUE(Accepted(1, 0, "1", 5));
    // An unknown model or variant is refused even where the group and index would be valid for
    // KQ900.
    EXPECT_FALSE(CheckParamValue(1, 0, "1", "KQ6600", "", -1).bAccepted);
    EXPECT_FALSE(CheckParamValue(1, 0, "1", "KQ900", "HV", -1).bAccepted);
}

TEST_F(CheckParamValueTest, RunControlVariablesAreFoundByTheirRegister)
{
    // With group and index at -1 the variable is found by register 8194 in the extra group. Its
    // maximum is 50.00, so 50.01 is refused below.
    const tagLimitValue r = CheckParamValue(-1, -1, "25.5", "KQ900", "", 8194);
    EXPECT_TRUE(r.bAccepted);
    EXPECT_EQ(r.nRegister, 8194);
    EXPECT_FALSE(Accepted(-1, -1, "50.01", 8194));
    EXPECT_FALSE(Accepted(-1, -1, "1", 8195)); // no variable has it
}

} // namespace
