// What the parameter views show of a code, without a window: code and unit
// texts, the one value formatter (masked and password codes, options, the
// medium-voltage model's special codes), limits, icons and help contexts.
#include "ParamTestSupport.h"
#include "ParamCode.h"
#include "ParamTexts.h"

#include "CMachine.h"
#include "MachineTestSupport.h"

#include "LanguageText.h"
#include "SharedMessages.h"
#include "TextFormat.h"

#include <gtest/gtest.h>

using namespace ptest;

namespace {

// The model has ten groups, most of them empty, so that groups 7 and 9 stand at the numbers that
// the special display rules look for. Its tables are shared by all tests of the suite, while
// machines and their values are local to each test.
class ParamTexts : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        mtest::SetUpModelEnvironment();
        // The titles and help lines are compared with language texts, so these must be loaded
        // before a test runs.
        LoadSharedTexts();
        tagMachineListItem row;
        // Group 0, code 5. Its spec is left at the default, so the masking seen in the tests comes
        // from this word and not from a display type.
        row.nPasswordCode = (0 << 8) + 5;
        row.nHiddenGroup = 3;
        std::vector<CodeSpec> g0(7);
        g0[0] = Scaled(100, "0.00", "100.00", "50.00");
        g0[1] = Options({"0:Forward", "1:Reverse", "2:Reverse disabled"});
        g0[2] = Hex("0", "65535", "16");
        g0[3] = Masked();
        g0[4] = ReadOnly();
        // g0[5]: the drive password
        g0[6] = Hex("P00.00", "255", "Model dependent");
        // Five codes make index 4 the last in group 7, and 51 codes make index 50 the last in
        // group 9.
        std::vector<CodeSpec> g7(5), g9(51);
        AddParamModel(QStringLiteral("PTEXT"), {g0, {}, {}, {}, {}, {}, {}, g7, {}, g9}, row);
    }

    mtest::CTempProject project;
};

TEST_F(ParamTexts, CodeTextsAndTheirParsing)
{
    EXPECT_EQ(CodeText(1, 5), QStringLiteral("P01.05"));
    EXPECT_EQ(CodeText(49, 99), QStringLiteral("P49.99"));
    // The index is read as a number, so P12.3 is code 3 and not 30. On failure both outputs must
    // become -1, which the starting zeros make visible.
    const struct {
        const char *text;
        bool ok;
        int group, index;
    } cases[] = {{"P01.05", true, 1, 5}, {"P12.3", true, 12, 3}, {"P7.07", true, 7, 7}, {"P01", false, -1, -1},
                 {"", false, -1, -1}};
    for (const auto &c : cases) {
        int g = 0, i = 0;
        EXPECT_EQ(ParseCodeText(QString::fromLatin1(c.text), &g, &i), c.ok) << c.text;
        EXPECT_EQ(g, c.group) << c.text;
        EXPECT_EQ(i, c.index) << c.text;
    }
}

TEST_F(ParamTexts, UnitPositionsOfTheMediumVoltageModel)
{
    // Values 1 to 36 run through three letters with twelve numbers each: for 13, (13 - 1) / 12 = 1
    // gives B and the remainder 0 gives 1, so B1. Outside that range, 65535 and -1 included, the
    // text is 0.
    const struct {
        int value;
        const char *text;
    } cases[] = {{0, "0"},   {1, "A1"},   {12, "A12"}, {13, "B1"}, {14, "B2"},
                 {24, "B12"}, {25, "C1"}, {36, "C12"}, {37, "0"}, {40, "0"}, {65535, "0"}, {-1, "0"}};
    for (const auto &c : cases)
        EXPECT_EQ(FormatUnitName(c.value), QString::fromLatin1(c.text)) << c.value;
}

