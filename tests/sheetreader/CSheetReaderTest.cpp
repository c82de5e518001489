/*
 * Runs a CSheetReader over real files in a temporary folder and checks the events, results and
 * cell buffers it delivers. A test queues paths, calls startWork and blocks in WaitAllDone while
 * the loader's callback fills the shared CEventLog from another thread. The log is not reset
 * between rounds, so a test that starts work again waits for a second all-done event. The log's
 * mutex guards what both threads touch, and TearDown ends the loader before the files and the log
 * go away.
 */
#include "CSheetReader.h"
#include "CsvParser.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The meaning of value depends on the event: 2 when two files were added, 1 for a file that
// loaded.
struct tagEvent {
    int event;
    int file;
    int value;
};

// Records the loader's events and lets the test wait for the all-done event.
struct CEventLog {
    std::mutex lock;
    std::condition_variable cv;
    std::vector<tagEvent> events;
    std::thread::id thread;
    // Null until SetUp sets it; until then the callback logs events without reading a cell.
    CSheetReader *reader = nullptr;
    std::vector<std::string> cellsSeen; // first cell of each finished file, read inside the callback

    static void Callback(void *user, int event, int file, int value)
    {
        auto *self = static_cast<CEventLog *>(user);
        std::string first;
        // The cell is fetched before the log's lock is taken, so the callback does not call into
        // the reader while holding it; tests do call the reader under that lock. A file without a
        // buffer leaves the string empty.
        if (event == SHEET_EVENT_FILE_DONE && self->reader) {
            if (CStdStringArray *a = self->reader->getDataBuffer(file))
                first = a->getString(0, 0);
        }
        std::lock_guard lk(self->lock);
        self->thread = std::this_thread::get_id();
        self->events.push_back({event, file, value});
        if (event == SHEET_EVENT_FILE_DONE)
            self->cellsSeen.push_back(first);
        self->cv.notify_all();
    }

    bool WaitAllDone(size_t count = 1)
    {
        std::unique_lock lk(lock);
        // The predicate scans the whole log, so an event that came before the wait still counts.
        // After a second startWork a test has to ask for 2, because the first round's event is
        // still there. The result is false after 30 seconds.
        return cv.wait_for(lk, std::chrono::seconds(30), [&] {
            size_t n = 0;
            for (const auto &e : events)
                n += e.event == SHEET_EVENT_ALL_DONE;
            return n >= count;
        });
    }
};

class SheetReaderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Process id and test name keep the folders of parallel runs and of different tests apart.
        dir = fs::temp_directory_path() / ("sheetreader_" + std::to_string(::getpid()) + "_"
                                           + ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir);
        log.reader = &reader;
        reader.setCallBack(&CEventLog::Callback, &log);
    }
    void TearDown() override
    {
        // The loader ends first, so it is not reading files while the folder is removed. This also
        // runs for tests that never called startWork.
        reader.exitThread();
        fs::remove_all(dir);
    }
    std::string Write(const std::string &name, const std::string &text)
    {
        const fs::path p = dir / name;
        // The temporary stream is closed at the end of this statement, so the text is on disk
        // before the path is returned. Binary mode keeps line breaks as given.
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    fs::path dir;
    CSheetReader reader;
    // Declared after reader and therefore destroyed before it, which is why TearDown has to end
    // the loader that writes here.
    CEventLog log;
};

TEST_F(SheetReaderTest, LoadsQueuedFilesOnItsOwnThreadAndReportsEachOne)
{
    const std::string a = Write("EN_A_FUNCODE.db", "1,2\n3,4\n");
    const std::string b = Write("EN_B_FUNCODE.db", "x\n");
    reader.addLoadFilePath(a);
    reader.addLoadFilePath(b);
    EXPECT_EQ(reader.getFileCount(), 2);
    reader.startWork();
    ASSERT_TRUE(log.WaitAllDone());

    std::lock_guard lk(log.lock);
    EXPECT_NE(log.thread, std::this_thread::get_id());
    // One added event for both files, one done event for each and one all-done event: 1 + 2 + 1 =
    // 4.
    ASSERT_EQ(log.events.size(), 4u);
    EXPECT_EQ(log.events[0].event, SHEET_EVENT_WORK_ADDED);
    EXPECT_EQ(log.events[0].value, 2);
    EXPECT_EQ(log.events[1].event, SHEET_EVENT_FILE_DONE);
    EXPECT_EQ(log.events[1].file, 0);
    EXPECT_EQ(log.events[1].value, 1);
    EXPECT_EQ(log.events[2].file, 1);
    EXPECT_EQ(log.events[3].event, SHEET_EVENT_ALL_DONE);
    EXPECT_EQ(log.cellsSeen, (std::vector<std::string>{"1", "x"}));

    const tagLoadResult r = reader.getResult(0);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.path, a);
    ASSERT_NE(reader.getDataBuffer(0), nullptr);
    EXPECT_EQ(reader.getDataBuffer(0)->getRow(), 2);
    EXPECT_EQ(reader.getDataBuffer(0)->getString(1, 1), "4");
}

