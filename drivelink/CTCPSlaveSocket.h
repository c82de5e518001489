// A stream socket that reports connect, receive and close to its TCP transport.
#pragma once

#include <atomic>
#include <thread>

class CCommuEthernetTCP;

class CTCPSlaveSocket {
public:
    CTCPSlaveSocket();
    virtual ~CTCPSlaveSocket();

    void SetBasePoint(CCommuEthernetTCP *pBase);

    // Starts a non-blocking connect and a thread that reports its outcome and
    // later events; false when the socket cannot be created.
    bool Create();
    bool Connect(unsigned long nIP, unsigned short nPort);
    void Close();
    int Receive(void *pBuf, int nLen);
    int Send(const void *pBuf, int nLen);
    bool GetSockName(unsigned long &nIP, unsigned short &nPort) const;
    int GetHandle() const { return m_Socket; }

    virtual void OnReceive(int nError);
    virtual void OnConnect(int nError);
    virtual void OnClose(int nError);

protected:
    void ThreadProc_Notify();

    CCommuEthernetTCP *m_pBase;
    int m_Socket;
    int m_WakePipe[2];
    std::atomic<bool> m_bExit;
    std::thread m_hThread;
    // Set by the notification thread itself: its handle may not be stored yet.
    std::atomic<std::thread::id> m_NotifyId;
};
