// CTrend: the chart around the curves: plot geometry, grid, frame and ticks,
// the title and time labels, the value labels, the two cursors and the
// legend table. Every pen and font set for a step is put back before it
// returns.
#include "CTrend.h"

#include "ITrendSurface.h"

#include "LanguageText.h"

#include <algorithm>

namespace {

// COLORREF holds blue in the high byte and red in the low one, so 0x00FFFF is red plus green. The
// cursor lines are drawn in XOR mode, so the colour seen depends on what lies beneath.
constexpr COLORREF CURSOR_LINE = 0x00FFFF;     // yellow
constexpr COLORREF HANDLE_SELECTED = 0xFFFFFF; // white
constexpr COLORREF HANDLE_IDLE = 0xFFFF00;     // cyan

RECT Rect(int l, int t, int r, int b)
{
    return RECT{l, t, r, b};
}

void Line(ITrendSurface *s, int x0, int y0, int x1, int y1)
{
    s->MoveTo(x0, y0);
    s->LineTo(x1, y1);
}

// Milliseconds within the hour as "minute:second:millisecond".
QString HourTimeText(int64_t ms)
{
    // The remainder keeps the sign of ms, so a time before the hour began needs an hour added:
    // -250 becomes 3599750 and reads 59:59:750.
    ms %= 3600000;
    if (ms < 0)
        ms += 3600000;
    return QString::asprintf("%02d:%02d:%03d", int(ms / 60000), int(ms / 1000 % 60), int(ms % 1000));
}

} // namespace

// Cursor A is kept as a pixel offset from the plot's left edge and cursor B as one from its right
// edge, each also as a fraction of the width. A new layout turns the fractions back into pixels,
// so the cursors keep their relative places: 0.25 of a plot 800 wide gives 200.
void CTrend::SetPlotRects(int l, int t, int r, int b, int cl, int ct, int cr, int cb)
{
    const int w = r - l;
    // Has to be read before m_rcPlot is replaced at the end.
    const int previous = m_rcPlot.right - m_rcPlot.left;
    if (w == 0) {
        m_nCursorA = m_nCursorB = 0;
        m_bCursorsCoincide = previous == 0;
        m_nPlotWidthPlus1 = 0;
    } else {
        // The field holds the last width plus one, or 0 after a layout without width. At 2 or more
        // there was a real plot and the fractions can be used; otherwise each cursor starts at its
        // own edge.
        if (m_nPlotWidthPlus1 >= 2) {
            m_nCursorA = int(m_fCursorA * float(w));
            m_nCursorB = int(float(w) * m_fCursorB);
            m_bCursorsCoincide = m_nCursorA + m_nCursorB == previous;
        } else {
            m_nCursorA = m_nCursorB = 0;
            m_bCursorsCoincide = previous == 0;
        }
        m_nPlotWidthPlus1 = w + 1;
    }
    m_rcPlot = Rect(l, t, r, b);
    m_rcClient = Rect(cl, ct, cr, cb);
    // The margins begin where DrawFrame puts its side rulers, three pixels outside the plot. The
    // 10 pixels above and below leave room for the end value labels, which are centred on the
    // plot's edges.
    m_rcLeftMargin = Rect(cl, t - 10, l - 3, b + 10);
    m_rcRightMargin = Rect(r + 3, t - 10, cr, b + 10);
}

void CTrend::DrawGrid(ITrendSurface *pDC)
{
    const RECT &p = m_rcPlot;
    const int W = p.right - p.left, H = p.bottom - p.top;
    const tagTrendPen old = pDC->Pen();
    pDC->SetPen({m_crGrid, 1, TREND_PEN_DOT});
    // Whole pixels: a plot 402 wide gets its lines at 100, 200 and 300, and the two pixels left
    // over fall into the last column.
    const int q = W / 4;
    for (int k = 1; k <= 3; ++k)
        Line(pDC, p.left + k * q, p.top, p.left + k * q, p.bottom);
    for (int k = 1; k <= 7; ++k) {
        // Scaled before it is cut to whole pixels, so rounding does not add up from row to row: at
        // a height of 100 the third line lies at 37, not at 3 * 12 = 36.
        const int y = p.top + int(double(k) * H * 0.125);
        Line(pDC, p.left, y, p.right, y);
    }
    pDC->SetPen(old);
}

