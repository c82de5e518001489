// The history views' decisions without a screen or a link: the calendar and
// the one-year window, the cells of fault, state and alarm-handling
// records, the fault history's code columns and their titles.
#include "HistoryDate.h"
#include "HistoryRows.h"
#include "MonitorTestDrives.h"

#include "TextFormat.h"

#include <gtest/gtest.h>

namespace {

// Adds nothing to the base fixture; tests that need a drive create it through the inherited drives
// member.
class HistoryCoreTest : public CMonitorTablesTest {};

// Fills only the values, at the positions the day files use, with value 0 as the time. A test that
// needs a record text sets bHasText and strText itself.
tagHistoryRecord Record(std::vector<int32_t> values)
{
    tagHistoryRecord r;
    r.values = std::move(values);
    return r;
}

// An ALARM table whose entry n is named "E<n>", long enough for every block
// an alarm-handling source names.
class CNumberedAlarms {
public:
    // Entry n gets the number n + 1 but the name "E<n>", so an expected text names the zero-based
    // table index. The highest index the tests expect is 119, within the default 140.
    explicit CNumberedAlarms(CMachine *pMachine, int count = 140)
    {
        for (int n = 0; n < count; ++n)
            m_Names.push_back("E" + std::to_string(n));
        // The entries hold pointers into m_Names, so they are built in a second loop once every
        // name is in place. Growing the vector moves its strings and could leave earlier pointers
        // dangling.
        std::vector<std::tuple<int, const char *, const char *, const char *>> entries;
        for (int n = 0; n < count; ++n)
            entries.emplace_back(n + 1, m_Names[size_t(n)].c_str(), "", "");
        m_Tables = std::make_unique<CAlarmTables>(pMachine, entries);
    }

private:
    // Declared before m_Tables and so destroyed after it, which keeps the name pointers valid for
    // as long as the tables exist.
    std::vector<std::string> m_Names;
    std::unique_ptr<CAlarmTables> m_Tables;
};

// Looks up seventeen keys and compares each with the text returned for an unknown key, so a
// failure names the missing key.
TEST_F(HistoryCoreTest, EveryTextTheHistoryViewsShowIsInTheLanguageFile)
{
    QStringList keys = {"IDS_CFormviewAlarm_str1", "IDS_CFormviewAlarm_str2", "IDS_CMachine_str22"};
    for (int n = 1; n <= 10; ++n)
        keys << QStringLiteral("IDS_CFormviewAlarmHandle_str%1").arg(n);
    for (int id : {1118, 1014, 1119, 1120})
        keys << QStringLiteral("IDD375_%1").arg(id);
    for (const QString &key : keys)
        EXPECT_NE(GetLangText(key), kNotFoundText) << key.toStdString();
    // The year is read back from the start of its text.
    EXPECT_TRUE(FormatText(Lang("IDS_CFormviewAlarmHandle_str2"), 2014).startsWith("2014"));
}

// ---- calendar ---------------------------------------------------------------------

TEST_F(HistoryCoreTest, CalendarStepsAcrossMonthAndYearEndsAndKnowsLeapYears)
{
    EXPECT_EQ(DaysInMonth(2024, 2), 29);
    EXPECT_EQ(DaysInMonth(2023, 2), 28);
    // A century year is a leap year only when 400 divides it: 2000 has a 29 February, 1900 has
    // none.
    EXPECT_EQ(DaysInMonth(2000, 2), 29);
    EXPECT_EQ(DaysInMonth(1900, 2), 28);
    EXPECT_EQ(DaysInMonth(2014, 12), 31);
    EXPECT_EQ(DaysInMonth(2014, 4), 30);
    const struct {
        tagHistoryDate from;
        int days;
        tagHistoryDate to;
    } steps[] = {
        {{2014, 1, 1}, -1, {2013, 12, 31}},
        {{2013, 12, 31}, 1, {2014, 1, 1}},
        {{2024, 2, 28}, 1, {2024, 2, 29}},
        {{2023, 2, 28}, 1, {2023, 3, 1}},
        {{2014, 3, 1}, -1, {2014, 2, 28}},
    };
    for (const auto &s : steps) {
        // Compared by key, so a wrong year, month or day shows up in one check.
        const tagHistoryDate d = AddDays(s.from, s.days);
        EXPECT_EQ(HistoryDateKey(d), HistoryDateKey(s.to)) << s.from.nYear << "-" << s.from.nMonth << "-" << s.from.nDay;
    }
}

// With today at 2014-06-23 the oldest day allowed is 2013-06-24, and 2013-06-23 is already too
// old. The window therefore never holds the same month and day twice.
TEST_F(HistoryCoreTest, DaysFromAYearAgoExclusiveToTodayInclusiveMayBeShown)
{
    const tagHistoryDate today{2014, 6, 23};
    const struct {
        tagHistoryDate day;
        enDayCheck expected;
    } cases[] = {
        {{2014, 6, 23}, enDayCheck::DAY_OK},      {{2014, 6, 22}, enDayCheck::DAY_OK},
        {{2013, 6, 24}, enDayCheck::DAY_OK},      {{2013, 6, 23}, enDayCheck::DAY_TOO_OLD},
        {{2013, 1, 1}, enDayCheck::DAY_TOO_OLD},  {{2014, 6, 24}, enDayCheck::DAY_FUTURE},
        {{2015, 1, 1}, enDayCheck::DAY_FUTURE},
    };
    for (const auto &c : cases)
        EXPECT_EQ(CheckHistoryDay(c.day, today), c.expected) << c.day.nYear << "-" << c.day.nMonth << "-" << c.day.nDay;
}

TEST_F(HistoryCoreTest, RecordTimeIsTheShownDayWithTheTimeOfDay)
{
    EXPECT_EQ(FormatRecordTime({2014, 6, 3}, 0), "2014-06-03 00:00:00");
    // The time of day is in milliseconds and the part below a second is dropped, not rounded:
    // 47109999 ms gives 13:05:09. The next case is the last millisecond of a day, which must not
    // roll over to 24:00:00.
    EXPECT_EQ(FormatRecordTime({2014, 6, 3}, 13 * 3600000 + 5 * 60000 + 9 * 1000 + 999), "2014-06-03 13:05:09");
    EXPECT_EQ(FormatRecordTime({2014, 12, 31}, 86399999), "2014-12-31 23:59:59");
}

// ---- state records ---------------------------------------------------------------------

TEST_F(HistoryCoreTest, StateWordsByScaleSignedForNegativeScales)
{
    // The word 0xFF38 is 65336 unsigned and -200 signed. The sign of the scale picks the reading,
    // and its size gives both divisor and decimals: 100 gives 653.36, -100 gives -2.00.
    const struct {
        int scale;
        const char *text;
    } cases[] = {{-100, "-2.00"}, {100, "653.36"}, {1, "65336"}, {-1, "-200"}, {10, "6533.6"}, {-10, "-20.0"}};
    for (const auto &c : cases)
        EXPECT_EQ(StateWordText(0xFF38, c.scale), QString::fromLatin1(c.text)) << c.scale;
    // Scale 0 must not be divided by; the word is shown as it is.
    EXPECT_EQ(StateWordText(1234, 0), "1234");
}

TEST_F(HistoryCoreTest, LoggedWordsArePackedTwoToAValueHighHalfFirst)
{
    // Five logged rows use values 1, 2 and 3; the fifth is the high half of value 3.
    const tagHistoryRecord r = Record({1000, int32_t(0x00010002), int32_t(0x00030004), int32_t(0xFFFF0000)});
    // Word k lies in value 1 + k / 2, in the high half when k is even, because value 0 is the
    // time. Word 3 is the low half of value 2, which is 4. Word 6 would need value 4, one past the
    // end of this record.
    const uint16_t expected[] = {1, 2, 3, 4, 0xFFFF};
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(LoggedStateWord(r, k), expected[k]) << k;
    // A word past the record's values reads 0.
    EXPECT_EQ(LoggedStateWord(r, 6), 0);
}

// ---- fault records -----------------------------------------------------------------------

TEST_F(HistoryCoreTest, Kq6600UnitNumbersNameTheirRow)
{
    // Twelve units make a row: 14 is (14 - 1) / 12 = 1, row B, and (14 - 1) % 12 + 1 = 2, giving
    // B2. Numbers outside 1 to 36 belong to no row and stay plain numbers.
    const struct {
        int n;
        const char *text;
    } cases[] = {{1, "A1"}, {12, "A12"}, {13, "B1"}, {14, "B2"}, {25, "C1"}, {36, "C12"}, {0, "0"}, {37, "37"}};
    for (const auto &c : cases)
        EXPECT_EQ(FaultUnitText(c.n), QString::fromLatin1(c.text)) << c.n;
}

TEST_F(HistoryCoreTest, RectifierRecordsShowNoColumnForCodesFiveAndSixAndAtMostThirtyCodes)
{
    // The codes are zero-based indexes: of eight, 5 and 6 are left out and 7 keeps its own index,
    // so a column's position can differ from its code.
    EXPECT_EQ(FaultCodeIndexes("KQ4400RECTIFIER", 8), (std::vector<int>{0, 1, 2, 3, 4, 7}));
    EXPECT_EQ(FaultCodeIndexes("KQ900", 4), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(FaultCodeIndexes("KQ900", 40).size(), size_t(MAX_FAULT_CODE_COLUMNS));
    EXPECT_EQ(FaultCodeIndexes("KQ900", 0), std::vector<int>{});
}

TEST_F(HistoryCoreTest, ColumnTitlesLoseTheFaultPhraseByLanguage)
{
    // In English the phrase is cut and the first letter raised, so "Current fault bus voltage"
    // becomes "Bus voltage"; the match is case-sensitive, so "current fault" stays. CN names lose
    // four leading characters, or two for codes 0 and 5 when kq6600 is set. Other languages keep
    // the whole name. A unit of "-" or an empty one adds no brackets.
    const struct {
        const char *name, *unit, *language;
        bool kq6600;
        int code;
        const char *title;
    } cases[] = {
        {"Frequency at the current fault", "Hz", "EN", false, 0, "Frequency (Hz)"},
        {"Current at current fault", "A", "EN", false, 1, "Current (A)"},
        {"Current fault bus voltage", "-", "EN", false, 2, "Bus voltage"},
        {"current fault frequency", "-", "EN", false, 2, "Current fault frequency"},
        // The space before the phrase stays.
        {"Voltage at the current fault", "-", "EN", false, 0, "Voltage "},
        {"Speed", "", "EN", false, 0, "Speed"},
        {"ABCDspeed", "rpm", "CN", false, 0, "speed(rpm)"},
        {"ABspeed", "-", "CN", true, 0, "speed"},
        {"ABCDspeed", "-", "CN", true, 3, "speed"},
        {"ABspeed", "-", "CN", true, 5, "speed"},
        {"Frequency at the current fault", "Hz", "DE", false, 0, "Frequency at the current fault(Hz)"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(FaultColumnTitle(QString::fromUtf8(c.name), QString::fromUtf8(c.unit), c.language, c.kq6600, c.code, 6),
                  QString::fromUtf8(c.title))
            << c.name << " / " << c.language;
}

TEST_F(HistoryCoreTest, Kq6600FaultTextsNameTheAlarmsOfTheirThreeWords)
{
    CMachine *m = drives.Add("KQ6600", "Line");
    CNumberedAlarms alarms(m);
    // Bits 0 and 2 of value 1 name entries 0 and 2. In the next case bits 0 and 31 of value 2 name
    // 16 and 47, and bit 1 of value 3 names 45. The texts follow the order of the words, so E47
    // comes before E45.
    EXPECT_EQ(FaultRecordText(m, Record({0, 0x0005, 0, 0})), "E0,E2");
    EXPECT_EQ(FaultRecordText(m, Record({0, 0, int32_t(0x80000001), 0x0002})), "E16,E47,E45");
    EXPECT_EQ(FaultRecordText(m, Record({0, 0, 0, 0})), Lang("IDS_CMachine_str22"));
}

TEST_F(HistoryCoreTest, FaultCodeCellsShowTheUnitTheValueOrTheRecordsText)
{
    CMachine *k = drives.Add("KQ6600", "Line");
    const std::vector<tagFaultCodeColumn> codes = FaultCodeColumns(k);
    ASSERT_GE(codes.size(), size_t(2));
    // Code 0 is the unit number, in value 4; code 1 in value 5, its low half only.
    const tagHistoryRecord r = Record({0, 1, 0, 0, 14, int32_t(0x12340000 | 7)});
    EXPECT_EQ(FaultCodeCell(k, r, codes[0]), "B2");
    // The two halves of nPacked are the first two arguments of FormatValue.
    EXPECT_EQ(FaultCodeCell(k, r, codes[1]), k->FormatValue(codes[1].nPacked >> 16, codes[1].nPacked & 0xFFFF, 7));
    // A record's own text replaces the value in every code column, the unit number included.
    tagHistoryRecord refused = r;
    refused.bHasText = true;
    refused.strText = "????";
    EXPECT_EQ(FaultCodeCell(k, refused, codes[0]), "????");
    EXPECT_EQ(FaultCodeCell(k, refused, codes[1]), "????");

    CMachine *m = drives.Add("KQ900", "Mill");
    const std::vector<tagFaultCodeColumn> mc = FaultCodeColumns(m);
    ASSERT_EQ(mc.size(), size_t(m->m_nFaultRecordCount));
    // This drive has one fault number, in value 1, so its codes start at value 2 and not at value
    // 4 as on the KQ6600. Code 2 would be in value 4, which this record lacks.
    const tagHistoryRecord f = Record({0, 12, 500, 231});
    EXPECT_EQ(FaultCodeCell(m, f, mc[0]), m->FormatValue(mc[0].nPacked >> 16, mc[0].nPacked & 0xFFFF, 500));
    EXPECT_EQ(FaultCodeCell(m, f, mc[1]), m->FormatValue(mc[1].nPacked >> 16, mc[1].nPacked & 0xFFFF, 231));
    // A record shorter than the drive's fault record.
    EXPECT_EQ(FaultCodeCell(m, f, mc[2]), g_UnknownText);
    EXPECT_EQ(FaultRecordText(m, f), m->GetAlarmText(12));
}

// ---- alarm-handling records ------------------------------------------------------------

TEST_F(HistoryCoreTest, AlarmHandlingTextsListTheBitsOfTheSourcesBlock)
{
    CMachine *m = drives.Add("KQ6600", "Line");
    CNumberedAlarms alarms(m);
    // Read after the numbered alarms are built, since the expected names come from that table.
    const tagAlarmTable *table = m->m_pConfigTables->pAlarm;
    // Value 1 is the handling state, value 2 the source, values 3 and 4 the bit words. Source 0
    // starts at entry 58, so 0x0005 gives E58 and E60; bit 15 of source 3 gives E119. Source 99
    // takes its bits from value 4 and ignores value 3. A state of 0 or an unlisted source such as
    // 50 gives an empty text whatever the bits.
    const struct {
        std::vector<int32_t> values;
        const char *text;
    } cases[] = {
        {{0, 1, 0, 0x0005, 0}, "0 E58;2 E60"},
        {{0, 1, 3, 0x8000, 0}, "15 E119"},
        {{0, 1, 98, 0x0001, 0}, "0 E64"},
        {{0, 1, 99, 0x0001, 0x0006}, "1 E77;2 E78"},
        {{0, 1, 50, 0xFFFF, 0xFFFF}, ""},
        {{0, 0, 0, 0x0005, 0}, ""},
        // No bit set: empty, nothing cut from it.
        {{0, 1, 0, 0, 0}, ""},
    };
    for (const auto &c : cases)
        EXPECT_EQ(AlarmHandleText(table, Record(c.values)), QString::fromLatin1(c.text)) << c.values[2];
}

} // namespace
