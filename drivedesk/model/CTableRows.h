// The rows of one table of fixed capacity N, allocated as they are filled:
// a model's tables hold a few hundred rows of capacities in the tens of
// thousands, so memory follows what the files hold. Reading any index is
// bounds-safe and O(1): a row not filled (any index from 0 to N - 1 past the
// filled ones, or outside 0..N - 1) reads as the fresh record T{}.
// Rows are written only while the tables load; afterwards they are read from
// several threads, so reading never allocates. Their memory comes from the
// rows' arena (CRowArena).
#pragma once

#include "CRowArena.h"

#include <cstddef>
#include <vector>

template <typename T, int N>
class CTableRows {
public:
    static constexpr int kCapacity = N;

    int Size() const { return static_cast<int>(m_Rows.size()); }
    bool Full() const { return Size() >= N; }

    const T &operator[](int i) const { return i >= 0 && i < Size() ? m_Rows[static_cast<std::size_t>(i)] : Empty(); }

    // A filled row for writing; null for any other index.
    T *Row(int i) { return i >= 0 && i < Size() ? &m_Rows[static_cast<std::size_t>(i)] : nullptr; }

    // The row appended at the end (a copy of row, or a fresh one); null when
    // the table is full. Pointers to earlier rows may move.
    T *Append(const T &row)
    {
        if (Full())
            return nullptr;
        Grow();
        m_Rows.push_back(row);
        return &m_Rows.back();
    }
    T *Append()
    {
        if (Full())
            return nullptr;
        Grow();
        return &m_Rows.emplace_back();
    }

    // Drops the last row (a reader's row that failed its checks).
    void RemoveLast()
    {
        if (!m_Rows.empty())
            m_Rows.pop_back();
    }

    // Room for n rows (at most N) in one allocation, for a reader that
    // knows how many rows its file has.
    void Reserve(int n) { m_Rows.reserve(static_cast<std::size_t>(n < N ? (n > 0 ? n : 0) : N)); }

    // Drops every row and its memory.
    void Clear() { Rows().swap(m_Rows); }

    const T *begin() const { return m_Rows.data(); }
    const T *end() const { return m_Rows.data() + m_Rows.size(); }

    static const T &Empty()
    {
        static const T empty{};
        return empty;
    }

private:
    void Grow()
    {
        if (m_Rows.size() < m_Rows.capacity())
            return;
        const std::size_t grown = m_Rows.capacity() < 4 ? 4 : m_Rows.capacity() * 2;
        m_Rows.reserve(grown < static_cast<std::size_t>(N) ? grown : static_cast<std::size_t>(N));
    }

    using Rows = std::vector<T, CRowAllocator<T>>;
    Rows m_Rows;
};
