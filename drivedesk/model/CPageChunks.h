// Memory of the table rows and option nodes, taken from the system in
// chunks of 4 MB marked for huge pages: on this kind of machine each first
// touch of a 4 KB page costs a few microseconds, and a model's tables fill
// megabytes at start-up, so memory made resident by one fault per 2 MB
// costs a twentieth. A chunk's pages become resident as they are first
// written (a huge page of 2 MB at a time where the system has one to give,
// else 4 KB at a time). A chunk holds the largest table's rows (700 alarms,
// 2 MB) with room to spare.
//
// Chunks given back are kept for the next taker until Trim: memory that
// went back to the system costs its first touch again (on a virtual
// machine also the host's), so tables freed and loaded again reuse it.
// The loader trims once the tables are loaded, so that the program's size
// is what its tables hold.
#pragma once

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__)
#define DD_CHUNKS_FROM_HEAP 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DD_CHUNKS_FROM_HEAP 1
#endif
#endif

class CPageChunks {
public:
#ifdef DD_CHUNKS_FROM_HEAP
    // Under AddressSanitizer the pools over the chunks take their memory
    // from the ordinary heap, which it watches.
    static constexpr bool kFromHeap = true;
#else
    static constexpr bool kFromHeap = false;
#endif

    // Size and alignment of a chunk.
    static constexpr std::size_t kChunkBytes = std::size_t(1) << 22;

    // bytes (rounded up to whole pages) of memory starting on a chunk
    // boundary: fresh zeroed pages, or for exactly kChunkBytes also a chunk
    // given back before, whose bytes are what they were. Null when the
    // system has none.
    static void *Map(std::size_t bytes);
    // Memory from Map, with the bytes given there.
    static void Unmap(void *chunk, std::size_t bytes) noexcept;
    // The chunk boundary at or below an address inside a chunk's first
    // kChunkBytes.
    static void *ChunkOf(const void *p);
    // Gives the kept chunks back to the system.
    static void Trim() noexcept;
    // Chunks kept for reuse: for tests.
    static std::size_t KeptChunks();
};
