// CTrend: writing trend files and the channel-set snapshot. The text region
// of a segment is built in memory first, so its header is written once,
// with its end offset already known; the samples follow raw. New files are
// written to a temporary file and renamed, so a failed write leaves the old
// file as it was.
#include "CTrend.h"

#include "COsciTrendFormat.h"
#include "OsciValue.h"

#include "CProjectManage.h"

#include "COsciChunkWriter.h"
#include "COsciReplaceFile.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>

namespace {

using SampleWriter = std::function<bool(QIODevice &)>;

constexpr qint64 COPY_CHUNK = 1 << 20;
// Samples converted at a time (1 MB of the writer's buffer).
constexpr int64_t SAMPLE_CHUNK = 1 << 18;

} // namespace

std::vector<int> CTrend::RecordsInListOrder()
{
    std::vector<int> records;
    for (int i = 0; i < OSCI_CHANNEL_COUNT; ++i)
        if (g_OsciChannel[i].bInUse)
            records.push_back(i);
    std::stable_sort(records.begin(), records.end(),
                     [](int a, int b) { return g_OsciChannel[a].nListRow < g_OsciChannel[b].nListRow; });
    return records;
}

QString CTrend::ChannelDriveName(const tagOsciChannel &channel)
{
    const int no = channel.nDriveNo;
    if (no >= 1 && no <= g_ProjectManage.GetMachineCount())
        return CProjectManage::GetMachineName(g_ProjectManage.GetMachineAt(no - 1));
    // A channel of a file keeps the drive name of its full name.
    return OsciChannelDrivePart(channel);
}

