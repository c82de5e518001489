// Memory of the option nodes. A model's tables hold thousands of them, about
// 1 KB each, built on the loader's thread: taken one by one from that
// thread's heap, they grow it a page at a time, a system call every few
// nodes. The pool takes slabs (chunks of CPageChunks) instead, whose pages
// become resident only as nodes fill them, hands nodes out of them and
// gives a slab back as soon as its last node is freed, so memory follows
// the nodes alive. Thread-safe. Under AddressSanitizer nodes come from the
// ordinary heap, which it watches.
#pragma once

#include <cstddef>

class COptionNodePool {
public:
    // Largest node the pool hands out.
    static constexpr std::size_t kNodeBytes = 1040; // an option node (tagFunCodeOption)

    // A node of at most kNodeBytes, aligned like max_align_t; throws
    // std::bad_alloc when the system has no memory.
    static void *Allocate(std::size_t bytes);
    // A node from Allocate, or null.
    static void Free(void *node) noexcept;
    // Slabs held from the system and nodes handed out and not freed (both 0
    // under AddressSanitizer, where the heap counts the nodes): for tests.
    static std::size_t SlabCount();
    static std::size_t LiveNodes();
};
