/*
 * Builds and parses the pieces of trend and snapshot files. A channel block is eight text lines,
 * eighteen binary arrays with one value per channel, then a note line per channel and one for the
 * record; ChannelBlock and ReadChannelBlock must keep the same order. SegmentHeader needs the
 * length of what follows it, so a segment's body is built first. For reading, ReadHeadLine comes
 * first and leaves the reader where ReadSegment or ReadSnapshot starts. ReadSegment then follows
 * the end offsets from header to header up to the segment asked for.
 */
#include "COsciTrendFormat.h"

#include "OsciGbk.h"

#include <QList>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>

namespace {

QByteArray Number(qint64 v)
{
    return QByteArray::number(v);
}

// Entry i of a line of comma-separated entries; the last entry serves the
// channels a short line leaves out.
QByteArray EntryAt(const QList<QByteArray> &entries, int i)
{
    if (entries.isEmpty())
        return QByteArray();
    // With the entries 5,7 and four channels, the channels get 5, 7, 7 and 7.
    return entries.at(std::min<qsizetype>(i, entries.size() - 1));
}

QByteArray JoinEntries(const std::vector<QByteArray> &entries)
{
    QByteArray line;
    for (size_t i = 0; i < entries.size(); ++i) {
        if (i)
            line.append(',');
        line.append(entries[i]);
    }
    return line;
}

// A name or note as one line in code page 936: its own line breaks become CR
// (a LF would end the line) and commas can not be told from separators,
// which the format accepts.
QByteArray NameText(const QString &text)
{
    QString t = text;
    t.replace(u'\n', u'\r');
    return ToGbk(t);
}

// The stored form of e with the 0x0A bytes of mask left unescaped.
QByteArray StoredWithout(uint32_t e, unsigned bareMask)
{
    // Bit b of the mask stands for byte b, lowest first. 0x0A0A with mask 2 gives 0D 0A 0A 00 00:
    // the first 0x0A is escaped, the second stays bare.
    QByteArray out;
    for (int b = 0; b < 4; ++b) {
        const char c = char(e >> (8 * b));
        if (c == '\n' && !(bareMask & (1u << b)))
            out.append('\r');
        out.append(c);
    }
    return out;
}

int CountNewlines(uint32_t e)
{
    int n = 0;
    for (int b = 0; b < 4; ++b)
        n += uint8_t(e >> (8 * b)) == 0x0A;
    return n;
}

// 0x0A bytes that follow a data byte 0x0D must be escaped, or the pair
// would read as one 0x0A.
unsigned MustEscape(uint32_t e)
{
    // 0x0A0D is stored as 0D 0A 00 00, so bit 1 is set here. Byte 0 has no earlier byte within e
    // to check.
    unsigned mask = 0;
    for (int b = 1; b < 4; ++b)
        if (uint8_t(e >> (8 * b)) == 0x0A && uint8_t(e >> (8 * (b - 1))) == 0x0D)
            mask |= 1u << b;
    return mask;
}

} // namespace

QByteArray COsciTrendFormat::HeadLine(int segments)
{
    // Padding keeps the line the same length for segment counts from 0 to 9999; FieldNumber skips
    // the blanks.
    return QByteArray(MAGIC) + ',' + Number(HEAD_NUMBER).rightJustified(4, ' ') + ','
           + Number(segments).rightJustified(4, ' ') + "\r\n";
}

QByteArray COsciTrendFormat::SnapshotHeadLine()
{
    return QByteArray(SNAPSHOT_MAGIC) + ',' + Number(HEAD_NUMBER).rightJustified(4, ' ') + "\r\n";
}

QByteArray COsciTrendFormat::EndLine()
{
    return QByteArray(END_LINE) + "\r\n";
}

QByteArray COsciTrendFormat::SegmentTimeLine(const tagTrendTime &t, int channels, int samples)
{
    // The colon after the milliseconds belongs to the time field, so the comma after it still
    // separates the packet time. ParseSegmentTimeLine expects this order of fields.
    return Number(t.nMinute) + ':' + Number(t.nSecond) + ':' + Number(t.nMillisecond) + ":," + Number(t.nPacketMs)
           + ',' + Number(channels) + ',' + Number(samples) + "\r\n";
}

