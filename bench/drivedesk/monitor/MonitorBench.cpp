// The run-control panel over a project of 256 KQ900 drives on line over UDP
// (answered by a drivesim process of their own): the drive list rebuilt,
// every drive ticked with the panel re-evaluated, and a click of forward run
// until the last of the 256 writes is handed to the links. Each figure
// stands beside a peer measured in the same run, the two alternating round
// by round: the same 256 rows filled into a bare tree-list, the panel
// re-evaluated with every drive unticked, and the 256 writes queued straight
// on the drive objects. Printed: median and spread (lowest to highest) of
// each, in milliseconds.
#include "BenchSupport.h"
#include "MonitorBenchSupport.h"
#include "CMachine.h"
#include "CProjectManage.h"
#include "CReadExcelConfigure.h"
#include "CTreeListCtrl.h"
#include "CViewControl.h"
#include "ConfigTables.h"
#include "DialogControls.h"
#include "LanguageText.h"
#include "MessageBox.h"
#include "Settings.h"

#include <QApplication>
#include <QPushButton>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDrives = 256;
constexpr int kRounds = 15;
constexpr uint16_t kDataPort = 6590;
constexpr uint16_t kOsciPort = 6591;
constexpr uint32_t kFirstIp = 0x7F000401; // 127.0.4.1

void Pump(std::chrono::milliseconds span)
{
    const auto end = Clock::now() + span;
    while (Clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

// Runs both alternately, settling the links between rounds, and prints them.
void Compare(const char *title, const std::function<void()> &figure, const char *peerTitle,
             const std::function<void()> &peer, const std::function<void()> &between = {})
{
    CompareAlternating(kRounds, title, figure, peerTitle, peer, between);
}

tagConverterInfo Record(int i)
{
    tagConverterInfo info;
    info.strModel = "KQ900";
    info.strName = "Drive" + std::to_string(i + 1);
    info.nLinkType = 1;
    info.nIPAddress = kFirstIp + uint32_t(i);
    info.nPort = kDataPort;
    info.nOsciPort = kOsciPort;
    return info;
}

int OnLine()
{
    int n = 0;
    for (int i = 0; i < g_ProjectManage.GetMachineCount(); ++i)
        n += g_ProjectManage.GetMachineAt(i)->m_nLinkState == 0;
    return n;
}

void RunBench(const fs::path &folder)
{
    tagConverterInfo first = Record(0);
    if (!g_ProjectManage.CreateProject(QString::fromStdString(folder.string()), QStringLiteral("Bench"), &first)) {
        std::fprintf(stderr, "bench_monitor: the project could not be created\n");
        return;
    }
    for (int i = 1; i < kDrives; ++i) {
        tagConverterInfo info = Record(i);
        g_ProjectManage.AddMachine(&info);
    }
    const auto start = Clock::now();
    while (OnLine() < kDrives && Clock::now() - start < std::chrono::seconds(60))
        Pump(std::chrono::milliseconds(50));
    std::printf("%d drives, %d on line after %.1f s\n", g_ProjectManage.GetMachineCount(), OnLine(),
                std::chrono::duration<double>(Clock::now() - start).count());

    int asked = 0;
    SetMessageBoxHook([&asked](const QString &, const QString &, UINT) {
        ++asked;
        return IDNO;
    });
    {
        CViewControl panel;
        panel.resize(1000, 700);
        panel.show();
        CBenchParent bareParent;
        bareParent.resize(200, 700);
        CTreeListCtrl bare;
        bare.Create(TL_WS_CHILD | TL_WS_VISIBLE | TL_WS_BORDER | 0x110C, QRect(0, 0, 200, 700), &bareParent, 123);
        bare.InsertColumn(0, QStringLiteral("Drives"), -1, 2);
        bare.SetUserDataSize(256);
        bareParent.show();
        std::vector<QString> names;
        for (int i = 0; i < kDrives; ++i)
            names.push_back(QString::fromStdString(Record(i).strName));

        Compare("panel drive list rebuilt, 256 drives", [] { CViewControl::RebuildDriveList(); },
                "bare tree-list filled with the 256 names", [&] {
                    bare.DeleteAllItems();
                    for (const QString &name : names) {
                        const HTREEITEM item = bare.InsertItem(QString());
                        bare.SetItemText(item, 0, name);
                        bare.SetCheck(item, FALSE);
                    }
                });
        Compare("tick all and re-evaluate, 256 drives", [&] { panel.OnSelectAll(); }, "untick all and re-evaluate",
                [&] { panel.OnClearAll(); });

        panel.OnSelectAll();
        auto *forward = qobject_cast<QPushButton *>(GetDlgItem(&panel, 1045));
        std::vector<CMachine *> drives = panel.CheckedDrives();
        Compare("forward run click to the 256th write queued", [&] { forward->click(); },
                "256 writes queued on the drives", [&] {
                    for (CMachine *m : drives)
                        m->WriteValue(ControlRegister(m), RUN_FORWARD);
                },
                [] { Pump(std::chrono::milliseconds(100)); });
        std::printf("drives on line at the end: %d; questions asked: %d (0 expected)\n", OnLine(), asked);
    }
    SetMessageBoxHook({});
    g_ProjectManage.CloseProject();
}

} // namespace

int main(int argc, char **argv)
{
    setenv("DRIVELINK_BIND_ADDRESS", "127.0.0.1", 1);
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (!LoadBenchDemoTables("bench_monitor", 0))
        return 1;
    RegisterTreeListClass();

    const fs::path folder = fs::temp_directory_path() / ("dd_bench_monitor_" + std::to_string(getpid()));
    fs::create_directories(folder);
    {
        CSimProcess sim(DRIVESIM_PROGRAM, Kq900UdpSimArgs(kFirstIp, kDrives, kDataPort, kOsciPort));
        if (!sim.ready) {
            std::fprintf(stderr, "bench_monitor: drivesim did not start\n");
            return 1;
        }
        RunBench(folder);
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    delete g_pReadExcelConfigure;
    g_pReadExcelConfigure = nullptr;
    FreeAllMachineConfigs();
    return 0;
}
