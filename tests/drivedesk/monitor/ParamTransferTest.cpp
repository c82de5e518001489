// What the parameter export and import decide without a window: the wait
// of a transfer's progress, whether a parameter file fits the drive, which
// codes a failed item stands for, and which records of a file may go to
// the drive.
#include "BaseTestSupport.h"
#include "ParamTestSupport.h"
#include "ParamTransfer.h"

#include "CMachine.h"
#include "MachineTestSupport.h"

#include "LanguageText.h"
#include "Settings.h"
#include "SharedMessages.h"
#include "TextFormat.h"

#include <gtest/gtest.h>

#include <memory>

using namespace ptest;

namespace {

// The test drive is made with an empty variant, so the header it expects is this name, an
// underscore and nothing more.
const QString kModel = QStringLiteral("PCHECK");
constexpr int kHidden = 2;

// Owns the records it adds: the list holds raw pointers and the destructor deletes them. Pass the
// list by reference and do not copy the struct, or two destructors would delete the same records.
struct CRecords {
    CValueInfoList list;
    ~CRecords()
    {
        for (tagValueInfo *r : list)
            delete r;
    }
    tagValueInfo *Header(const QString &text)
    {
        auto *r = new tagValueInfo;
        r->nStringCount = 1;
        r->strValue[0] = text.toStdString();
        r->nValueCount = 0;
        list.push_back(r);
        return r;
    }
    // The packed word goes into nValue[0] and the value into nValue[1]. The last argument changes
    // only the stated count, so 3 makes a record of the wrong shape without a third value being
    // filled in.
    tagValueInfo *Code(uint32_t word, int value, int values = 2)
    {
        auto *r = new tagValueInfo;
        r->nStringCount = 0;
        r->nValueCount = values;
        r->nValue[0] = int32_t(word);
        r->nValue[1] = value;
        list.push_back(r);
        return r;
    }
};

// Group in bits 24-31, index in bits 16-23, mark in the low bits: Word(1, 5) is 0x01050001.
uint32_t Word(int group, int index, int mark = 1)
{
    return uint32_t(group) << 24 | uint32_t(index) << 16 | uint32_t(mark);
}

class ParamTransferTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        mtest::SetUpModelEnvironment();
        LoadSharedTexts();
        tagMachineListItem row;
        row.nHiddenGroup = kHidden;
        row.nPasswordCode = -1;
        // Group 1 has the codes 0 to 4, so index 5 is the first one missing. The hidden group does
        // have a code 0, so a record for it is passed over because of its group and not for want
        // of a code.
        std::vector<CodeSpec> g0(7), g1(5), g2(1);
        g0[0] = Scaled(100, "0.00", "100.00", "50.00");
        g0[1] = ReadOnly();
        g0[2] = Masked();
        g0[3] = Hex("0", "255", "0");
        // A negative scale makes the code signed, here with ten steps to the unit: the word 0xFFF6
        // is -10 and reads as -1.0.
        g0[4] = Scaled(-10, "-100.0", "100.0", "0.0");
        g0[5] = Options({"0:Off", "1:On"});
        g0[6] = Scaled(1, "P00.00", "P00.04", "0");
        AddParamModel(kModel, {g0, g1, g2}, row);
    }
    // The time-out is a global that outlives the fixture, so a value set by one test would
    // otherwise reach the next.
    void TearDown() override { g_ComTimeOut = 300; }

    // The order of these members matters: drive is built from project, and machine is fetched from
    // drive.
    mtest::CTempProject project;
    mtest::CDrive drive{project, "C", kModel, QString(), 1, mtest::Ip("127.0.0.2")};
    CMachine *machine = drive.get();
};

