// CTrend: construction, the span, the start time and the time text.
#include "CTrend.h"

CTrend::CTrend()
{
    m_StartTime = GetOsciLocalTime();
    // Without a writer SubmitSegment returns before it copies anything, so this must be set before
    // the first segment ends.
    SetSegmentWriter([](const tagOsciSegment &segment) { WriteAutoSaveFile(segment); });
}

CTrend::~CTrend() = default;

void CTrend::SetVisibleSpan(int samples)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_nSpan = samples;
}

void CTrend::SetStartTime(SYSTEMTIME time)
{
    m_StartTime = time;
}

void CTrend::GetCounters(int *fillCount, int *span, int *newest)
{
    // One lock for all three, so a caller such as DrawCurves never picks its ring range from a mix
    // of old and new counters; a null pointer skips that value.
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (fillCount)
        *fillCount = m_nFillCount;
    if (span)
        *span = m_nSpan;
    if (newest)
        *newest = m_nNewest;
}

namespace {

// The leading decimal digits of the text, 0 when there are none.
int LeadingNumber(QStringView text)
{
    int value = 0;
    for (QChar c : text) {
        // A leading space or sign also stops here, so "-5" gives 0.
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c.unicode() - u'0');
        // Clamping after each digit keeps the next step at 655359 or less, so int cannot overflow.
        if (value > 65535)
            value = 65535; // fields are 16 bits; a longer run of digits saturates
    }
    return value;
}

} // namespace

// Only minute, second and milliseconds are written; date and hour keep the caller's values.
SYSTEMTIME *CTrend::ParseTimeText(const QString &text, SYSTEMTIME *pTime)
{
    if (!pTime)
        return pTime;
    const qsizetype first = text.indexOf(u':');
    if (first < 0) {
        pTime->wMinute = 0;
        pTime->wSecond = 0;
        pTime->wMilliseconds = uint16_t(LeadingNumber(text));
        return pTime;
    }
    pTime->wMinute = uint16_t(LeadingNumber(QStringView(text).left(first)));
    const QStringView rest = QStringView(text).mid(first + 1);
    const qsizetype second = rest.indexOf(u':');
    if (second < 0) {
        // With one colon the second part is milliseconds, not seconds: "2:500" gives minute 2,
        // second 0, 500 ms.
        pTime->wSecond = 0;
        pTime->wMilliseconds = uint16_t(LeadingNumber(rest));
        return pTime;
    }
    pTime->wSecond = uint16_t(LeadingNumber(rest.left(second)));
    // A third colon ends the digits, so "1:30:250:9" still gives 250 ms.
    pTime->wMilliseconds = uint16_t(LeadingNumber(rest.mid(second + 1)));
    return pTime;
}
