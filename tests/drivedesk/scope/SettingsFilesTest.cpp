// The oscilloscope's settings files byte by byte, and their readers' rule:
// a file is taken whole or not at all.
#include "ScopeTestSupport.h"

#include "COsciSettingsFiles.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <memory>

using namespace stest;

namespace {

// Every test has its own temporary folder, but the colour set in force belongs to the program, so
// TearDown puts a default one back for the next test.
class SettingsFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        ResetScope();
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        COsciSettingsFiles::ApplyColorSet(tagOsciColorSettings());
        ResetScope();
    }
    QString ColorPath() const { return dir.filePath(QLatin1String(COsciSettingsFiles::COLOR_FILE)); }
    // Builds rows whose values tell them apart, so that a line read into the wrong row shows. Rows
    // 0 to 2 get scale and radix 100/16, -10/10 and 100/10, with nValue6 1000, 1001, 1002 and
    // nValue7 0, -1, -2.
    static std::unique_ptr<tagSignalTable> Table(int rows)
    {
        auto t = std::make_unique<tagSignalTable>();
        t->nRows = rows;
        for (int r = 0; r < rows; ++r) {
            tagSignalItem &item = *t->items.Append();
            item.nScale = int16_t(r % 2 ? -10 : 100);
            item.nRadix = int16_t(r % 3 ? 10 : 16);
            item.nValue6 = 1000 + r;
            item.nValue7 = -r;
        }
        return t;
    }
    QTemporaryDir dir;
};

TEST_F(SettingsFiles, TheColourFileIsLaidOutWithItsColoursEscaped)
{
    tagOsciColorSettings s;
    s.colors[0] = 0x00FFFFFF;
    s.colors[1] = 0x000A0000; // a byte 0x0A
    s.colors[2] = 0;
    s.colors[3] = 0x00FF0000;
    s.colors[4] = 0x00C8C8C8;
    s.bAutoSave = true;
    s.strFolder = QStringLiteral("/data/Müller");
    ASSERT_TRUE(COsciSettingsFiles::WriteColorSet(ColorPath(), s));
    // Each colour is written as four bytes, lowest first. Colour 1 therefore gives 00 00 0A 00,
    // and its 0A is preceded by an added 0D, as a line end would be. That makes 5 x 4 + 1 = 21
    // bytes; the length is passed because the literal contains zero bytes, where QByteArray would
    // otherwise stop. The folder's ü is the single Latin-1 byte FC.
    const QByteArray expected = QByteArray("VELKOsciColorSet20140731\r\n")
                                + QByteArray("\xFF\xFF\xFF\x00" "\x00\x00\x0D\x0A\x00" "\x00\x00\x00\x00"
                                             "\x00\x00\xFF\x00" "\xC8\xC8\xC8\x00", 21)
                                + "TRUE\r\n/data/M\xFCller\r\n12345678\r\n";
    EXPECT_EQ(ReadFileBytes(ColorPath()), expected);
    tagOsciColorSettings back;
    ASSERT_TRUE(COsciSettingsFiles::ReadColorSet(ColorPath(), &back));
    EXPECT_EQ(back.colors[1], 0x000A0000u);
    EXPECT_TRUE(back.bAutoSave);
    EXPECT_EQ(back.strFolder, s.strFolder);
}

TEST_F(SettingsFiles, AFolderBeyondLatin1IsKeptInUtf8)
{
    tagOsciColorSettings s;
    s.strFolder = QStringLiteral("/data/数据");
    ASSERT_TRUE(COsciSettingsFiles::WriteColorSet(ColorPath(), s));
    // Each of the two Chinese characters takes three bytes in UTF-8. Latin-1 has neither, so the
    // one-byte form of the test above cannot hold them.
    EXPECT_TRUE(ReadFileBytes(ColorPath()).contains(QByteArray("\r\n/data/\xE6\x95\xB0\xE6\x8D\xAE\r\n")));
    tagOsciColorSettings back;
    ASSERT_TRUE(COsciSettingsFiles::ReadColorSet(ColorPath(), &back));
    // E9 opens a three-byte sequence in UTF-8 and 'z' cannot continue it, so the text falls back
    // to one character per byte.
    EXPECT_EQ(back.strFolder, s.strFolder);
    // Bytes that are no UTF-8 are Latin-1.
    EXPECT_EQ(COsciSettingsFiles::FolderText("a\xE9z"), QStringLiteral("a\u00E9z"));
}

