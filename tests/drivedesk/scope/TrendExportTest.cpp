// The CSV export and the auto-save files: the CSV text is built here from
// the samples; auto-save files are decoded from the trend-file layout.
#include "ScopeTestSupport.h"

#include "CTrend.h"
#include "LanguageText.h"
#include "OsciValue.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QRegularExpression>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

using namespace stest;

namespace {

// Fixture for tests that fill the global channel table and sample rings by hand and then export
// them. Those globals outlive a test, so they are reset both before and after each one.
class TrendExport : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mtest::SetUpModelEnvironment(); }
    void SetUp() override
    {
        ResetScope();
        // A fatal failure in SetUp makes the framework skip the test body, so no test runs without
        // a usable folder.
        ASSERT_TRUE(dir.isValid());
    }
    void TearDown() override
    {
        ResetScope();
        // The folder name is read elsewhere under this mutex, so the clearing takes it too.
        // Cleared here, it cannot lead a later test to write into a directory that is gone.
        std::lock_guard<std::mutex> lock(g_OsciAutoSaveLock);
        g_OsciAutoSaveFolder.clear();
    }

    // Fills record k and counts it as in use. Call it once per k after a reset, because the count
    // goes up on each call even if the record is already taken.
    static void Word(int k, int listRow, int16_t scale, int kind = 0)
    {
        tagOsciChannel &c = g_OsciChannel[k];
        SetFieldText(c.szName, QStringLiteral("Drive %1\\Signal").arg(k));
        SetFieldText(c.szModel, QStringLiteral("KQ6600"));
        c.nLinkKind = 1;
        c.nSignalId = 4004;
        // The index differs per record, so title lines can be told apart: record 0 gives "3Drive
        // 0\Signal", record 4 gives "7Drive 4\Signal".
        c.nSignalIndex = 3 + k;
        c.nSignalType = 0;
        c.nScale = scale;
        c.nConvKind = kind;
        c.nListRow = listRow;
        c.bInUse = 1;
        g_OsciChannelCount = g_OsciChannelCount + 1;
    }
    // Tests store samples straight into the rings, which leaves the fill count behind. This sets
    // it so that the exported range counts as recorded.
    void SetFill(int fill)
    {
        std::lock_guard<std::recursive_mutex> lock(trend.m_Lock);
        trend.m_nFillCount = fill;
    }
    // The title line and the value lines of one channel, as the layout says.
    static QByteArray ChannelText(int k, const std::vector<QByteArray> &values)
    {
        const tagOsciChannel &c = g_OsciChannel[k];
        QByteArray text = (GetLangText(QStringLiteral("IDS_CTrend_str5")) + QString::number(c.nSignalIndex)
                           + FieldText(c.szName))
                              .toUtf8()
                          + '\n';
        // Each round of the outer loop makes one line of up to 256 values: 300 values give lines
        // of 256 and 44, while 512 give two full lines and no empty third one.
        for (size_t i = 0; i < values.size(); i += 256) {
            for (size_t j = i; j < std::min(values.size(), i + 256); ++j)
                text += (j > i ? "," : "") + values[j];
            text += '\n';
        }
        return text;
    }

    // Declared before trend, so it is destroyed after it: the CTrend is gone before its folder is
    // removed.
    QTemporaryDir dir;
    CTrend trend;
};

TEST_F(TrendExport, CsvValuesGoInLinesOf256UnderATitleLine)
{
    // The counts cover a part-filled second line, two exactly full lines, a second line with a
    // single value, and a lone value.
    for (int count : {300, 512, 257, 1}) {
        SCOPED_TRACE(count);
        // Without this reset the second round would count two channels, since Word adds one each
        // time.
        ResetScope();
        Word(0, 0, 1);
        std::vector<QByteArray> values;
        for (int i = 0; i < count; ++i) {
            // The value grows with the position, so a sample that is skipped, doubled or shifted
            // changes the text.
            g_OsciSample[0][i].store(i * 7);
            values.push_back(QByteArray::number(i * 7));
        }
        SetFill(count);
        const QString path = dir.filePath(QStringLiteral("lines.csv"));
        // Both ends of the range are included, hence count - 1 for the last index.
        ASSERT_EQ(trend.ExportCsv(path, 1, 0, count - 1, 0), 0);
        // The three leading bytes are the UTF-8 byte order mark, which stands once at the start of
        // the file and not per channel.
        EXPECT_EQ(ReadFileBytes(path), QByteArray("\xEF\xBB\xBF") + ChannelText(0, values));
    }
}

