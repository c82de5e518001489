// Shared pieces of the DriveLink tests: a callback recorder and task makers.
#pragma once

#include "drivelink.h"

#include <arpa/inet.h>

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace dltest {

using namespace std::chrono_literals;

inline uint32_t Ip(const char *text)
{
    in_addr a {};
    inet_pton(AF_INET, text, &a);
    return ntohl(a.s_addr);
}

struct Completion {
    void *user;
    uint32_t id, address;
    uint8_t function;
    uint32_t reg, count;
    std::vector<uint16_t> data;
    int32_t extra;
    enCommuType type;
    enCommuState state;
    uint8_t result;
    std::chrono::steady_clock::time_point time;
};

// Collects completion callbacks; tests wait on it with generous deadlines.
class Recorder {
public:
    static void Callback(void *user, uint32_t id, uint32_t address, uint8_t function, uint32_t reg, uint32_t count,
                         uint16_t *data, int32_t extra, enCommuType type, enCommuState state, uint8_t result)
    {
        auto *self = static_cast<Recorder *>(user);
        Completion c {user, id, address, function, reg, count,
                      std::vector<uint16_t>(data, data + (count > 256 ? 256 : count)),
                      extra, type, state, result, std::chrono::steady_clock::now()};
        std::function<void(const Completion &)> hook;
        {
            std::lock_guard<std::mutex> lock(self->m_lock);
            hook = self->m_hook;
        }
        if (hook)
            hook(c);
        // Last touch of the recorder: a waiter may destroy it once this lock is free.
        std::lock_guard<std::mutex> lock(self->m_lock);
        self->m_done.push_back(c);
        self->m_cond.notify_all();
    }

    bool WaitFor(size_t n, std::chrono::milliseconds timeout = 10s)
    {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_cond.wait_for(lock, timeout, [&] { return m_done.size() >= n; });
    }

    std::vector<Completion> All()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_done;
    }

    size_t Count()
    {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_done.size();
    }

    // Runs inside the callback, on the manage thread with the manager lock held.
    void SetHook(std::function<void(const Completion &)> hook)
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_hook = std::move(hook);
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cond;
    std::vector<Completion> m_done;
    std::function<void(const Completion &)> m_hook;
};

inline tagTaskItem MakeTask(enTaskType list, uint32_t id, uint32_t address, uint8_t function, uint32_t reg,
                            uint32_t count, Recorder *rec, uint16_t timeout = 500, uint8_t tries = 3,
                            uint16_t period = 0)
{
    tagTaskItem t;
    std::memset(&t, 0, sizeof t);
    t.TaskType = list;
    t.TaskState = TASK_STATE_READY;
    t.TaskID = id;
    t.Period = period;
    t.TimeOut = timeout;
    t.TryTimes = tries;
    t.pCallback = rec ? &Recorder::Callback : nullptr;
    t.pUser = rec;
    t.Address = address;
    t.Function = function;
    t.Register = reg;
    t.Count = count;
    return t;
}

// Waits for a condition with a deadline, polling.
inline bool Eventually(const std::function<bool()> &cond, std::chrono::milliseconds timeout = 10s)
{
    auto end = std::chrono::steady_clock::now() + timeout;
    while (std::chrono::steady_clock::now() < end) {
        if (cond())
            return true;
        std::this_thread::sleep_for(2ms);
    }
    return cond();
}

// Requests of one register in a drive's log.
template <class Log>
size_t RequestsOf(const Log &log, uint32_t reg)
{
    size_t n = 0;
    for (const auto &r : log)
        n += r.reg == reg;
    return n;
}

// Sends a one-shot read of reg through the link and waits for its end. A
// queue sends in order and a link has one request in flight at a time, so
// whatever was in flight or queued before it in that queue has been answered
// or given up by then: how a test sees that nothing more goes out, without a
// fixed wait.
inline bool SendBehind(CCommuManage &link, enTaskType list, uint32_t address, uint32_t reg, uint16_t timeout = 500)
{
    Recorder marker;
    return link.UserAddTask(MakeTask(list, 0xFFFF0000u + reg, address, 3, reg, 1, &marker, timeout, 1)) &&
           marker.WaitFor(1);
}

} // namespace dltest
