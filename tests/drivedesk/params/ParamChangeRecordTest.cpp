// Change recording without a window, against a simulated drive over UDP
// (127.0.0.120, ports 6700/6701): the write of the cached value, the record
// bytes in "modify.db", the cap of 100, a write that cannot be sent, the
// password code, and rows read back from damaged records.
#include "ParamChangeRecord.h"
#include "ParamTestSupport.h"
#include "ParamTexts.h"

#include "CMachine.h"
#include "MachineTestSupport.h"

#include "SharedMessages.h"

#include "projstore/CConverterFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

using namespace ptest;
using namespace std::chrono_literals;

namespace {

// Follows a changed parameter from the drive's cache to the simulated drive and to the change log
// on disk. A test puts the old register value in the cache, stores the new one with StoreValue and
// calls WriteAndRecordChange, which takes the old value as display text because the cache already
// holds the new one. The outcome is then read from the simulated drive's request log and from
// modify.db in the drive's folder. The model PREC, built once for the suite, supplies a scaled, an
// option, a signed, a hexadecimal and a password code.
constexpr const char *kIp = "127.0.0.120";
// First of two consecutive ports; the simulated drive and ConnectUdp must be given the same pair.
constexpr uint16_t kPort = 6700;

class ParamChangeRecord : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        mtest::SetUpModelEnvironment();
        LoadSharedTexts();
        tagMachineListItem row;
        // Group in the high byte, code in the low one: 258 is P01.02. Code words in change records
        // shift the group by 16 bits instead, so the two forms can't be mixed.
        row.nPasswordCode = (1 << 8) + 2;
        row.nIdentValue = -1;
        // The current fault is polled from P01.01, a code no test edits: a
        // poll of an edited code would overwrite its cached value.
        row.nFaultCodePos = (1 << 8) + 1;
        std::vector<CodeSpec> g0(3), g1(3);
        // Registers hold hundredths here: 4550 is shown as 45.50.
        g0[0] = Scaled(100, "0.00", "100.00", "50.00");
        g0[1] = Options({"0:Forward", "1:Reverse", "2:Reverse disabled"});
        // The negative scale goes with a signed register, so -4.55 is stored as -455.
        g0[2] = Scaled(-100, "-100.00", "100.00", "0.00");
        g1[0] = Hex();
        // g1[2]: the drive password
        AddParamModel(QStringLiteral("PREC"), {g0, g1}, row);
    }
    void SetUp() override { mtest::UseSettings(500, 2, false, 1500); }
    void TearDown() override { mtest::UseSettings(300, 2, true, 1500); }

    // A drive of the model on line with the simulated one.
    std::unique_ptr<mtest::CDrive> OnLineDrive()
    {
        auto d = std::make_unique<mtest::CDrive>(project, "R", QStringLiteral("PREC"), QString(), 1, mtest::Ip(kIp));
        EXPECT_TRUE((*d)->ConnectUdp(kPort, kPort + 1));
        // Link state 0 means on line. A change made before that could take the path of a write
        // that cannot be sent. The checks are EXPECT because ASSERT can't be used in a function
        // that returns a value.
        EXPECT_TRUE(mtest::WaitUntil([&] { return (*d)->m_nLinkState == 0; }));
        return d;
    }
    std::string ModifyPath() const { return project.Path() + "/R/modify.db"; }
    std::vector<drivesim::Request> Writes()
    {
        std::vector<drivesim::Request> w;
        // Function 6 is the Modbus write of a single register, so the polling reads drop out.
        // Writes to register 0x3200 are left out too, so that a test counts just the writes of
        // codes.
        for (const auto &r : sim.Drive().Log())
            if (r.function == 6 && r.reg != 0x3200)
                w.push_back(r);
        return w;
    }
    // Record k has new value k, so no two are equal and none is dropped as a duplicate. Record 65,
    // for example, has seconds 05, new value 65 and old value 1.
    static void Prefill(CConverterFile &folder, int n)
    {
        for (int k = 0; k < n; ++k)
            folder.AddModify(
                MakeModifyRecord(QStringLiteral("2014-01-01 00:00:%1").arg(k % 60, 2, 10, QLatin1Char('0')), 0, 0,
                                 uint16_t(k), uint16_t(k / 60)));
    }

    mtest::CSink sink;
    mtest::CTempProject project;
    drivesim::UdpServer sim{kIp, kPort, kPort + 1};
    // Must stay below sim, since members are initialised in the order they are declared. Tests
    // that need a link assert it first.
    bool started = sim.Start();
};