namespace {

tagTrendFileChannel FileChannelOf(const tagOsciChannel &c, const QString &driveName, float factor)
{
    tagTrendFileChannel f;
    f.strModel = FieldText(c.szModel);
    f.strVariant = FieldText(c.szVariant);
    f.nDriveNo = c.nDriveNo;
    f.strDriveName = driveName;
    f.nLinkKind = c.nLinkKind;
    f.nSignalIndex = c.nSignalIndex;
    f.nSignalId = c.nSignalId;
    f.nPeakMin = c.nPeakMin;
    f.nPeakMax = c.nPeakMax;
    f.nRangeMin = c.nRangeMin;
    f.nRangeMax = c.nRangeMax;
    f.fFactor = factor;
    f.nRadix = c.nRadix;
    f.bInverted = c.bInverted;
    f.clrColor = int32_t(c.clrColor);
    f.nPenWidth = c.nPenWidth;
    f.nPenStyle = c.nPenStyle;
    f.nBitNo = c.nBitNo;
    f.strNote = FieldText(c.szNote);
    return f;
}

tagTrendChannelBlock LiveBlock(const std::vector<int> &records, float spanSeconds)
{
    tagTrendChannelBlock block;
    const bool fromFile = g_bOsciFromFile != 0;
    for (int r : records) {
        const tagOsciChannel &c = g_OsciChannel[r];
        block.channels.push_back(FileChannelOf(c, CTrend::ChannelDriveName(c), OsciChannelFactor(c, fromFile)));
    }
    block.fSpanSeconds = spanSeconds;
    block.strRecordNote = FieldText(g_OsciNote);
    return block;
}

tagTrendTime TimeOf(const SYSTEMTIME &t, int packetMs)
{
    tagTrendTime time;
    time.nMinute = t.wMinute;
    time.nSecond = t.wSecond;
    time.nMillisecond = t.wMilliseconds;
    time.nPacketMs = packetMs;
    return time;
}

// t moved by ms within its hour: a file keeps only minute, second and millisecond.
SYSTEMTIME ShiftedWithinHour(SYSTEMTIME t, int64_t ms)
{
    constexpr int64_t HOUR_MS = 3600000;
    int64_t at = ((int64_t(t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds + ms) % HOUR_MS;
    if (at < 0)
        at += HOUR_MS;
    t.wMinute = uint16_t(at / 60000);
    t.wSecond = uint16_t(at % 60000 / 1000);
    t.wMilliseconds = uint16_t(at % 1000);
    return t;
}

bool WriteAll(QIODevice &out, const QByteArray &bytes)
{
    return out.write(bytes) == bytes.size();
}

// count samples as 32-bit little-endian values, sample k from valueAt(k).
template <typename ValueAt>
void WriteSamples(COsciChunkWriter &out, int64_t count, ValueAt valueAt)
{
    for (int64_t k = 0; k < count;) {
        const int64_t n = std::min<int64_t>(count - k, SAMPLE_CHUNK);
        char *p = out.Room(size_t(n) * 4);
        for (int64_t j = 0; j < n; ++j, p += 4) {
            const uint32_t v = uint32_t(valueAt(k + j));
            if constexpr (std::endian::native == std::endian::little) {
                std::memcpy(p, &v, 4);
            } else {
                p[0] = char(v);
                p[1] = char(v >> 8);
                p[2] = char(v >> 16);
                p[3] = char(v >> 24);
            }
        }
        out.Used(p);
        k += n;
    }
}

// Rings from first, count samples each (wrapping at the ring's end), as
// 32-bit little-endian values, channel after channel.
SampleWriter RingSamples(std::vector<int> records, int first, int64_t count)
{
    return [records = std::move(records), first, count](QIODevice &out) {
        // The range in at most two runs of the ring, oldest first.
        const int64_t head = std::min<int64_t>(count, OSCI_RING_LENGTH - first);
        COsciChunkWriter writer(out);
        for (int r : records) {
            const OsciSample *ring = g_OsciSample[r];
            WriteSamples(writer, head, [&](int64_t k) { return ring[first + k].load(std::memory_order_relaxed); });
            WriteSamples(writer, count - head, [&](int64_t k) { return ring[k].load(std::memory_order_relaxed); });
        }
        return writer.Finish();
    };
}

// A segment at the device's position: header, rest (time line and channel
// block), samples.
bool WriteSegment(QIODevice &out, int number, const QByteArray &rest, qint64 sampleBytes, const SampleWriter &samples)
{
    const QByteArray header = COsciTrendFormat::SegmentHeader(number, out.pos(), rest.size() + sampleBytes);
    if (header.isEmpty())
        return false;
    const qint64 start = out.pos();
    if (!WriteAll(out, header) || !WriteAll(out, rest) || !samples(out))
        return false;
    return out.pos() == start + header.size() + rest.size() + sampleBytes;
}

int CreateTrendFile(const QString &path, const QByteArray &rest, qint64 sampleBytes, const SampleWriter &samples)
{
    COsciReplaceFile out(path);
    if (!out.Open())
        return -1;
    if (!WriteAll(out, COsciTrendFormat::HeadLine(1)) || !WriteSegment(out, 1, rest, sampleBytes, samples)
        || !WriteAll(out, COsciTrendFormat::EndLine()))
        return -1;
    return out.Commit() ? 0 : -1;
}

// Segment k after the k - 1 of the file, in place of its end line.
int AppendTrendSegment(const QString &path, int k, const QByteArray &rest, qint64 sampleBytes,
                       const SampleWriter &samples)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return -1;
    COsciFileReader reader(&file);
    QByteArray line, magic;
    int head = 0, count = 0;
    if (!COsciTrendFormat::ReadHeadLine(reader, &magic, &head, &count) || magic != COsciTrendFormat::MAGIC
        || count != k - 1)
        return -1;
    const qint64 start = file.size() - COsciTrendFormat::END_LINE_BYTES;
    if (start < COsciTrendFormat::HEAD_LINE_BYTES || !file.seek(start) || !reader.ReadLine(&line, 16)
        || line != COsciTrendFormat::END_LINE || !file.seek(start))
        return -1;
    if (!WriteSegment(file, k, rest, sampleBytes, samples) || !WriteAll(file, COsciTrendFormat::EndLine())) {
        // Back to the file as it was.
        file.resize(start);
        file.seek(start);
        WriteAll(file, COsciTrendFormat::EndLine());
        return -1;
    }
    // The count last: until then the file reads as the k - 1 segments it held.
    if (!file.flush() || !file.seek(0) || !WriteAll(file, COsciTrendFormat::HeadLine(k)))
        return -1;
    return file.flush() ? 0 : -1;
}

bool CopyBytes(QIODevice &in, qint64 from, qint64 length, QIODevice &out)
{
    if (!in.seek(from))
        return false;
    QByteArray buffer;
    while (length > 0) {
        buffer = in.read(std::min(length, COPY_CHUNK));
        if (buffer.isEmpty() || !WriteAll(out, buffer))
            return false;
        length -= buffer.size();
    }
    return true;
}

// Segment k written again with a body of another length: the file is
// rebuilt, the segments after k with end offsets that follow the change.
int RebuildTrendFile(QFile &old, int count, const tagTrendSegmentInfo &info, const QByteArray &rest,
                     qint64 sampleBytes, const SampleWriter &samples)
{
    COsciReplaceFile out(old.fileName());
    if (!out.Open())
        return -1;
    if (!CopyBytes(old, 0, info.nStart, out) || !out.seek(info.nStart)
        || !WriteSegment(out, info.nNumber, rest, sampleBytes, samples))
        return -1;
    COsciFileReader reader(&old);
    qint64 next = info.nEndOffset;
    for (int j = info.nNumber + 1; j <= count; ++j) {
        tagTrendSegmentInfo seg;
        if (!reader.Seek(next) || !COsciTrendFormat::ReadSegmentHeader(reader, &seg) || seg.nNumber != j)
            return -1;
        const qint64 bodyStart = seg.nStart + seg.nHeaderLength;
        const qint64 bodyLength = seg.nEndOffset - bodyStart;
        const QByteArray header = COsciTrendFormat::SegmentHeader(j, out.pos(), bodyLength);
        if (header.isEmpty() || !WriteAll(out, header) || !CopyBytes(old, bodyStart, bodyLength, out))
            return -1;
        next = seg.nEndOffset;
    }
    if (!WriteAll(out, COsciTrendFormat::EndLine()))
        return -1;
    old.close();
    return out.Commit() ? 0 : -1;
}

// Segment k's channel block and samples again; its time line keeps its
// start time and packet duration.
int RewriteTrendSegment(const QString &path, int k, const QByteArray &block, int channels, int64_t samples,
                        const SampleWriter &writer)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadWrite))
        return -1;
    COsciFileReader reader(&file);
    QByteArray magic;
    int head = 0, count = 0;
    if (!COsciTrendFormat::ReadHeadLine(reader, &magic, &head, &count) || k > count)
        return -1;
    tagTrendSegmentInfo info;
    if (COsciTrendFormat::ReadSegment(reader, k, &info) != 0)
        return -1;
    const QByteArray timeLine = info.timeText + ',' + QByteArray::number(info.nPacketMs) + ','
                                + QByteArray::number(channels) + ',' + QByteArray::number(samples);
    const qint64 sampleBytes = qint64(channels) * samples * 4;
    const qint64 oldBody = info.nEndOffset - info.nBodyOffset;
    if (timeLine == info.timeLine && oldBody == block.size() + sampleBytes) {
        if (!file.seek(info.nBodyOffset) || !WriteAll(file, block) || !writer(file))
            return -1;
        return file.flush() ? 0 : -1;
    }
    return RebuildTrendFile(file, count, info, timeLine + "\r\n" + block, sampleBytes, writer);
}

} // namespace

