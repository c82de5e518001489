// The trend's cursors, values and zoom: ring indices under pixels, which
// cursor's value each text shows, the one value conversion live and from
// a file, the time between the cursors, the zoom box and its undo, and the
// value under the pointer.
#include "ScopeTestSupport.h"

#include "CTrend.h"
#include "LanguageText.h"

#include <gtest/gtest.h>

using namespace stest;

namespace {

// Feeds a CTrend known ring counters, cursor offsets and channel words, then checks the indices,
// texts and zoom state it derives from them. Counters sets directly what a capture would advance,
// and Word gives a channel a plain scale and a value range of 0 to 1000. The plot is 800 by 500
// pixels, so a span of 20,000 samples means 25 samples per pixel, and one pixel of height is 2
// units. The channels and the file flag are globals, so they are put back around each test.
class TrendTexts : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mtest::SetUpModelEnvironment(); }
    void SetUp() override
    {
        ResetScope();
        trend.SetPlotRects(100, 31, 900, 531, 0, 0, 1000, 600);
        // Refusal messages land in a vector, so a test can count them and compare their text
        // without a box opening.
        trend.m_ShowMessage = [this](const QString &text) { messages.push_back(text); };
    }
    void TearDown() override
    {
        // The conversion test switches this global on for some rows; left set, it would change how
        // later tests convert their values.
        g_bOsciFromFile = 0;
        ResetScope();
    }
    void Counters(int fill, int span, int newest)
    {
        // The three counters describe one view of the ring together, so they change under the
        // trend's own lock.
        std::lock_guard<std::recursive_mutex> lock(trend.m_Lock);
        trend.m_nFillCount = fill;
        trend.m_nSpan = span;
        trend.m_nNewest = newest;
    }
    static tagOsciChannel &Word(int k, int16_t scale = 1)
    {
        tagOsciChannel &c = g_OsciChannel[k];
        c.bInUse = 1;
        c.bVisible = 1;
        c.nSignalType = 0;
        c.nScale = scale;
        c.nConvKind = 0;
        c.nRangeMin = 0;
        c.nRangeMax = 1000;
        return c;
    }

    CTrend trend;
    std::vector<QString> messages;
};

TEST_F(TrendTexts, PixelsMapToRingIndices)
{
    const struct {
        int fill, newest;
        bool live;
        int x;
        int index;
    } cases[] = {
        {200000, 100000, true, 400, 90000},
        {200000, 100000, true, 0, 80000},
        {200000, 0, true, 400, -1},                  // nothing stored yet
        {200000, 5000, true, 0, -1},                 // before the first sample
        {OSCI_RING_LENGTH, 5000, true, 0, 1265000},  // into the wrapped end
        {OSCI_RING_LENGTH, 5000, false, 0, -1},      // a file does not wrap
        {OSCI_RING_LENGTH, 5000, true, 800, 5000},
    };
    // The index is newest - (800 - x) * 25, so x 400 gives 100,000 - 10,000 = 90,000. Newest 5000
    // at x 0 gives -15,000; a full live ring adds its length of 1,280,000 and gets 1,265,000,
    // while a part-filled ring or a file gives -1.
    for (const auto &c : cases) {
        Counters(c.fill, 20000, c.newest);
        trend.m_bLive = c.live;
        EXPECT_EQ(trend.PixelToSampleIndex(c.x), c.index) << c.fill << " " << c.newest << " " << c.x;
    }
}