// One formatter for build, refresh and text refresh: the unit positions
// (group 9, codes 12, 31, 50) and the long readings (group 7, codes 2-4)
// of "KQ6600" only, below 10000 the normal value text.
TEST_F(ParamTexts, MediumVoltageSpecialCodes)
{
    CMachine kq(QStringLiteral("KQ6600"), QString());
    // The machine borrows the tables of PTEXT, so both machines have the same codes and differ
    // only by model name. A difference in text can then come only from the name.
    kq.m_pConfigTables = FindMachineConfig(QStringLiteral("PTEXT"), QString());
    CMachine other(QStringLiteral("PTEXT"), QString());
    // From 10000 on, the long readings put 1. before the digits, so 12345 shows as 1.12345 and
    // 9000 stays as it is. The neighbours 9.11 and 7.1 show that the rule ends at the listed
    // codes, and 7.5 does not exist and gives an empty text.
    const struct {
        int group, index;
        uint16_t value;
        const char *kq6600, *others;
    } cases[] = {
        {9, 12, 14, "B2", "14"},      {9, 31, 40, "0", "40"},         {9, 50, 25, "C1", "25"},
        {9, 11, 14, "14", "14"},      {7, 3, 12345, "1.12345", "12345"}, {7, 2, 9000, "9000", "9000"},
        {7, 4, 10000, "1.10000", "10000"}, {7, 5, 12345, "", ""},     {7, 1, 12345, "12345", "12345"},
    };
    for (const auto &c : cases) {
        for (CMachine *m : {&kq, &other}) {
            // The row for 7.5 lies beyond the five codes of the group, so storing its value would
            // write outside the value array.
            if (c.index < CodeCount(m, c.group))
                m->m_Values[c.group][c.index] = int16_t(c.value);
        }
        EXPECT_EQ(CodeValueText(&kq, c.group, c.index), QString::fromLatin1(c.kq6600)) << c.group << "." << c.index;
        EXPECT_EQ(CodeValueText(&other, c.group, c.index), QString::fromLatin1(c.others)) << c.group << "." << c.index;
    }
}

TEST_F(ParamTexts, MaskedAndPasswordCodesAreNeverShown)
{
    CMachine m(QStringLiteral("PTEXT"), QString());
    m.m_Values[0][3] = 1234;
    m.m_Values[0][5] = 4321;
    EXPECT_EQ(CodeValueText(&m, 0, 3), QStringLiteral("****"));
    EXPECT_EQ(CodeValueText(&m, 0, 5), QStringLiteral("****"));
    EXPECT_TRUE(IsPasswordCode(&m, 0, 5));
    EXPECT_FALSE(IsPasswordCode(&m, 0, 4));
    // The same number that is masked in code 5 shows in full here, so the mask depends on the code
    // and not on the value, and read-only access does not cause it.
    m.m_Values[0][4] = 4321;
    EXPECT_EQ(CodeValueText(&m, 0, 4), QStringLiteral("4321"));
}

TEST_F(ParamTexts, OptionCodesShowTheirOptionAndOfferAtMostHundred)
{
    CMachine m(QStringLiteral("PTEXT"), QString());
    m.m_Values[0][1] = 2;
    EXPECT_EQ(CodeValueText(&m, 0, 1), QStringLiteral("2:Reverse disabled"));
    // No option has the value 7, so the unknown text appears instead of a number or the nearest
    // option.
    m.m_Values[0][1] = 7;
    EXPECT_EQ(CodeValueText(&m, 0, 1), g_UnknownText);

    tagFunCode code {};
    // The nodes link to each other by address, so the vector gets its full size first and must not
    // grow afterwards.
    std::vector<tagFunCodeOption> nodes(120);
    for (size_t k = 0; k < nodes.size(); ++k) {
        SetFieldText(nodes[k].szText, QStringLiteral("%1:o").arg(k));
        nodes[k].pNext = k + 1 < nodes.size() ? &nodes[k + 1] : nullptr;
    }
    code.pOptions = nodes.data();
    code.nOptionCount = 120;
    // 120 options are present and counted, but the editor list stops at 100.
    EXPECT_EQ(EditorOptionTexts(code).size(), 100);
    // The chain is still 120 nodes long, so the count has to end the walk as well as the null
    // link.
    code.nOptionCount = 3;
    EXPECT_EQ(EditorOptionTexts(code), (QStringList{"0:o", "1:o", "2:o"}));
}

TEST_F(ParamTexts, HexadecimalLimitsShowAsHexWhenTheyAreNumbers)
{
    CMachine m(QStringLiteral("PTEXT"), QString());
    const tagFunCode &hex = *FindCode(&m, 0, 2);
    // Numeric limits are padded to four hexadecimal digits, so the default 16 becomes 0x0010.
    // Texts that are no numbers pass through unchanged, and each limit is judged on its own: code
    // 6 mixes both.
    EXPECT_EQ(MinimumText(hex), QStringLiteral("0x0000"));
    EXPECT_EQ(MaximumText(hex), QStringLiteral("0xFFFF"));
    EXPECT_EQ(DefaultText(hex), QStringLiteral("0x0010"));
    const tagFunCode &named = *FindCode(&m, 0, 6);
    EXPECT_EQ(MinimumText(named), QStringLiteral("P00.00"));
    EXPECT_EQ(MaximumText(named), QStringLiteral("0x00FF"));
    EXPECT_EQ(DefaultText(named), QStringLiteral("Model dependent"));
    const tagFunCode &scaled = *FindCode(&m, 0, 0);
    EXPECT_EQ(MaximumText(scaled), QStringLiteral("100.00"));
}

