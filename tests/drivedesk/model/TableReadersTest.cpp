/*
 * Writes small table files as CSV text, has the table readers load them, and compares the
 * resulting records or the error message with literal values. The row builders give a row that
 * reads without error, so a case changes just the cells it is about. The text then goes through a
 * file in a temporary folder to one reader, which returns 0 or -1. The fixture keeps the
 * function-code tables, message and ok flag of the latest read, so they can be checked once the
 * loaded file is gone. The model list goes into global slots instead, which outlive a test unless
 * freed. In the expected messages, rows count from 1 and columns from 0.
 */
#include "ConfigTables.h"
#include "ModelTestSupport.h"
#include "TableReaders.h"

#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <string>
#include <vector>

namespace {

// Follows the usual CSV rule: a cell holding a comma, a quote or a line break is wrapped in quotes
// and its own quotes are doubled, so a"b becomes "a""b". Without this an option cell of several
// lines would break up into several rows.
std::string Quote(const std::string &cell)
{
    if (cell.find_first_of(",\"\n\r") == std::string::npos)
        return cell;
    std::string q = "\"";
    for (char c : cell) {
        if (c == '"')
            q += '"';
        q += c;
    }
    return q + "\"";
}

// Makes exactly one row, ended by CR LF, so calls can be joined with + and the n-th call is row n
// in the messages. An empty string still takes up a column.
std::string Csv(const std::vector<std::string> &cells)
{
    std::string line;
    for (size_t i = 0; i < cells.size(); ++i)
        line += (i ? "," : "") + Quote(cells[i]);
    return line + "\r\n";
}

// One code row of a FUNCODE table, columns 0 to 11.
struct tagCodeRow {
    // The defaults make a row that the reader accepts in group P01. The scale multiplies the
    // limits, so a maximum of 600.0 at scale 10 is stored as 6000.
    std::string eth = "256", com = "256", code = "P01.00", name = "Acceleration time", def = "10.0",
                scale = "10", access = "0", type = "1", min = "0.0", max = "600.0", unit = "s",
                options = "Time to accelerate from 0 Hz to the maximum frequency";
    // The order here is the column order of the file: code is column 2, name 3, scale 5, access 6,
    // type 7, the limits 8 and 9, options 11. The column numbers in the expected messages depend
    // on it.
    std::string Line() const { return Csv({eth, com, code, name, def, scale, access, type, min, max, unit, options}); }
};

// Writes both name columns, 2 and 3, even when one is empty, so that a test can choose which of
// them carries the group's name.
std::string Header(const std::string &group, const std::string &name2, const std::string &name3 = "")
{
    return Csv({"#GROUP", group, name2, name3});
}

struct TablesDeleter {
    void operator()(tagMachineTables *t) const
    {
        // What the tables hold has to go first, while the block that leads to it still exists; the
        // block itself is left for the delete that follows.
        FreeConfigTables(t, true);
        delete t;
    }
};
using TablesPtr = std::unique_ptr<tagMachineTables, TablesDeleter>;

// Tests of the function-code table go through ReadFunCode and look at the members below. The other
// tables are small enough for each test to own one and call its reader directly.
class TableReadersTest : public ::testing::Test {
protected:
    void SetUp() override { UseTestLanguage(folder); }
    // The machine list is global, so rows read by one test would otherwise still stand in their
    // slots when the next one starts.
    void TearDown() override { FreeAllMachineConfigs(); }

    // Reads a FUNCODE text; returns the reader's result and keeps the tables.
    int ReadFunCode(const std::string &text)
    {
        // Each read starts from new tables and destroys those of the read before, so a test that
        // reads in a loop never sees old rows, and a reference into the tables must not be used
        // after the next call.
        tables.reset(NewMachineTables());
        CLoadedText loaded(folder, "EN_T_FUNCODE.db", text);
        const int rc = ReadFunCodeTable(loaded.reader(), 0, tables.get());
        // The result belongs to the loaded file, which ends with this function, so the message and
        // the flag are copied out here. The tables stay usable because their records do not depend
        // on the file's text.
        message = QString::fromStdString(loaded.result().message);
        ok = loaded.result().ok;
        return rc;
    }