QByteArray COsciTrendFormat::SnapshotTimeLine(const tagTrendTime &t, int channels)
{
    // Here the channel count comes first, unlike in the segment's line, and ReadSnapshot reads it
    // from field 0.
    return Number(channels) + ',' + Number(t.nMinute) + ':' + Number(t.nSecond) + ':' + Number(t.nMillisecond)
           + ":," + Number(t.nPacketMs) + "\r\n";
}

QByteArray COsciTrendFormat::NoteLine(const QString &text)
{
    QString t = text.left(NOTE_CHARS);
    t.replace(u'\n', u'\r');
    // The count lets the reader tell text from filler: "ok" becomes "0002,ok" followed by 1s up to
    // NOTE_CHARS characters. It counts characters before the conversion to code page 936, not
    // bytes.
    QString line = QString::number(t.size()).rightJustified(4, u'0') + u',' + t;
    if (t.size() < NOTE_CHARS)
        line += QString(NOTE_CHARS - t.size(), u'1');
    return ToGbk(line) + "\r\n";
}

QByteArray COsciTrendFormat::ChannelBlock(const tagTrendChannelBlock &block)
{
    const auto &ch = block.channels;
    COsciFileWriter w;
    // Writes one line with an entry per channel, in the order of block.channels.
    const auto textLine = [&](auto entryOf) {
        std::vector<QByteArray> entries;
        for (const tagTrendFileChannel &c : ch)
            entries.push_back(entryOf(c));
        w.Line(JoinEntries(entries));
    };
    textLine([](const tagTrendFileChannel &c) { return NameText(c.strModel + u'_' + c.strVariant); });
    textLine([](const tagTrendFileChannel &c) { return Number(c.nDriveNo); });
    textLine([](const tagTrendFileChannel &c) { return NameText(c.strDriveName); });
    textLine([](const tagTrendFileChannel &c) { return Number(c.nLinkKind); });
    textLine([](const tagTrendFileChannel &c) { return Number(c.nSignalIndex); });
    textLine([](const tagTrendFileChannel &c) { return Number(c.nSignalId); });
    textLine([](const tagTrendFileChannel &c) { return Number(c.nPeakMin); });
    textLine([](const tagTrendFileChannel &c) { return Number(c.nPeakMax); });

    // Writes one array: a 32-bit value per channel, with no separator between arrays.
    const auto ints = [&](auto valueOf) {
        for (const tagTrendFileChannel &c : ch)
            w.Int32(valueOf(c));
    };
    const auto bitNo = [](const tagTrendFileChannel &c) { return c.nBitNo; };
    // The first slot carries the span of the whole block; the other slots are filled with the
    // channels' factors.
    const auto spans = [&] {
        for (size_t i = 0; i < ch.size(); ++i)
            w.Float(i == 0 ? block.fSpanSeconds : ch[i].fFactor);
    };
    ints([](const tagTrendFileChannel &c) { return c.nRangeMin; });
    ints([](const tagTrendFileChannel &c) { return c.nRangeMax; });
    for (const tagTrendFileChannel &c : ch)
        w.Float(c.fFactor);
    // Any radix other than 16 is written as 10.
    ints([](const tagTrendFileChannel &c) { return c.nRadix == 16 ? 16 : 10; });
    ints([](const tagTrendFileChannel &c) { return c.bInverted; });
    ints([](const tagTrendFileChannel &c) { return c.clrColor; });
    ints([](const tagTrendFileChannel &c) { return c.nPenWidth; });
    ints([](const tagTrendFileChannel &c) { return c.nPenStyle; });
    for (int copy = 0; copy < 4; ++copy)
        ints(bitNo); // array 9 and its three reserved copies
    spans();
    spans();
    for (int copy = 0; copy < 4; ++copy)
        ints(bitNo);

    QByteArray out = w.Data();
    // Note lines are appended outside w because NoteLine already ends them with CR LF.
    for (const tagTrendFileChannel &c : ch)
        out.append(NoteLine(c.strNote));
    out.append(NoteLine(block.strRecordNote));
    return out;
}