QString CTrend::FormatSpanText(float seconds)
{
    // The 0.0009 makes up for floats stored just below their decimal value. A span of 0.7 is held
    // as about 0.69999999 and would be cut to 699 ms; with the addition it gives 700.
    const int s = int(seconds);
    return QString::asprintf("%02d:%02d:%03d", s / 60, s % 60, int((double(seconds) - s + 0.0009) * 1000.0));
}

// The time of the plot's right edge in milliseconds within the hour.
int64_t CTrend::RightEdgeTime(int newest) const
{
    // A live chart ends at the present clock time. A stored one ends one sample period after its
    // newest sample, with 64 samples to a packet: newest 639 at 32 ms a packet adds 640 * 32 / 64
    // = 320 ms to the start. The sum may pass the hour; HourTimeText wraps it.
    SYSTEMTIME t = m_StartTime;
    int64_t extra = 0;
    if (m_bLive)
        t = GetOsciLocalTime();
    else
        extra = (int64_t(newest) + 1) * m_nPacketMs / 64;
    return int64_t(t.wMinute) * 60000 + int64_t(t.wSecond) * 1000 + t.wMilliseconds + extra;
}

// Gives the span title first, then five times from the right edge to the left, a quarter of the
// span apart. With a span of 10 s and a right edge at 00:05:000 they are 00:05:000, 00:02:500,
// 00:00:000, 59:57:500 and 59:55:000. DrawTimeLabels relies on this order.
QStringList CTrend::TimeLabelTexts()
{
    int N;
    GetCounters(nullptr, nullptr, &N);
    QStringList texts{GetLangText(QStringLiteral("IDS_CTrend_str1")) + FormatSpanText(m_fSpanSeconds)};
    const int64_t T = RightEdgeTime(N);
    const int64_t q = int64_t(double(m_fSpanSeconds) * 1000.0 * 0.25);
    for (int k = 0; k < 5; ++k)
        texts.push_back(HourTimeText(T - k * q));
    return texts;
}

RECT CTrend::TimeTitleRect() const
{
    const int cx = (m_rcPlot.left + m_rcPlot.right) / 2;
    // Ends 14 pixels above the plot, so the strip that DrawCursors refills, from 12 pixels above
    // it, leaves the title alone.
    return Rect(cx - 295, m_rcPlot.top - 29, cx + 295, m_rcPlot.top - 14);
}

RECT CTrend::TimeLabelsRect() const
{
    // The band around all five time labels: the outer ones are centred on neither edge but run
    // from 25 pixels left of their position to 40 right of it. Keep it in step with
    // DrawTimeLabels.
    return Rect(m_rcPlot.left - 25, m_rcPlot.bottom + 9, m_rcPlot.right + 40, m_rcPlot.bottom + 24);
}

void CTrend::DrawTimeLabels(ITrendSurface *pDC)
{
    const QStringList texts = TimeLabelTexts();
    const RECT &p = m_rcPlot;
    const int W = p.right - p.left;
    pDC->SetLabelFont(true);
    pDC->SetTextColor(m_crText);
    pDC->DrawText(texts[0], TimeTitleRect(), TREND_TEXT_CENTER);
    // From right to left, to match the order of the texts.
    const int xs[5] = {p.right, p.right - W / 4, (p.left + p.right) / 2, p.right - (3 * W) / 4, p.left};
    for (int k = 0; k < 5; ++k)
        pDC->DrawText(texts[k + 1], Rect(xs[k] - 25, p.bottom + 9, xs[k] + 40, p.bottom + 24), TREND_TEXT_LEFT);
    pDC->SetLabelFont(false);
}

