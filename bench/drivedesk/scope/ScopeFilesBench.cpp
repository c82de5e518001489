// The oscilloscope's files, each next to a plain write or read of the same
// bytes measured in the same rounds (a new trend file and a CSV export reach
// the disk before they replace the old file, so their plain writes end with
// one flush to the disk; an append flushes to the system only, as its peer):
//  - WriteTrendFile and ReadTrendFile of a full ring at 10 and 20 channels;
//  - appending segment 20 to a replay file of 19 full 10-channel segments
//    (about 1 GB), and validating that file;
//  - ExportCsv of 20 channels x 1,200,001 values;
//  - the longest AddPacket while the auto-save worker writes a full
//    segment, next to the longest without a file being written.
// Goal: the file operations, the CSV export's formatting included, within
// 2x of their plain peers.
#include "ScopeBenchSupport.h"

#include "CTrend.h"
#include "OsciData.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>
#include <vector>

#include <unistd.h>

using sbench::Alternate;
using sbench::Clock;
using sbench::Print;
using sbench::tagFigure;

namespace {

double MsSince(Clock::time_point t0)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// n word channels of the KQ900 Ethernet table, every ring full.
void FullRings(CTrend &trend, int n)
{
    InitOsciData();
    for (int k = 0; k < n; ++k) {
        tagOsciChannel &c = g_OsciChannel[k];
        SetFieldText(c.szName, QStringLiteral("Bench\\Output frequency"));
        SetFieldText(c.szModel, QStringLiteral("KQ900"));
        c.nLinkKind = 1;
        c.nSignalId = 12289;
        c.nSignalIndex = 0;
        c.nScale = 100;
        c.nListRow = k;
        c.bInUse = 1;
        for (int i = 0; i < OSCI_RING_LENGTH; ++i)
            g_OsciSample[k][i].store((i * 7 + k) & 0xFFFF, std::memory_order_relaxed);
    }
    g_OsciChannelCount = n;
    std::lock_guard<std::recursive_mutex> lock(trend.m_Lock);
    trend.m_nFillCount = OSCI_RING_LENGTH;
    trend.m_nNewest = OSCI_RING_LENGTH - 1;
}

// The bytes written in one go, then flushed to the disk once: the trend
// file and the CSV export reach the disk before they replace the old file.
double PlainWrite(const QString &path, const QByteArray &bytes)
{
    const auto t0 = Clock::now();
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size() || !f.flush()
        || ::fdatasync(f.handle()) != 0)
        std::fprintf(stderr, "plain write failed\n");
    f.close();
    return MsSince(t0);
}

double PlainRead(const QString &path)
{
    const auto t0 = Clock::now();
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly) || f.readAll().isEmpty())
        std::fprintf(stderr, "plain read failed\n");
    return MsSince(t0);
}

void Ratio(const char *what, const tagFigure &ours, const tagFigure &plain, bool *goal)
{
    const double r = ours.median / plain.median;
    std::printf("  %-44s %10.2f x the plain peer (goal: within 2x, %s)\n", what, r, r <= 2.0 ? "met" : "NOT MET");
    *goal = *goal && r <= 2.0;
}

