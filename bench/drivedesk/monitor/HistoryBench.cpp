// The history views over a KQ900 drive's day files (written once through
// the data store's record file, then copied to every day), the clock fixed
// to 2014-06-23:
//  - 365 previous-day clicks over a year of state days of 1,440 records
//    (SAVE-TIME 60), time per click and the growth of the peak memory,
//    beside as many today clicks (first, before larger days are cached);
//  - the fault history of a day of 10,000 faults beside one of 100;
//  - a state day of 86,400 records (SAVE-TIME 1): its cold load (a day the
//    data store has not read yet) beside the warm load of the same day;
//  - the last of its 87 pages beside the first;
//  - a new record on that day (AppendNewStates: one page rewritten) beside
//    the day's query (which also copies one page);
//  - the resident memory (RSS) of days of 86,400 states beside their bytes
//    on disk: today's list, 20 previous days (the data store's cache), then
//    345 more clicks once the cache is full.
// Printed: median and spread (lowest to highest) over alternating rounds,
// in milliseconds unless said otherwise.
#include "ResidentMemory.h"
#include "BenchSupport.h"
#include "MonitorBenchSupport.h"
#include "CFormViewHistoryAlarm.h"
#include "CFormViewHistoryStatus.h"
#include "CMachine.h"

#include "DialogControls.h"
#include "MessageBox.h"
#include "projstore/CConverterFile.h"
#include "projstore/CDataFile.h"
#include "projstore/LocalDate.h"

#include <QApplication>
#include <QComboBox>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 9;

tagLocalDate BenchDate()
{
    return {2014, 6, 23};
}

tagValueInfo StateRecord(int k)
{
    tagValueInfo r;
    r.nStringCount = 0;
    r.nValueCount = 5;
    r.nValue[0] = (k % 86400) * 1000;
    r.nValue[1] = int32_t(3u << 16 | uint32_t(k & 0xFFFF));
    r.nValue[2] = 0x01000200;
    r.nValue[3] = 0x03000400;
    r.nValue[4] = 0x05000000;
    return r;
}

tagValueInfo FaultRecord(int k)
{
    tagValueInfo r;
    r.nStringCount = 0;
    r.nValueCount = 6;
    r.nValue[0] = (k * 7919) % 86400000;
    r.nValue[1] = 1 + k % 12;
    for (int i = 2; i < 6; ++i)
        r.nValue[i] = 100 + i;
    return r;
}

// A record file of count records made by make(k), through the data store.
void WriteDayFile(const fs::path &path, int count, tagValueInfo (*make)(int))
{
    fs::create_directories(path.parent_path());
    CDataFile file;
    if (file.Open(path.string(), true) != EM_SUCCESS) {
        std::fprintf(stderr, "bench_monitor_history: cannot write %s\n", path.c_str());
        return;
    }
    for (int k = 0; k < count; ++k)
        file.AddTip(make(k), false, false);
    file.Save();
    file.Close();
}

fs::path DayFile(const fs::path &drive, const char *prefix, int month, int day)
{
    return drive / std::to_string(month) / (std::string(prefix) + std::to_string(day) + ".db");
}

long PeakKiB()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

class CBenchDrive {
public:
    explicit CBenchDrive(const fs::path &project)
    {
        m_Info.strModel = "KQ900";
        m_Info.strName = "Mill";
        m_Info.nLinkType = 1;
        m_Info.nIPAddress = 0x7F000001;
        m_Info.nPort = 6000;
        m_Info.nOsciPort = 6001;
        CConverterFile probe;
        probe.Open(project.string(), &m_Info);
        m_Folder = probe.GetFolder();
        probe.Close();
        m_Project = project;
    }
    // Opens the folder (after its files were written) and the drive.
    CMachine *Open()
    {
        m_File = std::make_unique<CConverterFile>();
        m_File->Open(m_Project.string(), &m_Info);
        m_Machine = std::make_unique<CMachine>(QStringLiteral("KQ900"), QString());
        m_Machine->m_pConverterFile = m_File.get();
        m_Machine->m_nLinkState = 0;
        return m_Machine.get();
    }
    ~CBenchDrive()
    {
        m_Machine.reset();
        if (m_File)
            m_File->Close();
    }
    fs::path m_Folder;

private:
    fs::path m_Project;
    tagConverterInfo m_Info;
    std::unique_ptr<CConverterFile> m_File;
    std::unique_ptr<CMachine> m_Machine;
};

