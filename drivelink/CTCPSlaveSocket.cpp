/*
 * Runs a non-blocking IPv4 TCP client socket and a thread that polls it, handing the connect
 * result, incoming data and the end of the connection to virtual handlers. Create must succeed
 * before Connect, which starts the thread; Close wakes that thread through a pipe. The handlers
 * run on the thread itself, so a Close made inside one skips the join and leaves the pipe open for
 * a later Close.
 */
#include "CTCPSlaveSocket.h"

#include "CCommuEthernetTCP.h"

#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

CTCPSlaveSocket::CTCPSlaveSocket() : m_pBase(nullptr), m_Socket(-1), m_WakePipe{-1, -1}, m_bExit(false) {}

CTCPSlaveSocket::~CTCPSlaveSocket()
{
    Close();
}

void CTCPSlaveSocket::SetBasePoint(CCommuEthernetTCP *pBase)
{
    m_pBase = pBase;
}

bool CTCPSlaveSocket::Create()
{
    Close();
    if (::pipe2(m_WakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_WakePipe[0] = m_WakePipe[1] = -1;
        return false;
    }
    m_Socket = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (m_Socket < 0) {
        Close();
        return false;
    }
    // Close has set the flag; left set, it would end the new thread's loop at once.
    m_bExit.store(false);
    return true;
}

bool CTCPSlaveSocket::Connect(unsigned long nIP, unsigned short nPort)
{
    if (m_Socket < 0)
        return false;
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(uint32_t(nIP));
    sa.sin_port = htons(nPort);
    int r = ::connect(m_Socket, reinterpret_cast<sockaddr *>(&sa), sizeof sa);
    // A non-blocking connect normally reports EINPROGRESS. The thread learns the outcome, and an
    // immediate success takes the same path because the socket is then writable.
    if (r != 0 && errno != EINPROGRESS)
        return false;
    try {
        m_hThread = std::thread([this] { ThreadProc_Notify(); });
    } catch (const std::system_error &) {
        return false;
    }
    return true;
}

void CTCPSlaveSocket::Close()
{
    m_bExit.store(true);
    // The flag is set before the byte is written, so the woken thread finds it set. The byte is
    // never read, which keeps the pipe readable for every later poll.
    if (m_WakePipe[1] >= 0) {
        char c = 1;
        (void)!::write(m_WakePipe[1], &c, 1);
    }
    // From the notification thread itself (a close notification): the thread
    // ends after the notification returns and is joined later.
    const bool own = m_NotifyId.load() == std::this_thread::get_id();
    if (!own && m_hThread.joinable()) {
        m_hThread.join();
        m_NotifyId.store(std::thread::id());
    }
    // Any other caller has joined the thread by now, so the descriptor is not closed, and perhaps
    // reused, while it is being polled.
    if (m_Socket >= 0)
        ::close(m_Socket);
    m_Socket = -1;
    if (!own) {
        for (int &fd : m_WakePipe) {
            if (fd >= 0)
                ::close(fd);
            fd = -1;
        }
    }
}

int CTCPSlaveSocket::Receive(void *pBuf, int nLen)
{
    if (m_Socket < 0)
        return -1;
    return int(::recv(m_Socket, pBuf, size_t(nLen), MSG_DONTWAIT));
}

int CTCPSlaveSocket::Send(const void *pBuf, int nLen)
{
    if (m_Socket < 0)
        return -1;
    // MSG_NOSIGNAL turns a broken connection into an error return instead of SIGPIPE. Fewer than
    // nLen bytes may be accepted; the count is returned.
    return int(::send(m_Socket, pBuf, size_t(nLen), MSG_DONTWAIT | MSG_NOSIGNAL));
}

bool CTCPSlaveSocket::GetSockName(unsigned long &nIP, unsigned short &nPort) const
{
    sockaddr_in sa {};
    socklen_t len = sizeof sa;
    if (m_Socket < 0 || ::getsockname(m_Socket, reinterpret_cast<sockaddr *>(&sa), &len) != 0)
        return false;
    nIP = ntohl(sa.sin_addr.s_addr);
    nPort = ntohs(sa.sin_port);
    return true;
}

// Drops up to 256 bytes. An override must also consume data, since unread bytes make the next poll
// return immediately.
void CTCPSlaveSocket::OnReceive(int)
{
    char buf[256];
    Receive(buf, sizeof buf);
}

void CTCPSlaveSocket::OnConnect(int nError)
{
    if (m_pBase)
        m_pBase->SlaveConnect(nError);
}

void CTCPSlaveSocket::OnClose(int)
{
    if (m_pBase)
        m_pBase->SlaveClose();
}

void CTCPSlaveSocket::ThreadProc_Notify()
{
    m_NotifyId.store(std::this_thread::get_id());
    const int fd = m_Socket;
    bool connected = false;
    while (!m_bExit.load()) {
        // Writability marks the end of the connect attempt. After that POLLOUT would fire almost
        // constantly, so only input is watched.
        pollfd p[2] = {{fd, short(connected ? POLLIN : POLLOUT), 0}, {m_WakePipe[0], POLLIN, 0}};
        int r = ::poll(p, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || (p[1].revents & POLLIN) || m_bExit.load())
            return;
        if (!connected) {
            int err = 0;
            socklen_t len = sizeof err;
            ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len);
            // A failed connect ends the thread here, without an OnClose.
            OnConnect(err);
            if (err != 0)
                return;
            connected = true;
            continue;
        }
        char probe;
        // Peeking leaves the byte for OnReceive while telling data (1) from an orderly shutdown by
        // the peer (0).
        ssize_t n = ::recv(fd, &probe, 1, MSG_PEEK | MSG_DONTWAIT);
        if (n > 0) {
            OnReceive(0);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            OnClose(n == 0 ? 0 : errno);
            return;
        }
    }
}
