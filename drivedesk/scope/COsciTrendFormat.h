// The byte layouts of the trend files (".osc": a head line, segments, the
// end line) and of the channel-set snapshot ("OscChSave.ods"), apart from
// the channel tables: what a file holds is built from and parsed into plain
// records, so the parsers can be fed any bytes.
//
// A segment: segment number and end offset (int32, text region), the time
// line, the channel block, the raw sample blocks. The end offset is the
// offset of the first byte after the samples.
#pragma once

#include "COsciFileReader.h"
#include "COsciFileWriter.h"

#include <QByteArray>
#include <QIODevice>
#include <QString>

#include <cstdint>
#include <vector>

// One channel as a file describes it.
struct tagTrendFileChannel {
    QString strModel;
    QString strVariant;
    int32_t nDriveNo = 0;
    QString strDriveName;
    int32_t nLinkKind = 0;
    int32_t nSignalIndex = 0;
    int32_t nSignalId = 0;
    int32_t nPeakMin = 0;
    int32_t nPeakMax = 0;
    int32_t nRangeMin = 0;
    int32_t nRangeMax = 0;
    float fFactor = 0.0f;
    int32_t nRadix = 10;
    int32_t bInverted = 0;
    int32_t clrColor = 0;
    int32_t nPenWidth = 1;
    int32_t nPenStyle = 0;
    int32_t nBitNo = 0;
    QString strNote;
};

struct tagTrendChannelBlock {
    std::vector<tagTrendFileChannel> channels;
    float fSpanSeconds = 10.0f; // element 0 of the span arrays
    QString strRecordNote;
};

// The time line of a segment or snapshot.
struct tagTrendTime {
    int nMinute = 0;
    int nSecond = 0;
    int nMillisecond = 0;
    int32_t nPacketMs = 32;
};

// A segment found in a file: its place, time line and channels.
struct tagTrendSegmentInfo {
    int32_t nNumber = 0;
    qint64 nStart = 0;          // offset of the segment header
    qint64 nHeaderLength = 0;   // stored bytes of number and end offset
    qint64 nEndOffset = 0;
    qint64 nBodyOffset = 0;     // after the time line
    qint64 nSampleOffset = 0;
    QByteArray timeLine;        // as stored, without its CR LF
    QByteArray timeText;        // "m:s:ms:", the part before the first comma
    int32_t nPacketMs = 0;
    int32_t nChannels = 0;
    int32_t nSamples = 0;
    tagTrendChannelBlock block;
};

class COsciTrendFormat {
public:
    static constexpr const char *MAGIC = "VELKTRENDFILE20140623";
    static constexpr const char *SNAPSHOT_MAGIC = "VELKTRENDFILEONE20140623";
    static constexpr const char *END_LINE = "12345678";
    static constexpr int HEAD_NUMBER = 1000;
    static constexpr int HEAD_LINE_BYTES = 33;
    static constexpr int END_LINE_BYTES = 10;
    static constexpr int MAX_SEGMENTS = 9999; // the head line's count has four places
    static constexpr int MAX_CHANNELS = 20;
    static constexpr int MAX_SAMPLES = 1280000;
    static constexpr int NOTE_CHARS = 319;

    // "VELKTRENDFILE20140623,1000,   3" and CR LF: always 33 bytes.
    static QByteArray HeadLine(int segments);
    static QByteArray SnapshotHeadLine();
    static QByteArray EndLine();
    // The time line "m:s:ms:,packetMs,n,samples".
    static QByteArray SegmentTimeLine(const tagTrendTime &time, int channels, int samples);
    // The snapshot's "n,m:s:ms:,packetMs".
    static QByteArray SnapshotTimeLine(const tagTrendTime &time, int channels);
    // Lines A to H, the eighteen arrays and the note lines.
    static QByteArray ChannelBlock(const tagTrendChannelBlock &block);
    // A note line: "%04d," the text (LF as CR), padded with '1' to 319 characters.
    static QByteArray NoteLine(const QString &text);

    // Segment header (number, end offset) for a segment at start whose rest
    // (time line, channel block, samples) takes restBytes: the end offset
    // counts the header's own stored length. Where no stored length fits,
    // the end offset's one byte 0x0A goes without its 0x0D (which readers
    // take the same).
    static QByteArray SegmentHeader(int32_t number, qint64 start, qint64 restBytes);

    // The head line's fields: the magic, the head number and the count.
    static bool ParseHeadLine(const QByteArray &line, QByteArray *pMagic, int *pHeadNumber, int *pSegments);
    // Reads the head line at the reader's position and parses it; false
    // when there is none.
    static bool ReadHeadLine(COsciFileReader &reader, QByteArray *pMagic, int *pHeadNumber, int *pSegments);
    // The channel block of n channels; false when it is cut or malformed.
    static bool ReadChannelBlock(COsciFileReader &reader, int n, tagTrendChannelBlock *pBlock);
    // Reads the header of the segment at the reader's position.
    static bool ReadSegmentHeader(COsciFileReader &reader, tagTrendSegmentInfo *pInfo);
    // Walks to segment k of a trend file (head line already read) and reads
    // its header, time line and channel block, checking everything a reader
    // relies on; the reader stands at the samples. 0 or -1.
    static int ReadSegment(COsciFileReader &reader, int k, tagTrendSegmentInfo *pInfo);
    // The segment's time line: false when malformed or out of range.
    static bool ParseSegmentTimeLine(const QByteArray &line, tagTrendSegmentInfo *pInfo);
    // The snapshot after its head line: time line, block, end line. 0 or -1.
    static int ReadSnapshot(COsciFileReader &reader, QByteArray *pTimeText, int32_t *pPacketMs,
                            tagTrendChannelBlock *pBlock);

    // The leading decimal number of a field (sign allowed), 0 when none.
    static int32_t FieldNumber(const QByteArray &field);
};
