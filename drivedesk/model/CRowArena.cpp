#include "CRowArena.h"

#include "CPageChunks.h"

#include <cstdint>
#include <mutex>
#include <new>

namespace {

constexpr std::size_t kAlign = alignof(std::max_align_t);

std::size_t Rounded(std::size_t bytes)
{
    return (bytes + kAlign - 1) / kAlign * kAlign;
}

// The head of a chunk, at its start. A block larger than a chunk has a
// mapping of its own, as large as it needs. Nothing walks the chunks: a
// block finds its own by its address.
struct tagChunk {
    std::size_t nMapped; // bytes of the mapping
    std::size_t nBumped; // bytes handed out from the start, the head included
    std::size_t nLive;   // blocks handed out and not freed
};

const std::size_t kHeadBytes = Rounded(sizeof(tagChunk));

std::mutex g_Lock;
tagChunk *g_pCurrent = nullptr; // the chunk blocks come from
std::size_t g_nChunks = 0;
std::size_t g_nLiveBytes = 0;

tagChunk *MapChunk(std::size_t bytes)
{
    auto *c = static_cast<tagChunk *>(CPageChunks::Map(bytes));
    if (!c)
        return nullptr;
    *c = tagChunk{bytes, kHeadBytes, 0}; // a reused chunk holds what it held
    ++g_nChunks;
    return c;
}

void UnmapChunk(tagChunk *c)
{
    if (g_pCurrent == c)
        g_pCurrent = nullptr;
    --g_nChunks;
    CPageChunks::Unmap(c, c->nMapped);
}

} // namespace

void *CRowArena::Allocate(std::size_t bytes)
{
    if constexpr (CPageChunks::kFromHeap)
        return ::operator new(bytes);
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
    if constexpr (CPageChunks::kFromHeap) {
        ::operator delete(block);
        return;
    }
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
