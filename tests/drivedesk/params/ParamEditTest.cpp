// The edit road without a window: which editor a value cell gets, the
// verdict on a typed text, its normal form and its register word.
#include "ParamEdit.h"
#include "ParamFind.h"
#include "ParamTestSupport.h"
#include "ParamTexts.h"

#include "CMachine.h"
#include "MachineTestSupport.h"

#include <gtest/gtest.h>

using namespace ptest;

namespace {

// The model is registered once for the whole suite, while each test builds its own machine m from
// it by name, so the registration has to come first. The tests address codes by their index in
// group 0, so moving an entry of g0 changes the meaning of the index columns in the tables below.
class ParamEdit : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        mtest::SetUpModelEnvironment();
        tagMachineListItem row;
        // The group sits in the high byte and the index in the low byte, so this names P00.08.
        // Entry 8 keeps the default spec, and only this word makes it a password code.
        row.nPasswordCode = (0 << 8) + 8;
        std::vector<CodeSpec> g0(10);
        g0[0] = Scaled(100, "0.00", "100.00", "50.00");
        g0[1] = Scaled(100, "P00.00", "100.00", "10.00");   // minimum: the value of P00.00
        g0[2] = Options({"0:Forward", "1:Reverse", "2:Reverse disabled"});
        g0[3] = Hex();
        g0[4] = Masked();
        g0[5] = ReadOnly();
        // The negative scale goes with a signed range: the factor is still 10, so -3.5 has to
        // become -35 and not 35.
        g0[6] = Scaled(-10, "-100.0", "100.0", "0.0");
        g0[7] = Options({"0:Off", "5:On"}, 100);   // an option code with a scale
        // g0[8]: the drive password
        g0[9] = Scaled(10, "0.0", "10.0", "1.0", 1);
        AddParamModel(QStringLiteral("PEDIT"), {g0}, row);
    }
    CMachine m{QStringLiteral("PEDIT"), QString()};
};

TEST_F(ParamEdit, EditorsOfTheValueCells)
{
    // Index 10 is one past the last code and must give no editor instead of reading beyond the
    // table. Index 9 has access 1 and still gets an edit box, unlike index 5 with access 2.
    const struct {
        int index;
        enValueEditor editor;
        bool bases;
    } cases[] = {
        {0, enValueEditor::EditBox, false},   {2, enValueEditor::OptionList, false}, {3, enValueEditor::None, true},
        {4, enValueEditor::None, false},      {5, enValueEditor::None, false},       {8, enValueEditor::None, false},
        {9, enValueEditor::EditBox, false},   {10, enValueEditor::None, false},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ValueEditorOf(&m, 0, c.index), c.editor) << c.index;
        EXPECT_EQ(CanEditInBases(&m, 0, c.index), c.bases) << c.index;
    }
}

TEST_F(ParamEdit, NormalFormsAndRegisterWords)
{
    // The value column is the typed number times the factor of the scale: 45.5 at 100 gives 4550,
    // 7 at 10 gives 70. 0.29 is here because 0.29 * 100 falls just below 29 in binary floating
    // point, so a plain cut to an integer would give 28.
    const struct {
        int index;
        const char *typed, *normal;
        int16_t value;
    } cases[] = {
        {0, "2.5", "2.50", 250},
        {0, "45.5", "45.50", 4550},
        {0, "0.29", "0.29", 29},
        {6, "-3.5", "-3.5", -35},
        {6, "-12", "-12.0", -120},
        {2, "2:Reverse disabled", "2:Reverse disabled", 2},
        // An option text is never read as a number, whatever the code's scale.
        {7, "5:On", "5:On", 5},
        {3, "0x00FF", "0x00FF", 255},
        {9, "7", "7.0", 70},
    };
    for (const auto &c : cases) {
        // The result is dereferenced unchecked, so this table may hold only indexes that exist in
        // the model; the verdict table below can also hold 20.
        const tagFunCode &code = *FindCode(&m, 0, c.index);
        const QString normal = NormaliseValueText(code, QString::fromLatin1(c.typed));
        EXPECT_EQ(normal, QString::fromLatin1(c.normal)) << c.typed;
        // The word is taken from the normal form and not from the typed text, so both steps are
        // checked as a chain.
        EXPECT_EQ(ValueOfText(code, normal), c.value) << c.typed;
    }
    // 2.555 is stored and recorded as the value of its normal form.
    const tagFunCode &scaled = *FindCode(&m, 0, 0);
    const QString normal = NormaliseValueText(scaled, QStringLiteral("2.555"));
    // The expectation is computed from the normal form, so the test holds whether 2.555 becomes
    // 2.55 (word 255) or 2.56 (word 256). What it rules out is a text and a word that disagree.
    EXPECT_EQ(ValueOfText(scaled, normal), int16_t(normal.toDouble() * 100 + 0.5));
}

