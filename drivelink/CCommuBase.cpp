/*
 * Passes one frame at a time from SendData to a send thread, runs a receive thread beside it, and
 * reports state changes through a callback. A nonzero m_nSendLen marks the frame as pending:
 * SendData sets it, WaitForPending wakes on it, and FinishPending returns it to 0 to admit the
 * next frame. The thread loops are virtual methods of the derived class, so that class has to call
 * ExitThread_Base before it is destroyed; the base destructor frees the buffers but joins nothing.
 */
#include "CCommuBase.h"

#include <chrono>
#include <cstring>

#include <pthread.h>

namespace {
constexpr int SEND_BUF_SIZE = 256;
constexpr int RECV_BUF_SIZE = 1024;
} // namespace

CCommuBase::CCommuBase(enCommuType eType, void *pUser, PFunCallback_State pState, PFunCallback_Recv pRecv)
    : m_pFunState(pState),
      m_pFunRecv(pRecv),
      m_CommuType(eType),
      m_CommuState(COMMU_STATE_DISCONNECTED),
      m_pSendBuf(nullptr),
      m_pRecvBuf(nullptr),
      m_nSendLen(0),
      m_nSendBufSize(0),
      m_nRecvBufSize(0),
      m_bExit(false),
      m_pUser(pUser),
      m_nSendTarget(0)
{
    SetBufSize_SendNormal(SEND_BUF_SIZE);
    SetBufSize_RecvNormal(RECV_BUF_SIZE);
}

CCommuBase::~CCommuBase()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    delete[] m_pSendBuf;
    m_pSendBuf = nullptr;
    delete[] m_pRecvBuf;
    m_pRecvBuf = nullptr;
}

void CCommuBase::SendData(char *pData, int nLength)
{
    // With the initial 256-byte buffer a frame of 256 bytes passes and one of 257 is dropped
    // without a report.
    if (m_CommuState.load() != COMMU_STATE_CONNECTED || nLength <= 0 || nLength > m_nSendBufSize)
        return;
    {
        std::unique_lock<std::mutex> lock(m_PendingMutex);
        // The previous frame must be gone first; a disconnect or exit ends the wait.
        m_PendingCond.wait(lock, [this] {
            return m_nSendLen.load() == 0 || m_bExit.load() || m_CommuState.load() != COMMU_STATE_CONNECTED;
        });
        if (m_bExit.load() || m_CommuState.load() != COMMU_STATE_CONNECTED)
            return;
        std::memcpy(m_pSendBuf, pData, size_t(nLength));
        // Stored with the frame, so a later change of target does not redirect it.
        m_nSendTarget = CurrentSendTarget();
        // Set last, once buffer and target are complete, since a nonzero length is what releases
        // the send thread.
        m_nSendLen.store(nLength);
    }
    // After the unlock, so that the send thread does not wake only to wait for the mutex.
    m_PendingCond.notify_all();
}

void CCommuBase::WaitForThreadFinish(std::thread &thread)
{
    // No window messages to pump here: callbacks post to the interface thread,
    // which never has to answer them before this join returns.
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
}

void CCommuBase::SetBufSize_SendNormal(int nSize)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    delete[] m_pSendBuf;
    m_pSendBuf = nullptr;
    m_nSendBufSize = nSize;
    // A size of 0 or less leaves no buffer, and SendData then refuses every frame.
    if (nSize > 0)
        m_pSendBuf = new char[size_t(nSize)]();
}

void CCommuBase::SetBufSize_RecvNormal(int nSize)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    delete[] m_pRecvBuf;
    m_pRecvBuf = nullptr;
    m_nRecvBufSize = nSize;
    if (nSize > 0)
        m_pRecvBuf = new char[size_t(nSize)]();
}

bool CCommuBase::CreateThread_Base()
{
    // Reset before the threads start; left true by an earlier ExitThread_Base, it would make
    // WaitForPending return false at once.
    m_bExit.store(false);
    try {
        m_hThreadRecv = std::thread([this] { SFunThread_ReceiveNormal(this); });
        m_hThreadSend = std::thread([this] { SFunThread_SendNormal(this); });
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

void CCommuBase::ExitThread_Base()
{
    {
        std::lock_guard<std::mutex> lock(m_PendingMutex);
        // Set under the mutex, so a waiter cannot test the old value and then block after the
        // notification has passed.
        m_bExit.store(true);
    }
    m_PendingCond.notify_all();
    WaitForThreadFinish(m_hThreadSend);
    WaitForThreadFinish(m_hThreadRecv);
}

unsigned long CCommuBase::SFunThread_SendNormal(void *pParam)
{
    // Named, so that a look at the program's threads tells which is which.
    pthread_setname_np(pthread_self(), "link send");
    static_cast<CCommuBase *>(pParam)->ThreadProc_SendNormal();
    return 0;
}

unsigned long CCommuBase::SFunThread_ReceiveNormal(void *pParam)
{
    pthread_setname_np(pthread_self(), "link receive");
    static_cast<CCommuBase *>(pParam)->ThreadProc_ReceiveNormal();
    return 0;
}

void CCommuBase::SetCurCommuState(enCommuState eState)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (m_CommuState.load() == eState)
        return;
    {
        std::lock_guard<std::mutex> pending(m_PendingMutex);
        m_CommuState.store(eState);
    }
    m_PendingCond.notify_all();
    // Runs with m_Lock held. The lock is recursive, so the callback may change the state again on
    // this thread, while other threads wait for it to return.
    if (m_pFunState)
        m_pFunState(m_pUser, m_CommuType, eState);
}

bool CCommuBase::WaitForPending()
{
    std::unique_lock<std::mutex> lock(m_PendingMutex);
    m_PendingCond.wait(lock, [this] { return m_nSendLen.load() != 0 || m_bExit.load(); });
    // Exit takes precedence: a frame still pending at that moment is not handed out.
    return !m_bExit.load();
}

void CCommuBase::ClearPending()
{
    {
        std::lock_guard<std::mutex> lock(m_PendingMutex);
        m_nSendLen.store(0);
    }
    m_PendingCond.notify_all();
}

void CCommuBase::FinishPending()
{
    ClearPending();
}
