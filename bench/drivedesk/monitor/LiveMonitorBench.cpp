// The monitoring views over 256 drives that no link reaches (the words a
// reply would bring are set directly, so the time measured is the views'):
//  - the status view rebuilt for 256 drives, and for 256 KQ6600 drives with
//    all 64 alarm bits set (64 rows each), beside a bare tree-list filled
//    with the same rows;
//  - status, fault and link messages of 256 drives at 20 per second per
//    drive, handled as the main frame hands them on: the time per message
//    (median and 99th percentile) and the repaint of the list every 50 ms,
//    beside a bare tree-list that only writes the state cell per message,
//    its row found by a walk of the drive list;
//  - the live alarm view's refresh of a KQ6600 drive with 64 alarm bits
//    set when the bits change (the detail rows made anew), beside the same
//    refresh when nothing changed (the rows rewritten in place).
// Printed: median and spread (lowest to highest), in milliseconds unless
// said otherwise.
#include "BenchSupport.h"
#include "MonitorBenchSupport.h"
#include "CFormviewAlarm.h"
#include "CFormviewStatus.h"
#include "CMachine.h"
#include "CTreeListCtrl.h"
#include "ConfigTables.h"
#include "SharedMessages.h"

#include "projstore/CConverterFile.h"

#include <QApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

