/*
 * Runs the start-up loading of the configuration tables on files written to a temporary folder,
 * with fake screens in place of real ones. Load calls LoadConfigTables, the fakes note in tagUiLog
 * what was asked of them, and the tests compare that log and the tables found by FindMachineConfig
 * with the files. The reader, the pending step count and the configuration list are globals, so
 * the fixture sets them up before a load and clears up after it. The file name rules and the
 * splash's percentage are tested without a load.
 */
#include "CConfigLoadUi.h"
#include "CLoadSplash.h"
#include "CReadExcelConfigure.h"
#include "ConfigTables.h"
#include "ModelTestSupport.h"
#include "TableReaders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {

// What the fake start-up screens saw.
struct tagUiLog {
    int splashes = 0;
    bool ranModal = false;
    bool closedBeforeModal = false;
    // The three values of -1 mean not yet known: they are filled in when the splash is destroyed.
    int finalDone = -1;
    int finalTotal = -1;
    int lastPercent = -1;
    bool showedError = false;
    QString error;
    bool asked = false;
    std::vector<tagLoadResult> failed;
};

// Splash without a window, whose RunModal blocks until RequestClose, as a modal window would. It
// writes through a reference to the log, so the CFakeUi that made it has to outlive it.
class CFakeSplash : public CLoadSplash {
public:
    explicit CFakeSplash(tagUiLog &log) : m_Log(log) {}
    // The final counts are taken here because nothing can step the splash any more. The base part
    // still exists at this point, so GetDone and GetTotal may be called.
    ~CFakeSplash() override
    {
        m_Log.finalDone = GetDone();
        m_Log.finalTotal = GetTotal();
        m_Log.lastPercent = m_nPercent;
    }
    void RunModal() override
    {
        std::unique_lock lk(m_Lock);
        m_Log.closedBeforeModal = m_bClosed;
        // The predicate is tested before waiting, so a close that came first returns at once
        // instead of being missed. After 60 seconds without a close it gives false, and the test
        // fails instead of hanging.
        m_Log.ranModal = m_Closed.wait_for(lk, std::chrono::seconds(60), [this] { return m_bClosed; });
    }
    void RequestClose() override
    {
        // The flag changes under the lock RunModal waits with; otherwise the notification could
        // fall between its check and its sleep and be lost.
        std::lock_guard lk(m_Lock);
        m_bClosed = true;
        m_Closed.notify_all();
    }

protected:
    void SetProgressPos(int percent) override { m_nPercent = percent; }

private:
    tagUiLog &m_Log;
    std::mutex m_Lock;
    std::condition_variable m_Closed;
    bool m_bClosed = false;
    // Atomic because the position is written without m_Lock and may come from a loading thread.
    std::atomic<int> m_nPercent{-1};
};

// Answers the loader's questions with preset values and notes each call. A test sets answer to
// false before Load to choose exit on the failure list.
class CFakeUi : public CConfigLoadUi {
public:
    tagUiLog log;
    bool answer = true;

    void ShowModelListError(const QString &text) override
    {
        log.showedError = true;
        log.error = text;
    }
    CLoadSplash *CreateSplash() override
    {
        ++log.splashes;
        // Ownership goes to the caller, which has to delete the splash before the load returns, or
        // finalDone and its neighbours stay at -1.
        return new CFakeSplash(log);
    }
    bool AskContinue(const std::vector<tagLoadResult> &failed) override
    {
        log.asked = true;
        log.failed = failed;
        return answer;
    }
};

// A valid row of 16 cells. The skip list is quoted because it holds commas itself, as in "EN,",
// and would otherwise split into more cells.
std::string ListRow(const std::string &model, const std::string &skip = "")
{
    return model + ",8451,8451,8192,1,1,49,12808,6,1792,1793,20,255,-1,12546,\"" + skip + "\"\r\n";
}

class LoadConfigTablesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        UseTestLanguage(folder);
        // A step left over from an earlier test would be added to the next splash's total.
        g_nPendingLoadSteps = 0;
        g_pReadExcelConfigure = new CReadExcelConfigure;
        // The trailing slash belongs to the path: "Database" is appended to it directly.
        program = QString::fromStdString(folder.Path().string()) + "/";
    }
    void TearDown() override
    {
        delete g_pReadExcelConfigure;
        g_pReadExcelConfigure = nullptr;
        FreeAllMachineConfigs();
    }

    // Writes the five tables of a model, each with a single data row, so a count of 1 shows that a
    // table was read. Without the alarm table the model has one file that can't be opened.
    void WriteModel(const std::string &model, const std::string &lang = "EN", bool withAlarm = true)
    {
        const std::string base = "Database/" + lang + "_" + model;
        folder.Write(base + "_FUNCODE.db",
                     "#GROUP,P00,Monitoring\r\n"
                     "0,0,P00.00,Output frequency,0.00,100,2,1,0.00,600.00,Hz,Shows the output frequency\r\n");
        const std::string signal = "12288,12832,Output frequency,100,5000,Hz,60000,0,0,P00.00,0,0,,0,word\r\n";
        folder.Write(base + "_ETHSIGNAL.db", signal);
        folder.Write(base + "_COMSIGNAL.db", signal);
        if (withAlarm)
            folder.Write(base + "_ALARM.db", "1,E001,Overcurrent,Cause,Remedy\r\n");
        folder.Write(base + "_STATUS.db", "0,12288,12288,Run state,-,1,77,11,1\r\n");
    }
    // A variant brings only its own function codes. They are named "Output voltage" where the base
    // has "Output frequency", so a test can tell which table it got. An extraRow becomes row 3 of
    // the file.
    void WriteVariant(const std::string &model, const std::string &variant, const std::string &extraRow = "")
    {
        folder.Write("Database/EN_" + model + "_FUNCODE_" + variant + ".db",
                     "#GROUP,P00,Monitoring\r\n"
                     "0,0,P00.00,Output voltage,0,1,2,1,0,10000,V,Shows the output voltage\r\n"
                     + extraRow);
    }
    int Load(const QString &language = "EN") { return LoadConfigTables(program, language, ui); }

    CTempFolder folder;
    QString program;
    CFakeUi ui;
};

TEST_F(LoadConfigTablesTest, AllFilesLoadWithoutAFailureList)
{
    folder.Write("Database/MACHINE_LIST.db", ListRow("KQ900") + ListRow("LZR195"));
    WriteModel("KQ900");
    WriteModel("LZR195");
    ASSERT_EQ(Load(), 0);
    EXPECT_FALSE(ui.log.asked);
    EXPECT_FALSE(ui.log.showedError);
    EXPECT_EQ(ui.log.splashes, 1);
    EXPECT_TRUE(ui.log.ranModal);
    // The model list's step, announced before the splash existed, joins its total.
    EXPECT_EQ(ui.log.finalTotal, 11);
    // Two models of five tables make 10 steps done. With the step of the model list the total is
    // 11, and 10 * 100 / 11 gives the 90 percent below.
    EXPECT_EQ(ui.log.finalDone, 10);
    EXPECT_EQ(ui.log.lastPercent, 90);
    EXPECT_EQ(g_nPendingLoadSteps, 0);
    for (const char *model : {"KQ900", "LZR195"}) {
        tagMachineTables *t = FindMachineConfig(model, "");
        ASSERT_NE(t, nullptr) << model;
        EXPECT_TRUE(t->bValid);
        EXPECT_EQ(t->groups[0].count, 1);
        ASSERT_NE(t->pStatus, nullptr);
        EXPECT_EQ(t->pStatus->count, 1);
        ASSERT_NE(t->pAlarm, nullptr);
        EXPECT_EQ(t->pAlarm->count, 1);
        ASSERT_NE(t->pComSignal, nullptr);
        ASSERT_NE(t->pEthSignal, nullptr);
        EXPECT_EQ(t->pEthSignal->nRows, 1);
    }
    EXPECT_EQ(g_MachineConfigList.size(), 2u);
}

TEST_F(LoadConfigTablesTest, AModelListThatFailsEndsTheStartUp)
{
    // Creates the Database folder, so that the list is what is missing and not the folder.
    folder.Write("Database/README.txt", "");
    ASSERT_EQ(Load(), -1);
    EXPECT_TRUE(ui.log.showedError);
    EXPECT_EQ(ui.log.error, QString("\"MACHINE_LIST.db\"") + kNoDataText);
    // The list is read before the splash is made, so a failure there leaves none to close.
    EXPECT_EQ(ui.log.splashes, 0);
}

