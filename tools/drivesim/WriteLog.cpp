/*
 * Keeps the register writes of requests and lets a test read them or wait for one. Add splits a
 * request into one entry per register and wakes the waiters. The readers return copies made under
 * the mutex, so a result stays usable while more writes arrive. Waiting looks at the whole log, so
 * a write logged before the call also counts unless Clear has dropped it.
 */
#include "WriteLog.h"

#include "SimDrive.h"

#include <algorithm>

namespace drivesim {

void WriteLog::Add(const Request &request)
{
    if (request.function != 6 && request.function != 7 && request.function != 16)
        return;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        // Registers count up from request.reg: reg 0x100 with data {5, 6} gives 0x100=5 and
        // 0x101=6.
        for (size_t k = 0; k < request.data.size(); ++k)
            m_writes.push_back({request.time, request.udp, request.address, request.function,
                                request.reg + uint32_t(k), request.data[k]});
    }
    m_cond.notify_all();
}

std::vector<Write> WriteLog::Entries() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_writes;
}

std::vector<Write> WriteLog::To(uint32_t reg) const
{
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<Write> out;
    std::copy_if(m_writes.begin(), m_writes.end(), std::back_inserter(out),
                 [reg](const Write &w) { return w.reg == reg; });
    return out;
}

size_t WriteLog::Count() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_writes.size();
}

void WriteLog::Clear()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_writes.clear();
}

bool WriteLog::WaitFor(const std::function<bool(const Write &)> &pred, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    // pred runs with m_lock held, so it must not call back into this log.
    return m_cond.wait_for(lock, timeout, [&] { return std::any_of(m_writes.begin(), m_writes.end(), pred); });
}

bool WriteLog::WaitForWrite(uint32_t reg, uint16_t value, std::chrono::milliseconds timeout) const
{
    return WaitFor([=](const Write &w) { return w.reg == reg && w.value == value; }, timeout);
}

} // namespace drivesim
