// Trend files, the channel-set snapshot, auto-save files and the CSV
// export, checked byte by byte. The files are decoded here from their
// layout: a head line, segments (number and end offset as 32-bit values
// whose every 0x0A byte is stored as 0D 0A, the time line, the channel
// block, raw samples) and the end line.
#include "ScopeTestSupport.h"

#include "CTrend.h"
#include "COsciTrendFormat.h"
#include "LanguageText.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <bit>
#include <cstring>

using namespace stest;

namespace {

// The layout read independently of the program's reader.
class Decoder {
public:
    // Keeps its own copy of the bytes, so a temporary can be passed. Tests on trend files start at
    // 33, just past the head line.
    explicit Decoder(QByteArray bytes, qint64 pos = 0) : b(std::move(bytes)), pos(pos) {}
    // Returns the text up to the next CR LF and moves past it. Text lines are taken as stored,
    // without undoing escapes.
    QByteArray Line()
    {
        const qsizetype end = b.indexOf("\r\n", pos);
        EXPECT_GE(end, 0) << "no line end after offset " << pos;
        const QByteArray line = b.mid(pos, end - pos);
        pos = end + 2;
        return line;
    }
    // Undoes the escape: 0D 0A gives the single value 0A. A 0D followed by something else is a
    // value itself, so 0D 0D 0A gives 0D and then 0A.
    uint8_t Byte()
    {
        if (uint8_t(b[pos]) == 0x0D && pos + 1 < b.size() && b[pos + 1] == 0x0A)
            ++pos;
        return uint8_t(b[pos++]);
    }
    // Little-endian value from four decoded bytes, which may take up to eight bytes in the file.
    // That is why offsets after it have to be read from pos and not computed.
    int32_t Int()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(Byte()) << (8 * i);
        return int32_t(v);
    }
    // The file holds the bit pattern of the float, so the bits are reinterpreted and not
    // converted.
    float Float() { return std::bit_cast<float>(Int()); }
    // For samples, which carry no escapes: it takes exactly four bytes, and a 0D 0A among them
    // belongs to the value.
    int32_t RawInt()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(uint8_t(b[pos++])) << (8 * i);
        return int32_t(v);
    }
    QByteArray b;
    qint64 pos;
};

// One channel's share of a segment. The text fields stay as stored, so tests can compare exact
// bytes.
struct DecodedChannel {
    QByteArray model, driveNo, driveName, linkKind, signalIndex, signalId, peakMin, peakMax;
    // One element from each of the 18 arrays. The tests rely on 0 and 1 being the range limits, 2
    // the factor, 3 the scale, 5 the colour and 12 the span.
    int32_t arrays[18] = {};
    QByteArray note;
    std::vector<int32_t> samples;
};

// endOffset is the value stored in the header, counted from the start of the file. Tests compare
// it with the decoder's position after the samples.
struct DecodedSegment {
    int32_t number = 0, endOffset = 0;
    qint64 start = 0;
    QByteArray timeLine;
    std::vector<DecodedChannel> channels;
    QByteArray recordNote;
};

// One segment at the decoder's position, samples included.
DecodedSegment DecodeSegment(Decoder &d)
{
    DecodedSegment s;
    s.start = d.pos;
    // The reads below must keep the order of the layout, since each one starts where the last one
    // ended.
    s.number = d.Int();
    s.endOffset = d.Int();
    s.timeLine = d.Line();
    // For "7:8:9:,32,2,100" the fields are the start time, 32 ms per packet, 2 channels and 100
    // samples for each channel.
    const QList<QByteArray> time = s.timeLine.split(',');
    const int n = time.value(2).toInt();
    const int count = time.value(3).toInt();
    s.channels.resize(size_t(n));
    QByteArray *lines[8];
    // The layout goes by field, not by channel: each line holds one field with an entry for every
    // channel. The pointer table sends entry i of line l to the right member of channel i.
    for (int l = 0; l < 8; ++l) {
        const QList<QByteArray> entries = d.Line().split(',');
        EXPECT_EQ(entries.size(), n) << "line " << char('A' + l);
        for (int i = 0; i < n; ++i) {
            DecodedChannel &c = s.channels[size_t(i)];
            lines[0] = &c.model, lines[1] = &c.driveNo, lines[2] = &c.driveName, lines[3] = &c.linkKind;
            lines[4] = &c.signalIndex, lines[5] = &c.signalId, lines[6] = &c.peakMin, lines[7] = &c.peakMax;
            *lines[l] = entries.value(i);
        }
    }
    // The arrays are stored one after another, each with all channels in it, so the channel is the
    // inner loop.
    for (int a = 0; a < 18; ++a)
        for (int i = 0; i < n; ++i)
            s.channels[size_t(i)].arrays[a] = d.Int();
    for (int i = 0; i < n; ++i)
        s.channels[size_t(i)].note = d.Line();
    s.recordNote = d.Line();
    // The samples of one channel stand together, followed by those of the next; they are not
    // interleaved.
    for (int i = 0; i < n; ++i)
        for (int k = 0; k < count; ++k)
            s.channels[size_t(i)].samples.push_back(d.RawInt());
    return s;
}

