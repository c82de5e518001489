// One drive on UDP: request/reply on its data port and the oscilloscope stream
// from its oscilloscope port. Each drive has its own (loopback) address.
#pragma once

#include "SimDrive.h"
#include "SimFrames.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace drivesim {

class UdpServer {
public:
    // ip: dotted IPv4 the drive binds to; the link talks to the same ports.
    UdpServer(const std::string &ip, uint16_t dataPort, uint16_t oscilloPort);
    ~UdpServer();
    UdpServer(const UdpServer &) = delete;
    UdpServer &operator=(const UdpServer &) = delete;

    bool Start();
    void Stop();

    SimDrive &Drive() { return m_drive; }
    uint32_t Address() const { return m_drive.Address(); }
    uint16_t DataPort() const { return m_dataPort; }
    uint16_t OscilloPort() const { return m_oscilloPort; }

    // Raw datagrams: from the data port to (ip, the data port), and from the
    // oscilloscope port to (ip, the oscilloscope port); ip in host order.
    bool SendRawData(uint32_t ip, const std::vector<uint8_t> &bytes);
    bool SendRawOscillo(uint32_t ip, const std::vector<uint8_t> &bytes);
    bool SendOscillo(uint32_t ip, uint32_t packet, uint16_t word, const std::vector<OscilloBlock> &blocks);

    // Called on the server's thread after each request has been answered,
    // with the status byte of the reply. Once the setter returns, the
    // previous observer is no longer running.
    using RequestObserver = std::function<void(const Request &, uint8_t status)>;
    void SetRequestObserver(RequestObserver observer);

    // A steady stream: every interval a datagram with one block per channel.
    void StartOscilloStream(uint32_t ip, int channels, int intervalMs);
    void StopOscilloStream();
    uint32_t OscilloPacketsSent() const { return m_packets.load(); }

private:
    void Serve();
    void Handle(const uint8_t *data, size_t length, uint32_t fromIp, uint16_t fromPort);
    void Stream(uint32_t ip, int channels, int intervalMs);
    bool SendTo(int fd, uint32_t ip, uint16_t port, const std::vector<uint8_t> &bytes);
    void Pause(int ms);
    // A reply held back until the test releases it (FaultKind::Hold).
    void Hold(const SimDrive &drive, const Fault &fault);

    const std::string m_ip;
    const uint16_t m_dataPort;
    const uint16_t m_oscilloPort;
    SimDrive m_drive;
    int m_data = -1;
    int m_oscillo = -1;
    int m_wake[2] = {-1, -1};
    std::thread m_thread;
    std::thread m_stream;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_streamStop{false};
    std::atomic<uint32_t> m_packets{0};
    std::mutex m_observerLock;
    RequestObserver m_observer;      // under m_observerLock
};

} // namespace drivesim
