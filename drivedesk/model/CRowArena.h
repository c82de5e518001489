// Memory of the tables' rows. A table takes its rows in one block sized to
// its file (a few hundred bytes to 2 MB), all while the tables load, and
// keeps them until the program ends; the arena hands such blocks out one
// after the other from chunks of huge pages (CPageChunks) and gives a chunk
// back when its last block is freed, so memory follows the rows alive.
// A block freed right after it was handed out (a table that grew) gives its
// room back. Thread-safe. Under AddressSanitizer blocks come from the
// ordinary heap, which it watches.
#pragma once

#include <cstddef>

class CRowArena {
public:
    // A block of bytes, aligned like max_align_t; throws std::bad_alloc
    // when the system has no memory.
    static void *Allocate(std::size_t bytes);
    // A block from Allocate with the same bytes, or null.
    static void Free(void *block, std::size_t bytes) noexcept;
    // Bytes handed out and not freed, and chunks held (both 0 under
    // AddressSanitizer): for tests.
    static std::size_t LiveBytes();
    static std::size_t ChunkCount();
};

// The allocator of a table's row vector.
template <typename T>
struct CRowAllocator {
    using value_type = T;
    CRowAllocator() = default;
    template <typename U>
    CRowAllocator(const CRowAllocator<U> &) noexcept
    {
    }
    T *allocate(std::size_t n) { return static_cast<T *>(CRowArena::Allocate(n * sizeof(T))); }
    void deallocate(T *p, std::size_t n) noexcept { CRowArena::Free(p, n * sizeof(T)); }
    template <typename U>
    bool operator==(const CRowAllocator<U> &) const noexcept
    {
        return true;
    }
};