TEST_F(TrendExport, CsvUsesTheChartsConversionAndLeavesMissingSamplesEmpty)
{
    // Record 1 gets list row 0 and record 0 gets row 1, so the expected text shows that channels
    // are written in list order, not record order. With the negative scale, 65535 is taken as the
    // signed word -1 and gives -0.01.
    Word(1, 0, -100);                 // signed, two decimals
    Word(0, 1, 10);                   // unsigned, one decimal
    // For 65535 this gives 2 x 65535 / 4096 = 31.9995, written as 32.00 because a nominal of 100
    // asks for two decimals.
    Word(2, 2, 1, 1);                 // kind 1: factor x v / 4096, decimals of the nominal
    g_OsciChannel[2].fFactor = 2.0f;
    g_OsciChannel[2].nFullScale = 4096;
    g_OsciChannel[2].nNominal = 100;
    const int32_t raw[] = {65535, 1234, OSCI_EMPTY_SAMPLE, 2048};
    // A range that wraps: 1,279,998 .. 1.
    for (int r = 0; r < 3; ++r) {
        g_OsciSample[r][1279998].store(raw[0]);
        g_OsciSample[r][1279999].store(raw[1]);
        g_OsciSample[r][0].store(raw[2]);
        g_OsciSample[r][1].store(raw[3]);
    }
    // The range touches both ends of the ring, so the whole ring has to count as filled.
    SetFill(OSCI_RING_LENGTH);
    const QString path = dir.filePath(QStringLiteral("conv.csv"));
    ASSERT_EQ(trend.ExportCsv(path, 1, 1279998, 1, 0), 0);
    const QByteArray expected = QByteArray("\xEF\xBB\xBF") + ChannelText(1, {"-0.01", "12.34", "", "20.48"})
                                + ChannelText(0, {"6553.5", "123.4", "", "204.8"})
                                + ChannelText(2, {"32.00", "0.60", "", "1.00"});
    EXPECT_EQ(ReadFileBytes(path), expected);
}

TEST_F(TrendExport, CsvBytesOfEdgeValuesAreExact)
{
    Word(0, 0, 1);                    // integers
    // Only the low 16 bits count here: 32768 becomes -32768 and gives -3.2768, and 2147483647 ends
    // in 0xFFFF, so it gives -0.0001.
    Word(1, 1, -10000);               // signed, four decimals
    // 2147483647 becomes 2147483648 as a float, and the quotient is rounded to a float again,
    // which near 21 million can only hold even numbers: the text is 21474836.00, not 21474836.47.
    Word(2, 2, 100);                  // unsigned, two decimals; past 2^23 by float
    Word(3, 3, 1, 1);                 // kind 1: 1.5 x v / 4096, four decimals
    g_OsciChannel[3].fFactor = 1.5f;
    g_OsciChannel[3].nFullScale = 4096;
    g_OsciChannel[3].nNominal = 10000;
    // The fields stay empty but their commas remain, so eight samples give seven commas.
    Word(4, 4, 0);                    // a scale of 0 gives no number
    const int32_t raw[] = {0, 1, 65535, 32768, 4096, OSCI_EMPTY_SAMPLE, 2147483647, -2147483647};
    for (int k = 0; k < 5; ++k)
        for (int i = 0; i < 8; ++i)
            g_OsciSample[k][i].store(raw[i]);
    SetFill(8);
    const QString path = dir.filePath(QStringLiteral("edges.csv"));
    ASSERT_EQ(trend.ExportCsv(path, 1, 0, 7, 0), 0);
    // The lines below are spelled out instead of being built by ChannelText, so a mistake in that
    // helper cannot hide one in the export.
    const QByteArray title = GetLangText(QStringLiteral("IDS_CTrend_str5")).toUtf8();
    const QByteArray expected = QByteArray("\xEF\xBB\xBF")
        + title + "3Drive 0\\Signal\n0,1,65535,32768,4096,,2147483647,-2147483647\n"
        + title + "4Drive 1\\Signal\n0.0000,0.0001,-0.0001,-3.2768,0.4096,,-0.0001,0.0001\n"
        + title + "5Drive 2\\Signal\n0.00,0.01,655.35,327.68,40.96,,21474836.00,-21474836.00\n"
        + title + "6Drive 3\\Signal\n0.0000,0.0004,23.9996,12.0000,1.5000,,786432.0000,-786432.0000\n"
        + title + "7Drive 4\\Signal\n,,,,,,,\n";
    EXPECT_EQ(ReadFileBytes(path), expected);
}

