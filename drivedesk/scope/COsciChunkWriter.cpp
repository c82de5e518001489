/*
 * Gathers bytes in one of two buffers while a thread writes the other to the device. Room and
 * Used, or Append, fill the current buffer; HandOver waits until nothing is pending, publishes it
 * and switches sides. Finish hands over the rest and waits for the outcome; without it the
 * destructor drops the bytes still being filled.
 */
#include "COsciChunkWriter.h"

#include <cstring>

COsciChunkWriter::COsciChunkWriter(QIODevice &out) : m_Out(out)
{
    m_Buffers[0].resize(BUFFER_BYTES);
    m_Buffers[1].resize(BUFFER_BYTES);
    m_Thread = std::thread([this] { ThreadProc_Write(); });
}

COsciChunkWriter::~COsciChunkWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_Lock);
        m_bStop = true;
    }
    m_Wake.notify_all();
    m_Thread.join();
}

char *COsciChunkWriter::Room(size_t bytes)
{
    // HandOver switches buffers, so a pointer from an earlier Room call is stale after this one.
    if (m_nUsed + bytes > BUFFER_BYTES)
        HandOver();
    return m_Buffers[m_nFilling].data() + m_nUsed;
}

void COsciChunkWriter::Used(const char *end)
{
    m_nUsed = size_t(end - m_Buffers[m_nFilling].data());
}

void COsciChunkWriter::Append(const char *pData, size_t n)
{
    while (n > 0) {
        const size_t part = std::min(n, BUFFER_BYTES);
        char *p = Room(part);
        std::memcpy(p, pData, part);
        Used(p + part);
        pData += part;
        n -= part;
    }
}

bool COsciChunkWriter::Finish()
{
    HandOver();
    std::unique_lock<std::mutex> lock(m_Lock);
    WaitIdle(lock);
    return !m_bFailed;
}

void COsciChunkWriter::WaitIdle(std::unique_lock<std::mutex> &lock)
{
    m_Wake.wait(lock, [this] { return m_nPending == 0; });
}

void COsciChunkWriter::HandOver()
{
    if (m_nUsed == 0)
        return;
    {
        std::unique_lock<std::mutex> lock(m_Lock);
        WaitIdle(lock);
        m_nPending = m_nUsed;
        m_nPendingBuffer = m_nFilling;
    }
    m_Wake.notify_all();
    m_nFilling ^= 1;
    m_nUsed = 0;
}

void COsciChunkWriter::ThreadProc_Write()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;) {
        m_Wake.wait(lock, [this] { return m_nPending > 0 || m_bStop; });
        // Stopping waits for the pending buffer: one already handed over is still written.
        if (m_nPending == 0)
            return;
        const std::vector<char> &buffer = m_Buffers[m_nPendingBuffer];
        const qint64 n = qint64(m_nPending);
        const bool failed = m_bFailed;
        // m_nPending stays set during the unlocked write, which keeps HandOver from reusing this
        // buffer.
        lock.unlock();
        // After one failure later buffers are discarded unwritten.
        const bool ok = failed || m_Out.write(buffer.data(), n) == n;
        lock.lock();
        m_bFailed = m_bFailed || !ok;
        m_nPending = 0;
        m_Wake.notify_all();
    }
}
