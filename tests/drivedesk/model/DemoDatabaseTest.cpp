// The demo tables in dist/Database load without a failure and hold what the
// model-specific paths of the drive object rely on.
#include "CConfigLoadUi.h"
#include "CLoadSplash.h"
#include "CReadExcelConfigure.h"
#include "ConfigTables.h"
#include "LanguageText.h"

#include <gtest/gtest.h>


namespace {

// Takes the place of the loader's dialogs: it keeps the error text and the list of failed tables
// for the tests to report, and asks nobody.
class CRecordingUi : public CConfigLoadUi {
public:
    QString error;
    std::vector<tagLoadResult> failed;
    void ShowModelListError(const QString &text) override { error = text; }
    CLoadSplash *CreateSplash() override { return new CWaitOnlySplash(std::chrono::seconds(60)); }
    bool AskContinue(const std::vector<tagLoadResult> &f) override
    {
        failed = f;
        // Answering yes lets the load go on after a failure, so the tests can still look at the
        // tables that did load.
        return true;
    }
};

// The tables are loaded once for the whole suite. The tests only read them, so their order does
// not matter.
class DemoDatabaseTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        g_LanguageFilePath = QStringLiteral(DD_SOURCE_DIR "/dist/Language/English.ini");
        g_pReadExcelConfigure = new CReadExcelConfigure;
        rc = LoadConfigTables(QStringLiteral(DD_SOURCE_DIR "/dist/"), "EN", *ui);
    }
    static void TearDownTestSuite()
    {
        delete g_pReadExcelConfigure;
        g_pReadExcelConfigure = nullptr;
        FreeAllMachineConfigs();
    }

    // Returns null for a group or index outside the tables, so a test can assert that a code
    // exists before it reads it. The tables pointer itself must not be null.
    static const tagFunCode *Code(const tagMachineTables *t, int group, int index)
    {
        if (group < 0 || group >= FUNCODE_GROUP_COUNT || index < 0 || index >= t->groups[group].count)
            return nullptr;
        return &t->groups[group].codes[index];
    }

    static inline CRecordingUi *ui = new CRecordingUi;
    // Starts at a value other than 0, so a load that never ran is not taken for a success.
    static inline int rc = -2;
};

const char *const kModels[] = {"KQ6600", "KQ900", "KQ900RECTIFIER", "LZR195"};

TEST_F(DemoDatabaseTest, LoadsWithoutAFailure)
{
    ASSERT_EQ(rc, 0) << ui->error.toStdString();
    for (const auto &f : ui->failed)
        ADD_FAILURE() << f.path << ": " << f.message;
    // Four models with two configurations each: one with an empty variant and one with a version.
    EXPECT_EQ(g_MachineConfigList.size(), 8u);
    for (const char *model : kModels)
        EXPECT_NE(FindMachineConfig(model, ""), nullptr) << model;
    EXPECT_NE(FindMachineConfig("KQ6600", "V1.10"), nullptr);
    EXPECT_NE(FindMachineConfig("KQ900", "V1.10"), nullptr);
    EXPECT_NE(FindMachineConfig("KQ900RECTIFIER", "V1.10"), nullptr);
    EXPECT_NE(FindMachineConfig("LZR195", "V1.20"), nullptr);
}