constexpr int kDrives = 256;
constexpr int kRounds = 9;
constexpr int kMessagesPerDrivePerSecond = 20;
constexpr auto kSustained = std::chrono::seconds(2);
constexpr auto kRepaintEvery = std::chrono::milliseconds(50);

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentile(std::vector<double> v, double p)
{
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

void Compare(const char *title, const std::function<void()> &figure, const char *peerTitle,
             const std::function<void()> &peer, int rounds = kRounds)
{
    std::vector<double> a, b;
    for (int round = 0; round < rounds; ++round) {
        a.push_back(TimeMs(figure));
        b.push_back(TimeMs(peer));
    }
    PrintSpread(title, a);
    std::printf("  peer: ");
    PrintSpread(peerTitle, b);
}

// Unconnected drives, each with its data folder (for its name).
class CBenchDrives {
public:
    CBenchDrives(const fs::path &folder, const char *model, int count)
    {
        fs::create_directories(folder);
        for (int i = 0; i < count; ++i) {
            tagConverterInfo info;
            info.strModel = model;
            info.strName = std::string(model) + "-" + std::to_string(i + 1);
            info.nLinkType = 1;
            info.nIPAddress = 0x7F000001;
            info.nPort = 6000;
            info.nOsciPort = 6001;
            auto file = std::make_unique<CConverterFile>();
            if (file->Open(folder.string(), &info) != EM_SUCCESS)
                std::fprintf(stderr, "bench_monitor_live: no data folder for %s\n", info.strName.c_str());
            auto machine = std::make_unique<CMachine>(QString::fromLatin1(model), QString());
            machine->m_pConverterFile = file.get();
            machine->m_nLinkState = 0;
            machine->m_StatusWords[0] = 3;
            m_List.push_back(machine.get());
            m_Files.push_back(std::move(file));
            m_Machines.push_back(std::move(machine));
        }
    }
    ~CBenchDrives()
    {
        m_Machines.clear();
        for (auto &f : m_Files)
            f->Close();
    }
    std::list<CMachine *> m_List;

private:
    std::vector<std::unique_ptr<CConverterFile>> m_Files;
    std::vector<std::unique_ptr<CMachine>> m_Machines;
};

void SetAllAlarms(CMachine *m)
{
    m->m_StatusWords[0] = 4;
    m->m_nFaultWord[0] = 0xFFFF;
    m->m_nFaultWord[1] = -1;
    m->m_nFaultWord[2] = 0xFFFF;
}

// A bare tree-list like the status view's.
struct tagBareList {
    CBenchParent parent;
    CTreeListCtrl tree;
    tagBareList()
    {
        parent.resize(1000, 400);
        tree.Create(TL_WS_CHILD | TL_WS_VISIBLE | TL_WS_BORDER | 0x100C, QRect(0, 0, 1000, 400), &parent, 123);
        for (int c = 0; c < 5; ++c)
            tree.InsertColumn(c, QStringLiteral("Column"), c < 3 ? 140 : -1, 2);
        tree.SetUserDataSize(256);
        parent.show();
    }
    void Fill(int rows)
    {
        tree.DeleteAllItems();
        for (int r = 0; r < rows; ++r) {
            const HTREEITEM item = tree.InsertItem(QString());
            tree.SetItemText(item, 0, QStringLiteral("Drive"));
            tree.SetItemText(item, 1, QStringLiteral("Running"));
            tree.SetItemText(item, 2, QStringLiteral("Fault name"));
            tree.SetItemText(item, 3, QStringLiteral("Cause"));
            tree.SetItemText(item, 4, QStringLiteral("Remedy"));
            tree.SetCellBkColor(item, 1, STATUS_WHITE);
        }
    }
};

void BenchRebuild(const fs::path &folder)
{
    CBenchDrives kq900(folder / "kq900", "KQ900", kDrives);
    CFormviewStatus view;
    view.resize(1000, 400);
    view.show();
    tagBareList bare;
    Compare("status view rebuilt, 256 drives", [&] { view.Rebuild(&kq900.m_List); },
            "bare tree-list filled with 256 rows", [&] { bare.Fill(kDrives); });

    CBenchDrives kq6600(folder / "kq6600", "KQ6600", kDrives);
    for (CMachine *m : kq6600.m_List)
        SetAllAlarms(m);
    Compare("status view rebuilt, 256 KQ6600 drives x 64 alarms", [&] { view.Rebuild(&kq6600.m_List); },
            "bare tree-list filled with 16384 rows", [&] { bare.Fill(kDrives * 64); }, 3);
    std::printf("  rows shown: %u\n", view.m_Tree.GetRowCount());
}

// One drive's messages in a second: mostly status words, one fault and one
// link change (off line, then on line again a second later).
enum class enMessage { Status, Fault, Link };
enMessage MessageAt(int k)
{
    const int slot = k % kMessagesPerDrivePerSecond;
    return slot == 7 ? enMessage::Fault : slot == 13 ? enMessage::Link : enMessage::Status;
}

struct tagSustained {
    std::vector<double> perMessageUs;
    std::vector<double> repaintMs;
    long messages = 0;
};

// Hands out messages at the paced rate for the span, one drive after the
// other; handle gets the drive and the message's ordinal for that drive.
tagSustained RunSustained(const std::vector<CMachine *> &drives, QWidget *viewport,
                          const std::function<void(CMachine *, enMessage, int)> &handle)
{
    tagSustained out;
    const double rate = double(kMessagesPerDrivePerSecond) * double(drives.size());
    const auto start = Clock::now();
    auto nextRepaint = start + kRepaintEvery;
    while (Clock::now() - start < kSustained) {
        const long due = long(Ms(Clock::now() - start) * rate / 1000.0);
        while (out.messages < due) {
            CMachine *m = drives[size_t(out.messages % long(drives.size()))];
            const int ordinal = int(out.messages / long(drives.size()));
            const auto t0 = Clock::now();
            handle(m, MessageAt(ordinal), ordinal);
            out.perMessageUs.push_back(Ms(Clock::now() - t0) * 1000.0);
            ++out.messages;
        }
        if (Clock::now() >= nextRepaint) {
            out.repaintMs.push_back(TimeMs([&] { viewport->repaint(); }));
            nextRepaint += kRepaintEvery;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 1);
    }
    return out;
}

void BenchSustained(const fs::path &folder)
{
    CBenchDrives drives(folder / "sustained", "KQ900", kDrives);
    std::vector<CMachine *> list(drives.m_List.begin(), drives.m_List.end());
    CFormviewStatus view;
    view.resize(1000, 400);
    view.show();
    view.Rebuild(&drives.m_List);
    tagBareList bare;
    bare.Fill(kDrives);
    std::vector<HTREEITEM> bareRows;
    for (UINT r = 0; r < bare.tree.GetRowCount(); ++r)
        bareRows.push_back(bare.tree.GetRowItem(int(r)));

    const auto viewHandle = [&](CMachine *m, enMessage kind, int ordinal) {
        switch (kind) {
        case enMessage::Status:
            m->m_StatusWords[0] = int16_t(3 + (ordinal / kMessagesPerDrivePerSecond) % 2);
            view.UpdateRunState(m);
            break;
        case enMessage::Fault:
            m->m_nFaultWord[0] = 1 + (ordinal % 30);
            view.UpdateFaults(m);
            break;
        case enMessage::Link: {
            const int state = (ordinal / kMessagesPerDrivePerSecond) % 2;
            m->m_nLinkState = state;
            view.UpdateMachineRow(m, state);
            break;
        }
        }
    };
    // The peer finds the drive's row by a walk of the list, as a view without
    // a drive-to-record map would.
    const auto bareHandle = [&](CMachine *m, enMessage, int ordinal) {
        const size_t i = size_t(std::find(list.begin(), list.end(), m) - list.begin());
        bare.tree.SetItemText(bareRows[i], 1, ordinal % 2 ? QStringLiteral("Running") : QStringLiteral("Stopped"));
    };
    QWidget *viewViewport = view.m_Tree.GetWidget();
    QWidget *bareViewport = bare.tree.GetWidget();
    std::vector<double> viewMedian, viewP99, viewRepaint, bareMedian, bareP99, bareRepaint;
    long handled = 0;
    for (int round = 0; round < 3; ++round) {
        const tagSustained v = RunSustained(list, viewViewport, viewHandle);
        viewMedian.push_back(Percentile(v.perMessageUs, 0.5));
        viewP99.push_back(Percentile(v.perMessageUs, 0.99));
        viewRepaint.push_back(Percentile(v.repaintMs, 0.5));
        handled += v.messages;
        const tagSustained b = RunSustained(list, bareViewport, bareHandle);
        bareMedian.push_back(Percentile(b.perMessageUs, 0.5));
        bareP99.push_back(Percentile(b.perMessageUs, 0.99));
        bareRepaint.push_back(Percentile(b.repaintMs, 0.5));
    }
    std::printf("status, fault and link messages, 256 drives x 20/s (%ld handled)\n", handled);
    PrintSpread("  status view: time per message, median", viewMedian, "us");
    PrintSpread("  status view: time per message, 99th percentile", viewP99, "us");
    PrintSpread("  status view: repaint every 50 ms, median", viewRepaint);
    PrintSpread("  peer: bare tree-list, state cell only, median", bareMedian, "us");
    PrintSpread("  peer: bare tree-list, 99th percentile", bareP99, "us");
    PrintSpread("  peer: bare tree-list repaint, median", bareRepaint);
}

void BenchLiveAlarm(const fs::path &folder)
{
    CBenchDrives drives(folder / "alarm", "KQ6600", 1);
    CMachine *m = drives.m_List.front();
    SetAllAlarms(m);
    CFormviewAlarm view;
    view.resize(1000, 400);
    view.show();
    view.RebuildForDrive(m);
    view.RefreshFaultValues();
    bool flip = false;
    Compare("live alarm refresh, 64 alarm bits changed", [&] {
                // Two patterns of 64 bits' worth: every refresh lays the rows out anew.
                flip = !flip;
                m->m_nFaultWord[1] = flip ? -1 : int32_t(0x7FFFFFFF);
                view.RefreshFaultValues();
            },
            "the same refresh with nothing changed", [&] { view.RefreshFaultValues(); }, 25);
    std::printf("  rows shown: %u\n", view.m_Tree.GetRowCount());
}

} // namespace

int main(int argc, char **argv)
{
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (!LoadBenchDemoTables("bench_monitor_live", 0))
        return 1;
    g_UnknownText = GetLangText(QStringLiteral("IDS_CVelkStudioApp_str2"));
    RegisterTreeListClass();
    const fs::path folder = fs::temp_directory_path() / ("dd_bench_monitor_live_" + std::to_string(getpid()));
    fs::create_directories(folder);
    BenchRebuild(folder);
    BenchSustained(folder);
    BenchLiveAlarm(folder);
    std::error_code ec;
    fs::remove_all(folder, ec);
    delete g_pReadExcelConfigure;
    g_pReadExcelConfigure = nullptr;
    FreeAllMachineConfigs();
    return 0;
}