void BenchRingFiles(const QTemporaryDir &dir, bool *goal)
{
    CTrend trend;
    for (int n : {10, 20}) {
        FullRings(trend, n);
        const QString ours = dir.filePath(QStringLiteral("ring.osc"));
        const QString peer = dir.filePath(QStringLiteral("plain.bin"));
        if (trend.WriteTrendFile(0, ours, 1, -1, 0) != 0)
            std::fprintf(stderr, "WriteTrendFile failed\n");
        QFile f(ours);
        f.open(QIODevice::ReadOnly);
        const QByteArray bytes = f.readAll();
        const auto figures = Alternate({
            [&] {
                FullRings(trend, n);
                const auto t0 = Clock::now();
                trend.WriteTrendFile(0, ours, 1, -1, 0);
                return MsSince(t0);
            },
            [&] { return PlainWrite(peer, bytes); },
            [&] {
                const auto t0 = Clock::now();
                if (trend.ReadTrendFile(ours, 1) != 0)
                    std::fprintf(stderr, "ReadTrendFile failed\n");
                return MsSince(t0);
            },
            [&] { return PlainRead(peer); },
        });
        std::printf("full ring, %d channels (%.0f MB):\n", n, double(bytes.size()) / 1e6);
        Print("WriteTrendFile", figures[0], "ms");
        Print("plain write of the same bytes, one flush", figures[1], "ms");
        Print("ReadTrendFile", figures[2], "ms");
        Print("plain read of the same bytes", figures[3], "ms");
        Ratio("write", figures[0], figures[1], goal);
        Ratio("read", figures[2], figures[3], goal);
    }
}

void BenchReplayFile(const QTemporaryDir &dir, bool *goal)
{
    constexpr int CHECKS = 200;
    CTrend trend;
    FullRings(trend, 10);
    const QString replay = dir.filePath(QStringLiteral("ReplayOsc.osc"));
    for (int k = 1; k <= 19; ++k)
        if (trend.WriteTrendFile(0, replay, k, -1, 0) != 0)
            std::fprintf(stderr, "segment %d not written\n", k);
    QFile file(replay);
    file.open(QIODevice::ReadOnly);
    const qint64 size19 = file.size();
    file.seek(size19 - 10);
    file.close();
    // A segment's bytes, for the plain peer's append.
    const QString one = dir.filePath(QStringLiteral("one.osc"));
    trend.WriteTrendFile(0, one, 1, -1, 0);
    QFile oneFile(one);
    oneFile.open(QIODevice::ReadOnly);
    const QByteArray segment = oneFile.readAll().mid(33);
    const QString peer = dir.filePath(QStringLiteral("peer.bin"));
    QFile::copy(replay, peer);
    QFile headBackup(replay);
    headBackup.open(QIODevice::ReadOnly);
    const QByteArray head19 = headBackup.read(33);
    headBackup.close();

    const auto figures = Alternate(
        {
            [&] {
                const auto t0 = Clock::now();
                if (trend.WriteTrendFile(0, replay, 20, -1, 0) != 0)
                    std::fprintf(stderr, "segment 20 not appended\n");
                const double ms = MsSince(t0);
                // Back to 19 segments for the next round.
                QFile f(replay);
                f.open(QIODevice::ReadWrite);
                f.resize(size19 - 10);
                f.seek(size19 - 10);
                f.write("12345678\r\n");
                f.seek(0);
                f.write(head19);
                return ms;
            },
            [&] {
                QFile f(peer);
                const auto t0 = Clock::now();
                f.open(QIODevice::ReadWrite);
                f.seek(size19 - 10);
                f.write(segment);
                f.close();
                const double ms = MsSince(t0);
                QFile g(peer);
                g.open(QIODevice::ReadWrite);
                g.resize(size19);
                return ms;
            },
            // A check takes microseconds: one alone after the appends above
            // would time the system's clean-up of the bytes they let go.
            [&] {
                const auto t0 = Clock::now();
                for (int i = 0; i < CHECKS; ++i)
                    if (trend.ValidateTrendFile(replay) != 1)
                        std::fprintf(stderr, "the replay file does not validate\n");
                return MsSince(t0) * 1000.0 / CHECKS;
            },
            [&] {
                const auto t0 = Clock::now();
                for (int i = 0; i < CHECKS; ++i) {
                    QFile f(replay);
                    f.open(QIODevice::ReadOnly);
                    f.readLine();
                    f.seek(f.size() - 10);
                    f.read(10);
                }
                return MsSince(t0) * 1000.0 / CHECKS;
            },
        },
        5);
    std::printf("replay file of 19 segments (%.0f MB):\n", double(size19) / 1e6);
    Print("append segment 20", figures[0], "ms");
    Print("plain append of the same bytes", figures[1], "ms");
    Print("ValidateTrendFile", figures[2], "us");
    Print("plain read of head and end line", figures[3], "us");
    Ratio("append", figures[0], figures[1], goal);
    Ratio("validate", figures[2], figures[3], goal);
    QFile::remove(replay);
    QFile::remove(peer);
    QFile::remove(one);
}

