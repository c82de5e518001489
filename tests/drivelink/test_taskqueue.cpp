// The task queues on their own: which task a cyclic queue brings to its front,
// and when, under each last result; suspending, resuming, removing and
// re-timing tasks; and a randomised run against a walk over every task.
#include "CTaskQueue.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

namespace {

tagTaskItem Task(uint32_t id, uint16_t period, uint16_t timeout = 500)
{
    return dltest::MakeTask(TASK_TYPE_CYCLE_3, id, 0, 3, 0, 1, nullptr, timeout, 3, period);
}

// The id at the front after BringDueToFront, 0 when nothing was due.
uint32_t DueId(CTaskQueue &q, int64_t now, uint8_t result = 0)
{
    q.BringDueToFront(now, result);
    return q.Front() == q.End() ? 0 : q.Front()->Item.TaskID;
}

// What the scheduler does with the front when it sends it and the reply comes.
void SendFront(CTaskQueue &q, int64_t now, int64_t burst = 0)
{
    ASSERT_NE(q.Front(), q.End());
    q.MarkSent(now, COMMU_RESULT_OK, burst);
    q.Front()->Item.LastSendTime = 1;
    q.MoveFrontToBack();
}

CTaskQueue::Node Find(CTaskQueue &q, uint32_t id)
{
    for (auto it = q.Tasks().begin(); it != q.End(); ++it)
        if (it->Item.TaskID == id)
            return it;
    return q.End();
}

} // namespace

TEST(TaskQueue, NeverSentTasksGoFirstInQueueOrderThenByDueTime)
{
    CTaskQueue q(true);
    q.PushBack(Task(1, 1000));
    q.PushBack(Task(2, 300));
    q.PushBack(Task(3, 500));
    EXPECT_EQ(DueId(q, 0), 1u);
    SendFront(q, 0);        // 1 due at 1000
    EXPECT_EQ(DueId(q, 0), 2u);
    SendFront(q, 10);       // 2 due at 310
    EXPECT_EQ(DueId(q, 20), 3u);
    SendFront(q, 20);       // 3 due at 520
    EXPECT_EQ(DueId(q, 309), 0u);
    EXPECT_EQ(q.NextDue(0), 310);
    EXPECT_EQ(DueId(q, 310), 2u);
    SendFront(q, 310);      // 2 due at 610
    // At 2000 all three are overdue: the most overdue first.
    EXPECT_EQ(DueId(q, 2000), 3u);
    SendFront(q, 2000);
    EXPECT_EQ(DueId(q, 2000), 2u);
    SendFront(q, 2000);
    EXPECT_EQ(DueId(q, 2000), 1u);
}

TEST(TaskQueue, EqualDueTimesGoInTheOrderTheTasksWentBack)
{
    CTaskQueue q(true);
    for (uint32_t id = 1; id <= 3; ++id)
        q.PushBack(Task(id, 100));
    // 1 is held back, so the tasks go back as 2, 3, 1, all due at 100.
    q.SetState(Find(q, 1), TASK_STATE_SUSPEND);
    for (uint32_t id : {2u, 3u}) {
        ASSERT_EQ(DueId(q, 0), id);
        SendFront(q, 0);
    }
    q.SetState(Find(q, 1), TASK_STATE_READY);
    ASSERT_EQ(DueId(q, 0), 1u);
    SendFront(q, 0);
    EXPECT_EQ(q.NextDue(0), 100);
    for (uint32_t id : {2u, 3u, 1u}) {
        EXPECT_EQ(DueId(q, 100), id);
        SendFront(q, 100);
    }
}

