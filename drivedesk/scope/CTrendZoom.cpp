// CTrend: the value band of a channel, zooming to a dragged box and back,
// and the value of the curve under the pointer.
#include "CTrend.h"

#include "LanguageText.h"

#include <algorithm>

namespace {

constexpr int64_t RING = OSCI_RING_LENGTH;

// Wraps the index, so a scan may run past the ring's end: 1280005 reads slot 5. The index must not
// be negative, because % keeps the sign. A channel without a sample row reads as empty.
int32_t SampleAt(const tagOsciChannel &c, int64_t index)
{
    return c.pSamples ? c.pSamples[index % RING].load(std::memory_order_relaxed) : OSCI_EMPTY_SAMPLE;
}

} // namespace

void CTrend::ChannelBand(int record, int32_t *upper, int32_t *lower) const
{
    const tagOsciChannel &c = g_OsciChannel[record];
    if (m_bZoomed) {
        *upper = g_OsciZoomRange[record].nUpper;
        *lower = g_OsciZoomRange[record].nLower;
    } else {
        *upper = c.nRangeMax;
        *lower = c.nRangeMin;
    }
}

// Takes x1, y1 as the upper left corner and x2, y2 as the lower right one. Each refusal comes
// before the first write to the zoom state, so a return of 0 leaves the view as it was.
int CTrend::ZoomToRect(int x1, int y1, int x2, int y2)
{
    const int l = m_rcPlot.left, b = m_rcPlot.bottom, H = m_rcPlot.bottom - m_rcPlot.top;
    const int iR = PixelToSampleIndex(x2 - l);
    int iL = PixelToSampleIndex(x1 - l);
    if (iR < 0 || H <= 0)
        return 0;
    const bool full = m_nFillCount == OSCI_RING_LENGTH;
    if (iL < 0)
        iL = !full ? 0 : m_bLive ? OSCI_RING_LENGTH - 1 - m_nNewest : 0;
    // A box across the ring's end of a full ring is taken in ring order.
    const int64_t width = iL <= iR ? int64_t(iR) - iL : int64_t(iR) + RING - iL;
    if (iL > iR && !full)
        return 0;
    if (width < 3) {
        if (m_ShowMessage)
            m_ShowMessage(GetLangText(QStringLiteral("IDS_CTrend_str10")));
        return 0;
    }

    int32_t high[OSCI_CHANNEL_COUNT] = {}, low[OSCI_CHANNEL_COUNT] = {};
    int64_t first = -1;
    for (int k = 0; k < OSCI_CHANNEL_COUNT; ++k) {
        const tagOsciChannel &c = g_OsciChannel[k];
        if (!c.bInUse || c.nSignalType != 0)
            continue;
        // The first zoom scales from the channel's own range, a further one from the band the last
        // zoom left. With -1000 to 1000 over 400 pixels, an edge 100 pixels above the bottom gives
        // -1000 + 100 * 2000 / 400 = -500.
        const int64_t upper = g_bZoomUnsaved ? c.nRangeMax : g_OsciZoomRange[k].nUpper;
        const int64_t lower = g_bZoomUnsaved ? c.nRangeMin : g_OsciZoomRange[k].nLower;
        high[k] = int32_t(lower + int64_t(b - y1) * (upper - lower) / H);
        low[k] = int32_t(lower + int64_t(b - y2) * (upper - lower) / H);
        // Stays at width when no sample matches; if that holds for every word channel, first
        // equals width and the zoom is refused.
        int64_t at = width;
        for (int64_t p = 0; p <= width; ++p) {
            const int32_t v = SampleAt(c, iL + p);
            if (v != OSCI_EMPTY_SAMPLE && v >= low[k] && v <= high[k]) {
                at = p;
                break;
            }
        }
        first = first < 0 ? at : std::min(first, at);
    }
    if (first < 0)
        first = 0;
    if (width <= first)
        return 0;

    for (int k = 0; k < OSCI_CHANNEL_COUNT; ++k) {
        const tagOsciChannel &c = g_OsciChannel[k];
        if (!c.bInUse)
            continue;
        g_OsciZoomRange[k] = c.nSignalType == 0 ? tagOsciZoomRange{high[k], low[k], 1}
                                                 : tagOsciZoomRange{c.nRangeMax, c.nRangeMin, 1};
        ++g_nZoomedChannels;
    }
    // Only the first zoom saves the view, so UndoZoom leaves nested zooms in one step.
    if (g_bZoomUnsaved) {
        g_nZoomSavedNewest = m_nNewest;
        g_fZoomSavedSeconds = m_fSpanSeconds;
        g_bZoomUnsaved = 0;
    }
    g_bZoomActive = 1;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        m_nSpan = int(width - first);
        m_nNewest = iR;
    }
    m_bZoomed = 1;
    // A packet has 64 samples: 2000 samples at 32 ms a packet give 32 * 2000 / 64000 = 1 second.
    m_fSpanSeconds = float(double(m_nPacketMs) * m_nSpan / 64000.0);
    return 1;
}

void CTrend::UndoZoom()
{
    m_nNewest = g_nZoomSavedNewest;
    if (m_nPacketMs > 0) {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        m_nSpan = int(g_fZoomSavedSeconds * 1000.0f * 64.0f / float(m_nPacketMs));
    }
    m_fSpanSeconds = g_fZoomSavedSeconds;
    // Must follow the reads of the saved values, because it sets them to 0.
    ResetOsciZoom();
    m_bZoomed = 0;
}

QString CTrend::GetValueAtPoint(int record, int x, int y)
{
    if (record < 0 || record >= OSCI_CHANNEL_COUNT)
        return QString();
    const RECT &p = m_rcPlot;
    if (x < p.left || x > p.right || y < p.top || y > p.bottom)
        return QString();
    const int index = PixelToSampleIndex(x - p.left);
    if (index < 0)
        return QString();
    const tagOsciChannel &c = g_OsciChannel[record];
    int32_t upper, lower;
    ChannelBand(record, &upper, &lower);
    if (upper <= lower || !c.bInUse || !c.bVisible)
        return QString();
    const int32_t raw = SampleAt(c, index);
    if (raw == OSCI_EMPTY_SAMPLE)
        return QString();
    const int32_t v = SignedSample(c, raw);
    // Pointer height less curve height in pixels; 0 to 2 is a hit. In a plot from y = 0 to 400
    // with a band of 0 to 1000, the value 500 stands 200 pixels high: y = 199 gives 1 and hits, y
    // = 201 gives -1 and misses.
    const int64_t d = int64_t(p.bottom) - y - (int64_t(v) - lower) * (p.bottom - p.top) / (int64_t(upper) - lower);
    if (d < 0 || d > 2)
        return QString();
    return ChannelValueText(record, v);
}