TEST_F(TrendTexts, CrossedCursorsSwapTheirTexts)
{
    tagOsciChannel &c = Word(0);
    // The cursors end up 2000 samples apart, which is no multiple of 997, so their values differ
    // and a missing swap would show.
    for (int i = 0; i < 30000; ++i)
        c.pSamples[i].store(i % 997, std::memory_order_relaxed);
    // 500 pixels for 5000 samples make 10 per pixel. A is at 20,000 - 100 * 10 = 19,000 with value
    // 57, B at 20,000 - 300 * 10 = 17,000 with value 51.
    trend.SetPlotRects(100, 31, 600, 531, 0, 0, 700, 600);
    Counters(30000, 5000, 20000);
    trend.m_bLive = 1;
    // A at 400 from the left, B at 300 from the right: A stands right of B.
    trend.SetCursorOffsets(400, 300, 1);
    const int atA = trend.CursorASampleIndex(), atB = trend.CursorBSampleIndex();
    ASSERT_GT(atA, atB);
    EXPECT_EQ(trend.GetCursorAValueText(0), QString::number(atB % 997));
    EXPECT_EQ(trend.GetCursorBValueText(0), QString::number(atA % 997));
    // The difference is the right sample minus the left one, 57 - 51 = 6, which after the swap is
    // B's text minus A's.
    EXPECT_EQ(trend.GetCursorDeltaText(0), QString::number(atA % 997 - atB % 997));
}

TEST_F(TrendTexts, ValuesConvertTheSameLiveAndFromAFile)
{
    // The channel holds just the address of this parameter, so it has to outlive the texts read in
    // the loop.
    std::atomic<int16_t> param{150};
    // A negative scale reads the word as signed: 0xFF38 is -200, and over 100 gives -2.00, while
    // scale 10 takes it as 65,336 and gives 6533.6. Kind 1 gives 2048 / 4096 * 50 = 25.00. Kind 2
    // uses the parameter, 150 / 10 = 15, for 7.50, and kind 5 makes it (150 + 2000) / 10 = 215.0.
    // A zero scale or full scale yields an empty text.
    const struct {
        const char *name;
        bool fromFile;
        int kind;
        int16_t scale;
        int32_t fullScale, nominal;
        float factor;
        int32_t raw;
        const char *text;
    } cases[] = {
        {"scale -100 from a file, raw 0xFF38", true, 0, -100, 0, 0, 0, 0xFF38, "-2.00"},
        {"scale -100 live, -200", false, 0, -100, 0, 0, 0, -200, "-2.00"},
        {"scale 10 unsigned", false, 0, 10, 0, 0, 0, 0xFF38, "6533.6"},
        {"scale 1 as an integer", false, 0, 1, 0, 0, 0, 1234, "1234"},
        {"kind 1 factor", false, 1, 1, 4096, 100, 50.0f, 2048, "25.00"},
        {"kind 2 parameter 150 scale 10", false, 2, 1, 4096, 100, 0, 2048, "7.50"},
        {"kind 5 adds 2000", false, 5, 1, 4096, 10, 0, 4096, "215.0"},
        {"kind 2 from a file takes the factor", true, 2, 1, 4096, 100, 20.0f, 2048, "10.00"},
        {"divisor 0", false, 1, 1, 0, 100, 50.0f, 2048, ""},
        {"scale 0", false, 0, 0, 0, 0, 0, 2048, ""},
    };
    for (const auto &t : cases) {
        ResetScope();
        tagOsciChannel &c = Word(0, t.scale);
        c.nConvKind = t.kind;
        c.nFullScale = t.fullScale;
        c.nNominal = t.nominal;
        c.fFactor = t.factor;
        c.pParamValue[0] = &param;
        c.nParamScale[0] = 10;
        g_bOsciFromFile = t.fromFile;
        c.pSamples[100].store(t.raw, std::memory_order_relaxed);
        // A span of 800 over 800 pixels is one sample per pixel, so cursor A at the right edge
        // reads the newest sample, 100, and both texts must agree.
        Counters(1000, 800, 100);
        trend.m_bLive = 1;
        trend.m_bDrawn = 0;
        trend.SetCursorOffsets(800, 0, 1);
        EXPECT_EQ(trend.GetCursorAValueText(0), QString::fromLatin1(t.text)) << t.name;
        EXPECT_EQ(trend.GetNewestValueText(0), QString::fromLatin1(t.text)) << t.name;
    }
}