TEST_F(DemoDatabaseTest, EveryConfigurationHasWhatTheDriveObjectUses)
{
    for (const tagMachineConfig *config : g_MachineConfigList) {
        const std::string name = (config->strModel + "_" + config->strVariant).toStdString();
        const tagMachineTables *t = config->pTables;
        // The row belongs to the model, not to the variant, so the positions it names must exist
        // in the tables of every variant of that model.
        const tagMachineListItem *row = FindMachineListItem(config->strModel);
        ASSERT_NE(row, nullptr) << name;
        const bool kq6600 = config->strModel == "KQ6600";

        EXPECT_GT(t->groups[row->nHiddenGroup].count, 0) << name << ": hidden group";
        // The position is group * 256 + index. The expected 7 << 8 is 1792, which gives group 7
        // and index 0.
        const tagFunCode *pw = Code(t, row->nPasswordCode / 256, row->nPasswordCode % 256);
        ASSERT_NE(pw, nullptr) << name;
        EXPECT_EQ(pw->nDisplayType, 3) << name;
        EXPECT_EQ(pw->nReadMode, 2) << name;

        // The drive password dialog writes P07.00 whatever the model list
        // names: there is the user password, and no motor or bypass setting.
        EXPECT_EQ(row->nPasswordCode, 7 << 8) << name;
        ASSERT_NE(Code(t, 7, 0), nullptr) << name;
        EXPECT_EQ(FieldText(Code(t, 7, 0)->szName), "User password") << name;
        // Goes through every code to show that the name appears at P07.00 and nowhere else, in any
        // group.
        for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g)
            for (int i = 0; i < t->groups[g].count; ++i)
                EXPECT_TRUE((g == 7 && i == 0) || FieldText(t->groups[g].codes[i].szName) != "User password")
                    << name << " P" << g << "." << i;

        // Splits a position into group and index. KQ6600 counts in hundreds, so 710 is group 7,
        // index 10; the other models use the low byte for the index, so 0x1200 is group 18, index
        // 0.
        auto decode = [&](int pos) { return kq6600 ? std::pair(pos / 100, pos % 100) : std::pair(pos >> 8, pos & 0xFF); };
        const auto [fg, fi] = decode(row->nFaultCodePos);
        ASSERT_NE(Code(t, fg, fi), nullptr) << name << ": current-fault code";
        EXPECT_EQ(FieldText(Code(t, fg, fi)->szName), "Current fault code") << name;
        if (kq6600) {
            // Rows of a group have no gaps, so if the fourth word exists the two between do as
            // well.
            EXPECT_NE(Code(t, fg, fi + 3), nullptr) << name << ": four current-fault words";
        }
        const auto [rg, ri] = decode(row->nFaultRecordPos);
        // Testing the last record is enough: with the position decoded to group rg and index ri,
        // the records occupy ri up to ri + count - 1.
        EXPECT_NE(Code(t, rg, ri + row->nFaultRecordCount - 1), nullptr) << name << ": fault record";

        for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g) {
            // Starts at 1 because each row is compared with the one before. Registers must rise by
            // exactly one within a group, and the stored index must equal the row's position.
            for (int i = 1; i < t->groups[g].count; ++i) {
                EXPECT_EQ(t->groups[g].codes[i].nComRegister, t->groups[g].codes[i - 1].nComRegister + 1)
                    << name << " P" << g << "." << i;
                EXPECT_EQ(t->groups[g].codes[i].nIndex, i) << name << " P" << g << "." << i;
            }
        }
        EXPECT_GT(t->extra.count, 0) << name;

        ASSERT_NE(t->pStatus, nullptr) << name;
        ASSERT_NE(t->pAlarm, nullptr) << name;
        ASSERT_NE(t->pComSignal, nullptr) << name;
        ASSERT_NE(t->pEthSignal, nullptr) << name;
        EXPECT_GE(t->pStatus->count, kq6600 ? 60 : 10) << name;
        EXPECT_GE(t->pAlarm->count, kq6600 ? 60 : 15) << name;
        // The oscilloscope's set-up block goes to the first slot register and
        // its reply is matched against the model's set-up register.
        EXPECT_EQ(t->pEthSignal->items[0].nValue1, kq6600 ? 0x4100 : 0x3220) << name;
        const tagSignalTable *sig = t->pComSignal;
        // Asserted before the rows are read: there must be more than the 17 flagged rows, so at
        // least one ordinary signal follows them.
        ASSERT_GT(sig->nRows, 17) << name;
        const int first = sig->items[0].nValue1;
        EXPECT_EQ(first, kq6600 ? 0x4100 : 0x3220) << name;
        // One bit signal: its word row and 16 bit rows.
        EXPECT_EQ(sig->nFlagged, 17) << name;
        for (int r = 0; r < sig->nRows; ++r) {
            // Slot s samples status row s + 1 on a serial link.
            const int slot = sig->items[r].nValue1 - first;
            // Guards the read below. Slot 0 belongs to status row 1, so a slot equal to count - 1
            // would already point past the last status row.
            ASSERT_LT(slot + 1, t->pStatus->count) << name;
            EXPECT_EQ(sig->items[r].nSignal, t->pStatus->items[slot + 1].nComRegister) << name << " signal " << r;
        }
    }
}

