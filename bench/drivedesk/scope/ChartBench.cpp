// The oscilloscope chart. Printed, each as the median of several runs taken
// in turn with its peer, with the spread (min..max):
//  - a full redraw (frame, time and value labels, grid, curves, cursors,
//    legend) into 800 x 500 and 1920 x 1080 images for 400, 20,000, 61,000
//    and 1,200,000 visible samples, 1, 10 and 20 channels, Ethernet and
//    serial channels and the three shapes of the span in the ring (inside,
//    wrapped, partial), next to one pass over the same samples in memory;
//  - the value refresh of 20 rows (the texts of the list and legend).
// Goal: 20 channels of 1,200,000 samples under 50 ms a frame (a quarter of
// the 200 ms redraw period) and within 2x of the pass over the samples.
#include "CTrend.h"
#include "ScopeBenchSupport.h"
#include "CTrendPainterSurface.h"
#include "OsciData.h"

#include "LanguageText.h"

#include <QApplication>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <cmath>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

using sbench::Clock;

using sbench::Ms;
using sbench::tagFigure;

namespace {

constexpr int RUNS = 5;

std::vector<sbench::tagFigure> Alternate(const std::vector<std::function<double()>> &cases)
{
    return sbench::Alternate(cases, RUNS);
}


enum enRange { INSIDE, WRAPPED, PARTIAL };
const char *const RANGE_NAMES[] = {"inside", "wrapped", "partial"};

// Rings of a slow sine with a little noise in every channel (each column
// of a wide span covers a narrow band, as drive signals do), filled once.
void FillRings()
{
    InitOsciData();
    for (int k = 0; k < OSCI_CHANNEL_COUNT; ++k)
        for (int i = 0; i < OSCI_RING_LENGTH; ++i) {
            const double wave = 2000.0 + 1500.0 * std::sin(6.2831853 * (i + k * 9000) / 200000.0);
            g_OsciChannel[k].pSamples[i].store(int32_t(wave) + (i * 37 + k) % 41 - 20, std::memory_order_relaxed);
        }
}

void SetUpChannels(int channels, int linkKind)
{
    for (int k = 0; k < OSCI_CHANNEL_COUNT; ++k) {
        tagOsciChannel &c = g_OsciChannel[k];
        c.bInUse = k < channels;
        c.bVisible = k < channels;
        c.nLinkKind = linkKind;
        c.nSignalType = 0;
        c.nScale = 10;
        c.nConvKind = 0;
        c.nRangeMin = 0;
        c.nRangeMax = 4000;
        c.nListRow = k;
        c.clrColor = g_OsciDefaultColor[k];
        c.nDriveNo = 0;
    }
    g_OsciChannelCount = channels;
}

// Counters for a span of S samples in the range case.
void SetCounters(CTrend &trend, int span, enRange range)
{
    std::lock_guard<std::recursive_mutex> lock(trend.m_Lock);
    trend.m_nSpan = span;
    switch (range) {
    case INSIDE:
        trend.m_nFillCount = OSCI_RING_LENGTH;
        trend.m_nNewest = OSCI_RING_LENGTH - 1;
        break;
    case WRAPPED:
        trend.m_nFillCount = OSCI_RING_LENGTH;
        trend.m_nNewest = span / 2;
        break;
    case PARTIAL:
        trend.m_nFillCount = span / 2 + 1;
        trend.m_nNewest = span / 2;
        break;
    }
}

void Redraw(CTrend &trend, QImage &image)
{
    QPainter painter(&image);
    CTrendPainterSurface s(painter);
    trend.DrawChart(&s, RECT{0, 0, image.width(), image.height()});
    trend.DrawLegend(&s, trend.m_rcPlot.bottom + 26);
}

// One pass over the samples the frame shows: minimum and maximum per channel.
int64_t OnePass(const CTrend &trend, int channels)
{
    int64_t sum = 0;
    const int N = trend.m_nNewest, S = trend.m_nSpan;
    // The span as one or two runs of the ring, newest first.
    const int newer = std::min(S, N + 1), older = std::min(S - newer, OSCI_RING_LENGTH - N - 1);
    for (int k = 0; k < channels; ++k) {
        const OsciSample *ring = g_OsciChannel[k].pSamples;
        int32_t m = 0x7FFFFFFF, M = -0x7FFFFFFF;
        const auto pass = [&](int from, int count) {
            for (int i = from; i > from - count; --i) {
                const int32_t v = ring[i].load(std::memory_order_relaxed);
                m = std::min(m, v);
                M = std::max(M, v);
            }
        };
        pass(N, newer);
        if (older > 0 && trend.m_nFillCount == OSCI_RING_LENGTH)
            pass(OSCI_RING_LENGTH - 1, older);
        sum += M - m;
    }
    return sum;
}

struct tagWorst {
    double frame = 0, pass = 0;
};

void BenchRedraw(tagWorst *worst)
{
    const QSize sizes[] = {{800, 500}, {1920, 1080}};
    const int spans[] = {400, 20000, 61000, 1200000};
    const int channelCounts[] = {1, 10, 20};
    std::printf("Full redraw, ms a frame (peer: one pass over the same samples):\n");
    CTrend trend;
    trend.m_bLive = 0;
    for (const QSize &size : sizes) {
        QImage image(size, QImage::Format_RGB32);
        const int w = size.width(), h = size.height() - 150;
        trend.SetPlotRects(int(0.1 * w), 31, int(0.9 * w), h - 26, 0, 0, w, h);
        for (int kind : {1, 0})
            for (int r = 0; r < 3; ++r)
                for (int span : spans)
                    for (int channels : channelCounts) {
                        SetUpChannels(channels, kind);
                        SetCounters(trend, span, enRange(r));
                        volatile int64_t sink = 0;
                        const auto f = Alternate({[&] { return Ms([&] { Redraw(trend, image); }); },
                                                  [&] { return Ms([&] { sink = sink + OnePass(trend, channels); }); }});
                        std::printf("  %4dx%-4d %-8s %-7s %7d samples %2d ch: %8.2f (%.2f .. %.2f)   peer %8.2f "
                                    "(%.2f .. %.2f)\n",
                                    w, size.height(), kind ? "Ethernet" : "serial", RANGE_NAMES[r], span, channels,
                                    f[0].median, f[0].low, f[0].high, f[1].median, f[1].low, f[1].high);
                        if (channels == 20 && span == 1200000 && f[0].median > worst->frame)
                            *worst = {f[0].median, f[1].median};
                    }
    }
}

void BenchValueRefresh()
{
    CTrend trend;
    trend.SetPlotRects(100, 31, 900, 474, 0, 0, 1000, 500);
    SetUpChannels(20, 1);
    SetCounters(trend, 20000, INSIDE);
    trend.SetCursorOffsets(200, 200, 1);
    volatile int sink = 0;
    const auto refresh = [&] {
        for (int k = 0; k < 20; ++k) {
            sink = sink + int(trend.GetNewestValueText(k).size() + trend.GetCursorAValueText(k).size() +
                              trend.GetCursorBValueText(k).size() + trend.GetCursorDeltaText(k).size() +
                              trend.GetCursorTimeDeltaText().size() + trend.GetMaxText(k).size() +
                              trend.GetMinText(k).size() + trend.GetChannelText(k).size());
        }
    };
    const auto f = Alternate({[&] { return Ms([&] { for (int i = 0; i < 100; ++i) refresh(); }) * 10.0; },
                              [&] { return Ms([&] { for (int i = 0; i < 100; ++i) sink = sink + OnePass(trend, 1) % 7; }) * 10.0; }});
    std::printf("Value refresh of 20 rows: %.1f us (%.1f .. %.1f); peer, a pass over 20,000 samples: %.1f us\n",
                f[0].median, f[0].low, f[0].high, f[1].median);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    g_LanguageFilePath = QStringLiteral(DD_SOURCE_DIR "/dist/Language/English.ini");
    FillRings();
    tagWorst worst;
    BenchRedraw(&worst);
    BenchValueRefresh();
    const bool fast = worst.frame < 50.0, near = worst.frame <= 2.0 * worst.pass;
    std::printf("goal, 20 channels of 1,200,000 samples: worst %.2f ms a frame (under 50 ms: %s), "
                "pass %.2f ms (within 2x: %s)\n",
                worst.frame, fast ? "met" : "NOT MET", worst.pass, near ? "met" : "NOT MET");
    return fast && near ? 0 : 1;
}
