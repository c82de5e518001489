// CTrend: the intake of packets into the rings, the resets and the
// re-ordering of full rings at the end of a capture.
//
// Packet numbers are the sender's unsigned 32-bit counter: packet p fills
// positions (p mod 20,000) x 64 .. + 63 of a ring, so one index names the
// same instant in every ring; "older" is decided by serial-number arithmetic.
#include "CTrend.h"

#include "CMachine.h"
#include "CProjectManage.h"

#include <algorithm>

namespace {

// p is older than q.
bool Before(uint32_t p, uint32_t q)
{
    return int32_t(p - q) < 0;
}

int RingBase(uint32_t nPacket)
{
    return int(nPacket % OSCI_RING_PACKETS) * OSCI_PACKET_SAMPLES;
}

bool IsBitSignal(const tagOsciChannel &c)
{
    const int32_t type = c.nSignalType;
    return type == 1 || type == 2;
}

bool SameSignal(const tagOsciChannel &a, const tagOsciChannel &b)
{
    return a.nDriveNo == b.nDriveNo && a.nSignalId == b.nSignalId;
}

int32_t BitOf(uint16_t sample, int32_t bit)
{
    return bit >= 0 && bit < 16 ? (sample >> bit) & 1 : 0;
}

int32_t WordValue(uint16_t sample, bool isSigned)
{
    return isSigned ? int32_t(int16_t(sample)) : int32_t(sample);
}

} // namespace

bool CTrend::IsStale(const tagOsciChannel &channel, uint32_t nPacket) const
{
    // Before the first packet of a run there is nothing to be older than.
    return channel.bPeakValid && Before(nPacket, channel.nLastPacket);
}

bool CTrend::AddPacket(const tagEthernetOscilloBody *pPacket, uint32_t nPacket, const COsciDriveStates &drives)
{
    if (!pPacket || g_bMachineListChanging)
        return false;
    const int ch = pPacket->Channel;
    if (ch >= OSCI_CHANNEL_COUNT)
        return false;
    m_nLastPacket = nPacket;
    if (g_bOsciAutoSave)
        AutoSaveStep(nPacket);

    tagOsciChannel &channel = g_OsciChannel[ch];
    if (IsStale(channel, nPacket))
        return false;
    channel.nLastPacket = nPacket;
    const bool split = IsBitSignal(channel) && !g_bOsciFaultMode;
    if (split) {
        for (int j = 0; j < OSCI_CHANNEL_COUNT; ++j)
            if (j != ch && g_OsciChannel[j].bInUse && SameSignal(g_OsciChannel[j], channel))
                g_OsciChannel[j].nLastPacket = nPacket;
    }
    if (!channel.bPeakValid)
        StartPeaks(ch, *pPacket, nPacket, split);
    StoreSamples(ch, *pPacket, nPacket, split);
    UpdateCounters(NewestCompletePacket(nPacket, drives));
    return true;
}

void CTrend::StartPeaks(int ch, const tagEthernetOscilloBody &packet, uint32_t nPacket, bool split)
{
    tagOsciChannel &channel = g_OsciChannel[ch];
    const uint16_t s0 = packet.Sample[0];
    if (channel.nScale < 0) {
        channel.nPeakMax = channel.nPeakMin = int32_t(int16_t(s0));
    } else if (!split) {
        channel.nPeakMax = channel.nPeakMin = int32_t(s0);
    } else {
        // The channel the packet names is one of the word's bits like the others.
        for (int j = 0; j < OSCI_CHANNEL_COUNT; ++j) {
            tagOsciChannel &other = g_OsciChannel[j];
            if (!SameSignal(other, channel))
                continue;
            other.nLastPacket = nPacket;
            other.nPeakMax = other.nPeakMin = BitOf(s0, other.nBitNo);
        }
    }
    channel.bPeakValid = 1;
}

void CTrend::StoreSamples(int ch, const tagEthernetOscilloBody &packet, uint32_t nPacket, bool split)
{
    const int base = RingBase(nPacket);
    const tagOsciChannel &source = g_OsciChannel[ch];
    const auto store = [&](tagOsciChannel &target, int row, auto valueOf) {
        int32_t high = target.nPeakMax, low = target.nPeakMin;
        OsciSample *ring = g_OsciSample[row] + base;
        for (int k = 0; k < OSCI_PACKET_SAMPLES; ++k) {
            const int32_t v = valueOf(packet.Sample[k]);
            ring[k].store(v, std::memory_order_relaxed);
            high = std::max(high, v);
            low = std::min(low, v);
        }
        target.nPeakMax = high;
        target.nPeakMin = low;
    };
    if (!split) {
        const bool isSigned = source.nScale < 0;
        store(g_OsciChannel[ch], ch, [isSigned](uint16_t s) { return WordValue(s, isSigned); });
        return;
    }
    // A bit signal fans out to every record of the same word, its own included.
    const int32_t driveNo = source.nDriveNo, signalId = source.nSignalId;
    for (int j = 0; j < OSCI_CHANNEL_COUNT; ++j) {
        tagOsciChannel &target = g_OsciChannel[j];
        if (target.nDriveNo != driveNo || target.nSignalId != signalId)
            continue;
        const int32_t bit = target.nBitNo;
        store(target, j, [bit](uint16_t s) { return BitOf(s, bit); });
        target.nLastPacket = nPacket;
    }
}

