// The tables hold memory by the rows their files fill, not by their fixed
// capacity, and a row not filled reads as the fresh record. Memory is
// measured as the heap in use (malloc's own count, and the option nodes'
// pool), never by time.
#include "CConfigLoadUi.h"
#include "CLoadSplash.h"
#include "CReadExcelConfigure.h"
#include "CPageChunks.h"
#include "CRowArena.h"
#include "ConfigTables.h"
#include "LanguageText.h"
#include "ModelTestSupport.h"
#include "TableReaders.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The heap in use, the option nodes and the rows, which have pools of their own.
double HeapInUse()
{
#if defined(__GLIBC__)
    const struct mallinfo2 m = mallinfo2();
    return double(m.uordblks + m.hblkhd) + double(COptionNodePool::LiveNodes()) * sizeof(tagFunCodeOption)
           + double(CRowArena::LiveBytes());
#else
    return -1;
#endif
}

template <typename T>
bool IsFresh(const T &row)
{
    static const T fresh{};
    return std::memcmp(&row, &fresh, sizeof(T)) == 0;
}

std::string CodeRows(int group, int codes)
{
    char header[64];
    std::snprintf(header, sizeof header, "#GROUP,P%02d,Group %d\r\n", group, group);
    std::string text = header;
    for (int i = 0; i < codes; ++i) {
        char row[160];
        std::snprintf(row, sizeof row, "%d,%d,P%02d.%02d,Code %d,0,1,0,0,0,3,,\"0:Off\n1:On\"\r\n", i, i, group, i, i);
        text += row;
    }
    return text;
}

class TableMemoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (HeapInUse() < 0)
            GTEST_SKIP() << "no heap statistics from this C library";
        UseTestLanguage(folder);
    }
    void TearDown() override { FreeAllMachineConfigs(); }

    // Heap bytes a reader keeps after reading the file, its input loaded before.
    double Grown(const std::string &name, const std::string &text, const std::function<int(CSheetReader &)> &read)
    {
        CLoadedText loaded(folder, name, text);
        const double before = HeapInUse();
        EXPECT_EQ(read(loaded.reader()), 0) << loaded.result().message;
        return HeapInUse() - before;
    }

    CTempFolder folder;
};

TEST_F(TableMemoryTest, RowsNotFilledReadAsFreshRecords)
{
    std::unique_ptr<tagMachineTables> t(NewMachineTables());
    CLoadedText loaded(folder, "EN_T_FUNCODE.db", CodeRows(3, 2));
    ASSERT_EQ(ReadFunCodeTable(loaded.reader(), 0, t.get()), 0);
    ASSERT_EQ(t->groups[3].count, 2);
    EXPECT_EQ(t->groups[3].codes[1].nIndex, 1);
    for (const int index : {2, 99, 100, -1, 1 << 20}) {
        for (const tagFunCodeGroup *g : {&t->groups[3], &t->groups[0], &t->extra}) {
            const tagFunCode &code = g->codes[index];
            EXPECT_EQ(code.nAccess, 2) << index; // read only, as a fresh group's records always were
            EXPECT_TRUE(IsFresh(code)) << index;
        }
    }
    tagStatusTable status;
    tagAlarmTable alarm;
    tagSignalTable signal;
    for (const int index : {0, 1, STATUS_TABLE_SIZE - 1, ALARM_TABLE_SIZE - 1, SIGNAL_TABLE_SIZE, -5}) {
        EXPECT_TRUE(IsFresh(status.items[index])) << index;
        EXPECT_TRUE(IsFresh(alarm.items[index])) << index;
        EXPECT_TRUE(IsFresh(signal.items[index])) << index;
    }
    EXPECT_EQ(t->groups[3].codes.Row(2), nullptr); // nothing to write past the filled rows
    FreeConfigTables(t.get(), true);
}

TEST_F(TableMemoryTest, ReadersKeepMemoryByTheirRowsNotTheirCapacity)
{
    const double codeCapacity = (FUNCODE_GROUP_COUNT + 1) * FUNCODE_GROUP_SIZE * double(sizeof(tagFunCode));
    const double perCode = sizeof(tagFunCode) + 2 * (sizeof(tagFunCodeOption) + 32.0); // two option nodes
    const double block = sizeof(tagMachineTables);
    std::unique_ptr<tagMachineTables> t;
    auto funCodes = [&](CSheetReader &r) {
        t.reset(NewMachineTables());
        return ReadFunCodeTable(r, 0, t.get());
    };

    const double small = Grown("EN_T_FUNCODE.db", CodeRows(1, 3), funCodes);
    EXPECT_LT(small, codeCapacity / 50) << "a table of 3 codes keeps what a full one would";
    EXPECT_LT(small, block + 3 * perCode * 1.25 + 16384);
    FreeConfigTables(t.get(), true);

    const double big = Grown("EN_T_FUNCODE.db", CodeRows(1, 100) + CodeRows(2, 100) + CodeRows(40, 97), funCodes);
    EXPECT_GE(big - small, 294 * double(sizeof(tagFunCode))); // the rows themselves are there
    EXPECT_LT(big - small, 294 * perCode * 1.25) << "more than the rows need";
    FreeConfigTables(t.get(), true);

    tagStatusTable status;
    const double statusRows = Grown("EN_T_STATUS.db", "0,12288,12289,Output frequency,Hz,-100,75,12,1\r\n"
                                                      "1,12290,12291,Output current,A,10,75,12,1\r\n",
                                    [&](CSheetReader &r) { return ReadStatusTable(r, 0, &status); });
    EXPECT_LT(statusRows, 2 * sizeof(tagStatusItem) + 4096.0);

    tagAlarmTable alarm;
    const double alarmRows = Grown("EN_T_ALARM.db", "1,E1,Text,Cause,Remedy\r\n2,E2,Text,Cause,Remedy\r\n",
                                   [&](CSheetReader &r) { return ReadAlarmTable(r, 0, &alarm); });
    EXPECT_LT(alarmRows, 2 * sizeof(tagAlarmItem) + 4096.0);

    tagSignalTable signal;
    const double signalRows =
        Grown("EN_T_ETHSIGNAL.db", "12288,12832,Speed,100,5000,Hz,65535,0,0,P01.02,0,0,,0,word\r\n",
              [&](CSheetReader &r) { return ReadSignalTable(r, 0, &signal); });
    EXPECT_LT(signalRows, sizeof(tagSignalItem) + 4096.0);
}