QByteArray COsciTrendFormat::SegmentHeader(int32_t number, qint64 start, qint64 restBytes)
{
    const QByteArray stored = COsciFileWriter::StoredInt32(number);
    // restBytes must count the bytes as stored, escapes included, since the end offset is a
    // position in the file.
    const qint64 base = start + stored.size() + restBytes;
    // The end offset includes its own stored length, which grows by one for each 0x0A byte in it,
    // so k guesses the number of escapes. With base 2556, k = 0 gives 0x0A00, which has one such
    // byte and does not fit; k = 1 gives 0x0A01, also with one, and 2556 + 5 = 2561 agrees.
    for (int k = 0; k <= 4; ++k) {
        const uint32_t e = uint32_t(base + 4 + k);
        if (CountNewlines(e) == k)
            return stored + StoredWithout(e, 0);
    }
    // No fully escaped form fits its own value: leave as many 0x0A bytes
    // bare as the length needs, never one that follows a 0x0D.
    for (int k = 0; k <= 4; ++k) {
        // With base 6, k = 0 gives 10, whose 0x0A would need a fifth byte, and no larger k has
        // enough 0x0A bytes. Stored bare as 0A 00 00 00 it takes four bytes, and 6 + 4 = 10 holds.
        const uint32_t e = uint32_t(base + 4 + k);
        const unsigned must = MustEscape(e);
        const int total = CountNewlines(e);
        const int mandatory = std::popcount(must);
        // k escapes are possible only between the number that must be escaped and the number of
        // 0x0A bytes present.
        if (k < mandatory || k > total)
            continue;
        unsigned bare = 0;
        int toEscape = k - mandatory;
        // The optional escapes go to the lowest bytes first; the 0x0A bytes left over stay bare.
        for (int b = 0; b < 4; ++b) {
            if (uint8_t(e >> (8 * b)) != 0x0A || (must & (1u << b)))
                continue;
            if (toEscape > 0)
                --toEscape;
            else
                bare |= 1u << b;
        }
        return stored + StoredWithout(e, bare);
    }
    // Empty means that no form fits, which the caller has to test before writing.
    return QByteArray();
}

// Reads blanks, a sign and digits, and stops at the first other character: " 12x" gives 12, and a
// field without digits gives 0.
int32_t COsciTrendFormat::FieldNumber(const QByteArray &field)
{
    qsizetype i = 0;
    while (i < field.size() && (field[i] == ' ' || field[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < field.size() && (field[i] == '-' || field[i] == '+'))
        negative = field[i++] == '-';
    int64_t v = 0;
    // Capping at each digit keeps v from overflowing on long input. The cap is one above INT32_MAX
    // so that -2147483648 still comes out exactly.
    for (; i < field.size() && field[i] >= '0' && field[i] <= '9'; ++i)
        v = std::min<int64_t>(v * 10 + (field[i] - '0'), int64_t(INT32_MAX) + 1);
    v = negative ? -v : v;
    return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX));
}

// Accepts any line and sets absent numbers to 0, so the caller judges the magic and the counts.
// The segment count is the last field and needs at least three fields.
bool COsciTrendFormat::ParseHeadLine(const QByteArray &line, QByteArray *pMagic, int *pHeadNumber, int *pSegments)
{
    const QList<QByteArray> fields = line.split(',');
    *pMagic = fields.value(0);
    *pHeadNumber = fields.size() > 1 ? FieldNumber(fields[1]) : 0;
    *pSegments = fields.size() > 2 ? FieldNumber(fields.last()) : 0;
    return true;
}

bool COsciTrendFormat::ReadHeadLine(COsciFileReader &reader, QByteArray *pMagic, int *pHeadNumber, int *pSegments)
{
    QByteArray line;
    return reader.ReadLine(&line, 4096) && ParseHeadLine(line, pMagic, pHeadNumber, pSegments);
}

