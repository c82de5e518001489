#include "CCommuSerial.h"

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdio>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace {

speed_t BaudConstant(int baud)
{
    switch (baud) {
    case 1200: return B1200;
    case 2400: return B2400;
    case 4800: return B4800;
    case 9600: return B9600;
    case 19200: return B19200;
    case 38400: return B38400;
    case 57600: return B57600;
    case 115200: return B115200;
    default: return 0;
    }
}

// The bits of the character frame a driver sets as far as its line can
// carry them: a pseudo-terminal keeps 8 data bits and no parity whatever it
// is asked.
constexpr tcflag_t kFrameBits = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;

// The line holds what was asked, but for the frame bits its driver kept.
bool HoldsLineSettings(const termios &line, const termios &wanted)
{
    return (line.c_cflag & ~kFrameBits) == (wanted.c_cflag & ~kFrameBits) && line.c_iflag == wanted.c_iflag &&
           line.c_oflag == wanted.c_oflag && line.c_lflag == wanted.c_lflag &&
           line.c_cc[VMIN] == wanted.c_cc[VMIN] && line.c_cc[VTIME] == wanted.c_cc[VTIME] &&
           cfgetispeed(&line) == cfgetispeed(&wanted) && cfgetospeed(&line) == cfgetospeed(&wanted);
}

} // namespace

CCommuSerial::CCommuSerial(tagSerialInfo info, void *pUser, PFunCallback_State pState, PFunCallback_Recv pRecv)
    : CCommuBase(COMMU_TYPE_SERIAL, pUser, pState, pRecv),
      m_SerialInfo(info),
      m_hCom(-1),
      m_WakePipe{-1, -1},
      m_bLineLost(false),
      m_nOpenError(0)
{
}

CCommuSerial::~CCommuSerial()
{
    Disconnect();
}

std::string CCommuSerial::LineSettingsText(const tagSerialInfo &info)
{
    char text[64];
    std::snprintf(text, sizeof text, "%d,%c,%d,%d", int(info.BaudRate), info.Parity, int(info.DataBits),
                  int(info.StopBits));
    return text;
}

bool CCommuSerial::LineTermios(const tagSerialInfo &info, termios &tio)
{
    const speed_t speed = BaudConstant(info.BaudRate);
    if (speed == 0)
        return false;
    // Only whole stop bits: 1.5 has no termios form.
    if (info.StopBits != 1 && info.StopBits != 2)
        return false;
    tcflag_t size;
    switch (info.DataBits) {
    case 5: size = CS5; break;
    case 6: size = CS6; break;
    case 7: size = CS7; break;
    case 8: size = CS8; break;
    default: return false;
    }
    tcflag_t parity;
    switch (std::tolower(static_cast<unsigned char>(info.Parity))) {
    case 'n': parity = 0; break;
    case 'e': parity = PARENB; break;
    case 'o': parity = PARENB | PARODD; break;
    case 'm': parity = PARENB | CMSPAR | PARODD; break;
    case 's': parity = PARENB | CMSPAR; break;
    default: return false;
    }
    // Raw: every byte 0x00-0xFF passes unchanged, no echo, no line editing, no flow control.
    cfmakeraw(&tio);
    tio.c_cflag &= ~(CSIZE | PARENB | PARODD | CSTOPB | CRTSCTS | CMSPAR);
    tio.c_cflag |= size | parity | CLOCAL | CREAD;
    if (info.StopBits == 2)
        tio.c_cflag |= CSTOPB;
    tio.c_iflag &= ~(IXON | IXOFF | IXANY | INPCK | ISTRIP);
    tio.c_cc[VMIN] = 0;
    tio.c_cc[VTIME] = 0;
    return cfsetispeed(&tio, speed) == 0 && cfsetospeed(&tio, speed) == 0;
}

bool CCommuSerial::ApplyLineSettings()
{
    termios tio {};
    if (tcgetattr(m_hCom, &tio) != 0 || !LineTermios(m_SerialInfo, tio))
        return false;
    if (tcsetattr(m_hCom, TCSANOW, &tio) == 0)
        return true;
    // A driver refuses a call none of whose changes it can make: a line set
    // up by an earlier connect, which kept 8 data bits and no parity, is
    // asked again for even parity. What it holds then is what it can carry.
    termios now {};
    return errno == EINVAL && tcgetattr(m_hCom, &now) == 0 && HoldsLineSettings(now, tio);
}