TEST_F(ParamChangeRecord, TimeTextsAreLocalTime)
{
    const char *saved = std::getenv("TZ");
    // Copied, because the setenv calls below may invalidate the text getenv returned.
    const std::string keep = saved ? saved : "";
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(FormatChangeTime(1403510709), QStringLiteral("2014-06-23 08:05:09"));
    EXPECT_EQ(FormatChangeTime(0), QStringLiteral("1970-01-01 00:00:00"));
    // POSIX counts offsets westward, so CET-1 is one hour ahead of UTC. It names no summer time,
    // so the June time moves by one hour, from 08:05:09 to 09:05:09.
    setenv("TZ", "CET-1", 1);
    tzset();
    EXPECT_EQ(FormatChangeTime(1403510709), QStringLiteral("2014-06-23 09:05:09"));
    // The zone belongs to the whole process; later tests must find it as it was, including not set
    // at all.
    if (saved)
        setenv("TZ", keep.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
    // The current time can't be predicted, so just the length of "2014-06-23 08:05:09" is checked.
    EXPECT_EQ(CurrentChangeTime().size(), 19);
}

// P00.00 from 50.00 to 45.50: one write of the cached 4550, the record holds
// the code word, the value stored and the one before, 34 bytes on disk.
TEST_F(ParamChangeRecord, WritesTheCachedValueAndRecordsItsBytes)
{
    ASSERT_TRUE(started);
    auto d = OnLineDrive();
    (*d)->m_Values[0][0] = 5000;
    (*d)->StoreValue(0, 0, 4550);
    const tagChangeResult r = WriteAndRecordChange(d->get(), QStringLiteral("P00.00"), QStringLiteral("50.00"),
                                                   QStringLiteral("2014-06-23 08:05:09"));
    EXPECT_TRUE(r.bWritten);
    EXPECT_TRUE(r.bLogged);
    // The request travels over UDP and may reach the simulated drive's log after the call has
    // returned.
    ASSERT_TRUE(mtest::WaitUntil([&] { return !Writes().empty(); }));
    const auto writes = Writes();
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].reg, uint32_t(CodeRegister(0, 0)));
    EXPECT_EQ(writes[0].data.at(0), 4550);

    std::vector<ModifyBytes> records;
    std::vector<uint8_t> payload;
    ASSERT_TRUE(ReadModifyFile(ModifyPath(), &records, &payload));
    EXPECT_EQ(payload.size(), 34u);
    EXPECT_EQ(payload[0], 0x03);
    EXPECT_EQ(payload[1], 0x01);
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].time, "2014-06-23 08:05:09");
    EXPECT_EQ(records[0].code, (0u << 16) + 0);
    EXPECT_EQ(records[0].newValue, 4550u);
    EXPECT_EQ(records[0].oldValue, 5000u);
}

TEST_F(ParamChangeRecord, SignedAndOptionValuesAreRecordedAsRegisterWords)
{
    ASSERT_TRUE(started);
    auto d = OnLineDrive();
    (*d)->m_Values[0][2] = 0;
    (*d)->StoreValue(0, 2, -455);
    WriteAndRecordChange(d->get(), QStringLiteral("P00.02"), QStringLiteral("0.00"), QStringLiteral("t1"));
    (*d)->m_Values[0][1] = 0;
    (*d)->StoreValue(0, 1, 2);
    WriteAndRecordChange(d->get(), QStringLiteral("P00.01"), QStringLiteral("0:Forward"), QStringLiteral("t2"));
    std::vector<ModifyBytes> records;
    ASSERT_TRUE(ReadModifyFile(ModifyPath(), &records));
    ASSERT_EQ(records.size(), 2u);
    // The record keeps the 16-bit register word: 65536 - 455 = 65081 = 0xFE39.
    EXPECT_EQ(records[0].newValue, 0xFE39u);
    EXPECT_EQ(records[0].oldValue, 0u);
    EXPECT_EQ(records[1].code, 1u);
    // For an option the number before the colon is stored, and the old text "0:Forward" turns back
    // into 0.
    EXPECT_EQ(records[1].newValue, 2u);
    EXPECT_EQ(records[1].oldValue, 0u);
}

// Once 100 records are kept every change drops the oldest; a change equal
// to one kept adds nothing and drops nothing; a longer log is cut to 100.
TEST_F(ParamChangeRecord, TheLogKeepsTheHundredNewest)
{
    ASSERT_TRUE(started);
    auto d = OnLineDrive();
    // 99 records and one more make 100, so record 0 stays; with 100 it goes, and with 150 the 51
    // oldest go, leaving record 51 in front. The last case repeats a kept record, so nothing
    // moves.
    const struct {
        int before;
        const char *time;
        int after;
        uint32_t firstNew; // new value of the oldest record afterwards
    } cases[] = {
        {99, "new", 100, 0}, {100, "new", 100, 1}, {150, "new", 100, 51}, {100, "2014-01-01 00:00:05", 100, 0}};
    for (const auto &c : cases) {
        d->folder.GetModifyCount();
        // All cases share one drive folder, so the log of the case before is emptied first.
        while (d->folder.GetModifyCount() > 0)
            d->folder.DelModify(0);
        Prefill(d->folder, c.before);
        (*d)->m_Values[0][0] = 0;
        // The duplicate case repeats record 5 exactly: code 0, new 5, old 0.
        (*d)->StoreValue(0, 0, 5);
        // Code and values match record 5 in each case; the time alone decides whether the change
        // is a duplicate.
        WriteAndRecordChange(d->get(), QStringLiteral("P00.00"), QStringLiteral("0.00"), QString::fromLatin1(c.time));
        std::vector<ModifyBytes> records;
        ASSERT_TRUE(ReadModifyFile(ModifyPath(), &records)) << c.before;
        EXPECT_EQ(int(records.size()), c.after) << c.before << " " << c.time;
        // The count held by the folder object must agree with the file just read.
        EXPECT_EQ(d->folder.GetModifyCount(), c.after);
        ASSERT_FALSE(records.empty());
        EXPECT_EQ(records.front().newValue, c.firstNew) << c.before << " " << c.time;
        if (std::string(c.time) == "new") {
            EXPECT_EQ(records.back().time, "new");
        }
    }
}

