#include "CCommuManage.h"

#include "CCommuEthernetTCP.h"
#include "CCommuEthernetUDP.h"
#include "CCommuSerial.h"
#include "CTaskQueue.h"
#include "Frames.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <ctime>

#include <pthread.h>
#include <sched.h>
#include <sys/time.h>

// What a link keeps beside the members its public header shows.
class CCommuManagePrivate {
public:
    // Mirror of m_CurTask.TaskState, for reads without the manager lock.
    std::atomic<enTaskState> m_CurTaskState {TASK_STATE_FINISH};
    // Held while the oscilloscope callback runs, so that replacing it waits for the call.
    std::recursive_mutex m_OscilloLock;
    // The manage thread sleeps on these until it has something to do.
    std::mutex m_WakeMutex;
    std::condition_variable m_WakeCond;
    bool m_bWake = false;
    // Length of the UDP request in m_SendBuf that the manage thread sends
    // once it has let go of the manager lock (0: none): on the loopback a
    // send runs the whole delivery, which the reply's check must not wait for.
    int m_nUnsentLen = 0;
    // Under the manager lock: the manage thread's last pass left it waiting
    // for the reply of the request in flight. Until that reply, its time-out
    // or a change of the link nothing else may go out, so a task queued
    // meanwhile need not wake the thread; the reply's wake-up finds it.
    bool m_bAwaitingReply = false;
};

namespace {

constexpr uint32_t DAY_MS = 86400000u;

// "Highest" priority where the system allows it; refusal is no failure.
void RaisePriority(std::thread &thread)
{
    sched_param param {};
    int policy = 0;
    if (pthread_getschedparam(thread.native_handle(), &policy, &param) == 0 && policy == SCHED_OTHER)
        return;     // normal threads have one static priority; nothing to raise without privileges
    param.sched_priority = sched_get_priority_max(policy);
    (void)pthread_setschedparam(thread.native_handle(), policy, &param);
}

uint32_t WallMillisecond()
{
    timeval tv {};
    gettimeofday(&tv, nullptr);
    time_t secs = tv.tv_sec;
    tm local {};
    localtime_r(&secs, &local);
    return uint32_t((local.tm_hour * 3600 + local.tm_min * 60 + local.tm_sec) * 1000 + tv.tv_usec / 1000) %
           DAY_MS;
}

// Cyclic tasks that come due within a few milliseconds of each other go out
// in one burst: the manage thread sleeps until the next multiple of BURST_MS
// instead of until each task's own due time, so that many drives cost one
// wake-up a burst, not one a task.
constexpr int64_t BURST_MS = 5;
// A cyclic task sent less than this after it was due (in a burst, or woken
// late on a busy machine) counts its next period from when it was due, so it
// keeps its rate; one sent later counts from its send, so that a link that
// fell behind does not catch up in a rush.
constexpr int64_t LATE_MS = 20;

// Whether UserModifyTask's selector names the task of queue nList.
bool IsSelected(const tagUserAction &action, int nList, const tagTaskItem &task)
{
    switch (action.Scope) {
    case 0: return true;
    case 1: return action.TaskType == nList && task.Address == action.Address;
    case 2: return task.Address == action.Address;
    case 3: return task.Address == action.Address && task.TaskID == action.FirstID;
    case 4: return task.Address == action.Address && task.TaskID >= action.FirstID && task.TaskID <= action.LastID;
    }
    return false;
}

bool SameRegister(const tagTaskItem &a, const tagTaskItem &b)
{
    return a.Address == b.Address && a.Register == b.Register;
}

// A queued copy of the task (same id and address) that may still take a new
// request: not sent, or failed and not sent again yet, or marked for removal.
bool IsUnsentCopy(const CTaskQueue::tagNode &node, const tagTaskItem &item)
{
    const tagTaskItem &task = node.Item;
    return task.TaskID == item.TaskID && task.Address == item.Address && !node.bLastTry &&
           (task.TaskState == TASK_STATE_READY || task.TaskState == TASK_STATE_REMOVE);
}

// Whether a task of the item's address and register is queued behind the
// node: the item may then not take the node's place, or it would overtake it.
bool QueuedBehind(CTaskQueue &queue, CTaskQueue::Node node, const tagTaskItem &item)
{
    for (auto it = std::next(node); it != queue.End(); ++it)
        if (it->Item.TaskState != TASK_STATE_REMOVE && SameRegister(it->Item, item))
            return true;
    return false;
}

// A queued copy takes the request of a newer one, with its tries.
void TakeRequest(tagTaskItem &task, const tagTaskItem &item)
{
    task.Function = item.Function;
    task.Register = item.Register;
    task.Count = item.Count;
    std::memcpy(task.Data, item.Data, sizeof item.Data);
    task.pCallback = item.pCallback;
    task.pUser = item.pUser;
    task.Extra = item.Extra;
    task.TimeOut = item.TimeOut;
    task.TryTimes = item.TryTimes;
    task.TryTimesReload = item.TryTimesReload;
}

void ModifyOne(CTaskQueue &queue, CTaskQueue::Node node, int nWhat, unsigned short nValue)
{
    switch (nWhat) {
    case 0:
        if (nValue == TASK_STATE_SUSPEND && !queue.IsCyclic())
            break;
        queue.SetState(node, enTaskState(nValue));
        break;
    case 1: queue.SetPeriod(node, nValue); break;
    case 2: node->Item.TimeOut = nValue; break;
    case 3: node->Item.TryTimesReload = uint8_t(nValue); break;
    }
}

} // namespace

