// A drive's data folder: layout, config.db blocks, day files and their cache.
#include <climits>
#include <fstream>
#include <set>
#include <unistd.h>

#include "TestSupport.h"

using namespace testsupport;

namespace {
// Each test gets its own folder from StoreTest and works on one drive named "D" inside it. m_info
// lives as long as the fixture so that a test can close m_file and open it again with the same
// settings.
class ConverterFileTest : public StoreTest {
protected:
    // SetToday has to come before this call when the date matters, because opening creates the day
    // files of the current day. The model decides whether an alarmhandle file is among them:
    // "KQ6600" has one, the default "M" has none.
    void OpenDrive(const std::string &model = "M")
    {
        m_info = SerialDrive("D", model);
        ASSERT_EQ(m_file.Open(m_dir, &m_info), EM_SUCCESS);
    }
    std::string Drive(const std::string &rest) { return Path("D/" + rest); }

    tagConverterInfo m_info;
    CConverterFile m_file;
};

TEST_F(ConverterFileTest, FolderLayoutOn5March)
{
    SetToday(2027, 3, 5);
    OpenDrive("KQ6600");
    // An empty container is the two 16-byte magics back to back, 32 bytes with nothing between.
    // ReadRaw gives an empty string for a file that can't be opened, so this one comparison also
    // proves that each file exists. Month and day stand in the path without a leading zero:
    // 3/fault_5.db.
    for (const char *f : {"config.db", "runtime.db", "mark.db", "modify.db", "3/fault_5.db", "3/state_5.db",
                          "3/log_5.db", "3/alarmhandle_5.db"})
        EXPECT_EQ(ReadRaw(Drive(f)), Magic() + Magic()) << f;
    EXPECT_EQ(m_file.GetFolder(), Path("D"));
    EXPECT_EQ(m_file.GetInfo().strName, "D");
}

TEST_F(ConverterFileTest, OtherModelsHaveNoAlarmHandleFile)
{
    SetToday(2027, 3, 5);
    OpenDrive();
    EXPECT_FALSE(Exists("D/3/alarmhandle_5.db"));
    EXPECT_FALSE(m_file.AddAlarmHandle(Record({}, {1})));
    EXPECT_EQ(m_file.GetAlarmHandleCount(), 0);
}

TEST_F(ConverterFileTest, OpenRefusals)
{
    CConverterFile f;
    // Joined to the folder, this name would lead outside it, so it is refused as a bad argument,
    // like a null info or an empty folder.
    tagConverterInfo bad = SerialDrive("../x");
    EXPECT_EQ(f.Open(m_dir, nullptr), EM_BAD_ARGUMENT);
    EXPECT_EQ(f.Open("", &bad), EM_BAD_ARGUMENT);
    EXPECT_EQ(f.Open(m_dir, &bad), EM_BAD_ARGUMENT);
    tagConverterInfo good = SerialDrive("D");
    // The drive's own folder is created on demand, but its parent has to exist already.
    EXPECT_EQ(f.Open(m_dir + "/missing", &good), EM_CREATE_FAILED);
    std::filesystem::create_directories(Path("D"));
    // Seven bytes can't hold the two magics. One damaged file is enough to refuse the whole drive.
    WriteRaw(Path("D/mark.db"), "garbage");
    EXPECT_EQ(f.Open(m_dir, &good), EM_INVALID_CONTENT);
}

TEST_F(ConverterFileTest, ConfigBlocksFollowTheTypeText)
{
    OpenDrive();
    m_file.SetConfigType("KQ_1234"); // 7 bytes
    EXPECT_EQ(m_file.GetConfigType(), "KQ_1234");
    unsigned short block[100];
    for (int g = 0; g < 50; ++g) {
        for (int i = 0; i < 100; ++i)
            block[i] = static_cast<unsigned short>(g * 100 + i);
        ASSERT_TRUE(m_file.SaveConfig(block, g));
    }
    // The type text takes 7 bytes plus its terminator, and each block takes 100 values of 2 bytes:
    // 8 + 10000 = 10008.
    EXPECT_EQ(m_file.GetConfigSize(), 8 + 50 * 200);
    std::string payload = Payload(Drive("config.db"));
    // value 3 of group 2 at 8 + 400 + 6 = 414
    EXPECT_EQ(payload.substr(414, 2), Bytes({203 & 0xFF, 203 >> 8}));
    EXPECT_EQ(payload.substr(0, 8), std::string("KQ_1234\0", 8));
    EXPECT_EQ(m_file.GetConfig(2, 3), 203);
    EXPECT_EQ(m_file.GetConfig(49, 99), 4999);
    // A group past the end reads as 0xFFFF, while a negative group reads as 0. Callers can tell
    // the two apart.
    EXPECT_EQ(m_file.GetConfig(50, 0), 0xFFFF);
    EXPECT_EQ(m_file.GetConfig(-1, 0), 0);
    unsigned short read[100] = {};
    m_file.getConfig(49, read);
    EXPECT_EQ(read[0], 4900);
    EXPECT_EQ(read[99], 4999);
    // Only the first element is 7, the rest are 0. For a group that doesn't exist, getConfig
    // leaves the caller's buffer as it was instead of filling it with 0xFFFF.
    unsigned short untouched[100] = {7};
    m_file.getConfig(50, untouched);
    EXPECT_EQ(untouched[0], 7);

    // Read back from disk on the next open.
    m_file.Close();
    // A closed drive answers like an empty one and refuses to save, so the values checked after
    // the next Open can only come from disk.
    EXPECT_EQ(m_file.GetConfigType(), "");
    EXPECT_EQ(m_file.GetConfig(0, 0), 0xFFFF);
    EXPECT_FALSE(m_file.SaveConfig(block, 0));
    ASSERT_EQ(m_file.Open(m_dir, &m_info), EM_SUCCESS);
    EXPECT_EQ(m_file.GetConfigType(), "KQ_1234");
    EXPECT_EQ(m_file.GetConfig(2, 3), 203);
}

TEST_F(ConverterFileTest, GroupBeyondTheEndGoesToItsOwnPlace)
{
    OpenDrive();
    m_file.SetConfigType("T");
    unsigned short block[100];
    for (int g = 0; g < 3; ++g) {
        std::fill(block, block + 100, static_cast<unsigned short>(g + 1));
        ASSERT_TRUE(m_file.SaveConfig(block, g));
    }
    std::fill(block, block + 100, static_cast<unsigned short>(6));
    // Blocks 0 to 2 end at 2 + 600 = 602, and group 5 belongs at 2 + 5 * 200 = 1002. The 400 bytes
    // between are groups 3 and 4, which must read as 0xFFFF, the same as groups that were never
    // written. Appending the block at 602 instead would turn it into group 3.
    ASSERT_TRUE(m_file.SaveConfig(block, 5));
    EXPECT_EQ(m_file.GetConfigSize(), 2 + 6 * 200);
    EXPECT_EQ(m_file.GetConfig(2, 99), 3);
    EXPECT_EQ(m_file.GetConfig(3, 0), 0xFFFF);
    EXPECT_EQ(m_file.GetConfig(4, 99), 0xFFFF);
    EXPECT_EQ(m_file.GetConfig(5, 0), 6);
    EXPECT_EQ(m_file.GetConfig(5, 99), 6);
    EXPECT_FALSE(m_file.SaveConfig(nullptr, 0));
    EXPECT_FALSE(m_file.SaveConfig(block, -1));
}

TEST_F(ConverterFileTest, FirstBlockWithoutTypeTextStillLeavesRoomForIt)
{
    OpenDrive();
    unsigned short block[100];
    std::fill(block, block + 100, static_cast<unsigned short>(0x1234));
    // With no type set, the save puts an empty type text in front, a single zero byte. Without it
    // the blocks would start at offset 0 and the first bytes of a block would be taken for the
    // type text.
    ASSERT_TRUE(m_file.SaveConfig(block, 1));
    EXPECT_EQ(Payload(Drive("config.db")).substr(0, 1), std::string(1, '\0'));
    EXPECT_EQ(m_file.GetConfig(0, 0), 0xFFFF);
    EXPECT_EQ(m_file.GetConfig(1, 50), 0x1234);
}

TEST_F(ConverterFileTest, TypeTextLimit)
{
    OpenDrive();
    // The limit of 128 bytes includes the terminator: 128 characters need 129 and are refused with
    // nothing written, 127 just fit.
    m_file.SetConfigType(std::string(128, 't'));
    EXPECT_EQ(m_file.GetConfigType(), "");
    EXPECT_EQ(m_file.GetConfigSize(), 0);
    m_file.SetConfigType(std::string(127, 't'));
    EXPECT_EQ(m_file.GetConfigType(), std::string(127, 't'));
    m_file.Close();

    // A config.db whose type text has no end within 128 bytes is refused.
    WriteRaw(Drive("config.db"), Container(std::string(300, 'x')));
    EXPECT_EQ(m_file.Open(m_dir, &m_info), EM_INVALID_CONTENT);
    // A refused open leaves no part of the bad file's content behind in the object.
    EXPECT_EQ(m_file.GetConfigType(), "");
    // 127 characters and the terminator fill the 128 bytes exactly, the longest text that a file
    // may hold.
    WriteRaw(Drive("config.db"), Container(std::string(127, 'x') + std::string(1, '\0')));
    EXPECT_EQ(m_file.Open(m_dir, &m_info), EM_SUCCESS);
    EXPECT_EQ(m_file.GetConfigType().size(), 127u);
}

TEST_F(ConverterFileTest, RecordFamiliesSkipEqualRecordsAndPersist)
{
    OpenDrive("KQ6600");
    tagValueInfo r = Record({"x"}, {1, 2});
    EXPECT_TRUE(m_file.AddRuntime(r));
    // Adding an equal record counts as success although nothing is stored, so the return value
    // doesn't tell whether the list grew.
    EXPECT_TRUE(m_file.AddRuntime(r));
    EXPECT_EQ(m_file.GetRuntimeCount(), 1);
    EXPECT_TRUE(m_file.AddMark(r));
    EXPECT_TRUE(m_file.AddModify(r));
    EXPECT_TRUE(m_file.AddFault(r));
    EXPECT_TRUE(m_file.AddState(r));
    EXPECT_TRUE(m_file.AddLog(r));
    EXPECT_TRUE(m_file.AddAlarmHandle(r));
    EXPECT_TRUE(m_file.AddState(Record({}, {3})));
    EXPECT_EQ(m_file.GetStateCount(), 2);
    tagValueInfo read;
    ASSERT_TRUE(m_file.GetState(1, read));
    EXPECT_EQ(read.nValue[0], 3);
    EXPECT_FALSE(m_file.GetState(2, read));
    EXPECT_TRUE(m_file.DelState(0));
    // Deleting an index that isn't there also returns true and changes nothing. Only the record
    // {3} is left, now at index 0, as the checks after reopening show.
    EXPECT_TRUE(m_file.DelState(9));
    m_file.Close();
    ASSERT_EQ(m_file.Open(m_dir, &m_info), EM_SUCCESS);
    EXPECT_EQ(m_file.GetRuntimeCount(), 1);
    EXPECT_EQ(m_file.GetMarkCount(), 1);
    EXPECT_EQ(m_file.GetModifyCount(), 1);
    EXPECT_EQ(m_file.GetFaultCount(), 1);
    EXPECT_EQ(m_file.GetLogCount(), 1);
    EXPECT_EQ(m_file.GetAlarmHandleCount(), 1);
    ASSERT_EQ(m_file.GetStateCount(), 1);
    ASSERT_TRUE(m_file.GetState(0, read));
    EXPECT_EQ(read.nValue[0], 3);
    EXPECT_EQ(m_file.GetMark(0)->strValue[0], "x");
    EXPECT_TRUE(m_file.DelRuntime(0));
    EXPECT_EQ(m_file.GetRuntimeCount(), 0);
}

TEST_F(ConverterFileTest, ByTimeReadsTodayLiveAndPastDaysThroughTheCache)
{
    SetToday(2026, 12, 20);
    OpenDrive();
    ASSERT_TRUE(m_file.AddState(Record({}, {1})));
    const CDataFile *today = m_file.GetStateByTime(12, 20);
    ASSERT_NE(today, nullptr);
    EXPECT_EQ(today->GetTipCount(), 1);

    // A past day without a file gets an empty one and its month folder.
    const CDataFile *past = m_file.GetFaultByTime(2, 29);
    ASSERT_NE(past, nullptr);
    EXPECT_EQ(past->GetTipCount(), 0);
    EXPECT_TRUE(Exists("D/2/fault_29.db"));
    EXPECT_EQ(m_file.GetFaultByTime(2, 29), past);

    // 21 different past days in a row: the 21st reuses the first one's slot.
    std::vector<const CDataFile *> lists{past};
    for (int day = 1; day <= 20; ++day)
        lists.push_back(m_file.GetLogByTime(1, day));
    EXPECT_EQ(lists[20], past);
    EXPECT_EQ(std::set<const CDataFile *>(lists.begin(), lists.end()).size(), 20u);
    EXPECT_EQ(m_file.GetLogByTime(1, 20), lists[20]);

    EXPECT_EQ(m_file.GetStateByTime(13, 1), nullptr);
    EXPECT_EQ(m_file.GetStateByTime(1, 0), nullptr);
    EXPECT_EQ(m_file.GetStateByTime(1, 32), nullptr);
}

// ThreadSanitizer keeps shadow memory of its own beside every byte in use,
// so resident memory says nothing of the store's there.
#if defined(__SANITIZE_THREAD__)
constexpr bool kShadowMemory = true;
#elif defined(__has_feature)
#if __has_feature(thread_sanitizer)
// This test is nested because a compiler without __has_feature can't parse its call, even behind a
// defined() check in the same condition.
constexpr bool kShadowMemory = true;
#else
constexpr bool kShadowMemory = false;
#endif
#else
constexpr bool kShadowMemory = false;
#endif

// The process's resident memory, in bytes.
long long ResidentBytes()
{
    std::ifstream statm("/proc/self/statm");
    long long pages = 0, resident = 0;
    // The first two numbers in statm are the total and the resident size, both counted in pages,
    // hence the multiplication by the page size.
    statm >> pages >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

// A day of state records one a second: value and string counts, then five
// values (the time of day in ms, the status words), 22 bytes each.
std::string DayOfStates()
{
    std::string payload;
    for (uint32_t s = 0; s < 86400; ++s) {
        payload += Bytes({5, 0});
        // The first value makes each record unique, which matters because equal records are
        // skipped on adding. The second one repeats in its low half after 65536 seconds: second
        // 86399 gives 20863 there. The largest time, 86399000, fits a signed 32-bit value.
        for (uint32_t v : {s * 1000, 3u << 16 | (s & 0xFFFF), 0x01000200u, 0x03000400u, 0x05000000u})
            for (int b = 0; b < 4; ++b)
                payload.push_back(char(v >> (8 * b) & 0xFF));
    }
    return payload;
}

// Today's list and a past day in the cache each hold at most twice the
// day's bytes on disk (plus a few kB), not a record object per record.
TEST_F(ConverterFileTest, ADayOf86400StatesHeldInMemoryCostsAtMostTwiceItsBytes)
{
    SetToday(2026, 12, 20);
    const std::string payload = DayOfStates();
    ASSERT_EQ(payload.size(), 86400u * 22);
    std::filesystem::create_directories(Path("D/12"));
    WriteRaw(Drive("12/state_20.db"), Container(payload));
    WriteRaw(Drive("12/state_19.db"), Container(payload));
    // Twice 1900800 bytes plus 65536 gives 3867136. With shadow memory the bound is so high that
    // the memory checks can't fail, while the content checks still count.
    const long long bound = kShadowMemory ? LLONG_MAX : 2 * (long long)payload.size() + 64 * 1024;

    // The payload is already built by now, so its own memory is in both readings and drops out of
    // the difference.
    const long long before = ResidentBytes();
    OpenDrive();
    const long long opened = ResidentBytes();
    ASSERT_EQ(m_file.GetStateCount(), 86400);
    EXPECT_LE(opened - before, bound) << "today's list";

    const CDataFile *past = m_file.GetStateByTime(12, 19);
    const long long cached = ResidentBytes();
    ASSERT_NE(past, nullptr);
    ASSERT_EQ(past->GetTipCount(), 86400);
    EXPECT_LE(cached - opened, bound) << "a cached day";

    // The list hands out records by filling a caller's object, which lets it keep the day in a
    // compact form.
    tagValueInfo r;
    ASSERT_TRUE(past->ReadTip(86399, r));
    EXPECT_EQ(r.nStringCount, 0);
    ASSERT_EQ(r.nValueCount, 5);
    EXPECT_EQ(r.nValue[0], 86399 * 1000);
    EXPECT_EQ(uint32_t(r.nValue[1]), 3u << 16 | (86399 & 0xFFFF));
    ASSERT_TRUE(m_file.GetState(0, r));
    EXPECT_EQ(r.nValue[4], 0x05000000);
    // A record already in the day is skipped, a new one appended to both.
    tagValueInfo again = Record({}, {0, 3 << 16, 0x01000200, 0x03000400, 0x05000000});
    EXPECT_TRUE(m_file.AddState(again));
    EXPECT_EQ(m_file.GetStateCount(), 86400);
    // One second past the last record's 86399000, so no record of the day is equal to it.
    again.nValue[0] = 86400 * 1000;
    EXPECT_TRUE(m_file.AddState(again));
    EXPECT_EQ(m_file.GetStateCount(), 86401);
    EXPECT_EQ(Payload(Drive("12/state_20.db")).size(), payload.size() + 22);
}

TEST_F(ConverterFileTest, ClearEmptiesOneDay)
{
    SetToday(2026, 12, 20);
    OpenDrive();
    std::filesystem::create_directories(Path("D/11"));
    // Two zero counts form a complete record with no values and no strings, and it counts as one.
    WriteRaw(Drive("11/fault_3.db"), Container(Bytes({0, 0})));
    // This read also brings the day into the cache, so the check after Clear would fail if only
    // the file were emptied and the cached list kept.
    ASSERT_EQ(m_file.GetFaultByTime(11, 3)->GetTipCount(), 1);
    m_file.Clear(CConverterFile::KIND_FAULT, 11, 3);
    EXPECT_EQ(m_file.GetFaultByTime(11, 3)->GetTipCount(), 0);
    EXPECT_EQ(ReadRaw(Drive("11/fault_3.db")), Magic() + Magic());

    ASSERT_TRUE(m_file.AddFault(Record({}, {1})));
    // Kind 5 on today's date must not touch the fault list.
    m_file.Clear(5, 12, 20);
    EXPECT_EQ(m_file.GetFaultCount(), 1);
    m_file.Clear(CConverterFile::KIND_FAULT, 12, 20);
    EXPECT_EQ(m_file.GetFaultCount(), 0);
    EXPECT_EQ(ReadRaw(Drive("12/fault_20.db")), Magic() + Magic());
}

TEST_F(ConverterFileTest, FirstAddAfterMidnightMovesToTheNewDay)
{
    SetToday(2026, 12, 20);
    OpenDrive("KQ6600");
    ASSERT_TRUE(m_file.AddFault(Record({}, {20})));
    // The file of 21 December still holds a year-old record.
    WriteRaw(Drive("12/fault_21.db"), Container(Bytes({1, 0, 9, 0, 0, 0})));
    WriteRaw(Drive("12/alarmhandle_21.db"), Container(Bytes({1, 0, 9, 0, 0, 0})));
    SetToday(2026, 12, 21);
    // The add notices the new date first, empties the files of the 21st and only then appends. In
    // the other order the count would be 2, or the new record would be lost.
    ASSERT_TRUE(m_file.AddFault(Record({}, {21})));
    ASSERT_EQ(m_file.GetFaultCount(), 1);
    tagValueInfo read;
    ASSERT_TRUE(m_file.GetFault(0, read));
    EXPECT_EQ(read.nValue[0], 21);
    // The move takes in all day families, not just the one that was added to.
    EXPECT_EQ(m_file.GetAlarmHandleCount(), 0);
    EXPECT_EQ(ReadRaw(Drive("12/alarmhandle_21.db")), Magic() + Magic());
    // Yesterday is a past day now, read through the cache.
    const CDataFile *yesterday = m_file.GetFaultByTime(12, 20);
    ASSERT_EQ(yesterday->GetTipCount(), 1);
    ASSERT_TRUE(yesterday->ReadTip(0, read));
    EXPECT_EQ(read.nValue[0], 20);

    // A jump over days empties the skipped ones too, across the year's end.
    std::filesystem::create_directories(Path("D/1"));
    WriteRaw(Drive("12/state_31.db"), Container(Bytes({1, 0, 9, 0, 0, 0})));
    WriteRaw(Drive("1/log_1.db"), Container(Bytes({1, 0, 9, 0, 0, 0})));
    WriteRaw(Drive("1/log_3.db"), Container(Bytes({1, 0, 9, 0, 0, 0})));
    SetToday(2027, 1, 2);
    // Reading a count is enough to trigger the move from 21 December to 2 January. It empties 31
    // December and 1 January on the way, while 3 January isn't reached yet and keeps its 6 bytes.
    // Payload gives "<short>" for a missing file, so "" means an empty container that exists.
    EXPECT_EQ(m_file.GetStateCount(), 0);
    EXPECT_EQ(Payload(Drive("12/state_31.db")), "");
    EXPECT_EQ(Payload(Drive("1/log_1.db")), "");
    EXPECT_EQ(Payload(Drive("1/log_3.db")).size(), 6u);
    EXPECT_TRUE(Exists("D/1/fault_2.db"));
}

TEST_F(ConverterFileTest, ByTimeReadsAndClearLookAtTheDateFirst)
{
    SetToday(2026, 12, 20);
    OpenDrive();
    ASSERT_TRUE(m_file.AddState(Record({}, {20})));
    WriteRaw(Drive("12/state_21.db"), Container(Bytes({1, 0, 9, 0, 0, 0})));
    SetToday(2026, 12, 21);
    // The first call of the new day is a by-time read: it already sees the
    // new day's (emptied) live list, and yesterday through the cache.
    const CDataFile *today = m_file.GetStateByTime(12, 21);
    ASSERT_NE(today, nullptr);
    EXPECT_EQ(today->GetTipCount(), 0);
    EXPECT_EQ(m_file.GetStateByTime(12, 20)->GetTipCount(), 1);
    ASSERT_TRUE(m_file.AddState(Record({}, {21})));
    // For the current day the by-time call returns the live list itself, so a record added later
    // shows through the pointer obtained before.
    EXPECT_EQ(today->GetTipCount(), 1);

    SetToday(2026, 12, 22);
    // Clear moves to the 22nd first, which makes the 21st a past day, and then empties that day's
    // file alone.
    m_file.Clear(CConverterFile::KIND_STATE, 12, 21);
    EXPECT_EQ(Payload(Drive("12/state_21.db")), "");
    EXPECT_EQ(Payload(Drive("12/state_20.db")).size(), 6u);
}

TEST_F(ConverterFileTest, ClockSetBackEmptiesNothing)
{
    SetToday(2026, 12, 20);
    OpenDrive();
    std::filesystem::create_directories(Path("D/12"));
    WriteRaw(Drive("12/fault_19.db"), Container(Bytes({1, 0, 9, 0, 0, 0})));
    SetToday(2026, 12, 19);
    // Going back loads the file of the 19th as it stands, with its one record. Emptying is for
    // days newly reached by moving forward, not for days the clock returns to.
    EXPECT_EQ(m_file.GetFaultCount(), 1);
    // Forward again: the records of the 20th, made before, stay.
    ASSERT_TRUE(m_file.AddFault(Record({}, {19})));
    SetToday(2026, 12, 20);
    EXPECT_EQ(m_file.GetFaultCount(), 0);
    ASSERT_TRUE(m_file.AddFault(Record({}, {20})));
    SetToday(2026, 12, 19);
    EXPECT_EQ(m_file.GetFaultCount(), 2);
    SetToday(2026, 12, 20);
    EXPECT_EQ(m_file.GetFaultCount(), 1);
    SetToday(2026, 12, 21);
    // The 21st is later than any day reached so far, so it starts empty, and the 20th keeps its
    // record as a past day.
    EXPECT_EQ(m_file.GetFaultCount(), 0);
    EXPECT_EQ(m_file.GetFaultByTime(12, 20)->GetTipCount(), 1);
}

TEST_F(ConverterFileTest, SameDayOneYearLaterIsANewDay)
{
    SetToday(2026, 12, 20);
    OpenDrive();
    ASSERT_TRUE(m_file.AddFault(Record({}, {1})));
    // Both dates lead to the same file, 12/fault_20.db. The year has to be part of the comparison,
    // or last year's records would pass for today's.
    SetToday(2027, 12, 20);
    EXPECT_EQ(m_file.GetFaultCount(), 0);
}

TEST_F(ConverterFileTest, SaveAsCopiesTheFolderButNotIntoItself)
{
    OpenDrive("KQ6600");
    ASSERT_TRUE(m_file.AddRuntime(Record({"r"}, {})));
    ASSERT_TRUE(m_file.AddFault(Record({"f"}, {})));
    // Reading a past day creates its empty file, which gives the copy a day file outside the
    // current month.
    ASSERT_NE(m_file.GetStateByTime(3, 4), nullptr);
    std::filesystem::create_directory(Path("copy"));
    m_file.SaveAs(Path("copy"));
    for (const char *f : {"config.db", "runtime.db", "mark.db", "modify.db", "12/fault_20.db",
                          "12/alarmhandle_20.db", "3/state_4.db"})
        EXPECT_EQ(ReadRaw(Path(std::string("copy/D/") + f)), ReadRaw(Drive(f))) << f;
    // Nothing here used month 7, yet its folder is in the copy, so month folders without files of
    // this test are there too.
    EXPECT_TRUE(std::filesystem::is_directory(Path("copy/D/7")));

    // A copy into D would land in D/D and meet its own output while walking the folder. A copy
    // into the parent would put D onto itself.
    m_file.SaveAs(Path("D"));
    m_file.SaveAs(m_dir); // the folder itself
    EXPECT_FALSE(Exists("D/D"));
}
} // namespace