TEST(TaskQueue, LastResultDecidesTheWait)
{
    CTaskQueue q(true);
    q.PushBack(Task(1, 200, 1000));     // fast period
    q.PushBack(Task(2, 10000, 1000));   // slow period
    for (uint32_t id : {1u, 2u}) {
        ASSERT_EQ(DueId(q, 0), id);
        SendFront(q, 0);
    }
    ASSERT_EQ(DueId(q, 5000), 1u);
    SendFront(q, 5000);
    // Result 0: by period; 1 is due at 5200, 2 at 10000.
    EXPECT_EQ(q.NextDue(COMMU_RESULT_OK), 5200);
    EXPECT_EQ(DueId(q, 5100, COMMU_RESULT_OK), 0u);
    // After a time-out each waits its time-out from its latest send: 2 (sent
    // at 0) is due at 1000, 1 only at 6000.
    EXPECT_EQ(q.NextDue(COMMU_RESULT_TIMEOUT), 1000);
    EXPECT_EQ(DueId(q, 5100, COMMU_RESULT_TIMEOUT), 2u);
    q.MoveFrontToBack();
    // Any other result: the next task is due at once.
    EXPECT_EQ(DueId(q, 5100, 3), 1u);
}

TEST(TaskQueue, TaskSentInABurstKeepsItsRate)
{
    CTaskQueue q(true);
    q.PushBack(Task(1, 200));
    ASSERT_EQ(DueId(q, 1000), 1u);
    SendFront(q, 1000, 5);      // the first send counts from itself
    EXPECT_EQ(q.NextDue(0), 1200);
    // Sent 4 ms late with the burst: the next period counts from 1200.
    ASSERT_EQ(DueId(q, 1204), 1u);
    SendFront(q, 1204, 5);
    EXPECT_EQ(q.NextDue(0), 1400);
    // Sent 5 ms late or more: from the send, as the link had other work.
    ASSERT_EQ(DueId(q, 1405), 1u);
    SendFront(q, 1405, 5);
    EXPECT_EQ(q.NextDue(0), 1605);
    // After a time-out the wait is the time-out from the real send.
    EXPECT_EQ(q.NextDue(COMMU_RESULT_TIMEOUT), 1905);
    // A retry within the cycle (the last result not 0) counts from itself.
    ASSERT_EQ(DueId(q, 1606), 1u);
    q.MarkSent(1607, COMMU_RESULT_CRC, 5);
    q.Front()->Item.LastSendTime = 1;
    q.MoveFrontToBack();
    EXPECT_EQ(q.NextDue(0), 1807);
}

TEST(TaskQueue, SuspendedAndRemovedTasksAreSkippedUntilResumed)
{
    CTaskQueue q(true);
    for (uint32_t id = 1; id <= 3; ++id)
        q.PushBack(Task(id, 100));
    q.SetState(Find(q, 1), TASK_STATE_SUSPEND);
    q.SetState(Find(q, 2), TASK_STATE_REMOVE);
    EXPECT_TRUE(q.HasRemovals());
    EXPECT_EQ(DueId(q, 0), 3u);
    SendFront(q, 0);
    EXPECT_EQ(DueId(q, 50), 0u);
    EXPECT_EQ(q.NextDue(0), 100);
    // A removed task that is made ready again before it is deleted stays.
    q.SetState(Find(q, 2), TASK_STATE_READY);
    EXPECT_FALSE(q.HasRemovals());
    EXPECT_EQ(DueId(q, 50), 2u);
    q.MoveFrontToBack();
    q.SetState(Find(q, 2), TASK_STATE_REMOVE);
    q.DeleteRemoved();
    EXPECT_FALSE(q.HasRemovals());
    EXPECT_EQ(q.Size(), 2u);
    EXPECT_EQ(Find(q, 2), q.End());
    // Resumed, the suspended task (never sent) is due at once.
    q.SetState(Find(q, 1), TASK_STATE_READY);
    EXPECT_EQ(DueId(q, 50), 1u);
}

