/*
 * Decides which task a link sends next. In a one-shot queue the list position decides, with urgent
 * tasks in a run near the head; in a cyclic queue two maps pick among the ready tasks. A cyclic
 * task circulates through Index, BringDueToFront, MarkSent and MoveFrontToBack, and is in neither
 * map while it is m_Front. Map keys are computed from the task's own fields, so those fields may
 * change only while the node is unindexed. The class takes no lock itself.
 */
#include "CTaskQueue.h"

#include <iterator>

// The end iterator stands for "nothing at the front"; list inserts and erases leave it valid.
CTaskQueue::CTaskQueue(bool bCyclic) : m_bCyclic(bCyclic), m_Front(m_Tasks.end())
{
}

CTaskQueue::Node CTaskQueue::PushBack(const tagTaskItem &item)
{
    // The turn counter only rises, so keys with equal times stay distinct and the task with the
    // lower turn goes first.
    Node node = m_Tasks.insert(m_Tasks.end(), tagNode {item, 0, 0, ++m_nTurn, false});
    if (m_bCyclic && item.TaskState == TASK_STATE_READY)
        Index(node);
    return node;
}

CTaskQueue::Node CTaskQueue::Front()
{
    return m_bCyclic ? m_Front : m_Tasks.begin();
}

void CTaskQueue::PopFront()
{
    Node front = Front();
    if (front == m_Tasks.end())
        return;
    if (front->bIndexed)
        Unindex(front);
    if (front->bUrgent)
        --m_nUrgent;
    m_Front = m_Tasks.end();
    m_Tasks.erase(front);
}

void CTaskQueue::Clear()
{
    m_ByDue.clear();
    m_BySend.clear();
    m_Tasks.clear();
    m_Front = m_Tasks.end();
    m_nRemovals = 0;
    m_nUrgent = 0;
}

bool CTaskQueue::IsBusy(const tagNode &node)
{
    return node.Item.TaskState == TASK_STATE_WAIT || node.Item.TaskState == TASK_STATE_FINISH;
}

CTaskQueue::Node CTaskQueue::InsertUrgent(const tagTaskItem &item)
{
    Node at = m_Tasks.begin();
    // A busy front that is not urgent is stepped over here; a busy urgent one is passed by the
    // loop below. With a waiting W, an urgent U and a plain A, the new task lands between U and A.
    if (at != m_Tasks.end() && !at->bUrgent && IsBusy(*at))
        ++at;
    while (at != m_Tasks.end() && at->bUrgent)
        ++at;
    Node node = m_Tasks.insert(at, tagNode {item, 0, 0, ++m_nTurn, false});
    node->bUrgent = true;
    ++m_nUrgent;
    return node;
}

void CTaskQueue::MakeUrgent(Node node)
{
    if (node->bUrgent)
        return;
    Node at = m_Tasks.begin();
    if (at != m_Tasks.end() && !at->bUrgent && IsBusy(*at))
        ++at;
    while (at != m_Tasks.end() && at->bUrgent)
        ++at;
    // Splicing relinks the node without copying it, so iterators to it stay valid.
    if (at != node)
        m_Tasks.splice(at, m_Tasks, node);
    node->bUrgent = true;
    ++m_nUrgent;
}

void CTaskQueue::RetryBehindUrgent()
{
    Node front = m_Tasks.begin();
    // Nothing to do unless an urgent task other than the front exists. With A at the front, urgent
    // B and C, then D, the order becomes B, C, A, D.
    if (front == m_Tasks.end() || m_nUrgent == (front->bUrgent ? 1u : 0u))
        return;
    Node at = std::next(front);
    while (at != m_Tasks.end() && at->bUrgent)
        ++at;
    if (at != std::next(front))
        m_Tasks.splice(at, m_Tasks, front);
}

void CTaskQueue::Erase(Node node)
{
    if (node->bUrgent)
        --m_nUrgent;
    if (node->bIndexed)
        Unindex(node);
    if (node == m_Front)
        m_Front = m_Tasks.end();
    m_Tasks.erase(node);
}

void CTaskQueue::MarkSent(int64_t nNowMs, uint8_t nResult, int64_t nLateMs)
{
    Node front = Front();
    if (front == m_Tasks.end())
        return;
    int64_t from = nNowMs;
    // With a period of 100 counted from 1000, the task is due at 1100. Sent at 1105 with nLateMs
    // 20, it counts on from 1100 and is next due at 1200, not 1205. At 1120 or later the count
    // restarts from the send.
    if (m_bCyclic && front->Item.LastSendTime != 0 && nResult == COMMU_RESULT_OK) {
        const int64_t due = front->nPeriodFromMs + front->Item.Period;
        if (nNowMs >= due && nNowMs - due < nLateMs)
            from = due;
    }
    front->nSendMs = nNowMs;
    front->nPeriodFromMs = from;
}