// Without the folder the message says where the tables were looked for.
TEST_F(LoadConfigTablesTest, AMissingTableFolderIsNamed)
{
    // No file is written in this test, so the Database folder doesn't exist. The short text makes
    // the place of the path in the message plain.
    UseTestLanguage(folder, {{"IDS_CReadExcelConfigure_str34", "no folder %s"}});
    ASSERT_EQ(Load(), -1);
    EXPECT_TRUE(ui.log.showedError);
    EXPECT_EQ(ui.log.error, "no folder " + program + "Database");
    EXPECT_EQ(ui.log.splashes, 0);
}

// A row the drive objects cannot use drops that model with its message;
// the others load and the start-up goes on without a failure list.
TEST_F(LoadConfigTablesTest, ABadModelListRowDropsOnlyThatModel)
{
    // Rows count from 1 and cells from 0 in the messages. The KQ6600 row has 0 in cell 8, giving
    // (2, 8), and the KQ900HV row has 59 in cell 11, giving (3, 11). KQ900HV is a model of its own
    // here, not the variant HV of KQ900.
    folder.Write("Database/MACHINE_LIST.db", ListRow("KQ900") + "KQ6600,1,1,1,1,1,1,1,0\r\n" +
                                                 "KQ900HV,1,1,1,1,1,1,1,6,1,1,59\r\n" + ListRow("LZR195"));
    for (const char *model : {"KQ900", "KQ6600", "KQ900HV", "LZR195"})
        WriteModel(model);
    // A sound variant of a dropped model, which must not be loaded on its own.
    WriteVariant("KQ6600", "HV");
    ASSERT_EQ(Load(), 0);
    EXPECT_TRUE(ui.log.showedError);
    EXPECT_EQ(ui.log.error, "\"MACHINE_LIST.db\"" + ExpectedCellMessage(READ_MSG_EXCEPTION_CODE, 2, 8) + "\n" +
                                "\"MACHINE_LIST.db\"" + ExpectedCellMessage(READ_MSG_FAULT_RECORD_COUNT, 3, 11));
    // Bad rows are reported by the model list error, and their models never reach the list of
    // failed files.
    EXPECT_FALSE(ui.log.asked);
    EXPECT_EQ(FindMachineListItem("KQ6600"), nullptr);
    EXPECT_EQ(FindMachineListItem("KQ900HV"), nullptr);
    EXPECT_EQ(FindMachineConfig("KQ6600", ""), nullptr);
    EXPECT_EQ(FindMachineConfig("KQ6600", "HV"), nullptr);
    for (const char *model : {"KQ900", "LZR195"}) {
        tagMachineTables *t = FindMachineConfig(model, "");
        ASSERT_NE(t, nullptr) << model;
        EXPECT_TRUE(t->bValid) << model;
    }
    EXPECT_EQ(g_MachineConfigList.size(), 2u);
}

TEST_F(LoadConfigTablesTest, AMissingAlarmTableDropsOnlyThatModelOnContinue)
{
    folder.Write("Database/MACHINE_LIST.db", ListRow("KQ900") + ListRow("LZR195"));
    WriteModel("KQ900", "EN", false);
    WriteModel("LZR195");
    // This file is good, yet the variant has to go with its base, whose tables it would share.
    WriteVariant("KQ900", "HV");
    WriteVariant("LZR195", "LV");
    ASSERT_EQ(Load(), 0);
    ASSERT_TRUE(ui.log.asked);
    ASSERT_EQ(ui.log.failed.size(), 1u);
    // The cells are the running number, the file name without its folder, the reason and the
    // model.
    const QStringList row = LoadResultRowTexts(1, ui.log.failed[0]);
    EXPECT_EQ(row, (QStringList{"1", "EN_KQ900_ALARM.db", "cannot open", "KQ900"}));
    EXPECT_EQ(FindMachineConfig("KQ900", ""), nullptr);
    EXPECT_EQ(FindMachineConfig("KQ900", "HV"), nullptr);
    tagMachineTables *base = FindMachineConfig("LZR195", "");
    tagMachineTables *variant = FindMachineConfig("LZR195", "LV");
    ASSERT_NE(base, nullptr);
    ASSERT_NE(variant, nullptr);
    EXPECT_EQ(FieldText(variant->groups[0].codes[0].szName), "Output voltage");
    // The variant points to the very tables of its base, not to copies, so these four must be
    // freed only once.
    EXPECT_EQ(variant->pStatus, base->pStatus);
    EXPECT_EQ(variant->pAlarm, base->pAlarm);
    EXPECT_EQ(variant->pComSignal, base->pComSignal);
    EXPECT_EQ(variant->pEthSignal, base->pEthSignal);
    // LZR195 and its variant LV; nothing of KQ900 is left.
    EXPECT_EQ(g_MachineConfigList.size(), 2u);
}

