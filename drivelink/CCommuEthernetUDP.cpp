#include "CCommuEthernetUDP.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int OSCILLO_BUF_SIZE = 32768;

// The wildcard address, or the test-only address of DRIVELINK_BIND_ADDRESS.
in_addr_t BindAddress()
{
    const char *text = std::getenv(DRIVELINK_BIND_ADDRESS_ENV);
    in_addr addr {};
    if (text && *text && inet_pton(AF_INET, text, &addr) == 1)
        return addr.s_addr;
    return htonl(INADDR_ANY);
}

// No address reuse: a second link on the same port must fail to bind.
int OpenBoundSocket(unsigned short nPort)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = BindAddress();
    sa.sin_port = htons(nPort);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

CCommuEthernetUDP::CCommuEthernetUDP(unsigned short nPortNormal, unsigned short nPortOscillo, void *pUser,
                                     PFunCallback_State pState, PFunCallback_Recv pRecv,
                                     PFunCallback_Recv pRecvOscillo)
    : CCommuBase(COMMU_TYPE_UDP, pUser, pState, pRecv),
      m_nRemoteIP(0),
      m_nPortNormal(nPortNormal),
      m_SocketNormal(-1),
      m_SocketOscillo(-1),
      m_pFunRecvOscillo(pRecvOscillo),
      m_nPortOscillo(nPortOscillo),
      m_pOscilloBuf(nullptr),
      m_nOscilloBufSize(0)
{
    SetBufSize_RecvOscillo(OSCILLO_BUF_SIZE);
}

CCommuEthernetUDP::~CCommuEthernetUDP()
{
    // The oscilloscope thread writes into its buffer until it has stopped.
    Disconnect();
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    delete[] m_pOscilloBuf;
    m_pOscilloBuf = nullptr;
}

void CCommuEthernetUDP::SetIPAddr(unsigned long nIP)
{
    m_nRemoteIP.store(nIP);
}

bool CCommuEthernetUDP::Connect()
{
    if (m_CommuState.load() == COMMU_STATE_CONNECTED && m_SocketNormal >= 0 && m_SocketOscillo >= 0)
        return false;
    SetCurCommuState(COMMU_STATE_CONNECTING);
    ClearPending();
    m_bExit.store(false);
    m_SocketNormal = OpenBoundSocket(m_nPortNormal);
    if (m_SocketNormal < 0) {
        Disconnect();
        return false;
    }
    m_SocketOscillo = OpenBoundSocket(m_nPortOscillo);
    if (m_SocketOscillo < 0) {
        Disconnect();
        return false;
    }
    // Connected before the threads start, so they do not idle on their first pass.
    SetCurCommuState(COMMU_STATE_CONNECTED);
    if (!CreateThread_Base() || !CreateThread_Oscillo()) {
        Disconnect();
        return false;
    }
    return true;
}

void CCommuEthernetUDP::Disconnect()
{
    // Closing a socket does not end a blocking receive on Linux; shutting it
    // down does (also an unbound or unconnected one, which then reports
    // ENOTCONN): the receive returns 0 and the thread sees the exit flag.
    m_bExit.store(true);
    for (int fd : {m_SocketNormal, m_SocketOscillo})
        if (fd >= 0)
            ::shutdown(fd, SHUT_RDWR);
    ExitThread_Base();
    ExitThread_Oscillo();
    CloseSockets();
    ClearPending();
    SetCurCommuState(COMMU_STATE_DISCONNECTED);
}

void CCommuEthernetUDP::SendNow(const char *pData, int nLength)
{
    if (nLength <= 0 || nLength > m_nSendBufSize)
        return;
    // Under the hand-off's mutex, so that the socket is not closed under the send.
    std::lock_guard<std::mutex> lock(m_PendingMutex);
    if (m_bExit.load() || m_CommuState.load() != COMMU_STATE_CONNECTED || m_SocketNormal < 0)
        return;
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(uint32_t(m_nRemoteIP.load()));
    to.sin_port = htons(m_nPortNormal);
    // Never waits for room in a full send buffer: the link manager must stay
    // free for the other drives' requests and stops. Errors are not
    // reported: the request gets no reply and times out.
    (void)::sendto(m_SocketNormal, pData, size_t(nLength), MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&to),
                   sizeof to);
}

