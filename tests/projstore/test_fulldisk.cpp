// A full disk (a small tmpfs) under every call that writes: a call that fails
// leaves every file with its old content and memory as it was, and once
// space is freed the project opens and the call succeeds. Where no tmpfs can
// be mounted (not root, no mount namespace) the tests are skipped.
#include <cstring>
#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>

#include "WritingCalls.h"

using namespace testsupport;

namespace {
class FullDiskTest : public StoreTest {
protected:
    // A mount namespace of the test's own, so that no mount outlives it.
    static void SetUpTestSuite()
    {
        s_strRefused.clear();
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            s_strRefused = std::string("no mount namespace: ") + std::strerror(errno);
    }

    void SetUp() override
    {
        StoreTest::SetUp();
        if (!s_strRefused.empty())
            GTEST_SKIP() << s_strRefused;
        MakeSampleProject(Path("tpl"));
        ASSERT_FALSE(HasFatalFailure());
    }

    void TearDown() override
    {
        if (m_bMounted)
            ::umount2(Disk().c_str(), MNT_DETACH);
        StoreTest::TearDown();
    }

    std::string Disk() { return Path("disk"); }
    std::string Project() { return Disk() + "/P"; }
    std::string Vkx() { return Project() + "/P.vkx"; }
    std::string Filler() { return Disk() + "/filler"; }

    // A fresh tmpfs (1 MiB unless said) holding a copy of the sample project.
    void FreshDisk(const std::string &size = "1m")
    {
        if (m_bMounted)
            ::umount2(Disk().c_str(), MNT_DETACH);
        m_bMounted = false;
        std::filesystem::create_directories(Disk());
        if (::mount("tmpfs", Disk().c_str(), "tmpfs", 0, ("size=" + size + ",mode=0755").c_str()) != 0)
            GTEST_SKIP() << "cannot mount a tmpfs: " << std::strerror(errno);
        m_bMounted = true;
        std::filesystem::copy(Path("tpl"), Disk(), std::filesystem::copy_options::recursive);
    }