TEST_F(TrendTexts, AnUnknownParameterGivesNoValue)
{
    std::atomic<int16_t> unknown{int16_t(0xFFFF)};
    tagOsciChannel &c = Word(0);
    c.nConvKind = 2;
    c.nFullScale = 4096;
    c.nNominal = 100;
    c.nParamScale[0] = 10;
    // The peak itself is present, so the empty texts below can come from the parameter alone.
    c.nPeakMax = 2048;
    c.pParamValue[0] = &unknown;
    EXPECT_EQ(trend.GetMaxText(0), QString()) << "not reported yet";
    c.pParamValue[0] = nullptr;
    EXPECT_EQ(trend.GetMaxText(0), QString()) << "a code outside the cache";
}

TEST_F(TrendTexts, EmptySamplesAndMissingIndicesGiveEmptyTexts)
{
    Word(0);
    Counters(1000, 800, 100);
    trend.m_bLive = 1;
    trend.SetCursorOffsets(800, 0, 1);
    EXPECT_EQ(trend.GetCursorAValueText(0), QString()) << "the ring holds the empty marker";
    // The left edge is 100 - 800 = -700, before the first sample of a ring that is not full.
    trend.SetCursorOffsets(0, 0, 1);
    EXPECT_EQ(trend.CursorASampleIndex(), -1);
    EXPECT_EQ(trend.GetCursorDeltaText(0), QString());
    // A newest index of 0 stands for nothing stored, as in the pixel table.
    Counters(1000, 800, 0);
    EXPECT_EQ(trend.GetNewestValueText(0), QString());
}

TEST_F(TrendTexts, TimeBetweenTheCursors)
{
    Counters(100000, 20000, 50000);
    trend.m_nPacketMs = 32;
    // The cursors are 800 - 200 - 200 = 400 pixels apart, which is 10,000 samples. At 32 ms a
    // packet that reads as 5 seconds, or half a millisecond per sample.
    trend.SetCursorOffsets(200, 200, 1);
    EXPECT_EQ(trend.GetCursorTimeDeltaText(), QStringLiteral("00:05:000"));
    trend.SetCursorOffsets(0, 0, 1);
    EXPECT_EQ(trend.GetCursorTimeDeltaText(), QStringLiteral("00:10:000"));
    // A plot without width has no samples per pixel to compute, so the text is empty.
    trend.SetPlotRects(100, 31, 100, 531, 0, 0, 1000, 600);
    EXPECT_EQ(trend.GetCursorTimeDeltaText(), QString());
}

TEST_F(TrendTexts, LineBreaksSwapBothWays)
{
    EXPECT_EQ(CTrend::StripLineBreaks(QStringLiteral("a\nb\rc"), 1), QStringLiteral("a\rb\rc"));
    EXPECT_EQ(CTrend::StripLineBreaks(QStringLiteral("a\nb\rc"), 0), QStringLiteral("a\nb\nc"));
}

TEST_F(TrendTexts, AChannelWithoutADriveIsOffline)
{
    g_OsciChannel[0].nDriveNo = 0;
    EXPECT_EQ(trend.GetDriveStateText(0), GetLangText(QStringLiteral("IDS_CFormviewStatus_str2")));
    EXPECT_EQ(trend.GetDriveRunStatusText(0), QString());
    EXPECT_EQ(trend.GetChannelFullName(0), QString());
}

