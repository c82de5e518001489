// CTrend: the auto-save cycle. A long capture is cut into segments of at
// most 16,384 packets; a finished segment is copied and written by the
// auto-save worker, never on the thread that delivers packets. A file holds
// exactly the packets of its segment, from its first to its newest, so the
// files of one capture together hold every packet once.
#include "CTrend.h"

#include "OsciValue.h"

namespace {

// p is older than q.
bool Older(uint32_t p, uint32_t q)
{
    return int32_t(p - q) < 0;
}

int32_t SegmentFirstIndex(uint32_t firstPacket)
{
    return int32_t(firstPacket % OSCI_RING_PACKETS) * OSCI_PACKET_SAMPLES;
}

int32_t SegmentLastIndex(uint32_t newestPacket)
{
    return int32_t(newestPacket % OSCI_RING_PACKETS) * OSCI_PACKET_SAMPLES + OSCI_PACKET_SAMPLES - 1;
}


int PacketsPerFile(int channels)
{
    // At most 4 MiB of samples per channel: 16,384 packets for 1 to 20 channels.
    if (channels <= 0)
        return OSCI_RING_PACKETS;
    const double perChannel = double(channels) * 5120000.0 / 1048576.0;
    return int(double(OSCI_RING_PACKETS) * 4.0 * channels / perChannel);
}

} // namespace

void CTrend::BeginAutoSaveSegment(uint32_t nPacket)
{
    m_nPacketsPerFile = PacketsPerFile(g_OsciChannelCount);
    m_nSegmentFirstPacket = nPacket;
    m_nSegmentNewest = nPacket;
    m_bSegmentOpen = 1;
    m_SegmentStartTime = GetOsciLocalTime();
}

void CTrend::AutoSaveStep(uint32_t nPacket)
{
    std::lock_guard<std::mutex> lock(m_SegmentLock);
    if (!m_bSegmentOpen) {
        BeginAutoSaveSegment(nPacket);
        return;
    }
    // Unsigned: a sender that restarted its counter ends the segment at once.
    if (nPacket - m_nSegmentFirstPacket >= uint32_t(m_nPacketsPerFile)) {
        SubmitSegment(m_nSegmentNewest, false);
        BeginAutoSaveSegment(nPacket);
        return;
    }
    if (!Older(nPacket, m_nSegmentNewest))
        m_nSegmentNewest = nPacket;
}

void CTrend::SubmitSegment(uint32_t nNewestPacket, bool waitForCopy)
{
    if (!m_AutoSaver.HasWriter())
        return;
    tagOsciSegment segment;
    segment.startTime = m_SegmentStartTime;
    segment.nPacketMs = m_nPacketMs;
    segment.nFirstIndex = SegmentFirstIndex(m_nSegmentFirstPacket);
    segment.nLastIndex = SegmentLastIndex(nNewestPacket);
    {
        // The user-interface thread may edit a record meanwhile.
        std::lock_guard<std::mutex> records(g_OsciChannelLock);
        for (int i = 0; i < OSCI_CHANNEL_COUNT; ++i) {
            if (!g_OsciChannel[i].bInUse)
                continue;
            segment.recordIndex.push_back(i);
            segment.channels.push_back(g_OsciChannel[i]);
        }
    }
    const bool fromFile = g_bOsciFromFile != 0;
    for (const tagOsciChannel &c : segment.channels) {
        segment.driveNames.push_back(ChannelDriveName(c));
        segment.factors.push_back(OsciChannelFactor(c, fromFile));
    }
    segment.fSpanSeconds = m_fSpanSeconds;
    {
        // The user-interface thread may clear or load the note meanwhile.
        std::lock_guard<std::mutex> note(g_OsciNoteLock);
        segment.strNote = FieldText(g_OsciNote);
    }
    m_AutoSaver.Submit(segment);
    if (waitForCopy)
        m_AutoSaver.WaitForCopies();
}

void CTrend::FlushAutoSave()
{
    if (g_bMachineListChanging || !g_bOsciAutoSave)
        return;
    // The segment stays open; the next ClearAll closes it.
    std::lock_guard<std::mutex> lock(m_SegmentLock);
    if (m_bSegmentOpen)
        SubmitSegment(m_nSegmentNewest, true);
}
