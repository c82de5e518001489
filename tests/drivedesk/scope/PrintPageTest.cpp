// The printed page as a reader gets it: the chart's PDF page rendered by
// poppler's pdftoppm at 300 and 600 dpi, and the legend's rows found on the
// pixels by each visible channel's colour swatch, with the rows' text
// measured in millimetres.
#include "ScopeTestSupport.h"
#include "ScopeViewTestSupport.h"

#include "CFormviewOsciView.h"

#include "TextFormat.h"

#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace stest;

namespace {

constexpr double MM_PER_INCH = 25.4;

struct tagInk {
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    bool Found() const { return right >= 0; }
    void Add(int x, int y)
    {
        left = std::min(left, x);
        top = std::min(top, y);
        right = std::max(right, x);
        bottom = std::max(bottom, y);
    }
};

// The page of the PDF as pdftoppm renders it at the resolution.
QImage RenderPdf(const QString &pdf, int dpi, const QString &folder)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("pdftoppm"));
    if (tool.isEmpty()) {
        ADD_FAILURE() << "pdftoppm not found: install the packages of scripts/packages.txt";
        return {};
    }
    const QString prefix = folder + QStringLiteral("/page%1").arg(dpi);
    QProcess process;
    process.start(tool, {QStringLiteral("-r"), QString::number(dpi), QStringLiteral("-png"),
                         QStringLiteral("-singlefile"), pdf, prefix});
    if (!process.waitForFinished(120000) || process.exitCode() != 0) {
        ADD_FAILURE() << "pdftoppm failed: " << process.readAllStandardError().toStdString();
        return {};
    }
    // An A4 page at 600 dpi is some 140 MB, over the reader's default limit.
    QImageReader::setAllocationLimit(1024);
    return QImage(prefix + QStringLiteral(".png")).convertToFormat(QImage::Format_RGB32);
}

QRgb Rgb(COLORREF c)
{
    return qRgb(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// The last row of which the chart's frame colour fills a quarter: the
// chart's bottom (the greys of smoothed letters count for nothing).
int ChartBottom(const QImage &page)
{
    const QRgb frame = Rgb(g_clrOsciFrame);
    for (int y = page.height() - 1; y >= 0; --y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(page.constScanLine(y));
        if (std::count(line, line + page.width(), frame) > page.width() / 4)
            return y;
    }
    return -1;
}

tagInk InkOf(const QImage &page, int fromY, const std::function<bool(QRgb)> &hit)
{
    tagInk ink;
    for (int y = std::max(0, fromY); y < page.height(); ++y) {
        const QRgb *line = reinterpret_cast<const QRgb *>(page.constScanLine(y));
        for (int x = 0; x < page.width(); ++x)
            if (hit(line[x]))
                ink.Add(x, y);
    }
    return ink;
}

double Mm(int pixels, int dpi)
{
    return pixels * MM_PER_INCH / dpi;
}

class ScopePrintPage : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mtest::SetUpModelEnvironment(); }
    void SetUp() override { ResetScope(); }
    void TearDown() override { ResetScope(); }

    // A word channel of band 0..1000 holding a ramp, as a file's channel
    // (no drive) with its name.
    static void Channel(int k, const char *name, COLORREF colour, bool visible)
    {
        tagOsciChannel &c = g_OsciChannel[k];
        c.bInUse = 1;
        c.bVisible = visible ? 1 : 0;
        c.nLinkKind = 1;
        c.nSignalType = 0;
        c.nScale = 1;
        c.nRangeMin = 0;
        c.nRangeMax = 1000;
        c.clrColor = colour;
        c.nListRow = k;
        SetFieldText(c.szName, QString::fromLatin1(name), 99);
        SetFieldText(c.szUnit, QStringLiteral("A"), 7);
        for (int i = 0; i < 100000; ++i)
            c.pSamples[i].store(100 + (i / 100 + 250 * k) % 800, std::memory_order_relaxed);
        g_OsciChannelCount = std::max<int>(g_OsciChannelCount, k + 1);
    }

    mtest::CTempProject project;
    CViewFrame frame;
};