TEST_F(ParamEdit, VerdictsOnTypedTexts)
{
    // Typed and old text are compared by value form: 50 against 50.00 is Unchanged. Code 1 has
    // another code as its minimum, so 20 is Deferred, yet 200 is Rejected at once because it
    // already exceeds the fixed maximum of 100.00. Blank input, codes without an edit box or
    // option list, and the absent index 20 are Ignored.
    const struct {
        int index;
        const char *typed, *old;
        enValueEdit verdict;
        const char *normal;
        int16_t value;
    } cases[] = {
        {0, "45.5", "50.00", enValueEdit::Accepted, "45.50", 4550},
        {0, "50", "50.00", enValueEdit::Unchanged, "", 0},
        {0, "50.00", "50.00", enValueEdit::Unchanged, "", 0},
        {0, "150", "50.00", enValueEdit::Rejected, "", 0},
        {0, "-1", "50.00", enValueEdit::Rejected, "", 0},
        {0, "abc", "50.00", enValueEdit::Rejected, "", 0},
        {0, "", "50.00", enValueEdit::Ignored, "", 0},
        {0, "   ", "50.00", enValueEdit::Ignored, "", 0},
        {1, "20", "10.00", enValueEdit::Deferred, "", 0},
        {1, "200", "10.00", enValueEdit::Rejected, "", 0},
        {2, "1:Reverse", "0:Forward", enValueEdit::Accepted, "1:Reverse", 1},
        {3, "0x0001", "0x0000", enValueEdit::Ignored, "", 0},
        {4, "1", "****", enValueEdit::Ignored, "", 0},
        {5, "1", "0", enValueEdit::Ignored, "", 0},
        {8, "1", "****", enValueEdit::Ignored, "", 0},
        {6, "-99.9", "0.0", enValueEdit::Accepted, "-99.9", -999},
        {20, "1", "0", enValueEdit::Ignored, "", 0},
    };
    for (const auto &c : cases) {
        const tagValueEdit e = CheckValueEdit(&m, 0, c.index, QString::fromLatin1(c.typed), QString::fromLatin1(c.old));
        EXPECT_EQ(int(e.eVerdict), int(c.verdict)) << c.index << " " << c.typed;
        // The new text and word are compared for accepted edits only; the empty text and 0 in the
        // other rows are fillers, not expectations.
        if (c.verdict == enValueEdit::Accepted) {
            EXPECT_EQ(e.strNewText, QString::fromLatin1(c.normal)) << c.typed;
            EXPECT_EQ(e.nValue, c.value) << c.typed;
        }
        // Both verdicts must carry the old text along in the limit data.
        if (c.verdict == enValueEdit::Deferred || c.verdict == enValueEdit::Rejected) {
            EXPECT_EQ(e.limit.strOldValue, QString::fromLatin1(c.old)) << c.typed;
        }
    }
}

TEST_F(ParamEdit, FindKeywords)
{
    // A leading p is matched in either case. With a dot the keyword is taken as a code and padded
    // to two digits on each side, so p1.5 becomes P01.05; one to two digits are accepted per side.
    // Without a dot it is only raised to upper case, and a word such as speed stays as typed.
    const struct {
        const char *keyword;
        enFindKeyword result;
        const char *searched;
    } cases[] = {
        {"p1.5", enFindKeyword::Ok, "P01.05"},       {"P01.05", enFindKeyword::Ok, "P01.05"},
        {"p12.34", enFindKeyword::Ok, "P12.34"},     {"pid", enFindKeyword::Ok, "PID"},
        {"Pump", enFindKeyword::Ok, "PUMP"},         {"speed", enFindKeyword::Ok, "speed"},
        {"p1.123", enFindKeyword::Malformed, ""},    {"px.1", enFindKeyword::Malformed, ""},
        {"p123.1", enFindKeyword::Malformed, ""},    {"p1.", enFindKeyword::Malformed, ""},
        {"", enFindKeyword::Empty, ""},
    };
    for (const auto &c : cases) {
        // The function rewrites its argument, so each row needs a modifiable copy.
        QString keyword = QString::fromLatin1(c.keyword);
        EXPECT_EQ(int(NormaliseFindKeyword(keyword)), int(c.result)) << c.keyword;
        if (c.result == enFindKeyword::Ok) {
            EXPECT_EQ(keyword, QString::fromLatin1(c.searched)) << c.keyword;
        }
    }
}

TEST_F(ParamEdit, FindWalksOnFromTheFocusedRow)
{
    // Each row is a list of cell texts. Rows 0 and 3 are group headings with one cell, and they
    // count in the row numbers and can be found too.
    const std::vector<QStringList> rows = {
        {"P00 Basic"}, {"Speed limit", "P00.00"}, {"Torque", "P00.01"}, {"P01 Motor"}, {"Speed gain", "P01.00"},
    };
    // The first flag skips the starting row and the second searches upwards. From row 4, down
    // finds nothing because the search does not wrap, while up reaches row 1; from row 1, up gives
    // -1.
    EXPECT_EQ(FindNextRow(rows, 0, "Speed", false, false), 1);
    EXPECT_EQ(FindNextRow(rows, 1, "Speed", true, false), 4);
    EXPECT_EQ(FindNextRow(rows, 4, "Speed", true, false), -1);
    EXPECT_EQ(FindNextRow(rows, 4, "Speed", true, true), 1);
    EXPECT_EQ(FindNextRow(rows, 1, "Speed", true, true), -1);
    // Without the skip flag the starting row itself may match, here through its second cell.
    EXPECT_EQ(FindNextRow(rows, 4, "P01.00", false, false), 4);
    EXPECT_EQ(FindNextRow(rows, 0, "Motor", false, false), 3);
    EXPECT_EQ(FindNextRow(rows, 0, "speed", false, false), -1) << "case-sensitive";
}

} // namespace