TEST_F(SheetReaderTest, MissingAndMalformedFilesFailWithALanguageKey)
{
    reader.addLoadFilePath((dir / "EN_X_ALARM.db").string());
    // This file opens, but its quote is never closed, so the parser's key is reported and no
    // buffer is kept.
    reader.addLoadFilePath(Write("EN_X_STATUS.db", "\"open\n"));
    reader.addLoadFilePath(dir.string()); // a folder is no table
    reader.startWork();
    ASSERT_TRUE(log.WaitAllDone());

    EXPECT_FALSE(reader.getResult(0).ok);
    EXPECT_EQ(reader.getResult(0).message, SHEET_MSG_OPEN_FAILED);
    EXPECT_EQ(reader.getDataBuffer(0), nullptr);
    EXPECT_FALSE(reader.getResult(1).ok);
    EXPECT_EQ(reader.getResult(1).message, SHEET_MSG_BAD_QUOTE);
    EXPECT_EQ(reader.getDataBuffer(1), nullptr);
    EXPECT_EQ(reader.getResult(2).message, SHEET_MSG_OPEN_FAILED);
}

TEST_F(SheetReaderTest, SetResultBufferRecordsTheVerdictForThatPath)
{
    const std::string a = Write("a.db", "1\n"), b = Write("b.db", "2\n");
    reader.addLoadFilePath(a);
    reader.addLoadFilePath(b);
    reader.addLoadFilePath(a); // queued twice: both get the verdict
    reader.startWork();
    ASSERT_TRUE(log.WaitAllDone());
    // The verdict is matched by path, so it reaches entries 0 and 2 and replaces their successful
    // load result; entry 1 has another path.
    reader.setResultBuffer(a, false, "Row 1, column 2: bad");
    reader.setResultBuffer(Write("c.db", "3\n"), false, "not queued"); // changes nothing
    for (const int file : {0, 2}) {
        const tagLoadResult r = reader.getResult(file);
        EXPECT_FALSE(r.ok) << file;
        EXPECT_EQ(r.message, "Row 1, column 2: bad") << file;
        EXPECT_EQ(r.path, a) << file;
    }
    EXPECT_TRUE(reader.getResult(1).ok);
    EXPECT_EQ(reader.getResult(1).message, "");

    // After a clear the path names the new queue's file only.
    reader.clearAllDataBuffer();
    // The order is swapped against the first round: a was file 0 and is now file 1. A path still
    // tied to its old number would put the verdict on b.
    reader.addLoadFilePath(b);
    reader.addLoadFilePath(a);
    reader.startWork();
    ASSERT_TRUE(log.WaitAllDone(2));
    reader.setResultBuffer(a, true, "checked");
    EXPECT_EQ(reader.getResult(1).message, "checked");
    EXPECT_EQ(reader.getResult(0).message, "");
}

TEST_F(SheetReaderTest, ClearDropsEverythingAndASecondRoundLoadsOnlyTheNewFiles)
{
    reader.addLoadFilePath(Write("list.db", "KQ6600\n"));
    reader.startWork();
    ASSERT_TRUE(log.WaitAllDone(1));
    reader.clearAllDataBuffer();
    EXPECT_EQ(reader.getFileCount(), 0);
    EXPECT_EQ(reader.getDataBuffer(0), nullptr);

    reader.addLoadFilePath(Write("b.db", "b\n"));
    reader.addLoadFilePath(Write("c.db", "c\n"));
    reader.startWork();
    ASSERT_TRUE(log.WaitAllDone(2));
    std::lock_guard lk(log.lock);
    // The first round logs three events (added, one file, all-done), so the second starts at index
    // 3 and adds four. File numbers begin at 0 again after the clear.
    ASSERT_EQ(log.events.size(), 7u);
    EXPECT_EQ(log.events[3].event, SHEET_EVENT_WORK_ADDED);
    EXPECT_EQ(log.events[3].value, 2);
    EXPECT_EQ(log.events[4].file, 0);
    EXPECT_EQ(log.events[5].file, 1);
    EXPECT_EQ(log.cellsSeen, (std::vector<std::string>{"KQ6600", "b", "c"}));
}

TEST_F(SheetReaderTest, ResultsOutsideTheQueueAreNotOk)
{
    EXPECT_FALSE(reader.getResult(0).ok);
    EXPECT_FALSE(reader.getResult(-1).ok);
    EXPECT_EQ(reader.getDataBuffer(3), nullptr);
}

TEST_F(SheetReaderTest, ExitThreadEndsTheLoaderAndWorkCanStartAgain)
{
    reader.addLoadFilePath(Write("a.db", "a\n"));
    reader.startWork();
    ASSERT_TRUE(log.WaitAllDone(1));
    reader.exitThread();
    // Nothing was cleared, so the first file keeps number 0 and this one becomes number 1.
    reader.addLoadFilePath(Write("b.db", "b\n"));
    reader.startWork();
    ASSERT_TRUE(log.WaitAllDone(2));
    EXPECT_TRUE(reader.getResult(1).ok);
}

} // namespace

namespace {

// An empty queue sends no added event, just the all-done event, so a caller waiting for the end is
// still woken.
TEST_F(SheetReaderTest, StartWorkWithNothingQueuedStillReportsAllDone)
{
    reader.startWork();
    ASSERT_TRUE(log.WaitAllDone());
    std::lock_guard lk(log.lock);
    ASSERT_EQ(log.events.size(), 1u);
    EXPECT_EQ(log.events[0].event, SHEET_EVENT_ALL_DONE);
}

} // namespace