SYSTEMTIME CTrend::SampleTime(int i, int fill, int newest) const
{
    const int64_t packetMs = m_nPacketMs > 0 ? int64_t(m_nPacketMs) : 32;
    // Rings that run round during a capture end now, as when the capture
    // ends and they are put in time order.
    if (m_bLive && fill >= OSCI_RING_LENGTH) {
        const int64_t back = (int64_t(newest) - i + OSCI_RING_LENGTH) % OSCI_RING_LENGTH + 1;
        return ShiftedWithinHour(GetOsciLocalTime(), -back * packetMs / OSCI_PACKET_SAMPLES);
    }
    return ShiftedWithinHour(m_StartTime, int64_t(i) * packetMs / OSCI_PACKET_SAMPLES);
}

int CTrend::WriteTrendFile(int first, const QString &path, int segment, int last, int rewrite)
{
    int fill = 0, newest = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        m_nChannels = g_OsciChannelCount;
        fill = m_nFillCount;
        newest = m_nNewest;
    }
    const std::vector<int> records = RecordsInListOrder();
    if (records.empty() || segment < 1 || segment > COsciTrendFormat::MAX_SEGMENTS)
        return -1;
    // Rings that never took a sample are saved as no samples, not a ring of
    // empty ones.
    const int64_t count = fill == 0 ? 0 : COsciAutoSaver::RangeLength(first, last);
    const int start = first < 0 ? OSCI_RING_LENGTH - 1 : first % OSCI_RING_LENGTH;
    const int n = int(records.size());
    const SampleWriter samples = RingSamples(records, start, count);
    const QByteArray block = COsciTrendFormat::ChannelBlock(LiveBlock(records, m_fSpanSeconds));
    if (rewrite)
        return RewriteTrendSegment(path, segment, block, n, count, samples);

    // Stamped with the time of its first sample, so its replay's time axis
    // is the recording's.
    const SYSTEMTIME t = SampleTime(start, fill, newest);
    const QByteArray rest = COsciTrendFormat::SegmentTimeLine(TimeOf(t, m_nPacketMs), n, int(count)) + block;
    const qint64 sampleBytes = qint64(n) * count * 4;
    if (segment == 1)
        return CreateTrendFile(path, rest, sampleBytes, samples);
    return AppendTrendSegment(path, segment, rest, sampleBytes, samples);
}

