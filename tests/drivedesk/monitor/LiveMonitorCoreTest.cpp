// The monitoring views' decisions without a screen or a link: the ALARM
// look-up, the KQ6600 alarm mapping, the live alarm view's rows, the status
// view's fault cells, the power-unit texts and the run-time pane's rows.
#include "AlarmLookup.h"
#include "LiveAlarmRows.h"
#include "MonitorTestDrives.h"
#include "ParamCode.h"
#include "RunParamRows.h"
#include "StatusViewRows.h"
#include "UnitViewRows.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

// Fixture for the monitoring views' logic. Each test adds its own drive by model name, writes raw
// words straight into the CMachine's arrays and compares the texts or row numbers that the view
// helpers derive from them, so no polling takes part.
class LiveMonitorCoreTest : public CMonitorTablesTest {
protected:
    // The register address of a status row. BlockRows' test puts it in the low half of a block
    // code, so the test need not hard-code addresses.
    int StatusRegister(CMachine *m, int row) { return m->GetStatusAddress(row); }
};

TEST_F(LiveMonitorCoreTest, EveryTextTheViewsShowIsInTheLanguageFile)
{
    // Keys outside the two numbered families below. Later tests compare view output with some of
    // these texts, so a key dropped from the language file is reported here under its own name.
    QStringList keys = {"IDS_CDownloadDlg_str2", "IDS_CDownloadDlg_str3", "IDS_CDownloadDlg_str4",
                        "IDS_CDownloadDlg_str6", "IDS_CFormViewMould_str1", "IDS_CFormviewStatus_str1",
                        "IDS_CFormviewStatus_str2", "IDS_CHM", "IDS_CMachine_str22", "IDS_CMainFrame_str32",
                        "IDD326_1218"};
    for (int n = 1; n <= 7; ++n)
        keys << QStringLiteral("IDS_CFormviewAlarm_str%1").arg(n);
    for (int n = 1; n <= 20; ++n)
        keys << QStringLiteral("IDS_CFormviewUnit_str%1").arg(n);
    for (const QString &key : keys)
        EXPECT_NE(GetLangText(key), kNotFoundText) << key.toStdString();
}

// ---- the ALARM look-up -----------------------------------------------------------

// Codes that are not position + 1, so that each rule shows which entry it took.
const std::vector<std::tuple<int, const char *, const char *, const char *>> kShiftedAlarms = {
    {7, "First entry", "cause of 7", "remedy of 7"},
    {1, "Second entry", "cause of 1", "remedy of 1"},
    {12, "Third entry", "cause of 12", "remedy of 12"},
};

// A fault code is used in two ways: the name comes from position code - 1, the cause and remedy
// from the entry that carries the code. Code 1 therefore gets the name of the first entry (code 7)
// but the descriptions of the second. Code 3 has a third entry to name it but no entry carrying
// it, so its descriptions stay empty. Code 7 is past the three positions yet still finds its
// descriptions. Zero and negative codes give the text IDS_CMachine_str22, not the unknown text.
TEST_F(LiveMonitorCoreTest, FaultNamesGoByPositionAndDescriptionsByCode)
{
    CMachine *m = drives.Add("KQ900", "Mill");
    CAlarmTables tables(m, kShiftedAlarms);
    const struct {
        int code;
        QString name, cause, remedy;
    } cases[] = {
        {1, "First entry", "cause of 1", "remedy of 1"},
        {3, "Third entry", "", ""},
        {7, g_UnknownText, "cause of 7", "remedy of 7"},
        {12, g_UnknownText, "cause of 12", "remedy of 12"},
        {4, g_UnknownText, "", ""},
        {0, Lang("IDS_CMachine_str22"), "", ""},
        {-1, Lang("IDS_CMachine_str22"), "", ""},
    };
    for (const auto &c : cases) {
        const tagAlarmTexts t = FaultCodeTexts(m, c.code);
        EXPECT_EQ(t.strName, c.name) << c.code;
        EXPECT_EQ(t.strDesc1, c.cause) << c.code;
        EXPECT_EQ(t.strDesc2, c.remedy) << c.code;
    }
}

