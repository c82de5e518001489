// Start-up table loading against a plain CSV pass over the same files: the
// demo Database and a generated large one (10 models, 50 groups of 100
// codes). The loader's time is reported whole (it includes the fixed 100 ms
// poll of the model-list phase) and for the per-model phase alone, and the
// per-model phase is printed as a multiple of the CSV pass.
#include "CConfigLoadUi.h"
#include "CLoadSplash.h"
#include "CReadExcelConfigure.h"
#include "ConfigTables.h"
#include "CsvParser.h"
#include "LanguageText.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <unistd.h>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

class CBenchSplash : public CWaitOnlySplash {
public:
    void RunModal() override
    {
        const auto start = Clock::now();
        CWaitOnlySplash::RunModal();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    static inline double seconds = 0;
};

class CBenchUi : public CConfigLoadUi {
public:
    int failures = 0;
    void ShowModelListError(const QString &text) override { std::fprintf(stderr, "%s\n", qPrintable(text)); }
    CLoadSplash *CreateSplash() override { return new CBenchSplash; }
    bool AskContinue(const std::vector<tagLoadResult> &failed) override
    {
        failures += static_cast<int>(failed.size());
        return true;
    }
};

void WriteFile(const fs::path &p, const std::string &text)
{
    std::ofstream(p, std::ios::binary) << text;
}

fs::path MakeLargeDatabase()
{
    const fs::path root = fs::temp_directory_path() / ("dd_bench_tables_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Database");
    std::string list;
    for (int m = 0; m < 10; ++m) {
        const std::string model = "BIG" + std::to_string(m);
        list += model + ",8451,8451,8192,1,1,49,12808,4,1792,1793,12,255,-1,0,\r\n";
        std::string fun;
        for (int g = 0; g < 50; ++g) {
            char group[8];
            std::snprintf(group, sizeof group, "P%02d", g);
            fun += std::string("GROUP,") + group + ",Group " + std::to_string(g) + ",\r\n";
            for (int i = 0; i < 100; ++i) {
                const int reg = g << 8 | i;
                char code[16];
                std::snprintf(code, sizeof code, "P%02d.%02d", g, i);
                if (i % 4 == 0)
                    fun += std::to_string(reg) + "," + std::to_string(reg) + "," + code + ",Selection " + code
                           + ",0,1,0,0,0,3,,\"0:Off\n1:On\n2:Automatic\n3:Manual\"\r\n";
                else
                    fun += std::to_string(reg) + "," + std::to_string(reg) + "," + code + ",Value " + code
                           + ",10.00,100,0,1,0.00,600.00,Hz,Setting of " + code + " in hertz\r\n";
            }
        }
        fun += "RUN CONTROL VARIABLES\r\n8194,8194,C0.00,Frequency reference,0.00,100,0,1,0.00,600.00,Hz,Reference\r\n";
        std::string status, alarm, signal;
        for (int r = 0; r < 100; ++r)
            status += std::to_string(r) + "," + std::to_string(12288 + r) + "," + std::to_string(12288 + r)
                      + ",Status " + std::to_string(r) + ",Hz,100,66,11,1\r\n";
        for (int a = 1; a <= 700; ++a)
            alarm += std::to_string(a) + ",E" + std::to_string(a) + ",Fault " + std::to_string(a)
                     + ",A cause of the fault,What to do about it\r\n";
        for (int s = 0; s < 200; ++s)
            signal += std::to_string(12288 + s) + "," + std::to_string(12832 + s) + ",Signal " + std::to_string(s)
                      + ",100,5000,Hz,65535,0,0,NULL,0,2,P01.02*0.5 P01.03,0,word\r\n";
        const fs::path base = root / "Database" / ("EN_" + model);
        WriteFile(base.string() + "_FUNCODE.db", fun);
        WriteFile(base.string() + "_STATUS.db", status);
        WriteFile(base.string() + "_ALARM.db", alarm);
        WriteFile(base.string() + "_ETHSIGNAL.db", signal);
        WriteFile(base.string() + "_COMSIGNAL.db", signal);
    }
    WriteFile(root / "Database" / "MACHINE_LIST.db", list);
    return root;
}

struct tagTimes {
    double load = 0, perModel = 0, csv = 0;
    int runs = 0, csvRuns = 0;
};
std::map<std::string, tagTimes> g_Times;
std::map<std::string, fs::path> g_Folders;

void BM_LoadConfigTables(benchmark::State &state, const std::string &which)
{
    const QString folder = QString::fromStdString(g_Folders[which].string() + "/");
    tagTimes &t = g_Times[which];
    for (auto _ : state) {
        CBenchUi ui;
        g_pReadExcelConfigure = new CReadExcelConfigure;
        const auto start = Clock::now();
        const int rc = LoadConfigTables(folder, "EN", ui);
        t.load += std::chrono::duration<double>(Clock::now() - start).count();
        t.perModel += CBenchSplash::seconds;
        ++t.runs;
        state.PauseTiming();
        if (rc != 0 || ui.failures)
            state.SkipWithError("the tables did not load");
        delete g_pReadExcelConfigure;
        g_pReadExcelConfigure = nullptr;
        FreeAllMachineConfigs();
        state.ResumeTiming();
    }
}

void BM_CsvPass(benchmark::State &state, const std::string &which)
{
    const fs::path db = g_Folders[which] / "Database";
    tagTimes &t = g_Times[which];
    for (auto _ : state) {
        const auto start = Clock::now();
        size_t rows = 0;
        for (const auto &e : fs::directory_iterator(db)) {
            if (e.path().extension() != ".db" || e.path().filename() == "MACHINE_LIST.db")
                continue;
            std::ifstream in(e.path(), std::ios::binary);
            const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            CStdStringArray matrix;
            std::string key;
            ParseCsvText(text, matrix, key);
            rows += static_cast<size_t>(matrix.getRow());
        }
        benchmark::DoNotOptimize(rows);
        t.csv += std::chrono::duration<double>(Clock::now() - start).count();
        ++t.csvRuns;
    }
}

} // namespace

int main(int argc, char **argv)
{
    g_LanguageFilePath = QStringLiteral(DD_SOURCE_DIR "/dist/Language/English.ini");
    g_Folders["demo"] = fs::path(DD_SOURCE_DIR) / "dist";
    g_Folders["large"] = MakeLargeDatabase();
    for (const char *which : {"demo", "large"}) {
        benchmark::RegisterBenchmark((std::string("LoadConfigTables/") + which).c_str(), BM_LoadConfigTables,
                                     std::string(which))
            ->Unit(benchmark::kMillisecond)->Iterations(5);
        benchmark::RegisterBenchmark((std::string("CsvPass/") + which).c_str(), BM_CsvPass, std::string(which))
            ->Unit(benchmark::kMillisecond);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    for (const auto &[which, t] : g_Times) {
        if (!t.runs || !t.csvRuns)
            continue;
        const double load = t.load / t.runs * 1e3, perModel = t.perModel / t.runs * 1e3, csv = t.csv / t.csvRuns * 1e3;
        std::printf("%-5s: load %.1f ms (per-model tables %.1f ms), CSV pass %.1f ms, ratio %.2f\n", which.c_str(),
                    load, perModel, csv, perModel / csv);
    }
    fs::remove_all(g_Folders["large"]);
    return 0;
}