    // Fills the disk, then frees the given number of pages again.
    void Fill(int freePages)
    {
        int fd = ::open(Filler().c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        ASSERT_GE(fd, 0);
        static const std::string page(4096, 'x');
        off_t size = 0;
        while (::pwrite(fd, page.data(), page.size(), size) == ssize_t(page.size()))
            size += off_t(page.size());
        ASSERT_EQ(errno, ENOSPC);
        ASSERT_EQ(::ftruncate(fd, std::max<off_t>(0, size - off_t(freePages) * 4096)), 0);
        ::close(fd);
    }

    void Free() { std::filesystem::remove(Filler()); }

    static std::string s_strRefused;
    bool m_bMounted = false;
};
std::string FullDiskTest::s_strRefused;

TEST_F(FullDiskTest, EveryWritingCallOnAFullDiskKeepsTheOldFiles)
{
    for (const StoreOp &op : WritingCalls()) {
        int failed = 0;
        for (int freePages : {0, 1, 2, 3, 5, 8}) {
            SCOPED_TRACE(std::string(op.what) + ", " + std::to_string(freePages) + " pages free");
            FreshDisk();
            if (IsSkipped())
                return;
            CProjectAllFile p;
            ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
            const auto before = Snapshot(Project());
            Fill(freePages);
            const bool ok = Succeeded(op, p);
            if (!ok) {
                ++failed;
                EXPECT_EQ(Snapshot(Project()), before);
                op.unchanged(p);
            }
            Free();
            p.CloseProject();
            CProjectAllFile again;
            ASSERT_EQ(again.OpenProject(Vkx()), EM_SUCCESS);
            EXPECT_EQ(LeftOvers(Project()), std::vector<std::string>());
            if (!ok) {
                EXPECT_EQ(Snapshot(Project()), before);
                EXPECT_TRUE(Succeeded(op, again)) << "once space is free";
            }
            if (HasFailure())
                return;
        }
        EXPECT_GT(failed, 0) << op.what << ": never ran out of space";
    }
}

TEST_F(FullDiskTest, OpeningOrCreatingOnAFullDiskGivesAnErrorCode)
{
    FreshDisk();
    if (IsSkipped())
        return;
    const auto before = Snapshot(Project());
    Fill(0);
    {
        // The open cannot stamp the date: no project, no exception.
        CProjectAllFile p;
        EXPECT_EQ(p.OpenProject(Vkx()), EM_OPEN_FAILED);
        EXPECT_FALSE(p.IsOpen());
        EXPECT_NE(p.GetLastFileError(), "");
        tagConverterInfo d = SerialDrive("D");
        EXPECT_EQ(p.CreateProject(Disk(), "Q", &d), EM_CREATE_FAILED);
        EXPECT_FALSE(p.IsOpen());
    }
    EXPECT_EQ(Snapshot(Project()), before);
    EXPECT_FALSE(std::filesystem::exists(Disk() + "/Q")) << "a failed create leaves no folder";
    Free();
    CProjectAllFile p;
    EXPECT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
    EXPECT_EQ(p.GetInfo().nConverterCount, 2);
}
// On a read-only file system the open, the add and the create fail with
// the system's reason naming the file or folder.
TEST_F(FullDiskTest, ReadOnlyFileSystemGivesTheSystemsReason)
{
    FreshDisk();
    if (IsSkipped())
        return;
    CProjectAllFile open;
    ASSERT_EQ(open.OpenProject(Vkx()), EM_SUCCESS);
    ASSERT_EQ(::mount(nullptr, Disk().c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr), 0) << std::strerror(errno);
    const std::string readOnly = std::strerror(EROFS);
    tagConverterInfo d = SerialDrive("D");
    EXPECT_EQ(open.AddConverter(&d), EM_CREATE_FAILED);
    EXPECT_NE(open.GetLastFileError().find(Project() + "/D: " + readOnly), std::string::npos) << open.GetLastFileError();
    open.CloseProject();

    CProjectAllFile p;
    EXPECT_EQ(p.OpenProject(Vkx()), EM_OPEN_FAILED);
    EXPECT_NE(p.GetLastFileError().find(Vkx() + ": " + readOnly), std::string::npos) << p.GetLastFileError();
    EXPECT_EQ(p.CreateProject(Disk(), "Q", &d), EM_CREATE_FAILED);
    EXPECT_NE(p.GetLastFileError().find(readOnly), std::string::npos) << p.GetLastFileError();
    EXPECT_EQ(p.CreateProject(Disk(), "Q", std::vector<tagConverterInfo>{d}), EM_CREATE_FAILED);
    EXPECT_NE(p.GetLastFileError().find(Disk() + "/Q: " + readOnly), std::string::npos) << p.GetLastFileError();
    ASSERT_EQ(::mount(nullptr, Disk().c_str(), nullptr, MS_REMOUNT, nullptr), 0);
}

// A New Project of 256 drives on a disk that fills at any point of its
// creation makes nothing: no project file, no folder, and the disk as it
// was; with room it goes through.
TEST_F(FullDiskTest, CreationOf256DrivesOnAFullDiskMakesNothing)
{
    std::vector<tagConverterInfo> drives;
    for (int i = 0; i < 256; ++i)
        drives.push_back(SerialDrive("D" + std::to_string(i)));
    int failed = 0;
    // A drive's new files take 7 pages of 4 KiB.
    for (int freePages : {0, 1, 3, 40, 400, 1000, 1500, 1790}) {
        SCOPED_TRACE(std::to_string(freePages) + " pages free");
        FreshDisk("10m");
        if (IsSkipped())
            return;
        const auto before = Snapshot(Disk());
        Fill(freePages);
        bool made = true;
        {
            CProjectAllFile p;
            const enErrorMessage e = p.CreateProject(Disk(), "Q", drives);
            if (e != EM_SUCCESS) {
                made = false;
                ++failed;
                EXPECT_EQ(e, EM_CREATE_FAILED);
                EXPECT_FALSE(p.IsOpen());
                EXPECT_NE(p.GetLastFileError(), "");
            }
        }
        Free();
        CProjectAllFile p;
        if (!made) {
            EXPECT_EQ(Snapshot(Disk()), before);
            ASSERT_EQ(p.CreateProject(Disk(), "Q", drives), EM_SUCCESS) << "once space is free";
            p.CloseProject();
        }
        ASSERT_EQ(p.OpenProject(Disk() + "/Q/Q.vkx"), EM_SUCCESS);
        EXPECT_EQ(p.GetInfo().nConverterCount, 256);
        EXPECT_EQ(LeftOvers(Disk()), std::vector<std::string>());
        if (HasFailure())
            return;
    }
    EXPECT_GT(failed, 6);
}
} // namespace