bool CCommuSerial::Connect()
{
    std::lock_guard<std::mutex> open(m_OpenLock);
    // A connected port would otherwise be opened a second time by itself.
    if (m_hCom.load() >= 0)
        return false;
    // A line that went away left its ended threads and its pipe behind.
    Close();
    SetCurCommuState(COMMU_STATE_CONNECTING);
    const std::string path = GetComPortPath(m_SerialInfo.ComPort);
    int fd = path.empty() ? -1 : ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    m_nOpenError = fd < 0 && !path.empty() ? errno : 0;
    if (fd < 0) {
        SetCurCommuState(COMMU_STATE_DISCONNECTED);
        return false;
    }
    // Not shared: TIOCEXCL keeps other openers out, the lock also root and other links.
    if (ioctl(fd, TIOCEXCL) != 0 || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        ::close(fd);
        SetCurCommuState(COMMU_STATE_DISCONNECTED);
        return false;
    }
    m_hCom.store(fd);
    if (::pipe2(m_WakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        m_WakePipe[0] = m_WakePipe[1] = -1;
        Close();
        SetCurCommuState(COMMU_STATE_DISCONNECTED);
        return false;
    }
    if (!ApplyLineSettings() || !ClearComBuf()) {
        Close();
        SetCurCommuState(COMMU_STATE_DISCONNECTED);
        return false;
    }
    ClearPending();
    // The state must be connected before the threads look at it.
    SetCurCommuState(COMMU_STATE_CONNECTED);
    if (!CreateThread_Base()) {
        Close();
        SetCurCommuState(COMMU_STATE_DISCONNECTED);
        return false;
    }
    m_bLineLost.store(false);
    return true;
}

bool CCommuSerial::ConnectOrAwaitDevice()
{
    if (Connect())
        return true;
    std::lock_guard<std::mutex> open(m_OpenLock);
    // A node that is not there, or a device behind it that is not: an
    // adapter not plugged in yet. A port in use or refused is no such wait.
    const int e = m_nOpenError;
    if (m_hCom.load() >= 0 || (e != ENOENT && e != ENODEV && e != ENXIO))
        return false;
    m_bLineLost.store(true);
    return true;
}

void CCommuSerial::Disconnect()
{
    std::lock_guard<std::mutex> open(m_OpenLock);
    Close();
    m_bLineLost.store(false);
    SetCurCommuState(COMMU_STATE_DISCONNECTED);
}

void CCommuSerial::Close()
{
    if (m_hCom.load() >= 0)
        ClearComBuf();
    m_bExit.store(true);
    if (m_WakePipe[1] >= 0) {
        char c = 1;
        (void)!::write(m_WakePipe[1], &c, 1);
    }
    ExitThread_Base();
    if (const int fd = m_hCom.exchange(-1); fd >= 0) {
        ioctl(fd, TIOCNXCL);
        ::close(fd);
    }
    for (int &fd : m_WakePipe) {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
    ClearPending();
}

void CCommuSerial::LoseLine()
{
    // Lost before the state changes: the link, woken by the change, must
    // know the line is gone and not merely taken down.
    m_bLineLost.store(true);
    SetCurCommuState(COMMU_STATE_DISCONNECTED);
    // Closed at once, so that the device's node is free for the device when
    // it comes back (a USB adapter plugged in again gets its old name).
    std::lock_guard<std::mutex> port(m_PortLock);
    if (const int fd = m_hCom.exchange(-1); fd >= 0)
        ::close(fd);
}

bool CCommuSerial::ClearComBuf()
{
    const int fd = m_hCom.load();
    if (fd < 0)
        return false;
    return tcflush(fd, TCIOFLUSH) == 0;
}

int CCommuSerial::IsExist(tagSerialInfo &info)
{
    if (info.ComPort != m_SerialInfo.ComPort)
        return 0;
    if (info.BaudRate == m_SerialInfo.BaudRate && info.DataBits == m_SerialInfo.DataBits &&
        info.StopBits == m_SerialInfo.StopBits && info.Parity == m_SerialInfo.Parity)
        return 1;
    return -1;
}

void CCommuSerial::ThreadProc_SendNormal()
{
    // SendData and the exit wake this wait.
    while (WaitForPending()) {
        if (m_CommuState.load() != COMMU_STATE_CONNECTED) {
            ClearPending();     // left from before a disconnect
            continue;
        }
        const int len = m_nSendLen.load();
        std::lock_guard<std::mutex> port(m_PortLock);
        const int fd = m_hCom.load();
        if (fd < 0) {
            FinishPending();    // the line went away
            continue;
        }
        // Stale reply bytes of an earlier request must not meet this one.
        tcflush(fd, TCIOFLUSH);
        // A line that does not drain must not hold the frame (and the link's
        // scheduler waiting to hand over the next one) for ever.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(1000);
        int done = 0;
        while (done < len && !m_bExit.load() && std::chrono::steady_clock::now() < deadline) {
            ssize_t n = ::write(fd, m_pSendBuf + done, size_t(len - done));
            if (n > 0) {
                done += int(n);
            } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
                pollfd p {fd, POLLOUT, 0};
                poll(&p, 1, 10);
            } else {
                break;
            }
        }
        FinishPending();
    }
}

void CCommuSerial::ThreadProc_ReceiveNormal()
{
    char bytes[256];
    // Only this thread closes the port while it runs (LoseLine).
    pollfd p[2] = {{m_hCom.load(), POLLIN, 0}, {m_WakePipe[0], POLLIN, 0}};
    while (!m_bExit.load()) {
        // Wakes as soon as a byte arrives, or when Disconnect writes to the pipe.
        const int r = poll(p, 2, -1);
        if (r < 0) {
            if (errno != EINTR)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            continue;
        }
        if (p[1].revents & POLLIN)
            break;
        // A device unplugged or the far end of a pseudo-terminal closed: the
        // line stays readable for ever with nothing to read.
        if (p[0].revents & (POLLHUP | POLLERR | POLLNVAL)) {
            LoseLine();
            return;
        }
        if (!(p[0].revents & POLLIN))
            continue;
        const ssize_t n = ::read(p[0].fd, bytes, sizeof bytes);
        // 0 is no end of the line: the send thread's flush may have taken the
        // bytes the poll saw.
        if (n < 0 && errno != EAGAIN && errno != EINTR) {
            LoseLine();
            return;
        }
        if (n <= 0)
            continue;
        // The reply assembly takes one byte per call.
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        for (ssize_t i = 0; i < n && !m_bExit.load(); ++i) {
            if (m_pFunRecv)
                m_pFunRecv(m_pUser, m_CommuType, bytes + i, 0xFFFFFFFFul, 1);
        }
    }
}
