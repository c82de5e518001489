// One of a link's four task queues. The tasks stay in a list in queue order
// (front to back). The scheduler acts on the task at the front: for a
// one-shot queue the first of the list; for a cyclic queue the task it has
// taken out because it was due, which stays at the front until it goes to the
// back again. A cyclic queue keeps its other ready tasks in two ordered
// indexes (by the time their period is up, and by their latest send), so the
// task due next is found in O(log n) instead of by walking the queue.
#pragma once

#include "DriveLinkTypes.h"

#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <utility>

class CTaskQueue {
public:
    struct tagNode {
        tagTaskItem Item;
        int64_t nSendMs = 0;        // scheduler clock of the latest send, once LastSendTime is not 0
        int64_t nPeriodFromMs = 0;  // where the period counts from: that send, or when it was due
        uint64_t nTurn = 0;     // place in the rotation: a larger turn stands further back
        bool bIndexed = false;
        bool bUrgent = false;   // one-shot: sent ahead of every task not waiting for its reply
        bool bLastTry = false;  // one-shot: a later urgent task took its place; no further try
    };
    using Node = std::list<tagNode>::iterator;

    static constexpr int64_t NEVER = INT64_MAX;

    explicit CTaskQueue(bool bCyclic);
    CTaskQueue(const CTaskQueue &) = delete;
    CTaskQueue &operator=(const CTaskQueue &) = delete;

    bool IsCyclic() const { return m_bCyclic; }
    bool Empty() const { return m_Tasks.empty(); }
    size_t Size() const { return m_Tasks.size(); }
    // The tasks front to back, for walks that look at every task. Callers
    // change states and periods only through SetState and SetPeriod.
    std::list<tagNode> &Tasks() { return m_Tasks; }
    Node End() { return m_Tasks.end(); }

    // Appends a copy of the task at the back.
    Node PushBack(const tagTaskItem &item);
    // The task the scheduler acts on, or End().
    Node Front();
    // Deletes the task at the front.
    void PopFront();
    void Clear();

    // Records a send of the task at the front (before its LastSendTime is
    // set). A cyclic task sent less than nLateMs after its period was up
    // counts its next period from when it was due, so that sending it a
    // little late (in a burst with others) does not slow it down.
    void MarkSent(int64_t nNowMs, uint8_t nResult, int64_t nLateMs);

    void SetState(Node node, enTaskState eState);
    void SetPeriod(Node node, uint16_t nPeriod);

    // Cyclic queues. BringDueToFront takes the ready task whose turn is next
    // under the link's last result to the front when it is due and nothing is
    // at the front; NextDue is the scheduler time at which that task is due
    // (NEVER when no task is ready). MoveFrontToBack ends the front's turn.
    void BringDueToFront(int64_t nNowMs, uint8_t nResult);
    int64_t NextDue(uint8_t nResult) const;
    void MoveFrontToBack();
    // Deletes the tasks marked for removal that are not at the front.
    bool HasRemovals() const { return m_nRemovals > 0; }
    void DeleteRemoved();

    // One-shot queues. The urgent tasks stand together at the front, behind a
    // front task that waits for its reply or whose reply is in: InsertUrgent
    // appends a task to them, MakeUrgent moves a queued one to their back.
    Node InsertUrgent(const tagTaskItem &item);
    void MakeUrgent(Node node);
    size_t UrgentCount() const { return m_nUrgent; }
    // A front task that failed an attempt goes behind the urgent tasks.
    void RetryBehindUrgent();
    // Deletes a task that is neither at the front nor waiting (one-shot queues).
    void Erase(Node node);
    // The front waits for its reply or its reply is in: nothing may go before it.
    static bool IsBusy(const tagNode &node);

    // When a task at the front, ready again, may be sent under the link's last
    // result: its period, its time-out after a time-out, at once otherwise.
    static int64_t DueTime(const tagNode &node, uint8_t nResult);

private:
    using Key = std::pair<int64_t, uint64_t>;

    Key DueKey(const tagNode &node) const;
    Key SendKey(const tagNode &node) const;
    void Index(Node node);
    void Unindex(Node node);

    const bool m_bCyclic;
    std::list<tagNode> m_Tasks;
    Node m_Front;
    uint64_t m_nTurn = 0;
    size_t m_nRemovals = 0;     // tasks in state 2 not at the front
    size_t m_nUrgent = 0;       // urgent tasks of a one-shot queue
    std::map<Key, Node> m_ByDue;
    std::map<Key, Node> m_BySend;
};
