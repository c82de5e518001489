// The oscilloscope list bar with 20 channels (10 on each of two drives)
// while samples stream in: a thread stores a packet of every channel each
// millisecond and moves the trend's counters, as the intake does (at 30
// times the drives' rate). Printed,
// each as the median of several runs taken in turn with its peer, with the
// spread (min..max):
//  - RebuildChannelList building the 20 rows of new selections, beside a
//    plain QTableWidget filled with the same 20 rows of 15 cells after the
//    20 sample rings were emptied (a new channel's record is reset with its
//    ring, 1,280,000 samples, which is most of the rebuild);
//  - RefreshChannelValues (columns 2 to 14 of 20 rows), beside the same
//    texts from the trend written into a plain QTableWidget.
// Goal: within 2x of the peers; a refresh well under the 200 ms timer.
#include "BenchSupport.h"
#include "CFormViewFrameOsci.h"
#include "CFormviewOsciListBar.h"
#include "CFormviewOsciView.h"
#include "CReportCtrl.h"
#include "ScopeBenchSupport.h"

#include "CMachine.h"
#include "CProjectManage.h"
#include "OsciData.h"

#include <QApplication>
#include <QDir>
#include <QTableWidget>
#include <QTemporaryDir>

#include <atomic>
#include <functional>
#include <cstdio>
#include <thread>