// Labels the first four visible channels in list order, alternately left and right of the plot, so
// each side holds at most two. Every channel gets its band's lower, middle and upper value in its
// own colour.
void CTrend::DrawValueLabels(ITrendSurface *pDC)
{
    const RECT &p = m_rcPlot;
    const int H = p.bottom - p.top;
    pDC->SetLabelFont(true);
    int cnt = 0;
    for (const tagOsciChannel &c : g_OsciChannel)
        cnt += c.bInUse && c.bVisible ? 1 : 0;
    int k = 0;
    for (int pos = 0; pos < OSCI_CHANNEL_COUNT && k < 4; ++pos) {
        int record = -1;
        // Finds the record shown in list row pos; if two records share a row, the first one is
        // taken.
        for (int i = 0; i < OSCI_CHANNEL_COUNT && record < 0; ++i)
            if (g_OsciChannel[i].bInUse && g_OsciChannel[i].nListRow == pos)
                record = i;
        if (record < 0 || !g_OsciChannel[record].bVisible)
            continue;
        const tagOsciChannel &c = g_OsciChannel[record];
        pDC->SetTextColor(c.clrColor);
        // k counts labelled channels, j is the place on the side and n the number that side holds.
        // With three visible channels, 0 and 2 go left (n = 2) and 1 goes right (n = 1).
        const bool left = k % 2 == 0;
        const int j = k / 2;
        const int n = left ? std::min(cnt - cnt / 2, 2) : std::min(cnt / 2, 2);
        const int x0 = left ? p.left - 130 : p.right + 15, x1 = left ? p.left - 15 : p.right + 130;
        const int align = left ? TREND_TEXT_RIGHT : TREND_TEXT_LEFT;
        int32_t U, L;
        ChannelBand(record, &U, &L);
        const int32_t middle = L + (U - L) / 2;
        // With unscaled values and a band of 0 or 1 the middle is cut down to L, so its label
        // would only repeat the lower one and is left empty.
        const QString middleText =
            c.nConvKind == 0 && c.nScale == 1 && (U - L) / 2 < 1 ? QString() : ChannelValueText(record, middle);
        // Labels of one side are stacked 15 pixels apart, the second channel above the first in
        // each group. For n = 2 the offsets are 0 and -15 at the bottom, 15 and 0 at the middle,
        // and 15 and 0 at the top.
        const struct {
            double cy;
            QString text;
        } labels[3] = {
            {double(p.bottom - 15 * j), ChannelValueText(record, L)},
            {double(p.top + H / 2 + 15 * (n / 2 - j)), middleText},
            {double(p.top + 15 * (n - j - 1)), ChannelValueText(record, U)},
        };
        for (const auto &label : labels)
            pDC->DrawText(label.text, Rect(x0, int(label.cy - 7.5), x1, int(label.cy + 7.5)), align);
        ++k;
    }
    pDC->SetLabelFont(false);
}

void CTrend::DrawFrame(ITrendSurface *pDC)
{
    const RECT &p = m_rcPlot;
    const int l = p.left, t = p.top, r = p.right, b = p.bottom, W = r - l;
    const tagTrendPen old = pDC->Pen();
    pDC->SetPen({m_crRuler, 1, TREND_PEN_SOLID});
    Line(pDC, l - 3, t - 1, r + 3, t - 1);
    Line(pDC, l - 3, t - 1, l - 3, b - 2);
    Line(pDC, r + 3, t - 1, r + 3, b - 2);
    Line(pDC, l, b + 3, r, b + 3);

    // Eight divisions with four short ticks inside each. Positions are computed in floating point
    // and cut to pixels last; the closing long tick is drawn apart, at the rulers' lower end.
    const double h8 = double(b - t + 1) * 0.125;
    const auto sideTick = [&](int y, int length) {
        Line(pDC, l - 3, y, l - 3 - length, y);
        Line(pDC, r + 3, y, r + 3 + length, y);
    };
    for (int m = 0; m <= 7; ++m) {
        sideTick(int(t - 1 + m * h8), 7);
        for (int i = 1; i <= 4; ++i)
            sideTick(int(t - 1 + m * h8 + i * h8 / 5), 3);
    }
    sideTick(b - 2, 7);

    const int q = W / 4;
    for (int m = 0; m <= 3; ++m) {
        Line(pDC, l + m * q, b + 3, l + m * q, b + 10);
        for (int i = 1; i <= 4; ++i) {
            const int x = int(l + m * q + i * (W * 0.25) / 5);
            Line(pDC, x, b + 3, x, b + 6);
        }
    }
    // Drawn at r itself, since 4 * q can fall short of it when W is not a multiple of 4.
    Line(pDC, r, b + 3, r, b + 10);
    pDC->SetPen(old);
}