// Fixture for the trend-file tests. Helpers set up channels and rings in the global tables, and
// the files written from them are decoded or read back.
class TrendFile : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mtest::SetUpModelEnvironment(); }
    void SetUp() override
    {
        ResetScope();
        ASSERT_TRUE(dir.isValid());
        // Messages are collected in a vector instead of being shown, so a test can count them.
        trend.m_ShowMessage = [this](const QString &t) { messages.push_back(t); };
    }
    void TearDown() override { ResetScope(); }

    QString Path(const char *name) const { return dir.filePath(QString::fromLatin1(name)); }

    // A word channel of the KQ6600 Ethernet table, row 3 (signal 4004).
    static void Channel(int k, int listRow, const QString &name = QStringLiteral("Drive 1\\Current"))
    {
        tagOsciChannel &c = g_OsciChannel[k];
        SetFieldText(c.szName, name);
        SetFieldText(c.szModel, QStringLiteral("KQ6600"));
        c.nLinkKind = 1;
        c.nSignalId = 4004;
        c.nSignalIndex = 3;
        c.nSignalType = 0;
        // Deliberately not the kind found in the model's row, so that reading a file back can show
        // where the kind comes from.
        c.nConvKind = 1;
        c.fFactor = 1.5f;
        c.nFullScale = 4096;
        c.nScale = 10;
        // Limits and peaks depend on k, so mixed-up channels show: record 2 has a range of -102 to
        // 4002 and peaks of 12 and 902.
        c.nRangeMax = 4000 + k;
        c.nRangeMin = -100 - k;
        c.nPeakMax = 900 + k;
        c.nPeakMin = 10 + k;
        c.nListRow = listRow;
        c.bInUse = 1;
        c.bVisible = 1;
        g_OsciChannelCount = g_OsciChannelCount + 1;
    }
    // count samples in every ring in use: value = seed + channel * 1000 + k.
    void Fill(int count, int seed = 0)
    {
        // Only rings whose channel is in use get samples, so Channel has to be called before Fill.
        for (int r = 0; r < OSCI_CHANNEL_COUNT; ++r)
            if (g_OsciChannel[r].bInUse)
                for (int k = 0; k < count; ++k)
                    g_OsciSample[r][k].store(seed + r * 1000 + k);
        // Fill count and newest index are set together under the lock. With no samples the newest
        // index stays at 0.
        std::lock_guard<std::recursive_mutex> lock(trend.m_Lock);
        trend.m_nFillCount = count;
        trend.m_nNewest = count > 0 ? count - 1 : 0;
    }
    // Writes samples 0 to last, both included. Rewrite 0 appends the segment or, for segment 1,
    // starts the file anew; 1 replaces a segment that is already there.
    int Write(const QString &path, int segment, int last, int rewrite = 0)
    {
        return trend.WriteTrendFile(0, path, segment, last, rewrite);
    }

    QTemporaryDir dir;
    CTrend trend;
    std::vector<QString> messages;
};

