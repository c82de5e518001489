// UDP transport: the data socket (request/reply) and the oscilloscope socket.
#pragma once

#include "CCommuBase.h"

class CCommuEthernetUDP : public CCommuBase {
public:
    CCommuEthernetUDP(unsigned short nPortNormal, unsigned short nPortOscillo, void *pUser,
                      PFunCallback_State pState, PFunCallback_Recv pRecv, PFunCallback_Recv pRecvOscillo);
    ~CCommuEthernetUDP() override;

    void SetIPAddr(unsigned long nIP);
    // Sends the frame at once from the calling thread: a datagram on the
    // loopback or a LAN never blocks long, and a hand-off to the send
    // thread would cost a wake-up per request. Dropped unless connected.
    void SendNow(const char *pData, int nLength);
    bool Connect();
    void Disconnect();
    // 1 both ports equal, 0 otherwise.
    int IsExist(unsigned short nPortNormal, unsigned short nPortOscillo);
    void SetBufSize_RecvOscillo(int nSize);

    unsigned short GetPortNormal() const { return m_nPortNormal; }
    unsigned short GetPortOscillo() const { return m_nPortOscillo; }

protected:
    void ThreadProc_SendNormal() override;
    void ThreadProc_ReceiveNormal() override;
    void ThreadProc_ReceiveOscillo();
    unsigned long CurrentSendTarget() const override { return m_nRemoteIP.load(); }

    bool CreateThread_Oscillo();
    void ExitThread_Oscillo();
    static unsigned long SFunThread_ReceiveOscillo(void *pParam);

    void CloseSockets();

    std::atomic<unsigned long> m_nRemoteIP;
    unsigned short m_nPortNormal;
    int m_SocketNormal;
    int m_SocketOscillo;
    PFunCallback_Recv m_pFunRecvOscillo;
    unsigned short m_nPortOscillo;
    std::thread m_hThreadOscillo;
    char *m_pOscilloBuf;
    int m_nOscilloBufSize;
};
