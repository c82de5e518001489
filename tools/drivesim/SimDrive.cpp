/*
 * Holds the queue of faults and the request log of one drive. The server takes a fault as a
 * request arrives and records the request before replying, which wakes whoever sits in
 * WaitForRequests. One mutex guards queue and log; the release counter is atomic, so a held reply
 * can poll it without that mutex.
 */
#include "SimDrive.h"

namespace drivesim {

namespace {
const struct {
    FaultKind kind;
    const char *name;
} kFaultNames[] = {
    {FaultKind::None, "none"},           {FaultKind::Silence, "silence"},
    {FaultKind::Late, "late"},           {FaultKind::BadCrc, "crc"},
    {FaultKind::WrongStation, "station"}, {FaultKind::WrongId, "id"},
    {FaultKind::Short, "short"},         {FaultKind::Oversized, "oversized"},
    {FaultKind::Exception, "exception"}, {FaultKind::WrongCount, "count"},
    {FaultKind::WrongEcho, "echo"},      {FaultKind::WrongFunction, "function"},
    {FaultKind::Split, "split"},         {FaultKind::Garbage, "garbage"},
    {FaultKind::Hold, "hold"},
};
} // namespace

FaultKind FaultKindFromName(const std::string &name)
{
    for (const auto &f : kFaultNames)
        if (name == f.name)
            return f.kind;
    return FaultKind::None;
}

std::string FaultKindName(FaultKind kind)
{
    for (const auto &f : kFaultNames)
        if (kind == f.kind)
            return f.name;
    return "none";
}

SimDrive::SimDrive(uint32_t address) : m_address(address) {}

void SimDrive::AddFault(const Fault &fault)
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_faults.push_back(fault);
}

void SimDrive::ClearFaults()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_faults.clear();
}

Fault SimDrive::TakeFault(uint8_t function)
{
    std::lock_guard<std::mutex> lock(m_lock);
    for (auto it = m_faults.begin(); it != m_faults.end(); ++it) {
        // Faults for other functions stay queued, so a later entry can apply first.
        if (it->function != 0 && it->function != function)
            continue;
        Fault f = *it;
        // With 3 releases counted, the reply waits for the fourth; a request arriving after that
        // gets ticket 4 and needs a fifth.
        f.ticket = m_releases.load();
        // A fault with times 2 serves two requests and is then erased; 0 or a negative number
        // keeps it until ClearFaults.
        if (it->times > 0 && --it->times == 0)
            m_faults.erase(it);
        return f;
    }
    return Fault();
}

void SimDrive::ReleaseHeld()
{
    ++m_releases;
}

void SimDrive::Record(const Request &request)
{
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_log.push_back(request);
    }
    // The log entry is in place before the waiters wake, and all are woken because each may wait
    // for a different count.
    m_writes.Add(request);
    m_cond.notify_all();
}

std::vector<Request> SimDrive::Log() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_log;
}

size_t SimDrive::RequestCount() const
{
    std::lock_guard<std::mutex> lock(m_lock);
    return m_log.size();
}

void SimDrive::ClearLog()
{
    std::lock_guard<std::mutex> lock(m_lock);
    m_log.clear();
}

bool SimDrive::WaitForRequests(size_t n, std::chrono::milliseconds timeout) const
{
    std::unique_lock<std::mutex> lock(m_lock);
    return m_cond.wait_for(lock, timeout, [&] { return m_log.size() >= n; });
}

} // namespace drivesim