CCommuManage::CCommuManage(unsigned short nPortNormal, unsigned short nPortOscillo)
    : m_pPrivate(std::make_unique<CCommuManagePrivate>())
{
    InitVar(COMMU_TYPE_UDP);
    m_pEthernetUDP = new CCommuEthernetUDP(nPortNormal, nPortOscillo, this, SFunCallback_State,
                                           SFunCallback_RecvNormal, SFunCallback_RecvOscillo);
}

CCommuManage::CCommuManage(unsigned long nIP, unsigned short nPort, unsigned short)
    : m_pPrivate(std::make_unique<CCommuManagePrivate>())
{
    InitVar(COMMU_TYPE_TCP);
    m_pEthernetTCP = new CCommuEthernetTCP(nIP, nPort, this, SFunCallback_State, SFunCallback_RecvNormal);
}

CCommuManage::CCommuManage(tagSerialInfo info)
    : m_pPrivate(std::make_unique<CCommuManagePrivate>())
{
    InitVar(COMMU_TYPE_SERIAL);
    m_pSerial = new CCommuSerial(info, this, SFunCallback_State, SFunCallback_RecvNormal);
}

void CCommuManage::InitVar(enCommuType eType)
{
    m_bExit.store(false);
    m_CommuType = eType;
    m_CommuState.store(COMMU_STATE_DISCONNECTED);
    m_nResult.store(0);
    std::memset(m_SendBuf, 0, sizeof m_SendBuf);
    std::memset(m_RecvBuf, 0, sizeof m_RecvBuf);
    m_nRecvLen = 0;
    m_pEthernetUDP = nullptr;
    m_pEthernetTCP = nullptr;
    m_pSerial = nullptr;
    for (int q = 0; q < 4; ++q)
        m_TaskList[q] = std::make_unique<CTaskQueue>(q >= TASK_TYPE_CYCLE_2);
    m_pFunOscillo = nullptr;
    m_pOscilloUser = nullptr;
    CleanCurrentTask();
}

CCommuManage::~CCommuManage()
{
    if (m_pEthernetUDP)
        m_pEthernetUDP->Disconnect();
    if (m_pSerial)
        m_pSerial->Disconnect();
    if (m_pEthernetTCP)
        m_pEthernetTCP->Disconnect();
    ExitThread_Manage();
    delete m_pEthernetUDP;
    delete m_pEthernetTCP;
    delete m_pSerial;
    m_pEthernetUDP = nullptr;
    m_pEthernetTCP = nullptr;
    m_pSerial = nullptr;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    for (auto &q : m_TaskList)
        q->Clear();
}

bool CCommuManage::UserConnect()
{
    bool ok = false;
    switch (m_CommuType) {
    case COMMU_TYPE_UDP: ok = m_pEthernetUDP && m_pEthernetUDP->Connect(); break;
    case COMMU_TYPE_TCP: ok = m_pEthernetTCP && m_pEthernetTCP->Connect(); break;
    case COMMU_TYPE_SERIAL: ok = m_pSerial && m_pSerial->Connect(); break;
    }
    if (!ok)
        return false;
    return CreateThread_Manage();
}

bool CCommuManage::UserConnectOrAwaitDevice()
{
    if (m_CommuType != COMMU_TYPE_SERIAL)
        return UserConnect();
    if (!m_pSerial || !m_pSerial->ConnectOrAwaitDevice())
        return false;
    return CreateThread_Manage();
}

