// The chart's drawing through the recording surface: plot geometry, grid,
// the curve paths (polyline and minimum/maximum columns, Ethernet and
// serial, inside, wrapped and partial spans), clipping at the band, the
// time and value labels, the cursors and the legend.
#include "ScopeTestSupport.h"

#include "CTrend.h"
#include "CTrendRecordingSurface.h"
#include "LanguageText.h"

#include <gtest/gtest.h>

using namespace stest;
using Op = CTrendRecordingSurface::tagOp;

namespace {

// The width sets the scale of the curve tests: a span of 400 samples gives 800 / 400 = 2 pixels a
// sample, and a span of 20,000 gives 25 samples a pixel.
constexpr int L0 = 100, T0 = 31, R0 = 900, B0 = 531; // W 800, H 500

// DrawCurves takes its samples from the global channel records and its window on them from the
// trend's counters. A test therefore fills a ring with Channel, sets the window with Counters and
// reads back what was drawn from the recording surface. ResetScope on both sides keeps the
// channels from reaching other tests.
class TrendDraw : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mtest::SetUpModelEnvironment(); }
    void SetUp() override
    {
        ResetScope();
        trend.SetPlotRects(L0, T0, R0, B0, 0, 0, 1000, 600);
    }
    void TearDown() override { ResetScope(); }

    // A visible channel of band [lower, upper] whose ring holds `value`
    // from index 0 to last.
    static tagOsciChannel &Channel(int k, int linkKind, int32_t lower, int32_t upper, int last, int32_t value)
    {
        tagOsciChannel &c = g_OsciChannel[k];
        c.bInUse = 1;
        c.bVisible = 1;
        c.nLinkKind = linkKind;
        c.nRangeMin = lower;
        c.nRangeMax = upper;
        c.nScale = 1;
        // Every channel gets a different colour, by which a recorded line can be traced to its
        // channel.
        c.clrColor = 0x0000FF + uint32_t(k);
        for (int i = 0; i <= last; ++i)
            c.pSamples[i].store(value, std::memory_order_relaxed);
        return c;
    }
    // Sets the window directly, without adding samples, so the caller must have filled the ring up
    // to the newest index. In the comments of the tests N is that index and S the span. The
    // trend's own lock is held so that the three values change together.
    void Counters(int fill, int span, int newest)
    {
        std::lock_guard<std::recursive_mutex> lock(trend.m_Lock);
        trend.m_nFillCount = fill;
        trend.m_nSpan = span;
        trend.m_nNewest = newest;
    }
    std::vector<Op> Lines()
    {
        // A test may draw more than once; clearing first leaves only the lines of the latest
        // drawing.
        surface.Clear();
        trend.DrawCurves(&surface);
        return surface.Ops(CTrendRecordingSurface::OP_LINE);
    }
    // Where a value lies in the plot, with y growing downwards and the division cutting to whole
    // pixels: 500 in a band of 0 to 1000 gives 531 - 500 x 500 / 1000 = 281.
    static int Y(int32_t v, int32_t lower, int32_t upper) { return B0 - (v - lower) * (B0 - T0) / (upper - lower); }

    CTrend trend;
    CTrendRecordingSurface surface;
};

TEST_F(TrendDraw, PlotRectsKeepTheCursorFractionsAndTheMargins)
{
    trend.SetPlotRects(100, 31, 900, 574, 0, 0, 1000, 600);
    // Over a width of 800 the offsets 200 and 100 are the fractions 0.25 and 0.125, which give 100
    // and 50 once the plot is 400 wide.
    trend.SetCursorOffsets(200, 100, 1);
    EXPECT_FLOAT_EQ(trend.m_fCursorA, 0.25f);
    EXPECT_FLOAT_EQ(trend.m_fCursorB, 0.125f);
    // Half as wide: the cursors keep their places in the plot.
    trend.SetPlotRects(50, 31, 450, 574, 0, 0, 500, 600);
    EXPECT_EQ(trend.m_nCursorA, 100);
    EXPECT_EQ(trend.m_nCursorB, 50);
    EXPECT_EQ(trend.m_rcLeftMargin.left, 0);
    // The margins reach 10 pixels above and below the plot (31 - 10, 574 + 10) and stop 3 pixels
    // short of its sides (50 - 3, 450 + 3).
    EXPECT_EQ(trend.m_rcLeftMargin.top, 21);
    EXPECT_EQ(trend.m_rcLeftMargin.right, 47);
    EXPECT_EQ(trend.m_rcLeftMargin.bottom, 584);
    EXPECT_EQ(trend.m_rcRightMargin.left, 453);
    EXPECT_EQ(trend.m_rcRightMargin.right, 500);
}