TEST_F(ScopePrintPage, EveryVisibleChannelHasALegendRowOnThePageAtAReadableHeight)
{
    const COLORREF colours[4] = {0x0000FF, 0x00C000, 0xFF00FF, 0xFF0000};
    Channel(0, "Drive 1\\Output frequency", colours[0], true);
    Channel(1, "Drive 1\\Output current", colours[1], true);
    Channel(2, "Drive 1\\DC bus voltage", colours[2], false);
    Channel(3, "Drive 2\\Motor speed", colours[3], true);
    CFormviewOsciView view;
    g_bOsciFromFile = 1; // the channels' names are those of a file
    {
        std::lock_guard<std::recursive_mutex> lock(view.Trend().m_Lock);
        view.Trend().m_nFillCount = 100000;
        view.Trend().m_nSpan = 20000;
        view.Trend().m_nNewest = 99999;
        view.Trend().m_nChannels = g_OsciChannelCount;
    }
    view.resize(1000, 600);
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
    ASSERT_TRUE(view.PrintToPdf(pdf));

    for (const int dpi : {300, 600}) {
        SCOPED_TRACE(dpi);
        const QImage page = RenderPdf(pdf, dpi, dir.path());
        ASSERT_FALSE(page.isNull());
        ASSERT_GT(page.width(), page.height()) << "landscape";
        if (qEnvironmentVariableIsSet("DD_PRINT_SHOT"))
            page.save(qEnvironmentVariable("DD_PRINT_SHOT") + QStringLiteral("-%1.png").arg(dpi));
        const int chartBottom = ChartBottom(page);
        ASSERT_GT(chartBottom, page.height() / 2) << "the chart fills the upper part of the page";

        // Each visible channel's swatch under the chart, in record order,
        // one line apart; the hidden channel has no row.
        std::vector<tagInk> rows;
        for (int k = 0; k < 4; ++k) {
            const QRgb want = Rgb(colours[k]);
            const tagInk swatch = InkOf(page, chartBottom + 1, [want](QRgb p) { return p == want; });
            if (k == 2) {
                EXPECT_FALSE(swatch.Found()) << "the hidden channel";
                continue;
            }
            ASSERT_TRUE(swatch.Found()) << "channel " << k << "'s legend row";
            EXPECT_LT(swatch.bottom, page.height() - 1) << k;
            EXPECT_LT(swatch.right, page.width() - 1) << k;
            EXPECT_GT(Mm(swatch.bottom - swatch.top + 1, dpi), 0.5) << k;
            EXPECT_LT(Mm(swatch.bottom - swatch.top + 1, dpi), 4.0) << k;
            rows.push_back(swatch);
        }
        ASSERT_EQ(rows.size(), 3u);
        const int pitch = rows[1].top - rows[0].top;
        EXPECT_GT(Mm(pitch, dpi), 3.0) << "a line of text a row";
        EXPECT_LT(Mm(pitch, dpi), 8.0);
        EXPECT_NEAR(rows[2].top - rows[1].top, pitch, 2);
        EXPECT_LT(rows[2].bottom + pitch, page.height()) << "the last row ends on the page";

        // The legend's text: the title row's letters as high as a line of
        // print, and nothing cut at the paper's edges.
        const tagInk text = InkOf(page, chartBottom + 1, [](QRgb p) { return qGray(p) < 96; });
        ASSERT_TRUE(text.Found());
        EXPECT_LT(text.right, page.width() - 2);
        EXPECT_LT(text.bottom, page.height() - 2);
        const tagInk title = InkOf(page.copy(0, 0, page.width(), rows[0].top - 1), chartBottom + 1,
                                   [](QRgb p) { return qGray(p) < 96; });
        ASSERT_TRUE(title.Found()) << "the title row above the first channel";
        EXPECT_GT(Mm(title.bottom - title.top + 1, dpi), 1.0);
        EXPECT_LT(Mm(title.bottom - title.top + 1, dpi), 5.0);
        EXPECT_LT(title.right, page.width() - 2);
    }
}

} // namespace