TEST_F(LiveMonitorCoreTest, AnEntryOutsideTheTableIsUnknownInAllThreeTexts)
{
    CMachine *m = drives.Add("KQ900", "Mill");
    CAlarmTables tables(m, kShiftedAlarms);
    const tagAlarmTable *table = AlarmTableOf(m);
    EXPECT_EQ(AlarmEntryAt(table, 2).strName, "Third entry");
    EXPECT_EQ(AlarmEntryAt(table, 2).strDesc2, "remedy of 12");
    // Position 3 is the first one past the three entries and -1 lies before them. Unlike a failed
    // search by code, which leaves the descriptions empty, a bad position fills all three texts
    // with the unknown text.
    for (int position : {-1, 3, 699, 700, 100000}) {
        const tagAlarmTexts t = AlarmEntryAt(table, position);
        EXPECT_EQ(t.strName, g_UnknownText) << position;
        EXPECT_EQ(t.strDesc1, g_UnknownText) << position;
        EXPECT_EQ(t.strDesc2, g_UnknownText) << position;
    }
    // A drive without an alarm table may pass null here; the look-up answers with the unknown
    // text.
    EXPECT_EQ(AlarmEntryAt(nullptr, 0).strName, g_UnknownText);
}

// Entries are numbered from a base per word: bit n gives entry n in word 0, 16 + n in word 1 and
// 44 + n in word 2. So 0x0200 in word 1 (bit 9) is entry 25, and 0x8000 in word 2 (bit 15) is
// entry 59. The ranges of words 1 and 2 overlap: bit 28 of word 1 and bit 0 of word 2 both name
// entry 44, which is why the word number is kept beside the entry. Results run in word order, then
// from the lowest bit up.
TEST_F(LiveMonitorCoreTest, Kq6600FaultWordsNameEntriesWordByWordFromBitZero)
{
    const struct {
        int32_t w0, w1, w2;
        std::vector<std::pair<int, int>> bits;    // word, entry
    } cases[] = {
        {0x0005, 0, 0, {{0, 0}, {0, 2}}},
        {0, 0x00000200, 0, {{1, 25}}},
        // The top bit of the 32-bit word: a negative number that is an alarm.
        {0, int32_t(0x80000001u), 0, {{1, 16}, {1, 47}}},
        {0, 0x10000000, 0x0001, {{1, 44}, {2, 44}}},
        {0x0003, 0, 0x8000, {{0, 0}, {0, 1}, {2, 59}}},
        {0, 0, 0, {}},
    };
    for (const auto &c : cases) {
        std::vector<std::pair<int, int>> got;
        for (const tagAlarmBit &b : Kq6600AlarmBits(c.w0, c.w1, c.w2))
            got.emplace_back(b.nWord, b.nEntry);
        EXPECT_EQ(got, c.bits) << std::hex << c.w0 << " " << c.w1 << " " << c.w2;
    }
    // -2 has every bit set except bit 0, so the count is 16 + 31 + 16 = 63.
    EXPECT_EQ(Kq6600AlarmBits(0xFFFF, -2, 0xFFFF).size(), 63u);
    // A power unit's own alarm word uses the same base as word 2: bits 0 and 2 give entries 44 and
    // 46.
    EXPECT_EQ(UnitAlarmEntries(0x0005), (std::vector<int>{44, 46}));
}

// ---- the live alarm view's rows ----------------------------------------------------