void CCommuEthernetUDP::CloseSockets()
{
    std::lock_guard<std::mutex> lock(m_PendingMutex);
    if (m_SocketNormal >= 0)
        ::close(m_SocketNormal);
    if (m_SocketOscillo >= 0)
        ::close(m_SocketOscillo);
    m_SocketNormal = m_SocketOscillo = -1;
}

int CCommuEthernetUDP::IsExist(unsigned short nPortNormal, unsigned short nPortOscillo)
{
    return (nPortNormal == m_nPortNormal && nPortOscillo == m_nPortOscillo) ? 1 : 0;
}

void CCommuEthernetUDP::SetBufSize_RecvOscillo(int nSize)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    delete[] m_pOscilloBuf;
    m_pOscilloBuf = nullptr;
    m_nOscilloBufSize = nSize;
    if (nSize > 0)
        m_pOscilloBuf = new char[size_t(nSize)]();
}

bool CCommuEthernetUDP::CreateThread_Oscillo()
{
    try {
        m_hThreadOscillo = std::thread([this] { SFunThread_ReceiveOscillo(this); });
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

void CCommuEthernetUDP::ExitThread_Oscillo()
{
    WaitForThreadFinish(m_hThreadOscillo);
}

unsigned long CCommuEthernetUDP::SFunThread_ReceiveOscillo(void *pParam)
{
    pthread_setname_np(pthread_self(), "link oscillo");
    static_cast<CCommuEthernetUDP *>(pParam)->ThreadProc_ReceiveOscillo();
    return 0;
}

void CCommuEthernetUDP::ThreadProc_SendNormal()
{
    // Frames handed to SendData (the link manager sends its own requests
    // with SendNow); SendData and the exit wake this wait.
    while (WaitForPending()) {
        if (m_CommuState.load() != COMMU_STATE_CONNECTED) {
            ClearPending();     // left from before a disconnect
            continue;
        }
        sockaddr_in to {};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(uint32_t(m_nSendTarget));
        to.sin_port = htons(m_nPortNormal);
        // Errors are not reported: the request gets no reply and times out.
        (void)::sendto(m_SocketNormal, m_pSendBuf, size_t(m_nSendLen.load()), 0,
                       reinterpret_cast<sockaddr *>(&to), sizeof to);
        FinishPending();
    }
}

void CCommuEthernetUDP::ThreadProc_ReceiveNormal()
{
    while (!m_bExit.load()) {
        sockaddr_in from {};
        socklen_t fromLen = sizeof from;
        // Blocks until a datagram arrives or Disconnect shuts the socket down.
        // MSG_TRUNC gives the real length, so oversized ones are seen.
        ssize_t n = ::recvfrom(m_SocketNormal, m_pRecvBuf, size_t(m_nRecvBufSize), MSG_TRUNC,
                               reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n < 0) {
            if (errno != EINTR)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        // A drive answers from its data port; datagrams from any other port are
        // not replies. Longer than the buffer: never a reply, and its bytes were cut.
        if (n == 0 || n > m_nRecvBufSize || ntohs(from.sin_port) != m_nPortNormal)
            continue;
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        if (m_pFunRecv && !m_bExit.load())
            m_pFunRecv(m_pUser, m_CommuType, m_pRecvBuf, ntohl(from.sin_addr.s_addr), int(n));
    }
}

void CCommuEthernetUDP::ThreadProc_ReceiveOscillo()
{
    while (!m_bExit.load()) {
        sockaddr_in from {};
        socklen_t fromLen = sizeof from;
        ssize_t n = ::recvfrom(m_SocketOscillo, m_pOscilloBuf, size_t(m_nOscilloBufSize), MSG_TRUNC,
                               reinterpret_cast<sockaddr *>(&from), &fromLen);
        if (n < 0) {
            if (errno != EINTR)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (n == 0 || n > m_nOscilloBufSize)
            continue;
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        if (m_pFunRecvOscillo && !m_bExit.load())
            m_pFunRecvOscillo(m_pUser, m_CommuType, m_pOscilloBuf, ntohl(from.sin_addr.s_addr), int(n));
    }
}
