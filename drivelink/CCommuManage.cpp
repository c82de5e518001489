#include "CCommuManage.h"

#include "CCommuEthernetTCP.h"
#include "CCommuEthernetUDP.h"
#include "CCommuSerial.h"
#include "Frames.h"

#include <chrono>
#include <cstring>
#include <ctime>

#include <pthread.h>
#include <sched.h>
#include <sys/time.h>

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

} // namespace

CCommuManage::CCommuManage(unsigned short nPortNormal, unsigned short nPortOscillo)
{
    InitVar(COMMU_TYPE_UDP);
    m_pEthernetUDP = new CCommuEthernetUDP(nPortNormal, nPortOscillo, this, SFunCallback_State,
                                           SFunCallback_RecvNormal, SFunCallback_RecvOscillo);
}

CCommuManage::CCommuManage(unsigned long nIP, unsigned short nPort, unsigned short)
{
    InitVar(COMMU_TYPE_TCP);
    m_pEthernetTCP = new CCommuEthernetTCP(nIP, nPort, this, SFunCallback_State, SFunCallback_RecvNormal);
}

CCommuManage::CCommuManage(tagSerialInfo info)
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
    for (auto &q : m_TaskList)
        q.clear();
    m_pFunOscillo = nullptr;
    m_pOscilloUser = nullptr;
    m_bWake = false;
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
        q.clear();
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
    static_cast<CCommuManage *>(pParam)->ThreadProc_Manage();
    return 0;
}