void BenchStateDay(const fs::path &project)
{
    CBenchDrive drive(project);
    WriteDayFile(DayFile(drive.m_Folder, "state_", 6, 23), 86400, StateRecord);
    // Days the cold loads read, each once.
    for (int d = 1; d <= kRounds; ++d)
        fs::copy_file(DayFile(drive.m_Folder, "state_", 6, 23), DayFile(drive.m_Folder, "state_", 6, d),
                      fs::copy_options::overwrite_existing);
    CMachine *m = drive.Open();
    CFormViewHistoryStatus view;
    view.resize(1200, 400);
    view.show();
    view.RebuildForDrive(m);
    QComboBox *pages = view.Combo(CHistoryDayView::IDC_PAGE);
    std::printf("state day of 86,400 records: %d pages\n", pages->count());

    std::vector<double> cold, warm;
    for (int round = 0; round < kRounds; ++round) {
        view.m_ShownDate = {2014, 6, round + 1};
        cold.push_back(TimeMs([&] { view.QueryDay(); }));
        warm.push_back(TimeMs([&] { view.QueryDay(); }));
    }
    PrintSpread("cold load of the day (query, last page shown)", cold);
    std::printf("  goal: no slower than before (about 200 ms), %s\n", Spread(cold).median <= 200 ? "met" : "MISSED");
    std::printf("  peer: ");
    PrintSpread("warm load of the same day", warm);

    view.OnToday();
    std::vector<double> last, first;
    for (int round = 0; round < kRounds; ++round) {
        pages->setCurrentIndex(pages->count() - 1);
        last.push_back(TimeMs([&] { view.ShowPage(); }));
        pages->setCurrentIndex(0);
        first.push_back(TimeMs([&] { view.ShowPage(); }));
    }
    PrintSpread("page 87 of 87", last);
    std::printf("  goal: a page of 1000 rows under 50 ms, %s\n", Spread(last).median < 50 ? "met" : "MISSED");
    std::printf("  peer: ");
    PrintSpread("page 1 of 87", first);

    view.OnToday();
    CConverterFile *folder = m->m_pConverterFile;
    std::vector<double> append, query;
    for (int round = 0; round < kRounds; ++round) {
        folder->AddState(StateRecord(86400 + round));
        append.push_back(TimeMs([&] { view.AppendNewStates(); }));
        query.push_back(TimeMs([&] { view.QueryDay(); }));
    }
    PrintSpread("a new record on that day (AppendNewStates)", append);
    std::printf("  peer: ");
    PrintSpread("the day's query (one page copied)", query);
}

void BenchYearOfClicks(const fs::path &project)
{
    CBenchDrive drive(project);
    const fs::path model = DayFile(drive.m_Folder, "state_", 6, 23);
    WriteDayFile(model, 1440, StateRecord);
    for (int back = 1; back < 366; ++back) {
        const tagLocalDate d = DateOfDayNumber(DayNumber(BenchDate()) - back);
        const fs::path path = DayFile(drive.m_Folder, "state_", d.nMonth, d.nDay);
        if (path != model) {
            fs::create_directories(path.parent_path());
            fs::copy_file(model, path, fs::copy_options::overwrite_existing);
        }
    }
    CMachine *m = drive.Open();
    CFormViewHistoryStatus view;
    view.resize(1200, 400);
    view.show();
    view.RebuildForDrive(m);
    const long before = PeakKiB();
    std::vector<double> previous, today;
    for (int click = 0; click < 365; ++click)
        previous.push_back(TimeMs([&] { view.OnPreviousDay(); }));
    const long after = PeakKiB();
    for (int click = 0; click < 365; ++click)
        today.push_back(TimeMs([&] { view.OnToday(); }));
    PrintSpread("previous-day click over days of 1,440 states (365)", previous);
    std::printf("  peer: ");
    PrintSpread("today click (365)", today);
    std::printf("peak memory: %ld KiB before the clicks, %ld KiB after (+%ld KiB)\n", before, after, after - before);
}

// Work done in a child process, so that the memory it frees is not there
// for the parent to reuse unseen.
void InChild(const std::function<void()> &work)
{
    const pid_t pid = fork();
    if (pid == 0) {
        work();
        _exit(0);
    }
    int status = 0;
    waitpid(pid, &status, 0);
}