TEST_F(TrendFile, ANewFileHasItsHeadLineSegmentAndEndLineAsLaidOut)
{
    // Record 5 gets row 1 and record 2 gets row 0, so the order in the file can only come from the
    // list rows.
    Channel(5, 1, QStringLiteral("Drive 1\\Current"));
    Channel(2, 0, QStringLiteral("Drive 2\\Current"));
    g_OsciChannel[2].clrColor = 0x00112233;
    SetFieldText(g_OsciChannel[2].szNote, QStringLiteral("first\nsecond"));
    SetFieldText(g_OsciNote, QStringLiteral("recording"));
    trend.m_nPacketMs = 32;
    trend.m_fSpanSeconds = 2.5f;
    trend.m_StartTime.wMinute = 7;
    trend.m_StartTime.wSecond = 8;
    trend.m_StartTime.wMilliseconds = 9;
    Fill(100);
    const QString path = Path("one.osc");
    ASSERT_EQ(Write(path, 1, 99), 0);

    const QByteArray bytes = ReadFileBytes(path);
    // The segment count is right-aligned in four characters, which keeps the head line at 33 bytes
    // however many segments there are.
    EXPECT_EQ(bytes.left(33), QByteArray("VELKTRENDFILE20140623,1000,   1\r\n"));
    EXPECT_EQ(bytes.right(10), QByteArray("12345678\r\n"));
    Decoder d(bytes, 33);
    const DecodedSegment s = DecodeSegment(d);
    EXPECT_EQ(s.number, 1);
    // The end offset points just past the samples, where the ten-byte end line starts.
    EXPECT_EQ(s.endOffset, bytes.size() - 10);
    EXPECT_EQ(d.pos, s.endOffset);
    EXPECT_EQ(s.timeLine, QByteArray("7:8:9:,32,2,100"));
    ASSERT_EQ(s.channels.size(), 2u);
    // List order: record 2 (row 0) first.
    const DecodedChannel &c0 = s.channels[0], &c1 = s.channels[1];
    EXPECT_EQ(c0.model, QByteArray("KQ6600_"));
    EXPECT_EQ(c0.driveNo, QByteArray("0"));
    // The drive name is the part of the channel name before the backslash.
    EXPECT_EQ(c0.driveName, QByteArray("Drive 2"));
    EXPECT_EQ(c1.driveName, QByteArray("Drive 1"));
    EXPECT_EQ(c0.linkKind, QByteArray("1"));
    EXPECT_EQ(c0.signalIndex, QByteArray("3"));
    EXPECT_EQ(c0.signalId, QByteArray("4004"));
    EXPECT_EQ(c0.peakMin, QByteArray("12"));
    EXPECT_EQ(c0.peakMax, QByteArray("902"));
    EXPECT_EQ(c0.arrays[0], -102);
    EXPECT_EQ(c0.arrays[1], 4002);
    EXPECT_EQ(std::bit_cast<float>(c0.arrays[2]), 1.5f);
    EXPECT_EQ(c0.arrays[3], 10);
    EXPECT_EQ(c0.arrays[5], 0x00112233);
    EXPECT_EQ(c0.arrays[6], 1);
    EXPECT_EQ(std::bit_cast<float>(c0.arrays[12]), 2.5f) << "element 0 of the span array: the time axis";
    EXPECT_EQ(std::bit_cast<float>(c1.arrays[12]), 1.5f) << "the others copy the factor";
    EXPECT_EQ(c0.arrays[13], c0.arrays[12]);
    // Four digits of length, a comma and 319 characters of text and padding make 324.
    EXPECT_EQ(c0.note.size(), 324);
    // The length 12 counts the line break, which is stored as a lone CR so that it cannot end the
    // line. The padding character is '1', so only the length tells where the note stops.
    EXPECT_EQ(c0.note.left(18), QByteArray("0012,first\rsecond1"));
    EXPECT_EQ(c1.note, QByteArray("0000,") + QByteArray(319, '1'));
    EXPECT_EQ(s.recordNote.left(15), QByteArray("0009,recording1"));
    ASSERT_EQ(c0.samples.size(), 100u);
    // Sample k of ring r is r * 1000 + k, so the first channel in the list has the values of
    // record 2.
    EXPECT_EQ(c0.samples[0], 2000);
    EXPECT_EQ(c0.samples[99], 2099);
    EXPECT_EQ(c1.samples[99], 5099);
}

TEST_F(TrendFile, SegmentHeadersEscapeTheir0x0ABytesAndStayReadable)
{
    Channel(0, 0);
    Fill(10);
    const QString path = Path("ten.osc");
    // Ten segments are needed because number 10 is 0x0A, the first one that has to be escaped.
    for (int k = 1; k <= 10; ++k) {
        // The first sample carries the segment number, which shows later that the right segment
        // was read.
        g_OsciSample[0][0].store(k);
        ASSERT_EQ(Write(path, k, 9), 0) << k;
    }
    const QByteArray bytes = ReadFileBytes(path);
    EXPECT_EQ(bytes.left(33), QByteArray("VELKTRENDFILE20140623,1000,  10\r\n"));
    Decoder d(bytes, 33);
    for (int k = 1; k <= 10; ++k) {
        const qint64 start = d.pos;
        const DecodedSegment s = DecodeSegment(d);
        EXPECT_EQ(s.number, k);
        EXPECT_EQ(s.endOffset, d.pos);
        if (k == 10) {
            // The number 10 takes five bytes here instead of four, so this header is longer than
            // one without a 0A.
            EXPECT_EQ(bytes.mid(start, 5), QByteArray("\x0D\x0A\x00\x00\x00", 5));
        }
        EXPECT_EQ(s.channels[0].samples[0], k);
    }
    EXPECT_EQ(d.pos, bytes.size() - 10);
    for (int k : {1, 9, 10}) {
        ASSERT_EQ(trend.ReadTrendFile(path, k), 0) << k;
        EXPECT_EQ(OsciSampleAt(0, 0), k);
        EXPECT_EQ(trend.m_nSegmentCount, 10);
    }
}

TEST_F(TrendFile, EveryEndOffsetDecodesToWhereTheSegmentEnds)
{
    // Each start and length gives a header whose decoded end offset counts
    // the header's own stored bytes, whatever 0x0A bytes it holds.
    for (qint64 start : {qint64(33), qint64(0x0A00), qint64(0x0A0A00), qint64(0x0D0A00), qint64(0x0A0D0A00)}) {
        // 600 lengths take the low byte of the end offset through all its values more than twice,
        // with carries into the next byte.
        for (qint64 rest = 0; rest < 600; ++rest) {
            const QByteArray header = COsciTrendFormat::SegmentHeader(3, start, rest);
            ASSERT_FALSE(header.isEmpty());
            Decoder d(header + QByteArray("0"));
            EXPECT_EQ(d.Int(), 3);
            const int32_t end = d.Int();
            // An escape makes the header longer and so moves the very offset being stored. With
            // start 0x0A00 and rest 0, one escape gives nine stored bytes and an end of 0x0A09.
            ASSERT_EQ(qint64(uint32_t(end)), start + header.size() + rest) << start << " " << rest;
        }
    }
}

