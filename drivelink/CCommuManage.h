// One link to drives: its transport, four task queues, the request in flight and
// the manage thread that schedules, sends, times out, retries and calls back.
#pragma once

#include "DriveLinkApi.h"
#include "DriveLinkTypes.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

class CCommuEthernetUDP;
class CCommuEthernetTCP;
class CCommuSerial;
class CTaskQueue;
class CCommuManagePrivate;

class DRIVELINK_API CCommuManage {
public:
    CCommuManage(unsigned short nPortNormal, unsigned short nPortOscillo);
    CCommuManage(unsigned long nIP, unsigned short nPort, unsigned short nUnused);
    explicit CCommuManage(tagSerialInfo info);
    virtual ~CCommuManage();

    CCommuManage(const CCommuManage &) = delete;
    CCommuManage &operator=(const CCommuManage &) = delete;

    bool UserConnect();
    // UserConnect; on a serial port whose device is missing the link runs
    // off line instead, its requests timing out, until UserReopenLostLine
    // opens it once the device is there.
    bool UserConnectOrAwaitDevice();
    void UserDisconnect();
    // Opens a serial line again whose device went away under it (the manage
    // thread runs on); true when the link is connected.
    bool UserReopenLostLine();
    bool UserAddTask(tagTaskItem item);
    // Queues a one-shot task that the link sends next: ahead of every queued
    // task that is not waiting for its reply, behind the urgent tasks queued
    // before it, and served before the cyclic queues. The tasks of its
    // address with ids from nFirstCancelID to nLastCancelID that are still
    // queued are removed; one of them waiting for its reply, and every task
    // of its address and register waiting, gets no further try (a failed
    // last try goes without a callback). Earlier queued tasks of its address
    // and register stay ahead of it, in their order; an unsent one with its
    // id and nothing behind it for that register takes its data. Refused as
    // UserAddTask refuses; always queue 0.
    bool UserAddUrgentTask(tagTaskItem item, uint32_t nFirstCancelID, uint32_t nLastCancelID);
    bool UserModifyTask(tagUserAction action, unsigned short nValue);
    int UserGetTaskNum(int nList, int nAddress);
    bool UserGetTaskIsAllEmpty();
    enTaskState UserGetTaskState();
    enCommuState UserGetCommuState();
    enCommuType UserGetCommuType();
    int UserGetIsExist(unsigned short nPortNormal, unsigned short nPortOscillo);
    int UserGetIsExist(tagSerialInfo info);
    void UserSetOscilloCallBack(PFunCallback_Oscillo pFun, void *pUser);

    // Milliseconds since local midnight.
    static unsigned long UserGetMillisecond();

protected:
    void InitVar(enCommuType eType);
    bool CreateThread_Manage();
    void ExitThread_Manage();
    static unsigned long SFunThread_Manage(void *pParam);
    void ThreadProc_Manage();
    // Brings the most overdue task of a cyclic queue to its front.
    void ErgodicList(enTaskType eList);
    void UpdateCurrentTask(enTaskState eState);
    void CleanCurrentTask();

    static void SFunCallback_State(void *pUser, enCommuType eType, enCommuState eState);
    static void SFunCallback_RecvNormal(void *pUser, enCommuType eType, char *pData, unsigned long nSource,
                                        int nLength);
    static void SFunCallback_RecvOscillo(void *pUser, enCommuType eType, char *pData, unsigned long nSource,
                                         int nLength);

    unsigned short GetCRC(unsigned char *pData, int nLength);
    void EthernetUDP_DealWith_SendNormal();
    void EthernetUDP_DealWith_RecvNormal(char *pData, unsigned long nSource, int nLength);
    void EthernetUDP_DealWith_RecvOscillo(char *pData, unsigned long nSource, int nLength);
    void Serial_DealWith_SendNormal();
    void Serial_DealWith_RecvNormal(char *pData, unsigned long nSource, int nLength);
    void Serial_DealWith_RecvNormal_Correct(char *pBuf);
    void Serial_DealWith_RecvNormal_Fault(char *pBuf);

    // The scheduler's clock: milliseconds since midnight, advanced by a monotonic
    // clock so that a clock step or a daylight-saving change moves no deadline.
    DRIVELINK_LOCAL static uint32_t SchedulerNow();
    // The same clock without the midnight wrap, for deadlines and due times.
    DRIVELINK_LOCAL static int64_t SchedulerClockMs();
    // Moves the scheduler's clock by a number of milliseconds (tests of the midnight wrap).
    DRIVELINK_LOCAL static void ShiftSchedulerClock(int64_t nMs);

    std::atomic<bool> m_bExit;
    std::recursive_mutex m_Lock;
    enCommuType m_CommuType;
    std::atomic<enCommuState> m_CommuState;
    std::atomic<uint8_t> m_nResult;
    unsigned char m_SendBuf[256];
    unsigned char m_RecvBuf[1024];
    int m_nRecvLen;
    std::thread m_hThreadManage;
    CCommuEthernetUDP *m_pEthernetUDP;
    CCommuEthernetTCP *m_pEthernetTCP;
    CCommuSerial *m_pSerial;
    std::unique_ptr<CTaskQueue> m_TaskList[4];
    tagTaskItem m_CurTask;
    PFunCallback_Oscillo m_pFunOscillo;
    void *m_pOscilloUser;

private:
    // One pass of the manage thread over queue q, under the manager lock;
    // gives the scheduler time until which the thread may sleep (0: go on at
    // once, CTaskQueue::NEVER: until woken).
    DRIVELINK_LOCAL int64_t ManagePass(int &q);
    DRIVELINK_LOCAL int64_t ActOnFront(int &q, CTaskQueue &queue);
    DRIVELINK_LOCAL void FinishFront(int &q, CTaskQueue &queue);
    // When nothing can be sent now: the time the first cyclic task is due, else 0.
    DRIVELINK_LOCAL int64_t IdleUntil(int64_t nNowMs);
    DRIVELINK_LOCAL void SendStep(CTaskQueue &queue);
    // Sends the UDP request the last pass built, without the manager lock.
    DRIVELINK_LOCAL void SendUnsent();
    // UserAddTask under the lock: resumes or updates a queued task with the same
    // id and address, or appends the new one.
    DRIVELINK_LOCAL void MergeOrQueue(const tagTaskItem &item);
    // UserAddUrgentTask under the lock.
    DRIVELINK_LOCAL void QueueUrgent(const tagTaskItem &item, uint32_t nFirstCancelID, uint32_t nLastCancelID);
    // The checks of UserAddTask; adjusts the record as they say.
    DRIVELINK_LOCAL bool CheckNewTask(tagTaskItem &item) const;
    // UpdateCurrentTask under the lock, without waking the thread.
    DRIVELINK_LOCAL void UpdateFrontTask(enTaskState eState);
    // Records a verdict of the reply checks; true when it decided the request.
    DRIVELINK_LOCAL bool ApplyVerdict(int nAction, uint8_t nResult);
    // Sleeps until the scheduler time nUntilMs, or until a reply, a new or
    // changed task, a state change or the exit wakes the thread.
    DRIVELINK_LOCAL void IdleWait(int64_t nUntilMs);
    // Wakes the manage thread; called after the manager lock is released, so
    // that the woken thread does not at once block on it.
    DRIVELINK_LOCAL void WakeManage();

    // The library's own state beyond the members above, kept out of this
    // header so that changing it does not change the class's size or layout.
    std::unique_ptr<CCommuManagePrivate> m_pPrivate;
};
