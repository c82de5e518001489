/*
 * Moves finished segments off the caller's thread in two stages. Submit queues a segment under
 * m_Lock and starts the worker on first use. The worker takes segments in order, copies their
 * samples out of the rings with the lock released, then calls the writer. m_nCopying and
 * m_nWriting cover the segment that has left the queue, and m_Done wakes the waiters when a stage
 * ends.
 */
#include "COsciAutoSaver.h"

COsciAutoSaver::~COsciAutoSaver()
{
    {
        // Set under the lock, so the worker cannot test the flag and then sleep through the
        // wake-up.
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bStop = true;
    }
    m_Wake.notify_all();
    if (m_hThread.joinable())
        m_hThread.join();
}

void COsciAutoSaver::SetWriter(OsciSegmentWriter writer)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Writer = std::move(writer);
}

bool COsciAutoSaver::HasWriter() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return bool(m_Writer);
}

void COsciAutoSaver::Submit(const tagOsciSegment &segment)
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        if (!m_Writer || m_bStop)
            return;
        m_Queue.push_back(segment);
        if (!m_hThread.joinable())
            m_hThread = std::thread([this] { ThreadProc_Save(); });
    }
    m_Wake.notify_all();
}

void COsciAutoSaver::WaitForCopies()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Done.wait(lock, [this] { return m_Queue.empty() && m_nCopying == 0; });
}

void COsciAutoSaver::WaitForWrites()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Done.wait(lock, [this] { return m_Queue.empty() && m_nCopying == 0 && m_nWriting == 0; });
}

int64_t COsciAutoSaver::RangeLength(int32_t first, int32_t last)
{
    const int64_t n = OSCI_RING_LENGTH;
    const int64_t a = first < 0 ? n - 1 : first % n;
    const int64_t b = last < 0 ? n - 1 : last % n;
    // Wraps the distance and counts both ends: from n - 2 to 1 it gives 3 % n + 1 = 4 samples.
    // Equal ends give 1, never 0.
    return (b - a + n) % n + 1;
}

void COsciAutoSaver::CopySamples(tagOsciSegment &segment)
{
    const int64_t n = OSCI_RING_LENGTH;
    const int64_t first = segment.nFirstIndex < 0 ? n - 1 : segment.nFirstIndex % n;
    const int64_t count = RangeLength(segment.nFirstIndex, segment.nLastIndex);
    segment.samples.clear();
    for (int c : segment.recordIndex) {
        std::vector<int32_t> row(static_cast<size_t>(count));
        for (int64_t k = 0; k < count; ++k)
            row[size_t(k)] = OsciSampleAt(c, int((first + k) % n));
        segment.samples.push_back(std::move(row));
    }
}

void COsciAutoSaver::ThreadProc_Save()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;) {
        m_Wake.wait(lock, [this] { return m_bStop || !m_Queue.empty(); });
        if (m_Queue.empty())
            return; // stopping with nothing left to write
        tagOsciSegment segment = std::move(m_Queue.front());
        m_Queue.pop_front();
        // Counted in the same locked stretch as the pop, so a waiter never sees an empty queue
        // while this segment is still uncopied.
        ++m_nCopying;
        lock.unlock();
        CopySamples(segment);
        lock.lock();
        --m_nCopying;
        ++m_nWriting;
        OsciSegmentWriter writer = m_Writer;
        lock.unlock();
        m_Done.notify_all();
        if (writer)
            writer(segment);
        lock.lock();
        --m_nWriting;
        m_Done.notify_all();
    }
}