TEST_F(TrendDraw, GridHasThreeDottedColumnsAndSevenRows)
{
    trend.m_crGrid = 0x123456;
    // The columns are recorded before the rows. A row is 500 / 8 = 62.5 pixels high, and each line
    // is cut to whole pixels from its own product, giving offsets 62, 125, 187, so the rounding
    // does not add up down the plot.
    trend.DrawGrid(&surface);
    const auto lines = surface.Ops(CTrendRecordingSurface::OP_LINE);
    ASSERT_EQ(lines.size(), 10u);
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(lines[size_t(k)].from.x, L0 + (k + 1) * 200);
        EXPECT_EQ(lines[size_t(k)].to.y, B0);
    }
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(lines[size_t(3 + k)].from.y, T0 + int((k + 1) * 500 * 0.125));
    EXPECT_EQ(lines[0].pen, (tagTrendPen{0x123456, 1, TREND_PEN_DOT}));
    EXPECT_EQ(surface.Pen(), tagTrendPen()) << "the previous pen is back";
}

TEST_F(TrendDraw, NothingIsDrawnWhileTheRingsAreEmpty)
{
    Channel(0, 1, 0, 1000, 100, 500);
    // The ring does hold samples here; the fill count of 0 alone keeps the curve from being drawn.
    Counters(0, 400, 100);
    EXPECT_TRUE(Lines().empty());
}

TEST_F(TrendDraw, EthernetPolylineInsideTheRingEndsAtTheRightEdge)
{
    tagOsciChannel &c = Channel(0, 1, 0, 1000, 10000, 0);
    for (int i = 0; i <= 10000; ++i)
        c.pSamples[i].store(i % 1000, std::memory_order_relaxed);
    Counters(10001, 400, 10000);
    // Lines run from the newest sample at the right edge back in time. With 2 pixels a sample, 400
    // segments cover the 800 pixels exactly.
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 400u);
    EXPECT_EQ(lines[0].from.x, R0);
    for (size_t k = 0; k < lines.size(); ++k)
        EXPECT_EQ(lines[k].from.x - lines[k].to.x, 2) << k;
    EXPECT_EQ(lines.back().to.x, L0);
    EXPECT_EQ(lines[0].from.y, Y(10000 % 1000, 0, 1000));
    EXPECT_EQ(lines[0].pen.color, c.clrColor);
}

TEST_F(TrendDraw, AValueAboveTheBandIsClippedInsideButLeftOutWrappedAndPartial)
{
    tagOsciChannel &c = Channel(0, 1, 0, 1000, 20000, 500);
    // The second newest sample lies above the band.
    c.pSamples[9999].store(1500, std::memory_order_relaxed);
    Counters(10001, 400, 10000);
    auto lines = Lines();
    ASSERT_EQ(lines.size(), 400u);
    // The segment starts at 500 (y 281) and aims at 1500 (y -219), so it meets the top at y 31
    // half way, 1 pixel left of the right edge. The next segment comes back into the band from the
    // same sample and starts at the top.
    EXPECT_EQ(lines[0].to.y, T0) << "the segment ends where it crosses the top";
    EXPECT_EQ(lines[1].from.y, T0);
    EXPECT_GT(lines[0].to.x, R0 - 2);

    // Partial: N + 1 <= S on a ring not yet full.
    c.pSamples[99].store(1500, std::memory_order_relaxed);
    // Only 101 samples are filled against a span of 400. On this path a segment whose older end
    // lies outside the band is left out whole, so no line may end on the top edge.
    Counters(101, 400, 100);
    lines = Lines();
    EXPECT_EQ(lines.size(), 99u - 1u) << "segments 99..1 but the one from the high sample";
    for (const Op &op : lines)
        EXPECT_NE(op.to.y, T0);
}