TEST_F(TrendFile, AppendChangesTheCountAndLeavesEarlierSegmentsAlone)
{
    Channel(0, 0);
    Fill(50, 1);
    const QString path = Path("three.osc");
    ASSERT_EQ(Write(path, 1, 49), 0);
    Fill(60, 2);
    ASSERT_EQ(Write(path, 2, 59), 0);
    // Kept to show afterwards which bytes the third write changed.
    const QByteArray two = ReadFileBytes(path);
    Fill(70, 3);
    ASSERT_EQ(Write(path, 3, 69), 0);
    const QByteArray three = ReadFileBytes(path);

    // Of the head line only byte 30, the last digit of the count, may differ.
    EXPECT_EQ(three.left(30), two.left(30));
    EXPECT_EQ(three.mid(31, 2), QByteArray("\r\n"));
    EXPECT_EQ(two.at(30), '2');
    EXPECT_EQ(three.at(30), '3');
    // Segment 3 starts where segment 2's end line stood.
    const qint64 oldEnd = two.size() - 10;
    EXPECT_EQ(three.mid(33, oldEnd - 33), two.mid(33, oldEnd - 33));
    Decoder d(three, oldEnd);
    EXPECT_EQ(DecodeSegment(d).number, 3);

    // Reading loads segment 2 into the global tables and rings, in place of the 70 samples of the
    // last Fill.
    ASSERT_EQ(trend.ReadTrendFile(path, 2), 0);
    EXPECT_EQ(FillCount(trend), 60);
    EXPECT_EQ(OsciSampleAt(0, 59), 2 + 59);
    // Appending to a file that does not hold k - 1 segments fails.
    Channel(0, 0);
    // The file holds three segments, so number 5 would leave a gap. The call fails and the bytes
    // stay as they were.
    EXPECT_EQ(Write(path, 5, 10), -1);
    EXPECT_EQ(ReadFileBytes(path), three);
}

TEST_F(TrendFile, RewriteInPlaceKeepsTheFileAndARewriteOfAnotherLengthKeepsTheRest)
{
    Channel(0, 0);
    Fill(40, 1);
    const QString path = Path("rw.osc");
    ASSERT_EQ(Write(path, 1, 39), 0);
    Fill(40, 2);
    ASSERT_EQ(Write(path, 2, 39), 0);
    Fill(40, 3);
    ASSERT_EQ(Write(path, 3, 39), 0);
    const qint64 size = ReadFileBytes(path).size();

    // A rewrite takes the whole segment from the tables and rings, so it is loaded first and then
    // only one field is changed.
    ASSERT_EQ(trend.ReadTrendFile(path, 2), 0);
    g_OsciChannel[0].clrColor = 0x00ABCDEF;
    ASSERT_EQ(Write(path, 2, FillCount(trend) - 1, 1), 0);
    EXPECT_EQ(ReadFileBytes(path).size(), size) << "same length: written in place";
    ASSERT_EQ(trend.ReadTrendFile(path, 2), 0);
    EXPECT_EQ(g_OsciChannel[0].clrColor, 0x00ABCDEFu);

    // A peak with more digits makes the block longer: the rest moves along.
    g_OsciChannel[0].nPeakMax = 123456789;
    // The peak grows from three digits to nine, so segment 3 moves up by six bytes and its stored
    // end offset has to move with it.
    ASSERT_EQ(Write(path, 2, FillCount(trend) - 1, 1), 0);
    EXPECT_EQ(trend.ValidateTrendFile(path), 1);
    ASSERT_EQ(trend.ReadTrendFile(path, 2), 0);
    EXPECT_EQ(g_OsciChannel[0].nPeakMax, 123456789);
    ASSERT_EQ(trend.ReadTrendFile(path, 3), 0);
    EXPECT_EQ(OsciSampleAt(0, 39), 3 + 39);
    const QByteArray bytes = ReadFileBytes(path);
    Decoder d(bytes, 33);
    // Walking all three segments checks each stored end offset against the real position,
    // including that of the segment that was moved.
    for (int k = 1; k <= 3; ++k) {
        const DecodedSegment s = DecodeSegment(d);
        EXPECT_EQ(s.number, k);
        EXPECT_EQ(s.endOffset, d.pos);
    }
}