// Other texts read as off and do not make the file invalid: ReadColorSet succeeds in all five
// cases, the empty line included.
TEST_F(SettingsFiles, OnlyTheExactTextTrueSwitchesAutoSaveOn)
{
    struct {
        const char *text;
        bool on;
    } cases[] = {{"TRUE", true}, {"FALSE", false}, {"true", false}, {"TRUE ", false}, {"", false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // Twenty bytes of 01 are five whole colours of 0x01010101. None is 0A, so no escape byte
        // is needed. The end line must be there, or the file would be refused before the switch
        // mattered.
        WriteFileBytes(ColorPath(), QByteArray("VELKOsciColorSet20140731\r\n") + QByteArray(20, '\x01') + c.text
                                    + "\r\n/x\r\n12345678\r\n");
        tagOsciColorSettings back;
        ASSERT_TRUE(COsciSettingsFiles::ReadColorSet(ColorPath(), &back));
        EXPECT_EQ(back.bAutoSave, c.on);
        EXPECT_EQ(back.colors[4], 0x01010101u);
    }
}

TEST_F(SettingsFiles, AColourFileNotWholeGivesEveryDefaultAndTheProjectFolder)
{
    tagOsciColorSettings s;
    s.colors[2] = 0x123456;
    s.bAutoSave = true;
    s.strFolder = QStringLiteral("/elsewhere");
    ASSERT_TRUE(COsciSettingsFiles::WriteColorSet(ColorPath(), s));
    QByteArray bytes = ReadFileBytes(ColorPath());
    // The file ends in 12345678 and CR LF, so the third byte from the end is the 8, and the end
    // line becomes 12345679.
    bytes[bytes.size() - 3] = '9';
    // Damaged end line, damaged first line, and no content at all. The array is built from the
    // good file before the loop overwrites it.
    const QByteArray broken[] = {bytes, ReadFileBytes(ColorPath()).replace("VELK", "XELK"), QByteArray()};
    for (const QByteArray &b : broken) {
        WriteFileBytes(ColorPath(), b);
        // Puts the non-default set in force first, so that the defaults found afterwards must have
        // come from LoadColorSet and were not simply left over.
        COsciSettingsFiles::ApplyColorSet(s);
        COsciSettingsFiles::LoadColorSet(dir.path());
        const tagOsciColorSettings now = COsciSettingsFiles::CurrentColorSet();
        EXPECT_EQ(now.colors[2], OSCI_DEFAULT_TEXT);
        EXPECT_FALSE(now.bAutoSave);
        EXPECT_EQ(now.strFolder, dir.path());
    }
    // A missing file counts the same as a damaged one.
    QFile::remove(ColorPath());
    COsciSettingsFiles::LoadColorSet(dir.path());
    EXPECT_EQ(COsciSettingsFiles::CurrentColorSet().colors[0], OSCI_DEFAULT_BACK);
}

// A line is the row index and the row's two values: row 1 gives 1,-10,10 (nScale, nRadix) in one
// file and 1,1001,-1 (nValue6, nValue7) in the other.
TEST_F(SettingsFiles, PerDriveFilesHoldOneLinePerSignalRow)
{
    const auto table = Table(3);
    const QString scale = dir.filePath(QStringLiteral("OsSCaleHex.osh"));
    const QString range = dir.filePath(QStringLiteral("OscMaxMinVal.omv"));
    ASSERT_TRUE(COsciSettingsFiles::WriteScaleHex(scale, *table));
    ASSERT_TRUE(COsciSettingsFiles::WriteMaxMin(range, *table));
    EXPECT_EQ(ReadFileBytes(scale), QByteArray("VELKsSCaleHex\r\n0,100,16\r\n1,-10,10\r\n2,100,10\r\n12345678\r\n"));
    EXPECT_EQ(ReadFileBytes(range), QByteArray("VELKMaxMin\r\n0,1000,0\r\n1,1001,-1\r\n2,1002,-2\r\n12345678\r\n"));

    const auto back = Table(3);
    // Blanks the items but leaves nRows at 3, because the readers compare the number of lines with
    // it. What the items hold later can only come from the files.
    for (int r = 0; r < 3; ++r)
        *back->items.Row(r) = tagSignalItem();
    ASSERT_TRUE(COsciSettingsFiles::ReadScaleHex(scale, back.get()));
    ASSERT_TRUE(COsciSettingsFiles::ReadMaxMin(range, back.get()));
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(back->items[r].nScale, table->items[r].nScale);
        EXPECT_EQ(back->items[r].nRadix, table->items[r].nRadix);
        EXPECT_EQ(back->items[r].nValue6, table->items[r].nValue6);
        EXPECT_EQ(back->items[r].nValue7, table->items[r].nValue7);
    }
}

// Four of the five cases start with a good line for row 0, so a reader that stored values while
// still checking would change nValue6 from 1000 to 1. The whole file has to be checked before the
// first value is stored.
TEST_F(SettingsFiles, APerDriveFileThatDoesNotFitTheTableChangesNothing)
{
    const QString range = dir.filePath(QStringLiteral("OscMaxMinVal.omv"));
    const QByteArray cases[] = {
        QByteArray("VELKMaxMin\r\n0,1,2\r\n1,3,4\r\n12345678\r\n"),           // 2 lines for 3 rows
        QByteArray("VELKMaxMin\r\n0,1,2\r\n1,3,4\r\n2,5,6\r\n3,7,8\r\n12345678\r\n"), // 4 lines
        QByteArray("VELKMaxMin\r\n0,1,2\r\n-1,3,4\r\n2,5,6\r\n12345678\r\n"), // a negative index
        QByteArray("VELKMaxMin\r\n0,1,2\r\n1,3,4\r\n2,5,6\r\n"),             // no end line
        QByteArray("VELKsSCaleHex\r\n0,1,2\r\n1,3,4\r\n2,5,6\r\n12345678\r\n"), // the other file's magic
    };
    int i = 0;
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(i++);
        WriteFileBytes(range, bytes);
        const auto table = Table(3);
        EXPECT_FALSE(COsciSettingsFiles::ReadMaxMin(range, table.get()));
        EXPECT_EQ(table->items[0].nValue6, 1000);
        EXPECT_EQ(table->items[2].nValue7, -2);
    }
    // Written for 40 rows, read after the table grew to 41.
    ASSERT_TRUE(COsciSettingsFiles::WriteMaxMin(range, *Table(40)));
    const auto grown = Table(41);
    // The file holds 1000 for row 0, just what Table(41) puts there. The 7 makes a partial read
    // visible.
    grown->items.Row(0)->nValue6 = 7;
    EXPECT_FALSE(COsciSettingsFiles::ReadMaxMin(range, grown.get()));
    EXPECT_EQ(grown->items[0].nValue6, 7);
}

} // namespace