void CTaskQueue::SetState(Node node, enTaskState eState)
{
    // The front is out of the indexes; the scheduler reads its state on its next pass.
    if (!m_bCyclic || node == m_Front) {
        node->Item.TaskState = eState;
        return;
    }
    // Taking the old state out of the count first keeps m_nRemovals right when a task is marked
    // for removal twice.
    if (node->Item.TaskState == TASK_STATE_REMOVE)
        --m_nRemovals;
    if (node->bIndexed)
        Unindex(node);
    node->Item.TaskState = eState;
    if (eState == TASK_STATE_READY)
        Index(node);
    else if (eState == TASK_STATE_REMOVE)
        ++m_nRemovals;
}

void CTaskQueue::SetPeriod(Node node, uint16_t nPeriod)
{
    // The period is part of the due key, so the node must leave the maps under its old value.
    const bool indexed = node->bIndexed;
    if (indexed)
        Unindex(node);
    node->Item.Period = nPeriod;
    if (indexed)
        Index(node);
}

// INT64_MIN means due at once, as for a task never sent. After a time-out the wait runs from the
// real send, not from the period's start: sent at 5000 with a time-out of 300, it is due at 5300.
int64_t CTaskQueue::DueTime(const tagNode &node, uint8_t nResult)
{
    if (node.Item.LastSendTime == 0)
        return INT64_MIN;
    if (nResult == COMMU_RESULT_OK)
        return node.nPeriodFromMs + node.Item.Period;
    if (nResult == COMMU_RESULT_TIMEOUT)
        return node.nSendMs + node.Item.TimeOut;
    return INT64_MIN;
}

void CTaskQueue::BringDueToFront(int64_t nNowMs, uint8_t nResult)
{
    if (!m_bCyclic || m_Front != m_Tasks.end())
        return;
    // After a time-out every task waits its own time-out from its latest
    // send, so the one sent longest ago is due first.
    const auto &index = nResult == COMMU_RESULT_TIMEOUT ? m_BySend : m_ByDue;
    if (index.empty())
        return;
    Node node = index.begin()->second;
    // Only the first entry of the chosen index is tested; if it is not due, the front stays empty.
    if (DueTime(*node, nResult) > nNowMs)
        return;
    Unindex(node);
    m_Front = node;
}

int64_t CTaskQueue::NextDue(uint8_t nResult) const
{
    const auto &index = nResult == COMMU_RESULT_TIMEOUT ? m_BySend : m_ByDue;
    return index.empty() ? NEVER : DueTime(*index.begin()->second, nResult);
}

void CTaskQueue::MoveFrontToBack()
{
    Node node = m_Front;
    if (!m_bCyclic || node == m_Tasks.end())
        return;
    m_Front = m_Tasks.end();
    m_Tasks.splice(m_Tasks.end(), m_Tasks, node);
    // The new turn is set while the node is unindexed. A task marked for removal while at the
    // front was not counted by SetState, so it is counted below.
    node->nTurn = ++m_nTurn;
    if (node->Item.TaskState == TASK_STATE_READY)
        Index(node);
    else if (node->Item.TaskState == TASK_STATE_REMOVE)
        ++m_nRemovals;
}

void CTaskQueue::DeleteRemoved()
{
    // The walk stops as soon as the last counted removal is done, so the rest of the list is not
    // visited.
    for (Node it = m_Tasks.begin(); it != m_Tasks.end() && m_nRemovals > 0;) {
        if (it != m_Front && it->Item.TaskState == TASK_STATE_REMOVE) {
            it = m_Tasks.erase(it);
            --m_nRemovals;
        } else {
            ++it;
        }
    }
    m_nRemovals = 0;
}

CTaskQueue::Key CTaskQueue::DueKey(const tagNode &node) const
{
    // Tasks never sent sort before all others, and among themselves by turn: turn 4 goes before
    // turn 7.
    return {node.Item.LastSendTime == 0 ? INT64_MIN : node.nPeriodFromMs + node.Item.Period, node.nTurn};
}

CTaskQueue::Key CTaskQueue::SendKey(const tagNode &node) const
{
    return {node.Item.LastSendTime == 0 ? INT64_MIN : node.nSendMs, node.nTurn};
}

void CTaskQueue::Index(Node node)
{
    m_ByDue.emplace(DueKey(*node), node);
    m_BySend.emplace(SendKey(*node), node);
    node->bIndexed = true;
}

void CTaskQueue::Unindex(Node node)
{
    // The keys are recomputed, not stored. If a field feeding them had changed since Index, the
    // erase would miss and leave a stale iterator in the map.
    m_ByDue.erase(DueKey(*node));
    m_BySend.erase(SendKey(*node));
    node->bIndexed = false;
}
