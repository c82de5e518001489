// CTrend: ring indices under the plot's pixels and the cursors, and the
// texts the legend and the channel list show for a channel: values at the
// cursors, their difference, the newest value, the peaks, the unit, the full
// name and the drive's link and run state.
#include "CTrend.h"

#include "OsciValue.h"

#include "CMachine.h"
#include "CProjectManage.h"
#include "LanguageText.h"

#include <cmath>
#include <cstdlib>

namespace {

bool ValidRecord(int record)
{
    return record >= 0 && record < OSCI_CHANNEL_COUNT;
}

bool Empty(int32_t v)
{
    // Ask this of the stored sample, before SignedSample: that may keep only the low 16 bits and
    // so could turn the marker into an ordinary value.
    return v == OSCI_EMPTY_SAMPLE;
}

// The drive a channel names, or null (drives 1 to 128 by position).
CMachine *ChannelDrive(const tagOsciChannel &c)
{
    // The 8-bit wrap turns drive 0 into 255, which fails the test below and gives null; drive 1
    // becomes position 0 and drive 128 position 127.
    const int d = int(uint8_t(uint8_t(c.nDriveNo & 0xFF) - 1));
    return d < 128 ? g_ProjectManage.GetMachineAt(d) : nullptr;
}

QString TimeText(int64_t ms)
{
    // Minutes are not carried into hours: 83,456 ms gives 01:23:456 and an hour gives 60:00:000.
    return QString::asprintf("%02d:%02d:%03d", int(ms / 60000), int((ms % 60000) / 1000), int(ms % 1000));
}

} // namespace

// Live rings hold such samples signed already, files raw.
int32_t CTrend::SignedSample(const tagOsciChannel &c, int32_t sample)
{
    // A negative scale marks a signed signal: 0xFFFE becomes -2. A sample that is signed already
    // comes out unchanged, so both sources can pass through here.
    return c.nScale < 0 ? int32_t(int16_t(uint16_t(sample & 0xFFFF))) : sample;
}

int CTrend::PixelToSampleIndex(int x) const
{
    return SampleIndexFromRight(m_rcPlot.right - m_rcPlot.left - x);
}

// The index `fromRight` pixels left of the plot's right edge.
int CTrend::SampleIndexFromRight(int fromRight) const
{
    const int64_t W = m_rcPlot.right - m_rcPlot.left;
    if (W <= 0)
        return -1;
    // The newest sample sits at the right edge and S samples span W pixels. With N = 5000, S =
    // 1000 and W = 500, a point 100 pixels from the edge is index 4800.
    const int64_t N = m_nNewest, S = m_nSpan, F = m_nFillCount;
    const int64_t i = N - int64_t(fromRight) * S / W;
    if (F == OSCI_RING_LENGTH) {
        if (i >= 0)
            return int(i);
        // A full live ring continues from index 0 back to its last index, so i = -1 is the last
        // position. The limit stops at N + 1, the oldest sample; going further would run into the
        // newest ones again.
        if (m_bLive && -i <= OSCI_RING_LENGTH - 1 - N)
            return int(i + OSCI_RING_LENGTH);
        return -1;
    }
    // The resets set the newest index to 0, while a stored packet leaves it on the packet's last
    // sample, so 0 means nothing is recorded yet.
    if (N == 0)
        return -1;
    return i >= 0 ? int(i) : -1;
}

int CTrend::CursorASampleIndex() const
{
    return PixelToSampleIndex(m_nCursorA);
}

int CTrend::CursorBSampleIndex() const
{
    // Cursor B is kept as a distance from the right edge, cursor A as one from the left.
    return SampleIndexFromRight(m_nCursorB);
}

bool CTrend::CursorsCrossed() const
{
    // In a plot 500 wide, A = 300 and B = 250 put B at x = 250, left of A; the sum 550 exceeds the
    // width. Cursors on the same pixel do not count as crossed.
    return m_nCursorA + m_nCursorB > m_rcPlot.right - m_rcPlot.left;
}