// Mode 1 is for a freshly painted plot without cursor lines. Other modes move the cursors on a
// plot that still shows the lines of the last call: drawing those again in XOR mode restores the
// pixels beneath, so the chart need not be repainted.
void CTrend::DrawCursors(ITrendSurface *pDC, int mode)
{
    const RECT &p = m_rcPlot;
    const int l = p.left, t = p.top, r = p.right, b = p.bottom;
    const int xA = l + m_nCursorA, xB = r - m_nCursorB;
    // The handles are not drawn in XOR mode, so their whole strip is cleared first.
    pDC->FillRect(Rect(l - 4, t - 12, r + 4, t - 1), g_clrOsciFrame);
    pDC->Ellipse(Rect(xA - 4, t - 12, xA + 4, t), m_bCursorASelected ? HANDLE_SELECTED : HANDLE_IDLE);
    pDC->Ellipse(Rect(xB - 4, t - 12, xB + 4, t), m_bCursorBSelected ? HANDLE_SELECTED : HANDLE_IDLE);

    const tagTrendPen oldPen = pDC->Pen();
    const bool oldXor = pDC->XorMode();
    pDC->SetPen({CURSOR_LINE, 1, TREND_PEN_SOLID});
    pDC->SetXorMode(true);
    const auto cursorLine = [&](const POINT &from, const POINT &to) { Line(pDC, from.x, from.y, to.x, to.y); };
    const POINT a0{xA, t}, a1{xA, b + 2}, b0{xB, t}, b1{xB, b + 2};
    if (mode == 1) {
        cursorLine(a0, a1);
        // Two XOR lines on the same pixels would cancel out, so cursors that meet are drawn as one
        // line.
        if (!m_bCursorsCoincide)
            cursorLine(b0, b1);
    } else {
        cursorLine(m_CursorLines[0], m_CursorLines[1]);
        if (m_CursorLines[0].x != m_CursorLines[2].x)
            cursorLine(m_CursorLines[2], m_CursorLines[3]);
        cursorLine(b0, b1);
        if (!m_bCursorsCoincide)
            cursorLine(a0, a1);
    }
    // Kept for the next call, which needs these exact positions to erase the lines; stored only
    // after the old ones have been used.
    m_CursorLines[0] = a0;
    m_CursorLines[1] = a1;
    m_CursorLines[2] = b0;
    m_CursorLines[3] = b1;
    pDC->SetXorMode(oldXor);
    pDC->SetPen(oldPen);
}

void CTrend::DrawChart(ITrendSurface *pDC, const RECT &area)
{
    const RECT &p = m_rcPlot;
    pDC->FillRect(area, g_clrOsciFrame);
    DrawTimeLabels(pDC);
    DrawFrame(pDC);
    DrawValueLabels(pDC);
    // Filled after the labels and frame, so nothing of them stays inside the plot. The extra
    // pixels take in the right edge and the cursor lines, which run to bottom + 2.
    pDC->FillRect(Rect(p.left, p.top, p.right + 1, p.bottom + 2), g_clrOsciBack);
    DrawGrid(pDC);
    DrawCurves(pDC);
    // Last, because the XOR lines must lie over the finished picture to be erasable later.
    DrawCursors(pDC, 1);
}

// Offset a counts from the left edge and b from the right, so the cursors meet when a + b equals
// the plot width. With recompute 0 the fractions and sample indexes keep their old values.
void CTrend::SetCursorOffsets(int a, int b, int recompute)
{
    m_nCursorA = a;
    m_nCursorB = b;
    m_bCursorsCoincide = a + b == m_rcPlot.right - m_rcPlot.left;
    if (!recompute)
        return;
    // Without a plot width this is 0 or -1, and the fractions become 0 instead of dividing by it.
    const int w = m_nPlotWidthPlus1 - 1;
    m_fCursorA = w > 0 ? float(a) / float(w) : 0.0f;
    m_fCursorB = w > 0 ? float(b) / float(w) : 0.0f;
    m_nCursorAIndex = CursorASampleIndex();
    m_nCursorBIndex = CursorBSampleIndex();
}

