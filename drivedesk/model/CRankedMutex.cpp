/*
 * Checks lock ranks through a list kept per thread, so the check itself needs no lock. Enter tests
 * a new lock against the list and appends it, or aborts through Refuse; Leave takes it off again.
 */
#include "CRankedMutex.h"

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <vector>

namespace {

struct tagHeld {
    const void *lock;
    int rank;
    const char *name;
};

// The ranked locks the thread holds, in the order it took them.
std::vector<tagHeld> &HeldByThisThread()
{
    thread_local std::vector<tagHeld> held;
    return held;
}

[[noreturn]] void Refuse(const char *name, int rank, const tagHeld &held, const char *why)
{
    std::fprintf(stderr, "lock order broken: taking %s (rank %d) while holding %s (rank %d): %s\n", name, rank,
                 held.name, held.rank, why);
    std::fflush(stderr);
    std::abort();
}

} // namespace

void LockOrder::Enter(const void *lock, int rank, const char *name, bool reentrant)
{
    std::vector<tagHeld> &held = HeldByThisThread();
    const tagHeld *self = nullptr;
    for (const tagHeld &h : held)
        if (h.lock == lock)
            self = &h;
    if (self && !reentrant)
        Refuse(name, rank, *self, "it is held already and does not re-enter");
    // Taking a recursive lock again never waits, whatever came after it.
    if (!self) {
        // With rank 20 held, rank 30 passes while 20 and 10 abort. The whole list is searched
        // because a re-entered lock can put a lower rank after a higher one.
        for (const tagHeld &h : held)
            if (h.rank >= rank)
                Refuse(name, rank, h, h.rank == rank ? "two locks of one rank" : "a lower rank comes first");
    }
    held.push_back({lock, rank, name});
}

void LockOrder::Leave(const void *lock)
{
    std::vector<tagHeld> &held = HeldByThisThread();
    for (auto it = held.rbegin(); it != held.rend(); ++it) {
        if (it->lock == lock) {
            // base() points one past the reverse iterator's element, so next(it).base() is the
            // entry itself. Searching from the end drops the latest hold of a re-entered lock.
            held.erase(std::next(it).base());
            return;
        }
    }
}
