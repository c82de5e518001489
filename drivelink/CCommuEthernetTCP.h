// TCP transport: it only connects and follows the connection; it carries nothing.
#pragma once

#include "CCommuBase.h"
#include "CTCPSlaveSocket.h"

#include <mutex>

class CCommuEthernetTCP : public CCommuBase {
    friend class CTCPSlaveSocket;

public:
    CCommuEthernetTCP(unsigned long nIP, unsigned short nPort, void *pUser, PFunCallback_State pState,
                      PFunCallback_Recv pRecv);
    ~CCommuEthernetTCP() override;

    // True means only that the attempt has started; the link is up once SlaveConnect gets 0.
    bool Connect();
    void Disconnect();
    void SlaveConnect(int nError);
    void SlaveClose();
    void SlaveRecv();
    void SlaveSend(void *pData, int nLength);

    unsigned long GetLocalIP() const { return m_nLocalIP; }
    unsigned short GetLocalPort() const { return m_nLocalPort; }

protected:
    // Both thread bodies are empty, as sending goes through SlaveSend.
    void ThreadProc_SendNormal() override {}
    void ThreadProc_ReceiveNormal() override {}

    CTCPSlaveSocket m_Socket;
    unsigned long m_nRemoteIP;
    unsigned short m_nRemotePort;
    // Local address and port stay 0 until the first success, and keep their last values after a
    // disconnect.
    unsigned long m_nLocalIP;
    unsigned short m_nLocalPort;
    // Copy of the socket's handle while connected, otherwise -1.
    int m_hSocket;
};