TEST_F(LiveMonitorCoreTest, AlarmRowSlotsByModel)
{
    // Slots count from the top of the list, and -1 means no row. With a fault register, record
    // rows start at slot 2, or at 4 on the KQ6600, whose three fault words need more rows. Where
    // closing rows exist, the last value slot is the one after the closing slot: four KQ900
    // records fill 2 to 5, closing is 6 and the last value 7. The KQ6600 has detail rows instead,
    // starting right after its last record. Without a fault register no record gets a slot,
    // however many there are.
    const struct {
        const char *model;
        bool faultRegister;
        int records;
        std::vector<int> recordSlots;
        int closing, detail, lastValue;
    } cases[] = {
        {"KQ900", true, 4, {2, 3, 4, 5}, 6, -1, 7},
        {"KQ6600", true, 3, {4, 5, 6}, -1, 7, 6},
        // Codes 5 and 6 get no row; with eight codes the closing rows follow code 7 at once.
        {"KQ4400RECTIFIER", true, 8, {2, 3, 4, 5, 6, -1, -1, 7}, 8, -1, 9},
        // A longer record never meets the closing rows.
        {"KQ4400RECTIFIER", true, 10, {2, 3, 4, 5, 6, -1, -1, 7, 8, 9}, 10, -1, 11},
        {"KQ4400RECTIFIER", true, 6, {2, 3, 4, 5, 6, -1}, 7, -1, 8},
        {"LZR195", false, 16, {}, -1, -1, 1},
    };
    for (const auto &c : cases) {
        const tagAlarmLayout l = AlarmLayout(QString::fromLatin1(c.model), c.faultRegister, c.records);
        EXPECT_EQ(l.bFaultRows, c.faultRegister) << c.model;
        EXPECT_EQ(l.recordSlots, c.recordSlots) << c.model << " " << c.records;
        EXPECT_EQ(l.nClosingSlot, c.closing) << c.model << " " << c.records;
        EXPECT_EQ(l.nDetailSlot, c.detail) << c.model;
        EXPECT_EQ(l.nLastValueSlot, c.lastValue) << c.model << " " << c.records;
    }
}

TEST_F(LiveMonitorCoreTest, Kq6600FaultRowsListTheNamesOfEachWordAndTwoDetailRowsPerAlarm)
{
    // The first argument selects the KQ6600 labels, the second is the row number; the same row 1
    // reads differently on other models.
    EXPECT_EQ(FaultRowLabel(true, 1), "DSP current fault");
    EXPECT_EQ(FaultRowLabel(true, 2), "ARM current fault");
    EXPECT_EQ(FaultRowLabel(true, 3), Lang("IDS_CFormviewAlarm_str7"));
    EXPECT_EQ(FaultRowLabel(false, 1), "Current Fault");

    CMachine *m = drives.Add("KQ6600", "Press");
    // Bits 0 and 2 of the first word and bit 0 of the third: three alarms, hence six detail rows,
    // cause before remedy for each. Details 0 to 3 belong to the first word and 4 to 5 to the
    // third. The names of one word are joined by a comma, and a word without bits shows the
    // no-fault text.
    const int32_t words[3] = {0x0005, 0, 0x0001};
    const tagKq6600FaultTexts t = Kq6600FaultTexts(AlarmTableOf(m), words);
    EXPECT_EQ(t.strNames[0], "Output overcurrent,Input undervoltage");
    EXPECT_EQ(t.strNames[1], Lang("IDS_CMachine_str22"));
    EXPECT_EQ(t.strNames[2], "Bypass cabinet 1 not ready");
    // An assertion, not an expectation, because the lines below index into the list.
    ASSERT_EQ(t.details.size(), 6u);
    EXPECT_EQ(t.details[0].strLabel, "DSP Output overcurrent Cause");
    EXPECT_EQ(t.details[0].strText, "Output current above the overcurrent level.");
    EXPECT_EQ(t.details[1].strLabel, "DSP Output overcurrent Remedy");
    EXPECT_EQ(t.details[3].strText, "Check the supply and the input transformer.");
    EXPECT_EQ(t.details[4].strLabel, "Bypass cabinet 1 not ready Cause");
    EXPECT_EQ(t.details[4].strText, "Bypass cabinet 1 does not report ready.");
}

TEST_F(LiveMonitorCoreTest, FaultRecordValuesFollowTheRecordCodes)
{
    CMachine *m = drives.Add("KQ900", "Mill");
    // P07.01 to P07.12: the record of the current fault code P07.13.
    ASSERT_EQ(m->m_nFaultRecordCount, 12);
    // A parameter code packs the group into the upper 16 bits and the index into the lower: P07.01
    // is 7 << 16 | 1. The record position counts from 0, so position 11 is P07.12.
    EXPECT_EQ(RecordCodeAt(m, 0), 7 << 16 | 1);
    EXPECT_EQ(RecordCodeName(m, 0), "Output frequency at fault");
    EXPECT_EQ(RecordCodeUnit(m, 0), "Hz");
    // Raw values are integers; the parameter's own format places the decimals, so 1234 reads
    // 12.34, while P07.12 is shown as four hex digits.
    m->m_Values[7][1] = 1234;
    m->m_Values[7][12] = 0x0083;
    EXPECT_EQ(RecordValueText(m, 0), "12.34");
    EXPECT_EQ(RecordValueText(m, 11), "0x0083");
    // A refused read hides the value even though 1234 is still stored.
    m->m_bReadRefused = true;
    EXPECT_EQ(RecordValueText(m, 0), "????");
}