uint32_t CTrend::NewestCompletePacket(uint32_t nPacket, const COsciDriveStates &drives)
{
    // The oldest last packet among the on-line channels at most 30 packets
    // behind this one: a channel that fell further back holds nothing up.
    uint32_t c = 0;
    for (const tagOsciChannel &rec : g_OsciChannel) {
        if (rec.nDriveNo != 0 && rec.bInUse && drives.IsOnline(rec.nDriveNo)) {
            c = rec.nLastPacket;
            break;
        }
    }
    for (const tagOsciChannel &rec : g_OsciChannel) {
        if (rec.nDriveNo == 0 || !drives.IsOnline(rec.nDriveNo))
            continue;
        const uint32_t last = rec.nLastPacket;
        if (int32_t(nPacket - last) <= 30 && Before(last, c))
            c = last;
    }
    return c;
}

void CTrend::UpdateCounters(uint32_t c)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!m_bPaused)
        m_nNewest = RingBase(c) + OSCI_PACKET_SAMPLES - 1;
    if (m_nFillCount != OSCI_RING_LENGTH) {
        const uint64_t filled = (uint64_t(c) + 1) * OSCI_PACKET_SAMPLES;
        m_nFillCount = int(std::min<uint64_t>(filled, OSCI_RING_LENGTH));
    }
}

void CTrend::ClearAll()
{
    m_AutoSaver.WaitForCopies();
    {
        std::lock_guard<std::mutex> segment(m_SegmentLock);
        m_bSegmentOpen = 0;
    }
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        m_nNewest = 0;
        m_nFillCount = 0;
        FillOsciRings();
    }
    for (int i = 0; i < OSCI_CHANNEL_COUNT; ++i) {
        g_OsciChannel[i].nLastPacket = 0;
        g_OsciChannel[i].nPeakMax = 0;
        g_OsciChannel[i].nPeakMin = 0;
    }
    {
        std::lock_guard<std::mutex> note(g_OsciNoteLock);
        std::fill(std::begin(g_OsciNote), std::end(g_OsciNote), u'\0');
    }
    m_bZoomed = 0;
    ResetOsciZoom();
}

int CTrend::ResetRecording()
{
    for (tagOsciSelect &s : g_OsciSelect)
        s.nKey = 0;
    m_AutoSaver.WaitForCopies();
    ResetChannelBuffers();
    m_bLive = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        m_nFillCount = 0;
        m_nNewest = 0;
    }
    for (CMachine *drive : g_ProjectManage.m_MachineList)
        if (drive)
            drive->m_nOsciChannels = 0;
    m_FileStartTime = SYSTEMTIME();
    return 0;
}

SYSTEMTIME CTrend::RingStartTime(SYSTEMTIME now, int packetMs)
{
    // The full ring covers d ms ending now; hours are borrowed while the
    // minutes of this hour do not reach back that far.
    SYSTEMTIME start = now;
    int64_t ms = (int64_t(now.wMinute) * 60 + now.wSecond) * 1000 + now.wMilliseconds;
    const int64_t d = int64_t(OSCI_RING_PACKETS) * (packetMs > 0 ? packetMs : 0);
    while (ms < d) {
        start.wHour = uint16_t(start.wHour == 0 ? 23 : start.wHour - 1);
        ms += 3600000;
    }
    const int64_t back = ms - d;
    start.wMinute = uint16_t(back / 60000 % 60);
    start.wSecond = uint16_t(back % 60000 / 1000);
    start.wMilliseconds = uint16_t(back % 1000);
    return start;
}

void CTrend::LinearizeRing()
{
    int fill = 0, newest = 0;
    GetCounters(&fill, nullptr, &newest);
    if (fill != OSCI_RING_LENGTH)
        return;
    m_AutoSaver.WaitForCopies();

    m_StartTime = RingStartTime(GetOsciLocalTime(), m_nPacketMs);

    const int n = newest;
    for (int row = 0; row < OSCI_CHANNEL_COUNT; ++row) {
        OsciSample *ring = g_OsciSample[row];
        int k = 0;
        for (int i = n + 1; i < OSCI_RING_LENGTH; ++i)
            g_pOsciScratch[k++].store(ring[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
        for (int i = 0; i <= n; ++i)
            g_pOsciScratch[k++].store(ring[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
        for (int i = 0; i < OSCI_RING_LENGTH; ++i)
            ring[i].store(g_pOsciScratch[i].load(std::memory_order_relaxed), std::memory_order_relaxed);
    }
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_nNewest = OSCI_RING_LENGTH - 1;
}