bool COsciTrendFormat::ReadChannelBlock(COsciFileReader &reader, int n, tagTrendChannelBlock *pBlock)
{
    if (n < 1 || n > MAX_CHANNELS)
        return false;
    // Channels are gathered here and moved to pBlock at the very end. The span is set before the
    // notes are read, so after false pBlock may hold a new span with its old channels.
    std::vector<tagTrendFileChannel> ch(static_cast<size_t>(n));
    QByteArray line;
    const auto textLine = [&](auto store) {
        if (!reader.ReadLine(&line))
            return false;
        const QList<QByteArray> entries = line.split(',');
        for (int i = 0; i < n; ++i)
            store(ch[size_t(i)], EntryAt(entries, i));
        return true;
    };
    bool ok = textLine([](tagTrendFileChannel &c, const QByteArray &e) {
        const QString text = FromGbk(e);
        // Cuts at the first underscore: "A_B_C" gives the model "A" and the variant "B_C". Without
        // one the whole text is the model.
        const qsizetype cut = text.indexOf(u'_');
        c.strModel = cut < 0 ? text : text.left(cut);
        c.strVariant = cut < 0 ? QString() : text.mid(cut + 1);
    });
    ok = ok && textLine([](tagTrendFileChannel &c, const QByteArray &e) { c.nDriveNo = FieldNumber(e); });
    ok = ok && textLine([](tagTrendFileChannel &c, const QByteArray &e) { c.strDriveName = FromGbk(e); });
    ok = ok && textLine([](tagTrendFileChannel &c, const QByteArray &e) { c.nLinkKind = FieldNumber(e); });
    ok = ok && textLine([](tagTrendFileChannel &c, const QByteArray &e) { c.nSignalIndex = FieldNumber(e); });
    ok = ok && textLine([](tagTrendFileChannel &c, const QByteArray &e) { c.nSignalId = FieldNumber(e); });
    ok = ok && textLine([](tagTrendFileChannel &c, const QByteArray &e) { c.nPeakMin = FieldNumber(e); });
    ok = ok && textLine([](tagTrendFileChannel &c, const QByteArray &e) { c.nPeakMax = FieldNumber(e); });
    if (!ok)
        return false;
    // A link kind other than 0 or 1 refuses the block before its binary part is read.
    for (const tagTrendFileChannel &c : ch)
        if (c.nLinkKind != 0 && c.nLinkKind != 1)
            return false;

    const auto ints = [&](auto store) {
        for (tagTrendFileChannel &c : ch) {
            int32_t v = 0;
            if (!reader.ReadInt32(&v))
                return false;
            store(c, v);
        }
        return true;
    };
    // Skipped arrays are still read value by value, because their stored length depends on how
    // many 0x0A bytes they hold.
    const auto skipInts = [&] { return ints([](tagTrendFileChannel &, int32_t) {}); };
    float span = 10.0f;
    ok = ints([](tagTrendFileChannel &c, int32_t v) { c.nRangeMin = v; });
    ok = ok && ints([](tagTrendFileChannel &c, int32_t v) { c.nRangeMax = v; });
    ok = ok && ints([](tagTrendFileChannel &c, int32_t v) { c.fFactor = std::bit_cast<float>(v); });
    ok = ok && ints([](tagTrendFileChannel &c, int32_t v) { c.nRadix = int16_t(v); });
    ok = ok && ints([](tagTrendFileChannel &c, int32_t v) { c.bInverted = v; });
    ok = ok && ints([](tagTrendFileChannel &c, int32_t v) { c.clrColor = v; });
    ok = ok && ints([](tagTrendFileChannel &c, int32_t v) { c.nPenWidth = v; });
    ok = ok && ints([](tagTrendFileChannel &c, int32_t v) { c.nPenStyle = v; });
    ok = ok && ints([](tagTrendFileChannel &c, int32_t v) { c.nBitNo = v; });
    // Arrays 10 to 12 repeat the bit numbers of array 9 and are passed over.
    for (int a = 10; ok && a <= 12; ++a)
        ok = skipInts();
    bool first = true;
    // Array 13 gives the span in its first value; the remaining values are read only to move on.
    ok = ok && ints([&](tagTrendFileChannel &, int32_t v) {
        if (first)
            span = std::bit_cast<float>(v);
        first = false;
    });
    for (int a = 14; ok && a <= 18; ++a)
        ok = skipInts();
    if (!ok)
        return false;
    // A span that is not a positive number would stall the time axis.
    pBlock->fSpanSeconds = std::isfinite(span) && span > 0.0f ? span : 10.0f;

    const auto noteLine = [&](QString *pText) {
        if (!reader.ReadLine(&line))
            return false;
        const qsizetype comma = line.indexOf(',');
        // A line without a comma counts as an empty note, not as an error.
        if (comma < 0) {
            pText->clear();
            return true;
        }
        // The text is decoded before it is cut, as the length counts characters and one character
        // may take two bytes.
        const int32_t length = std::clamp<int32_t>(FieldNumber(line.left(comma)), 0, NOTE_CHARS);
        *pText = FromGbk(line.mid(comma + 1)).left(length);
        return true;
    };
    for (tagTrendFileChannel &c : ch)
        if (!noteLine(&c.strNote))
            return false;
    if (!noteLine(&pBlock->strRecordNote))
        return false;
    pBlock->channels = std::move(ch);
    return true;
}