TEST_F(TrendFile, RangesWrapRoundTheRingEnd)
{
    // A first index of -1 stands for the last place of the ring, so -1 to 63 is 1279999 followed
    // by 0 to 63, 65 samples in all.
    struct {
        int first, last;
        std::vector<int> positions; // first ones written, then the last one
        int count;
    } cases[] = {
        {1279000, 999, {1279000, 1279999, 0, 999}, 2000},
        {-1, 63, {1279999, 0, 63}, 65},
        {5, 5, {5}, 1},
    };
    Channel(0, 0);
    // Each sample holds its own ring position, so the decoded values show directly where they were
    // read.
    for (int i = 0; i < OSCI_RING_LENGTH; ++i)
        g_OsciSample[0][i].store(i);
    {
        std::lock_guard<std::recursive_mutex> lock(trend.m_Lock);
        trend.m_nFillCount = OSCI_RING_LENGTH;
    }
    for (const auto &c : cases) {
        SCOPED_TRACE(c.first);
        const QString path = Path("wrap.osc");
        // Segment 1 without rewrite starts the file again, so each round can use the same path.
        ASSERT_EQ(trend.WriteTrendFile(c.first, path, 1, c.last, 0), 0);
        Decoder d(ReadFileBytes(path), 33);
        const DecodedSegment s = DecodeSegment(d);
        const std::vector<int32_t> &samples = s.channels[0].samples;
        ASSERT_EQ(int(samples.size()), c.count);
        EXPECT_EQ(samples.front(), c.positions.front());
        EXPECT_EQ(samples.back(), c.positions.back());
        if (c.count == 2000) {
            // 1279000 + 999 is the last place of the ring, so the next sample must come from place
            // 0.
            EXPECT_EQ(samples[999], 1279999);
            EXPECT_EQ(samples[1000], 0);
        }
    }
}

TEST_F(TrendFile, BinaryValuesWith0x0AAnd0x1AAreEscapedAndReadBackUnchanged)
{
    Channel(0, 0);
    g_OsciChannel[0].clrColor = 0x000A0A0A;
    // 0x1A ends a file for Windows text-mode reading, so a reader working in that mode would stop
    // here.
    g_OsciChannel[0].nRangeMax = 0x1A1A;
    // Stored low byte first this is 0D 0A 00 00, which looks like an escaped 0A. The extra 0D in
    // front of the 0A keeps the two apart.
    g_OsciChannel[0].nRangeMin = 0x0A0D;
    Fill(3);
    const QString path = Path("esc.osc");
    ASSERT_EQ(Write(path, 1, 2), 0);
    const QByteArray bytes = ReadFileBytes(path);
    EXPECT_TRUE(bytes.contains(QByteArray("\x0D\x0A\x0D\x0A\x0D\x0A\x00", 7)));
    EXPECT_TRUE(bytes.contains(QByteArray("\x0D\x0D\x0A\x00\x00", 5)));
    ASSERT_EQ(trend.ReadTrendFile(path, 1), 0);
    EXPECT_EQ(g_OsciChannel[0].clrColor, 0x000A0A0Au);
    EXPECT_EQ(g_OsciChannel[0].nRangeMax, 0x1A1A);
    EXPECT_EQ(g_OsciChannel[0].nRangeMin, 0x0A0D);
}

TEST_F(TrendFile, NotesAndNamesAreCodePage936AndPaddedTo324Characters)
{
    Channel(0, 0, QStringLiteral("变频器\\Current"));
    // A note of 319 characters fills the field completely and leaves no room for padding.
    SetFieldText(g_OsciChannel[0].szNote, QString(319, u'x'));
    SetFieldText(g_OsciNote, QStringLiteral("电流"));
    Fill(1);
    const QString path = Path("gbk.osc");
    ASSERT_EQ(Write(path, 1, 0), 0);
    Decoder d(ReadFileBytes(path), 33);
    const DecodedSegment s = DecodeSegment(d);
    EXPECT_EQ(s.channels[0].driveName, QByteArray("\xB1\xE4\xC6\xB5\xC6\xF7"));
    EXPECT_EQ(s.channels[0].note, QByteArray("0319,") + QByteArray(319, 'x'));
    // The length and the padding count characters, not bytes: two characters of two bytes each are
    // followed by 317 ones, so the line is 326 bytes long.
    EXPECT_EQ(s.recordNote, QByteArray("0002,\xB5\xE7\xC1\xF7") + QByteArray(317, '1'));
    ASSERT_EQ(trend.ReadTrendFile(path, 1), 0);
    EXPECT_EQ(FieldText(g_OsciNote), QStringLiteral("电流"));
    EXPECT_TRUE(FieldText(g_OsciChannel[0].szName).startsWith(QStringLiteral("变频器\\")));
    EXPECT_EQ(FieldText(g_OsciChannel[0].szNote), QString(319, u'x'));
}

