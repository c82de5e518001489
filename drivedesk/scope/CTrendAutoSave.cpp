// CTrend: the auto-save cycle. A long capture is cut into segments of at
// most 16,384 packets; a finished segment is copied and written by the
// auto-save worker, never on the thread that delivers packets.
#include "CTrend.h"

namespace {

// First index of a segment: the last sample of the packet before its first.
int32_t SegmentFirstIndex(uint32_t firstPacket)
{
    return int32_t(firstPacket % OSCI_RING_PACKETS) * OSCI_PACKET_SAMPLES - 1;
}

// Last index of a segment that ends before packet p: the last sample of p - 2.
int32_t SegmentLastIndex(uint32_t p)
{
    return int32_t((p - 1u) % OSCI_RING_PACKETS) * OSCI_PACKET_SAMPLES - 1;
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
    if (nPacket - m_nSegmentFirstPacket >= uint32_t(m_nPacketsPerFile - 1)) {
        SubmitSegment(nPacket, false);
        BeginAutoSaveSegment(nPacket);
    }
}

void CTrend::SubmitSegment(uint32_t nLastPacket, bool waitForCopy)
{
    if (!m_AutoSaver.HasWriter())
        return;
    tagOsciSegment segment;
    segment.startTime = m_SegmentStartTime;
    segment.nPacketMs = m_nPacketMs;
    segment.nFirstIndex = SegmentFirstIndex(m_nSegmentFirstPacket);
    segment.nLastIndex = SegmentLastIndex(nLastPacket);
    for (int i = 0; i < OSCI_CHANNEL_COUNT; ++i)
        if (g_OsciChannel[i].bInUse)
            segment.recordIndex.push_back(i);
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
        SubmitSegment(m_nLastPacket, true);
}