int CTrend::WriteChannelSnapshot(const QString &path)
{
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        m_nChannels = g_OsciChannelCount;
    }
    const std::vector<int> records = RecordsInListOrder();
    // A snapshot keeps no time axis of its own.
    const tagTrendChannelBlock block = LiveBlock(records, 10.0f);
    const SYSTEMTIME t = m_bLive ? GetOsciLocalTime() : m_StartTime;
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return -1;
    const QByteArray bytes = COsciTrendFormat::SnapshotHeadLine()
                             + COsciTrendFormat::SnapshotTimeLine(TimeOf(t, m_nPacketMs), int(records.size()))
                             + COsciTrendFormat::ChannelBlock(block) + COsciTrendFormat::EndLine();
    if (!WriteAll(out, bytes))
        return -1;
    return out.commit() ? 0 : -1;
}

QString CTrend::MakeAutoSaveFileName()
{
    const SYSTEMTIME t = GetOsciLocalTime();
    const QString stem = QString::asprintf("%04d%02d%02d %02d%02d%02d", t.wYear, t.wMonth, t.wDay, t.wHour,
                                           t.wMinute, t.wSecond);
    QString folder;
    {
        std::lock_guard<std::mutex> lock(g_OsciAutoSaveLock);
        folder = g_OsciAutoSaveFolder;
    }
    // Without a folder (no project) nothing is saved, never into the root.
    if (folder.isEmpty())
        return QString();
    const QString base = folder + u'/' + stem;
    // Two files of one second get distinct names; none is overwritten.
    QString path = base + QStringLiteral(".osc");
    for (int n = 2; QFile::exists(path); ++n)
        path = base + QStringLiteral("_%1.osc").arg(n);
    return path;
}

QString CTrend::WriteAutoSaveFile(const tagOsciSegment &segment)
{
    const size_t n = std::min(segment.channels.size(), segment.samples.size());
    if (n == 0)
        return QString();
    std::vector<size_t> order(n);
    for (size_t i = 0; i < n; ++i)
        order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return segment.channels[a].nListRow < segment.channels[b].nListRow; });
    tagTrendChannelBlock block;
    int64_t count = int64_t(segment.samples[order[0]].size());
    for (size_t i : order) {
        const float factor = i < segment.factors.size() ? segment.factors[i] : segment.channels[i].fFactor;
        const QString name = i < segment.driveNames.size() ? segment.driveNames[i] : QString();
        block.channels.push_back(FileChannelOf(segment.channels[i], name, factor));
        count = std::min<int64_t>(count, int64_t(segment.samples[i].size()));
    }
    block.fSpanSeconds = segment.fSpanSeconds;
    block.strRecordNote = segment.strNote;
    const SampleWriter samples = [&](QIODevice &out) {
        COsciChunkWriter writer(out);
        for (size_t i : order)
            WriteSamples(writer, count, [&](int64_t k) { return segment.samples[i][size_t(k)]; });
        return writer.Finish();
    };
    const QByteArray rest = COsciTrendFormat::SegmentTimeLine(TimeOf(segment.startTime, segment.nPacketMs),
                                                              int(n), int(count))
                            + COsciTrendFormat::ChannelBlock(block);
    const QString path = MakeAutoSaveFileName();
    if (path.isEmpty())
        return QString();
    return CreateTrendFile(path, rest, qint64(n) * count * 4, samples) == 0 ? path : QString();
}