TEST_F(TrendFile, ReadingRestoresTheChannelsSamplesAndTime)
{
    Channel(0, 0);
    g_OsciChannel[0].bInverted = 1;
    g_OsciChannel[0].nPenWidth = 3;
    trend.m_nPacketMs = 32;
    trend.m_StartTime.wMinute = 59;
    trend.m_StartTime.wSecond = 1;
    trend.m_StartTime.wMilliseconds = 999;
    trend.m_fSpanSeconds = 4.0f;
    Fill(256);
    const QString path = Path("read.osc");
    ASSERT_EQ(Write(path, 1, 255), 0);
    // Clears the tables, and the next line changes the span, so the values checked below can only
    // come from the file.
    ResetScope();
    trend.m_fSpanSeconds = 10.0f;
    ASSERT_EQ(trend.ReadTrendFile(path, 1), 0);
    EXPECT_EQ(g_OsciChannelCount, 1);
    const tagOsciChannel &c = g_OsciChannel[0];
    EXPECT_EQ(c.bInUse, 1);
    EXPECT_EQ(c.nDriveNo, 0);
    EXPECT_EQ(c.bInverted, 1);
    EXPECT_EQ(c.nPenWidth, 3);
    EXPECT_EQ(c.nConvKind, 2) << "kind, scale and unit come from the model's row";
    EXPECT_EQ(FieldText(c.szUnit), QStringLiteral("A"));
    EXPECT_EQ(c.fFactor, 1.5f);
    EXPECT_EQ(trend.m_fSpanSeconds, 4.0f);
    EXPECT_EQ(trend.m_StartTime.wMinute, 59);
    EXPECT_EQ(trend.m_StartTime.wMilliseconds, 999);
    EXPECT_EQ(FillCount(trend), 256);
    EXPECT_EQ(NewestIndex(trend), 255);
    EXPECT_EQ(OsciSampleAt(0, 255), 255);
    // The place just after the 256 samples must read as empty, so no old value shows up behind the
    // recording.
    EXPECT_EQ(OsciSampleAt(0, 256), OSCI_EMPTY_SAMPLE);
    EXPECT_EQ(FieldText(g_OsciFilePath), path);
}

TEST_F(TrendFile, AFileWrittenDuringACaptureIsStampedWithItsFirstSample)
{
    // The file's stamp has minutes, seconds and milliseconds but no hour, so all times in this
    // test are compared within one hour.
    const auto msInHour = [](const SYSTEMTIME &t) {
        return (int64_t(t.wMinute) * 60 + t.wSecond) * 1000 + t.wMilliseconds;
    };
    const auto stampOf = [this](const QString &path) {
        Decoder d(ReadFileBytes(path), 33);
        const QList<QByteArray> f = DecodeSegment(d).timeLine.split(',').value(0).split(':');
        return (int64_t(f.value(0).toInt()) * 60 + f.value(1).toInt()) * 1000 + f.value(2).toInt();
    };
    // The remainder of a negative number is negative in C++, so an hour is added before the second
    // remainder: -1000 becomes 3599000.
    const auto inHour = [](int64_t ms) { return ((ms % 3600000) + 3600000) % 3600000; };
    Channel(0, 0);
    trend.m_nPacketMs = 32;
    trend.m_bLive = 1;
    // A run that began 2 min 14 s ago, 100 packets in the rings.
    const int64_t began = inHour(msInHour(GetOsciLocalTime()) - 134000);
    trend.m_StartTime.wMinute = uint16_t(began / 60000);
    trend.m_StartTime.wSecond = uint16_t(began % 60000 / 1000);
    trend.m_StartTime.wMilliseconds = uint16_t(began % 1000);
    // 100 packets of 64 samples. They cover only 3.2 s of the 134 s, so a stamp worked out from
    // the current time would not match the start time.
    Fill(6400);
    const QString all = Path("live.osc"), part = Path("part.osc");
    ASSERT_EQ(Write(all, 1, 6399), 0);
    EXPECT_EQ(stampOf(all), began);
    // From sample 640 on: 640 half milliseconds later.
    ASSERT_EQ(trend.WriteTrendFile(640, part, 1, 6399, 0), 0);
    // 64 samples in 32 ms are half a millisecond each, so 640 samples come to 320 ms.
    EXPECT_EQ(stampOf(part), inHour(began + 320));

    // Rings that ran round: the oldest sample is a full ring's time before now.
    {
        std::lock_guard<std::recursive_mutex> lock(trend.m_Lock);
        trend.m_nFillCount = OSCI_RING_LENGTH;
        // With the ring full and the newest sample at 99, the oldest one stands at 100, where the
        // range written below begins.
        trend.m_nNewest = 99;
    }
    const QString wrapped = Path("wrapped.osc");
    const int64_t before = msInHour(GetOsciLocalTime());
    ASSERT_EQ(trend.WriteTrendFile(100, wrapped, 1, 99, 0), 0);
    const int64_t after = msInHour(GetOsciLocalTime());
    // A full ring is 1,280,000 half milliseconds, or 640,000 ms. The write falls between the two
    // clock readings, so the stamp may lie past this start by at most their difference; an earlier
    // stamp wraps to nearly an hour and fails.
    const int64_t fromBefore = inHour(stampOf(wrapped) - (before - 640000));
    EXPECT_LE(fromBefore, inHour(after - before)) << "stamped " << stampOf(wrapped);

    // After the run the start time is the rings' own.
    trend.m_bLive = 0;
    {
        std::lock_guard<std::recursive_mutex> lock(trend.m_Lock);
        trend.m_nFillCount = 6400;
        trend.m_nNewest = 6399;
    }
    ASSERT_EQ(Write(all, 1, 6399), 0);
    EXPECT_EQ(stampOf(all), began);
}

TEST_F(TrendFile, AnEmptyCaptureIsSavedAsNoSamples)
{
    Channel(0, 0);
    const QString path = Path("empty.osc");
    // With a first index of 0, a last index of -1 means no samples; it does not wrap to the end of
    // the ring.
    ASSERT_EQ(Write(path, 1, -1), 0);
    Decoder d(ReadFileBytes(path), 33);
    const DecodedSegment s = DecodeSegment(d);
    EXPECT_TRUE(s.timeLine.endsWith(",1,0"));
    EXPECT_TRUE(s.channels[0].samples.empty());
    ASSERT_EQ(trend.ReadTrendFile(path, 1), 0);
    EXPECT_EQ(FillCount(trend), 0);
}