TEST_F(LoadConfigTablesTest, ExitOnTheFailureListEndsTheStartUp)
{
    folder.Write("Database/MACHINE_LIST.db", ListRow("KQ900"));
    WriteModel("KQ900", "EN", false);
    ui.answer = false;
    EXPECT_EQ(Load(), -1);
    EXPECT_TRUE(ui.log.asked);
}

// The opposite direction of dropping: a failed variant leaves its base in use.
TEST_F(LoadConfigTablesTest, ABadVariantIsListedAndDroppedWhileItsBaseStays)
{
    folder.Write("Database/MACHINE_LIST.db", ListRow("KQ900"));
    WriteModel("KQ900");
    // The name in cell 3 is empty. The group row and the first code are rows 1 and 2, so the
    // message names row 3, cell 3.
    WriteVariant("KQ900", "HV", "1,1,P00.01,,0,1,2,1,0,1,V,x\r\n");
    ASSERT_EQ(Load(), 0);
    ASSERT_EQ(ui.log.failed.size(), 1u);
    EXPECT_EQ(LoadResultRowTexts(1, ui.log.failed[0]),
              (QStringList{"1", "EN_KQ900_FUNCODE_HV.db", ExpectedCellMessage(18, 3, 3), "KQ900"}));
    EXPECT_NE(FindMachineConfig("KQ900", ""), nullptr);
    EXPECT_EQ(FindMachineConfig("KQ900", "HV"), nullptr);
}

TEST_F(LoadConfigTablesTest, AModelWhoseLanguageIsSkippedIsNotLoaded)
{
    // A list that skips other languages, as for LZR195, has no effect on a load in English.
    folder.Write("Database/MACHINE_LIST.db", ListRow("KQ900", "EN,") + ListRow("LZR195", "DE,FR,"));
    WriteModel("LZR195");
    WriteVariant("KQ900", "HV"); // queued by the listing, but no configuration and no failure
    ASSERT_EQ(Load(), 0);
    EXPECT_FALSE(ui.log.asked);
    EXPECT_EQ(FindMachineConfig("KQ900", ""), nullptr);
    EXPECT_EQ(FindMachineConfig("KQ900", "HV"), nullptr);
    EXPECT_NE(FindMachineConfig("LZR195", ""), nullptr);
    // The five tables of LZR195 and the variant file of KQ900, which is counted as a step though
    // nothing is kept of it.
    EXPECT_EQ(ui.log.finalDone, 6);
}

// The skip list is tied to the language of the load: the row that keeps KQ900 out in English lets
// it load in German.
TEST_F(LoadConfigTablesTest, TheSameListLoadsAModelInAnotherLanguage)
{
    folder.Write("Database/MACHINE_LIST.db", ListRow("KQ900", "EN,"));
    WriteModel("KQ900", "DE");
    ASSERT_EQ(Load("DE"), 0);
    EXPECT_NE(FindMachineConfig("KQ900", ""), nullptr);
}

TEST_F(LoadConfigTablesTest, AnEmptyModelListStillClosesTheSplash)
{
    folder.Write("Database/MACHINE_LIST.db", "");
    ASSERT_EQ(Load(), 0);
    // With no table to load, the splash still has to be told to close; otherwise RunModal would
    // run into its 60 seconds and leave this false.
    EXPECT_TRUE(ui.log.ranModal);
    EXPECT_TRUE(g_MachineConfigList.empty());
}

// The language prefix is dropped, and what follows the kind is the variant even when it contains
// an underscore, as in A_B. The model list has no prefix and still splits into MACHINE and LIST.
// Both kinds of path separator are accepted.
TEST(ConfigFileNames, SplitConfigFileName)
{
    const struct {
        const char *path;
        const char *model, *kind, *variant;
    } cases[] = {
        {"/opt/dd/Database/MACHINE_LIST.db", "MACHINE", "LIST", ""},
        {"C:\\dd\\Database\\EN_KQ6600_FUNCODE.db", "KQ6600", "FUNCODE", ""},
        {"/opt/dd/Database/EN_KQ900_ETHSIGNAL.db", "KQ900", "ETHSIGNAL", ""},
        {"/opt/dd/Database/EN_KQ900_FUNCODE_HV.db", "KQ900", "FUNCODE", "HV"},
        {"/opt/dd/Database/EN_KQ900_FUNCODE_A_B.db", "KQ900", "FUNCODE", "A_B"},
        {"EN_LZR195_STATUS.db", "LZR195", "STATUS", ""},
    };
    for (const auto &c : cases) {
        QString model, kind, variant;
        SplitConfigFileName(c.path, model, kind, variant);
        EXPECT_EQ(model, c.model) << c.path;
        EXPECT_EQ(kind, c.kind) << c.path;
        EXPECT_EQ(variant, c.variant) << c.path;
    }
}