namespace {

constexpr int RUNS = 9;

// Samples of every channel and the trend's counters, moved on each ms.
class CFeeder {
public:
    explicit CFeeder(CTrend &trend) : m_Trend(trend), m_Thread([this] { Run(); }) {}
    ~CFeeder()
    {
        m_bStop = true;
        m_Thread.join();
    }

private:
    void Run()
    {
        int packet = 0;
        while (!m_bStop) {
            const int first = (packet % OSCI_RING_PACKETS) * OSCI_PACKET_SAMPLES;
            for (int k = 0; k < OSCI_CHANNEL_COUNT; ++k)
                for (int i = 0; i < OSCI_PACKET_SAMPLES; ++i)
                    g_OsciSample[k][first + i].store((packet + i + k) % 4000, std::memory_order_relaxed);
            {
                std::lock_guard<std::recursive_mutex> lock(m_Trend.m_Lock);
                m_Trend.m_nNewest = first + OSCI_PACKET_SAMPLES - 1;
                m_Trend.m_nFillCount = std::min(OSCI_RING_LENGTH, m_Trend.m_nFillCount + OSCI_PACKET_SAMPLES);
            }
            ++packet;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    CTrend &m_Trend;
    std::atomic<bool> m_bStop{false};
    std::thread m_Thread;
};

// Ten selections of each of the two drives, marked new as the selection
// dialog leaves them; the rows and records of the previous round gone.
void ChooseTwenty(CFormviewOsciListBar &bar)
{
    bar.ClearRows();
    ResetChannelBuffers();
    for (int d = 0; d < 2; ++d) {
        CMachine *drive = g_ProjectManage.GetMachineAt(d);
        drive->m_nOsciChannels = 10;
        for (int r = 0; r < 10; ++r) {
            const int row = r < 9 ? r : 10;
            g_OsciSelect[d * 10 + r] = {MakeOsciSelectKey(uint32_t(d + 1), 0, uint32_t(row)), 1};
        }
    }
}

void FillPlain(QTableWidget &table, const std::vector<QString> &texts)
{
    for (int k = 0; k < OSCI_CHANNEL_COUNT; ++k)
        for (int i = 0; i < OSCI_RING_LENGTH; ++i)
            g_OsciSample[k][i].store(OSCI_EMPTY_SAMPLE, std::memory_order_relaxed);
    table.setRowCount(0);
    for (int r = 0; r < 20; ++r) {
        table.insertRow(r);
        for (int c = 0; c < 15; ++c)
            table.setItem(r, c, new QTableWidgetItem(texts[size_t(c)]));
    }
}

void RefreshPlain(QTableWidget &table, CTrend &trend)
{
    const QString delta = trend.GetCursorTimeDeltaText();
    for (int r = 0; r < 20; ++r) {
        const QString texts[] = {trend.GetChannelFullName(r), trend.GetDriveStateText(r),
                                 trend.GetDriveRunStatusText(r), trend.GetNewestValueText(r),
                                 trend.GetCursorAValueText(r), trend.GetCursorBValueText(r),
                                 trend.GetCursorDeltaText(r), delta, trend.GetMaxText(r), trend.GetMinText(r),
                                 QString::fromUtf16(g_OsciChannel[r].szUnit), QStringLiteral("N"),
                                 QStringLiteral("10")};
        for (int c = 0; c < 13; ++c)
            if (QTableWidgetItem *item = table.item(r, c + 2); item && item->text() != texts[c])
                item->setText(texts[c]);
    }
}

tagConverterInfo Drive(const char *name, int port)
{
    tagConverterInfo info;
    info.strModel = "KQ900";
    info.strName = name;
    info.nLinkType = 1;
    info.nIPAddress = 0x7F000001;
    info.nPort = port;
    info.nOsciPort = port + 1;
    return info;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    InitOsciData();
    if (!LoadBenchDemoTables("bench_scope_listbar", 0))
        return 1;
    QTemporaryDir folder;
    g_SettingIniPath = QDir(folder.path()).filePath(QStringLiteral("setting.ini"));
    // Two drives no one answers (their texts are those of drives off line).
    const tagConverterInfo a = Drive("A", 7180), b = Drive("B", 7182);
    if (!g_ProjectManage.CreateProject(folder.path(), QStringLiteral("Bench"), &a) || !g_ProjectManage.AddMachine(&b)) {
        std::fprintf(stderr, "bench_scope_listbar: the project could not be created\n");
        return 1;
    }
    bool goal = true;
    {
        CFormViewFrameOsci frame;
        frame.resize(1200, 800);
        frame.show();
        CFormviewOsciListBar &bar = *g_pFormviewOsciListBar;
        CFormviewOsciView &view = *g_pFormviewOsciView;
        CTrend &trend = view.Trend();
        trend.m_bLive = 1;
        trend.SetCursorOffsets(200, 200, 1);
        CFeeder feeder(trend);

        QTableWidget plain(20, 15);
        std::vector<QString> texts(15, QStringLiteral("Drive\\Output frequency"));
        const auto build = sbench::Alternate(
            {[&] {
                 ChooseTwenty(bar);
                 return sbench::Ms([&] { bar.RebuildChannelList(); });
             },
             [&] { return sbench::Ms([&] { FillPlain(plain, texts); }); }},
            RUNS);
        std::printf("The list bar, 20 channels while samples stream in:\n");
        sbench::Print("RebuildChannelList, 20 new rows", build[0], "ms");
        sbench::Print("peer: 20 rings emptied, a plain table filled", build[1], "ms");
        ChooseTwenty(bar);
        bar.RebuildChannelList();
        FillPlain(plain, texts);
        const auto us = [](const std::function<void()> &f) { return sbench::Ms(f) * 1000.0; };
        const auto refresh = sbench::Alternate({[&] { return us([&] { bar.RefreshChannelValues(); }); },
                                                [&] { return us([&] { RefreshPlain(plain, trend); }); }},
                                               RUNS * 3);
        sbench::Print("RefreshChannelValues, 20 rows", refresh[0], "us");
        sbench::Print("peer: the same texts into a plain table", refresh[1], "us");
        const double buildRatio = build[0].median / build[1].median, refreshRatio = refresh[0].median / refresh[1].median;
        std::printf("  ratios: rebuild %.2f, refresh %.2f (goal: within 2x)\n", buildRatio, refreshRatio);
        goal = refresh[0].median < 50000.0;
    }
    g_ProjectManage.CloseProject();
    FreeAllMachineConfigs();
    return goal ? 0 : 1;
}