TEST_F(TrendExport, EveryValueOfAWordAndBeyondIsWrittenAsItsPrintfText)
{
    // Kind 0 by its scale; kind 1 by factor x v / full scale.
    const int16_t scales[] = {100, -1000, 10, 50};
    for (int k = 0; k < 4; ++k)
        Word(k, k, scales[k]);
    const float factors[] = {2.0f, 1.3f};
    const int16_t nominals[] = {100, 1000};
    for (int k = 4; k < 6; ++k) {
        Word(k, k, 1, 1);
        g_OsciChannel[k].fFactor = factors[k - 4];
        g_OsciChannel[k].nFullScale = 4096;
        g_OsciChannel[k].nNominal = nominals[k - 4];
    }
    // Every value a word gives, signed or not, then some no word gives.
    std::vector<int32_t> raw;
    // Runs through both readings of a 16-bit word, -32768 to 32767 and 0 to 65535, which makes
    // 98,304 values.
    for (int32_t v = -32768; v < 65536; ++v)
        raw.push_back(v);
    for (int32_t v : {8388607, 8388608, -8388607, -8388608, -8388609, 2147483647, -2147483647})
        raw.push_back(v);
    for (int r = 0; r < 6; ++r)
        for (size_t i = 0; i < raw.size(); ++i)
            g_OsciSample[r][i].store(raw[i]);
    SetFill(int(raw.size()));
    const QString path = dir.filePath(QStringLiteral("all.csv"));
    ASSERT_EQ(trend.ExportCsv(path, 1, 0, int(raw.size()) - 1, 0), 0);

    // Drops the byte order mark. The text ends in a line feed, so the split gives one empty
    // element at the end, the + 1 in the size check below.
    const QList<QByteArray> lines = ReadFileBytes(path).mid(3).split('\n');
    // One title line plus the value lines, rounded up: 98,311 values need 385 lines, so each
    // channel takes 386.
    const size_t perChannel = 1 + (raw.size() + 255) / 256;
    ASSERT_EQ(size_t(lines.size()), 6 * perChannel + 1);
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE(k);
        const tagOsciChannel &c = g_OsciChannel[k];
        QList<QByteArray> values;
        for (size_t l = 1; l < perChannel; ++l)
            values += lines[qsizetype(size_t(k) * perChannel + l)].split(',');
        ASSERT_EQ(size_t(values.size()), raw.size());
        for (size_t i = 0; i < raw.size(); ++i) {
            // A negative scale marks a signed word, so 65535 has to be turned into -1 before the
            // division.
            const int32_t v = c.nScale < 0 ? int32_t(int16_t(raw[i])) : raw[i];
            QByteArray expected;
            if (k < 4) {
                const int scale = std::abs(int(c.nScale));
                // The decimals are the digits of the scale less one: 1000 gives three, and 50
                // gives one although it is no power of ten.
                const int decimals = int(QByteArray::number(scale).size()) - 1;
                // The division is done in float and only the result is widened for printing.
                // Dividing in double would give other digits for large values.
                expected = QByteArray::fromStdString(
                    QString::asprintf("%.*f", decimals, double(float(v) / float(scale))).toStdString());
            } else {
                // For kind 1 the expected text comes from OsciValueText, so this holds the export
                // to the same text as that function.
                expected = OsciValueText(c, v, false).toLatin1();
            }
            ASSERT_EQ(values[qsizetype(i)], expected) << raw[i];
        }
    }
}