TEST_F(TrendDraw, WrappedPolylineContinuesFromTheRingsEnd)
{
    tagOsciChannel &c = Channel(0, 1, 0, 1000, OSCI_RING_LENGTH - 1, 500);
    (void)c;
    // The newest index is 100 on a full ring, so the span goes back past index 0 and on from the
    // ring's last index. Index 0 lies 100 x 2 = 200 pixels from the right edge, and the 299 older
    // segments take 598 more, ending at 900 - 200 - 598 = 102.
    Counters(OSCI_RING_LENGTH, 400, 100);
    const auto lines = Lines();
    // Newer part 100 segments (N..1), older part S - N - 1 = 299.
    ASSERT_EQ(lines.size(), 399u);
    EXPECT_EQ(lines[99].to.x, R0 - 200) << "index 0";
    EXPECT_EQ(lines[100].from.x, R0 - 200) << "the ring's last index shares index 0's x";
    EXPECT_EQ(lines.back().to.x, L0 + 2);
}

TEST_F(TrendDraw, EthernetColumnsSummariseRunsThatShareTheirBoundary)
{
    tagOsciChannel &c = Channel(0, 1, 0, 1000, 50000, 500);
    c.pSamples[49975].store(900, std::memory_order_relaxed); // column 0 only
    c.pSamples[49949].store(100, std::memory_order_relaxed); // columns 1 and 2
    // With 25 samples a pixel, each pixel column is drawn as one line from the smallest to the
    // largest value of its run. Sample 49949 belongs to two neighbouring runs, so its 100 pulls
    // down the line of both columns.
    Counters(50001, 20000, 50000);
    surface.Clear();
    trend.DrawCurves(&surface);
    const auto lines = surface.Ops(CTrendRecordingSurface::OP_LINE);
    ASSERT_GE(lines.size(), 799u);
    EXPECT_EQ(lines[0].from.x, R0);
    // The band of 1000 over 500 pixels gives 0.5 pixel a unit: 500 lies at 281, 900 at 81 and 100
    // at 481.
    EXPECT_EQ(lines[0].from.y, B0 - int(500 * 0.5f));
    EXPECT_EQ(lines[0].to.y, B0 - int(900 * 0.5f));
    for (int col : {1, 2}) {
        EXPECT_EQ(lines[size_t(col)].from.x, R0 - col);
        EXPECT_EQ(lines[size_t(col)].from.y, B0 - int(100 * 0.5f)) << col;
        EXPECT_EQ(lines[size_t(col)].to.y, B0 - int(500 * 0.5f)) << col;
    }
    EXPECT_EQ(lines[3].from.y, lines[3].to.y) << "a flat run is one pixel";
    // Every column adds two pixels to its line, so a flat run, whose line has no length, still
    // leaves a mark.
    EXPECT_EQ(surface.Ops(CTrendRecordingSurface::OP_PIXEL).size(), 2 * lines.size());
}

TEST_F(TrendDraw, ColumnsReachingPastTheBandDrawToTheEdges)
{
    tagOsciChannel &c = Channel(0, 1, 0, 1000, 50000, 500);
    c.pSamples[50000].store(1200, std::memory_order_relaxed);
    c.pSamples[49990].store(0, std::memory_order_relaxed);
    // Samples 50000 and 49990 both fall in the newest column. The 1200 above the band is drawn as
    // far as the top edge, and the 0 lies exactly on the bottom one.
    Counters(50001, 20000, 50000);
    const auto lines = Lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].from.y, B0);
    EXPECT_EQ(lines[0].to.y, T0);
}