bool CCommuManage::UserReopenLostLine()
{
    if (m_CommuType == COMMU_TYPE_SERIAL && m_pSerial && m_pSerial->IsLineLost())
        m_pSerial->Connect();
    return m_CommuState.load() == COMMU_STATE_CONNECTED;
}

void CCommuManage::UserDisconnect()
{
    switch (m_CommuType) {
    case COMMU_TYPE_UDP: if (m_pEthernetUDP) m_pEthernetUDP->Disconnect(); break;
    case COMMU_TYPE_TCP: if (m_pEthernetTCP) m_pEthernetTCP->Disconnect(); break;
    case COMMU_TYPE_SERIAL: if (m_pSerial) m_pSerial->Disconnect(); break;
    }
    ExitThread_Manage();
}

bool CCommuManage::CreateThread_Manage()
{
    // A manage thread of an earlier connect ends first.
    ExitThread_Manage();
    m_bExit.store(false);
    try {
        m_hThreadManage = std::thread([this] { SFunThread_Manage(this); });
    } catch (const std::system_error &) {
        return false;
    }
    RaisePriority(m_hThreadManage);
    return true;
}

void CCommuManage::ExitThread_Manage()
{
    m_bExit.store(true);
    WakeManage();
    if (m_hThreadManage.joinable() && m_hThreadManage.get_id() != std::this_thread::get_id())
        m_hThreadManage.join();
}

unsigned long CCommuManage::SFunThread_Manage(void *pParam)
{
    pthread_setname_np(pthread_self(), "link manage");
    static_cast<CCommuManage *>(pParam)->ThreadProc_Manage();
    return 0;
}

bool CCommuManage::CheckNewTask(tagTaskItem &item) const
{
    if (uint32_t(item.TaskType) > 3)
        return false;
    if (item.TaskType <= TASK_TYPE_ONCE_1)
        item.Period = 0;
    else if (item.Period == 0)
        return false;
    if (item.TaskState != TASK_STATE_READY || item.LastSendTime != 0 || item.TimeOut == 0 || item.TryTimes == 0)
        return false;
    item.TryTimesReload = item.TryTimes;
    switch (m_CommuType) {
    case COMMU_TYPE_UDP:
        if (!m_pEthernetUDP)
            return false;
        if (item.Function == 3 || item.Function == 7) {
            if (item.Count > 100)
                return false;
        } else if (item.Function == 6) {
            if (item.Count != 1)
                return false;
        } else if (item.Function == 8) {
            item.Register = 0;
            item.TaskID = 0;
        } else {
            return false;
        }
        break;
    case COMMU_TYPE_TCP:
        break;
    case COMMU_TYPE_SERIAL:
        if (!m_pSerial)
            return false;
        if (item.Function == 3 || item.Function == 16) {
            if (item.Count > 16)
                return false;
        } else if (item.Function == 6) {
            if (item.Count != 1)
                return false;
        } else {
            return false;
        }
        break;
    default:
        return false;
    }
    if (item.Count > TASK_DATA_WORDS)
        return false;
    item.SendLen = 0;
    return true;
}

bool CCommuManage::UserAddTask(tagTaskItem item)
{
    if (!CheckNewTask(item))
        return false;
    bool wake;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        MergeOrQueue(item);
        wake = !m_pPrivate->m_bAwaitingReply;
    }
    if (wake)
        WakeManage();
    return true;
}

bool CCommuManage::UserAddUrgentTask(tagTaskItem item, uint32_t nFirstCancelID, uint32_t nLastCancelID)
{
    item.TaskType = TASK_TYPE_ONCE_0;
    if (!CheckNewTask(item))
        return false;
    bool wake;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        QueueUrgent(item, nFirstCancelID, nLastCancelID);
        // It goes next once the request in flight is settled.
        wake = !m_pPrivate->m_bAwaitingReply;
    }
    if (wake)
        WakeManage();
    return true;
}

