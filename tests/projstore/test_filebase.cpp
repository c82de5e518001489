// The container file: magic head and tail, inverted payload, bounds.
#include <random>

#include "TestSupport.h"

using namespace testsupport;

namespace {
class FileBaseTest : public StoreTest {};

TEST_F(FileBaseTest, OpeningAMissingPathCreatesTwoMagics)
{
    CFileBase f;
    ASSERT_EQ(f.OpenBaseFile(Path("a.db")), EM_SUCCESS);
    // A fresh file is 32 bytes, two magics of 16, and GetFileLength counts only the payload
    // between them.
    EXPECT_EQ(ReadRaw(Path("a.db")), Magic() + Magic());
    EXPECT_EQ(f.GetFileLength(), 0);
    EXPECT_TRUE(f.IsOpen());
}

TEST_F(FileBaseTest, WritesAreInvertedAndTailMagicFollows)
{
    CFileBase f;
    ASSERT_EQ(f.OpenBaseFile(Path("a.db")), EM_SUCCESS);
    // Offset 10 of an empty payload is lowered to 0.
    ASSERT_EQ(f.WriteBaseFile("ABC", 10, 3), EM_SUCCESS);
    // Each payload byte is stored as its complement: 'A' is 0x41 and becomes 0xBE. The magics are
    // stored as they are.
    EXPECT_EQ(ReadRaw(Path("a.db")), Magic() + Bytes({0xBE, 0xBD, 0xBC}) + Magic());
    EXPECT_EQ(f.GetFileLength(), 3);

    // 1 + 2 ends at the old length of 3, so the payload is overwritten in place and the file stays
    // at 16 + 3 + 16 = 35 bytes.
    ASSERT_EQ(f.WriteBaseFile("xy", 1, 2), EM_SUCCESS);
    EXPECT_EQ(Payload(Path("a.db")), "Axy");
    EXPECT_EQ(f.GetFileLength(), 3);
    EXPECT_EQ(ReadRaw(Path("a.db")).size(), 35u);

    // 1 + 4 = 5 passes the old end, so the data runs over the old tail magic and a new one follows
    // it.
    ASSERT_EQ(f.WriteBaseFile("1234", 1, 4), EM_SUCCESS);
    EXPECT_EQ(f.GetFileLength(), 5);
    EXPECT_EQ(ReadRaw(Path("a.db")), Magic() + Invert("A1234") + Magic());

    char buf[5];
    ASSERT_EQ(f.ReadBaseFile(buf, 0, 5), EM_SUCCESS);
    EXPECT_EQ(std::string(buf, 5), "A1234");
}

TEST_F(FileBaseTest, CallersBufferIsUnchanged)
{
    CFileBase f;
    ASSERT_EQ(f.OpenBaseFile(Path("a.db")), EM_SUCCESS);
    char data[] = "hello";
    ASSERT_EQ(f.WriteBaseFile(data, 0, 5), EM_SUCCESS);
    EXPECT_STREQ(data, "hello");
}

TEST_F(FileBaseTest, WriteThatThrowsLeavesBufferUnchanged)
{
    CFileBase f;
    ASSERT_EQ(f.OpenBaseFile(Path("a.db")), EM_SUCCESS);
    // A write opens the path anew: with a directory in the file's place it cannot, and
    // WriteBaseFile throws instead of returning a code.
    std::filesystem::remove(Path("a.db"));
    std::filesystem::create_directory(Path("a.db")); // the next open of the path fails
    char data[] = "hello";
    EXPECT_THROW(f.WriteBaseFile(data, 0, 5), CFileException);
    EXPECT_STREQ(data, "hello");
}

TEST_F(FileBaseTest, ArgumentAndStateErrors)
{
    CFileBase f;
    char buf[8] = {};
    EXPECT_EQ(f.WriteBaseFile(buf, 0, 1), EM_NOT_OPEN);
    EXPECT_EQ(f.ReadBaseFile(buf, 0, 1), EM_NOT_OPEN);
    EXPECT_EQ(f.FlushBaseFile(), EM_NOT_OPEN);
    EXPECT_EQ(f.SaveAs(Path("copy.db")), EM_NOT_OPEN);
    EXPECT_EQ(f.GetFileLength(), -1);
    // An index set before the open is kept, but reads as -1 until the file is open.
    f.SetIndex(7);
    EXPECT_EQ(f.GetIndex(), -1);

    ASSERT_EQ(f.OpenBaseFile(Path("a.db")), EM_SUCCESS);
    EXPECT_EQ(f.GetIndex(), 7);
    ASSERT_EQ(f.WriteBaseFile("abc", 0, 3), EM_SUCCESS);
    EXPECT_EQ(f.WriteBaseFile(nullptr, 0, 1), EM_BAD_ARGUMENT);
    EXPECT_EQ(f.WriteBaseFile(buf, -1, 1), EM_BAD_ARGUMENT);
    EXPECT_EQ(f.WriteBaseFile(buf, 0, -1), EM_BAD_ARGUMENT);
    // The payload has 3 bytes; a read past its end is refused whole, not shortened.
    EXPECT_EQ(f.ReadBaseFile(buf, 0, 4), EM_BAD_ARGUMENT);
    EXPECT_EQ(f.ReadBaseFile(buf, -1, 1), EM_BAD_ARGUMENT);
    EXPECT_EQ(f.ReadBaseFile(nullptr, 0, 1), EM_BAD_ARGUMENT);
    // Bounds in 64 bits: offset + length overflowing 32 bits is still refused.
    EXPECT_EQ(f.ReadBaseFile(buf, 2, 0x7FFFFFFF), EM_BAD_ARGUMENT);
    // buf has only 8 bytes, so the refusal has to come before anything is copied from it.
    EXPECT_EQ(f.WriteBaseFile(buf, 3, 0x7FFFFFFF), EM_BAD_ARGUMENT);
    EXPECT_EQ(Payload(Path("a.db")), "abc");
    EXPECT_EQ(f.OpenBaseFile(""), EM_BAD_ARGUMENT);
}

// Only a missing path is created as new. An existing file needs at least 32 bytes with the magic
// at both ends, so even a zero-length one is refused.
TEST_F(FileBaseTest, DamagedFilesAreRefusedAndLeftAlone)
{
    struct Case {
        const char *what;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"one magic", Magic()},
        {"31 bytes", Magic() + Magic().substr(0, 15)},
        {"bad tail", Magic() + std::string(8, 'x') + std::string(16, 'y')},
        {"bad head", std::string(16, 'y') + std::string(8, 'x') + Magic()},
        {"magic overlapping", Magic() + Magic().substr(1)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        WriteRaw(Path("bad.db"), c.bytes);
        CFileBase f;
        EXPECT_EQ(f.OpenBaseFile(Path("bad.db")), EM_INVALID_CONTENT);
        EXPECT_FALSE(f.IsOpen());
        EXPECT_EQ(ReadRaw(Path("bad.db")), c.bytes);
    }
}

TEST_F(FileBaseTest, CreateAndOpenFailures)
{
    CFileBase f;
    // A missing parent folder counts as a failed create, a directory at the path itself as a
    // failed open.
    EXPECT_EQ(f.OpenBaseFile(Path("no/such/folder.db")), EM_CREATE_FAILED);
    std::filesystem::create_directory(Path("dir.db"));
    EXPECT_EQ(f.OpenBaseFile(Path("dir.db")), EM_OPEN_FAILED);
}

TEST_F(FileBaseTest, SaveAsIsAByteCopyAndClearEmpties)
{
    CFileBase f;
    ASSERT_EQ(f.OpenBaseFile(Path("a.db")), EM_SUCCESS);
    ASSERT_EQ(f.WriteBaseFile("payload", 0, 7), EM_SUCCESS);
    WriteRaw(Path("copy.db"), "old content");
    ASSERT_EQ(f.SaveAs(Path("copy.db")), EM_SUCCESS);
    EXPECT_EQ(ReadRaw(Path("copy.db")), ReadRaw(Path("a.db")));
    EXPECT_EQ(f.SaveAs(Path("no/such/copy.db")), EM_CREATE_FAILED);

    ASSERT_EQ(f.ClearBaseFile(), EM_SUCCESS);
    EXPECT_EQ(f.GetFileLength(), 0);
    EXPECT_EQ(ReadRaw(Path("a.db")), Magic() + Magic());
    EXPECT_EQ(f.FlushBaseFile(), EM_SUCCESS);
    f.CloseBaseFile();
    EXPECT_EQ(f.GetFileLength(), -1);
}

TEST_F(FileBaseTest, RandomFilesNeverCrashTheOpener)
{
    std::mt19937 rng(1234);
    for (int round = 0; round < 300; ++round) {
        std::string bytes;
        size_t n = rng() % 80;
        for (size_t i = 0; i < n; ++i)
            bytes.push_back(char(rng()));
        // A third of the rounds, where there is room for it, get a true head magic, so that the
        // head alone does not get them refused.
        if (round % 3 == 0 && n >= 16)
            bytes.replace(0, 16, Magic());
        WriteRaw(Path("r.db"), bytes);
        CFileBase f;
        enErrorMessage e = f.OpenBaseFile(Path("r.db"));
        EXPECT_TRUE(e == EM_INVALID_CONTENT || (e == EM_SUCCESS && f.GetFileLength() >= 0));
    }
}

// An extending write cut in its data while every later write fails too: the
// store cannot undo it at once, closes the file and leaves its undo record.
TEST_F(FileBaseTest, WriteThatCannotBeUndoneAtOnceIsUndoneAtTheNextOpen)
{
    const std::string data(300, 'w');
    long long undoBytes = 0;
    {
        // A first run measures the undo record: CutWrites, not armed, only counts, and taking off
        // 300 bytes of data and 16 of tail leaves the record.
        CFileBase probe;
        ASSERT_EQ(probe.OpenBaseFile(Path("probe.db")), EM_SUCCESS);
        ASSERT_EQ(probe.WriteBaseFile("hello", 0, 5), EM_SUCCESS);
        CutWrites count;
        ASSERT_EQ(probe.WriteBaseFile(data.data(), 5, int(data.size())), EM_SUCCESS);
        undoBytes = count.Bytes() - (long long)data.size() - 16;
        ASSERT_GT(undoBytes, 16);
    }
    struct Case {
        const char *what;
        void (*damage)(std::string &record);
        bool undone; // the record is whole and puts the old bytes back
    } cases[] = {
        {"whole record", [](std::string &) {}, true},
        {"record cut short", [](std::string &r) { r.pop_back(); }, false},
        {"record with a changed byte", [](std::string &r) { r[r.size() / 2] ^= 1; }, false},
        {"empty record", [](std::string &r) { r.clear(); }, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(Path("a.db"));
        CFileBase f;
        ASSERT_EQ(f.OpenBaseFile(Path("a.db")), EM_SUCCESS);
        ASSERT_EQ(f.WriteBaseFile("hello", 0, 5), EM_SUCCESS);
        const std::string old = ReadRaw(Path("a.db"));
        {
            // The cut falls inside the data: the record is complete, the write is not. The block
            // ends the cut before the next open has to write.
            CutWrites cut;
            cut.Arm(undoBytes + 3, false);
            EXPECT_THROW(f.WriteBaseFile(data.data(), 5, int(data.size())), CFileException);
        }
        EXPECT_FALSE(f.IsOpen());
        const std::vector<std::string> left = LeftOvers(m_dir);
        ASSERT_EQ(left.size(), 1u);
        const std::string torn = ReadRaw(Path("a.db"));
        ASSERT_NE(torn, old);
        std::string record = ReadRaw(left[0]);
        c.damage(record);
        WriteRaw(left[0], record);

        CFileBase again;
        // The torn file has its head magic but no tail magic, so without a usable record the open
        // refuses it.
        if (c.undone) {
            ASSERT_EQ(again.OpenBaseFile(Path("a.db")), EM_SUCCESS);
            EXPECT_EQ(ReadRaw(Path("a.db")), old);
        } else {
            // A record torn while it was written guards a write that never
            // began: it is dropped, and the file is left as it is.
            EXPECT_EQ(again.OpenBaseFile(Path("a.db")), EM_INVALID_CONTENT);
            EXPECT_EQ(ReadRaw(Path("a.db")), torn);
        }
        // The record is gone after both outcomes, so it cannot be applied to a later state of the
        // file.
        EXPECT_TRUE(LeftOvers(m_dir).empty());
    }
}

TEST_F(FileBaseTest, UndoneWriteLeavesTheObjectUsable)
{
    CFileBase f;
    ASSERT_EQ(f.OpenBaseFile(Path("a.db")), EM_SUCCESS);
    ASSERT_EQ(f.WriteBaseFile("hello", 0, 5), EM_SUCCESS);
    const std::string old = ReadRaw(Path("a.db"));
    // 72 bytes of undo record, then 36 of data and tail.
    for (long long cut : {0, 10, 60, 72, 80, 100, 107}) {
        SCOPED_TRACE(cut);
        CutWrites hook;
        // Cuts 0, 10 and 60 stop inside the record, 72 just before the first data byte, 80 in the
        // data, 100 in the tail and 107 one byte short of the full 108. With true, writes after
        // the cut succeed, so the undo can run at once.
        hook.Arm(cut, true);
        // The write covers 2 old payload bytes from offset 3 and the 16 of the tail. The record is
        // 24 bytes of header, 30 of name, size, position and length, and these 18: 72.
        EXPECT_THROW(f.WriteBaseFile("0123456789abcdef0123", 3, 20), CFileException);
        hook.Off();
        EXPECT_EQ(ReadRaw(Path("a.db")), old);
        EXPECT_TRUE(f.IsOpen());
        EXPECT_EQ(f.GetFileLength(), 5);
        EXPECT_TRUE(LeftOvers(m_dir).empty());
    }
    // Appending at 5 gives the right text only if length and tail were restored after each of the
    // seven undone writes.
    ASSERT_EQ(f.WriteBaseFile(" world", 5, 6), EM_SUCCESS);
    EXPECT_EQ(Payload(Path("a.db")), "hello world");
}
} // namespace