// Days of 86,400 states (SAVE-TIME 1): today's and a year before it, the
// past ones hard links to one file (the store only reads them). Run first,
// before other figures leave freed memory behind.
void BenchDaysInMemory(const fs::path &project)
{
    CBenchDrive drive(project);
    const fs::path model = DayFile(drive.m_Folder, "state_", 6, 23);
    InChild([&] { WriteDayFile(model, 86400, StateRecord); });
    for (int back = 1; back < 367; ++back) {
        const tagLocalDate d = DateOfDayNumber(DayNumber(BenchDate()) - back);
        const fs::path path = DayFile(drive.m_Folder, "state_", d.nMonth, d.nDay);
        if (path != model) {
            fs::create_directories(path.parent_path());
            fs::remove(path);
            fs::create_hard_link(model, path);
        }
    }
    const long dayKiB = long(fs::file_size(model) / 1024);
    CFormViewHistoryStatus view;
    view.resize(1200, 400);
    view.show();
    const long before = ResidentKiB();
    CMachine *m = drive.Open();
    const long opened = ResidentKiB();
    view.RebuildForDrive(m);
    view.OnToday();
    const long shown = ResidentKiB();
    for (int click = 0; click < 20; ++click)
        view.OnPreviousDay();
    const long full = ResidentKiB();
    for (int click = 20; click < 365; ++click)
        view.OnPreviousDay();
    const long year = ResidentKiB();
    std::printf("days of 86,400 states, %ld KiB each on disk:\n", dayKiB);
    const long dayGoal = std::min(2 * dayKiB + 16, 4096L);
    std::printf("  today's list opened: RSS +%ld KiB beside %ld KiB on disk (goal: at most %ld KiB, 2x + a few kB, "
                "and 4 MB), %s\n",
                opened - before, dayKiB, dayGoal, opened - before <= dayGoal ? "met" : "MISSED");
    std::printf("  today shown (a page of 1000 rows): RSS +%ld KiB\n", shown - opened);
    const long daysGoal = std::min(40 * dayKiB, 100L * 1024);
    std::printf("  20 previous days (the cache full): RSS +%ld KiB beside %ld KiB on disk (goal: at most %ld KiB, "
                "and 100 MB), %s\n",
                full - shown, 20 * dayKiB, daysGoal, full - shown <= daysGoal ? "met" : "MISSED");
    // A page or two the allocator keeps is not growth.
    std::printf("  345 more previous days: RSS %+ld KiB (goal: nothing, beyond 256 KiB of allocator pages), %s\n",
                year - full, year - full <= 256 ? "met" : "MISSED");
}

void BenchFaultDay(const fs::path &project)
{
    CBenchDrive drive(project);
    WriteDayFile(DayFile(drive.m_Folder, "fault_", 6, 22), 10000, FaultRecord);
    WriteDayFile(DayFile(drive.m_Folder, "fault_", 6, 21), 100, FaultRecord);
    CMachine *m = drive.Open();
    CFormViewHistoryAlarm view;
    view.resize(1200, 400);
    view.show();
    view.RebuildForDrive(m);
    std::vector<double> big, small;
    for (int round = 0; round < kRounds; ++round) {
        view.m_ShownDate = {2014, 6, 22};
        big.push_back(TimeMs([&] { view.QueryDay(); }));
        view.m_ShownDate = {2014, 6, 21};
        small.push_back(TimeMs([&] { view.QueryDay(); }));
    }
    PrintSpread("fault history of a day of 10,000 faults", big);
    std::printf("  peer: ");
    PrintSpread("fault history of a day of 100 faults", small);
}

} // namespace

int main(int argc, char **argv)
{
    if (!getenv("QT_QPA_PLATFORM"))
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
    QApplication app(argc, argv);
    if (!LoadBenchDemoTables("bench_monitor_history", 0))
        return 1;
    g_UnknownText = GetLangText(QStringLiteral("IDS_CVelkStudioApp_str2"));
    SetLocalDateHook(&BenchDate);
    // A refused day (the 365th click) answers its message at once.
    SetMessageBoxHook([](const QString &, const QString &, UINT) { return IDOK; });
    const fs::path root = fs::temp_directory_path() / ("dd_bench_monitor_history_" + std::to_string(getpid()));
    int n = 0;
    for (void (*bench)(const fs::path &) : {BenchDaysInMemory, BenchYearOfClicks, BenchFaultDay, BenchStateDay}) {
        const fs::path project = root / std::to_string(n++);
        fs::create_directories(project);
        bench(project);
    }
    std::error_code ec;
    fs::remove_all(root, ec);
    SetLocalDateHook(nullptr);
    delete g_pReadExcelConfigure;
    g_pReadExcelConfigure = nullptr;
    FreeAllMachineConfigs();
    return 0;
}