void CCommuManage::MergeOrQueue(const tagTaskItem &item)
{
    CTaskQueue *queue = nullptr;
    CTaskQueue::Node found;
    for (int q = 0; q < 4 && !queue; ++q) {
        auto &tasks = m_TaskList[q]->Tasks();
        for (auto it = tasks.begin(); it != tasks.end(); ++it) {
            if (it->Item.TaskID == item.TaskID && it->Item.Address == item.Address) {
                queue = m_TaskList[q].get();
                found = it;
                break;
            }
        }
    }
    if (queue && (queue->IsCyclic() || found->Item.TaskState == TASK_STATE_SUSPEND)) {
        // Cyclic tasks: the queued one stays, and comes back when it was paused.
        if (found->Item.TaskState == TASK_STATE_SUSPEND || found->Item.TaskState == TASK_STATE_REMOVE)
            queue->SetState(found, TASK_STATE_READY);
        return;
    }
    if (queue) {
        // One-shot: the newest write must win and none may be lost. A copy not yet
        // sent takes the new request; one already on its way gets a successor.
        for (auto it = found; it != queue->End(); ++it) {
            // An urgent copy keeps its place; the new request queues behind it.
            if (!it->bUrgent && IsUnsentCopy(*it, item) && !QueuedBehind(*queue, it, item)) {
                TakeRequest(it->Item, item);
                queue->SetState(it, TASK_STATE_READY);
                return;
            }
        }
    }
    m_TaskList[item.TaskType]->PushBack(item);
}

void CCommuManage::QueueUrgent(const tagTaskItem &item, uint32_t nFirstCancelID, uint32_t nLastCancelID)
{
    for (int q = TASK_TYPE_ONCE_0; q <= TASK_TYPE_ONCE_1; ++q) {
        CTaskQueue &queue = *m_TaskList[q];
        for (auto it = queue.Tasks().begin(); it != queue.End();) {
            auto node = it++;
            tagTaskItem &task = node->Item;
            if (task.Address != item.Address)
                continue;
            const bool cancel = task.TaskID >= nFirstCancelID && task.TaskID <= nLastCancelID;
            if (task.TaskState == TASK_STATE_WAIT) {
                // Its frame is out: the urgent task waits for that reply only.
                if (cancel || task.Register == item.Register)
                    node->bLastTry = true;
            } else if (cancel && !CTaskQueue::IsBusy(*node) && task.TaskState != TASK_STATE_REMOVE) {
                queue.Erase(node);
            }
        }
    }
    // What was asked before it for the same register still goes first.
    CTaskQueue &queue = *m_TaskList[TASK_TYPE_ONCE_0];
    for (auto it = queue.Tasks().begin(); it != queue.End();) {
        auto node = it++;
        if (!node->bUrgent && !CTaskQueue::IsBusy(*node) && node->Item.TaskState != TASK_STATE_REMOVE &&
            SameRegister(node->Item, item))
            queue.MakeUrgent(node);
    }
    auto it = queue.Tasks().begin();
    if (it != queue.End() && !it->bUrgent)
        ++it;   // a front that waits for its reply
    for (; it != queue.End() && it->bUrgent; ++it) {
        if (IsUnsentCopy(*it, item) && !QueuedBehind(queue, it, item)) {
            TakeRequest(it->Item, item);
            queue.SetState(it, TASK_STATE_READY);
            return;
        }
    }
    queue.InsertUrgent(item);
}

bool CCommuManage::UserModifyTask(tagUserAction action, unsigned short nValue)
{
    if (action.What < 0 || action.What > 3)
        return false;
    if (action.What == 0) {
        if (nValue > 2)
            return false;
    } else if (nValue == 0) {
        return false;
    }
    // Tries are 8 bits; a larger number must not wrap to 0 or a few.
    if (action.What == 3 && nValue > 255)
        return false;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        if (action.Scope < 0 || action.Scope > 4)
            return false;
        if (action.Scope == 4 && action.LastID < action.FirstID)
            return false;
        for (int q = 0; q < 4; ++q) {
            CTaskQueue &queue = *m_TaskList[q];
            for (auto it = queue.Tasks().begin(); it != queue.End(); ++it) {
                if (IsSelected(action, q, it->Item))
                    ModifyOne(queue, it, action.What, nValue);
            }
        }
    }
    WakeManage();
    return true;
}

int CCommuManage::UserGetTaskNum(int nList, int nAddress)
{
    if (uint32_t(nList) > 3)
        return 0;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    int n = 0;
    for (const auto &node : m_TaskList[nList]->Tasks())
        if (node.Item.Address == uint32_t(nAddress))
            ++n;
    return n;
}

bool CCommuManage::UserGetTaskIsAllEmpty()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    for (const auto &q : m_TaskList)
        if (!q->Empty())
            return false;
    return true;
}

