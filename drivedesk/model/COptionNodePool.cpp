#include "COptionNodePool.h"

#include "CPageChunks.h"

#include <cstdint>
#include <mutex>
#include <new>


namespace {

constexpr std::size_t kSlabBytes = CPageChunks::kChunkBytes;
constexpr std::size_t kAlign = alignof(std::max_align_t);
constexpr std::size_t kStride = (COptionNodePool::kNodeBytes + kAlign - 1) / kAlign * kAlign;

// The head of a slab, at its start; slabs are aligned to their size, so a
// node finds its slab by clearing the low bits of its address.
struct tagSlab {
    tagSlab *pPrev;
    tagSlab *pNext;
    void *pFreed;          // freed nodes, linked through their first bytes
    std::size_t nBumped;   // bytes handed out from the start, the head included
    std::size_t nLive;     // nodes handed out and not freed
};

constexpr std::size_t kHeadBytes = (sizeof(tagSlab) + kAlign - 1) / kAlign * kAlign;

std::mutex g_Lock;
tagSlab *g_pSlabs = nullptr;   // every slab held
tagSlab *g_pCurrent = nullptr; // the slab nodes come from
std::size_t g_nSlabs = 0;
std::size_t g_nLive = 0;

bool HasRoom(const tagSlab *s)
{
    return s->pFreed || s->nBumped + kStride <= kSlabBytes;
}

// A fresh slab, aligned to its size, or null.
tagSlab *MapSlab()
{
    auto *s = static_cast<tagSlab *>(CPageChunks::Map(kSlabBytes));
    if (!s)
        return nullptr;
    *s = tagSlab{}; // a reused chunk holds what it held
    s->nBumped = kHeadBytes;
    s->pNext = g_pSlabs;
    if (g_pSlabs)
        g_pSlabs->pPrev = s;
    g_pSlabs = s;
    ++g_nSlabs;
    return s;
}

void UnmapSlab(tagSlab *s)
{
    if (s->pPrev)
        s->pPrev->pNext = s->pNext;
    else
        g_pSlabs = s->pNext;
    if (s->pNext)
        s->pNext->pPrev = s->pPrev;
    if (g_pCurrent == s)
        g_pCurrent = nullptr;
    --g_nSlabs;
    CPageChunks::Unmap(s, kSlabBytes);
}

// A slab with room: the current one, else one a free made room in, else a new one.
tagSlab *SlabWithRoom()
{
    if (g_pCurrent && HasRoom(g_pCurrent))
        return g_pCurrent;
    for (tagSlab *s = g_pSlabs; s; s = s->pNext)
        if (HasRoom(s))
            return g_pCurrent = s;
    return g_pCurrent = MapSlab();
}

} // namespace

void *COptionNodePool::Allocate(std::size_t bytes)
{
    if (bytes > kNodeBytes)
        throw std::bad_alloc();
    if constexpr (CPageChunks::kFromHeap)
        return ::operator new(bytes);
    std::lock_guard lk(g_Lock);
    tagSlab *s = SlabWithRoom();
    if (!s)
        throw std::bad_alloc();
    void *node;
    if (s->pFreed) {
        node = s->pFreed;
        s->pFreed = *static_cast<void **>(node);
    } else {
        node = reinterpret_cast<char *>(s) + s->nBumped;
        s->nBumped += kStride;
    }
    ++s->nLive;
    ++g_nLive;
    return node;
}

void COptionNodePool::Free(void *node) noexcept
{
    if constexpr (CPageChunks::kFromHeap) {
        ::operator delete(node);
        return;
    }
    if (!node)
        return;
    std::lock_guard lk(g_Lock);
    auto *s = static_cast<tagSlab *>(CPageChunks::ChunkOf(node));
    *static_cast<void **>(node) = s->pFreed;
    s->pFreed = node;
    --g_nLive;
    if (--s->nLive == 0)
        UnmapSlab(s);
}

std::size_t COptionNodePool::SlabCount()
{
    std::lock_guard lk(g_Lock);
    return g_nSlabs;
}

std::size_t COptionNodePool::LiveNodes()
{
    std::lock_guard lk(g_Lock);
    return g_nLive;
}
