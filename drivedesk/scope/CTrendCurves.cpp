// CTrend::DrawCurves: the curves of all visible channels. Sample-exact
// streams (Ethernet) and polled drives (serial, one value per 64 samples)
// each take a polyline while the plot has more pixels than samples and a
// minimum/maximum per pixel column otherwise; each path knows the three
// shapes of the visible span in the ring: inside it, wrapped past index 0 on
// a full ring, and partly filled. Positions are 64-bit: index x width
// passes 2^31 on wide plots of full rings.
#include "CTrend.h"

#include "ITrendSurface.h"

#include <algorithm>
#include <cstdint>

namespace {

constexpr int64_t RING = OSCI_RING_LENGTH;
constexpr int64_t LAST = OSCI_RING_LENGTH - 1;

enum enRange { RANGE_INSIDE, RANGE_WRAPPED, RANGE_PARTIAL };

// One channel's drawing: the plot, the counters and the band.
class CCurvePainter {
public:
    CCurvePainter(ITrendSurface &s, const RECT &plot, int64_t span, int64_t newest, const tagOsciChannel &c,
                  int32_t upper, int32_t lower)
        : m_S(s), l(plot.left), t(plot.top), r(plot.right), b(plot.bottom), W(plot.right - plot.left),
          H(plot.bottom - plot.top), S(span), N(newest), U(upper), L(lower), R(int64_t(upper) - lower),
          m_bInverted(c.bInverted != 0), m_pRing(c.pSamples), m_Color(c.clrColor)
    {
    }

    void Draw(int linkKind, enRange range);

private:
    int32_t At(int64_t i) const { return m_pRing[i].load(std::memory_order_relaxed); }
    static bool Empty(int32_t v) { return v == OSCI_EMPTY_SAMPLE; }
    bool InBand(int32_t v) const { return v >= L && v <= U; }
    int64_t Y(int32_t v) const { return m_bInverted ? b + (int64_t(v) + L) * H / R : b - (int64_t(v) - L) * H / R; }
    // x of a point `steps` samples older than N, steps x W / S truncated.
    int64_t X(int64_t steps) const { return r - steps * W / S; }
    void Line(int64_t x0, int64_t y0, int64_t x1, int64_t y1)
    {
        m_S.MoveTo(int(x0), int(y0));
        m_S.LineTo(int(x1), int(y1));
    }

    void ClippedSegment(int64_t x1, int32_t v1, int64_t x0, int32_t v0, float step);
    void ClippedPolyline(int64_t first, int64_t stop, int64_t stride);
    void BandPolyline(int64_t first, int64_t stop, int64_t stride);
    void WrappedPolyline(int64_t stride);
    void SubStepPolyline(int64_t first, int64_t stop);
    void Polyline(int64_t stride, enRange range);
    void Columns(enRange range);
    // Runs from index `top` down to `lo`, drawn into columns from col0 on;
    // bound(j) is run j's lower end before it is raised to lo. False when
    // the channel ends inside them.
    template <typename Bound>
    bool ColumnRuns(int64_t top, int64_t lo, int64_t &col, bool partial, Bound bound);
    void Column(int64_t x, int32_t m, int32_t M);