enTaskState CCommuManage::UserGetTaskState()
{
    return m_pPrivate->m_CurTaskState.load();
}

enCommuState CCommuManage::UserGetCommuState()
{
    return m_CommuState.load();
}

enCommuType CCommuManage::UserGetCommuType()
{
    return m_CommuType;
}

int CCommuManage::UserGetIsExist(unsigned short nPortNormal, unsigned short nPortOscillo)
{
    if (!m_pEthernetUDP)
        return 0;
    return m_pEthernetUDP->IsExist(nPortNormal, nPortOscillo);
}

int CCommuManage::UserGetIsExist(tagSerialInfo info)
{
    if (!m_pSerial)
        return 0;
    return m_pSerial->IsExist(info);
}

void CCommuManage::UserSetOscilloCallBack(PFunCallback_Oscillo pFun, void *pUser)
{
    // Once this returns, the previous callback is no longer running.
    std::lock_guard<std::recursive_mutex> lock(m_pPrivate->m_OscilloLock);
    m_pFunOscillo = pFun;
    m_pOscilloUser = pUser;
}

unsigned long CCommuManage::UserGetMillisecond()
{
    return WallMillisecond();
}

namespace {

// The scheduler's clock starts at the wall clock's time of day, then only a
// monotonic clock (and the tests' shift) moves it.
struct tagSchedulerClock {
    int64_t nStartMs = WallMillisecond();
    std::chrono::steady_clock::time_point origin = std::chrono::steady_clock::now();
    std::atomic<int64_t> nShiftMs {0};
};

tagSchedulerClock &SchedulerClock()
{
    static tagSchedulerClock clock;
    return clock;
}

// Milliseconds since midnight of a time on the scheduler's clock.
uint32_t TimeOfDay(int64_t nMs)
{
    int64_t t = nMs % int64_t(DAY_MS);
    if (t < 0)
        t += DAY_MS;
    return uint32_t(t);
}

} // namespace

void CCommuManage::ShiftSchedulerClock(int64_t nMs)
{
    SchedulerClock().nShiftMs.fetch_add(nMs);
}

int64_t CCommuManage::SchedulerClockMs()
{
    using namespace std::chrono;
    const tagSchedulerClock &clock = SchedulerClock();
    const int64_t ms = duration_cast<milliseconds>(steady_clock::now() - clock.origin).count();
    return clock.nStartMs + clock.nShiftMs.load() + ms;
}

uint32_t CCommuManage::SchedulerNow()
{
    return TimeOfDay(SchedulerClockMs());
}

void CCommuManage::IdleWait(int64_t nUntilMs)
{
    std::unique_lock<std::mutex> lock(m_pPrivate->m_WakeMutex);
    if (nUntilMs == CTaskQueue::NEVER) {
        m_pPrivate->m_WakeCond.wait(lock, [this] { return m_pPrivate->m_bWake; });
    } else {
        // The steady time at which the scheduler's clock reads nUntilMs.
        const tagSchedulerClock &clock = SchedulerClock();
        const int64_t shift = clock.nShiftMs.load();
        auto until = clock.origin + std::chrono::milliseconds(nUntilMs - clock.nStartMs - shift);
        // A test that moved the clock may move it again: look at it often.
        if (shift != 0)
            until = std::min(until, std::chrono::steady_clock::now() + std::chrono::milliseconds(10));
        m_pPrivate->m_WakeCond.wait_until(lock, until, [this] { return m_pPrivate->m_bWake; });
    }
    m_pPrivate->m_bWake = false;
}

void CCommuManage::WakeManage()
{
    {
        std::lock_guard<std::mutex> lock(m_pPrivate->m_WakeMutex);
        m_pPrivate->m_bWake = true;
    }
    m_pPrivate->m_WakeCond.notify_one();
}