TEST_F(LiveMonitorCoreTest, WorkingFaultWordsAreTheDrivesOnlyInTheFaultState)
{
    CMachine *m = drives.Add("KQ6600", "Press");
    SetFaultWords(m, 5, 1, 2);
    // Left uninitialised on purpose of the check: WorkingFaultWords has to write all three words,
    // also outside the fault state, where they must come out as zeros.
    int32_t w[3];
    m->m_StatusWords[0] = 3;
    WorkingFaultWords(m, w);
    EXPECT_EQ(std::vector<int32_t>(w, w + 3), (std::vector<int32_t>{0, 0, 0}));
    // State 4 in status word 0 is the fault state; only then do the drive's stored words 5, 1, 2
    // pass through.
    m->m_StatusWords[0] = 4;
    WorkingFaultWords(m, w);
    EXPECT_EQ(std::vector<int32_t>(w, w + 3), (std::vector<int32_t>{5, 1, 2}));
    EXPECT_EQ(LinkFaultRowText(0), Lang("IDS_CFormviewAlarm_str5"));
    EXPECT_EQ(LinkFaultRowText(2), Lang("IDS_CFormviewAlarm_str6"));
    EXPECT_EQ(LinkFaultRowText(1), g_UnknownText);
}

// ---- the status view's cells -----------------------------------------------------------

TEST_F(LiveMonitorCoreTest, Kq6600RowsStandForTheSetBitsOnceTheWordsAreKnown)
{
    CMachine *m = drives.Add("KQ6600", "Press");
    // All three words at -1 mean that nothing has been read yet. That gives no rows, just as three
    // zero words do.
    SetFaultWords(m, -1, -1, -1);
    EXPECT_TRUE(Kq6600RowAlarms(m).empty());
    SetFaultWords(m, 0, 0, 0);
    EXPECT_TRUE(Kq6600RowAlarms(m).empty());
    // Bits 0 and 1 of the first word give entries 0 and 1, and bit 0 of the third gives entry 44,
    // in that order.
    SetFaultWords(m, 0x0003, 0, 0x0001);
    const std::vector<tagAlarmTexts> rows = Kq6600RowAlarms(m);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].strName, "Output overcurrent");
    EXPECT_EQ(rows[1].strName, "Output overvoltage");
    EXPECT_EQ(rows[2].strName, "Bypass cabinet 1 not ready");
    EXPECT_EQ(rows[2].strDesc2, "Check the cabinet's isolator and control power.");
    // All 32 bits of the ARM word read -1, yet the words are known.
    SetFaultWords(m, 0xFFFF, -1, 0xFFFF);
    EXPECT_EQ(Kq6600RowAlarms(m).size(), size_t(STATUS_SLOTS));
    // A single word at -1 is real data as long as the others are not -1 too: 32 set bits give 32
    // rows.
    SetFaultWords(m, 0, -1, 0);
    EXPECT_EQ(Kq6600RowAlarms(m).size(), 32u);
}

