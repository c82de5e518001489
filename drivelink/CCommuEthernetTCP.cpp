/*
 * Runs one outgoing TCP connection through the states disconnected, connecting and connected.
 * Connect starts the attempt, and SlaveConnect settles it with an error code, where 0 means the
 * link is up. Disconnect and SlaveClose share one teardown, and received bytes go no further than
 * SlaveRecv.
 */
#include "CCommuEthernetTCP.h"

CCommuEthernetTCP::CCommuEthernetTCP(unsigned long nIP, unsigned short nPort, void *pUser,
                                     PFunCallback_State pState, PFunCallback_Recv pRecv)
    : CCommuBase(COMMU_TYPE_TCP, pUser, pState, pRecv),
      m_nRemoteIP(nIP),
      m_nRemotePort(nPort),
      m_nLocalIP(0),
      m_nLocalPort(0),
      m_hSocket(-1)
{
}

CCommuEthernetTCP::~CCommuEthernetTCP()
{
    Disconnect();
    // Also a connect still under way.
    m_Socket.Close();
}

bool CCommuEthernetTCP::Connect()
{
    // Also while a connect is still under way, which owns the socket.
    if (m_CommuState.load() != COMMU_STATE_DISCONNECTED)
        return false;
    // Set before the socket starts, so that it cannot overwrite the state SlaveConnect sets with
    // the outcome.
    SetCurCommuState(COMMU_STATE_CONNECTING);
    if (!m_Socket.Create()) {
        m_Socket.Close();
        SetCurCommuState(COMMU_STATE_DISCONNECTED);
        return false;
    }
    m_Socket.SetBasePoint(this);
    if (!m_Socket.Connect(m_nRemoteIP, m_nRemotePort)) {
        m_Socket.Close();
        SetCurCommuState(COMMU_STATE_DISCONNECTED);
        return false;
    }
    return true;
}

void CCommuEthernetTCP::Disconnect()
{
    // Acts on an established link only, so a repeated call, or SlaveClose after Disconnect,
    // reports no second state change.
    if (m_CommuState.load() == COMMU_STATE_CONNECTED) {
        m_Socket.Close();
        m_hSocket = -1;
        SetCurCommuState(COMMU_STATE_DISCONNECTED);
    }
}

void CCommuEthernetTCP::SlaveConnect(int nError)
{
    if (nError != 0) {
        // A refused or unreachable peer: the link is down, not still connecting.
        m_Socket.Close();
        m_hSocket = -1;
        SetCurCommuState(COMMU_STATE_DISCONNECTED);
        return;
    }
    m_Socket.GetSockName(m_nLocalIP, m_nLocalPort);
    m_hSocket = m_Socket.GetHandle();
    SetCurCommuState(COMMU_STATE_CONNECTED);
}

void CCommuEthernetTCP::SlaveClose()
{
    Disconnect();
}

void CCommuEthernetTCP::SlaveRecv()
{
    char buf[256];
    // Takes up to 256 bytes off the socket and drops them; the receive callback is not called.
    m_Socket.Receive(buf, sizeof buf);
}

void CCommuEthernetTCP::SlaveSend(void *pData, int nLength)
{
    m_Socket.Send(pData, nLength);
}