bool CCommuManage::UserAddTask(tagTaskItem item)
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

    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    int foundList = -1;
    std::list<tagTaskItem>::iterator found;
    for (int q = 0; q < 4 && foundList < 0; ++q) {
        for (auto it = m_TaskList[q].begin(); it != m_TaskList[q].end(); ++it) {
            if (it->TaskID == item.TaskID && it->Address == item.Address) {
                foundList = q;
                found = it;
                break;
            }
        }
    }
    if (foundList >= 2 || (foundList >= 0 && found->TaskState == TASK_STATE_SUSPEND)) {
        // Cyclic tasks: the queued one stays, and comes back when it was paused.
        if (found->TaskState == TASK_STATE_SUSPEND || found->TaskState == TASK_STATE_REMOVE)
            found->TaskState = TASK_STATE_READY;
        WakeManage();
        return true;
    }
    if (foundList >= 0) {
        // One-shot: the newest write must win and none may be lost. A copy not yet
        // sent takes the new request; one already on its way gets a successor.
        auto &queue = m_TaskList[foundList];
        std::list<tagTaskItem>::iterator unsent = queue.end();
        for (auto it = found; it != queue.end(); ++it) {
            if (it->TaskID == item.TaskID && it->Address == item.Address &&
                (it->TaskState == TASK_STATE_READY || it->TaskState == TASK_STATE_REMOVE)) {
                unsent = it;
                break;
            }
        }
        if (unsent != queue.end()) {
            unsent->Function = item.Function;
            unsent->Register = item.Register;
            unsent->Count = item.Count;
            std::memcpy(unsent->Data, item.Data, sizeof item.Data);
            unsent->pCallback = item.pCallback;
            unsent->pUser = item.pUser;
            unsent->Extra = item.Extra;
            unsent->TaskState = TASK_STATE_READY;
            WakeManage();
            return true;
        }
    }
    m_TaskList[item.TaskType].push_back(item);
    WakeManage();
    return true;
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
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (action.Scope < 0 || action.Scope > 4)
        return false;
    if (action.Scope == 4 && action.LastID < action.FirstID)
        return false;
    for (int q = 0; q < 4; ++q) {
        for (auto &task : m_TaskList[q]) {
            bool selected = false;
            switch (action.Scope) {
            case 0: selected = true; break;
            case 1: selected = action.TaskType == q && task.Address == action.Address; break;
            case 2: selected = task.Address == action.Address; break;
            case 3: selected = task.Address == action.Address && task.TaskID == action.FirstID; break;
            case 4:
                selected = task.Address == action.Address && task.TaskID >= action.FirstID &&
                           task.TaskID <= action.LastID;
                break;
            }
            if (!selected)
                continue;
            switch (action.What) {
            case 0:
                if (nValue == TASK_STATE_SUSPEND && q <= 1)
                    break;
                task.TaskState = enTaskState(nValue);
                break;
            case 1: task.Period = nValue; break;
            case 2: task.TimeOut = nValue; break;
            case 3: task.TryTimesReload = uint8_t(nValue); break;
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
    for (const auto &task : m_TaskList[nList])
        if (task.Address == uint32_t(nAddress))
            ++n;
    return n;
}

bool CCommuManage::UserGetTaskIsAllEmpty()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    for (const auto &q : m_TaskList)
        if (!q.empty())
            return false;
    return true;
}

enTaskState CCommuManage::UserGetTaskState()
{
    return m_CurTaskState.load();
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
    std::lock_guard<std::recursive_mutex> lock(m_OscilloLock);
    m_pFunOscillo = pFun;
    m_pOscilloUser = pUser;
}

unsigned long CCommuManage::UserGetMillisecond()
{
    return WallMillisecond();
}

namespace {
std::atomic<int64_t> g_SchedulerShift {0};
}

void CCommuManage::ShiftSchedulerClock(int64_t nMs)
{
    g_SchedulerShift.fetch_add(nMs);
}

uint32_t CCommuManage::SchedulerNow()
{
    using namespace std::chrono;
    // Starts at the wall clock's time of day, then only a monotonic clock moves it.
    static const uint32_t s_Start = WallMillisecond();
    static const steady_clock::time_point s_Origin = steady_clock::now();
    const uint64_t ms = uint64_t(duration_cast<milliseconds>(steady_clock::now() - s_Origin).count());
    int64_t t = (int64_t(s_Start) + int64_t(ms) + g_SchedulerShift.load()) % int64_t(DAY_MS);
    if (t < 0)
        t += DAY_MS;
    return uint32_t(t);
}

void CCommuManage::IdleWait(int nMs)
{
    std::unique_lock<std::mutex> lock(m_WakeMutex);
    m_WakeCond.wait_for(lock, std::chrono::milliseconds(nMs < 1 ? 1 : nMs), [this] { return m_bWake; });
    m_bWake = false;
}

int CCommuManage::NextCyclicDue(int nMax)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    const uint32_t now = SchedulerNow();
    const uint8_t result = m_nResult.load();
    int64_t best = nMax;
    for (int q = 2; q < 4; ++q) {
        for (const auto &task : m_TaskList[q]) {
            if (task.TaskState == TASK_STATE_SUSPEND)
                continue;   // only a call that resumes it (and wakes the thread) makes it due
            if (task.TaskState != TASK_STATE_READY || task.LastSendTime == 0)
                return 1;
            const uint32_t wait = result == 0 ? task.Period : result == COMMU_RESULT_TIMEOUT ? task.TimeOut : 0;
            const int64_t left = int64_t(wait) - int64_t(drivelink::ElapsedMs(now, task.LastSendTime));
            if (left < best)
                best = left;
        }
    }
    return best < 1 ? 1 : int(best);
}

void CCommuManage::WakeManage()
{
    {
        std::lock_guard<std::mutex> lock(m_WakeMutex);
        m_bWake = true;
    }
    m_WakeCond.notify_one();
}

void CCommuManage::SendStep(std::list<tagTaskItem> &queue)
{
    tagTaskItem &task = queue.front();
    uint32_t now = SchedulerNow();
    // 0 means "never sent".
    task.LastSendTime = now ? now : 1;
    if (task.TryTimes == 0) {
        task.TaskState = TASK_STATE_FINISH;
        return;
    }
    m_nResult.store(0);
    task.TryTimes = uint8_t(task.TryTimes - 1);
    m_CurTask = task;
    m_CurTask.TaskState = TASK_STATE_WAIT;
    m_CurTaskState.store(TASK_STATE_WAIT);
    task.TaskState = TASK_STATE_WAIT;
    // The receive thread checks replies under this lock, so it sees the copy
    // waiting before any reply can be looked at.
    if (m_CommuType == COMMU_TYPE_UDP && m_pEthernetUDP)
        EthernetUDP_DealWith_SendNormal();
    else if (m_CommuType == COMMU_TYPE_SERIAL && m_pSerial)
        Serial_DealWith_SendNormal();
    task.SendLen = m_CurTask.SendLen;
}

