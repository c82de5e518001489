// Data-store figures, each against a plain peer doing the same file work in
// the same run (runs alternate; the median of the runs is printed with its
// spread, and the ratio store / peer of each pair):
//  - a durable append to a day file, against a plain write of the same bytes
//    with one flush per record;
//  - creating a project of 256 drives, against writing the same folders and
//    files plainly, one flush per file;
//  - opening and closing a 256-drive project that holds a year of day files,
//    against reading the same files and writing the project file once;
//  - emptying a year of one drive's day files after a year unused, against
//    rewriting the same files plainly, one flush per file;
//  - 256 drive folders taking a state record every second for an hour (the
//    clock simulated, the files in memory where /dev/shm is there, since only
//    the memory counts): the growth of the process's resident memory beside
//    the bytes the state files grew. The store alone; bench_record_hour runs
//    the drive objects' own recorders.
// With --check every figure runs once, small, and its results are checked
// (the test suite runs that); nothing is timed then.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "ResidentMemory.h"
#include "projstore/projstore.h"

namespace {
const tagLocalDate kToday = {2026, 12, 20};

tagLocalDate FixedToday()
{
    return kToday;
}

bool g_bCheck = false;
int g_nFailures = 0;

void Check(bool ok, const char *what)
{
    if (!ok) {
        std::fprintf(stderr, "check failed: %s\n", what);
        ++g_nFailures;
    }
}

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string ScratchFolder(const char *what, bool inMemory = false)
{
    const char *base = std::getenv("TMPDIR");
    std::string root = base && *base ? base : "/tmp";
    if (inMemory && ::access("/dev/shm", W_OK) == 0)
        root = "/dev/shm";
    std::string tmpl = root + "/projstore-bench-" + what + "-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        std::abort();
    return tmpl;
}

// Plain file writes of the peers.
void PlainWrite(const std::string &path, const std::string &bytes, bool flush)
{
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size()) || (flush && ::fdatasync(fd) != 0))
        std::abort();
    ::close(fd);
}

std::string PlainRead(const std::string &path)
{
    std::string bytes;
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return bytes;
    char buf[65536];
    for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;)
        bytes.append(buf, size_t(n));
    ::close(fd);
    return bytes;
}

std::string Container(const std::string &payload)
{
    std::string s = "VELK_STUDIO_FILE";
    for (char c : payload)
        s.push_back(char(~static_cast<unsigned char>(c)));
    return s + "VELK_STUDIO_FILE";
}

tagConverterInfo Drive(const std::string &name)
{
    tagConverterInfo c;
    c.strModel = "KQ6600";
    c.strVersion = "V";
    c.strName = name;
    c.nLinkType = 1;
    c.nIPAddress = 0x7F000002;
    return c;
}

tagValueInfo StateRecord(int32_t t)
{
    tagValueInfo r;
    r.nValueCount = 5;
    r.nValue[0] = t;
    return r;
}

// A median with the smallest and largest of the runs.
struct tagSpread {
    double median, low, high;
};

tagSpread SpreadOf(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return {v[v.size() / 2], v.front(), v.back()};
}

// Runs store and peer alternately (each returns seconds per unit of work) and
// prints both and their ratio; gives the median ratio.
double Compare(const char *what, const char *unit, double scale, int runs, const std::function<double()> &store,
               const std::function<double()> &peer)
{
    std::vector<double> s, p, ratio;
    for (int i = 0; i < runs; ++i) {
        double a, b;
        if (i % 2 == 0) {
            a = store();
            b = peer();
        } else {
            b = peer();
            a = store();
        }
        s.push_back(a * scale);
        p.push_back(b * scale);
        ratio.push_back(a / b);
    }
    tagSpread ss = SpreadOf(s), ps = SpreadOf(p), rs = SpreadOf(ratio);
    if (g_bCheck)
        return rs.median;
    std::printf("%-34s store %9.2f %s (%.2f..%.2f)   peer %9.2f %s (%.2f..%.2f)   ratio %.2f (%.2f..%.2f), %d runs\n",
                what, ss.median, unit, ss.low, ss.high, ps.median, unit, ps.low, ps.high, rs.median, rs.low, rs.high,
                runs);
    std::fflush(stdout);
    return rs.median;
}

