/*
 * Maps memory aligned to kChunkBytes and keeps returned chunks of exactly that size for the next
 * Map. Kept chunks form a last-in, first-out list through their own first bytes, guarded with its
 * count by g_Lock. Other sizes go straight back to the system. Unmap has to get the size given to
 * Map, since it decides between the two ways.
 */
#include "CPageChunks.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <mutex>

namespace {

std::size_t PageRounded(std::size_t bytes)
{
    // The page size is asked for once. With 4096-byte pages, 1 byte becomes 4096 and 4096 stays as
    // it is.
    static const std::size_t page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (bytes + page - 1) / page * page;
}

// Kept chunks, linked through their first bytes.
std::mutex g_Lock;
void *g_pKept = nullptr;
std::size_t g_nKept = 0;

void *TakeKept()
{
    std::lock_guard lk(g_Lock);
    void *chunk = g_pKept;
    if (chunk) {
        g_pKept = *static_cast<void **>(chunk);
        --g_nKept;
    }
    return chunk;
}

void *MapFresh(std::size_t n)
{
    // A chunk more than needed, so that a boundary lies inside; the ends
    // beyond it go back at once.
    const std::size_t span = n + CPageChunks::kChunkBytes;
    void *p = mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED)
        return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(p);
    // A start 1 MB past a boundary moves up by 3 MB. Those 3 MB and the 1 MB left behind the n
    // bytes are unmapped below.
    const std::uintptr_t aligned = (start + CPageChunks::kChunkBytes - 1) & ~(CPageChunks::kChunkBytes - 1);
    if (aligned > start)
        munmap(p, aligned - start);
    const std::uintptr_t end = start + span;
    if (end > aligned + n)
        munmap(reinterpret_cast<void *>(aligned + n), end - aligned - n);
#ifdef MADV_HUGEPAGE
    madvise(reinterpret_cast<void *>(aligned), n, MADV_HUGEPAGE); // advice only: small pages still work
#endif
    return reinterpret_cast<void *>(aligned);
}

} // namespace

void *CPageChunks::Map(std::size_t bytes)
{
    const std::size_t n = PageRounded(bytes);
    if (n == kChunkBytes)
        if (void *chunk = TakeKept())
            return chunk;
    return MapFresh(n);
}

void CPageChunks::Unmap(void *chunk, std::size_t bytes) noexcept
{
    if (!chunk)
        return;
    const std::size_t n = PageRounded(bytes);
    if (n != kChunkBytes) {
        munmap(chunk, n);
        return;
    }
    std::lock_guard lk(g_Lock);
    *static_cast<void **>(chunk) = g_pKept;
    g_pKept = chunk;
    ++g_nKept;
}

void *CPageChunks::ChunkOf(const void *p)
{
    return reinterpret_cast<void *>(reinterpret_cast<std::uintptr_t>(p) & ~(kChunkBytes - 1));
}

void CPageChunks::Trim() noexcept
{
    void *chunk;
    {
        std::lock_guard lk(g_Lock);
        // The list is detached under the lock, so the slow unmapping runs without holding up Map
        // and Unmap.
        chunk = g_pKept;
        g_pKept = nullptr;
        g_nKept = 0;
    }
    while (chunk) {
        // The link lies inside the chunk and must be read before the chunk is unmapped.
        void *next = *static_cast<void **>(chunk);
        munmap(chunk, kChunkBytes);
        chunk = next;
    }
}

std::size_t CPageChunks::KeptChunks()
{
    std::lock_guard lk(g_Lock);
    return g_nKept;
}