void CCommuManage::SendStep(CTaskQueue &queue)
{
    const CTaskQueue::Node front = queue.Front();
    tagTaskItem &task = front->Item;
    const int64_t now = SchedulerClockMs();
    queue.MarkSent(now, m_nResult.load(), LATE_MS);
    const uint32_t ofDay = TimeOfDay(now);
    // 0 means "never sent".
    task.LastSendTime = ofDay ? ofDay : 1;
    if (task.TryTimes == 0) {
        task.TaskState = TASK_STATE_FINISH;
        return;
    }
    m_nResult.store(0);
    task.TryTimes = uint8_t(task.TryTimes - 1);
    m_CurTask = task;
    m_CurTask.TaskState = TASK_STATE_WAIT;
    m_pPrivate->m_CurTaskState.store(TASK_STATE_WAIT);
    task.TaskState = TASK_STATE_WAIT;
    // The receive thread checks replies under this lock, so it sees the copy
    // waiting before any reply can be looked at (a UDP frame leaves only
    // once the lock is free).
    if (m_CommuType == COMMU_TYPE_UDP && m_pEthernetUDP)
        EthernetUDP_DealWith_SendNormal();
    else if (m_CommuType == COMMU_TYPE_SERIAL && m_pSerial)
        Serial_DealWith_SendNormal();
    task.SendLen = m_CurTask.SendLen;
}

void CCommuManage::ThreadProc_Manage()
{
    int q = 0;
    while (!m_bExit.load()) {
        int64_t until;
        {
            std::lock_guard<std::recursive_mutex> lock(m_Lock);
            until = ManagePass(q);
        }
        SendUnsent();
        if (until != 0)
            IdleWait(until);
    }
}

int64_t CCommuManage::ManagePass(int &q)
{
    m_pPrivate->m_bAwaitingReply = false;
    // Nothing happens to any task while the link is down; its state change
    // wakes the thread. But on a line whose device went away requests time
    // out as on a silent line, so that its drives learn they are off line.
    if (m_CommuState.load() != COMMU_STATE_CONNECTED && !(m_pSerial && m_pSerial->IsLineLost()))
        return CTaskQueue::NEVER;
    bool empty = true;
    for (const auto &list : m_TaskList)
        empty = empty && list->Empty();
    if (empty)
        return CTaskQueue::NEVER;
    if (q > 3)
        q = 0;
    // An urgent task goes next, once the request in flight is settled.
    if (q != 0 && m_TaskList[0]->UrgentCount() > 0) {
        CTaskQueue &current = *m_TaskList[q];
        const CTaskQueue::Node front = current.Front();
        if (front == current.End() || !CTaskQueue::IsBusy(*front))
            q = 0;
    }
    CTaskQueue &queue = *m_TaskList[q];
    if (queue.HasRemovals())
        queue.DeleteRemoved();
    if (queue.IsCyclic())
        ErgodicList(enTaskType(q));
    if (queue.Front() == queue.End()) {
        ++q;
        return IdleUntil(SchedulerClockMs());
    }
    return ActOnFront(q, queue);
}

int64_t CCommuManage::IdleUntil(int64_t nNowMs)
{
    if (!m_TaskList[0]->Empty() || !m_TaskList[1]->Empty())
        return 0;
    const uint8_t result = m_nResult.load();
    int64_t until = CTaskQueue::NEVER;
    for (int q = 2; q < 4; ++q) {
        CTaskQueue &queue = *m_TaskList[q];
        if (queue.Front() != queue.End() || queue.HasRemovals())
            return 0;
        const int64_t due = queue.NextDue(result);
        if (due <= nNowMs)
            return 0;
        until = std::min(until, due);
    }
    // Suspended tasks only come back through a call that wakes the thread.
    if (until == CTaskQueue::NEVER)
        return until;
    return (until + BURST_MS - 1) / BURST_MS * BURST_MS;
}

int64_t CCommuManage::ActOnFront(int &q, CTaskQueue &queue)
{
    const CTaskQueue::Node front = queue.Front();
    tagTaskItem &task = front->Item;
    switch (task.TaskState) {
    case TASK_STATE_READY:
        // A cyclic task back at the front (a retry, or made ready again while
        // it waited) waits like any other under the link's last result.
        if (!queue.IsCyclic() || CTaskQueue::DueTime(*front, m_nResult.load()) <= SchedulerClockMs()) {
            SendStep(queue);
        } else {
            queue.MoveFrontToBack();
            ++q;
        }
        return 0;
    case TASK_STATE_SUSPEND:
        // One-shot tasks are never suspended; one that claims to be runs.
        if (!queue.IsCyclic()) {
            task.TaskState = TASK_STATE_READY;
            return 0;
        }
        queue.MoveFrontToBack();
        ++q;
        return 0;
    case TASK_STATE_REMOVE:
        queue.PopFront();
        ++q;
        return 0;
    case TASK_STATE_WAIT: {
        const int64_t deadline = front->nSendMs + task.TimeOut;
        if (SchedulerClockMs() >= deadline) {
            task.TaskState = TASK_STATE_FAIL;
            m_nResult.store(COMMU_RESULT_TIMEOUT);
            return 0;
        }
        // The reply wakes the thread before the time-out.
        m_pPrivate->m_bAwaitingReply = true;
        return deadline;
    }
    case TASK_STATE_FAIL:
        if (!queue.IsCyclic()) {
            // Superseded by an urgent task: removed, as a removal would.
            if (front->bLastTry) {
                queue.PopFront();
                return 0;
            }
            // A drive that does not answer never holds up the urgent tasks of others.
            task.TaskState = TASK_STATE_READY;
            queue.RetryBehindUrgent();
            return 0;
        }
        task.TaskState = TASK_STATE_READY;
        return 0;
    case TASK_STATE_FINISH:
        FinishFront(q, queue);
        return 0;
    default:
        // A state no operation sets: drop the task rather than spin on it.
        queue.PopFront();
        ++q;
        return 0;
    }
}

