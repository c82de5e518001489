// CTrend: checking and reading trend files and the channel-set snapshot.
// A reader parses and checks the whole record before it touches a table:
// a damaged or cut file is refused with the tables as they were.
#include "CTrend.h"

#include "COsciTrendFormat.h"

#include "CMachine.h"

#include <QBuffer>
#include <QFile>

#include <vector>

namespace {

// Returns null for a model and variant without a configuration, and for link kinds other than 0
// and 1. Callers must check for it.
const tagSignalTable *SignalTableOf(const QString &model, const QString &variant, int linkKind)
{
    const tagMachineTables *tables = FindMachineConfig(model, variant);
    if (!tables)
        return nullptr;
    return linkKind == 0 ? tables->pComSignal : (linkKind == 1 ? tables->pEthSignal : nullptr);
}

// Fills a record from a channel as the file holds it. The file keeps no visibility, so each
// channel comes back visible. Its list row is its position in the file, and since trend files are
// written in list order, the order of the list survives saving and loading.
void StoreFileChannel(tagOsciChannel &c, const tagTrendFileChannel &f, int listRow)
{
    SetFieldText(c.szModel, f.strModel);
    SetFieldText(c.szVariant, f.strVariant);
    c.nDriveNo = f.nDriveNo;
    c.nLinkKind = f.nLinkKind;
    c.bInUse = 1;
    c.bVisible = 1;
    c.nListRow = listRow;
    if (const tagSignalTable *table = SignalTableOf(f.strModel, f.strVariant, f.nLinkKind)) {
        // The index comes from the file, so it is held against both the table's own row count and
        // its array size. If there is no table or the index lies outside it, szName is left
        // unchanged.
        const int rows = std::min<int>(table->nRows, SIGNAL_TABLE_SIZE);
        if (f.nSignalIndex >= 0 && f.nSignalIndex < rows)
            SetFieldText(c.szName, f.strDriveName + u'\\' + FieldText(table->items[f.nSignalIndex].szName), 99);
    }
    c.nSignalId = f.nSignalId;
    c.nPeakMin = f.nPeakMin;
    c.nPeakMax = f.nPeakMax;
    c.nRangeMin = f.nRangeMin;
    c.nRangeMax = f.nRangeMax;
    c.fFactor = f.fFactor;
    c.nRadix = int16_t(f.nRadix);
    c.bInverted = f.bInverted;
    c.clrColor = COLORREF(f.clrColor);
    c.nPenWidth = f.nPenWidth;
    c.nPenStyle = f.nPenStyle;
    c.nBitNo = f.nBitNo;
    SetFieldText(c.szNote, f.strNote, 319);
}

// Samples of n channels, count each, raw little-endian, into rings 0 .. n - 1.
bool ReadSamples(COsciFileReader &reader, int n, int count)
{
    // One channel's bytes, used again for each channel. The caller must keep n within the channel
    // table and count within the ring length. A short read returns false with the earlier rings
    // already overwritten, so the caller has to reset the recording.
    QByteArray bytes(qsizetype(count) * 4, Qt::Uninitialized);
    for (int r = 0; r < n; ++r) {
        if (!reader.ReadRaw(bytes.data(), bytes.size()))
            return false;
        const auto *p = reinterpret_cast<const uint8_t *>(bytes.constData());
        for (int k = 0; k < count; ++k, p += 4) {
            // Put together by shifts, so the result does not depend on the machine's byte order:
            // 01 02 00 00 gives 513.
            const uint32_t v = uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
            g_OsciSample[r][k].store(int32_t(v), std::memory_order_relaxed);
        }
    }
    return true;
}

// The file's head line: its magic, head number and segment count.
struct tagHead {
    QByteArray magic;
    int number = 0;
    int segments = 0;
};

bool ReadHead(COsciFileReader &reader, tagHead *pHead)
{
    return COsciTrendFormat::ReadHeadLine(reader, &pHead->magic, &pHead->number, &pHead->segments);
}

// More than a head line of at most 4,096 bytes and its line end.
constexpr qint64 HEAD_BYTES = 4100;

// The bytes of file from offset, at most n, as a device of their own: what
// the reader finds in them is what it would find in the file, as long as n
// exceeds what it reads.
bool ReadChunkAt(QFile *file, qint64 offset, qint64 n, QByteArray *pBytes)
{
    if (!file->seek(offset))
        return false;
    *pBytes = file->read(n);
    // Near the file's end fewer than n bytes come back. That is no error here; the parser that
    // gets the bytes decides whether they are enough.
    return file->error() == QFileDevice::NoError;
}

// Parses the head line from a memory copy, so the reader cannot go on reading further into a large
// file.
bool ReadHead(QFile *file, qint64 offset, qint64 n, tagHead *pHead)
{
    QByteArray bytes;
    if (!ReadChunkAt(file, offset, n, &bytes))
        return false;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    COsciFileReader reader(&buffer);
    return ReadHead(reader, pHead);
}

bool ReadLineAt(QFile *file, qint64 offset, qint64 n, qint64 maxBytes, QByteArray *pLine)
{
    QByteArray bytes;
    if (!ReadChunkAt(file, offset, n, &bytes))
        return false;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    return COsciFileReader(&buffer).ReadLine(pLine, maxBytes);
}

} // namespace

