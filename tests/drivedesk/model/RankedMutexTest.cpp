// The lock-order check itself, forced on whatever the build type: locks
// taken in rank order pass, any other order aborts before it can block.
#include "CRankedMutex.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

namespace {

using Checked = CRankedMutex<std::mutex, true>;
using CheckedRecursive = CRankedMutex<std::recursive_mutex, true>;

// Without the check nothing is added to the mutex.
static_assert(sizeof(CRankedMutex<std::mutex, false>) == sizeof(std::mutex));
static_assert(sizeof(CRankedMutex<std::recursive_mutex, false>) == sizeof(std::recursive_mutex));

class RankedMutex : public ::testing::Test {
public:
    // Other tests of the program may have left threads running.
    void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
    Checked outer{1, "outer"};
    CheckedRecursive middle{2, "middle"};
    Checked inner{3, "inner"};
    Checked otherInner{3, "other inner"};
};

TEST_F(RankedMutex, LocksInRankOrderAndAfterRelease)
{
    {
        std::lock_guard a(outer);
        std::lock_guard b(middle);
        std::lock_guard c(inner);
    }
    // Skipping a rank is in order, and a lock let go of no longer counts.
    {
        std::lock_guard a(outer);
        std::lock_guard c(inner);
    }
    {
        std::lock_guard c(inner);
    }
    std::lock_guard a(outer);
}

TEST_F(RankedMutex, ALockTakenOutOfOrderAborts)
{
    struct Case {
        const char *what;
        void (*take)(RankedMutex &);
        const char *message;
    } cases[] = {
        {"lower after higher",
         [](RankedMutex &t) {
             std::lock_guard c(t.inner);
             std::lock_guard a(t.outer);
         },
         "taking outer \\(rank 1\\) while holding inner \\(rank 3\\)"},
        {"two of one rank",
         [](RankedMutex &t) {
             std::lock_guard c(t.inner);
             std::lock_guard d(t.otherInner);
         },
         "taking other inner \\(rank 3\\) while holding inner \\(rank 3\\): two locks of one rank"},
        {"a plain mutex twice",
         [](RankedMutex &t) {
             std::lock_guard c(t.inner);
             t.inner.lock();
         },
         "taking inner .* does not re-enter"},
        {"lower under a re-entered recursive lock",
         [](RankedMutex &t) {
             std::lock_guard b(t.middle);
             std::lock_guard again(t.middle);
             std::lock_guard a(t.outer);
         },
         "taking outer \\(rank 1\\) while holding middle \\(rank 2\\)"},
    };
    for (const Case &c : cases)
        EXPECT_DEATH(c.take(*this), c.message) << c.what;
}

TEST_F(RankedMutex, ARecursiveLockReentersAboveLaterLocks)
{
    std::lock_guard b(middle);
    std::lock_guard c(inner);
    // Already held, so taking it again cannot wait on anyone.
    std::lock_guard again(middle);
}

TEST_F(RankedMutex, EachThreadKeepsItsOwnOrder)
{
    std::unique_lock c(inner);
    std::thread other([this] {
        // This thread holds nothing, so the outer lock is in order here.
        std::lock_guard a(outer);
    });
    other.join();
    c.unlock();
    std::lock_guard a(outer);
}

TEST_F(RankedMutex, AConditionWaitKeepsTheRecordStraight)
{
    std::condition_variable_any woken;
    bool ready = false;
    std::unique_lock b(middle);
    std::thread other([&] {
        // Takeable while the waiter has let go of it inside the wait.
        std::lock_guard lock(middle);
        ready = true;
        woken.notify_all();
    });
    woken.wait(b, [&] { return ready; });
    other.join();
    // Held again after the wait: the inner lock may follow, the outer not.
    {
        std::lock_guard c(inner);
    }
    EXPECT_DEATH(std::lock_guard a(outer), "taking outer \\(rank 1\\) while holding middle \\(rank 2\\)");
    b.unlock();
    std::lock_guard a(outer);
}

} // namespace