void BenchCsv(const QTemporaryDir &dir, bool *goal)
{
    CTrend trend;
    FullRings(trend, 20);
    const QString csv = dir.filePath(QStringLiteral("wave.csv"));
    const QString peer = dir.filePath(QStringLiteral("plain.csv"));
    trend.ExportCsv(csv, 1, 0, 1200000, 0);
    QFile f(csv);
    f.open(QIODevice::ReadOnly);
    const QByteArray bytes = f.readAll();
    const auto figures = Alternate(
        {
            [&] {
                const auto t0 = Clock::now();
                if (trend.ExportCsv(csv, 1, 0, 1200000, 0) != 0)
                    std::fprintf(stderr, "ExportCsv failed\n");
                return MsSince(t0);
            },
            [&] { return PlainWrite(peer, bytes); },
        },
        5);
    std::printf("CSV export, 20 x 1,200,001 values (%.0f MB):\n", double(bytes.size()) / 1e6);
    Print("ExportCsv", figures[0], "ms");
    Print("plain write of the same bytes, one flush", figures[1], "ms");
    Ratio("export (formatting included)", figures[0], figures[1], goal);
}

// The longest AddPacket of `packets` packets of 10 channels.
double LongestAddPacket(CTrend &trend, uint32_t first, uint32_t packets)
{
    COsciDriveStates drives;
    tagEthernetOscilloBody body{};
    double longest = 0;
    for (uint32_t p = first; p < first + packets; ++p) {
        for (int ch = 0; ch < 10; ++ch) {
            body.Channel = uint16_t(ch);
            const auto t0 = Clock::now();
            trend.AddPacket(&body, p, drives);
            longest = std::max(longest, MsSince(t0) * 1000.0);
        }
    }
    return longest;
}

void BenchAutoSaveStall(const QTemporaryDir &dir)
{
    CTrend trend;
    FullRings(trend, 10);
    {
        std::lock_guard<std::mutex> lock(g_OsciAutoSaveLock);
        g_OsciAutoSaveFolder = dir.path();
    }
    const auto figures = Alternate(
        {
            [&] {
                // A segment ends at the first packet: its file is written
                // while the next 2,000 packets come in.
                g_bOsciAutoSave = 1;
                trend.ClearAll();
                LongestAddPacket(trend, 0, 1);
                trend.m_nSegmentNewest = 16383;
                const double longest = LongestAddPacket(trend, 16384, 2000);
                trend.AutoSaver().WaitForWrites();
                g_bOsciAutoSave = 0;
                return longest;
            },
            [&] {
                trend.ClearAll();
                return LongestAddPacket(trend, 0, 2000);
            },
        },
        5);
    std::printf("auto-save file of a full 10-channel segment beside the intake:\n");
    Print("longest AddPacket while the file is written", figures[0], "us");
    Print("longest AddPacket without a file", figures[1], "us");
    for (const QString &name : QDir(dir.path()).entryList({QStringLiteral("*.osc")}, QDir::Files))
        QFile::remove(dir.filePath(name));
}

} // namespace

void BenchFiles()
{
    QTemporaryDir dir;
    if (!dir.isValid()) {
        std::fprintf(stderr, "bench_scope: no temporary folder\n");
        return;
    }
    bool goal = true;
    BenchRingFiles(dir, &goal);
    BenchReplayFile(dir, &goal);
    BenchCsv(dir, &goal);
    BenchAutoSaveStall(dir);
    std::printf("  goal, file operations within 2x of plain ones: %s\n", goal ? "met" : "NOT MET");
    InitOsciData();
}