void CCommuManage::ThreadProc_Manage()
{
    int q = 0;
    size_t idle = 0;
    while (!m_bExit.load()) {
        if (m_CommuState.load() != COMMU_STATE_CONNECTED) {
            IdleWait(100);
            continue;
        }
        // How long to sleep after this pass: 0 none, else milliseconds.
        int sleepAfter = 0;
        {
            std::lock_guard<std::recursive_mutex> lock(m_Lock);
            if (m_TaskList[0].empty() && m_TaskList[1].empty() && m_TaskList[2].empty() && m_TaskList[3].empty()) {
                sleepAfter = 100;
            } else {
                if (q > 3)
                    q = 0;
                auto &queue = m_TaskList[q];
                if (queue.empty()) {
                    ++q;
                } else {
                    tagTaskItem &task = queue.front();
                    switch (task.TaskState) {
                    case TASK_STATE_READY:
                        if (q <= 1) {
                            SendStep(queue);
                        } else {
                            bool due = task.LastSendTime == 0;
                            if (!due) {
                                const uint8_t result = m_nResult.load();
                                uint32_t wait = result == 0 ? task.Period : result == COMMU_RESULT_TIMEOUT ? task.TimeOut : 0;
                                due = drivelink::ElapsedMs(SchedulerNow(), task.LastSendTime) >= wait;
                            }
                            if (due) {
                                SendStep(queue);
                            } else {
                                queue.splice(queue.end(), queue, queue.begin());
                                if (m_TaskList[0].empty() && m_TaskList[1].empty()) {
                                    if (idle >= m_TaskList[2].size() + m_TaskList[3].size()) {
                                        // A whole round of tasks not due: sleep until the first one is.
                                        sleepAfter = NextCyclicDue(50);
                                        idle = 0;
                                    }
                                    ++idle;
                                }
                                ++q;
                            }
                        }
                        break;
                    case TASK_STATE_SUSPEND: {
                        queue.splice(queue.end(), queue, queue.begin());
                        bool anyReady = false;
                        for (const auto &list : m_TaskList)
                            for (const auto &t : list)
                                anyReady = anyReady || t.TaskState == TASK_STATE_READY;
                        // All paused: only a call that resumes one can change that.
                        sleepAfter = anyReady ? 0 : 100;
                        ++q;
                        break;
                    }
                    case TASK_STATE_REMOVE:
                        queue.pop_front();
                        ++q;
                        break;
                    case TASK_STATE_WAIT: {
                        const uint32_t elapsed = drivelink::ElapsedMs(SchedulerNow(), task.LastSendTime);
                        if (elapsed >= task.TimeOut) {
                            task.TaskState = TASK_STATE_FAIL;
                            m_nResult.store(COMMU_RESULT_TIMEOUT);
                            sleepAfter = 1;
                        } else {
                            // The reply wakes the thread; otherwise look again at the time-out.
                            const uint32_t left = task.TimeOut - elapsed;
                            sleepAfter = left > 50 ? 50 : int(left);
                        }
                        break;
                    }
                    case TASK_STATE_FAIL:
                        task.TaskState = TASK_STATE_READY;
                        break;
                    case TASK_STATE_FINISH:
                        if (task.pCallback) {
                            task.pCallback(task.pUser, task.TaskID, task.Address, task.Function, task.Register,
                                           task.Count, task.Data, task.Extra, m_CommuType, m_CommuState.load(),
                                           m_nResult.load());
                        }
                        if (q <= 1) {
                            queue.pop_front();
                        } else {
                            tagTaskItem &done = queue.front();
                            done.TryTimes = done.TryTimesReload;
                            if (done.TaskState != TASK_STATE_SUSPEND && done.TaskState != TASK_STATE_REMOVE)
                                done.TaskState = TASK_STATE_READY;
                            queue.splice(queue.end(), queue, queue.begin());
                            m_nResult.store(0);
                            ErgodicList(TASK_TYPE_CYCLE_3);
                            ++q;
                        }
                        break;
                    default:
                        // A state no operation sets: drop the task rather than spin on it.
                        queue.pop_front();
                        ++q;
                        break;
                    }
                }
            }
        }
        if (sleepAfter > 0)
            IdleWait(sleepAfter);
    }
}

