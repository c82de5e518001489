/*
 * Feeds ParseCsvText with well-formed and malformed texts and compares the resulting table or the
 * error key. Good tables pass through toRows, which drops empty cells at the end of a row, so
 * column counts and reads outside a row have tests of their own.
 */
#include "CsvParser.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Rows = std::vector<std::vector<std::string>>;

// Because trailing empty cells are dropped, "a," and "a" give the same row here;
// TrailingSeparatorGivesEmptyLastCell tells them apart by getCol.
Rows toRows(const CStdStringArray &a)
{
    Rows rows;
    for (int r = 0; r < a.getRow(); ++r) {
        std::vector<std::string> cells;
        // Stays -1 for a row of empty cells, which then becomes an empty list but still counts as
        // a row.
        int last = -1;
        for (int c = 0; c < a.getCol(); ++c)
            if (!a.getString(c, r).empty())
                last = c;
        // Count the row's own cells: the widest row fixes getCol, so compare
        // only up to the last non-empty cell plus what the case names.
        for (int c = 0; c <= last; ++c)
            cells.push_back(a.getString(c, r));
        rows.push_back(cells);
    }
    return rows;
}

struct GoodCase {
    const char *name;
    std::string text;
    Rows rows;
};

TEST(CsvParser, ParsesWellFormedTables)
{
    const GoodCase cases[] = {
        {"empty", "", {}},
        {"one cell", "a", {{"a"}}},
        {"lf lines", "a,b\nc,d\n", {{"a", "b"}, {"c", "d"}}},
        {"crlf lines", "a,b\r\nc,d\r\n", {{"a", "b"}, {"c", "d"}}},
        {"no final break", "a,b\nc", {{"a", "b"}, {"c"}}},
        {"bom", "\xEF\xBB\xBFx,y\n", {{"x", "y"}}},
        {"quoted comma", "\"a,b\",c\n", {{"a,b", "c"}}},
        {"doubled quote", "\"say \"\"hi\"\"\"\n", {{"say \"hi\""}}},
        {"crlf in quotes", "\"0:Stop\r\n1:Run\",x\n", {{"0:Stop\n1:Run", "x"}}},
        {"lf in quotes", "\"a\nb\"\n", {{"a\nb"}}},
        {"empty line keeps its row", "a\n\nb\n", {{"a"}, {}, {"b"}}},
        {"empty cells", ",,x\n", {{"", "", "x"}}},
        {"utf8", "\xE9\x80\x9F\xE5\xBA\xA6,Hz\n", {{"\xE9\x80\x9F\xE5\xBA\xA6", "Hz"}}},
        {"empty quoted", "\"\",b\n", {{"", "b"}}},
    };
    // A fresh array for each case keeps cells of one text from showing up in the next.
    for (const auto &c : cases) {
        CStdStringArray a;
        std::string key;
        ASSERT_TRUE(ParseCsvText(c.text, a, key)) << c.name;
        EXPECT_EQ(toRows(a), c.rows) << c.name;
    }
}

TEST(CsvParser, CellsBeyondARowReadEmpty)
{
    CStdStringArray a;
    std::string key;
    ASSERT_TRUE(ParseCsvText("a,b,c\nd\n", a, key));
    EXPECT_EQ(a.getRow(), 2);
    EXPECT_EQ(a.getCol(), 3);
    // Three ways to miss a cell: column 2 exists but row 1 is short, row 5 is past the end, and
    // column -1 is negative. Each reads as an empty string.
    EXPECT_EQ(a.getString(2, 1), "");
    EXPECT_EQ(a.getString(0, 5), "");
    EXPECT_EQ(a.getString(-1, 0), "");
}

TEST(CsvParser, TrailingSeparatorGivesEmptyLastCell)
{
    CStdStringArray a;
    std::string key;
    ASSERT_TRUE(ParseCsvText("a,\n", a, key));
    EXPECT_EQ(a.getCol(), 2);
}

// A rejected text has to leave no rows behind, even when the error follows readable characters. In
// the latin1 case the byte E9 announces a three-byte UTF-8 sequence but a line break follows; in
// the cut sequence the text ends after two of the three bytes.
TEST(CsvParser, RejectsMalformedTexts)
{
    const struct {
        const char *name;
        std::string text;
        const char *key;
    } cases[] = {
        {"unclosed quote", "\"abc\nd\n", SHEET_MSG_BAD_QUOTE},
        {"quote in unquoted cell", "ab\"c\n", SHEET_MSG_BAD_QUOTE},
        {"text after closing quote", "\"ab\"c,d\n", SHEET_MSG_BAD_QUOTE},
        {"latin1 byte", "caf\xE9\n", SHEET_MSG_BAD_UTF8},
        {"overlong", "\xC0\xAF\n", SHEET_MSG_BAD_UTF8},
        {"surrogate", "\xED\xA0\x80\n", SHEET_MSG_BAD_UTF8},
        {"cut sequence", "a\xE9\x80", SHEET_MSG_BAD_UTF8},
    };
    for (const auto &c : cases) {
        CStdStringArray a;
        std::string key;
        EXPECT_FALSE(ParseCsvText(c.text, a, key)) << c.name;
        EXPECT_EQ(key, c.key) << c.name;
        EXPECT_EQ(a.getRow(), 0) << c.name;
    }
}

} // namespace