TEST_F(TrendExport, ACsvWrittenOverTheUsersFileKeepsItsPermissionsAndItsLink)
{
    Word(0, 0, 1);
    g_OsciSample[0][0].store(42);
    SetFill(1);
    const QString real = dir.filePath(QStringLiteral("real.csv")), link = dir.filePath(QStringLiteral("link.csv"));
    WriteFileBytes(real, "old");
    // Others get no read permission, which a newly created file usually grants, so replacing the
    // file without restoring its mode would show.
    const auto perms = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup;
    ASSERT_TRUE(QFile::setPermissions(real, perms));
    ASSERT_TRUE(QFile::link(real, link));
    ASSERT_EQ(trend.ExportCsv(link, 1, 0, 0, 0), 0);
    // Renaming a finished file onto the link's path would have turned the link into a plain file.
    EXPECT_TRUE(QFileInfo(link).isSymLink());
    EXPECT_EQ(ReadFileBytes(real), QByteArray("\xEF\xBB\xBF") + ChannelText(0, {"42"}));
    // Owner, group and others; the user bits say the same as the owner ones.
    EXPECT_EQ(QFile::permissions(real) & QFileDevice::Permissions(0xF0FF), perms);
    // Nothing of the write is left beside them.
    QDir folder(dir.path());
    // Hidden brings in dot files and System brings in broken links, so leftovers of either sort
    // would appear in the list.
    folder.setFilter(QDir::Files | QDir::System | QDir::Hidden);
    EXPECT_EQ(folder.entryList(), (QStringList{QStringLiteral("link.csv"), QStringLiteral("real.csv")}));
}

TEST_F(TrendExport, ARefusedOrFailedCsvExportLeavesNoFile)
{
    Word(0, 0, 1);
    SetFill(10);
    const QString path = dir.filePath(QStringLiteral("x.csv"));
    // The range lies within the fill and the path is writable, so this refusal comes from the
    // second argument, and the next one from the last argument.
    EXPECT_EQ(trend.ExportCsv(path, 2, 0, 9, 0), -1);
    EXPECT_EQ(trend.ExportCsv(path, 1, 0, 9, 1), -1);
    EXPECT_FALSE(QFile::exists(path));
    const QString missing = dir.filePath(QStringLiteral("no/such/folder/x.csv"));
    EXPECT_EQ(trend.ExportCsv(missing, 1, 0, 9, 0), -1);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
}

// The samples of a trend file's only segment, by channel.
std::vector<std::vector<int32_t>> SegmentSamples(const QByteArray &bytes)
{
    // Walk the text region: header (two escaped ints), lines and arrays.
    qint64 pos = 33;
    // Reads one value byte of the escaped region: a 0D in front of a 0A was added on writing and
    // is stepped over.
    const auto byte = [&] {
        if (bytes[pos] == '\r' && bytes[pos + 1] == '\n')
            ++pos;
        return uint8_t(bytes[pos++]);
    };
    for (int i = 0; i < 8; ++i)
        byte();
    const auto line = [&] {
        const qsizetype end = bytes.indexOf("\r\n", pos);
        const QByteArray l = bytes.mid(pos, end - pos);
        pos = end + 2;
        return l;
    };
    // The third field is the number of channels and the fourth the samples per channel. A missing
    // field reads as 0.
    const QList<QByteArray> time = line().split(',');
    const int n = time.value(2).toInt(), count = time.value(3).toInt();
    for (int l = 0; l < 8; ++l)
        line();
    // Eighteen arrays of one 32-bit value per channel. They are walked byte by byte because each
    // 0A takes two bytes in the file.
    for (int i = 0; i < 18 * n * 4; ++i)
        byte();
    // One note per channel and one for the recording, hence n + 1 lines.
    for (int l = 0; l <= n; ++l)
        line();
    std::vector<std::vector<int32_t>> out(static_cast<size_t>(n));
    // Samples are stored raw, low byte first and without escapes, so the position moves by exactly
    // four.
    for (auto &row : out)
        for (int k = 0; k < count; ++k, pos += 4)
            row.push_back(int32_t(uint8_t(bytes[pos]) | uint8_t(bytes[pos + 1]) << 8 | uint8_t(bytes[pos + 2]) << 16
                                  | uint32_t(uint8_t(bytes[pos + 3])) << 24));
    // Only the ten-byte end line may follow, which also shows that the file holds a single
    // segment.
    EXPECT_EQ(pos, bytes.size() - 10);
    return out;
}