TEST_F(TrendTexts, ZoomNeedsThreeSamplesAndUndoReturnsToTheFirstView)
{
    tagOsciChannel &c = Word(0);
    for (int i = 0; i < 100000; ++i)
        c.pSamples[i].store(500, std::memory_order_relaxed);
    Counters(100000, 20000, 99999);
    trend.m_nPacketMs = 32;
    trend.m_fSpanSeconds = 10.0f;
    trend.m_bLive = 1;

    // 2 samples wide: refused with a message.
    EXPECT_EQ(trend.ZoomToRect(500, 100, 500, 400), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0], GetLangText(QStringLiteral("IDS_CTrend_str10")));

    // The left half, the whole height: 10,000 samples.
    ASSERT_EQ(trend.ZoomToRect(100, 31, 500, 531), 1);
    // The box ends 400 pixels left of the newest edge: 99,999 - 400 * 25 = 89,999. Half the
    // samples also halve the seconds.
    EXPECT_EQ(trend.m_nSpan, 10000);
    EXPECT_EQ(trend.m_nNewest, 89999);
    EXPECT_FLOAT_EQ(trend.m_fSpanSeconds, 5.0f);
    EXPECT_TRUE(trend.m_bZoomed);
    EXPECT_EQ(g_OsciZoomRange[0].nUpper, 1000);
    EXPECT_EQ(g_OsciZoomRange[0].nLower, 0);

    // Again, the right half of that and its lower half of values.
    ASSERT_EQ(trend.ZoomToRect(500, 281, 900, 531), 1);
    // The view now has 12.5 samples per pixel, so 400 pixels are 5000 samples. Row 281 is 250
    // pixels above the bottom, which is value 500; samples lying exactly on that edge still count
    // as inside the box.
    EXPECT_EQ(trend.m_nSpan, 5000);
    EXPECT_EQ(g_OsciZoomRange[0].nUpper, 500);

    // One undo skips the 10,000-sample view in between and restores what was there before the
    // first zoom.
    trend.UndoZoom();
    EXPECT_EQ(trend.m_nSpan, 20000);
    EXPECT_EQ(trend.m_nNewest, 99999);
    EXPECT_FLOAT_EQ(trend.m_fSpanSeconds, 10.0f);
    EXPECT_FALSE(trend.m_bZoomed);
    EXPECT_EQ(g_bZoomUnsaved, 1);
}

TEST_F(TrendTexts, ABoxWithNoSampleInItsBandChangesNothing)
{
    tagOsciChannel &c = Word(0);
    for (int i = 0; i < 100000; ++i)
        c.pSamples[i].store(100, std::memory_order_relaxed);
    Counters(100000, 20000, 99999);
    trend.m_bLive = 1;
    EXPECT_EQ(trend.ZoomToRect(100, 31, 500, 131), 0) << "values 800..1000 only";
    EXPECT_EQ(trend.m_nSpan, 20000);
    EXPECT_FALSE(trend.m_bZoomed);
}

TEST_F(TrendTexts, ABoxAcrossTheRingsEndIsTakenInRingOrder)
{
    tagOsciChannel &c = Word(0);
    for (int i = 0; i < OSCI_RING_LENGTH; ++i)
        c.pSamples[i].store(500, std::memory_order_relaxed);
    Counters(OSCI_RING_LENGTH, 20000, 5000);
    trend.m_bLive = 1;
    // From 1,265,000 (x 100 px) to 5,000 (the right edge).
    ASSERT_EQ(trend.ZoomToRect(100, 31, 900, 531), 1);
    // Index 1,265,000 is the larger number but the older sample, so sorting the edges by index
    // would pick the wrong newest end.
    EXPECT_EQ(trend.m_nNewest, 5000);
    EXPECT_EQ(trend.m_nSpan, 5000 + OSCI_RING_LENGTH - 1265000);
}

TEST_F(TrendTexts, TheValueUnderThePointerIsWithinThreePixelsAboveTheCurve)
{
    tagOsciChannel &c = Word(0);
    for (int i = 0; i < 30000; ++i)
        c.pSamples[i].store(500, std::memory_order_relaxed);
    Counters(30000, 20000, 29999);
    trend.m_bLive = 1;
    // The curve runs at row 531 - 250 = 281. Rows 281 and 279 hit it, while 278 above and 282
    // below do not.
    const int y = 531 - 500 * 500 / 1000;
    EXPECT_EQ(trend.GetValueAtPoint(0, 500, y), QStringLiteral("500"));
    EXPECT_EQ(trend.GetValueAtPoint(0, 500, y - 2), QStringLiteral("500"));
    EXPECT_EQ(trend.GetValueAtPoint(0, 500, y - 3), QString());
    EXPECT_EQ(trend.GetValueAtPoint(0, 500, y + 1), QString());
    EXPECT_EQ(trend.GetValueAtPoint(0, 50, y), QString()) << "left of the plot";
    c.bVisible = 0;
    EXPECT_EQ(trend.GetValueAtPoint(0, 500, y), QString());
}

} // namespace
