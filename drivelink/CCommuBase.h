// Transport base: send and receive threads, link state, the hand-off of one frame.
#pragma once

#include "DriveLinkTypes.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

class CCommuBase {
public:
    virtual ~CCommuBase();

    // Queues one frame for the send thread; dropped unless the link is connected.
    // Waits while a previous frame is pending, but not past a disconnect or exit.
    void SendData(char *pData, int nLength);

    // Joins the thread when it runs; safe to call for a thread never started.
    void WaitForThreadFinish(std::thread &thread);

    enCommuState GetCurCommuState() const { return m_CommuState.load(); }
    enCommuType GetCommuType() const { return m_CommuType; }

protected:
    CCommuBase(enCommuType eType, void *pUser, PFunCallback_State pState, PFunCallback_Recv pRecv);

    virtual void ThreadProc_SendNormal() = 0;
    virtual void ThreadProc_ReceiveNormal() = 0;

    // Where the pending frame goes (the UDP transport's remote address).
    virtual unsigned long CurrentSendTarget() const { return 0; }

    void SetBufSize_SendNormal(int nSize);
    void SetBufSize_RecvNormal(int nSize);
    bool CreateThread_Base();
    void ExitThread_Base();
    static unsigned long SFunThread_SendNormal(void *pParam);
    static unsigned long SFunThread_ReceiveNormal(void *pParam);
    void SetCurCommuState(enCommuState eState);

    // The send thread waits here for a frame: true when one is pending, false
    // at the exit.
    bool WaitForPending();
    // Drops a frame that was not sent (disconnect), and wakes a waiting SendData.
    void ClearPending();
    // After the send thread has sent the pending frame.
    void FinishPending();

    PFunCallback_State m_pFunState;
    PFunCallback_Recv m_pFunRecv;
    const enCommuType m_CommuType;
    std::atomic<enCommuState> m_CommuState;
    std::thread m_hThreadSend;
    std::thread m_hThreadRecv;
    // Guards delivery of received data and state changes.
    std::recursive_mutex m_Lock;
    char *m_pSendBuf;
    char *m_pRecvBuf;
    std::atomic<int> m_nSendLen;     // pending frame length, 0 = nothing to send
    int m_nSendBufSize;
    int m_nRecvBufSize;
    std::atomic<bool> m_bExit;
    void *m_pUser;
    unsigned long m_nSendTarget;     // destination of the pending frame

    // Hand-off between SendData and the send thread.
    std::mutex m_PendingMutex;
    std::condition_variable m_PendingCond;
};
