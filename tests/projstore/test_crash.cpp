// A writer killed at random moments, or at a chosen byte of a call, leaves
// every file holding its old or its new content: every file opens again, no
// record or block is torn, and every record acknowledged before the kill is
// there.
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <random>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "WritingCalls.h"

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
        // Opening the project undoes what the kill cut short and removes
        // the temporary files; after that every file must be whole.
        {
            CProjectAllFile p;
            ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
        }
        for (const auto &e : std::filesystem::recursive_directory_iterator(Path("P"))) {
            if (!e.is_regular_file())
                continue;
            std::string path = e.path().string();
            SCOPED_TRACE(path);
            ASSERT_NE(e.path().filename().string()[0], '\\') << "left behind";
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
                        ++m_nStatesSeen;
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

    // State records found by the checks so far. Today's list alone can be
    // empty at the end: a writer that moved a year on emptied its day.
    long m_nStatesSeen = 0;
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
    EXPECT_GT(m_nStatesSeen, 0);
    EXPECT_GT(p.FindConverterFile("A")->GetConfigSize(), 5 + 200);
}

std::vector<tagConverterInfo> ManyDrives(int count)
{
    std::vector<tagConverterInfo> drives;
    for (int i = 0; i < count; ++i)
        drives.push_back(SerialDrive("D" + std::to_string(i), i % 2 ? "M" : "KQ6600"));
    return drives;
}

// A New Project of 256 drives killed at random moments of its creation
// leaves no project file or one that opens with every drive; the folders a
// kill leaves are taken by the next creation.
TEST_F(CrashTest, KilledCreationOf256DrivesLeavesNoProjectOrAWholeOne)
{
    const std::vector<tagConverterInfo> drives = ManyDrives(256);
    // How long a child's creation takes here, from the fork to its end: the
    // kills land inside it.
    const auto create = [&] {
        pid_t pid = fork();
        if (pid == 0) {
            CProjectAllFile p;
            _exit(p.CreateProject(m_dir, "P", drives) == EM_SUCCESS ? 0 : 4);
        }
        return pid;
    };
    const auto start = std::chrono::steady_clock::now();
    pid_t first = create();
    ASSERT_GE(first, 0);
    int firstStatus = 0;
    ASSERT_EQ(waitpid(first, &firstStatus, 0), first);
    ASSERT_TRUE(WIFEXITED(firstStatus) && WEXITSTATUS(firstStatus) == 0) << firstStatus;
    const long long tookUs =
        std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start).count();
    std::filesystem::remove_all(Path("P"));
    std::mt19937 rng(20261227);
    int none = 0, whole = 0;
    // Rounds enough for kills at every stage, few enough for a sanitizer build.
    for (int round = 0; round < 60; ++round) {
        const long long delayUs = (long long)(rng() % uint64_t(2 * tookUs + 1));
        pid_t pid = create();
        ASSERT_GE(pid, 0);
        // Every tenth creation runs to its end, over what the kills left.
        if (round % 10 != 9) {
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            kill(pid, SIGKILL);
        }
        int status = 0;
        ASSERT_EQ(waitpid(pid, &status, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << status;
        SCOPED_TRACE("round " + std::to_string(round) + " after " + std::to_string(delayUs) + " us");
        if (!std::filesystem::exists(Vkx())) {
            ++none;
            continue; // the folders left go to the next round's creation
        }
        {
            CProjectAllFile p;
            ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS) << p.GetLastFileError();
            ASSERT_EQ(p.GetInfo().nConverterCount, 256);
            ASSERT_NE(p.FindConverterFile("D255"), nullptr);
        }
        ++whole;
        std::filesystem::remove_all(Path("P"));
    }
    EXPECT_GT(none, 0) << "no kill landed inside a creation";
    EXPECT_GT(whole, 0) << "no creation went through";
}

// The writer kills itself after a budget of bytes, part way through a write.
ssize_t KillingWrite(int fd, const void *buffer, size_t length, off_t position)
{
    long long budget = CutWrites::Budget();
    if ((long long)length > budget) {
        if (budget > 0)
            (void)::pwrite(fd, buffer, size_t(budget), position);
        ::raise(SIGKILL);
    }
    CutWrites::Budget() -= (long long)length;
    return ::pwrite(fd, buffer, length, position);
}

class KillAtByteTest : public SampleProjectTest {
protected:
    // The files of the sample project after an open and a close, with the
    // call run in between or not.
    std::map<std::string, std::string> Result(const StoreOp *op)
    {
        FreshCopy();
        {
            CProjectAllFile p;
            EXPECT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
            if (op) {
                EXPECT_TRUE(Succeeded(*op, p)) << op->what;
            }
        }
        return Reopened();
    }
    // Only what the project names counts: a kill while a drive is added
    // leaves a folder the project does not name (the next add wipes it).
    std::map<std::string, std::string> Reopened()
    {
        CProjectAllFile p;
        EXPECT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
        std::vector<std::string> named = {"P/P.vkx"};
        for (int i = 0; i < p.GetInfo().nConverterCount; ++i)
            named.push_back("P/" + p.GetInfo().pConverterInfo[i]->strName);
        p.CloseProject();
        std::map<std::string, std::string> files;
        for (const auto &[path, bytes] : Snapshot(Work())) {
            for (const std::string &n : named) {
                if (path == "P" || path == n || path.compare(0, n.size() + 1, n + "/") == 0) {
                    EXPECT_NE(std::filesystem::path(path).filename().string()[0], '\\') << path << " left behind";
                    files[path] = bytes;
                }
            }
        }
        return files;
    }
};