// bWrite tells the view whether to touch the cells at all. Outside the fault state they are
// written blank, even with fault word 12 stored. In the fault state, -1 (not read) means leave
// them alone, 0 writes blanks, and a real code goes through the look-up by position and by code.
TEST_F(LiveMonitorCoreTest, OnlineFaultCellsOfOtherModels)
{
    CMachine *m = drives.Add("KQ900", "Mill");
    CAlarmTables tables(m, kShiftedAlarms);
    m->m_StatusWords[0] = 3;
    m->m_nFaultWord[0] = 12;
    EXPECT_TRUE(OnlineFaultCells(m).bWrite);
    EXPECT_TRUE(OnlineFaultCells(m).texts.strName.isEmpty());
    m->m_StatusWords[0] = 4;
    m->m_nFaultWord[0] = -1;
    EXPECT_FALSE(OnlineFaultCells(m).bWrite);
    m->m_nFaultWord[0] = 0;
    EXPECT_TRUE(OnlineFaultCells(m).bWrite);
    EXPECT_TRUE(OnlineFaultCells(m).texts.strName.isEmpty());
    m->m_nFaultWord[0] = 1;
    EXPECT_EQ(OnlineFaultCells(m).texts.strName, "First entry");
    EXPECT_EQ(OnlineFaultCells(m).texts.strDesc1, "cause of 1");
    // Beyond the table by position, yet an entry carries the code.
    m->m_nFaultWord[0] = 12;
    EXPECT_EQ(OnlineFaultCells(m).texts.strName, g_UnknownText);
    EXPECT_EQ(OnlineFaultCells(m).texts.strDesc2, "remedy of 12");
    EXPECT_EQ(LinkStateCellText(1), Lang("IDS_CFormviewStatus_str2"));
    EXPECT_EQ(LinkStateCellText(2), Lang("IDS_CFormviewAlarm_str6"));
}

// ---- the power-unit view's texts ---------------------------------------------------------

TEST_F(LiveMonitorCoreTest, UnitVersionWordHoldsTwoVersions)
{
    // Each version takes six bits, four for the major and two for the minor number. The low twelve
    // bits of 0x0A47 are 1010 01 and 0001 11: 10 and 1 give X10.01, 1 and 3 give X1.03. The top
    // four bits are ignored, so 0xFFFF reads X15.03 and not X255.03.
    EXPECT_EQ(UnitVersionText(0x0A47, false), "X10.01");
    EXPECT_EQ(UnitVersionText(0x0A47, true), "X1.03");
    EXPECT_EQ(UnitVersionText(0xFFFF, false), "X15.03");
    EXPECT_EQ(UnitVersionText(0, true), "X0.00");
}

TEST_F(LiveMonitorCoreTest, Kq6600UnitCellsFromTheUnitData)
{
    CMachine *m = drives.Add("KQ6600", "Press");
    // Unit data is laid out as twelve places per phase, three phases to a block of 36 words. Phase
    // B is 1 and its second unit is 1, so k is 13; the blocks used below start at 5, 41, 77 and
    // 113.
    const int k = 12 * 1 + 1; // B2
    m->m_UnitData[1] = 0x0007;
    m->m_UnitData[3] = 0x0002;  // phase B: unit 2 working
    m->m_UnitData[5 + k] = 0x0A47;
    m->m_UnitData[41 + k] = 253;
    m->m_UnitData[77 + k] = 7;
    // Bits 0 and 2 map to entries 44 and 46 of the alarm table. Here the names are joined by a
    // semicolon, not by the comma of the alarm view.
    m->m_UnitData[113 + k] = 0x0005;
    EXPECT_EQ(Kq6600UnitMask(m), 0x0007);
    EXPECT_EQ(Kq6600UnitLabel(1, 1), "B2");
    EXPECT_EQ(Kq6600UnitCells(m, 1, 1),
              (QStringList{Lang("IDS_CFormviewUnit_str1"), "Bypass cabinet 1 not ready;Line contactor fault", "X10.01",
                           "X1.03", "7", "25.3"}));
    // B1 has bit 0 of the phase word clear, so its state text differs from B2's, and no alarm bits
    // were set for it.
    EXPECT_EQ(Kq6600UnitCells(m, 1, 0)[0], Lang("IDS_CFormviewUnit_str11"));
    EXPECT_EQ(Kq6600UnitCells(m, 1, 0)[1], Lang("IDS_CMachine_str22"));
}

