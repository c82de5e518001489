// One simulated drive: its registers, the faults to inject and the log of the
// requests it has seen.
#pragma once

#include "RegisterMap.h"
#include "WriteLog.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace drivesim {

enum class FaultKind {
    None,
    Silence,        // no reply
    Late,           // reply after param milliseconds
    BadCrc,         // reply with a wrong CRC
    WrongStation,   // Modbus: another station's address
    WrongId,        // UDP: another id
    Short,          // reply cut by param bytes (default: half of it)
    Oversized,      // UDP: a datagram above 1,024 bytes; Modbus: param extra bytes after the reply
    Exception,      // Modbus exception or UDP status byte param
    WrongCount,     // a read reply whose count is one word less (Modbus: the byte count only)
    WrongEcho,      // Modbus 6/16: the echo differs
    WrongFunction,  // reply with another function
    Split,          // Modbus: reply byte by byte, param ms apart
    Garbage,        // Modbus: bytes of another station before the reply
    Hold,           // reply held back until ReleaseHeld(), at most param ms (0: 10 s)
};

struct Fault {
    FaultKind kind = FaultKind::None;
    int param = 0;
    int times = 1;          // number of requests it applies to, -1 for every one
    int function = 0;       // only requests of this function, 0 for any
    uint64_t ticket = 0;    // Hold: the releases counted when the request came
};

FaultKind FaultKindFromName(const std::string &name);
std::string FaultKindName(FaultKind kind);

struct Request {
    std::chrono::steady_clock::time_point time;
    bool udp = false;
    uint32_t address = 0;   // station, or the sender's IPv4 (host order)
    uint32_t id = 0;        // UDP id
    uint8_t function = 0;
    uint32_t reg = 0;
    uint32_t count = 0;
    std::vector<uint16_t> data;     // words written, or read as answered
    FaultKind fault = FaultKind::None;
};

class SimDrive {
public:
    explicit SimDrive(uint32_t address);

    uint32_t Address() const { return m_address; }
    RegisterMap &Registers() { return m_registers; }

    // Faults apply in the order added, each for its number of requests.
    void AddFault(const Fault &fault);
    void ClearFaults();
    // The fault for the next request of this function (consumes one use).
    Fault TakeFault(uint8_t function);
    // Lets every reply held back now (FaultKind::Hold) go.
    void ReleaseHeld();
    // Whether a reply held since ticket (Fault::ticket) may go.
    bool IsReleased(uint64_t ticket) const { return m_releases.load() != ticket; }

    // UDP: answer a function-7 write with function 6, as some drives do.
    void SetReplyWriteAs6(bool on) { m_writeAs6 = on; }
    bool ReplyWriteAs6() const { return m_writeAs6; }

    void Record(const Request &request);
    std::vector<Request> Log() const;
    size_t RequestCount() const;
    void ClearLog();
    // True once at least n requests were seen, false after the time-out.
    bool WaitForRequests(size_t n, std::chrono::milliseconds timeout) const;
    // Every register written, with its time; ClearLog leaves it.
    WriteLog &Writes() { return m_writes; }
    const WriteLog &Writes() const { return m_writes; }

private:
    const uint32_t m_address;
    RegisterMap m_registers;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_cond;
    std::deque<Fault> m_faults;
    std::vector<Request> m_log;
    WriteLog m_writes;
    std::atomic<bool> m_writeAs6 {false};
    std::atomic<uint64_t> m_releases {0};
};

} // namespace drivesim
