/*
 * Plays one drive on two UDP sockets. A thread in Serve waits for datagrams on the data socket and
 * hands each to Handle, which checks it, works on the drive's registers, records it, applies any
 * injected fault, replies and calls the observer. A second thread can stream sine waves from the
 * oscilloscope socket. Stop flags and joins both threads before it closes the descriptors they
 * use.
 */
#include "UdpServer.h"

#include <cerrno>
#include <chrono>
#include <cmath>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace drivesim {

namespace {

// The result is in host order; 0 stands for text that is no IPv4 address, and Start then refuses
// to run.
uint32_t ParseIp(const std::string &ip)
{
    in_addr a {};
    if (inet_pton(AF_INET, ip.c_str(), &a) != 1)
        return 0;
    return ntohl(a.s_addr);
}

int Bind(uint32_t ip, uint16_t port)
{
    int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in sa {};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(ip);
    sa.sin_port = htons(port);
    if (::bind(fd, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

} // namespace

UdpServer::UdpServer(const std::string &ip, uint16_t dataPort, uint16_t oscilloPort)
    : m_ip(ip), m_dataPort(dataPort), m_oscilloPort(oscilloPort), m_drive(ParseIp(ip))
{
}

UdpServer::~UdpServer()
{
    Stop();
}

bool UdpServer::Start()
{
    // An open data socket marks a started server, so a second call changes nothing.
    if (m_data >= 0)
        return true;
    if (Address() == 0 || ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    m_data = Bind(Address(), m_dataPort);
    m_oscillo = Bind(Address(), m_oscilloPort);
    // If only one socket could be bound, Stop closes it and the pipe, which leaves Start free to
    // be tried again.
    if (m_data < 0 || m_oscillo < 0) {
        Stop();
        return false;
    }
    // An earlier Stop left the flag set, and Serve would end at once with it.
    m_stop = false;
    m_thread = std::thread([this] { Serve(); });
    return true;
}

void UdpServer::Stop()
{
    StopOscilloStream();
    m_stop = true;
    // Serve sleeps in poll without a time-out; the flag alone would not wake it, the byte does.
    if (m_wake[1] >= 0) {
        char c = 1;
        (void)!::write(m_wake[1], &c, 1);
    }
    if (m_thread.joinable())
        m_thread.join();
    // The -1 makes a repeated Stop harmless and lets Start open everything anew.
    for (int *fd : {&m_data, &m_oscillo, &m_wake[0], &m_wake[1]}) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

void UdpServer::SetRequestObserver(RequestObserver observer)
{
    std::lock_guard<std::mutex> lock(m_observerLock);
    m_observer = std::move(observer);
}

bool UdpServer::SendTo(int fd, uint32_t ip, uint16_t port, const std::vector<uint8_t> &bytes)
{
    if (fd < 0)
        return false;
    sockaddr_in to {};
    to.sin_family = AF_INET;
    to.sin_addr.s_addr = htonl(ip);
    to.sin_port = htons(port);
    // True means the socket took the whole datagram, not that it arrived.
    return ::sendto(fd, bytes.data(), bytes.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to) ==
           ssize_t(bytes.size());
}

bool UdpServer::SendRawData(uint32_t ip, const std::vector<uint8_t> &bytes)
{
    return SendTo(m_data, ip, m_dataPort, bytes);
}

bool UdpServer::SendRawOscillo(uint32_t ip, const std::vector<uint8_t> &bytes)
{
    return SendTo(m_oscillo, ip, m_oscilloPort, bytes);
}

bool UdpServer::SendOscillo(uint32_t ip, uint32_t packet, uint16_t word, const std::vector<OscilloBlock> &blocks)
{
    return SendRawOscillo(ip, OscilloDatagram(packet, word, blocks));
}

void UdpServer::StartOscilloStream(uint32_t ip, int channels, int intervalMs)
{
    // The old thread must be joined first: assigning to a joinable std::thread ends the program.
    StopOscilloStream();
    m_streamStop = false;
    m_stream = std::thread([=, this] { Stream(ip, channels, intervalMs); });
}

void UdpServer::StopOscilloStream()
{
    m_streamStop = true;
    if (m_stream.joinable())
        m_stream.join();
}

void UdpServer::Stream(uint32_t ip, int channels, int intervalMs)
{
    uint16_t seq = 0;
    while (!m_streamStop && !m_stop) {
        std::vector<OscilloBlock> blocks(size_t(channels > 0 ? channels : 1));
        for (size_t c = 0; c < blocks.size(); ++c) {
            blocks[c].channel = uint16_t(c + 1);
            blocks[c].sequence = seq;
            // The phase runs on across packets, sequence 2 starting at sample 128, and each
            // channel is shifted by one radian. Values stay between 22768 and 42768.
            for (int s = 0; s < 64; ++s)
                blocks[c].samples[s] =
                    uint16_t(32768 + 10000 * std::sin(0.1 * double(seq * 64 + s) + double(c)));
        }
        // A failed send keeps the packet number for the next round, while the block sequence moves
        // on regardless.
        if (SendOscillo(ip, m_packets.load(), 0, blocks))
            ++m_packets;
        ++seq;
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(intervalMs);
        // Sleeping in 1 ms steps lets a stop take effect without waiting out the interval.
        while (!m_streamStop && !m_stop && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

void UdpServer::Hold(const SimDrive &drive, const Fault &fault)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(fault.param > 0 ? fault.param : 10000);
    // This wait runs on the Serve thread, so further requests stay in the socket until it ends;
    // ReleaseHeld has to come from another thread.
    while (!m_stop && !drive.IsReleased(fault.ticket) && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void UdpServer::Pause(int ms)
{
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (!m_stop && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void UdpServer::Serve()
{
    // Larger than any UDP payload, so no datagram is cut.
    std::vector<uint8_t> buf(65536);
    while (!m_stop) {
        pollfd p[2] = {{m_data, POLLIN, 0}, {m_wake[0], POLLIN, 0}};
        int r = poll(p, 2, -1);
        if (r < 0 && errno == EINTR)
            continue;
        if (r < 0 || (p[1].revents & POLLIN))
            break;
        sockaddr_in from {};
        socklen_t len = sizeof from;
        // Linux may report a datagram as readable and then discard it for a bad checksum; a
        // blocking receive would then hang where the wake pipe cannot reach it.
        ssize_t n = ::recvfrom(m_data, buf.data(), buf.size(), MSG_DONTWAIT, reinterpret_cast<sockaddr *>(&from), &len);
        if (n <= 0)
            continue;
        Handle(buf.data(), size_t(n), ntohl(from.sin_addr.s_addr), ntohs(from.sin_port));
    }
}

// The size test comes first because the other conditions read the 16-byte head. The length must
// match exactly: a payload of 8 needs a datagram of 24 bytes.
void UdpServer::Handle(const uint8_t *d, size_t n, uint32_t fromIp, uint16_t fromPort)
{
    // Requests that a drive would not take are dropped without an answer.
    if (n < 16 || d[3] != 0 || GetLE32(d + 12) + 16 != n || Crc16(d + 2, n - 2) != GetLE16(d))
        return;
    Request req;
    req.time = std::chrono::steady_clock::now();
    req.udp = true;
    req.address = fromIp;
    req.id = GetLE32(d + 4);
    req.function = d[2];
    // Taken only after the checks above, so a dropped datagram uses up no fault.
    const Fault fault = m_drive.TakeFault(req.function);
    req.fault = fault.kind;

    uint8_t status = 0;
    uint8_t replyFn = req.function;
    std::vector<uint8_t> payload;
    if (req.function == 3 && n >= 24) {
        req.reg = GetLE32(d + 16);
        req.count = GetLE32(d + 20);
        // A count out of range gets an empty buffer, so the sender cannot make it large, and the
        // reply then carries 0 words.
        std::vector<uint16_t> words(req.count <= 100 ? req.count : 0);
        if (req.count < 1 || req.count > 100)
            status = 3;
        else
            status = m_drive.Registers().Read(req.reg, req.count, words.data());
        // A refused read may have filled some words already; they are zeroed for the reply, and
        // the log entry keeps no data.
        if (status == 0)
            req.data = words;
        else
            std::fill(words.begin(), words.end(), 0);
        uint32_t count = uint32_t(words.size());
        if (fault.kind == FaultKind::WrongCount && count > 0)
            --count;
        payload = {status, 0, 0, 0};
        PutLE32(payload, count);
        for (uint32_t i = 0; i < count; ++i)
            PutLE16(payload, words[i]);
    } else if (req.function == 6 && n >= 24) {
        req.reg = GetLE32(d + 16);
        req.count = 1;
        const uint16_t value = uint16_t(GetLE32(d + 20));
        req.data = {value};
        status = m_drive.Registers().Write(req.reg, &value, 1);
        payload = {status, 0, 0, 0};
    } else if (req.function == 7 && n >= 24) {
        req.reg = GetLE32(d + 16);
        req.count = GetLE32(d + 20);
        // Three words need exactly 30 bytes; this keeps the loop below inside the datagram.
        if (req.count < 1 || req.count > 100 || n != 24 + 2 * size_t(req.count)) {
            status = 3;
        } else {
            for (uint32_t i = 0; i < req.count; ++i)
                req.data.push_back(GetLE16(d + 24 + 2 * i));
            status = m_drive.Registers().Write(req.reg, req.data.data(), req.count);
        }
        if (m_drive.ReplyWriteAs6())
            replyFn = 6;
        payload = {status, 0, 0, 0};
    } else if (req.function == 8 && n >= 20) {
        req.reg = GetLE32(d + 16);     // the address the request carries
        payload = {0, 0, 0, 0};
    } else {
        payload = {1, 0, 0, 0};
    }
    // This replaces only the status: the register work is done by now, so a write answered with an
    // exception may still have been stored.
    if (fault.kind == FaultKind::Exception && !payload.empty())
        payload[0] = uint8_t(fault.param ? fault.param : 4);
    // Recorded before any delay or silence, so a test sees the request even when no reply leaves.
    m_drive.Record(req);
    const uint8_t replyStatus = payload.empty() ? 0 : payload[0];

    uint32_t id = req.id;
    // The id, function and size faults are applied before sealing, so these replies still carry a
    // valid CRC.
    if (fault.kind == FaultKind::WrongId)
        ++id;
    if (fault.kind == FaultKind::WrongFunction)
        replyFn = uint8_t(replyFn == 3 ? 6 : 3);
    if (fault.kind == FaultKind::Oversized)
        payload.resize(1100 - 16, 0);
    std::vector<uint8_t> reply = UdpHead(replyFn, 1, id, uint32_t(payload.size()));
    reply.insert(reply.end(), payload.begin(), payload.end());
    SealUdpFrame(reply);
    switch (fault.kind) {
    case FaultKind::Silence:
        return;
    case FaultKind::Late:
        Pause(fault.param);
        break;
    case FaultKind::Hold:
        Hold(m_drive, fault);
        break;
    case FaultKind::BadCrc:
        // Done after sealing, so the CRC no longer fits the frame.
        reply[0] ^= 0x5A;
        break;
    case FaultKind::Short:
        // A 20-byte reply shrinks to 10 by default and to 15 with param 5; its head still states
        // the full length.
        reply.resize(reply.size() - (fault.param > 0 ? std::min<size_t>(size_t(fault.param), reply.size())
                                                     : reply.size() / 2));
        break;
    default:
        break;
    }
    // A stop during Pause or Hold drops the reply and the observer call.
    if (m_stop)
        return;
    SendTo(m_data, fromIp, fromPort, reply);
    // The observer runs after the reply with this lock held, so SetRequestObserver waits for a
    // running call to finish; calling it from inside the observer would deadlock.
    std::lock_guard<std::mutex> lock(m_observerLock);
    if (m_observer)
        m_observer(req, replyStatus);
}

} // namespace drivesim