bool COsciTrendFormat::ReadSegmentHeader(COsciFileReader &reader, tagTrendSegmentInfo *pInfo)
{
    pInfo->nStart = reader.Pos();
    int32_t number = 0, end = 0;
    if (!reader.ReadInt32(&number))
        return false;
    // Two fields take 8 stored bytes, or up to 16 with every byte escaped, so the length is
    // measured rather than assumed.
    qint64 stored = reader.LastStoredLength();
    if (!reader.ReadInt32(&end))
        return false;
    stored += reader.LastStoredLength();
    pInfo->nNumber = number;
    // Going through uint32_t keeps offsets from 2 GiB up from turning negative.
    pInfo->nEndOffset = uint32_t(end);
    pInfo->nHeaderLength = stored;
    // The end lies past the header and inside the file.
    return pInfo->nEndOffset > pInfo->nStart + stored && pInfo->nEndOffset <= reader.Size();
}

bool COsciTrendFormat::ParseSegmentTimeLine(const QByteArray &line, tagTrendSegmentInfo *pInfo)
{
    const QList<QByteArray> fields = line.split(',');
    if (fields.size() < 4)
        return false;
    pInfo->timeText = fields[0];
    pInfo->nPacketMs = FieldNumber(fields[1]);
    pInfo->nChannels = FieldNumber(fields[2]);
    pInfo->nSamples = FieldNumber(fields[3]);
    // These limits hold before ReadSegment sizes the channel block and computes the sample bytes.
    return pInfo->nPacketMs >= 0 && pInfo->nChannels >= 1 && pInfo->nChannels <= MAX_CHANNELS
           && pInfo->nSamples >= 0 && pInfo->nSamples <= MAX_SAMPLES;
}

// Returns 0 on success and -1 otherwise, when *pInfo may be partly filled. The reader must stand
// at the header of segment 1, and k counts from 1.
int COsciTrendFormat::ReadSegment(COsciFileReader &reader, int k, tagTrendSegmentInfo *pInfo)
{
    if (k < 1 || k > MAX_SEGMENTS)
        return -1;
    // Each end offset is where the next header starts. ReadSegmentHeader demands an end past its
    // own header, so every jump goes forward, and the numbers must run 1, 2, 3 without a gap.
    for (int j = 1; j < k; ++j) {
        tagTrendSegmentInfo skip;
        if (!ReadSegmentHeader(reader, &skip) || skip.nNumber != j || !reader.Seek(skip.nEndOffset))
            return -1;
    }
    if (!ReadSegmentHeader(reader, pInfo) || pInfo->nNumber != k)
        return -1;
    if (!reader.ReadLine(&pInfo->timeLine, 256) || !ParseSegmentTimeLine(pInfo->timeLine, pInfo))
        return -1;
    pInfo->nBodyOffset = reader.Pos();
    if (!ReadChannelBlock(reader, pInfo->nChannels, &pInfo->block))
        return -1;
    pInfo->nSampleOffset = reader.Pos();
    // Widened before multiplying, so the product is formed in 64 bits. Bytes left between the
    // samples and the segment's end are accepted.
    const qint64 sampleBytes = qint64(pInfo->nChannels) * pInfo->nSamples * 4;
    if (pInfo->nSampleOffset + sampleBytes > pInfo->nEndOffset)
        return -1;
    return 0;
}

// Expects the reader just past the head line. Time text and packet time are set before the later
// checks, so they count only when 0 is returned.
int COsciTrendFormat::ReadSnapshot(COsciFileReader &reader, QByteArray *pTimeText, int32_t *pPacketMs,
                                   tagTrendChannelBlock *pBlock)
{
    QByteArray line;
    if (!reader.ReadLine(&line, 256))
        return -1;
    const QList<QByteArray> fields = line.split(',');
    if (fields.size() < 3)
        return -1;
    const int32_t n = FieldNumber(fields[0]);
    *pTimeText = fields[1];
    *pPacketMs = FieldNumber(fields[2]);
    if (n < 1 || n > MAX_CHANNELS || *pPacketMs < 0)
        return -1;
    if (!ReadChannelBlock(reader, n, pBlock))
        return -1;
    // The end line must follow the record note directly, which shows that the block was read to
    // its proper end.
    if (!reader.ReadLine(&line, 64) || line != END_LINE)
        return -1;
    return 0;
}
