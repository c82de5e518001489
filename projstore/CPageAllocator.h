// The allocator of the record files' payloads and indexes: a block of a page
// or more is memory mapped for it alone and given back whole when freed, so a
// list that grows record by record leaves no freed blocks in the heap behind
// it. The state recorders of many drives grow their lists side by side, each
// from the heap of its own thread, where such blocks would stay resident.
// Smaller blocks come from the heap.
#pragma once

#include <cstddef>
#include <new>

#include <sys/mman.h>

template <class T>
class CPageAllocator {
public:
    using value_type = T;
    static constexpr size_t MAPPED_BYTES = 4096;

    CPageAllocator() noexcept = default;
    template <class U>
    CPageAllocator(const CPageAllocator<U> &) noexcept
    {
    }

    T *allocate(size_t n)
    {
        if (n > size_t(-1) / sizeof(T))
            throw std::bad_array_new_length();
        const size_t bytes = n * sizeof(T);
        if (bytes < MAPPED_BYTES)
            return static_cast<T *>(::operator new(bytes));
        void *p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<T *>(p);
    }

    void deallocate(T *p, size_t n) noexcept
    {
        const size_t bytes = n * sizeof(T);
        if (bytes < MAPPED_BYTES)
            ::operator delete(p);
        else
            ::munmap(p, bytes);
    }

    template <class U>
    bool operator==(const CPageAllocator<U> &) const noexcept
    {
        return true;
    }
};