TEST(TaskQueue, TheFrontKeepsItsPlaceWhateverItsState)
{
    CTaskQueue q(true);
    q.PushBack(Task(1, 100));
    q.PushBack(Task(2, 100));
    ASSERT_EQ(DueId(q, 0), 1u);
    // Changing the front's state does not index it or count it as removed.
    q.SetState(q.Front(), TASK_STATE_REMOVE);
    EXPECT_FALSE(q.HasRemovals());
    EXPECT_EQ(DueId(q, 0), 1u);
    // Back at the back, a task marked for removal counts and is deleted.
    q.MoveFrontToBack();
    EXPECT_TRUE(q.HasRemovals());
    EXPECT_EQ(DueId(q, 0), 2u);
    q.DeleteRemoved();
    EXPECT_EQ(q.Size(), 1u);
    EXPECT_EQ(q.Front()->Item.TaskID, 2u);
    // A suspended front goes back unindexed.
    q.SetState(q.Front(), TASK_STATE_SUSPEND);
    q.MoveFrontToBack();
    EXPECT_EQ(DueId(q, 10000), 0u);
    EXPECT_EQ(q.NextDue(0), CTaskQueue::NEVER);
}

TEST(TaskQueue, OneShotQueueIsFirstInFirstOut)
{
    CTaskQueue q(false);
    EXPECT_EQ(q.Front(), q.End());
    q.PushBack(Task(1, 0));
    q.PushBack(Task(2, 0));
    q.BringDueToFront(0, 0);        // nothing to bring: the front is the first task
    EXPECT_EQ(q.Front()->Item.TaskID, 1u);
    q.PopFront();
    EXPECT_EQ(q.Front()->Item.TaskID, 2u);
    q.PopFront();
    EXPECT_TRUE(q.Empty());
}

// Many tasks with random periods, sends, suspensions and period changes: the
// front is always the task a walk over every task picks.
TEST(TaskQueue, RandomRunAgreesWithAWalkOverEveryTask)
{
    std::mt19937 rng(27);
    CTaskQueue q(true);
    const int n = 400;
    for (int i = 1; i <= n; ++i)
        q.PushBack(Task(uint32_t(i), uint16_t(100 + rng() % 5000), uint16_t(200 + rng() % 800)));
    int64_t now = 0;
    for (int step = 0; step < 20000; ++step) {
        now += rng() % 40;
        const uint8_t result = rng() % 10 == 0 ? COMMU_RESULT_TIMEOUT : COMMU_RESULT_OK;
        // Expected: smallest due time among ready tasks, ties to the earliest turn.
        const CTaskQueue::tagNode *best = nullptr;
        int64_t bestDue = 0;
        for (const auto &node : q.Tasks()) {
            if (node.Item.TaskState != TASK_STATE_READY)
                continue;
            // The time-out rule orders by the latest send.
            const int64_t key = result == COMMU_RESULT_TIMEOUT
                                    ? (node.Item.LastSendTime == 0 ? INT64_MIN : node.nSendMs)
                                    : CTaskQueue::DueTime(node, result);
            if (!best || key < bestDue || (key == bestDue && node.nTurn < best->nTurn)) {
                best = &node;
                bestDue = key;
            }
        }
        const bool due = best && CTaskQueue::DueTime(*best, result) <= now;
        q.BringDueToFront(now, result);
        ASSERT_EQ(q.Front() != q.End(), due) << step;
        if (!due) {
            ASSERT_EQ(q.NextDue(result), best ? CTaskQueue::DueTime(*best, result) : CTaskQueue::NEVER);
            continue;
        }
        ASSERT_EQ(q.Front()->Item.TaskID, best->Item.TaskID) << step;
        switch (rng() % 20) {
        case 0:
            q.SetState(q.Front(), TASK_STATE_SUSPEND);
            q.MoveFrontToBack();
            break;
        case 1: {
            // Resume a suspended task somewhere in the queue.
            for (auto it = q.Tasks().begin(); it != q.End(); ++it) {
                if (it->Item.TaskState == TASK_STATE_SUSPEND) {
                    q.SetState(it, TASK_STATE_READY);
                    break;
                }
            }
            q.MoveFrontToBack();
            break;
        }
        case 2: {
            auto it = q.Tasks().begin();
            std::advance(it, rng() % q.Size());
            q.SetPeriod(it, uint16_t(100 + rng() % 5000));
            SendFront(q, now);
            break;
        }
        default:
            SendFront(q, now);
            break;
        }
    }
}
