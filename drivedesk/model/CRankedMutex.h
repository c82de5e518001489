// A mutex with a place in a fixed lock order. Every ranked lock has a rank;
// a thread may take one only while each ranked lock it holds has a lower rank
// (a recursive mutex it holds already may be taken again). A broken order
// then fails at once, on the thread and at the site that broke it, instead
// of deadlocking one day against a thread that keeps the order.
//
// The check is on in builds without NDEBUG and in those that define
// DD_LOCK_ORDER_CHECK=1 (the thread-sanitizer builds); there each thread
// keeps the list of ranked locks it holds and a lock taken out of order
// aborts, naming both locks, before it blocks. Elsewhere the class is the
// bare mutex. It meets Lockable's basic half, so std::lock_guard,
// std::unique_lock and std::condition_variable_any take it.
#pragma once

#include <mutex>
#include <type_traits>

#if defined(DD_LOCK_ORDER_CHECK)
inline constexpr bool LOCK_ORDER_CHECKED = DD_LOCK_ORDER_CHECK != 0;
#elif defined(NDEBUG)
inline constexpr bool LOCK_ORDER_CHECKED = false;
#else
inline constexpr bool LOCK_ORDER_CHECKED = true;
#endif

namespace LockOrder {
// The calling thread takes `lock`: aborts when it holds a ranked lock of the
// same or a higher rank, or holds `lock` itself and it does not re-enter.
void Enter(const void *lock, int rank, const char *name, bool reentrant);
// The calling thread has let go of its latest hold of `lock`.
void Leave(const void *lock);
} // namespace LockOrder

template <typename Mutex, bool Checked = LOCK_ORDER_CHECKED>
class CRankedMutex {
public:
    CRankedMutex(int rank, const char *name) noexcept : m_nRank(rank), m_pName(name) {}
    CRankedMutex(const CRankedMutex &) = delete;
    CRankedMutex &operator=(const CRankedMutex &) = delete;

    void lock()
    {
        LockOrder::Enter(this, m_nRank, m_pName, std::is_same_v<Mutex, std::recursive_mutex>);
        m_Mutex.lock();
    }
    void unlock()
    {
        m_Mutex.unlock();
        LockOrder::Leave(this);
    }

private:
    Mutex m_Mutex;
    int m_nRank;
    const char *m_pName;
};

template <typename Mutex>
class CRankedMutex<Mutex, false> {
public:
    CRankedMutex(int, const char *) noexcept {}
    CRankedMutex(const CRankedMutex &) = delete;
    CRankedMutex &operator=(const CRankedMutex &) = delete;

    void lock() { m_Mutex.lock(); }
    void unlock() { m_Mutex.unlock(); }

private:
    Mutex m_Mutex;
};