TEST_F(KillAtByteTest, KillAtAnyByteOfACallLeavesTheOldOrTheNewFiles)
{
    for (const StoreOp &op : WritingCalls()) {
        const auto before = Result(nullptr), after = Result(&op);
        ASSERT_NE(before, after) << op.what;
        const long long total = BytesOf(op);
        int old = 0;
        for (long long cut : CutPoints(total)) {
            SCOPED_TRACE(std::string(op.what) + ", killed after " + std::to_string(cut) + " bytes");
            FreshCopy();
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                CProjectAllFile p;
                if (p.OpenProject(Vkx()) != EM_SUCCESS)
                    _exit(2);
                CutWrites::Budget() = cut;
                SetWriteHook(&KillingWrite);
                Succeeded(op, p);
                _exit(3); // the call wrote less than it should
            }
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "status " << status;
            const auto files = Reopened();
            EXPECT_TRUE(files == before || files == after);
            old += files == before;
            if (HasFailure())
                return;
        }
        EXPECT_GT(old, 0) << op.what;
    }
}

// Records of 60 kB and of 5 kB: a kill stops their writes at page
// boundaries. Every record whose add returned before the kill must be there,
// whole; only the one under way may be there or not.
class BigRecordCrashTest : public StoreTest {
protected:
    bool InMemory() const override { return true; }

    static tagValueInfo Big(int32_t id, int strings)
    {
        tagValueInfo r;
        r.nStringCount = strings;
        for (int i = 0; i < strings; ++i)
            r.strValue[i] = std::string(1000, char('a' + (id + i) % 26));
        r.nValueCount = 1;
        r.nValue[0] = id;
        return r;
    }

    // Adds records until killed, writing each id to the pipe once its add
    // has returned.
    [[noreturn]] static void Adder(const std::string &folder, bool state, int strings, int32_t first, int ack)
    {
        try {
            CConverterFile drive;
            tagConverterInfo info = SerialDrive("D");
            if (drive.Open(folder, &info) != EM_SUCCESS)
                _exit(2);
            for (int32_t id = first;; ++id) {
                tagValueInfo r = Big(id, strings);
                if (!(state ? drive.AddState(r) : drive.AddRuntime(r)))
                    _exit(4);
                if (::write(ack, &id, sizeof id) != sizeof id)
                    _exit(5);
            }
        } catch (...) {
            _exit(3);
        }
    }
};

TEST_F(BigRecordCrashTest, KilledAppendsKeepEveryAcknowledgedRecord)
{
    std::mt19937 rng(4242);
    int torn = 0;
    for (int strings : {60, 5}) {
        const bool state = strings == 60;
        const std::string file = Path(state ? "D/12/state_20.db" : "D/runtime.db");
        std::vector<int32_t> acked;
        // More rounds where no kill has landed inside a write yet (a slow,
        // sanitized build spends less of its time writing).
        const int tornBefore = torn;
        for (int round = 0; round < 150 || (torn == tornBefore && round < 600); ++round) {
            int ack[2];
            ASSERT_EQ(pipe(ack), 0);
            const int32_t first = (round + 1) * 100000;
            pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                ::close(ack[0]);
                Adder(m_dir, state, strings, first, ack[1]);
            }
            ::close(ack[1]);
            // Killed once it is adding: after its first record, at a moment
            // of chance.
            int32_t id;
            int32_t next = first;
            if (::read(ack[0], &id, sizeof id) == sizeof id) {
                acked.push_back(id);
                next = id + 1;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 5000));
            kill(pid, SIGKILL);
            int status = 0;
            ASSERT_EQ(waitpid(pid, &status, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(status)) << "adder ended by itself, status " << status;
            while (::read(ack[0], &id, sizeof id) == sizeof id) {
                acked.push_back(id);
                next = id + 1;
            }
            ::close(ack[0]);
            // Torn now; whole again once the drive's folder is opened.
            const std::string raw = ReadRaw(file);
            torn += (raw.size() >= 32 && raw.compare(raw.size() - 16, 16, Magic()) != 0) ||
                    (Exists("D") && !LeftOvers(Path("D")).empty());
            CConverterFile drive;
            tagConverterInfo info = SerialDrive("D");
            ASSERT_EQ(drive.Open(m_dir, &info), EM_SUCCESS);
            const int count = state ? drive.GetStateCount() : drive.GetRuntimeCount();
            ASSERT_TRUE(count == int(acked.size()) || count == int(acked.size()) + 1)
                << "round " << round << ": " << count << " records, " << acked.size() << " acknowledged";
            for (int i = 0; i < count; ++i) {
                tagValueInfo state_i;
                const tagValueInfo *r = state ? (drive.GetState(i, state_i) ? &state_i : nullptr) : drive.GetRuntime(i);
                ASSERT_NE(r, nullptr) << "record " << i;
                const int32_t expected = i < int(acked.size()) ? acked[size_t(i)] : next;
                ASSERT_EQ(r->nValue[0], expected) << "round " << round << ", record " << i;
                ASSERT_TRUE(CDataFile::IsEqual(*r, Big(expected, strings))) << "record " << i << " is torn";
            }
            if (count > int(acked.size()))
                acked.push_back(next);
            drive.Close();
            // Kept small, so that each round writes across fresh pages.
            if (acked.size() > 40) {
                std::filesystem::remove_all(Path("D"));
                acked.clear();
            }
        }
    }
    EXPECT_GT(torn, 0) << "no kill landed inside a write";
}
} // namespace