void CCommuManage::ErgodicList(enTaskType eList)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    auto &queue = m_TaskList[uint32_t(eList) & 3];
    if (queue.size() <= 1)
        return;
    const uint32_t now = SchedulerNow();
    auto best = queue.end();
    int64_t bestOver = 0;
    for (auto it = queue.begin(); it != queue.end(); ++it) {
        const int64_t over = int64_t(drivelink::ElapsedMs(now, it->LastSendTime)) - int64_t(it->Period);
        if (over > bestOver) {
            bestOver = over;
            best = it;
        }
    }
    if (best != queue.end())
        queue.splice(queue.begin(), queue, best);
}

void CCommuManage::UpdateCurrentTask(enTaskState eState)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_CurTask.TaskState = eState;
    auto &queue = m_TaskList[uint32_t(m_CurTask.TaskType) & 3];
    if (!queue.empty()) {
        tagTaskItem &front = queue.front();
        const bool pending = front.TaskState == TASK_STATE_WAIT || front.TaskState == TASK_STATE_FAIL ||
                             front.TaskState == TASK_STATE_FINISH;
        // Only the task that was sent: a reply must not finish another one.
        if (pending && front.TaskID == m_CurTask.TaskID && front.Address == m_CurTask.Address) {
            front.TaskState = eState;
            const uint32_t n = m_CurTask.Count > TASK_DATA_WORDS ? TASK_DATA_WORDS : m_CurTask.Count;
            std::memcpy(front.Data, m_CurTask.Data, n * sizeof(uint16_t));
        }
    }
    CleanCurrentTask();
    WakeManage();
}

void CCommuManage::CleanCurrentTask()
{
    std::memset(&m_CurTask, 0, sizeof m_CurTask);
    m_CurTask.TaskState = TASK_STATE_FINISH;
    m_CurTaskState.store(TASK_STATE_FINISH);
}

void CCommuManage::ApplyVerdict(int nAction, uint8_t nResult)
{
    if (nAction == drivelink::REPLY_NONE)
        return;
    m_nResult.store(nResult);
    UpdateCurrentTask(enTaskState(nAction));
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
    m_pEthernetUDP->SendData(reinterpret_cast<char *>(m_SendBuf), len);
}

void CCommuManage::EthernetUDP_DealWith_RecvNormal(char *pData, unsigned long nSource, int nLength)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    const drivelink::tagReplyVerdict v = drivelink::CheckUdpReply(
        m_CurTask, reinterpret_cast<const uint8_t *>(pData), nLength, uint32_t(nSource), m_CurTask.Data);
    ApplyVerdict(v.Action, v.Result);
}

void CCommuManage::EthernetUDP_DealWith_RecvOscillo(char *pData, unsigned long nSource, int nLength)
{
    drivelink::tagOscilloHead head;
    if (!drivelink::CheckOscilloDatagram(reinterpret_cast<const uint8_t *>(pData), nLength, head))
        return;
    std::lock_guard<std::recursive_mutex> lock(m_OscilloLock);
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
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    const drivelink::tagReplyVerdict v = drivelink::ModbusAppend(
        m_CurTask, m_CurTask.TaskState == TASK_STATE_WAIT, m_RecvBuf, m_nRecvLen,
        reinterpret_cast<const uint8_t *>(pData), nLength, m_CurTask.Data);
    if (v.Purge)
        m_pSerial->ClearComBuf();
    ApplyVerdict(v.Action, v.Result);
}

void CCommuManage::Serial_DealWith_RecvNormal_Correct(char *)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    const drivelink::tagReplyVerdict v = drivelink::ModbusCheckNormal(m_CurTask, m_RecvBuf, m_nRecvLen, m_CurTask.Data);
    if (v.Purge)
        m_pSerial->ClearComBuf();
    ApplyVerdict(v.Action, v.Result);
}

void CCommuManage::Serial_DealWith_RecvNormal_Fault(char *)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    const drivelink::tagReplyVerdict v = drivelink::ModbusCheckException(m_CurTask, m_RecvBuf, m_nRecvLen);
    if (v.Purge)
        m_pSerial->ClearComBuf();
    ApplyVerdict(v.Action, v.Result);
}