TEST(ConfigFileNames, IsVariantFunCodeFile)
{
    // Put into the global list because only listed models can have a variant. Its skip list names
    // EN, yet EN files are expected to count below: skipping a language is not decided by this
    // function.
    auto *item = new tagMachineListItem;
    item->strModel = "KQ900";
    item->strSkipLanguages = "EN,";
    g_pMachineListItems[3] = item;
    const struct {
        const char *path;
        bool variant;
    } cases[] = {
        {"/db/EN_KQ900_FUNCODE_HV.db", true},
        {"C:\\db\\EN_KQ900_FUNCODE_HV.db", true},
        {"EN_KQ900_FUNCODE_HV.db", false},      // no folder
        {"/db/DE_KQ900_FUNCODE_HV.db", false},  // other language
        {"/db/EN_KQ900_FUNCODE.db", false},     // the base table
        {"/db/EN_KQ900_FUNCODE_.db", false},    // empty variant
        {"/db/EN_KQ901_FUNCODE_HV.db", false},  // unlisted model
        {"/db/EN_KQ900_ALARM_HV.db", false},
        {"/db/EN_KQ900.db", false},
        {"/db/a.db", false},
    };
    for (const auto &c : cases)
        EXPECT_EQ(IsVariantFunCodeFile("EN", c.path), c.variant) << c.path;
    // These tests have no fixture, so the global state is cleared by hand.
    FreeAllMachineConfigs();
}

TEST(ConfigFileNames, FailureRowOfTheModelListNamesAllModels)
{
    const tagLoadResult r{"/db/Database/MACHINE_LIST.db", "not found", false};
    EXPECT_EQ(LoadResultRowTexts(3, r), (QStringList{"3", "MACHINE_LIST.db", "not found", "All"}));
    // A name without a model part leaves the model cell empty instead of failing.
    const tagLoadResult s{"/db/Database/EN.db", "x", false};
    EXPECT_EQ(LoadResultRowTexts(1, s)[3], "");
}

} // namespace

namespace {

// Keeps every position it is told to show, so that the sequence can be compared and not just the
// last value.
class CRecordingSplash : public CLoadSplash {
public:
    void RunModal() override {}
    void RequestClose() override {}
    std::vector<int> positions;

protected:
    void SetProgressPos(int percent) override { positions.push_back(percent); }
};

TEST(LoadSplash, StepProgressMovesWithinZeroToHundred)
{
    CRecordingSplash s;
    s.StepProgress(1); // no total yet: the position stays
    EXPECT_TRUE(s.positions.empty());
    // One step is already done when the total becomes 3, so adding 0 shows 1/3 as 33, adding 1
    // shows 66, and adding 5 is held at 100. The count itself is not capped: 1 + 0 + 1 + 5 = 7.
    s.AddTotal(3);
    s.StepProgress(0);
    s.StepProgress(1);
    s.StepProgress(5);
    EXPECT_EQ(s.positions, (std::vector<int>{33, 66, 100}));
    EXPECT_EQ(s.GetDone(), 7);
}

// A user interface that declines to show a splash by returning null.
class CNoSplashUi : public CFakeUi {
public:
    CLoadSplash *CreateSplash() override { return nullptr; }
};

// Without a splash there is no RunModal to hold the caller, so LoadConfigTables has to wait for
// the loading itself. The tables are checked straight after it returns.
TEST_F(LoadConfigTablesTest, AStartUpWithoutASplashStillWaitsForTheTables)
{
    folder.Write("Database/MACHINE_LIST.db", ListRow("KQ900"));
    WriteModel("KQ900");
    CNoSplashUi quiet;
    ASSERT_EQ(LoadConfigTables(program, "EN", quiet), 0);
    tagMachineTables *t = FindMachineConfig("KQ900", "");
    ASSERT_NE(t, nullptr);
    ASSERT_NE(t->pStatus, nullptr);
    EXPECT_EQ(t->pStatus->count, 1);
}

} // namespace