TEST_F(DemoDatabaseTest, ModelSpecificRegisters)
{
    const tagMachineTables *kq6600 = FindMachineConfig("KQ6600", "");
    ASSERT_NE(kq6600, nullptr);
    EXPECT_EQ(Code(kq6600, 0, 1)->nComRegister, 1);     // control channel
    // KQ6600 numbers its registers as group * 100 + index, so group 7, index 10 is 710.
    EXPECT_EQ(Code(kq6600, 7, 10)->nComRegister, 710);  // bypass cabinets
    EXPECT_EQ(Code(kq6600, 8, 0)->nComRegister, 800);
    for (const char *model : {"KQ900", "KQ900RECTIFIER"}) {
        const tagMachineTables *t = FindMachineConfig(model, "");
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->groups[18].count, 63) << model;
        EXPECT_EQ(Code(t, 18, 0)->nComRegister, 0x1200) << model;
        // Here the group is the high byte: 18 is 0x12 and index 62 is 0x3E. With 63 codes in the
        // group this is the last one.
        EXPECT_EQ(Code(t, 18, 62)->nComRegister, 0x123E) << model;
    }
    const tagMachineTables *lzr = FindMachineConfig("LZR195", "");
    ASSERT_NE(lzr, nullptr);
    EXPECT_EQ(Code(lzr, 1, 5)->nEthRegister, 0x0105);
    EXPECT_EQ(FindMachineListItem("LZR195")->nIdentRegisterEth, 0x1002);
}

TEST_F(DemoDatabaseTest, TablesExerciseOptionsLimitsAndTypeDependentDefaults)
{
    const tagMachineTables *t = FindMachineConfig("KQ900", "");
    ASSERT_NE(t, nullptr);
    const tagFunCode *di1 = Code(t, 4, 0);
    ASSERT_NE(di1, nullptr);
    // The options of one code can run over several rows of the table; all 12 must end up on the
    // same code.
    EXPECT_EQ(di1->nOptionCount, 12); // continued on a second row
    const tagFunCode *upper = Code(t, 0, 4);
    EXPECT_TRUE(upper->bMinIsCode);
    // A limit that names a code is stored with the group in the upper 16 bits and the index in the
    // lower, so this is P00.05.
    EXPECT_EQ(upper->nMin, 0 << 16 | 5);
    EXPECT_TRUE(upper->bMaxIsCode);
    const tagFunCode *init = Code(t, 0, 11);
    ASSERT_EQ(init->nOptionCount, 3);
    // The options form a linked list in table order, so the second node is option 1.
    EXPECT_EQ(FieldText(init->pOptions->pNext->szText), "1:Restore factory defaults (motor parameters kept)");
    bool typeDefault = false;
    const QString typeText = GetLangText("IDS_TYPE_MACHINE");
    // One code in any group is enough: the flag stays true once a default equals the language
    // file's text for a type-dependent value.
    for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g)
        for (int i = 0; i < t->groups[g].count; ++i)
            typeDefault |= FieldText(t->groups[g].codes[i].szDefault) == typeText;
    EXPECT_TRUE(typeDefault);
    EXPECT_GT(Code(FindMachineConfig("KQ900", "V1.10"), 1, 0)->nScale, 0);
    // The version has a table of its own, with one code more in group 1 than the configuration
    // with the empty variant.
    EXPECT_EQ(FindMachineConfig("KQ900", "V1.10")->groups[1].count, t->groups[1].count + 1);
}

} // namespace