void CCommuManage::FinishFront(int &q, CTaskQueue &queue)
{
    tagTaskItem &task = queue.Front()->Item;
    if (task.pCallback) {
        task.pCallback(task.pUser, task.TaskID, task.Address, task.Function, task.Register, task.Count, task.Data,
                       task.Extra, m_CommuType, m_CommuState.load(), m_nResult.load());
    }
    if (!queue.IsCyclic()) {
        queue.PopFront();
        return;
    }
    task.TryTimes = task.TryTimesReload;
    // The callback may have suspended or removed its own task.
    if (task.TaskState != TASK_STATE_SUSPEND && task.TaskState != TASK_STATE_REMOVE)
        task.TaskState = TASK_STATE_READY;
    queue.MoveFrontToBack();
    m_nResult.store(0);
    ++q;
}

void CCommuManage::ErgodicList(enTaskType eList)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_TaskList[uint32_t(eList) & 3]->BringDueToFront(SchedulerClockMs(), m_nResult.load());
}

void CCommuManage::UpdateCurrentTask(enTaskState eState)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        UpdateFrontTask(eState);
    }
    WakeManage();
}

void CCommuManage::UpdateFrontTask(enTaskState eState)
{
    m_CurTask.TaskState = eState;
    CTaskQueue &queue = *m_TaskList[uint32_t(m_CurTask.TaskType) & 3];
    const CTaskQueue::Node front = queue.Front();
    if (front != queue.End()) {
        tagTaskItem &task = front->Item;
        const bool pending = task.TaskState == TASK_STATE_WAIT || task.TaskState == TASK_STATE_FAIL ||
                             task.TaskState == TASK_STATE_FINISH;
        // Only the task that was sent: a reply must not finish another one.
        if (pending && task.TaskID == m_CurTask.TaskID && task.Address == m_CurTask.Address) {
            task.TaskState = eState;
            const uint32_t n = m_CurTask.Count > TASK_DATA_WORDS ? TASK_DATA_WORDS : m_CurTask.Count;
            std::memcpy(task.Data, m_CurTask.Data, n * sizeof(uint16_t));
        }
    }
    CleanCurrentTask();
}

void CCommuManage::CleanCurrentTask()
{
    std::memset(&m_CurTask, 0, sizeof m_CurTask);
    m_CurTask.TaskState = TASK_STATE_FINISH;
    m_pPrivate->m_CurTaskState.store(TASK_STATE_FINISH);
}

bool CCommuManage::ApplyVerdict(int nAction, uint8_t nResult)
{
    if (nAction == drivelink::REPLY_NONE)
        return false;
    m_nResult.store(nResult);
    UpdateFrontTask(enTaskState(nAction));
    return true;
}

void CCommuManage::SFunCallback_State(void *pUser, enCommuType, enCommuState eState)
{
    auto *self = static_cast<CCommuManage *>(pUser);
    self->m_CommuState.store(eState);
    self->WakeManage();
}

void CCommuManage::SFunCallback_RecvNormal(void *pUser, enCommuType eType, char *pData, unsigned long nSource,
                                           int nLength)
{
    auto *self = static_cast<CCommuManage *>(pUser);
    if (eType == COMMU_TYPE_UDP && self->m_pEthernetUDP)
        self->EthernetUDP_DealWith_RecvNormal(pData, nSource, nLength);
    else if (eType == COMMU_TYPE_SERIAL && self->m_pSerial)
        self->Serial_DealWith_RecvNormal(pData, nSource, nLength);
}

