#include "CRowArena.h"

#include "CPageChunks.h"

#include <cstdint>
#include <mutex>
#include <new>

#if defined(__SANITIZE_ADDRESS__)
#define DD_ARENA_USES_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DD_ARENA_USES_HEAP 1
#endif
#endif

#ifdef DD_ARENA_USES_HEAP

void *CRowArena::Allocate(std::size_t bytes)
{
    return ::operator new(bytes);
}

void CRowArena::Free(void *block, std::size_t) noexcept
{
    ::operator delete(block);
}

std::size_t CRowArena::LiveBytes()
{
    return 0;
}

std::size_t CRowArena::ChunkCount()
{
    return 0;
}

#else

namespace {

constexpr std::size_t kAlign = alignof(std::max_align_t);

std::size_t Rounded(std::size_t bytes)
{
    return (bytes + kAlign - 1) / kAlign * kAlign;
}

// The head of a chunk, at its start. A block larger than a chunk has a
// mapping of its own, as large as it needs.
struct tagChunk {
    tagChunk *pPrev;
    tagChunk *pNext;
    std::size_t nMapped; // bytes of the mapping
    std::size_t nBumped; // bytes handed out from the start, the head included
    std::size_t nLive;   // blocks handed out and not freed
};

const std::size_t kHeadBytes = Rounded(sizeof(tagChunk));

std::mutex g_Lock;
tagChunk *g_pChunks = nullptr;
tagChunk *g_pCurrent = nullptr; // the chunk blocks come from
std::size_t g_nChunks = 0;
std::size_t g_nLiveBytes = 0;

tagChunk *MapChunk(std::size_t bytes)
{
    auto *c = static_cast<tagChunk *>(CPageChunks::Map(bytes));
    if (!c)
        return nullptr;
    *c = tagChunk{}; // a reused chunk holds what it held
    c->nMapped = bytes;
    c->nBumped = kHeadBytes;
    c->pNext = g_pChunks;
    if (g_pChunks)
        g_pChunks->pPrev = c;
    g_pChunks = c;
    ++g_nChunks;
    return c;
}

void UnmapChunk(tagChunk *c)
{
    if (c->pPrev)
        c->pPrev->pNext = c->pNext;
    else
        g_pChunks = c->pNext;
    if (c->pNext)
        c->pNext->pPrev = c->pPrev;
    if (g_pCurrent == c)
        g_pCurrent = nullptr;
    --g_nChunks;
    CPageChunks::Unmap(c, c->nMapped);
}

} // namespace

void *CRowArena::Allocate(std::size_t bytes)
{
    const std::size_t n = Rounded(bytes ? bytes : 1);
    std::lock_guard lk(g_Lock);
    tagChunk *c;
    if (n > CPageChunks::kChunkBytes - kHeadBytes) {
        c = MapChunk(kHeadBytes + n);
    } else {
        if (!g_pCurrent || g_pCurrent->nBumped + n > CPageChunks::kChunkBytes)
            g_pCurrent = MapChunk(CPageChunks::kChunkBytes);
        c = g_pCurrent;
    }
    if (!c)
        throw std::bad_alloc();
    void *block = reinterpret_cast<char *>(c) + c->nBumped;
    c->nBumped += n;
    ++c->nLive;
    g_nLiveBytes += n;
    return block;
}

void CRowArena::Free(void *block, std::size_t bytes) noexcept
{
    if (!block)
        return;
    const std::size_t n = Rounded(bytes ? bytes : 1);
    std::lock_guard lk(g_Lock);
    auto *c = static_cast<tagChunk *>(CPageChunks::ChunkOf(block));
    g_nLiveBytes -= n;
    if (--c->nLive == 0) {
        UnmapChunk(c);
        return;
    }
    if (static_cast<char *>(block) + n == reinterpret_cast<char *>(c) + c->nBumped)
        c->nBumped -= n; // the last block handed out: its room serves the next
}

std::size_t CRowArena::LiveBytes()
{
    std::lock_guard lk(g_Lock);
    return g_nLiveBytes;
}

std::size_t CRowArena::ChunkCount()
{
    std::lock_guard lk(g_Lock);
    return g_nChunks;
}

#endif