TEST_F(TrendDraw, PartialColumnsSkipRunsWithoutSamples)
{
    Channel(0, 1, 0, 1000, 10000, 500);
    for (int i = 5000; i < 6000; ++i)
        g_OsciChannel[0].pSamples[i].store(OSCI_EMPTY_SAMPLE, std::memory_order_relaxed);
    // N + 1 <= S, ring not full: indices 0..N only.
    Counters(10001, 20000, 10000);
    const auto lines = Lines();
    // 10,001 samples over 800 columns of 25 samples: 400 columns with data
    // but those 1000 empty samples (40 columns) hold.
    EXPECT_NEAR(double(lines.size()), 400.0 - 40.0, 2.0);
    for (const Op &op : lines)
        EXPECT_EQ(op.from.y, B0 - 250);
}

TEST_F(TrendDraw, SerialPolylineDrawsEachPollStepAs64Pieces)
{
    tagOsciChannel &c = Channel(0, 0, 0, 1000, 10000, 0);
    for (int i = 0; i <= 10000; ++i)
        c.pSamples[i].store(i / 64 % 2 ? 800 : 200, std::memory_order_relaxed);
    // W 800 > S 256: four poll steps of 64 samples.
    Counters(10001, 256, 10000);
    const auto lines = Lines();
    ASSERT_EQ(lines.size() % 64, 0u);
    EXPECT_GE(lines.size(), 3u * 64u);
    // Each step's last piece is flat at the older value.
    const Op &flat = lines[63];
    EXPECT_EQ(flat.from.y, flat.to.y);
    EXPECT_EQ(flat.from.y, Y(c.pSamples[10000 - 64].load(), 0, 1000));
    EXPECT_EQ(lines[0].from.x, R0);
}

TEST_F(TrendDraw, SerialColumnsWhenAPixelHoldsMoreThan64Samples)
{
    Channel(0, 0, 0, 1000, 200000, 500);
    // The span is 102,400 samples over 800 pixels, so 128 a pixel and more than one poll step.
    // Each line must then be upright, with both ends at the same x.
    Counters(200001, 64 * 800 * 2, 200000);
    const auto lines = Lines();
    EXPECT_GE(lines.size(), 790u);
    EXPECT_LE(lines.size(), 800u);
    for (const Op &op : lines)
        EXPECT_EQ(op.from.x, op.to.x);
}

TEST_F(TrendDraw, AnEmptyBandSkipsOnlyItsOwnChannel)
{
    Channel(0, 1, 0, 1000, 10000, 500);
    // Lower and upper limit are equal, so there is no height to scale by. The channel is passed
    // over and the loop goes on, which the 400 lines in the third channel's colour show.
    Channel(1, 1, 500, 500, 10000, 500);
    Channel(2, 1, 0, 1000, 10000, 250);
    Counters(10001, 400, 10000);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 800u);
    EXPECT_EQ(lines[0].pen.color, g_OsciChannel[0].clrColor);
    EXPECT_EQ(lines[400].pen.color, g_OsciChannel[2].clrColor);
}

TEST_F(TrendDraw, AnInvertedChannelDrawsTheNegatedValue)
{
    tagOsciChannel &c = Channel(0, 1, -100, 100, 10000, 50);
    c.bInverted = 1;
    Counters(10001, 400, 10000);
    const auto lines = Lines();
    ASSERT_FALSE(lines.empty());
    // 50 is drawn as -50, which is 50 above the lower limit of -100 and so a quarter of the 200
    // wide band. Without the inversion it would lie at three quarters.
    EXPECT_EQ(lines[0].from.y, B0 - (B0 - T0) / 4);
}

