// Click-to-first-frame of a stop from the run-control panel: the time from
// the coast-stop click to the stop's frame reaching the drive (the drive's
// own write log), for KQ900 drives over UDP answered by simulated drives in
// this process, with the settings of a plant (1 s time-outs, 3 tries,
// reconnect on):
// - a link polling 10 drives, one of them ticked;
// - a drive alone on its link, off line, while the reconnect probes run;
// - four drives ticked on one link with the second off line (the last of
//   the three on line to get it).
// Each figure alternates round by round with its peer measured in the same
// run: a plain write to a drive on line alone on an idle link, queued from
// the user-interface thread. Printed: median and spread (lowest to highest)
// in milliseconds.
#include "BenchSupport.h"
#include "MonitorBenchSupport.h"
#include "CMachine.h"
#include "CProjectManage.h"
#include "CTreeListCtrl.h"
#include "CViewControl.h"
#include "DialogControls.h"
#include "MessageBox.h"
#include "drivesim.h"

#include <QApplication>
#include <QThread>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr uint16_t kBusyPort = 6620, kLonePort = 6622, kIdlePort = 6624, kFourPort = 6626;
constexpr uint32_t kFence = 0x3FF0;

struct tagBenchDrive {
    std::unique_ptr<drivesim::UdpServer> sim;
    CMachine *machine = nullptr;
};

void Pump(std::chrono::milliseconds span)
{
    const auto end = Clock::now() + span;
    while (Clock::now() < end) {
        QApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(2);
    }
}

template <class Pred>
bool PumpUntil(Pred pred, std::chrono::seconds limit)
{
    const auto end = Clock::now() + limit;
    while (!pred()) {
        if (Clock::now() >= end)
            return false;
        Pump(std::chrono::milliseconds(10));
    }
    return true;
}

double Ms(Clock::time_point from, Clock::time_point to)
{
    return std::chrono::duration<double, std::milli>(to - from).count();
}

// The time the drive took its first write of reg after t0, or t0 + 10 s.
Clock::time_point FirstWriteAfter(drivesim::SimDrive &sim, uint32_t reg, Clock::time_point t0)
{
    const auto later = [&](const drivesim::Write &w) { return w.reg == reg && w.time >= t0; };
    if (!sim.Writes().WaitFor(later, std::chrono::seconds(10)))
        return t0 + std::chrono::seconds(10);
    for (const drivesim::Write &w : sim.Writes().Entries())
        if (later(w))
            return w.time;
    return t0 + std::chrono::seconds(10);
}

tagConverterInfo Record(const std::string &name, uint32_t ip, uint16_t port)
{
    tagConverterInfo info;
    info.strModel = "KQ900";
    info.strName = name;
    info.nLinkType = 1;
    info.nIPAddress = ip;
    info.nPort = port;
    info.nOsciPort = uint16_t(port + 1);
    return info;
}

class CStopBench {
public:
    bool Build(const fs::path &folder)
    {
        for (int i = 0; i < 10; ++i)
            Add(m_Busy, "Busy" + std::to_string(i + 1), 0x7F000601 + uint32_t(i), kBusyPort);
        Add(m_Lone, "Lone", 0x7F000615, kLonePort);
        Add(m_Idle, "Idle", 0x7F00061F, kIdlePort);
        for (int i = 0; i < 4; ++i)
            Add(m_Four, "Four" + std::to_string(i + 1), 0x7F000629 + uint32_t(i), kFourPort);
        for (size_t i = 0; i < m_Records.size(); ++i) {
            const bool ok = i == 0 ? g_ProjectManage.CreateProject(QString::fromStdString(folder.string()),
                                                                   QStringLiteral("StopBench"), &m_Records[0])
                                   : g_ProjectManage.AddMachine(&m_Records[i]);
            if (!ok)
                return false;
        }
        int k = 0;
        for (auto *group : {&m_Busy, &m_Lone, &m_Idle, &m_Four})
            for (tagBenchDrive &d : *group)
                d.machine = g_ProjectManage.GetMachineAt(k++);
        if (!PumpUntil([&] { return OnLine() == k; }, std::chrono::seconds(60)))
            return false;
        // Two drives stop answering and go off line.
        for (tagBenchDrive *d : {&m_Lone[0], &m_Four[1]})
            d->sim->Drive().AddFault({drivesim::FaultKind::Silence, 0, -1, 0});
        return PumpUntil([&] { return m_Lone[0].machine->m_nLinkState == 1 && m_Four[1].machine->m_nLinkState == 1; },
                         std::chrono::seconds(60));
    }

