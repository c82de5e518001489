// A 256-drive project works under the default limit of 1,024 descriptors:
// the library holds no descriptor between operations.
#include <algorithm>
#include <dirent.h>
#include <sys/resource.h>

#include "TestSupport.h"

using namespace testsupport;

namespace {
// The count includes the descriptor opendir holds during the scan, so each result is one too high,
// equally so, and two of them can be compared.
int OpenDescriptors()
{
    int n = 0;
    DIR *d = opendir("/proc/self/fd");
    while (dirent *e = readdir(d))
        if (e->d_name[0] != '.')
            ++n;
    closedir(d);
    return n;
}

class FdLimitTest : public StoreTest {};

TEST_F(FdLimitTest, FullProjectUnderDefaultSoftLimit)
{
    rlimit limit{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &limit), 0);
    // setrlimit refuses a soft limit above the hard one, so a machine with a lower hard limit uses
    // that lower value.
    limit.rlim_cur = std::min<rlim_t>(1024, limit.rlim_max);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &limit), 0);

    const int before = OpenDescriptors();
    CProjectAllFile p;
    // CreateProject does not add this drive, so the loop below can start at D0 without a
    // duplicate.
    tagConverterInfo first = SerialDrive("D0", "KQ6600");
    ASSERT_EQ(p.CreateProject(m_dir, "P", &first), EM_SUCCESS);
    for (int i = 0; i < 256; ++i) {
        tagConverterInfo d = SerialDrive("D" + std::to_string(i), "KQ6600");
        ASSERT_EQ(p.AddConverter(&d), EM_SUCCESS) << i;
    }
    unsigned short block[100] = {};
    // One descriptor kept for each of four files a drive would already reach 256 * 4 = 1,024, and
    // this loop touches more files than that.
    for (int i = 0; i < 256; ++i) {
        CConverterFile *f = p.FindConverterFile("D" + std::to_string(i));
        ASSERT_NE(f, nullptr);
        tagValueInfo r = Record({}, {i});
        EXPECT_TRUE(f->AddState(r));
        EXPECT_TRUE(f->AddFault(r));
        EXPECT_TRUE(f->AddLog(r));
        EXPECT_TRUE(f->AddAlarmHandle(r));
        EXPECT_TRUE(f->AddRuntime(r));
        EXPECT_TRUE(f->AddMark(r));
        EXPECT_TRUE(f->AddModify(r));
        EXPECT_TRUE(f->SaveConfig(block, 0));
        // Fill the whole day-file cache of every drive.
        for (int day = 1; day <= CConverterFile::CACHE_SIZE; ++day)
            ASSERT_NE(f->GetFaultByTime(1, day), nullptr);
    }
    // Compared while the project is still open, so closing cannot hide a descriptor kept by a
    // drive.
    EXPECT_EQ(OpenDescriptors(), before);
    p.CloseProject();

    ASSERT_EQ(p.OpenProject(Path("P/P.vkx")), EM_SUCCESS);
    EXPECT_EQ(p.GetInfo().nConverterCount, 256);
    EXPECT_EQ(p.FindConverterFile("D255")->GetStateCount(), 1);
    EXPECT_EQ(OpenDescriptors(), before);
}
} // namespace
