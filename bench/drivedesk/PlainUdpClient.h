// The benchmarks' plain peer over UDP: one request frame of the drives' UDP
// protocol sent from a socket of its own, then a blocking wait for the reply
// of that id, with nothing of the program's links in between.
#pragma once

#include "SimFrames.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <vector>

// A request of the given function: its register, then the count of a read
// (0 for any other function).
inline std::vector<uint8_t> PlainUdpRequest(unsigned function, uint32_t reg, uint32_t count, uint32_t id)
{
    std::vector<uint8_t> f = drivesim::UdpHead(uint8_t(function), 0, id, 8);
    drivesim::PutLE32(f, reg);
    drivesim::PutLE32(f, function == 3 ? count : 0);
    drivesim::SealUdpFrame(f);
    return f;
}

class CPlainUdpClient {
public:
    // Bound on the loopback address, to localPort (0: any free port).
    explicit CPlainUdpClient(uint16_t localPort = 0)
    {
        m_Fd = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        local.sin_port = htons(localPort);
        if (::bind(m_Fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0)
            std::perror("plain UDP client: bind");
        timeval tv{1, 0};
        setsockopt(m_Fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~CPlainUdpClient() { ::close(m_Fd); }
    CPlainUdpClient(const CPlainUdpClient &) = delete;
    CPlainUdpClient &operator=(const CPlainUdpClient &) = delete;

    // Sends the frame to ip:port (host order); true once the reply of id
    // came, false after a second without it.
    bool Ask(const std::vector<uint8_t> &frame, uint32_t id, uint32_t ip, uint16_t port)
    {
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_addr.s_addr = htonl(ip);
        to.sin_port = htons(port);
        ::sendto(m_Fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
        uint8_t buf[2048];
        for (;;) {
            const ssize_t n = ::recv(m_Fd, buf, sizeof buf, 0);
            if (n < 0)
                return false;
            if (n >= 8 && drivesim::GetLE32(buf + 4) == id)
                return true;
        }
    }

private:
    int m_Fd = -1;
};
