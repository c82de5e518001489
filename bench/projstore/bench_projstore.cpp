// Data-store figures: flushed appends to a day file, opening and closing a
// 256-drive project that holds a year of day files, and emptying a year of
// day files after a year unused.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "projstore/projstore.h"

namespace {
const tagLocalDate kToday = {2026, 12, 20};

tagLocalDate FixedToday()
{
    return kToday;
}

std::string ScratchFolder(const char *what)
{
    const char *base = std::getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/projstore-bench-" + what + "-XXXXXX";
    if (!mkdtemp(tmpl.data()))
        std::abort();
    return tmpl;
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

// A day file of ten state records, written directly (no flush) to set up fast.
void WriteDayFile(const std::string &path)
{
    static const std::string bytes = [] {
        std::string payload;
        tagValueInfo r;
        r.nValueCount = 5;
        for (int i = 0; i < 10; ++i) {
            r.nValue[0] = i * 30000;
            CDataFile::Encode(r, payload);
        }
        for (char &c : payload)
            c = char(~static_cast<unsigned char>(c));
        return "VELK_STUDIO_FILE" + payload + "VELK_STUDIO_FILE";
    }();
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(bytes.data(), std::streamsize(bytes.size()));
}

// Every day of the year before today, for every kind of day file.
void FillYear(const std::string &driveFolder)
{
    long today = DayNumber(kToday);
    for (long n = today - 364; n <= today; ++n) {
        tagLocalDate d = DateOfDayNumber(n);
        std::string month = driveFolder + "/" + std::to_string(d.nMonth);
        std::filesystem::create_directories(month);
        for (const char *kind : {"state_", "fault_", "log_", "alarmhandle_"})
            WriteDayFile(month + "/" + kind + std::to_string(d.nDay) + ".db");
    }
}

// A project "P" in the folder with drives D0 .. D<count - 1>.
void MakeProject(CProjectAllFile &p, const std::string &folder, int count)
{
    tagConverterInfo first = Drive("D0");
    p.CreateProject(folder, "P", &first);
    for (int i = 0; i < count; ++i) {
        tagConverterInfo d = Drive("D" + std::to_string(i));
        p.AddConverter(&d);
    }
}

void BM_AppendFlushedRecord(benchmark::State &state)
{
    SetLocalDateHook(&FixedToday);
    std::string folder = ScratchFolder("append");
    CConverterFile drive;
    tagConverterInfo info = Drive("D");
    if (drive.Open(folder, &info) != EM_SUCCESS)
        state.SkipWithError("open failed");
    tagValueInfo r;
    r.nValueCount = 5;
    int32_t t = 0;
    for (auto _ : state) {
        r.nValue[0] = ++t;
        drive.AddState(r);
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["records_per_s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
    drive.Close();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_AppendFlushedRecord)->Unit(benchmark::kMicrosecond)->MinTime(1.0)->UseRealTime();

void BM_OpenClose256DrivesWithAYear(benchmark::State &state)
{
    SetLocalDateHook(&FixedToday);
    std::string folder = ScratchFolder("project");
    {
        CProjectAllFile p;
        MakeProject(p, folder, 256);
    }
    for (int i = 0; i < 256; ++i)
        FillYear(folder + "/P/D" + std::to_string(i));
    // The first open empties today's files; the timed ones find the project
    // used today, as after any normal close.
    CProjectAllFile p;
    if (p.OpenProject(folder + "/P/P.vkx") != EM_SUCCESS)
        state.SkipWithError("open failed");
    p.CloseProject();
    for (auto _ : state) {
        if (p.OpenProject(folder + "/P/P.vkx") != EM_SUCCESS)
            state.SkipWithError("open failed");
        p.CloseProject();
    }
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_OpenClose256DrivesWithAYear)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

class CBenchProject : public CProjectAllFile {
public:
    using CProjectAllFile::ClearNotUsedFile;
};

void BM_ClearNotUsedFileAfterAYear(benchmark::State &state)
{
    SetLocalDateHook(&FixedToday);
    std::string folder = ScratchFolder("ring");
    CBenchProject p;
    MakeProject(p, folder, 1);
    CConverterFile *drive = p.FindConverterFile("D0");
    const int yearAgo = MakeDateStamp({kToday.nYear - 1, kToday.nMonth, kToday.nDay});
    for (auto _ : state) {
        state.PauseTiming();
        FillYear(drive->GetFolder());
        state.ResumeTiming();
        p.ClearNotUsedFile(drive, yearAgo, MakeDateStamp(kToday));
    }
    state.counters["files_per_drive"] = 365 * 4;
    p.CloseProject();
    std::filesystem::remove_all(folder);
}
BENCHMARK(BM_ClearNotUsedFileAfterAYear)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();
} // namespace

BENCHMARK_MAIN();