TEST_F(TrendExport, AutoSaveFilesOfAStreamHoldEveryPacketOnce)
{
    {
        std::lock_guard<std::mutex> lock(g_OsciAutoSaveLock);
        g_OsciAutoSaveFolder = dir.path();
    }
    g_bOsciAutoSave = 1;
    Word(0, 0, 1);
    Word(1, 1, 1);
    COsciDriveStates drives;
    // 40,000 packets of 64 samples are 2,560,000 per channel, twice round the ring, so segments
    // must be copied before they are overwritten.
    const uint32_t packets = 40000;
    tagEthernetOscilloBody body{};
    for (uint32_t p = 0; p < packets; ++p) {
        for (int ch = 0; ch < 2; ++ch) {
            body.Channel = uint16_t(ch);
            for (int k = 0; k < 64; ++k)
                body.Sample[k] = uint16_t(p + uint32_t(ch) * 7);
            ASSERT_TRUE(trend.AddPacket(&body, p, drives));
        }
        // Packets come every 32 ms: the worker copies a segment long before
        // the ring comes round to it.
        if (p % 1000 == 0)
            trend.AutoSaver().WaitForCopies();
    }
    // The flush hands over what has not yet filled a segment; the wait then lets the files be
    // finished before the folder is listed.
    trend.FlushAutoSave();
    trend.AutoSaver().WaitForWrites();

    const QStringList files = QDir(dir.path()).entryList({QStringLiteral("*.osc")}, QDir::Files);
    ASSERT_EQ(files.size(), 3) << files.join(u' ').toStdString();
    std::vector<std::vector<std::vector<int32_t>>> parts;
    for (const QString &name : files) {
        const QString path = dir.filePath(name);
        EXPECT_EQ(trend.ValidateTrendFile(path), 1) << name.toStdString();
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8} \\d{6}(_\\d+)?\\.osc$")).match(name).hasMatch());
        parts.push_back(SegmentSamples(ReadFileBytes(path)));
        ASSERT_EQ(parts.back().size(), 2u);
    }
    // Sorted by the first sample of channel 0, which rises with the packet number, so the order
    // does not depend on the file names.
    std::sort(parts.begin(), parts.end(), [](const auto &a, const auto &b) {
        return a[0][0] < b[0][0];
    });
    for (int ch = 0; ch < 2; ++ch) {
        std::vector<int32_t> all;
        for (const auto &part : parts)
            all.insert(all.end(), part[size_t(ch)].begin(), part[size_t(ch)].end());
        ASSERT_EQ(all.size(), size_t(packets) * 64);
        // The value names its packet: sample 130 of channel 1 lies in packet 2 and must be 2 + 7 =
        // 9. A lost, doubled or swapped packet breaks this.
        for (size_t i = 0; i < all.size(); ++i)
            ASSERT_EQ(all[i], int32_t(i / 64 + size_t(ch) * 7)) << "channel " << ch << " sample " << i;
    }
}

TEST_F(TrendExport, WithoutAnAutoSaveFolderNoFileIsWritten)
{
    Word(0, 0, 1);
    // The segment is made by hand, with one row of samples per channel, so the file writer is
    // tested without a capture or the worker.
    tagOsciSegment segment;
    segment.channels = {g_OsciChannel[0]};
    segment.samples = {{1, 2, 3}};
    EXPECT_TRUE(CTrend::WriteAutoSaveFile(segment).isEmpty());
    {
        std::lock_guard<std::mutex> lock(g_OsciAutoSaveLock);
        g_OsciAutoSaveFolder = dir.path();
    }
    const QString path = CTrend::WriteAutoSaveFile(segment);
    ASSERT_FALSE(path.isEmpty());
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(dir.path()).absoluteFilePath());
    EXPECT_EQ(SegmentSamples(ReadFileBytes(path)), (std::vector<std::vector<int32_t>>{{1, 2, 3}}));
}

} // namespace
