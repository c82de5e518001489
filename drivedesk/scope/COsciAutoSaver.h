// The auto-save worker: copies a finished segment out of the sample rings
// and hands the copy to the segment writer, on a thread of its own, so the
// packet intake never waits for a file. Whoever rewrites whole rings
// (ClearAll, LinearizeRing) waits for the copies first.
#pragma once

#include "OsciData.h"
#include "OsciTime.h"

#include <QString>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// One auto-save segment as copied for its file.
struct tagOsciSegment {
    SYSTEMTIME startTime;           // the segment's own start, not the capture's
    int32_t nPacketMs = 32;
    int32_t nFirstIndex = 0;        // ring range as the segment names it; -1 is the last position
    int32_t nLastIndex = 0;
    std::vector<tagOsciChannel> channels;          // copies of the records in use, in record order
    std::vector<int> recordIndex;                  // their indices in g_OsciChannel
    // Taken when the segment is handed over, while the drives still exist:
    // per record its drive's name and its file factor, the time axis, the note.
    std::vector<QString> driveNames;
    std::vector<float> factors;
    float fSpanSeconds = 10.0f;
    QString strNote;
    std::vector<std::vector<int32_t>> samples;     // per copied record, oldest first
};

// Writes one segment; runs on the auto-save thread. A failure is not reported.
using OsciSegmentWriter = std::function<void(const tagOsciSegment &)>;

class COsciAutoSaver {
public:
    COsciAutoSaver() = default;
    // Writes what is queued, then ends the thread.
    ~COsciAutoSaver();
    COsciAutoSaver(const COsciAutoSaver &) = delete;
    COsciAutoSaver &operator=(const COsciAutoSaver &) = delete;

    // Without a writer nothing is copied or written.
    void SetWriter(OsciSegmentWriter writer);
    bool HasWriter() const;

    // Queues a segment (its samples not yet copied); any thread.
    void Submit(const tagOsciSegment &segment);
    // Returns once every queued segment has been copied out of the rings.
    void WaitForCopies();
    // Returns once every queued segment has been written.
    void WaitForWrites();

    // Samples between two ring positions inclusive, wrapping at the end; -1
    // stands for the last position.
    static int64_t RangeLength(int32_t first, int32_t last);

private:
    void ThreadProc_Save();
    static void CopySamples(tagOsciSegment &segment);

    mutable std::mutex m_Lock;
    std::condition_variable m_Wake;
    std::condition_variable m_Done;
    std::deque<tagOsciSegment> m_Queue;   // not yet copied
    std::deque<tagOsciSegment> m_Copied;  // copied, not yet written
    int m_nCopying = 0;
    int m_nWriting = 0;
    bool m_bStop = false;
    OsciSegmentWriter m_Writer;
    std::thread m_hThread;
};