TEST_F(ParamTexts, RowIconsByAccessAndReadAttribute)
{
    // The two icons differ in one case only: access 0 with read mode 2 gives 6 in the row but 2 in
    // the change log. With access 1 the read mode has no effect, with access 2 it selects 4 or 5.
    const struct {
        int access, readMode, row, log;
    } cases[] = {{0, 0, 2, 2}, {0, 2, 6, 2}, {1, 0, 3, 3}, {1, 2, 3, 3}, {2, 0, 4, 4}, {2, 2, 5, 5}};
    for (const auto &c : cases) {
        tagFunCode code {};
        code.nAccess = c.access;
        code.nReadMode = c.readMode;
        EXPECT_EQ(CodeRowImage(code), c.row) << c.access << "/" << c.readMode;
        EXPECT_EQ(ChangeLogImage(code), c.log) << c.access << "/" << c.readMode;
        EXPECT_EQ(IsReadOnly(code), c.access == 2);
    }
}

TEST_F(ParamTexts, BoundsOfGroupsAndIndexes)
{
    CMachine m(QStringLiteral("PTEXT"), QString());
    // Group 0 has seven codes, so 6 is the last valid index and 7 the first invalid one. Negative
    // and too large numbers must give null, an empty text or a count of 0.
    EXPECT_NE(FindCode(&m, 0, 6), nullptr);
    EXPECT_EQ(FindCode(&m, 0, 7), nullptr);
    EXPECT_EQ(FindCode(&m, 50, 0), nullptr);
    EXPECT_EQ(FindCode(&m, -1, 0), nullptr);
    EXPECT_EQ(FindCode(&m, 0, -1), nullptr);
    EXPECT_EQ(CodeValueText(&m, 60, 1), QString());
    EXPECT_EQ(CodeCount(&m, 9), 51);
    EXPECT_EQ(CodeCount(&m, 50), 0);
    EXPECT_EQ(CodeCount(nullptr, 0), 0);
}

TEST_F(ParamTexts, HiddenGroupFollowsTheHiddenMode)
{
    CMachine m(QStringLiteral("PTEXT"), QString());
    EXPECT_EQ(HiddenGroupOf(&m), 3);
    g_bHiddenParamMode = true;
    EXPECT_EQ(HiddenGroupOf(&m), -1);
    // The flag is global and outlives the test, so it has to be put back for the tests that
    // follow. The EXPECT checks above do not leave the function on failure, so this line is still
    // reached.
    g_bHiddenParamMode = false;
}

TEST_F(ParamTexts, TitlesHelpLinesAndHelpContexts)
{
    CMachine m(QStringLiteral("PTEXT"), QString());
    tagMachineTables *t = FindMachineConfig(QStringLiteral("PTEXT"), QString());
    // This changes the shared table, so group 0 keeps the name Basic for later tests in the same
    // run.
    SetFieldText(t->groups[0].szName, QStringLiteral("Basic"));
    EXPECT_EQ(GroupPageTitle(&m, 0),
              FormatText(GetLangText(QStringLiteral("IDS_CFormViewMould_str15")), 0) + QStringLiteral(" Basic"));
    EXPECT_EQ(GroupNodeText(&m, 0),
              FormatText(GetLangText(QStringLiteral("IDS_CDownloadDlg_str5")), 0) + QStringLiteral(" Basic"));

    const QString tail = GetLangText(QStringLiteral("IDS_CFormViewMould_str11"));
    // The name Code 0.1 is the one that AddParamModel makes up when a spec has none. The space
    // before the tail appears in this call and not in the one with false.
    EXPECT_EQ(CodeHelpLines(&m, 0, 1, true),
              (QStringList{QStringLiteral("P00.01 Code 0.1 ") + tail, "0:Forward", "1:Reverse", "2:Reverse disabled"}));
    EXPECT_EQ(CodeHelpLines(&m, 0, 0, false), (QStringList{QStringLiteral("P00.00 Code 0.0") + tail}));

    // The context is 10000 plus the group number, and the index plays no part: P12.03 gives 10012.
    // A group heading works like a code text, and an empty text falls back to 60000.
    EXPECT_EQ(HelpContextOfCodeText(QStringLiteral("P03.07")), 10003);
    EXPECT_EQ(HelpContextOfCodeText(QStringLiteral("P12.03")), 10012);
    EXPECT_EQ(HelpContextOfCodeText(QStringLiteral("P05 Output terminals")), 10005);
    EXPECT_EQ(HelpContextOfCodeText(QString()), 60000);
}

} // namespace