// Without a link nothing can be sent: the old value comes back into the
// cache and config.db, the status bar is told, and nothing is recorded.
TEST_F(ParamChangeRecord, AWriteThatCannotBeSentRestoresTheOldValue)
{
    // ConnectUdp is not called, so this drive has no link.
    mtest::CDrive d(project, "R", QStringLiteral("PREC"), QString(), 1, mtest::Ip(kIp));
    d->m_Values[0][0] = 5000;
    d->StoreValue(0, 0, 4550);
    const tagChangeResult r =
        WriteAndRecordChange(d.get(), QStringLiteral("P00.00"), QStringLiteral("50.00"), QStringLiteral("t"));
    EXPECT_FALSE(r.bWritten);
    EXPECT_FALSE(r.bLogged);
    // 5000 can be restored although StoreValue has replaced it, because the old text "50.00" was
    // passed along.
    EXPECT_EQ(d->m_Values[0][0].load(), 5000);
    EXPECT_EQ(d.folder.GetConfig(0, 0), 5000);
    EXPECT_TRUE(sink.WaitFor(WM_MACHINE_COMMU_STATUS, MakeWriteNotSentStatus(0, 0), d.get()));
    EXPECT_EQ(d.folder.GetModifyCount(), 0);
}

TEST_F(ParamChangeRecord, ThePasswordIsWrittenButNeverRecorded)
{
    ASSERT_TRUE(started);
    auto d = OnLineDrive();
    (*d)->StoreValue(1, 2, 1234);
    // P01.02 is the model's password code. The old value is passed as the mask "****", which has
    // no number in it.
    const tagChangeResult r =
        WriteAndRecordChange(d->get(), QStringLiteral("P01.02"), QStringLiteral("****"), QStringLiteral("t"));
    EXPECT_TRUE(r.bWritten);
    EXPECT_FALSE(r.bLogged);
    ASSERT_TRUE(mtest::WaitUntil([&] { return !Writes().empty(); }));
    EXPECT_EQ(Writes()[0].data.at(0), 1234);
    EXPECT_EQ(d->folder.GetModifyCount(), 0);
}

TEST_F(ParamChangeRecord, RowsOfRecordsSkipCodeWordsTheDriveDoesNotHave)
{
    CMachine m(QStringLiteral("PREC"), QString());
    // A word is the group times 65536 plus the code, so 65538 is P01.02. The model has groups 0
    // and 1 with three codes each; P00.03, groups 50 and 60 and the word -1 therefore give no row.
    const struct {
        int32_t word, newValue, oldValue;
        bool shown;
        const char *code, *newText, *oldText;
    } cases[] = {
        {0, 4550, 5000, true, "P00.00", "45.50", "50.00"},
        {1, 2, 0, true, "P00.01", "2:Reverse disabled", "0:Forward"},
        {(1 << 16) + 0, 255, 16, true, "P01.00", "0x00FF", "0x0010"},
        {(1 << 16) + 2, 1, 2, true, "P01.02", "****", "****"},
        {(0 << 16) + 3, 1, 2, false, "", "", ""},
        {(50 << 16) + 0, 1, 2, false, "", "", ""},
        {(60 << 16) + 1, 1, 2, false, "", "", ""},
        {-1, 1, 2, false, "", "", ""},
    };
    for (const auto &c : cases) {
        tagValueInfo record = MakeModifyRecord(QStringLiteral("t"), 0, 0, uint16_t(c.newValue), uint16_t(c.oldValue));
        // Set directly, because MakeModifyRecord builds the word from a group and a code and the
        // cases need the raw word.
        record.nValue[0] = c.word;
        const auto row = ChangeRowOfRecord(&m, record);
        ASSERT_EQ(row.has_value(), c.shown) << c.word;
        if (!row)
            continue;
        EXPECT_EQ(row->strCode, QString::fromLatin1(c.code));
        EXPECT_EQ(row->strNew, QString::fromLatin1(c.newText)) << c.code;
        EXPECT_EQ(row->strOld, QString::fromLatin1(c.oldText)) << c.code;
        EXPECT_EQ(row->strTime, QStringLiteral("t"));
    }
    // One value is too few for a change, which needs the code word, the new value and the old one;
    // such a record gives no row.
    tagValueInfo noValues;
    noValues.nStringCount = 1;
    noValues.nValueCount = 1;
    EXPECT_FALSE(ChangeRowOfRecord(&m, noValues).has_value());
}

} // namespace