TEST_F(ParamTransferTest, TheProgressWaitsAtLeastForOneTransferTasksTries)
{
    // Transfer tasks wait 1000 ms three times, whatever the settings.
    const struct {
        // The figures fit the larger of 3 x 1000 and twice the setting, plus 100. At 1500 both
        // sides give 3000; at 2000 the setting wins with 4000 + 100.
        int comTimeOut, expected;
    } cases[] = {{100, 3100}, {1000, 3100}, {1500, 3100}, {2000, 4100}};
    for (const auto &c : cases) {
        g_ComTimeOut = c.comTimeOut;
        EXPECT_EQ(TransferProgressTimeOut(), c.expected) << c.comTimeOut;
    }
}

TEST_F(ParamTransferTest, AFileIsTakenOnlyWithTheHeaderOfTheDrivesModelAndVariant)
{
    EXPECT_EQ(ParameterFileHeader(machine), QStringLiteral("PCHECK_"));
    // An empty file has a refusal text of its own. Otherwise the header must match as a whole and
    // in case: a missing underscore, an added variant or small letters are refused.
    const struct {
        const char *header;     // null: no record at all
        const char *refusal;
    } cases[] = {{nullptr, "IDS_CViewControl_str6"}, {"PCHECK_", nullptr}, {"PCHECK_V1.10", "IDS_CViewControl_str7"},
                 {"pcheck_", "IDS_CViewControl_str7"}, {"PCHECK", "IDS_CViewControl_str7"}, {"", "IDS_CViewControl_str7"}};
    for (const auto &c : cases) {
        CRecords records;
        if (c.header)
            records.Header(QString::fromLatin1(c.header));
        // Null means the file is taken. Both sides become QString because EXPECT_EQ on two char
        // pointers would compare addresses.
        const char *refusal = RefuseParameterFile(records.list, machine);
        EXPECT_EQ(QString::fromLatin1(refusal ? refusal : ""), QString::fromLatin1(c.refusal ? c.refusal : ""))
            << (c.header ? c.header : "(none)");
    }
    // A first record without a text is no header.
    CRecords bare;
    bare.Code(Word(0, 0), 1);
    EXPECT_STREQ(RefuseParameterFile(bare.list, machine), "IDS_CViewControl_str7");
}