class CQuietUi : public CConfigLoadUi {
public:
    void ShowModelListError(const QString &) override {}
    CLoadSplash *CreateSplash() override { return new CWaitOnlySplash(std::chrono::seconds(60)); }
    bool AskContinue(const std::vector<tagLoadResult> &) override { return true; }
};

// Start-up with the demo tables: what stays in use afterwards is what the
// loaded rows take (the records' sizes being what they are), a small block
// per configuration, and nothing of the files' text.
TEST_F(TableMemoryTest, StartUpKeepsWhatTheLoadedRowsTake)
{
    g_LanguageFilePath = QStringLiteral(DD_SOURCE_DIR "/dist/Language/English.ini");
    const double before = HeapInUse();
    CQuietUi ui;
    g_pReadExcelConfigure = new CReadExcelConfigure;
    ASSERT_EQ(LoadConfigTables(QStringLiteral(DD_SOURCE_DIR "/dist/"), "EN", ui), 0);
    const double grown = HeapInUse() - before;
    delete g_pReadExcelConfigure;
    g_pReadExcelConfigure = nullptr;

    double rows = 0, capacity = 0;
    for (const tagMachineConfig *c : g_MachineConfigList) {
        const tagMachineTables *t = c->pTables;
        rows += sizeof(tagMachineTables) + sizeof(tagMachineConfig);
        capacity += (FUNCODE_GROUP_COUNT + 1) * FUNCODE_GROUP_SIZE * double(sizeof(tagFunCode));
        auto group = [&](const tagFunCodeGroup &g) {
            for (const tagFunCode &code : g.codes)
                rows += sizeof(tagFunCode) + code.nOptionCount * (sizeof(tagFunCodeOption) + 16.0);
        };
        for (const tagFunCodeGroup &g : t->groups)
            group(g);
        group(t->extra);
        if (!c->strVariant.isEmpty())
            continue;
        rows += t->pStatus->count * double(sizeof(tagStatusItem)) + t->pAlarm->count * double(sizeof(tagAlarmItem))
                + (t->pEthSignal->nRows + t->pComSignal->nRows) * double(sizeof(tagSignalItem));
    }
    ASSERT_EQ(g_MachineConfigList.size(), 8u);
    EXPECT_EQ(CPageChunks::KeptChunks(), 0u) << "chunks freed while loading stay held";
    EXPECT_LT(grown, capacity / 8) << "the tables keep their fixed capacity";
    EXPECT_LT(grown, rows * 1.1 + 256 * 1024.0) << "rows take " << rows << " bytes";
}

// A splash that counts, at every step, the files already parsed that still
// hold their cells (the loader's thread; the reader is not locked while it
// calls back). The load deletes the splash: the counts outlive it.
class CCellsWatchSplash : public CWaitOnlySplash {
public:
    CCellsWatchSplash() : CWaitOnlySplash(std::chrono::seconds(60)) {}
    static inline int steps = 0, filesStillHeld = 0;

protected:
    void SetProgressPos(int) override
    {
        ++steps;
        for (int file = 0; file < GetDone(); ++file)
            if (const CStdStringArray *cells = g_pReadExcelConfigure->reader.getDataBuffer(file))
                filesStillHeld += cells->getRow() > 0;
    }
};

class CCellsWatchUi : public CQuietUi {
public:
    CLoadSplash *CreateSplash() override { return new CCellsWatchSplash; }
};

// The cells of a file are freed as soon as its rows are in the tables, so
// that loading never holds the text of every file at once.
TEST_F(TableMemoryTest, EachFilesCellsGoOnceItIsParsed)
{
    g_LanguageFilePath = QStringLiteral(DD_SOURCE_DIR "/dist/Language/English.ini");
    CCellsWatchSplash::steps = CCellsWatchSplash::filesStillHeld = 0;
    CCellsWatchUi ui;
    g_pReadExcelConfigure = new CReadExcelConfigure;
    ASSERT_EQ(LoadConfigTables(QStringLiteral(DD_SOURCE_DIR "/dist/"), "EN", ui), 0);
    delete g_pReadExcelConfigure;
    g_pReadExcelConfigure = nullptr;
    EXPECT_GE(CCellsWatchSplash::steps, 20); // the demo's base files and variants
    EXPECT_EQ(CCellsWatchSplash::filesStillHeld, 0);
}

} // namespace
