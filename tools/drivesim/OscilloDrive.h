// The oscilloscope of a simulated UDP drive: it follows the register
// handshake (start, second start step, the function-7 set-up block, stop,
// the fault-waveform command, the function-8 keep-alive) that a UdpServer
// receives and streams 64-sample packets of known waveforms for the
// channels set up, at the drive's rate or faster, with the injections a
// test needs. A fault upload sends an announcement packet and the samples
// of the signals it was given.
#pragma once

#include "UdpServer.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace drivesim {

struct OscilloRegisterSet {
    uint32_t start;
    uint32_t startSecond;
    uint32_t stop;
    uint32_t faultWave;
    uint32_t setup;         // where the set-up block is written
};

// KQ6600 has its own registers, every other model the default set.
OscilloRegisterSet OscilloRegistersOf(const std::string &model);

// Sample k of packet p of the signal with this key (the slot of the set-up
// block, or the signal id of a fault upload): a sawtooth through the whole
// 16-bit range, so every bit of the word changes and signed and unsigned
// readings differ.
uint16_t OscilloWave(uint32_t key, uint32_t packet, int k);

// The drive's packets per second: one packet stands for 32 ms.
constexpr double OSCILLO_REAL_RATE = 1000.0 / 32.0;

enum class OscilloInjection {
    Loss,           // param packets from this one are not sent
    Reorder,        // this packet goes after the next one
    Duplicate,      // this packet is sent twice
    BadHeader,      // a malformed datagram goes first (param: 0 function, 1 direction, 2 length, 3 count)
    Restart,        // the packet numbers start again at 0 here
    OtherSender,    // this packet also comes from the address param (IPv4, host order)
    StrayNumber,    // a datagram numbered param ahead of this packet goes first, from the drive's own address
    Silence,        // from here nothing is sent; the drive still answers requests
};

struct OscilloEvent {
    OscilloInjection kind;
    uint32_t at;            // the packet of the stream (0 = its first) it applies to
    uint32_t param = 1;
};

// One signal of a fault upload: the channel it is announced on (from 1)
// and its signal id.
struct FaultSignal {
    uint16_t channel;
    uint16_t signal;
};

class OscilloDrive {
public:
    // Attaches to the server (before it starts) for a drive of that model.
    OscilloDrive(UdpServer &server, const std::string &model);
    ~OscilloDrive();
    OscilloDrive(const OscilloDrive &) = delete;
    OscilloDrive &operator=(const OscilloDrive &) = delete;

    // Packets per second, OSCILLO_REAL_RATE by default; 0 sends as fast as it can.
    void SetRate(double packetsPerSecond);
    // The first packet goes this long after the set-up block (or fault command).
    void SetStartDelay(std::chrono::milliseconds delay);
    // While held, a completed handshake arms the stream but nothing is sent;
    // releasing it starts the stream at once.
    void HoldStream(bool hold);
    // The number of the stream's first packet (0 by default).
    void SetFirstPacket(uint32_t number);
    // The stream ends by itself after this many packets; 0 never.
    void SetPacketLimit(uint32_t count);
    void Inject(const OscilloEvent &event);
    // What the fault-waveform command uploads: packet 0 announces the
    // signals, packets 1 .. packets - 1 carry their samples.
    void SetFaultUpload(const std::vector<FaultSignal> &list, uint32_t packets);

    bool Streaming() const;
    // Packets of the stream so far, sent or not.
    uint32_t StreamPackets() const;
    // The packet numbers that left the drive's own address, in sending order.
    std::vector<uint32_t> SentNumbers() const;
    // Slot -> channel of the last set-up block.
    std::vector<std::pair<int, uint16_t>> Channels() const;
    uint32_t KeepAlives() const;
    uint32_t FaultPacketsSent() const;

    bool WaitStreaming(bool on, std::chrono::milliseconds timeout) const;
    bool WaitStreamPackets(uint32_t n, std::chrono::milliseconds timeout) const;
    bool WaitFaultUpload(std::chrono::milliseconds timeout) const;

private:
    void OnRequest(const Request &request, uint8_t status);
    void OnSetupBlock(const Request &request);
    void ThreadProc_Stream();
    // One due packet, sent with the lock released.
    void SendLivePacket(std::unique_lock<std::mutex> &lock);
    void SendFaultPacket(std::unique_lock<std::mutex> &lock);
    std::vector<OscilloBlock> LiveBlocks(uint32_t number) const;
    bool SendFrom(uint32_t fromIp, uint32_t toIp, uint32_t number, const std::vector<OscilloBlock> &blocks);
    std::chrono::steady_clock::time_point DueTime(uint32_t index) const;

    UdpServer &m_server;
    const OscilloRegisterSet m_regs;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_wake;
    std::thread m_thread;
    bool m_stop = false;
    int m_armed = 0;            // 1 start written, 2 second step written
    bool m_streaming = false;
    bool m_faultPending = false;
    double m_rate = OSCILLO_REAL_RATE;
    std::chrono::milliseconds m_delay{0};
    uint32_t m_firstNumber = 0;
    uint32_t m_limit = 0;
    uint32_t m_destination = 0;
    std::chrono::steady_clock::time_point m_startAt;
    uint32_t m_index = 0;       // packets of the stream so far
    uint32_t m_number = 0;      // number of the next packet
    bool m_silent = false;
    bool m_hold = false;
    std::vector<std::pair<int, uint16_t>> m_channels;
    std::vector<OscilloEvent> m_events;
    std::vector<uint32_t> m_sent;
    // A reordered packet waits here for the next one: (number, blocks).
    std::deque<std::pair<uint32_t, std::vector<OscilloBlock>>> m_held;
    uint32_t m_keepAlives = 0;
    std::vector<FaultSignal> m_faultSignals;
    uint32_t m_faultPackets = 0;
    uint32_t m_faultIndex = 0;
};

} // namespace drivesim
