// The writes a simulated drive has taken, one entry per register written,
// each with the time it arrived. The times of all drives come from one
// clock, so a test also sees in what order writes reached several drives.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <vector>

namespace drivesim {

struct Request;

struct Write {
    std::chrono::steady_clock::time_point time;
    bool udp = false;
    uint32_t address = 0;   // station, or the sender's IPv4 (host order)
    uint8_t function = 0;   // 6, 7 or 16
    uint32_t reg = 0;
    uint16_t value = 0;
};

class WriteLog {
public:
    // Logs the registers a request writes (functions 6, 7 and 16); other
    // requests are passed over.
    void Add(const Request &request);
    std::vector<Write> Entries() const;
    // The writes to one register, in order.
    std::vector<Write> To(uint32_t reg) const;
    size_t Count() const;
    void Clear();
    // True once a logged write satisfies pred, false after the time-out.
    bool WaitFor(const std::function<bool(const Write &)> &pred, std::chrono::milliseconds timeout) const;
    // True once the value was written to reg.
    bool WaitForWrite(uint32_t reg, uint16_t value, std::chrono::milliseconds timeout) const;

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_cond;
    std::vector<Write> m_writes;
};

} // namespace drivesim