int CTrend::CursorIndex(bool cursorA)
{
    // While m_bDrawn is set the stored indices are served; otherwise they are worked out from the
    // pixels and stored for later calls.
    if (m_bDrawn)
        return cursorA ? m_nCursorAIndex : m_nCursorBIndex;
    if (cursorA)
        return m_nCursorAIndex = CursorASampleIndex();
    return m_nCursorBIndex = CursorBSampleIndex();
}

int CTrend::LeftCursorIndex()
{
    return CursorIndex(!CursorsCrossed());
}

int CTrend::RightCursorIndex()
{
    return CursorIndex(CursorsCrossed());
}

QString CTrend::ChannelValueText(int record, int32_t v)
{
    if (!ValidRecord(record))
        return QString();
    return OsciValueText(g_OsciChannel[record], v, g_bOsciFromFile != 0);
}

QString CTrend::SampleText(int record, int index)
{
    // The index functions return -1 where there is no sample, and that ends here as an empty text.
    if (!ValidRecord(record) || index < 0 || index >= OSCI_RING_LENGTH)
        return QString();
    const tagOsciChannel &c = g_OsciChannel[record];
    if (!c.pSamples)
        return QString();
    const int32_t v = c.pSamples[index].load(std::memory_order_relaxed);
    return Empty(v) ? QString() : ChannelValueText(record, SignedSample(c, v));
}

QString CTrend::GetCursorAValueText(int record)
{
    // The text belongs to whichever cursor is on the left, which is B once they have crossed.
    return SampleText(record, LeftCursorIndex());
}

QString CTrend::GetCursorBValueText(int record)
{
    return SampleText(record, RightCursorIndex());
}

QString CTrend::GetCursorDeltaText(int record)
{
    const int left = LeftCursorIndex(), right = RightCursorIndex();
    if (!ValidRecord(record) || left < 0 || right < 0 || !g_OsciChannel[record].pSamples)
        return QString();
    const tagOsciChannel &c = g_OsciChannel[record];
    const int32_t a = c.pSamples[left].load(std::memory_order_relaxed);
    const int32_t b = c.pSamples[right].load(std::memory_order_relaxed);
    if (Empty(a) || Empty(b))
        return QString();
    // Right minus left, so a rising signal gives a positive value. Each sample is signed before
    // the subtraction: 20000 - (-20000) is 40000, which SignedSample would fold to -25536.
    return ChannelValueText(record, SignedSample(c, b) - SignedSample(c, a));
}

QString CTrend::GetNewestValueText(int record)
{
    const int newest = m_nNewest;
    // Index 0 means an empty ring only for live data; for a file it is looked up like any other,
    // and -1 is still refused by SampleText.
    if (!g_bOsciFromFile && (newest == 0 || newest == -1))
        return QString();
    return SampleText(record, newest);
}

QString CTrend::GetMaxText(int record)
{
    if (!ValidRecord(record))
        return QString();
    const tagOsciChannel &c = g_OsciChannel[record];
    // In a live run the peak covers the samples StoreSamples has taken in, not just the span on
    // show.
    return ChannelValueText(record, SignedSample(c, c.nPeakMax));
}

QString CTrend::GetMinText(int record)
{
    if (!ValidRecord(record))
        return QString();
    const tagOsciChannel &c = g_OsciChannel[record];
    return ChannelValueText(record, SignedSample(c, c.nPeakMin));
}

QString CTrend::GetCursorTimeDeltaText() const
{
    if (m_rcPlot.right - m_rcPlot.left <= 0)
        return QString();
    // 0.015625 is 1/64, the packets per sample. The cursor fractions count from opposite edges, so
    // 1 - A - B is the gap, negative once crossed. With 4 ms packets, a span of 6400 and both
    // cursors at 0.25 this is 4 x 100 x 0.5 = 200 ms.
    const float ms = std::fabs(float(m_nPacketMs) * (float(m_nSpan) * 0.015625f) * (1.0f - m_fCursorA - m_fCursorB));
    return TimeText(int64_t(ms));
}