TEST_F(TrendDraw, SpanTextAndTimeLabelsWrapWithinTheHour)
{
    const struct {
        float seconds;
        const char *text;
    } spans[] = {{0.1f, "00:00:100"}, {125.5f, "02:05:500"}, {10.0f, "00:10:000"}};
    // The parts are minutes, seconds and milliseconds: 125.5 s is 2 minutes, 5 seconds and 500 ms.
    for (const auto &s : spans)
        EXPECT_EQ(CTrend::FormatSpanText(s.seconds), QString::fromLatin1(s.text)) << s.seconds;

    trend.m_bLive = 0;
    trend.m_StartTime = SYSTEMTIME{};
    trend.m_nPacketMs = 32;
    trend.m_fSpanSeconds = 10.0f;
    // (N + 1) x 32 / 64 = 1,000 ms after a start at 00:00.000.
    Counters(4000, 20000, 1999);
    trend.DrawTimeLabels(&surface);
    const auto texts = surface.Ops(CTrendRecordingSurface::OP_TEXT);
    ASSERT_EQ(texts.size(), 6u);
    EXPECT_EQ(texts[0].text, GetLangText(QStringLiteral("IDS_CTrend_str1")) + QStringLiteral("00:10:000"));
    EXPECT_EQ(texts[0].align, TREND_TEXT_CENTER);
    // The newest time stands at the right edge and each label to its left is 10 s / 4 = 2.5 s
    // earlier. 1 s - 2.5 s is negative, so an hour is added: 3600 - 1.5 s reads 59:58:500.
    const char *labels[] = {"00:01:000", "59:58:500", "59:56:000", "59:53:500", "59:51:000"};
    const int xs[] = {R0, R0 - 200, 500, R0 - 600, L0};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(texts[size_t(k + 1)].text, QString::fromLatin1(labels[k]));
        EXPECT_EQ(texts[size_t(k + 1)].rc.left, xs[k] - 25);
        EXPECT_EQ(texts[size_t(k + 1)].rc.top, B0 + 9);
        EXPECT_TRUE(texts[size_t(k + 1)].labelFont);
    }
}

TEST_F(TrendDraw, ThreeChannelsAreLabelledLeftRightLeft)
{
    for (int k = 0; k < 3; ++k) {
        tagOsciChannel &c = Channel(k, 1, 0, 100, 0, 0);
        c.nListRow = k;
        c.nConvKind = 0;
    }
    trend.DrawValueLabels(&surface);
    const auto texts = surface.Ops(CTrendRecordingSurface::OP_TEXT);
    // Each channel gives three texts in the order lower, middle, upper, so texts 0 to 2, 3 to 5
    // and 6 to 8 belong to one channel each.
    ASSERT_EQ(texts.size(), 9u);
    const int H = B0 - T0;
    // First channel, left: lower at b, middle at t + H/2 + 15, upper at t + 15.
    EXPECT_EQ(texts[0].rc.left, L0 - 130);
    EXPECT_EQ(texts[0].align, TREND_TEXT_RIGHT);
    // A label is centred on its height by taking off 7.5 and cutting to whole pixels: 531 - 7.5
    // becomes 523.
    EXPECT_EQ(texts[0].rc.top, int(B0 - 7.5));
    EXPECT_EQ(texts[0].text, QStringLiteral("0"));
    EXPECT_EQ(texts[1].rc.top, int(T0 + H / 2 + 15 - 7.5));
    EXPECT_EQ(texts[1].text, QStringLiteral("50"));
    EXPECT_EQ(texts[2].rc.top, int(T0 + 15 - 7.5));
    EXPECT_EQ(texts[2].text, QStringLiteral("100"));
    // Second, right, alone on its side.
    EXPECT_EQ(texts[3].rc.left, R0 + 15);
    EXPECT_EQ(texts[3].rc.top, int(B0 - 7.5));
    EXPECT_EQ(texts[4].rc.top, int(T0 + H / 2 - 7.5));
    EXPECT_EQ(texts[5].rc.top, int(T0 - 7.5));
    // Third, left again, 15 pixels above the first.
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(texts[size_t(6 + k)].rc.top, texts[size_t(k)].rc.top - 15) << k;
    EXPECT_EQ(texts[6].color, g_OsciChannel[2].clrColor);
}

