// A writer killed at random moments leaves every file holding its old or
// its new content: every file opens again, no record or block is torn.
#include <csignal>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "TestSupport.h"

using namespace testsupport;

namespace {
class CrashTest : public StoreTest {
protected:
    std::string Vkx() { return Path("P/P.vkx"); }

    // Runs until killed: every kind of write the store makes.
    [[noreturn]] void Writer(unsigned seed, int32_t counter)
    {
        try {
            std::mt19937 rng(seed);
            CProjectAllFile p;
            if (p.OpenProject(Vkx()) != EM_SUCCESS)
                _exit(2);
            CConverterFile *a = p.FindConverterFile("A");
            CConverterFile *b = p.FindConverterFile("B");
            unsigned short block[100];
            for (;;) {
                ++counter;
                switch (rng() % 10) {
                case 0:
                case 1:
                    a->AddState(Record({"s" + std::to_string(counter)}, {counter}));
                    break;
                case 2:
                    if (a->GetStateCount() > 5)
                        a->DelState(0);
                    break;
                case 3:
                    std::fill(block, block + 100, static_cast<unsigned short>(counter));
                    a->SaveConfig(block, int(rng() % 10));
                    break;
                case 4:
                    p.setMaxNum(std::to_string(counter));
                    break;
                case 5:
                    b->AddFault(Record({}, {counter, counter}));
                    if (rng() % 4 == 0)
                        b->Clear(CConverterFile::KIND_FAULT, 12, 20);
                    break;
                case 6:
                    b->AddMark(Record({}, {counter}));
                    if (b->GetMarkCount() > 3)
                        b->DelMark(0);
                    break;
                case 7:
                    b->GetLogByTime(int(rng() % 12) + 1, int(rng() % 28) + 1);
                    break;
                case 8: {
                    tagConverterInfo info = SerialDrive("B");
                    info.nBaud = counter;
                    p.ModifyInfo(&info);
                    break;
                }
                case 9:
                    // Days pass: the next day-file call empties the skipped
                    // days, now and then a whole year of them at once.
                    if (rng() % 8 == 0) {
                        long today = DayNumber(SplitDateStamp(TodayStamp()));
                        TodayStamp() = MakeDateStamp(DateOfDayNumber(today + 1 + long(rng() % 400)));
                    }
                    break;
                }
            }
        } catch (...) {
            _exit(3);
        }
    }

    void CheckEveryFile()
    {
        for (const auto &e : std::filesystem::recursive_directory_iterator(Path("P"))) {
            if (!e.is_regular_file())
                continue;
            std::string path = e.path().string();
            if (path.size() > 4 && path.compare(path.size() - 4, 4, ".new") == 0)
                continue; // a new file not yet renamed over its old one
            SCOPED_TRACE(path);
            CFileBase container;
            ASSERT_EQ(container.OpenBaseFile(path), EM_SUCCESS);
            if (e.path().extension() == ".db" && e.path().filename() != "config.db") {
                CDataFile records;
                ASSERT_EQ(records.Open(path, false), EM_SUCCESS);
                int32_t last = INT32_MIN;
                for (tagValueInfo *r : *records.GetAllTip()) {
                    ASSERT_GE(r->nValueCount, 1);
                    EXPECT_GT(r->nValue[0], last);
                    last = r->nValue[0];
                    if (r->nStringCount == 1) {
                        EXPECT_EQ(r->strValue[0], "s" + std::to_string(r->nValue[0]));
                    }
                }
            }
        }
        // config.db: every block written is whole, never half old, half new.
        CFileBase config;
        ASSERT_EQ(config.OpenBaseFile(Path("P/A/config.db")), EM_SUCCESS);
        int length = config.GetFileLength();
        std::string payload(size_t(length), '\0');
        ASSERT_EQ(config.ReadBaseFile(payload.data(), 0, length), EM_SUCCESS);
        ASSERT_EQ(payload.substr(0, 5), std::string("TYPE\0", 5));
        for (int start = 5; start + 200 <= length; start += 200) {
            std::string block = payload.substr(size_t(start), 200);
            bool filler = block == std::string(200, char(0xFF));
            bool uniform = true;
            for (int i = 2; i < 200; ++i)
                uniform = uniform && block[size_t(i)] == block[size_t(i % 2)];
            EXPECT_TRUE(filler || uniform) << "torn block at " << start;
        }
        CProjectFile project;
        ASSERT_EQ(project.OpenProject(Vkx()), EM_SUCCESS);
        EXPECT_EQ(project.GetInfo().nConverterCount, 2);
        project.CloseWithoutSave();
    }
};

TEST_F(CrashTest, KilledWriterLeavesOldOrNewFiles)
{
    {
        CProjectAllFile p;
        tagConverterInfo a = SerialDrive("A", "KQ6600"), b = SerialDrive("B");
        ASSERT_EQ(p.CreateProject(m_dir, "P", &a), EM_SUCCESS);
        ASSERT_EQ(p.AddConverter(&a), EM_SUCCESS);
        ASSERT_EQ(p.AddConverter(&b), EM_SUCCESS);
        p.FindConverterFile("A")->SetConfigType("TYPE");
    }
    std::mt19937 rng(20261220);
    const int rounds = 300;
    int killedWhileWriting = 0;
    for (int round = 0; round < rounds; ++round) {
        int delayUs = int(rng() % 20000);
        pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0)
            Writer(unsigned(round), round * 1000000);
        std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
        kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status)) << "writer ended by itself, status " << status;
        ++killedWhileWriting;
        CheckEveryFile();
        if (HasFatalFailure() || HasFailure())
            FAIL() << "round " << round << " after " << delayUs << " us";
    }
    EXPECT_EQ(killedWhileWriting, rounds);
    // And the project as a whole opens after all of it.
    CProjectAllFile p;
    ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
    EXPECT_EQ(p.FindConverterFile("A")->GetConfigType(), "TYPE");
    // The writers got far enough to have written every kind of file.
    EXPECT_NE(p.GetInfo().strMaxNameNum, "1");
    EXPECT_GT(p.FindConverterFile("A")->GetStateCount(), 0);
    EXPECT_GT(p.FindConverterFile("A")->GetConfigSize(), 5 + 200);
}
} // namespace
