// Record files: encoding, equality, deletion, damaged and random payloads.
#include <random>

#include "TestSupport.h"

using namespace testsupport;

namespace {
// Adds nothing to StoreTest: each test builds its own record file under Path() and drives a
// CDataFile over it. The usual pattern is to change the file through one object, then open a
// second object on the same path, so that the checks see what reached the file and not just the
// first object's list.
class DataFileTest : public StoreTest {};

// A record is stored as its value count, its string count, the strings each ended by a zero, then
// the values as four bytes, lowest first. Here that is 2 + 2 + 3 + 8 = 15 bytes.
TEST_F(DataFileTest, RecordBytesAsStored)
{
    CDataFile f;
    ASSERT_EQ(f.Open(Path("r.db"), false), EM_SUCCESS);
    ASSERT_TRUE(f.AddTip(Record({"a", "bc"}, {1, 2}), false, true));
    EXPECT_EQ(Payload(Path("r.db")), Bytes({0x02, 0x02, 0x61, 0x00, 0x62, 0x63, 0x00, 0x01, 0x00, 0x00,
                                            0x00, 0x02, 0x00, 0x00, 0x00}));
    // An untouched record has no strings but 8 values, so it still takes 2 + 8 * 4 = 34 bytes.
    tagValueInfo fresh;
    ASSERT_TRUE(f.AddTip(fresh, false, true));
    EXPECT_EQ(f.GetFileLength(), 15 + 34);

    CDataFile g;
    ASSERT_EQ(g.Open(Path("r.db"), false), EM_SUCCESS);
    ASSERT_EQ(g.GetTipCount(), 2);
    EXPECT_EQ(g.GetTip(0)->strValue[1], "bc");
    EXPECT_EQ(g.GetTip(0)->nValue[1], 2);
    EXPECT_EQ(g.GetTip(1)->nValueCount, 8);
    EXPECT_EQ(g.GetTip(2), nullptr);
    EXPECT_EQ(g.GetTip(-1), nullptr);
}

// A skipped duplicate counts as success: AddTip returns true while the count and the file length
// stay as they were. With the second argument false the same record is stored again.
TEST_F(DataFileTest, SkipIfPresentAndEquality)
{
    CDataFile f;
    ASSERT_EQ(f.Open(Path("r.db"), false), EM_SUCCESS);
    tagValueInfo r = Record({"x"}, {5, -6});
    ASSERT_TRUE(f.AddTip(r, true, true));
    int length = f.GetFileLength();
    ASSERT_TRUE(f.AddTip(r, true, true));
    EXPECT_EQ(f.GetTipCount(), 1);
    EXPECT_EQ(f.GetFileLength(), length);
    ASSERT_TRUE(f.AddTip(r, false, true));
    EXPECT_EQ(f.GetTipCount(), 2);

    tagValueInfo other = r;
    other.strValue[0] = "X"; // case matters
    EXPECT_EQ(f.Find(other), -1);
    other = r;
    // Only the first nValueCount values are compared, and r has two, so a difference at index 5
    // can't make the records unequal.
    other.nValue[5] = 99; // beyond the value count: ignored
    EXPECT_EQ(f.Find(other), 0);
}

// Records added together are stored as if added one by one, with their
// own duplicates and those already present skipped when asked.
TEST_F(DataFileTest, RecordsAddedTogetherAreStoredAsOneByOne)
{
    CDataFile f;
    ASSERT_EQ(f.Open(Path("r.db"), false), EM_SUCCESS);
    ASSERT_TRUE(f.AddTip(Record({}, {1}), false, true));
    // Of these four, the first is already in the file and the third repeats the second, so two are
    // added and the count goes from 1 to 3.
    ASSERT_TRUE(f.AddTips({Record({}, {1}), Record({"b"}, {2}), Record({"b"}, {2}), Record({}, {3})}, true));
    EXPECT_EQ(Payload(Path("r.db")), Bytes({0x01, 0x00, 0x01, 0x00, 0x00, 0x00,       // present before
                                            0x01, 0x01, 0x62, 0x00, 0x02, 0x00, 0x00, 0x00, // "b", 2
                                            0x01, 0x00, 0x03, 0x00, 0x00, 0x00}));
    EXPECT_EQ(f.GetTipCount(), 3);
    ASSERT_TRUE(f.AddTips({Record({}, {1}), Record({}, {1})}, false));
    EXPECT_EQ(f.GetTipCount(), 5);
    // The payload was 6 + 8 + 6 = 20 bytes, and two more records of 6 bytes bring it to 32.
    EXPECT_EQ(f.GetFileLength(), 32);
    ASSERT_TRUE(f.AddTips({}, true));
    EXPECT_EQ(f.GetFileLength(), 32);
    CDataFile g;
    ASSERT_EQ(g.Open(Path("r.db"), false), EM_SUCCESS);
    ASSERT_EQ(g.GetTipCount(), 5);
    EXPECT_EQ(g.GetTip(1)->strValue[0], "b");
    f.Close();
    EXPECT_FALSE(f.AddTips({Record({}, {4})}, true));
}

// Deleting an index that doesn't exist returns true, so callers can't use the result to learn
// whether a record was removed. After a real deletion the later records move down: value 2 goes
// from index 2 to index 1.
TEST_F(DataFileTest, DeleteRewritesAndBadIndexChangesNothing)
{
    CDataFile f;
    ASSERT_EQ(f.Open(Path("r.db"), false), EM_SUCCESS);
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(f.AddTip(Record({}, {i}), false, true));
    std::string before = ReadRaw(Path("r.db"));
    EXPECT_TRUE(f.DelTip(5));
    EXPECT_EQ(ReadRaw(Path("r.db")), before);
    EXPECT_TRUE(f.DelTip(1));
    CDataFile g;
    ASSERT_EQ(g.Open(Path("r.db"), false), EM_SUCCESS);
    ASSERT_EQ(g.GetTipCount(), 2);
    EXPECT_EQ(g.GetTip(1)->nValue[0], 2);
}

// A list grown past many pages of memory, each growth moving it to a block
// of its own, keeps every record in memory and in the file.
TEST_F(DataFileTest, ListGrownPastManyPagesKeepsEveryRecord)
{
    CDataFile f;
    ASSERT_EQ(f.Open(Path("r.db"), false), EM_SUCCESS);
    std::string expected;
    // Appends a value as the file stores it, lowest byte first. The cast to unsigned keeps the
    // shifts well defined for the negative values used below.
    auto value = [&](int32_t v) {
        for (int b = 0; b < 4; ++b)
            expected.push_back(char(uint32_t(v) >> (8 * b) & 0xFF));
    };
    int n = 0;
    for (int batch = 0; batch < 300; ++batch) {
        std::vector<tagValueInfo> records;
        for (int k = 0; k < 40; ++k, ++n) {
            records.push_back(Record({}, {n, -n}));
            expected += Bytes({2, 0});
            value(n);
            value(-n);
        }
        ASSERT_TRUE(f.AddTips(records, false));
    }
    ASSERT_EQ(f.GetTipCount(), 12000);
    tagValueInfo r;
    ASSERT_TRUE(f.ReadTip(11999, r));
    EXPECT_EQ(r.nValue[1], -11999);
    EXPECT_EQ(Payload(Path("r.db")), expected);

    ASSERT_TRUE(f.DelTip(5000));
    // Each record takes 2 + 2 * 4 = 10 bytes, so record 5000 starts at byte 50000.
    expected.erase(5000 * 10, 10);
    EXPECT_EQ(Payload(Path("r.db")), expected);
    ASSERT_TRUE(f.AddTip(Record({}, {7, 7}), false, true));
    ASSERT_TRUE(f.ReadTip(5000, r));
    EXPECT_EQ(r.nValue[0], 5001);
    // The deletion left 11999 records, so the one added afterwards lands at index 11999, and old
    // record 11999 now sits at 11998.
    ASSERT_TRUE(f.ReadTip(11999, r));
    EXPECT_EQ(r.nValue[0], 7);
    CDataFile g;
    ASSERT_EQ(g.Open(Path("r.db"), false), EM_SUCCESS);
    ASSERT_EQ(g.GetTipCount(), 12000);
    ASSERT_TRUE(g.ReadTip(11998, r));
    EXPECT_EQ(r.nValue[0], 11999);
}

TEST_F(DataFileTest, ClosedFileRefusesAdds)
{
    CDataFile f;
    EXPECT_FALSE(f.AddTip(Record({"a"}, {}), false, true));
    EXPECT_EQ(f.GetTipCount(), 0);
    EXPECT_FALSE(f.Save());
    EXPECT_EQ(f.GetIndex(), -1);
}

TEST_F(DataFileTest, OpenWithClearEmptiesAndSaveWritesMemory)
{
    {
        CDataFile f;
        ASSERT_EQ(f.Open(Path("r.db"), false), EM_SUCCESS);
        ASSERT_TRUE(f.AddTip(Record({"a"}, {1}), false, true));
    }
    CDataFile f;
    ASSERT_EQ(f.Open(Path("r.db"), true), EM_SUCCESS);
    EXPECT_EQ(f.GetTipCount(), 0);
    // An empty file isn't zero bytes long: the two marks remain around an empty payload.
    EXPECT_EQ(ReadRaw(Path("r.db")), Magic() + Magic());
    // Records added without writing reach the file at Save.
    ASSERT_TRUE(f.AddTip(Record({"p"}, {}), false, false));
    // With the last argument false the record lives in memory only, so the file length stays 0
    // until Save.
    EXPECT_EQ(f.GetFileLength(), 0);
    ASSERT_TRUE(f.Save());
    EXPECT_EQ(Payload(Path("r.db")), Bytes({0, 1, 'p', 0}));
    f.ClearFile();
    EXPECT_EQ(f.GetTipCount(), 0);
    EXPECT_EQ(f.GetFileLength(), 0);
}

TEST_F(DataFileTest, LongRecordsHaveNoBufferLimit)
{
    CDataFile f;
    ASSERT_EQ(f.Open(Path("r.db"), false), EM_SUCCESS);
    tagValueInfo big;
    // Sixty strings and sixty values are the most a record can hold; the loader refuses 61 of
    // either.
    big.nStringCount = 60;
    for (int i = 0; i < 60; ++i)
        big.strValue[i] = std::string(500, char('a' + i % 26));
    big.nValueCount = 60;
    for (int i = 0; i < 60; ++i)
        big.nValue[i] = i * 1000;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(f.AddTip(big, false, true));
    ASSERT_TRUE(f.Save());
    CDataFile g;
    ASSERT_EQ(g.Open(Path("r.db"), false), EM_SUCCESS);
    ASSERT_EQ(g.GetTipCount(), 3);
    EXPECT_TRUE(CDataFile::IsEqual(*g.GetTip(2), big));
    // Each record takes 2 count bytes, 60 strings of 500 characters plus a zero, and 60 * 4 value
    // bytes, 30302 in all. Save rewrites the list in place of the old payload, so the length stays
    // at three records.
    EXPECT_EQ(g.GetFileLength(), 3 * (2 + 60 * 501 + 240));
}

// The counts are clamped in the list as well as in the file: 200 strings become 60 and -3 values
// become 0. The second open proves that the stored counts are ones the loader accepts.
TEST_F(DataFileTest, OutOfRangeCountsAreClampedWhenStored)
{
    CDataFile f;
    ASSERT_EQ(f.Open(Path("r.db"), false), EM_SUCCESS);
    tagValueInfo r;
    r.nStringCount = 200;
    r.nValueCount = -3;
    ASSERT_TRUE(f.AddTip(r, false, true));
    EXPECT_EQ(f.GetTip(0)->nStringCount, 60);
    EXPECT_EQ(f.GetTip(0)->nValueCount, 0);
    CDataFile g;
    EXPECT_EQ(g.Open(Path("r.db"), false), EM_SUCCESS);
}

TEST_F(DataFileTest, DamagedPayloadsAreRefused)
{
    // Each payload breaks one loading rule inside an otherwise valid container. In the last, the
    // first record is complete, but the second promises one value and the payload ends there.
    struct Case {
        const char *what;
        std::string payload;
    } cases[] = {
        {"last string without zero", Bytes({0, 1, 'a', 'b'})},
        {"values past the end", Bytes({2, 0, 1, 0, 0, 0, 2, 0})},
        {"single count byte", Bytes({0})},
        {"61 values", Bytes({61, 0}) + std::string(61 * 4, '\0')},
        {"61 strings", Bytes({0, 61}) + std::string(61, '\0')},
        {"good then bad", Bytes({0, 1, 'a', 0, 1, 0})},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteRaw(Path("bad.db"), Container(c.payload));
        CDataFile f;
        EXPECT_EQ(f.Open(Path("bad.db"), false), EM_INVALID_CONTENT);
        // One bad record refuses the whole file: the good record before it isn't kept, and the
        // object behaves as if closed. The add below must therefore fail and leave the damaged
        // bytes as they are.
        EXPECT_EQ(f.GetTipCount(), 0);
        EXPECT_EQ(f.GetIndex(), -1);
        EXPECT_FALSE(f.AddTip(Record({}, {1}), false, true));
        EXPECT_EQ(ReadRaw(Path("bad.db")), Container(c.payload));
    }
}

TEST_F(DataFileTest, RandomPayloadsNeverCrashTheLoader)
{
    // The fixed seed makes each run try the same 400 payloads, so a failure can be repeated.
    std::mt19937 rng(99);
    for (int round = 0; round < 400; ++round) {
        std::string payload;
        size_t n = rng() % 120;
        // About a quarter of the bytes are drawn from 0 to 7, which makes small counts and string
        // ends common enough for some payloads to get past the first checks.
        for (size_t i = 0; i < n; ++i)
            payload.push_back(char(rng() % 4 == 0 ? rng() % 8 : rng()));
        WriteRaw(Path("r.db"), Container(payload));
        CDataFile f;
        enErrorMessage e = f.Open(Path("r.db"), false);
        ASSERT_TRUE(e == EM_SUCCESS || e == EM_INVALID_CONTENT);
        if (e == EM_SUCCESS) {
            // An accepted payload must encode back to exactly the same bytes, so the loader can't
            // drop, add or alter anything without reporting an error.
            std::string again;
            for (tagValueInfo *r : *f.GetAllTip())
                CDataFile::Encode(*r, again);
            EXPECT_EQ(again, payload);
        }
    }
}
} // namespace