TEST_F(TrendDraw, CoincidingCursorsDrawOneLineAndAMoveErasesItFirst)
{
    // A is measured from the left edge and B from the right, so 100 and 700 meet at x 200 in a
    // plot 800 wide.
    trend.SetCursorOffsets(100, 700, 1);
    ASSERT_TRUE(trend.m_bCursorsCoincide);
    trend.DrawCursors(&surface, 1);
    auto lines = surface.Ops(CTrendRecordingSurface::OP_LINE);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0].xorMode);
    EXPECT_EQ(lines[0].pen.color, 0x00FFFFu);
    EXPECT_EQ(lines[0].from.x, L0 + 100);
    EXPECT_EQ(lines[0].to.y, B0 + 2);
    const auto handles = surface.Ops(CTrendRecordingSurface::OP_ELLIPSE);
    ASSERT_EQ(handles.size(), 2u);
    EXPECT_EQ(handles[0].color, 0xFFFFFFu) << "A is selected";
    EXPECT_EQ(handles[1].color, 0xFFFF00u);

    surface.Clear();
    trend.SetCursorOffsets(150, 700, 1);
    trend.DrawCursors(&surface, 0);
    lines = surface.Ops(CTrendRecordingSurface::OP_LINE);
    ASSERT_EQ(lines.size(), 3u);
    // Lines are drawn in XOR mode, where a second drawing removes the first. The shared line was
    // drawn once and must be erased once; a second erasure would bring it back. B then returns to
    // the same x 200, and A goes to 250.
    EXPECT_EQ(lines[0].from.x, L0 + 100) << "the single old line is erased once";
    EXPECT_EQ(lines[1].from.x, R0 - 700) << "then B";
    EXPECT_EQ(lines[2].from.x, L0 + 150) << "then A";
    EXPECT_FALSE(surface.XorMode());
}

TEST_F(TrendDraw, FrameHasItsEdgesAndTicks)
{
    trend.DrawFrame(&surface);
    const auto lines = surface.Ops(CTrendRecordingSurface::OP_LINE);
    // 4 edges; side ticks 2 x (8 x 5 + 1); bottom ticks 4 x 5 + 1.
    EXPECT_EQ(lines.size(), 4u + 2u * 41u + 21u);
    EXPECT_EQ(lines[0].from.x, L0 - 3);
    EXPECT_EQ(lines[0].from.y, T0 - 1);
    EXPECT_EQ(lines[3].from.y, B0 + 3);
}

TEST_F(TrendDraw, LegendHasATitleRowAndARowPerVisibleChannel)
{
    Channel(0, 1, 0, 100, 0, 0);
    Channel(2, 1, 0, 100, 0, 0);
    // The count of 3 takes in channel 1, which was never filled, so the legend must pass over it
    // and leave no empty row.
    g_OsciChannelCount = 3;
    g_bOsciFromFile = 1;
    std::u16string name = u"Drive\\Speed";
    std::copy(name.begin(), name.end(), g_OsciChannel[2].szName);
    trend.m_nChannels = 3;
    trend.DrawLegend(&surface, 540);
    const auto texts = surface.Ops(CTrendRecordingSurface::OP_TEXT);
    // Ten titles, then ten cells per row (the colour is a fill).
    ASSERT_EQ(texts.size(), 10u + 2u * 9u);
    const int x0 = L0 - L0 / 2;
    EXPECT_EQ(texts[0].rc.left, x0);
    EXPECT_EQ(texts[0].rc.top, 550);
    EXPECT_EQ(texts[0].text, GetLangText(QStringLiteral("IDS_CFormviewOsciListBar_str1")) + u':');
    // The first column is as wide as the longest name: 11 characters of 7 pixels are 77, so the
    // second title starts at 50 + 77 + 20 = 147.
    const int nameWidth = 7 * int(name.size());
    EXPECT_EQ(texts[1].rc.left, x0 + nameWidth + 20);
    // Ten titles and the nine texts of the first row come before it, so index 19 opens the row of
    // channel 2.
    EXPECT_EQ(texts[19].text, QString::fromStdU16String(name));
    EXPECT_EQ(texts[19].rc.top, 550 + 2 * 16);
    const auto fills = surface.Ops(CTrendRecordingSurface::OP_FILL);
    ASSERT_EQ(fills.size(), 2u);
    EXPECT_EQ(fills[1].color, g_OsciChannel[2].clrColor);
    EXPECT_EQ(fills[1].rc.top, 550 + 32 + 16 / 3);
}

} // namespace