TEST_F(TrendFile, ValidationGivesItsCodeForEachFault)
{
    Channel(0, 0);
    Fill(4);
    const QString good = Path("good.osc");
    ASSERT_EQ(Write(good, 1, 3), 0);
    const QByteArray bytes = ReadFileBytes(good);
    QByteArray otherMagic = bytes;
    otherMagic.replace(0, 4, "XELK");
    QByteArray badEnd = bytes;
    // The third byte from the end is the last digit of the end line, in front of its CR LF.
    badEnd[badEnd.size() - 3] = '9';
    struct {
        const char *name;
        QByteArray content;
        int code;
    } cases[] = {
        {"missing.osc", QByteArray(), -100},
        {"nohead.osc", QByteArray(""), -101},
        {"magic.osc", otherMagic, -102},
        {"short.osc", QByteArray("VELKTRENDFILE20140623,1000,   1\n"), -104},
        {"end.osc", badEnd, -104},
        {"good.osc", bytes, 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(c.name);
        // The case for -100 needs the file to be absent, so nothing is written for it.
        if (c.code != -100)
            WriteFileBytes(path, c.content);
        EXPECT_EQ(trend.ValidateTrendFile(path), c.code);
        if (c.code != 1) {
            // Reading a whole file runs into the same checks first and passes their code on.
            EXPECT_EQ(trend.ReadTrendFile(path, 1), c.code);
        }
    }
    // The magic aside, a segment can still be read by the forced reader.
    ASSERT_EQ(trend.ReadTrendSegment(Path("magic.osc"), 1), 0);
}

// A file broken here must be refused with the tables as they were.
class TrendFileDamage : public TrendFile {
protected:
    void SetUp() override
    {
        // The base set-up comes first because it resets the tables that the lines below fill.
        TrendFile::SetUp();
        Channel(0, 0);
        Channel(1, 1);
        Fill(64);
        ASSERT_EQ(Write(Path("base.osc"), 1, 63), 0);
        good = ReadFileBytes(Path("base.osc"));
        // What is shown before the damaged file is opened.
        ResetScope();
        // Record 3 is not used by the damaged file, which has records 0 and 1, so what was shown
        // and what was loaded cannot be confused.
        Channel(3, 0, QStringLiteral("Shown\\Current"));
        Fill(5, 77);
    }
    // Looks both ways: the channel shown before is still there with its samples, and record 0 has
    // not been taken from the file.
    void ExpectUnchanged()
    {
        EXPECT_EQ(g_OsciChannelCount, 1);
        EXPECT_EQ(g_OsciChannel[3].bInUse, 1);
        EXPECT_EQ(g_OsciChannel[0].bInUse, 0);
        EXPECT_EQ(OsciSampleAt(3, 4), 77 + 3000 + 4);
        EXPECT_EQ(FillCount(trend), 5);
    }
    // The text of a field of segment 1's time line replaced.
    QByteArray WithTimeLine(const QByteArray &timeLine)
    {
        // The two header values vary in length because of escapes, so they are decoded to find
        // where the time line begins.
        Decoder d(good, 33);
        d.Int();
        d.Int();
        const qint64 at = d.pos;
        const QByteArray old = d.Line();
        QByteArray out = good;
        out.replace(at, old.size(), timeLine);
        return out;
    }
    QByteArray good;
};

TEST_F(TrendFileDamage, CutFilesAreRefused)
{
    for (qsizetype cut = 34; cut < good.size() - 10; cut += 37) {
        // The end line is put back after the cut, so the fault lies in the shortened segment and
        // not in a missing file end.
        QByteArray bytes = good.left(cut) + QByteArray("12345678\r\n");
        const QString path = Path("cut.osc");
        WriteFileBytes(path, bytes);
        ASSERT_NE(trend.ReadTrendFile(path, 1), 0) << cut;
        ExpectUnchanged();
    }
}

TEST_F(TrendFileDamage, HeadersAndCountsOutsideTheirBoundsAreRefused)
{
    QByteArray wrongNumber = good;
    // Byte 33 is the low byte of the segment number, so the first segment now says it is number 2.
    wrongNumber[33] = 2;
    QByteArray linkKind2 = good;
    {
        Decoder d(good, 33);
        d.Int();
        d.Int();
        d.Line();
        for (int l = 0; l < 3; ++l)
            d.Line();
        // Three lines on from the time line comes the link kind of both channels. The new text is
        // as long as the old, so only the value is wrong.
        linkKind2.replace(d.pos, 3, "2,1");
    }
    // The time lines try 0 and 21 channels, a negative packet duration, one sample more than the
    // ring holds, one more than the file holds, and a missing field.
    const QByteArray cases[] = {
        wrongNumber,
        linkKind2,
        WithTimeLine("0:0:0:,32,0,64"),
        WithTimeLine("0:0:0:,32,21,64"),
        WithTimeLine("0:0:0:,-1,2,64"),
        WithTimeLine("0:0:0:,32,2,1280001"),
        WithTimeLine("0:0:0:,32,2,65"),     // more samples than the segment holds
        WithTimeLine("0:0:0:,32,2"),
    };
    int i = 0;
    for (const QByteArray &bytes : cases) {
        SCOPED_TRACE(i++);
        const QString path = Path("bad.osc");
        WriteFileBytes(path, bytes);
        // The head and end lines are whole, so the result is the general -1 and not one of the
        // validation codes.
        EXPECT_EQ(trend.ReadTrendFile(path, 1), -1);
        ExpectUnchanged();
    }
    // Segment 2 of a one-segment file, and a segment number 0.
    WriteFileBytes(Path("good.osc"), good);
    EXPECT_EQ(trend.ReadTrendFile(Path("good.osc"), 2), -1);
    EXPECT_EQ(trend.ReadTrendFile(Path("good.osc"), 0), -1);
    ExpectUnchanged();
}

TEST_F(TrendFileDamage, APacketDurationOf0IsReadAs32)
{
    const QString path = Path("zero.osc");
    // A duration of 0 is replaced on reading, unlike the -1 above, which makes the file
    // unreadable.
    WriteFileBytes(path, WithTimeLine("1:2:3:,0,2,64"));
    ASSERT_EQ(trend.ReadTrendFile(path, 1), 0);
    EXPECT_EQ(trend.m_nPacketMs, 32);
}

TEST_F(TrendFile, TheSnapshotKeepsTheChannelSetWithoutSamples)
{
    Channel(0, 0);
    Channel(1, 1);
    g_OsciChannel[1].clrColor = 0x0000FF00;
    trend.m_fSpanSeconds = 3.0f;
    trend.m_nPacketMs = 32;
    Fill(10);
    const QString path = Path("OscChSave.ods");
    ASSERT_EQ(trend.WriteChannelSnapshot(path), 0);
    const QByteArray bytes = ReadFileBytes(path);
    Decoder d(bytes);
    EXPECT_EQ(d.Line(), QByteArray("VELKTRENDFILEONE20140623,1000"));
    // The fields stand in another order than in a segment: the channel count comes first and the
    // packet duration third.
    const QList<QByteArray> time = d.Line().split(',');
    EXPECT_EQ(time.value(0), QByteArray("2"));
    EXPECT_EQ(time.value(2), QByteArray("32"));
    for (int l = 0; l < 8; ++l)
        d.Line();
    int32_t arrays[18][2];
    for (auto &a : arrays)
        for (int32_t &v : a)
            v = d.Int();
    EXPECT_EQ(arrays[5][1], 0x0000FF00);
    // The span of 3.0 set above is not what is stored; element 0 of this array holds 10.0 in a
    // snapshot.
    EXPECT_EQ(std::bit_cast<float>(arrays[12][0]), 10.0f);
    // Two channel notes and the note of the recording.
    for (int l = 0; l < 3; ++l)
        EXPECT_EQ(d.Line().size(), 324);
    EXPECT_EQ(d.Line(), QByteArray("12345678"));
    // Nothing follows the end line, so the ten samples in each ring were left out.
    EXPECT_EQ(d.pos, bytes.size());

    ResetScope();
    ASSERT_EQ(trend.ReadChannelSnapshot(path), 0);
    EXPECT_EQ(g_OsciChannelCount, 2);
    EXPECT_EQ(g_OsciChannel[1].clrColor, 0x0000FF00u);
    EXPECT_TRUE(RingIsEmpty(0));

    // Without its end line, or with no channels, nothing is taken.
    ResetScope();
    // Cuts off exactly the ten bytes of the end line.
    WriteFileBytes(path, bytes.left(bytes.size() - 10));
    EXPECT_EQ(trend.ReadChannelSnapshot(path), -1);
    EXPECT_EQ(g_OsciChannelCount, 0);
    QByteArray none = bytes;
    // The first character after the head line is the channel count, turned here from 2 into 0.
    none[d.b.indexOf("\r\n") + 2] = '0';
    WriteFileBytes(path, none);
    EXPECT_EQ(trend.ReadChannelSnapshot(path), -1);
    EXPECT_EQ(g_OsciChannel[0].bInUse, 0);
}

TEST_F(TrendFile, ASignalTheModelDoesNotCarryResetsTheRecording)
{
    Channel(0, 0);
    // The file itself is well formed; only when it is read is the signal looked up in the model
    // and not found.
    g_OsciChannel[0].nSignalId = 3999;
    Fill(2);
    const QString path = Path("nosignal.osc");
    ASSERT_EQ(Write(path, 1, 1), 0);
    EXPECT_EQ(trend.ReadTrendFile(path, 1), -1);
    // Unlike a damaged file, which leaves the tables alone, this one ends with no channels in use
    // and one message to the user.
    EXPECT_EQ(g_OsciChannelCount, 0);
    ASSERT_EQ(messages.size(), 1u);
}

} // namespace