// Lays out a name column as wide as its longest text, a colour column and eight value columns,
// each as wide as ten digits.
void CTrend::DrawLegend(ITrendSurface *pDC, int top)
{
    const int lh = pDC->LineHeight();
    const int dw = pDC->TextWidth(QStringLiteral("0123456789"));
    const int titleTop = top + 10;
    const QString nameTitle = GetLangText(QStringLiteral("IDS_CFormviewOsciListBar_str1")) + u':';
    const QString colourTitle = GetLangText(QStringLiteral("IDS_CFormviewOsciListBar_str12"));

    int nameWidth = pDC->TextWidth(nameTitle);
    for (int i = 0; i < std::min(m_nChannels, OSCI_CHANNEL_COUNT); ++i)
        if (g_OsciChannel[i].bInUse && g_OsciChannel[i].bVisible)
            nameWidth = std::max(nameWidth, pDC->TextWidth(GetChannelFullName(i)));
    const int x0 = m_rcPlot.left - (m_rcPlot.left - m_rcClient.left) / 2;
    const int x1 = x0 + nameWidth + 20;
    const int colourWidth = pDC->TextWidth(colourTitle);
    const int x2 = x1 + colourWidth + dw / 2;

    // Column k shows titles[k] above cells[k] further down, so both arrays must change together.
    static const char *const titles[8] = {"IDS_CFormViewMould_str16",     "IDS_CFormViewMould_str17",
                                          "IDS_CFormViewMould_str18",     "IDS_CFormViewMould_str19",
                                          "IDS_CFormViewMould_str20",     "IDS_CFormviewModifyPara_str5",
                                          "IDS_CFormviewModifyPara_str4", "IDS_CFormViewMould_str2"};
    pDC->SetTextColor(m_crText);
    pDC->DrawText(nameTitle, Rect(x0, titleTop, x0 + nameWidth, titleTop + lh), TREND_TEXT_LEFT);
    pDC->DrawText(colourTitle, Rect(x1, titleTop, x1 + colourWidth, titleTop + lh), TREND_TEXT_LEFT);
    for (int k = 0; k < 8; ++k)
        pDC->DrawText(GetLangText(QString::fromLatin1(titles[k])),
                      Rect(x2 + k * dw, titleTop, x2 + (k + 1) * dw, titleTop + lh), TREND_TEXT_CENTER);

    int row = 0;
    for (int i = 0; i < std::min<int>(g_OsciChannelCount, OSCI_CHANNEL_COUNT); ++i) {
        tagOsciChannel &c = g_OsciChannel[i];
        if (!c.bVisible)
            continue;
        // Counts visible channels only, so a hidden one leaves no empty row.
        const int y = titleTop + lh * (row + 1);
        ++row;
        pDC->DrawText(QString::fromUtf16(c.szName, qsizetype(std::char_traits<char16_t>::length(c.szName))),
                      Rect(x0, y, x0 + nameWidth, y + lh), TREND_TEXT_LEFT);
        // The colour bar fills about the middle third of the row: with a line height of 15, pixels
        // 5 to 10.
        pDC->FillRect(Rect(x1, y + lh / 3, x1 + colourWidth, y + lh - lh / 3), c.clrColor);
        const QString cells[8] = {GetNewestValueText(i), GetCursorAValueText(i), GetCursorBValueText(i),
                                  GetCursorDeltaText(i), GetCursorTimeDeltaText(), GetMaxText(i),
                                  GetMinText(i),         GetChannelText(i)};
        for (int k = 0; k < 8; ++k)
            pDC->DrawText(cells[k], Rect(x2 + k * dw, y, x2 + (k + 1) * dw, y + lh), TREND_TEXT_CENTER);
    }
}