    void Run()
    {
        // No main frame here: nothing names the drives; no box may wait.
        SetMessageBoxHook([](const QString &, const QString &, UINT) { return IDOK; });
        CViewControl panel;
        panel.resize(1000, 700);
        panel.show();
        CViewControl::RebuildDriveList();
        std::mt19937 random(7);
        const auto pause = [&](int low, int high) {
            Pump(std::chrono::milliseconds(std::uniform_int_distribution<int>(low, high)(random)));
        };

        Tick(panel, {m_Busy[4].machine});
        Compare(
            "stop, link polling 10 drives", [&] { return StopToFirst(panel, {&m_Busy[4]}); },
            [&] { pause(50, 250); });
        Tick(panel, {m_Lone[0].machine});
        Compare(
            "stop, off line while probes run", [&] { return StopToFirst(panel, {&m_Lone[0]}); },
            [&] { pause(100, 1100); });
        Tick(panel, {m_Four[0].machine, m_Four[1].machine, m_Four[2].machine, m_Four[3].machine});
        Compare(
            "stop, 4 drives on a link, 2nd off line (3 on line)",
            [&] { return StopToFirst(panel, {&m_Four[0], &m_Four[2], &m_Four[3]}); },
            [&] {
                // Each click meets the link as an operator's would: the
                // stop to the drive off line has ended.
                CMachine *off = m_Four[1].machine;
                PumpUntil([&] { return off->m_pCommuManage.load()->UserGetTaskNum(0, off->m_nAddress) == 0; },
                          std::chrono::seconds(20));
                pause(50, 250);
            },
            5);
        SetMessageBoxHook({});
    }

private:
    void Add(std::vector<tagBenchDrive> &group, const std::string &name, uint32_t ip, uint16_t port)
    {
        in_addr a {htonl(ip)};
        char text[INET_ADDRSTRLEN];
        inet_ntop(AF_INET, &a, text, sizeof text);
        tagBenchDrive d;
        d.sim = std::make_unique<drivesim::UdpServer>(text, port, uint16_t(port + 1));
        drivesim::LoadDriveModel("KQ900", d.sim->Drive().Registers());
        d.sim->Start();
        group.push_back(std::move(d));
        m_Records.push_back(Record(name, ip, port));
    }

    int OnLine() const
    {
        int n = 0;
        for (int i = 0; i < g_ProjectManage.GetMachineCount(); ++i)
            n += g_ProjectManage.GetMachineAt(i)->m_nLinkState == 0;
        return n;
    }

    static void Tick(CViewControl &panel, const std::vector<CMachine *> &drives)
    {
        for (int i = 0; i < g_ProjectManage.GetMachineCount(); ++i) {
            CMachine *m = g_ProjectManage.GetMachineAt(i);
            const bool on = std::find(drives.begin(), drives.end(), m) != drives.end();
            panel.m_Tree.SetCheck(panel.m_hItems[size_t(i)], on ? TRUE : FALSE);
        }
        panel.ShowLinkSettings();
        panel.UpdateLayoutForModel();
    }

    // Click to the stop's frame at the last of the drives.
    static double StopToFirst(CViewControl &panel, const std::vector<tagBenchDrive *> &drives)
    {
        const auto t0 = Clock::now();
        panel.OnCoastStop();
        Clock::time_point last = t0;
        for (tagBenchDrive *d : drives)
            last = std::max(last, FirstWriteAfter(d->sim->Drive(), uint32_t(ControlRegister(d->machine)), t0));
        return Ms(t0, last);
    }

    // A plain write on an idle link, queued as the panel queues its writes.
    double PlainWrite()
    {
        const auto t0 = Clock::now();
        m_Idle[0].machine->WriteValue(int(kFence), ++m_nFence);
        return Ms(t0, FirstWriteAfter(m_Idle[0].sim->Drive(), kFence, t0));
    }

    void Compare(const char *title, const std::function<double()> &figure, const std::function<void()> &between,
                 int rounds = 9)
    {
        std::vector<double> a, b;
        for (int r = 0; r < rounds; ++r) {
            between();
            a.push_back(figure());
            Pump(std::chrono::milliseconds(30));
            b.push_back(PlainWrite());
        }
        PrintSpread(title, a);
        PrintSpread("  peer: a plain write on an idle link", b);
    }

    std::vector<tagBenchDrive> m_Busy, m_Lone, m_Idle, m_Four;
    std::vector<tagConverterInfo> m_Records;
    int m_nFence = 0;
};

} // namespace

int main(int argc, char **argv)
{
    setenv("DRIVELINK_BIND_ADDRESS", "127.0.0.1", 1);
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (!LoadBenchDemoTables("bench_monitor_stop", 0))
        return 1;
    RegisterTreeListClass();
    const fs::path folder = fs::temp_directory_path() / ("dd_bench_stop_" + std::to_string(getpid()));
    fs::create_directories(folder);
    int status = 0;
    {
        CStopBench bench;
        if (bench.Build(folder)) {
            bench.Run();
        } else {
            std::fprintf(stderr, "bench_monitor_stop: the drives did not come on line\n");
            status = 1;
        }
        g_ProjectManage.CloseProject();
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    FreeAllMachineConfigs();
    return status;
}