    ITrendSurface &m_S;
    const int64_t l, t, r, b, W, H, S, N;
    const int32_t U, L;
    const int64_t R;
    const bool m_bInverted;
    const OsciSample *m_pRing;
    const COLORREF m_Color;
};

// The newer end (x1, v1) and the older end (x0, v0); an end outside the band
// moves to where the segment crosses the plot's edge.
void CCurvePainter::ClippedSegment(int64_t x1, int32_t v1, int64_t x0, int32_t v0, float step)
{
    if (Empty(v1) || Empty(v0))
        return;
    const bool above1 = v1 >= U, below1 = v1 < L;
    const bool above0 = v0 > U, below0 = v0 < L;
    if ((above1 && above0) || (below1 && below0))
        return;
    x1 = std::max(x1, l);
    x0 = std::max(x0, l);
    int64_t y1 = Y(v1), y0 = Y(v0);
    const int64_t dy = y1 - y0;
    if (above1 || below1) {
        const int64_t edge = above1 ? t : b;
        if (dy != 0)
            x1 -= int64_t(step * float(y1 - edge) / float(dy));
        y1 = edge;
    }
    if (above0 || below0) {
        const int64_t edge = above0 ? t : b;
        if (dy != 0)
            x0 += int64_t(step * float(y0 - edge) / float(-dy));
        y0 = edge;
    }
    Line(x1, y1, x0, y0);
}

// Segments (i, i - stride) for i from `first` while i > stop, clipped.
void CCurvePainter::ClippedPolyline(int64_t first, int64_t stop, int64_t stride)
{
    const float step = float(stride * W) / float(S);
    for (int64_t i = first; i > stop; i -= stride) {
        const int64_t k = (N - i) * W;
        ClippedSegment(r - k / S, At(i), r - (k + stride * W) / S, At(i - stride), step);
    }
}

// Segments (i, i - stride) for i from `first` while i > stop, only those
// with both ends inside the band.
void CCurvePainter::BandPolyline(int64_t first, int64_t stop, int64_t stride)
{
    for (int64_t i = first; i > stop; i -= stride) {
        const int32_t v1 = At(i), v0 = At(i - stride);
        if (Empty(v1) || Empty(v0) || !InBand(v1) || !InBand(v0))
            continue;
        const int64_t k = (N - i) * W;
        Line(r - k / S, Y(v1), r - (k + stride * W) / S, Y(v0));
    }
}

// Case wrapped: N down to 0, then on from the ring's end; no segment joins
// index 0 and the ring's last index.
void CCurvePainter::WrappedPolyline(int64_t stride)
{
    BandPolyline(N, stride - 1, stride);
    int64_t count;
    if (stride == 1)
        count = S >= RING ? LAST - N : S - N - 1;
    else
        count = S >= RING ? RING - 64 - N : S - N - 64;
    for (int64_t i = LAST; i > LAST - count; i -= stride) {
        const int32_t v1 = At(i), v0 = At(i - stride);
        if (Empty(v1) || Empty(v0) || !InBand(v1) || !InBand(v0))
            continue;
        int64_t x1, x0;
        if (stride == 1) {
            x1 = X(N + LAST - i);
            x0 = X(N + LAST - i + 1);
        } else if (i == LAST) {
            x1 = X(N);
            x0 = X(N + 64);
        } else {
            x1 = X(N + RING - i - 64);
            x0 = X(N + RING - i);
        }
        Line(x1, Y(v1), x0, Y(v0));
    }
}

// A polled drive on a plot wider than its span: each step between two polls
// drawn as 64 pieces, the last one flat at the older value.
void CCurvePainter::SubStepPolyline(int64_t first, int64_t stop)
{
    for (int64_t i = first; i > stop; i -= 64) {
        const int32_t v1 = At(i), v0 = At(i - 64);
        if (Empty(v1) || Empty(v0))
            continue;
        const int64_t y1 = Y(v1), y0 = Y(v0);
        const double dy = double(y0 - y1) / 63.0;
        const int64_t base = N - i;
        for (int piece = 64; piece >= 2; --piece) {
            const int64_t xa = X(base + 64 - piece), xb = X(base + 65 - piece);
            const int64_t ya = y0 - int64_t((piece - 1) * dy), yb = y0 - int64_t((piece - 2) * dy);
            if (ya < t || ya > b || yb < t || yb > b || xa < l || xb < l)
                continue;
            Line(xa, ya, xb, yb);
        }
        Line(X(base + 63), y0, X(base + 64), y0);
    }
}

void CCurvePainter::Polyline(int64_t stride, enRange range)
{
    if (range == RANGE_WRAPPED) {
        WrappedPolyline(stride);
        return;
    }
    if (stride == 1) {
        if (range == RANGE_INSIDE)
            ClippedPolyline(N, N - S, 1);
        else
            BandPolyline(N - 1, 0, 1);
        return;
    }
    const bool subSteps = W > S;
    const int64_t first = range == RANGE_INSIDE ? N : N - 1;
    const int64_t stop = range == RANGE_INSIDE ? std::max<int64_t>(N - S, 64) : 63;
    if (subSteps)
        SubStepPolyline(first, stop);
    else
        ClippedPolyline(first, stop, 64);
}

void CCurvePainter::Column(int64_t x, int32_t m, int32_t M)
{
    if (Empty(m) && Empty(M))
        return;
    if (m_bInverted) {
        const int32_t low = -M;
        M = -m;
        m = low;
    }
    const float p = float(H) / float(R);
    const auto yOf = [&](int32_t v) { return b - int64_t(float(int64_t(v) - L) * p); };
    if (m <= L && M >= U) {
        Line(x, b, x, t);
    } else if (m <= L && L < M && M < U) {
        Line(x, b, x, yOf(M));
    } else if (L < m && m < U && U <= M) {
        Line(x, yOf(m), x, t);
    } else if (L < m && M < U) {
        m_S.SetPixel(int(x), int(yOf(m)), m_Color);
        m_S.SetPixel(int(x), int(yOf(M)), m_Color);
        Line(x, yOf(m), x, yOf(M));
    }
}

template <typename Bound>
bool CCurvePainter::ColumnRuns(int64_t top, int64_t lo, int64_t &col, bool partial, Bound bound)
{
    for (int64_t j = 0;; ++j, ++col) {
        int64_t bottom = bound(j);
        const bool last = bottom <= lo;
        if (last)
            bottom = lo;
        else if (j > 0)
            bottom -= 1;
        const int64_t high = j == 0 ? top : std::max(bound(j - 1), lo) - 1;
        int32_t m = OSCI_EMPTY_SAMPLE, M = OSCI_EMPTY_SAMPLE;
        const bool firstEmpty = high < bottom || Empty(At(high));
        int64_t i = high;
        for (; i >= bottom; --i) {
            const int32_t v = At(i);
            if (!Empty(v)) {
                m = M = v;
                break;
            }
        }
        const int32_t start = m;
        for (--i; i >= bottom; --i) {
            const int32_t v = At(i);
            if (Empty(v))
                continue;
            m = std::min(m, v);
            M = std::max(M, v);
        }
        // m and M only move away from the first valid sample.
        const bool compared = m != start || M != start;
        const bool emptyRun = partial ? Empty(m) : firstEmpty && !compared;
        if (emptyRun) {
            if (last)
                return partial;
            if (partial)
                continue;
            ++j;
            ++col;
        }
        Column(r - col, m, M);
        if (last)
            return true;
    }
}

void CCurvePainter::Columns(enRange range)
{
    int64_t col = 0;
    if (range == RANGE_INSIDE) {
        const double spp = double(S) / double(W);
        const int64_t lo = N - S;
        ColumnRuns(N, lo, col, false, [&](int64_t j) { return int64_t(double(N) - double(j + 1) * spp); });
        return;
    }
    const auto newer = [&](int64_t j) { return N - ((j + 1) * S) / W; };
    const bool more = ColumnRuns(N, 0, col, range == RANGE_PARTIAL, newer);
    if (range == RANGE_PARTIAL)
        return;
    (void)more; // the newer part's end leads on to the older part either way
    ++col;
    const int64_t count = S >= RING ? LAST - N : S - N - 1;
    if (count <= 0)
        return;
    const auto older = [&](int64_t j) { return LAST - ((j + 1) * S) / W; };
    ColumnRuns(LAST, LAST - count + 1, col, false, older);
}

void CCurvePainter::Draw(int linkKind, enRange range)
{
    if (linkKind == 1) {
        if (W > S)
            Polyline(1, range);
        else
            Columns(range);
        return;
    }
    if (W > S || float(S) / float(W) <= 64.0f)
        Polyline(64, range);
    else
        Columns(range);
}

} // namespace

void CTrend::DrawCurves(ITrendSurface *pDC)
{
    const tagTrendPen remembered = pDC->Pen();
    int F, S, N;
    GetCounters(&F, &S, &N);
    const int W = m_rcPlot.right - m_rcPlot.left;
    if (F == 0 || S <= 0 || W <= 0)
        return;
    const enRange range = N + 1 > S ? RANGE_INSIDE : F == OSCI_RING_LENGTH ? RANGE_WRAPPED : RANGE_PARTIAL;
    for (int i = 0; i < OSCI_CHANNEL_COUNT; ++i) {
        const tagOsciChannel &c = g_OsciChannel[i];
        if (!c.bInUse || !c.bVisible || (c.nLinkKind != 0 && c.nLinkKind != 1) || !c.pSamples)
            continue;
        int32_t upper, lower;
        ChannelBand(i, &upper, &lower);
        // An empty band skips this channel only; the ones after it still draw.
        if (upper <= lower)
            continue;
        pDC->SetPen({c.clrColor, c.nPenWidth, c.nPenStyle});
        CCurvePainter(*pDC, m_rcPlot, S, N, c, upper, lower).Draw(c.nLinkKind, range);
        pDC->SetPen(remembered);
    }
}