void CCommuManage::SFunCallback_RecvOscillo(void *pUser, enCommuType, char *pData, unsigned long nSource,
                                            int nLength)
{
    auto *self = static_cast<CCommuManage *>(pUser);
    if (self->m_pEthernetUDP)
        self->EthernetUDP_DealWith_RecvOscillo(pData, nSource, nLength);
}

unsigned short CCommuManage::GetCRC(unsigned char *pData, int nLength)
{
    return drivelink::Crc16(pData, nLength > 0 ? size_t(nLength) : 0);
}

void CCommuManage::EthernetUDP_DealWith_SendNormal()
{
    const int len = drivelink::BuildUdpRequest(m_CurTask, m_SendBuf);
    m_CurTask.SendLen = len;
    if (len <= 0)
        return;
    m_pEthernetUDP->SetIPAddr(m_CurTask.Address);
    m_pPrivate->m_nUnsentLen = len;
}

void CCommuManage::SendUnsent()
{
    const int len = m_pPrivate->m_nUnsentLen;
    if (len <= 0 || !m_pEthernetUDP)
        return;
    m_pPrivate->m_nUnsentLen = 0;
    // The manage thread alone writes the buffer, and only under the lock.
    m_pEthernetUDP->SendNow(reinterpret_cast<const char *>(m_SendBuf), len);
}

void CCommuManage::EthernetUDP_DealWith_RecvNormal(char *pData, unsigned long nSource, int nLength)
{
    bool decided;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        const drivelink::tagReplyVerdict v = drivelink::CheckUdpReply(
            m_CurTask, reinterpret_cast<const uint8_t *>(pData), nLength, uint32_t(nSource), m_CurTask.Data);
        decided = ApplyVerdict(v.Action, v.Result);
    }
    if (decided)
        WakeManage();
}

void CCommuManage::EthernetUDP_DealWith_RecvOscillo(char *pData, unsigned long nSource, int nLength)
{
    drivelink::tagOscilloHead head;
    if (!drivelink::CheckOscilloDatagram(reinterpret_cast<const uint8_t *>(pData), nLength, head))
        return;
    std::lock_guard<std::recursive_mutex> lock(m_pPrivate->m_OscilloLock);
    if (m_pFunOscillo) {
        m_pFunOscillo(m_pOscilloUser, uint32_t(nSource), head.Count, head.Word, head.Packet,
                      reinterpret_cast<tagEthernetOscilloBody *>(pData + head.BodyOffset));
    }
}

void CCommuManage::Serial_DealWith_SendNormal()
{
    m_nRecvLen = 0;
    std::memset(m_RecvBuf, 0, sizeof m_RecvBuf);
    const int len = drivelink::BuildModbusRequest(m_CurTask, m_SendBuf);
    m_CurTask.SendLen = len;
    if (len <= 0)
        return;
    m_pSerial->SendData(reinterpret_cast<char *>(m_SendBuf), len);
}

void CCommuManage::Serial_DealWith_RecvNormal(char *pData, unsigned long, int nLength)
{
    bool decided;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        const drivelink::tagReplyVerdict v = drivelink::ModbusAppend(
            m_CurTask, m_CurTask.TaskState == TASK_STATE_WAIT, m_RecvBuf, m_nRecvLen,
            reinterpret_cast<const uint8_t *>(pData), nLength, m_CurTask.Data);
        if (v.Purge)
            m_pSerial->ClearComBuf();
        decided = ApplyVerdict(v.Action, v.Result);
    }
    if (decided)
        WakeManage();
}

void CCommuManage::Serial_DealWith_RecvNormal_Correct(char *)
{
    bool decided;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        const drivelink::tagReplyVerdict v =
            drivelink::ModbusCheckNormal(m_CurTask, m_RecvBuf, m_nRecvLen, m_CurTask.Data);
        if (v.Purge)
            m_pSerial->ClearComBuf();
        decided = ApplyVerdict(v.Action, v.Result);
    }
    if (decided)
        WakeManage();
}

void CCommuManage::Serial_DealWith_RecvNormal_Fault(char *)
{
    bool decided;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        const drivelink::tagReplyVerdict v = drivelink::ModbusCheckException(m_CurTask, m_RecvBuf, m_nRecvLen);
        if (v.Purge)
            m_pSerial->ClearComBuf();
        decided = ApplyVerdict(v.Action, v.Result);
    }
    if (decided)
        WakeManage();
}