    CTempFolder folder;
    TablesPtr tables;
    QString message;
    bool ok = true;
};

TEST_F(TableReadersTest, GroupHeaderTakesTheNameFromColumn3WhenColumn2IsEmpty)
{
    tagCodeRow code;
    code.code = "P12.05";
    ASSERT_EQ(ReadFunCode(Header("P12", "", "Motor parameters") + code.Line()), 0);
    // The group's slot is the number in the header, not its position in the file: P12 fills
    // groups[12] although it is the first header, and groups[0] stays empty.
    const tagFunCodeGroup &g = tables->groups[12];
    EXPECT_EQ(FieldText(g.szName), "Motor parameters");
    ASSERT_EQ(g.count, 1);
    EXPECT_EQ(g.codes[0].nIndex, 5);
    EXPECT_EQ(g.codes[0].nEthRegister, 256);
    EXPECT_EQ(FieldText(g.codes[0].szName), "Acceleration time");
    EXPECT_EQ(FieldText(g.codes[0].szDefault), "10.0");
    EXPECT_EQ(FieldText(g.codes[0].szUnit), "s");
    EXPECT_EQ(g.codes[0].nScale, 10);
    // 600.0 times the scale of 10.
    EXPECT_EQ(g.codes[0].nMax, 6000);
    EXPECT_EQ(tables->groups[0].count, 0);
    EXPECT_EQ(tables->groups[0].codes[0].nAccess, 2); // fresh records are read-only
}

// The group part of a code has to agree with the header above it. P13.05 under P12 is refused at
// the code cell, row 2 and column 2, and the file as a whole is marked as failed.
TEST_F(TableReadersTest, CodeOfAnotherGroupFails)
{
    tagCodeRow code;
    code.code = "P13.05";
    EXPECT_EQ(ReadFunCode(Header("P12", "Motor") + code.Line()), -1);
    EXPECT_FALSE(ok);
    EXPECT_EQ(message, ExpectedCellMessage(17, 2, 2));
}

// The group part may have one digit or two after the P, so P0.00 and P00.01 both belong to the
// header P00.
TEST_F(TableReadersTest, GroupZeroAcceptsP0_00AndP00_01)
{
    tagCodeRow a, b;
    a.code = "P0.00";
    b.code = "P00.01";
    b.eth = b.com = "1";
    ASSERT_EQ(ReadFunCode(Header("P00", "Monitoring") + a.Line() + b.Line()), 0) << message.toStdString();
    ASSERT_EQ(tables->groups[0].count, 2);
    EXPECT_EQ(tables->groups[0].codes[0].nIndex, 0);
    EXPECT_EQ(tables->groups[0].codes[1].nIndex, 1);
}

// A limit cell is either a number, stored multiplied by the scale, or the name of another code,
// stored as group << 16 | index with its flag set. P10.03 thus becomes 10 * 65536 + 3 = 655363.
TEST_F(TableReadersTest, LimitsAreScaledOrNameCodes)
{
    // The cases pin down the edges. A letter counts on from nine, so P1A is 1 * 10 + 10 = group
    // 20, while P50 is past the last group. 0.29 * 100 comes out just under 29 in double
    // arithmetic and must still give 29, yet 12.7 is cut to 12. Results from -32768 to 65535 are
    // taken: 655.35 * 100 just fits and 700 * 100 does not. Messages 22 and 23 stand for a bad
    // name and a bad range in the minimum, 24 and 25 for the same in the maximum.
    const struct {
        const char *min;
        const char *max;
        const char *scale;
        int rc;
        int nMin, bMinIsCode, nMax, bMaxIsCode;
        QString message;
    } cases[] = {
        {"P01.10", "100", "1", 0, 1 << 16 | 10, 1, 100, 0, {}},
        {"P10.03", "P32.00", "1", 0, 10 << 16 | 3, 1, 32 << 16 | 0, 1, {}}, // tens and units, as headers
        {"P1A.03", "100", "1", 0, 20 << 16 | 3, 1, 100, 0, {}},
        {"  p5.2", "100", "1", 0, 5 << 16 | 2, 1, 100, 0, {}},
        {"0.5", "1.5", "100", 0, 50, 0, 150, 0, {}},
        {"0.5", "1.5", "-100", 0, -50, 0, -150, 0, {}},
        {"0.29", "655.35", "100", 0, 29, 0, 65535, 0, {}},
        {"-327.68", "P02.01", "100", 0, -32768, 0, 2 << 16 | 1, 1, {}},
        {"12.7", "99", "1", 0, 12, 0, 99, 0, {}},
        {"PX.1", "100", "1", -1, 0, 0, 0, 0, ExpectedCellMessage(22, 2, 8)},
        {"P50.01", "100", "1", -1, 0, 0, 0, 0, ExpectedCellMessage(22, 2, 8)},
        {"700", "800", "100", -1, 0, 0, 0, 0, ExpectedCellMessage(23, 2, 8)},
        {"-32769", "0", "1", -1, 0, 0, 0, 0, ExpectedCellMessage(23, 2, 8)},
        {"0", "P1", "1", -1, 0, 0, 0, 0, ExpectedCellMessage(24, 2, 9)},
        {"0", "65536", "1", -1, 0, 0, 0, 0, ExpectedCellMessage(25, 2, 9)},
    };
    for (const auto &c : cases) {
        tagCodeRow code;
        code.min = c.min;
        code.max = c.max;
        code.scale = c.scale;
        const int rc = ReadFunCode(Header("P01", "Basic") + code.Line());
        // Stops the test on a wrong result, because after an unexpected failure there would be no
        // record worth comparing.
        ASSERT_EQ(rc, c.rc) << c.min << " " << c.max << " " << message.toStdString();
        if (rc < 0) {
            EXPECT_EQ(message, c.message) << c.min << " " << c.max;
            // A refused row has no record, so the message is the whole outcome of such a case.
            continue;
        }
        const tagFunCode &r = tables->groups[1].codes[0];
        EXPECT_EQ(r.nMin, c.nMin) << c.min;
        EXPECT_EQ(r.bMinIsCode, c.bMinIsCode) << c.min;
        EXPECT_EQ(r.nMax, c.nMax) << c.max;
        EXPECT_EQ(r.bMaxIsCode, c.bMaxIsCode) << c.max;
    }
}

// The two limit texts are treated differently on purpose of this check: the blanks before the
// minimum are dropped, those before the maximum are kept for display as they stand in the file.
TEST_F(TableReadersTest, MinimumTextLosesLeadingBlanksMaximumStaysAsWritten)
{
    tagCodeRow code;
    code.min = "  0.0";
    code.max = " 600.0";
    ASSERT_EQ(ReadFunCode(Header("P01", "Basic") + code.Line()), 0);
    EXPECT_EQ(FieldText(tables->groups[1].codes[0].szMin), "0.0");
    EXPECT_EQ(FieldText(tables->groups[1].codes[0].szMax), " 600.0");
}

// Flattens the linked option nodes into value and text pairs that can be compared in one go. The
// walk ends at the count or at the end of the chain, whichever comes first, so a count larger than
// the chain does not run past the last node.
std::vector<std::pair<int, QString>> Options(const tagFunCode &code)
{
    std::vector<std::pair<int, QString>> out;
    const tagFunCodeOption *o = code.pOptions;
    for (int i = 0; i < code.nOptionCount && o; ++i, o = o->pNext)
        out.emplace_back(o->nValue, FieldText(o->szText));
    return out;
}

// Display type 0 reads the cell as a list of choices, type 1 as plain description lines. A slash
// at the end of a line joins the next one directly, without the slash and without a blank, in
// both.
TEST_F(TableReadersTest, FiveLineOptionCell)
{
    tagCodeRow opt;
    opt.type = "0";
    opt.scale = "1";
    opt.min = "0";
    opt.max = "2";
    opt.options = "0:Stop\n1:Run/\nthen keep running\n:bad\n2:Jog";
    // A copy, so the two rows have the same option cell and differ in code and display type alone.
    tagCodeRow desc = opt;
    desc.code = "P01.01";
    desc.type = "1";
    ASSERT_EQ(ReadFunCode(Header("P01", "Basic") + opt.Line() + desc.Line()), 0) << message.toStdString();
    using V = std::vector<std::pair<int, QString>>;
    // Five lines give three options: the third line is joined to the second, and the line ":bad"
    // is dropped because no value stands before its colon.
    EXPECT_EQ(Options(tables->groups[1].codes[0]),
              (V{{0, "0:Stop"}, {1, "1:Runthen keep running"}, {2, "2:Jog"}}));
    // Checked apart from the list, since Options stops at the end of the chain and would not show
    // a count that is too high.
    EXPECT_EQ(tables->groups[1].codes[0].nOptionCount, 3);
    // As description the line ":bad" is kept, giving four texts. The first node has the value 0
    // and the later ones -1, even "2:Jog", whose number is not read as a value here.
    EXPECT_EQ(Options(tables->groups[1].codes[1]),
              (V{{0, "0:Stop"}, {-1, "1:Runthen keep running"}, {-1, ":bad"}, {-1, "2:Jog"}}));
}

// A row with a slash in column 0 adds its option cell to the code above it. Joining also works
// across rows: "2:Serial /" takes in "link" from the next row and becomes one option, its blank
// before the slash kept.
TEST_F(TableReadersTest, OptionsAcceptTheFullWidthColonAndContinueOnFollowingRows)
{
    tagCodeRow opt;
    opt.type = "0";
    opt.scale = "1";
    // These three bytes are the UTF-8 form of U+FF1A, the full-width colon. It separates value and
    // text as the plain colon does and stays in the stored text.
    opt.options = "0\xEF\xBC\x9A" "Keypad";
    const std::string text = Header("P01", "Basic") + opt.Line()
                             + Csv({"/", "", "", "", "", "", "", "", "", "", "", "1:Terminals"})
                             + Csv({"/", "", "", "", "", "", "", "", "", "", "", "2:Serial /"})
                             + Csv({"/", "", "", "", "", "", "", "", "", "", "", "link"});
    ASSERT_EQ(ReadFunCode(text), 0) << message.toStdString();
    using V = std::vector<std::pair<int, QString>>;
    EXPECT_EQ(Options(tables->groups[1].codes[0]),
              (V{{0, QString::fromUtf8("0\xEF\xBC\x9A" "Keypad")}, {1, "1:Terminals"}, {2, "2:Serial link"}}));
    // Continuation rows extend the code and are not counted as codes themselves.
    EXPECT_EQ(tables->groups[1].count, 1);
}

// A continuation row exists to bring more options, so an empty option cell there fails with the
// same message as in a code row, on the continuation's own row number.
TEST_F(TableReadersTest, ContinuationRowWithoutOptionsFails)
{
    tagCodeRow code;
    const std::string text = Header("P01", "Basic") + code.Line() + Csv({"/", "", "", "", "", "", "", "", "", "", "", ""});
    EXPECT_EQ(ReadFunCode(text), -1);
    EXPECT_EQ(message, ExpectedCellMessage(26, 3, 11));
}

// A group has room for 100 codes, and one more is an error of the whole row, reported without a
// column. The header is row 1, so the 101st code stands in row 102.
TEST_F(TableReadersTest, The101stCodeOfAGroupFailsAfterItsCellsAreChecked)
{
    std::string text = Header("P02", "Many");
    for (int i = 0; i < 100; ++i) {
        tagCodeRow code;
        code.code = "P02." + std::to_string(i);
        text += code.Line();
    }
    tagCodeRow last;
    last.code = "P02.100";
    EXPECT_EQ(ReadFunCode(text + last.Line()), -1);
    EXPECT_EQ(message, ExpectedRowMessage(27, 102));
    // The codes before the failing row stay in the tables. This has to be looked at before the
    // next read, which replaces them.
    EXPECT_EQ(tables->groups[2].count, 100);
    EXPECT_EQ(tables->groups[2].codes[99].nIndex, 99);
    // With an empty name the same row fails for its name instead of for lack of room, which shows
    // that the cells are checked first.
    last.name = "";
    EXPECT_EQ(ReadFunCode(text + last.Line()), -1);
    EXPECT_EQ(message, ExpectedCellMessage(18, 102, 3));
}

// The bad access value is in column 6, after the code and the name, so part of the row has been
// gone through when it fails. Neither the count nor the stored rows may then include it.
TEST_F(TableReadersTest, ARowThatFailsLeavesNoRecordBehind)
{
    tagCodeRow good, bad;
    bad.code = "P01.01";
    bad.access = "7";
    EXPECT_EQ(ReadFunCode(Header("P01", "Ramps") + good.Line() + bad.Line()), -1);
    EXPECT_EQ(message, ExpectedCellMessage(20, 3, 6));
    const tagFunCodeGroup &g = tables->groups[1];
    EXPECT_EQ(g.count, 1);
    // The group's count and the number of rows actually stored have to agree, so both are checked.
    EXPECT_EQ(g.codes.Size(), 1);
    EXPECT_EQ(g.codes[1].nAccess, 2); // reads as a fresh record, not the half-read row
    // The refused row is P01.01, so a 1 here would mean that its index had been left behind.
    EXPECT_EQ(g.codes[1].nIndex, 0);
}

TEST_F(TableReadersTest, LimitsGoOnTheRecordJustAppended)
{
    // The second header of group 1 starts a new run of codes in the same group.
    tagCodeRow a, b;
    a.max = "100.0";
    b.code = "P01.01";
    b.max = "200.0";
    // A position counted from the latest header would put the second row's limit on codes[0]. The
    // expected 1000 and 2000 show that each maximum, times the scale of 10, stays with its own
    // row.
    ASSERT_EQ(ReadFunCode(Header("P01", "Basic") + a.Line() + Header("P01", "Basic again") + b.Line()), 0);
    ASSERT_EQ(tables->groups[1].count, 2);
    EXPECT_EQ(tables->groups[1].codes[0].nMax, 1000);
    EXPECT_EQ(tables->groups[1].codes[1].nMax, 2000);
}

// After a row whose first cell starts with #CONTROL, codes go to the extra group up to the end of
// the file. The later P03 header does not switch back, so groups[3] remains empty, and the same
// code row given twice is stored twice.
TEST_F(TableReadersTest, ExtraMarkerSendsTheFollowingCodesToTheExtraGroup)
{
    tagCodeRow a, v;
    v.eth = v.com = "8194";
    v.code = "C.01"; // no group check in the extra part
    v.name = "Frequency reference";
    const std::string text = Header("P01", "Basic") + a.Line() + Csv({"#CONTROL variables"}) + v.Line()
                             + Header("P03", "Ignored for codes") + v.Line();
    ASSERT_EQ(ReadFunCode(text), 0) << message.toStdString();
    EXPECT_EQ(tables->groups[1].count, 1);
    // The marker cell is kept whole as the group's name, with its leading #.
    EXPECT_EQ(FieldText(tables->extra.szName), "#CONTROL variables");
    ASSERT_EQ(tables->extra.count, 2);
    EXPECT_EQ(tables->extra.codes[0].nComRegister, 8194);
    EXPECT_EQ(tables->groups[3].count, 0);
}

// No column of the row holds the read mode. It is 2 here because of display type 3, although the
// access cell has its ordinary default.
TEST_F(TableReadersTest, DisplayTypeThreeIsNeverRead)
{
    tagCodeRow pw;
    pw.type = "3";
    pw.scale = "1";
    ASSERT_EQ(ReadFunCode(Header("P01", "Basic") + pw.Line()), 0);
    EXPECT_EQ(tables->groups[1].codes[0].nReadMode, 2);
    EXPECT_EQ(tables->groups[1].codes[0].nDisplayType, 3);
}

TEST_F(TableReadersTest, EveryMalformedFunCodeCellHasItsMessage)
{
    // Builds a P01 header and one code row with a single thing changed, so a fault in the code row
    // is reported in row 2. The parameter is auto because each lambda passed in has a type of its
    // own.
    auto with = [](auto change) {
        tagCodeRow r;
        change(r);
        return Header("P01", "Basic") + r.Line();
    };
    // The values run from 0 to 255 and the texts are short, so it is the number of options that
    // makes this cell fail and not one of its lines.
    std::string manyOptions;
    for (int i = 0; i < 256; ++i)
        manyOptions += std::to_string(i) + ":Option " + std::to_string(i) + "\n";
    // Cases about the header expect row 1, those about a code row 2. For the joined text each half
    // has 300 characters and would fit alone; together they make 600, so the limit of 511 applies
    // after joining.
    const struct {
        const char *what;
        std::string text;
        QString message;
    } cases[] = {
        {"header without P", Csv({"#GROUP", "01", "Basic"}), ExpectedCellMessage(13, 1, 1)},
        {"header with one digit", Csv({"#GROUP", "P5", "Basic"}), ExpectedCellMessage(14, 1, 1)},
        {"header digits not digits", Csv({"#GROUP", "Pzz", "Basic"}), ExpectedCellMessage(14, 1, 1)},
        {"header group 50", Csv({"#GROUP", "P50", "Basic"}), ExpectedCellMessage(14, 1, 1)},
        {"header without a name", Csv({"#GROUP", "P01", "", ""}), ExpectedCellMessage(15, 1, 2)},
        {"code without a dot", with([](tagCodeRow &r) { r.code = "P0100"; }), ExpectedCellMessage(17, 2, 2)},
        {"one character before the dot", with([](tagCodeRow &r) { r.code = "1.00"; }), ExpectedCellMessage(17, 2, 2)},
        {"no name", with([](tagCodeRow &r) { r.name = ""; }), ExpectedCellMessage(18, 2, 3)},
        {"scale 0", with([](tagCodeRow &r) { r.scale = "0"; }), ExpectedCellMessage(19, 2, 5)},
        {"scale beyond 16 bits", with([](tagCodeRow &r) { r.scale = "100000"; }), ExpectedCellMessage(19, 2, 5)},
        {"access 3", with([](tagCodeRow &r) { r.access = "3"; }), ExpectedCellMessage(20, 2, 6)},
        {"display type 4", with([](tagCodeRow &r) { r.type = "4"; }), ExpectedCellMessage(21, 2, 7)},
        {"no options", with([](tagCodeRow &r) { r.options = ""; }), ExpectedCellMessage(26, 2, 11)},
        {"option value above 16 bits",
         with([](tagCodeRow &r) { r.type = "0"; r.scale = "1"; r.options = "0:Off\n65536:Too big"; }),
         ExpectedCellMessage(26, 2, 11)},
        {"256 options", with([&](tagCodeRow &r) { r.type = "0"; r.scale = "1"; r.options = manyOptions; }),
         ExpectedCellMessage(26, 2, 11)},
        {"joined text beyond 511 characters",
         with([](tagCodeRow &r) { r.options = std::string(300, 'a') + "/\n" + std::string(300, 'b'); }),
         ExpectedCellMessage(26, 2, 11)},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(ReadFunCode(c.text), -1) << c.what;
        EXPECT_EQ(message, c.message) << c.what;
    }
}

// Texts that are too long are shortened and the row still loads, unlike a joined option text,
// which is an error. A name of 600 characters keeps 511, a default of 150 keeps 99, a unit of 30
// keeps 19, and a group name of 250 keeps 199.
TEST_F(TableReadersTest, LongTextsAreCutToTheirFields)
{
    tagCodeRow r;
    r.name = std::string(600, 'n');
    r.def = std::string(150, '1');
    r.unit = std::string(30, 'u');
    ASSERT_EQ(ReadFunCode(Header("P01", std::string(250, 'g')) + r.Line()), 0);
    EXPECT_EQ(FieldText(tables->groups[1].szName).size(), 199);
    EXPECT_EQ(FieldText(tables->groups[1].codes[0].szName).size(), 511);
    EXPECT_EQ(FieldText(tables->groups[1].codes[0].szDefault).size(), 99);
    EXPECT_EQ(FieldText(tables->groups[1].codes[0].szUnit).size(), 19);
}

// Limits count UTF-16 units, not bytes or visible characters, and a cut never leaves half of a
// surrogate pair.
TEST_F(TableReadersTest, TextsBeyondAsciiAreCutOutsideSurrogatePairs)
{
    std::string eAcute, smile = "\xF0\x9F\x98\x80"; // U+00E9 (one UTF-16 unit), U+1F600 (two)
    for (int i = 0; i < 150; ++i)
        eAcute += "\xC3\xA9";
    tagCodeRow r;
    r.name = std::string(510, 'n') + smile; // a cut at 511 units would split the pair
    r.def = eAcute;
    // The literal is in two pieces because C is a hexadecimal digit and would otherwise be read as
    // part of the escape before it.
    r.unit = "\xC2\xB0" "C";
    ASSERT_EQ(ReadFunCode(Header("P01", "Gr\xC3\xBCppe") + r.Line()), 0);
    const tagFunCode &code = tables->groups[1].codes[0];
    // The name is 510 + 2 = 512 units, one too many. Cutting to 511 would leave the first half of
    // the pair, so the whole pair goes and 510 remain.
    EXPECT_EQ(FieldText(code.szName), QString(510, u'n'));
    // 150 letters take 300 bytes in UTF-8 but 150 units in UTF-16, of which 99 are kept.
    EXPECT_EQ(FieldText(code.szDefault), QString(99, QChar(0xE9)));
    EXPECT_EQ(FieldText(code.szUnit), QString::fromUtf8("\xC2\xB0" "C"));
    EXPECT_EQ(FieldText(tables->groups[1].szName), QString::fromUtf8("Gr\xC3\xBCppe"));

    auto alarms = std::make_unique<tagAlarmTable>();
    CLoadedText loaded(folder, "EN_T_ALARM.db", Csv({"1", "E1", "Text", "Ursache " + smile, "Abhilfe"})
                                                    + Csv({"/", "", "", " \xC3\xA9", " \xC3\xBC"}));
    ASSERT_EQ(ReadAlarmTable(loaded.reader(), 0, alarms.get()), 0);
    // Continuation texts are joined after conversion just as plain ones are: the blank between the
    // parts comes from the start of the second cell.
    EXPECT_EQ(FieldText(alarms->items[0].szText3), QString::fromUtf8("Ursache " + smile + " \xC3\xA9"));
    EXPECT_EQ(FieldText(alarms->items[0].szText4), QString::fromUtf8("Abhilfe \xC3\xBC"));
}

TEST_F(TableReadersTest, EveryReaderReportsAFileWithoutData)
{
    // The file is never written, so the loader has nothing to hand over. Each reader has to return
    // -1 by itself instead of taking this for an empty table.
    CLoadedFiles files({(folder.Path() / "missing.db").string()});
    auto t = TablesPtr(NewMachineTables());
    auto status = std::make_unique<tagStatusTable>();
    auto alarm = std::make_unique<tagAlarmTable>();
    auto signal = std::make_unique<tagSignalTable>();
    EXPECT_EQ(ReadMachineList(files.reader, 0), -1);
    EXPECT_EQ(ReadFunCodeTable(files.reader, 0, t.get()), -1);
    EXPECT_EQ(ReadStatusTable(files.reader, 0, status.get()), -1);
    EXPECT_EQ(ReadAlarmTable(files.reader, 0, alarm.get()), -1);
    EXPECT_EQ(ReadSignalTable(files.reader, 0, signal.get()), -1);
    EXPECT_EQ(files.reader.getResult(0).message, kNoDataText);
}

// --- status table ---

std::string StatusRow(const std::string &eth, const std::string &com, const std::string &name = "Output frequency",
                      const std::string &text = "Hz", const std::string &scale = "100",
                      const std::string &period = "77", const std::string &group = "11", const std::string &log = "1")
{
    // Column 0 is filled but is not compared by the tests. The registers follow in columns 1 and
    // 2, then name 3, text 4, scale 5, period 6, group 7 and log 8.
    return Csv({"0", eth, com, name, text, scale, period, group, log});
}

TEST_F(TableReadersTest, StatusTableReadsItsColumns)
{
    auto t = std::make_unique<tagStatusTable>();
    // The first row differs from the defaults in scale, period and group, so a column read from
    // the wrong place would show. A negative scale is valid.
    CLoadedText loaded(folder, "EN_T_STATUS.db",
                       StatusRow("12288", "12289", "Output frequency", "Hz", "-100", "75", "12", "1")
                           + StatusRow("12290", "12291"));
    ASSERT_EQ(ReadStatusTable(loaded.reader(), 0, t.get()), 0);
    ASSERT_EQ(t->count, 2);
    EXPECT_EQ(t->items[0].nEthRegister, 12288);
    EXPECT_EQ(t->items[0].nComRegister, 12289);
    EXPECT_EQ(FieldText(t->items[0].szName), "Output frequency");
    EXPECT_EQ(FieldText(t->items[0].szText), "Hz");
    EXPECT_EQ(t->items[0].nScale, -100);
    EXPECT_EQ(t->items[0].nPeriodDigits, 75);
    EXPECT_EQ(t->items[0].nGroupDigits, 12);
    EXPECT_EQ(t->items[0].nLog, 1);
}

// Rows past the hundredth are left out and the read still succeeds, whereas the 101st code of a
// function-code group is an error.
TEST_F(TableReadersTest, StatusTableKeepsAHundredRows)
{
    std::string text;
    for (int i = 0; i < 120; ++i)
        text += StatusRow(std::to_string(12288 + i), std::to_string(12288 + i));
    auto t = std::make_unique<tagStatusTable>();
    CLoadedText loaded(folder, "EN_T_STATUS.db", text);
    ASSERT_EQ(ReadStatusTable(loaded.reader(), 0, t.get()), 0);
    EXPECT_EQ(t->count, 100);
}

TEST_F(TableReadersTest, EveryMalformedStatusCellHasItsMessage)
{
    // The period is judged digit by digit: 87 fails for its tens and 79 for its units, while 75
    // and 77 are accepted elsewhere in these tests. -1 and 100 are not two digits at all.
    const struct {
        std::string row;
        QString message;
    } cases[] = {
        {StatusRow("0", "1"), ExpectedCellMessage(28, 2, 1)},
        {StatusRow("1", "0"), ExpectedCellMessage(29, 2, 2)},
        {StatusRow("1", "1", ""), ExpectedCellMessage(2, 2, 3)},
        {StatusRow("1", "1", "Name", ""), ExpectedCellMessage(6, 2, 4)},
        {StatusRow("1", "1", "Name", "Hz", "0"), ExpectedCellMessage(19, 2, 5)},
        {StatusRow("1", "1", "Name", "Hz", "1", "87"), ExpectedCellMessage(READ_MSG_STATUS_PERIOD, 2, 6)},
        {StatusRow("1", "1", "Name", "Hz", "1", "79"), ExpectedCellMessage(READ_MSG_STATUS_PERIOD, 2, 6)},
        {StatusRow("1", "1", "Name", "Hz", "1", "-1"), ExpectedCellMessage(READ_MSG_STATUS_PERIOD, 2, 6)},
        {StatusRow("1", "1", "Name", "Hz", "1", "100"), ExpectedCellMessage(READ_MSG_STATUS_PERIOD, 2, 6)},
    };
    for (const auto &c : cases) {
        auto t = std::make_unique<tagStatusTable>();
        // A good row comes first, so each error is expected in row 2 and the check below can tell
        // whether that row still counts.
        CLoadedText loaded(folder, "EN_T_STATUS.db", StatusRow("1", "1") + c.row);
        EXPECT_EQ(ReadStatusTable(loaded.reader(), 0, t.get()), -1) << c.message.toStdString();
        EXPECT_EQ(QString::fromStdString(loaded.result().message), c.message);
        // One bad row makes the whole table count as empty, even though the row before it was
        // good.
        EXPECT_EQ(t->count, 0);
    }
}

// --- alarm table ---

TEST_F(TableReadersTest, AlarmItemsJoinTheirContinuationRows)
{
    // The parts are put together without anything between them, so the blank at the end of the
    // first row's cells is what separates the sentences.
    const std::string text = Csv({"1", "E001", "Overcurrent during acceleration", "Acceleration too short. ", "Lengthen P01.00. "})
                             + Csv({"/", "", "", "Load too heavy.", "Check the load."})
                             + Csv({"2", "E002", "Overvoltage", "Supply too high.", "Check the supply."});
    auto t = std::make_unique<tagAlarmTable>();
    CLoadedText loaded(folder, "EN_T_ALARM.db", text);
    ASSERT_EQ(ReadAlarmTable(loaded.reader(), 0, t.get()), 0);
    ASSERT_EQ(t->count, 2);
    EXPECT_EQ(t->items[0].nCode, 1);
    EXPECT_EQ(FieldText(t->items[0].szName), "E001");
    EXPECT_EQ(FieldText(t->items[0].szText2), "Overcurrent during acceleration");
    EXPECT_EQ(FieldText(t->items[0].szText3), "Acceleration too short. Load too heavy.");
    EXPECT_EQ(FieldText(t->items[0].szText4), "Lengthen P01.00. Check the load.");
    // The continuation row has not taken an item of its own, so the second alarm is at index 1
    // although it stands in row 3.
    EXPECT_EQ(t->items[1].nCode, 2);
}

// As with the status table, a file that is too long is no error: of 710 rows the first 700 are
// kept.
TEST_F(TableReadersTest, AlarmTableStopsAtRow700)
{
    std::string text;
    for (int i = 0; i < 710; ++i)
        text += Csv({std::to_string(i + 1), "E", "Text", "Cause", "Remedy"});
    auto t = std::make_unique<tagAlarmTable>();
    CLoadedText loaded(folder, "EN_T_ALARM.db", text);
    ASSERT_EQ(ReadAlarmTable(loaded.reader(), 0, t.get()), 0);
    EXPECT_EQ(t->count, 700);
    EXPECT_EQ(t->items[699].nCode, 700);
}

TEST_F(TableReadersTest, EveryMalformedAlarmCellHasItsMessage)
{
    // A continuation row needs both texts, in columns 3 and 4, and uses the messages of an
    // ordinary row. In the last case 510 characters are added to the 5 of "Cause"; the 515 are
    // refused, not cut, as the second row is where it overflows.
    const struct {
        std::string rows;
        QString message;
    } cases[] = {
        {Csv({"2", "", "Text", "Cause", "Remedy"}), ExpectedCellMessage(2, 2, 1)},
        {Csv({"2", "E", "", "Cause", "Remedy"}), ExpectedCellMessage(3, 2, 2)},
        {Csv({"2", "E", "Text", "", "Remedy"}), ExpectedCellMessage(4, 2, 3)},
        {Csv({"2", "E", "Text", "Cause", ""}), ExpectedCellMessage(5, 2, 4)},
        {Csv({"/", "", "", "", "Remedy"}), ExpectedCellMessage(4, 2, 3)},
        {Csv({"/", "", "", "More", ""}), ExpectedCellMessage(5, 2, 4)},
        {Csv({"/", "", "", std::string(510, 'x'), "More"}), ExpectedCellMessage(4, 2, 3)},
    };
    for (const auto &c : cases) {
        auto t = std::make_unique<tagAlarmTable>();
        CLoadedText loaded(folder, "EN_T_ALARM.db", Csv({"1", "E", "Text", "Cause", "Remedy"}) + c.rows);
        EXPECT_EQ(ReadAlarmTable(loaded.reader(), 0, t.get()), -1) << c.message.toStdString();
        EXPECT_EQ(QString::fromStdString(loaded.result().message), c.message);
    }
}

// --- signal tables ---

std::string SignalRow(const std::string &kind = "0", const std::string &formula = "", const std::string &unit = "Hz",
                      const std::string &name = "Output frequency", const std::string &code = "P00.00",
                      const std::string &flag = "0", const std::string &note = "word")
{
    // The arguments land in these columns: name 2, unit 5, flag 8, code 9, kind 11, formula 12 and
    // note 14. The fixed numbers differ from each other where the tests compare them, so mixed-up
    // columns are noticed.
    return Csv({"12288", "12832", name, "100", "5000", unit, "60000", "0", flag, code, "0", kind, formula, "0", note});
}

TEST_F(TableReadersTest, SignalFormulaTermsAndFactors)
{
    // A formula is a list of terms with one blank between them, each a code name or a number, and
    // a code may carry a factor after an asterisk. The factor is on the first term in one row and
    // on the second in the next, to show that it stays with its term.
    const std::string text = SignalRow("2", "P01.02*0.5 P03.04") + SignalRow("4", "P01.02 P03.04*2.5")
                             + SignalRow("1", "1.25", "NULL") + SignalRow("0", "", "V", "Status word", "P07.02", "1");
    auto t = std::make_unique<tagSignalTable>();
    CLoadedText loaded(folder, "EN_T_ETHSIGNAL.db", text);
    ASSERT_EQ(ReadSignalTable(loaded.reader(), 0, t.get()), 0) << loaded.result().message;
    ASSERT_EQ(t->nRows, 4);
    // Counts the rows whose flag cell is 1, here just the last of the four.
    EXPECT_EQ(t->nFlagged, 1);
    const tagSignalItem &a = t->items[0];
    EXPECT_EQ(a.nSignal, 12288);
    EXPECT_EQ(a.nValue1, 12832);
    EXPECT_EQ(a.nScale, 100);
    EXPECT_EQ(a.nRadix, 10);
    EXPECT_EQ(a.nValue4, 5000);
    EXPECT_EQ(a.nValue6, 60000);
    EXPECT_EQ(a.nCode, 0);
    EXPECT_EQ(a.nTerms, 2);
    EXPECT_EQ(a.bHasFactor[0], 1);
    EXPECT_EQ(a.bHasFactor[1], 0);
    EXPECT_FLOAT_EQ(a.fFactor[0], 0.5f);
    EXPECT_EQ(a.terms[0].nKind, 1);
    // Codes are packed as in the limits of the function codes: P01.02 is 65536 + 2 = 65538.
    EXPECT_EQ(a.terms[0].nValue, 1 << 16 | 2);
    EXPECT_EQ(a.terms[1].nValue, 3 << 16 | 4);
    const tagSignalItem &b = t->items[1];
    EXPECT_EQ(b.nTerms, 2);
    EXPECT_EQ(b.bHasFactor[1], 1);
    EXPECT_EQ(b.terms[1].nValue, 3 << 16 | 4);
    EXPECT_FLOAT_EQ(b.fFactor[1], 2.5f);
    const tagSignalItem &c = t->items[2];
    // The unit cell holds the word NULL, which is shown as a dash.
    EXPECT_EQ(FieldText(c.szUnit), "-");
    EXPECT_EQ(c.terms[0].nKind, 0);
    // A term of kind 0 is a plain number. Its float bits are stored in the same integer field that
    // holds a packed code for kind 1, so the kind must be looked at before the value is used.
    EXPECT_FLOAT_EQ(std::bit_cast<float>(c.terms[0].nValue), 1.25f);
    EXPECT_EQ(t->items[3].nCode, 7 << 16 | 2);
}

TEST_F(TableReadersTest, EveryMalformedSignalCellHasItsMessage)
{
    // An empty formula is an error for kind 2 but not for kind 0, which the default row uses. Two
    // blanks in a row fail as well, and so does a ninth term.
    const struct {
        std::string row;
        QString message;
    } cases[] = {
        {SignalRow("0", "", "Hz", ""), ExpectedCellMessage(6, 2, 2)},
        {SignalRow("0", "", ""), ExpectedCellMessage(7, 2, 5)},
        {SignalRow("0", "", "Hz", "Name", ""), ExpectedCellMessage(8, 2, 9)},
        {SignalRow("2", ""), ExpectedCellMessage(9, 2, 12)},
        {SignalRow("2", "01.02"), ExpectedCellMessage(10, 2, 12)},
        {SignalRow("2", "P-1.02"), ExpectedCellMessage(10, 2, 12)},
        {SignalRow("2", "P01.02  P01.03"), ExpectedCellMessage(10, 2, 12)},
        {SignalRow("2", "P1.0 P1.1 P1.2 P1.3 P1.4 P1.5 P1.6 P1.7 P1.8"), ExpectedCellMessage(10, 2, 12)},
        {SignalRow("0", "", "Hz", "Name", "P00.00", "0", ""), ExpectedCellMessage(11, 2, 14)},
    };
    for (const auto &c : cases) {
        auto t = std::make_unique<tagSignalTable>();
        CLoadedText loaded(folder, "EN_T_COMSIGNAL.db", SignalRow() + c.row);
        EXPECT_EQ(ReadSignalTable(loaded.reader(), 0, t.get()), -1) << c.message.toStdString();
        EXPECT_EQ(QString::fromStdString(loaded.result().message), c.message);
        // The good first row does not count once a later one has failed.
        EXPECT_EQ(t->nRows, 0);
    }
}

// The largest number of terms that is accepted; nine are refused above. The last one also has a
// factor, which takes no place of its own.
TEST_F(TableReadersTest, EightFormulaTermsFit)
{
    auto t = std::make_unique<tagSignalTable>();
    CLoadedText loaded(folder, "EN_T_COMSIGNAL.db", SignalRow("5", "P1.0 P1.1 P1.2 P1.3 P1.4 P1.5 P1.6 P1.7*3"));
    ASSERT_EQ(ReadSignalTable(loaded.reader(), 0, t.get()), 0);
    EXPECT_EQ(t->items[0].nTerms, 8);
    EXPECT_EQ(t->items[0].terms[7].nValue, 1 << 16 | 7);
}

// --- model list ---

std::string ListRow(const std::string &model, const std::string &exception = "6", const std::string &faultCount = "20",
                    const std::string &skip = "")
{
    // The model name is column 0, the exception code 8 and the fault record count 11, which are
    // the columns named in the messages for dropped rows.
    return Csv({model, "8451", "8451", "8192", "1", "1", "49", "12808", exception, "1792", "1793", faultCount, "255",
                "-1", "12546", skip});
}

TEST_F(TableReadersTest, ModelListOf120RowsFillsTheFirst100Slots)
{
    std::string text;
    for (int i = 0; i < 120; ++i)
        text += ListRow("M" + std::to_string(i));
    CLoadedText loaded(folder, "MACHINE_LIST.db", text);
    ASSERT_EQ(ReadMachineList(loaded.reader(), 0), 0);
    // Slot and row go together, so row i of the file is found at index i. Rows past the last slot
    // are left out without an error.
    for (int i = 0; i < MACHINE_LIST_SIZE; ++i) {
        ASSERT_NE(g_pMachineListItems[i], nullptr);
        EXPECT_EQ(g_pMachineListItems[i]->strModel, QStringLiteral("M%1").arg(i));
    }
    // The first model that no longer has a slot.
    EXPECT_EQ(FindMachineListItem("M100"), nullptr);
    const tagMachineListItem *m = g_pMachineListItems[0];
    EXPECT_EQ(m->nIdentRegisterEth, 8451);
    EXPECT_EQ(m->nControlRegister, 8192);
    EXPECT_EQ(m->nHiddenGroup, 49);
    EXPECT_EQ(m->nExceptionCode, 6);
    EXPECT_EQ(m->nFaultRecordCount, 20);
    EXPECT_EQ(m->nIdentValue, -1);
    EXPECT_EQ(m->nPasswordCode, 12546);
}

// A row the drive objects cannot use leaves its slot empty and gives its
// message; the rows around it load and the file stays good.
TEST_F(TableReadersTest, ModelListDropsRowsTheDriveObjectCannotUse)
{
    // The highest fault record count depends on the model: 59 is too many for one and 57 already
    // for the other, while 58 and 56 are accepted further down. A model name with a slash or a
    // backslash is refused.
    const struct {
        std::string row;
        QString message;
    } cases[] = {
        {ListRow("KQ900", "0"), ExpectedCellMessage(READ_MSG_EXCEPTION_CODE, 2, 8)},
        {ListRow("KQ900", "4", "59"), ExpectedCellMessage(READ_MSG_FAULT_RECORD_COUNT, 2, 11)},
        {ListRow("KQ900", "4", "-1"), ExpectedCellMessage(READ_MSG_FAULT_RECORD_COUNT, 2, 11)},
        {ListRow("KQ6600", "4", "57"), ExpectedCellMessage(READ_MSG_FAULT_RECORD_COUNT, 2, 11)},
        {ListRow("../KQ900"), ExpectedCellMessage(READ_MSG_MODEL_NAME, 2, 0)},
        {ListRow("KQ\\900"), ExpectedCellMessage(READ_MSG_MODEL_NAME, 2, 0)},
    };
    for (const auto &c : cases) {
        // The bad row is put between two good ones to show that its slot stays empty and the row
        // after it does not move up.
        CLoadedText loaded(folder, "MACHINE_LIST.db", ListRow("LZR195") + c.row + ListRow("KQ900HV"));
        QStringList dropped;
        // Dropping a row is not a failure: the result is 0 and the file stays ok, so the message
        // reaches the caller through the list alone.
        EXPECT_EQ(ReadMachineList(loaded.reader(), 0, &dropped), 0) << c.message.toStdString();
        EXPECT_EQ(dropped, QStringList{c.message});
        EXPECT_TRUE(loaded.result().ok) << c.message.toStdString();
        ASSERT_NE(g_pMachineListItems[0], nullptr);
        EXPECT_EQ(g_pMachineListItems[0]->strModel, "LZR195");
        EXPECT_EQ(g_pMachineListItems[1], nullptr) << c.message.toStdString();
        ASSERT_NE(g_pMachineListItems[2], nullptr);
        EXPECT_EQ(g_pMachineListItems[2]->strModel, "KQ900HV");
        // Empties the slots between cases, so that a row left from the last case cannot pass for
        // one of the next.
        FreeAllMachineConfigs();
    }
    QStringList dropped;
    // Both counts are the highest their models accept, so nothing may be dropped.
    CLoadedText limits(folder, "MACHINE_LIST.db", ListRow("KQ900", "4", "58") + ListRow("KQ6600", "6", "56"));
    EXPECT_EQ(ReadMachineList(limits.reader(), 0, &dropped), 0);
    EXPECT_TRUE(dropped.isEmpty());
    EXPECT_NE(FindMachineListItem("KQ6600"), nullptr);

    // A second read of the list empties a slot whose row is now dropped.
    CLoadedText again(folder, "MACHINE_LIST.db", ListRow("KQ900", "0") + ListRow("KQ6600", "6", "56"));
    // The list of messages is optional; without it the row is dropped all the same.
    EXPECT_EQ(ReadMachineList(again.reader(), 0), 0);
    EXPECT_EQ(FindMachineListItem("KQ900"), nullptr);
}

TEST_F(TableReadersTest, ModelListRowWithoutANameLeavesItsSlotEmpty)
{
    // The bare line break is a row without cells. It uses up slot 1, so the next model is in slot
    // 2, in keeping with its row.
    CLoadedText loaded(folder, "MACHINE_LIST.db", ListRow("KQ900") + "\r\n" + ListRow("LZR195"));
    ASSERT_EQ(ReadMachineList(loaded.reader(), 0), 0);
    EXPECT_NE(g_pMachineListItems[0], nullptr);
    EXPECT_EQ(g_pMachineListItems[1], nullptr);
    ASSERT_NE(g_pMachineListItems[2], nullptr);
    EXPECT_EQ(g_pMachineListItems[2]->strModel, "LZR195");
}

} // namespace
