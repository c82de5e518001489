// Every call that writes, cut short at chosen bytes through the write hook
// (as a full disk or an I/O error cuts it): the call fails, and the files
// hold their old content, byte for byte, with nothing left behind - at once
// when the store can still undo the write, else after the next open.
#include "WritingCalls.h"

using namespace testsupport;

namespace {
class CutWriteTest : public SampleProjectTest {
protected:
    void CutAt(const StoreOp &op, long long cut, bool once)
    {
        SCOPED_TRACE(std::string(op.what) + (once ? ", one write fails" : ", every later write fails") +
                     ", cut after " + std::to_string(cut) + " bytes");
        FreshCopy();
        const auto before = Snapshot(Work());
        {
            CProjectAllFile p;
            ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
            CutWrites hook;
            hook.Arm(cut, once);
            EXPECT_FALSE(Succeeded(op, p));
            hook.Off();
            if (once) {
                // The store undid the write itself.
                EXPECT_EQ(Snapshot(Work()), before);
                if (op.unchanged)
                    op.unchanged(p);
            }
        }
        CProjectAllFile p;
        ASSERT_EQ(p.OpenProject(Vkx()), EM_SUCCESS);
        p.CloseProject();
        EXPECT_EQ(Snapshot(Work()), before);
        EXPECT_EQ(LeftOvers(Work()), std::vector<std::string>());
    }
};

TEST_F(CutWriteTest, EveryCallCutAtAnyByteLeavesTheOldFiles)
{
    for (const StoreOp &op : WritingCalls()) {
        const long long total = BytesOf(op);
        ASSERT_GT(total, 0) << op.what;
        for (long long cut : CutPoints(total)) {
            for (bool once : {true, false}) {
                CutAt(op, cut, once);
                if (HasFailure())
                    return;
            }
        }
    }
}
} // namespace