TEST_F(ParamTransferTest, OnlyChosenCodeRecordsThatTheDriveTakesAreWritten)
{
    // The records not looked at carry 20000, which is above the limit of code 0.00, so examining
    // one by mistake would show up as an extra refusal. 0xFC17 is -1001 as a signed word, hence
    // -100.1.
    const struct {
        uint32_t word;
        int value;
        int values;
        const char *reason;     // null: written; "" : not looked at
    } cases[] = {
        {Word(0, 0), 5000, 2, nullptr},                     // 50.00
        {Word(0, 0), 20000, 2, "limits"},                   // 200.00 above 100.00
        {Word(0, 1), 3, 2, "readonly"},
        {Word(0, 2), 1234, 2, "readonly"},                  // masked: left out of block reads
        {Word(0, 3), 255, 2, nullptr},
        {Word(0, 3), 256, 2, "limits"},                     // 0X0100 above 255
        {Word(0, 4), 0xFFF6, 2, nullptr},                   // -1.0, a signed code
        {Word(0, 4), 0xFC17, 2, "limits"},                  // -100.1
        {Word(0, 5), 7, 2, nullptr},                        // options: limits not checked
        {Word(0, 6), 40000, 2, nullptr},                    // limits naming codes: not checked here
        {Word(1, 5), 1, 2, "nocode"},                       // beyond group 1's five codes
        {Word(60, 1), 1, 2, "group"},
        {Word(0, 0) | 0x0100, 1, 2, "shape"},               // bits 8-15 set
        {Word(0, 0), 1, 3, "shape"},
        {Word(0, 0), 70000, 2, "shape"},
        {Word(0, 0, 0), 20000, 2, ""},                      // not chosen
        {Word(0, 0, 2), 20000, 2, ""},                      // no mark the import knows
        {Word(kHidden, 0), 20000, 2, ""},                   // the hidden group is never written
    };
    CRecords records;
    records.Header(QStringLiteral("PCHECK_"));
    for (const auto &c : cases)
        records.Code(c.word, c.value, c.values);
    // The result points at the records in the list, so the list has to outlive it.
    const tagImportRecords checked = CheckImportRecords(machine, records.list);

    std::vector<const tagValueInfo *> written, expectedWritten;
    for (const tagValueInfo *r : checked.records)
        written.push_back(r);
    std::vector<QString> expectedReasons;
    std::vector<int> expectedCodes;
    auto record = std::next(records.list.begin());
    // Both counters advance in the loop head, so the continue statements below cannot put case and
    // record out of step.
    for (size_t k = 0; k < std::size(cases); ++k, ++record) {
        const auto &c = cases[k];
        const int g = int(c.word >> 24), i = int((c.word >> 16) & 0xFF);
        if (!c.reason) {
            expectedWritten.push_back(*record);
            continue;
        }
        const QString kind = QString::fromLatin1(c.reason);
        if (kind.isEmpty())
            continue;
        if (kind == "shape") {
            // Records are counted from 1 and the header is the first, so case k is record k + 2:
            // the first shape case, k = 12, is reported as 14.
            expectedReasons.push_back(FormatText(Lang("IDS_CViewControl_ImportShape"), int(k) + 2));
            expectedCodes.push_back(-1);
            continue;
        }
        // A refused code is named by group and index without the mark: group 1, index 5 gives
        // 0x10005. A record of the wrong shape names no code and gets -1.
        expectedCodes.push_back(g << 16 | i);
        if (kind == "limits") {
            const QString text = g == 0 && i == 3 ? QStringLiteral("0X0100")
                                 : i == 0        ? QStringLiteral("200.00")
                                                 : QStringLiteral("-100.1");
            expectedReasons.push_back(FormatText(Lang("IDS_CViewControl_ImportLimits"), g, i, text));
        } else if (kind == "readonly") {
            expectedReasons.push_back(FormatText(Lang("IDS_CViewControl_ImportReadOnly"), g, i));
        } else if (kind == "nocode") {
            expectedReasons.push_back(FormatText(Lang("IDS_CMachine_NoSuchCode"), g, i));
        } else {
            expectedReasons.push_back(FormatText(Lang("IDS_CViewControl_ImportGroup"), g, i, g));
        }
    }
    EXPECT_EQ(written, expectedWritten);
    // The sizes must agree before the loop indexes leftOut by the expected count.
    ASSERT_EQ(checked.leftOut.size(), expectedReasons.size());
    for (size_t k = 0; k < expectedReasons.size(); ++k) {
        const tagDownResult &item = checked.leftOut[k];
        EXPECT_EQ(item.strReason, expectedReasons[k]) << k;
        EXPECT_EQ(item.nCode, expectedCodes[k]) << k;
        EXPECT_EQ(item.nRegister, -1) << k;
        EXPECT_TRUE(item.bAnswered && !item.bOk) << k;
    }
}

TEST_F(ParamTransferTest, AFailedItemStandsForItsCodesUpToItsGroupsEnd)
{
    const auto item = [](int reg, int count, int code = -1) {
        tagDownResult d;
        d.nRegister = reg;
        d.nCount = count;
        d.nCode = code;
        return d;
    };
    // Four codes from 1.03 would run to 1.06, but group 1 ends at 1.04, so two remain. An item
    // without a register stands for the code it names, and a register that belongs to no code adds
    // nothing.
    const std::vector<int32_t> codes = CodesOfItems(
        machine, {item(CodeRegister(1, 3), 4), item(CodeRegister(0, 1), 1), item(-1, 1, 1 << 16 | 9), item(0x7777, 3)});
    EXPECT_EQ(codes, (std::vector<int32_t>{1 << 16 | 3, 1 << 16 | 4, 0 << 16 | 1, 1 << 16 | 9}));
}

} // namespace