TEST_F(LiveMonitorCoreTest, Kq900UnitCellsFromGroup18AndTheStateTextsOfP19)
{
    CMachine *m = drives.Add("KQ900", "Mill");
    // Group 18 holds ten values per unit, so the unit with index 1 starts at 10. The cells take
    // offsets 0, 1, 2, 3, 5, 8 and 9; the others are not shown.
    const int first = 10; // unit 2
    m->m_Values[18][first + 0] = 123;
    m->m_Values[18][first + 1] = 690;
    m->m_Values[18][first + 2] = 45;
    m->m_Values[18][first + 3] = 40;
    m->m_Values[18][first + 5] = 4;
    m->m_Values[18][first + 8] = 105;
    m->m_Values[18][first + 9] = 201;
    const QString c(QChar(0x2103));
    EXPECT_EQ(Kq900UnitLabel(1), "Unit 2");
    EXPECT_EQ(Kq900UnitCells(m, 1), (QStringList{"12.3A", "690V", "45" + c, "40" + c, "4:Bypassed", "1.05", "2.01"}));
    // State 9 has no text in the parameter's list, so the whole cell becomes the unknown text,
    // without the number in front.
    m->m_Values[18][first + 5] = 9;
    EXPECT_EQ(Kq900UnitCells(m, 1)[4], g_UnknownText);

    // The rectifier shares the KQ900 view but has another heading in the third column. A model
    // without power units gets no columns.
    EXPECT_EQ(UnitColumnKeys("KQ900")[2], "IDS_CFormviewUnit_str15");
    EXPECT_EQ(UnitColumnKeys("KQ900RECTIFIER")[2], "IDS_CFormviewUnit_str19");
    EXPECT_EQ(UnitColumnKeys("KQ6600").size(), 7u);
    EXPECT_TRUE(UnitColumnKeys("LZR195").isEmpty());
    EXPECT_EQ(UnitStateLineText(0), Lang("IDS_CFormviewUnit_str7"));
    EXPECT_EQ(UnitStateLineText(1), Lang("IDS_CFormviewUnit_str8"));
    EXPECT_EQ(UnitStateLineText(0xFFFF), Lang("IDS_CFormviewUnit_str9"));
}

// ---- the run-time pane's rows --------------------------------------------------------------