// Appends to today's state file of one drive.
void AppendFigure(int records, int runs)
{
    std::string folder = ScratchFolder("append");
    CConverterFile drive;
    tagConverterInfo info = Drive("D");
    Check(drive.Open(folder, &info) == EM_SUCCESS, "append: drive opens");
    std::string bytes;
    CDataFile::Encode(StateRecord(0), bytes);
    std::string stored = Container(bytes).substr(16, bytes.size());
    int32_t t = 0;
    auto store = [&] {
        double start = Now();
        for (int i = 0; i < records; ++i)
            drive.AddState(StateRecord(++t));
        return (Now() - start) / records;
    };
    const std::string plainPath = folder + "/plain.db";
    auto peer = [&] {
        int fd = ::open(plainPath.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        double start = Now();
        for (int i = 0; i < records; ++i)
            if (::write(fd, stored.data(), stored.size()) != ssize_t(stored.size()) || ::fdatasync(fd) != 0)
                std::abort();
        double s = (Now() - start) / records;
        ::close(fd);
        return s;
    };
    const double ratio = Compare("append a state record", "us", 1e6, runs, store, peer);
    if (!g_bCheck)
        std::printf("  goal: ratio at most 2 (a kill, a full disk or an I/O error leaves the old or the new file), %s\n",
                    ratio <= 2 ? "met" : "MISSED");
    Check(drive.GetStateCount() == records * runs, "append: every record in the list");
    drive.Close();
    CDataFile back;
    Check(back.Open(folder + "/D/12/state_20.db", false) == EM_SUCCESS && back.GetTipCount() == records * runs,
          "append: every record in the file");
    std::filesystem::remove_all(folder);
}

// A project "P" in the folder with drives D0 .. D<count - 1>.
bool MakeProject(const std::string &folder, int count)
{
    CProjectAllFile p;
    tagConverterInfo first = Drive("D0");
    if (p.CreateProject(folder, "P", &first) != EM_SUCCESS)
        return false;
    // All at once, as the program adds the drives of its new-drive dialog.
    std::vector<tagConverterInfo> drives;
    for (int i = 0; i < count; ++i)
        drives.push_back(Drive("D" + std::to_string(i)));
    const std::vector<enErrorMessage> results = p.AddConverters(drives);
    return std::all_of(results.begin(), results.end(), [](enErrorMessage e) { return e == EM_SUCCESS; });
}

// The same folders and files as MakeProject, written plainly.
void MakePlainProject(const std::string &folder, int count)
{
    static const char *files[] = {"config.db", "runtime.db", "mark.db", "modify.db",
                                  "12/fault_20.db", "12/state_20.db", "12/alarmhandle_20.db", "12/log_20.db"};
    const std::string project = folder + "/P";
    ::mkdir(project.c_str(), 0755);
    std::string text(128, 'x');
    PlainWrite(project + "/P.vkx", Container(text), true);
    for (int i = 0; i < count; ++i) {
        std::string drive = project + "/D" + std::to_string(i);
        ::mkdir(drive.c_str(), 0755);
        ::mkdir((drive + "/12").c_str(), 0755);
        for (const char *f : files)
            PlainWrite(drive + "/" + f, Container(""), true);
        text += std::string(60, 'x');
        PlainWrite(project + "/P.vkx", Container(text), true);
    }
}

void CreateFigure(int drives, int runs)
{
    auto timed = [](const std::function<void(const std::string &)> &make) {
        std::string folder = ScratchFolder("create");
        double start = Now();
        make(folder);
        double s = Now() - start;
        std::filesystem::remove_all(folder);
        return s;
    };
    auto store = [&] {
        return timed([&](const std::string &folder) {
            Check(MakeProject(folder, drives), "create: every drive added");
            CProjectAllFile p;
            Check(p.OpenProject(folder + "/P/P.vkx") == EM_SUCCESS && p.GetInfo().nConverterCount == drives,
                  "create: the project opens with every drive");
        });
    };
    auto peer = [&] { return timed([&](const std::string &folder) { MakePlainProject(folder, drives); }); };
    Compare("create a project of 256 drives", "s", 1, runs, store, peer);
}

// Every day of the year before today, for every kind of day file, each
// holding ten state records.
void FillYear(const std::string &driveFolder, int days)
{
    static const std::string bytes = [] {
        std::string payload;
        for (int i = 0; i < 10; ++i)
            CDataFile::Encode(StateRecord(i * 30000), payload);
        return Container(payload);
    }();
    long today = DayNumber(kToday);
    for (long n = today - days + 1; n <= today; ++n) {
        tagLocalDate d = DateOfDayNumber(n);
        std::string month = driveFolder + "/" + std::to_string(d.nMonth);
        ::mkdir(month.c_str(), 0755);
        for (const char *kind : {"state_", "fault_", "log_", "alarmhandle_"})
            PlainWrite(month + "/" + kind + std::to_string(d.nDay) + ".db", bytes, false);
    }
}

void OpenCloseFigure(int drives, int days, int runs)
{
    std::string folder = ScratchFolder("project");
    Check(MakeProject(folder, drives), "open: project made");
    for (int i = 0; i < drives; ++i)
        FillYear(folder + "/P/D" + std::to_string(i), days);
    ::sync();
    const std::string vkx = folder + "/P/P.vkx";
    // The first open empties today's files; the timed ones find the project
    // used today, as after any normal close.
    CProjectAllFile p;
    Check(p.OpenProject(vkx) == EM_SUCCESS, "open: first open");
    p.CloseProject();
    auto store = [&] {
        double start = Now();
        bool opened = p.OpenProject(vkx) == EM_SUCCESS && p.GetInfo().nConverterCount == drives;
        p.CloseProject();
        double s = Now() - start;
        Check(opened, "open: every drive opens");
        return s;
    };
    static const char *files[] = {"config.db", "runtime.db", "mark.db", "modify.db",
                                  "12/fault_20.db", "12/state_20.db", "12/alarmhandle_20.db", "12/log_20.db"};
    auto peer = [&] {
        double start = Now();
        std::string text = PlainRead(vkx);
        for (int i = 0; i < drives; ++i)
            for (const char *f : files)
                PlainRead(folder + "/P/D" + std::to_string(i) + "/" + f);
        PlainWrite(folder + "/P/peer.vkx", text, true);
        return Now() - start;
    };
    Compare("open and close 256 drives, a year", "ms", 1e3, runs, store, peer);
    CDataFile past;
    Check(past.Open(folder + "/P/D0/12/state_1.db", false) == EM_SUCCESS && past.GetTipCount() == 10,
          "open: past days kept");
    std::filesystem::remove_all(folder);
}

class CBenchProject : public CProjectAllFile {
public:
    using CProjectAllFile::ClearNotUsedFile;
};

void EmptyYearFigure(int days, int runs)
{
    std::string folder = ScratchFolder("ring");
    CBenchProject p;
    tagConverterInfo first = Drive("D0");
    Check(p.CreateProject(folder, "P", &first) == EM_SUCCESS && p.AddConverter(&first) == EM_SUCCESS,
          "ring: project made");
    CConverterFile *drive = p.FindConverterFile("D0");
    const std::string driveFolder = drive->GetFolder();
    const int lastUse = MakeDateStamp(DateOfDayNumber(DayNumber(kToday) - days));
    auto store = [&] {
        FillYear(driveFolder, days);
        ::sync();
        double start = Now();
        p.ClearNotUsedFile(drive, lastUse, MakeDateStamp(kToday));
        double s = Now() - start;
        CDataFile past;
        Check(past.Open(driveFolder + "/12/fault_19.db", false) == EM_SUCCESS && past.GetTipCount() == 0,
              "ring: past days emptied");
        return s;
    };
    auto peer = [&] {
        FillYear(driveFolder, days);
        ::sync();
        double start = Now();
        long today = DayNumber(kToday);
        for (long n = today - days + 1; n <= today; ++n) {
            tagLocalDate d = DateOfDayNumber(n);
            std::string month = driveFolder + "/" + std::to_string(d.nMonth) + "/";
            for (const char *kind : {"state_", "fault_", "log_", "alarmhandle_"})
                PlainWrite(month + kind + std::to_string(d.nDay) + ".db", Container(""), true);
        }
        return Now() - start;
    };
    Compare("empty a year of one drive's days", "ms", 1e3, runs, store, peer);
    p.CloseProject();
    std::filesystem::remove_all(folder);
}
// A drive's state record as its recorder makes it: the time of day in ms,
// then the logged status words two to a value.
tagValueInfo RecordedState(int second, int drive)
{
    tagValueInfo r;
    r.nValueCount = 5;
    r.nValue[0] = second * 1000;
    r.nValue[1] = int32_t(uint32_t(drive) << 16 | 0x0003);
    r.nValue[2] = 0x01000200;
    r.nValue[3] = 0x03000400;
    r.nValue[4] = int32_t(uint32_t(second & 0xFFFF) << 16);
    return r;
}

void RecordHourFigure(int drives, int seconds)
{
    std::string folder = ScratchFolder("hour", true);
    std::vector<std::unique_ptr<CConverterFile>> files;
    for (int i = 0; i < drives; ++i) {
        files.push_back(std::make_unique<CConverterFile>());
        tagConverterInfo info = Drive("D" + std::to_string(i));
        Check(files.back()->Open(folder, &info) == EM_SUCCESS, "hour: drive opens");
    }
    const long before = ResidentKiB();
    for (int second = 0; second < seconds; ++second)
        for (int i = 0; i < drives; ++i)
            files[size_t(i)]->AddState(RecordedState(second, i));
    const long after = ResidentKiB();
    long long grown = 0;
    for (int i = 0; i < drives; ++i) {
        Check(files[size_t(i)]->GetStateCount() == seconds, "hour: every record in the list");
        grown += (long long)std::filesystem::file_size(folder + "/D" + std::to_string(i) + "/12/state_20.db") -
                 2 * CFileBase::MAGIC_SIZE;
    }
    if (!g_bCheck)
        std::printf("%d drive folders taking a state record every second for an hour (the store alone; the drive "
                    "objects: bench_record_hour): RSS +%ld KiB beside +%lld KiB their state files grew (goal: at "
                    "most 2x, %lld KiB)\n",
                    drives, after - before, grown / 1024, 2 * grown / 1024);
    files.clear();
    std::filesystem::remove_all(folder);
}
} // namespace

int main(int argc, char **argv)
{
    g_bCheck = argc > 1 && std::strcmp(argv[1], "--check") == 0;
    SetLocalDateHook(&FixedToday);
    const int runs = g_bCheck ? 1 : 7;
    AppendFigure(g_bCheck ? 20 : 200, runs);
    CreateFigure(g_bCheck ? 8 : 256, g_bCheck ? 1 : 5);
    OpenCloseFigure(g_bCheck ? 4 : 256, g_bCheck ? 40 : 365, runs);
    EmptyYearFigure(g_bCheck ? 40 : 365, g_bCheck ? 1 : 5);
    RecordHourFigure(g_bCheck ? 4 : 256, g_bCheck ? 60 : 3600);
    if (g_bCheck)
        std::printf("bench_projstore checks: %s\n", g_nFailures ? "FAILED" : "passed");
    return g_nFailures ? 1 : 0;
}