QString CTrend::GetChannelText(int record) const
{
    if (!ValidRecord(record))
        return QString();
    // The text returned is the channel's unit.
    const char16_t *unit = g_OsciChannel[record].szUnit;
    return QString::fromUtf16(unit, qsizetype(std::char_traits<char16_t>::length(unit)));
}

QString CTrend::GetChannelFullName(int record)
{
    if (!ValidRecord(record))
        return QString();
    // For live data the name is built afresh as record\signal, sometimes with \option, and also
    // written to szName; for a file szName is only read.
    tagOsciChannel &c = g_OsciChannel[record];
    if (g_bOsciFromFile)
        return QString::fromUtf16(c.szName, qsizetype(std::char_traits<char16_t>::length(c.szName)));
    const int d = c.nDriveNo - 1;
    CMachine *drive = d >= 0 && d < OSCI_DRIVE_SLOTS ? g_ProjectManage.GetMachineAt(d) : nullptr;
    if (!drive)
        return QString();
    QString name = QString::fromStdString(CProjectManage::GetMachineRecord(drive).strName) + u'\\';
    const tagSignalTable *table = drive->m_pSignalTable;
    const tagSignalItem *row = table && c.nSignalIndex >= 0 && c.nSignalIndex < table->nRows
                                   ? &table->items[c.nSignalIndex]
                                   : nullptr;
    if (row)
        name += QString::fromUtf16(row->szName, qsizetype(std::char_traits<char16_t>::length(row->szName)));
    if (row && !g_bOsciFaultMode && c.nSignalType == 1) {
        // The option part follows the drive's current value of the code named by the row, so the
        // name can change between calls. Both indices are checked before m_Values is read.
        const int group = CodeWordGroup(row->nCode) & 0xFFFF, index = CodeWordIndex(row->nCode);
        if (group < FUNCODE_GROUP_COUNT && index < FUNCODE_GROUP_SIZE) {
            const int value = uint16_t(drive->m_Values[group][index].load(std::memory_order_relaxed));
            name += u'\\' + drive->GetOptionText(drive->GetCodeAddress(group, index), value);
        }
    }
    // szName keeps 99 characters and its terminator; a longer name is cut.
    const qsizetype n = std::min<qsizetype>(name.size(), 99);
    // Taken only now, so the lock is not held during the drive and text lookups.
    std::lock_guard<std::mutex> records(g_OsciChannelLock);
    std::fill(std::begin(c.szName), std::end(c.szName), u'\0');
    std::copy_n(reinterpret_cast<const char16_t *>(name.utf16()), n, c.szName);
    return name.left(n);
}

QString CTrend::GetDriveStateText(int record) const
{
    if (!ValidRecord(record))
        return QString();
    CMachine *drive = ChannelDrive(g_OsciChannel[record]);
    if (!drive)
        return GetLangText(QStringLiteral("IDS_CFormviewStatus_str2"));
    // Link state 1 shares its text with a channel that has no drive.
    switch (drive->m_nLinkState.load()) {
    case 0: return GetLangText(QStringLiteral("IDS_CFormviewStatus_str3"));
    case 1: return GetLangText(QStringLiteral("IDS_CFormviewStatus_str2"));
    default: return GetLangText(QStringLiteral("IDS_CFormviewAlarm_str6"));
    }
}

QString CTrend::GetDriveRunStatusText(int record) const
{
    if (!ValidRecord(record) || g_bOsciFromFile)
        return QString();
    CMachine *drive = ChannelDrive(g_OsciChannel[record]);
    return drive ? drive->GetRunStateText() : QString();
}

QString CTrend::StripLineBreaks(QString text, int direction)
{
    // Nothing is removed: line feeds become carriage returns, or the reverse for direction 0. The
    // length stays the same, and a CR LF pair becomes two equal characters.
    if (direction != 0)
        text.replace(QChar(10), QChar(13));
    else
        text.replace(QChar(13), QChar(10));
    return text;
}