// Returns 1 for a file whose head and end lines are in order, otherwise a code for the step that
// failed: -100 opening, -101 reading the head line, -102 its magic, -103 reading the end line,
// -104 its text. The segments between are not looked at; ReadTrend parses the one it loads.
int CTrend::ValidateTrendFile(const QString &path)
{
    // Two small reads, unbuffered: the check runs before every file is
    // opened, on files of a gigabyte.
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered))
        return -100;
    const qint64 size = file.size();
    tagHead head;
    if (!ReadHead(&file, 0, HEAD_BYTES, &head))
        return -101;
    if (head.magic != COsciTrendFormat::MAGIC)
        return -102;
    // Set before the end line is checked, so it changes even when the result is -103 or -104.
    m_nSegmentCount = head.segments;
    const qint64 endLine = size - COsciTrendFormat::END_LINE_BYTES;
    QByteArray line;
    if (endLine < 0 || !ReadLineAt(&file, endLine, COsciTrendFormat::END_LINE_BYTES, 16, &line))
        return -103;
    return line == COsciTrendFormat::END_LINE ? 1 : -104;
}

// Success is 0 here, not the 1 of ValidateTrendFile, whose negative codes are passed on as they
// are.
int CTrend::ReadTrendFile(const QString &path, int segment)
{
    const int check = ValidateTrendFile(path);
    if (check != 1)
        return check;
    return ReadTrend(path, segment, true);
}

// Skips the check of the end line and accepts any magic, as long as the head line and the segment
// can be parsed.
int CTrend::ReadTrendSegment(const QString &path, int segment)
{
    return ReadTrend(path, segment, false);
}

void CTrend::ApplyFileTime(const QByteArray &timeText, int32_t packetMs)
{
    ParseTimeText(QString::fromLatin1(timeText), &m_StartTime);
    // A duration of 0 is replaced by 32 ms, which also keeps the division below defined. At 64
    // samples a packet, a span of 10 s with 32 ms packets is 640000 / 32 = 20000 samples.
    m_nPacketMs = packetMs == 0 ? 32 : packetMs;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    m_nSpan = int(m_fSpanSeconds * 1000.0f * 64.0f) / m_nPacketMs;
}

// Stores all channels before looking up any signal. Returns -1 at the first channel whose signal
// is not found; the records are already replaced by then, so the caller must reset the recording.
int CTrend::ApplyChannelBlock(const tagTrendChannelBlock &block)
{
    const int n = int(block.channels.size());
    {
        std::lock_guard<std::mutex> records(g_OsciChannelLock);
        for (int i = 0; i < n; ++i)
            StoreFileChannel(g_OsciChannel[i], block.channels[size_t(i)], i);
    }
    {
        std::lock_guard<std::mutex> note(g_OsciNoteLock);
        SetFieldText(g_OsciNote, block.strRecordNote, 319);
    }
    m_fSpanSeconds = block.fSpanSeconds;
    for (int i = 0; i < n; ++i) {
        const tagOsciChannel &c = g_OsciChannel[i];
        if (!FindChannelSignal(c.nSignalId, c.nLinkKind, FieldText(c.szModel), FieldText(c.szVariant), c.nBitNo, i))
            return -1;
    }
    return 0;
}

int CTrend::ReadTrend(const QString &path, int segment, bool requireMagic)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    COsciFileReader reader(&file);
    tagHead head;
    if (!ReadHead(reader, &head) || (requireMagic && head.magic != COsciTrendFormat::MAGIC))
        return -1;
    tagTrendSegmentInfo info;
    if (COsciTrendFormat::ReadSegment(reader, segment, &info) != 0)
        return -1;

    // The segment's header and channel block have been parsed by now. A failure up to here leaves
    // the present recording alone; from here on it is gone.
    ResetRecording();
    g_bOsciHistoryBusy = 1;
    SetFieldText(g_OsciFilePath, path, 259);
    m_nFileHeadNumber = head.number;
    m_nSegmentCount = head.segments;
    ApplyFileTime(info.timeText, info.nPacketMs);
    m_nChannels = info.nChannels;
    g_OsciChannelCount = info.nChannels;
    {
        std::lock_guard<std::recursive_mutex> lock(m_Lock);
        // The samples go to ring places 0 to nSamples - 1, so 6400 samples make 6399 the newest.
        // An empty segment also gets 0 as newest, and only the fill count of 0 tells it from one
        // with a single sample.
        m_nFillCount = info.nSamples;
        m_nNewest = info.nSamples > 0 ? info.nSamples - 1 : 0;
    }
    // Runs left to right and stops at the first failure: samples are read only once every
    // channel's signal has been found. A failure leaves a reset recording, not half of the new
    // one.
    if (ApplyChannelBlock(info.block) != 0 || !reader.Seek(info.nSampleOffset)
        || !ReadSamples(reader, info.nChannels, info.nSamples)) {
        ResetRecording();
        return -1;
    }
    return 0;
}

// Loads channels, note and time settings but no samples. As in ReadTrend, everything is parsed
// before the reset, and a signal that is not found ends in a reset recording and -1.
int CTrend::ReadChannelSnapshot(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    COsciFileReader reader(&file);
    tagHead head;
    if (!ReadHead(reader, &head) || head.magic != COsciTrendFormat::SNAPSHOT_MAGIC)
        return -1;
    QByteArray timeText;
    int32_t packetMs = 0;
    tagTrendChannelBlock block;
    if (COsciTrendFormat::ReadSnapshot(reader, &timeText, &packetMs, &block) != 0)
        return -1;

    ResetRecording();
    ApplyFileTime(timeText, packetMs);
    const int n = int(block.channels.size());
    m_nChannels = n;
    g_OsciChannelCount = n;
    if (ApplyChannelBlock(block) != 0) {
        ResetRecording();
        return -1;
    }
    return 0;
}