TEST_F(LiveMonitorCoreTest, ListedRowsFollowTheRecordsAndSkipRowZeroOnly)
{
    // The result keeps the order of the records, not of the row numbers. Row 0 is dropped wherever
    // it stands, repeats are listed once, and numbers outside 0 to 19 are ignored: 2, 2, 19, 20,
    // -1, 99 leaves 2 and 19.
    const struct {
        std::vector<int32_t> records;
        std::vector<int> rows;
    } cases[] = {
        {{0, 1, 2, 3}, {1, 2, 3}},
        {{5, 0, 3, 1}, {5, 3, 1}},
        // Record 0 need not hold row 0.
        {{4, 2}, {4, 2}},
        {{0}, {}},
        {{2, 2, 19, 20, -1, 99}, {2, 19}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ListedStatusRows(c.records, 20), c.rows) << c.records.size();
}

TEST_F(LiveMonitorCoreTest, BlockRowsStartAtTheBlocksRowAndStayInTheTable)
{
    CMachine *m = drives.Add("KQ900", "Mill");
    const int rows = StatusRowCount(m);
    ASSERT_EQ(rows, 20);
    // A block code holds the word count in the upper half and the start register in the lower.
    const auto block = [&](int words, int row) { return words << 16 | StatusRegister(m, row); };
    EXPECT_EQ(BlockRows(m, block(3, 5)), (std::vector<int>{5, 6, 7}));
    // A block from row 0's register still fills the rows after it.
    EXPECT_EQ(BlockRows(m, block(4, 0)), (std::vector<int>{1, 2, 3}));
    // Five words from the last row, 19, would run to row 23; the list is cut at the end of the
    // table.
    EXPECT_EQ(BlockRows(m, block(5, 19)), (std::vector<int>{19}));
    // A start address that belongs to no status row yields no rows.
    EXPECT_TRUE(BlockRows(m, 3 << 16 | 0x7777).empty());
}

TEST_F(LiveMonitorCoreTest, Kq6600Row59JoinsWords58And59)
{
    CMachine *m = drives.Add("KQ6600", "Press");
    // Word 58 is the upper half and word 59 the lower: 1 x 65536 + 2 = 65538. The joined value is
    // signed, so 0xFFFF and 0xFFFE read -2, while row 58 on its own shows its word unsigned, as
    // 65535.
    m->m_StatusWords[58] = 0x0001;
    m->m_StatusWords[59] = 0x0002;
    EXPECT_EQ(StatusValueText(m, 59), "65538");
    m->m_StatusWords[58] = int16_t(0xFFFF);
    m->m_StatusWords[59] = int16_t(0xFFFE);
    EXPECT_EQ(StatusValueText(m, 59), "-2");
    EXPECT_EQ(StatusValueText(m, 58), "65535");

    CMachine *other = drives.Add("KQ900", "Mill");
    other->m_StatusWords[5] = 1005;
    EXPECT_EQ(StatusValueText(other, 5), "100.5");
}

// A record file's payload as the data store writes it (the bytes between the
// two 16-byte magics, every byte inverted): per record the value count and
// the string count (one little-endian word, strings x 256 + values), the
// zero-ended strings and the 32-bit values, little-endian.
std::vector<std::vector<int32_t>> ReadRecordValues(const QString &path)
{
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    const QByteArray raw = file.readAll();
    std::vector<std::vector<int32_t>> records;
    // Too short to hold both magics. A file that failed to open also ends here, since it reads as
    // empty, and the caller's comparison then fails.
    if (raw.size() < 32)
        return records;
    QByteArray payload = raw.mid(16, raw.size() - 32);
    for (char &c : payload)
        c = char(~uchar(c));
    int pos = 0;
    while (pos + 2 <= payload.size()) {
        const int values = uchar(payload[pos]), strings = uchar(payload[pos + 1]);
        pos += 2;
        // Strings are stepped over, each time to just past the zero byte; only the values are
        // returned.
        for (int s = 0; s < strings; ++s)
            pos = payload.indexOf('\0', pos) + 1;
        std::vector<int32_t> v;
        // The top byte is shifted as unsigned because a byte of 0x80 or more would overflow a
        // signed int; the conversion to int32_t then restores negative values.
        for (int k = 0; k < values; ++k, pos += 4)
            v.push_back(int32_t(uchar(payload[pos]) | uchar(payload[pos + 1]) << 8 | uchar(payload[pos + 2]) << 16 |
                                uint32_t(uchar(payload[pos + 3])) << 24));
        records.push_back(v);
    }
    return records;
}

// RuntimeRowsOf has a side effect: when the drive's folder holds no run-time records it creates
// one for each status row, row 0 included, and saves them. The file is read back independently of
// the data store, to check that each record carries its row number as its single value.
TEST_F(LiveMonitorCoreTest, ADriveWithoutRunTimeRecordsGetsOnePerStatusRow)
{
    CMachine *m = drives.Add("KQ900", "Mill");
    ASSERT_EQ(drives.Folder(m)->GetRuntimeCount(), 0);
    std::vector<int32_t> expected;
    for (int row = 0; row < 20; ++row)
        expected.push_back(row);
    EXPECT_EQ(RuntimeRowsOf(m), expected);
    const QString path = QDir(QString::fromStdString(drives.Folder(m)->GetFolder())).filePath("runtime.db");
    std::vector<std::vector<int32_t>> stored;
    for (int32_t row : expected)
        stored.push_back({row});
    EXPECT_EQ(ReadRecordValues(path), stored);
    // A second look stores nothing more.
    EXPECT_EQ(RuntimeRowsOf(m), expected);
    EXPECT_EQ(ReadRecordValues(path).size(), 20u);
}

// The context is 10000 plus the number directly after the first letter, up to the first non-digit:
// P12.05 gives 10012, so all codes of a group share one page. Without a digit in second place, as
// in "Run state" or "d 5", it stays at 10000.
TEST_F(LiveMonitorCoreTest, HelpContextOfACodeText)
{
    const struct {
        const char *text;
        int context;
    } cases[] = {{"P12.05", 10012}, {"d05", 10005}, {"x1", 10001}, {"Run state", 10000},
                 {"P", 10000},      {"", 60000},    {"d 5", 10000}};
    for (const auto &c : cases)
        EXPECT_EQ(HelpContextOfCodeText(QString::fromLatin1(c.text)), c.context) << c.text;
}

} // namespace
