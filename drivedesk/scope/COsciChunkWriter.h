// Bytes for a device gathered in large buffers and written on a thread of
// its own, so the next buffer is filled while the last one goes to the file.
// A CSV export or a trend file of a full ring spends as long building its
// bytes as the system spends taking them.
//
// Threads: the owner's thread fills; the writer thread only writes a buffer
// handed over under m_Lock. The device is the writer's until Finish
// returns: the owner must not touch it meanwhile.
#pragma once

#include <QIODevice>

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

class COsciChunkWriter {
public:
    // Bytes of each of the two buffers; Room asks for at most this.
    static constexpr size_t BUFFER_BYTES = size_t(1) << 22;

    explicit COsciChunkWriter(QIODevice &out);
    // Waits for the writer; what was not finished is not written.
    ~COsciChunkWriter();
    COsciChunkWriter(const COsciChunkWriter &) = delete;
    COsciChunkWriter &operator=(const COsciChunkWriter &) = delete;

    // At least bytes free bytes to fill; Used says where the filling ended.
    char *Room(size_t bytes);
    void Used(const char *end);
    void Append(const char *pData, size_t n);
    // Writes the rest and waits; false when any write failed.
    bool Finish();

private:
    void HandOver();
    void WaitIdle(std::unique_lock<std::mutex> &lock);
    void ThreadProc_Write();

    QIODevice &m_Out;
    std::vector<char> m_Buffers[2];
    size_t m_nUsed = 0;    // of m_Buffers[m_nFilling], the owner's
    int m_nFilling = 0;
    std::mutex m_Lock;
    std::condition_variable m_Wake;
    size_t m_nPending = 0; // bytes of m_Buffers[m_nPendingBuffer] to write; under m_Lock
    int m_nPendingBuffer = 0; // under m_Lock
    bool m_bStop = false;  // under m_Lock
    bool m_bFailed = false; // under m_Lock
    std::thread m_Thread;
};
