// Start-up table loading against a plain CSV pass over the same files, on
// three sets: the demo Database, a large generated one (10 models whose
// tables are full: 50 groups of 100 codes, 700 alarms, 200 signals) and 100
// generated models, each a copy of the demo KQ900 with its variant.
//
// Time: the loader's per-model phase (what the splash waits for) against
// the CSV pass, in alternating rounds after one untimed run of each,
// printed as the median ratio with its spread; and the same for the first
// run of each side in a fresh process, as the program loads once at
// start-up (its memory fresh from the system). Memory: each set is loaded in a child process of its own, which
// reports its resident size before and after loading (the loader context
// kept, as the program keeps it) and the bytes the loaded rows take in
// their records: growth / rows shows that memory follows what the tables
// hold. Where the program is built, it is also started (offscreen, in a
// folder of its own with the set's Database) and its resident size is read
// once it has settled: the 100-model set must start in under 200 MB.
//
// "--check" only checks that every set loads completely and that the child
// reports sane figures (run by CTest); "--rounds N" and "--filter TEXT"
// choose the rounds and the timed sets.
#include "../CAlternatingRuns.h"

#include "CConfigLoadUi.h"
#include "CLoadSplash.h"
#include "CPageChunks.h"
#include "CReadExcelConfigure.h"
#include "ConfigTables.h"
#include "CsvParser.h"
#include "LanguageText.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <thread>
#include <vector>

extern char **environ;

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
    void ShowModelListError(const QString &text) override
    {
        ++failures;
        std::fprintf(stderr, "%s\n", qPrintable(text));
    }
    CLoadSplash *CreateSplash() override { return new CBenchSplash; }
    bool AskContinue(const std::vector<tagLoadResult> &failed) override
    {
        for (const tagLoadResult &r : failed)
            std::fprintf(stderr, "%s: %s\n", r.path.c_str(), r.message.c_str());
        failures += static_cast<int>(failed.size());
        return true;
    }
};

void WriteFile(const fs::path &p, const std::string &text)
{
    std::ofstream(p, std::ios::binary) << text;
}

std::string ReadFile(const fs::path &p)
{
    std::ifstream in(p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

fs::path NewSetFolder(const std::string &name)
{
    const fs::path root = fs::temp_directory_path() / ("dd_bench_tables_" + name + "_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "Database");
    return root;
}

fs::path MakeLargeDatabase()
{
    const fs::path root = NewSetFolder("large");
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

// 100 models "GEN00".."GEN99", each with the files of the demo KQ900 and its
// variant: a model list as long as the list allows, of realistic tables.
constexpr int kGeneratedModels = 100;

fs::path MakeHundredModels()
{
    const fs::path root = NewSetFolder("hundred");
    const fs::path demo = fs::path(DD_SOURCE_DIR) / "dist" / "Database";
    std::string row = ReadFile(demo / "MACHINE_LIST.db");
    row = row.substr(row.find("\nKQ900,") + 1);
    row = row.substr(row.find(','), row.find('\n') - row.find(',') + 1);
    std::string list;
    for (int m = 0; m < kGeneratedModels; ++m) {
        char model[8];
        std::snprintf(model, sizeof model, "GEN%02d", m);
        list += model + row;
        for (const char *suffix :
             {"_FUNCODE.db", "_FUNCODE_V1.10.db", "_ETHSIGNAL.db", "_COMSIGNAL.db", "_ALARM.db", "_STATUS.db"})
            fs::copy_file(demo / (std::string("EN_KQ900") + suffix),
                          root / "Database" / ("EN_" + std::string(model) + suffix));
    }
    WriteFile(root / "Database" / "MACHINE_LIST.db", list);
    return root;
}

struct tagSet {
    std::string name;
    fs::path folder;
    size_t configs; // configurations a complete load gives
};

// One load as the program does it; the per-model phase in seconds, or -1
// when anything failed.
double LoadOnce(const fs::path &folder, bool keepContext = false)
{
    CBenchUi ui;
    g_pReadExcelConfigure = new CReadExcelConfigure;
    const int rc = LoadConfigTables(QString::fromStdString(folder.string() + "/"), "EN", ui);
    const double seconds = CBenchSplash::seconds;
    if (!keepContext) {
        delete g_pReadExcelConfigure;
        g_pReadExcelConfigure = nullptr;
    }
    return rc == 0 && ui.failures == 0 ? seconds : -1;
}

void CsvPass(const fs::path &folder)
{
    size_t rows = 0;
    for (const auto &e : fs::directory_iterator(folder / "Database")) {
        if (e.path().extension() != ".db" || e.path().filename() == "MACHINE_LIST.db")
            continue;
        std::ifstream in(e.path(), std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        CStdStringArray matrix;
        std::string key;
        ParseCsvText(text, matrix, key);
        rows += static_cast<size_t>(matrix.getRow());
    }
    if (rows == 0)
        std::fprintf(stderr, "the CSV pass read no rows\n");
}

// The per-model phase of as many loads as fill a tenth of a second.
double LoaderRun(const fs::path &folder)
{
    double spent = 0;
    int loads = 0;
    do {
        const double s = LoadOnce(folder);
        FreeAllMachineConfigs();
        if (s < 0)
            return 0;
        spent += s;
        ++loads;
    } while (spent < 0.1);
    return spent / loads;
}

// Bytes the loaded rows take in their records: what the record layout makes
// the least memory of what the files hold.
double RowBytes()
{
    double bytes = 0;
    for (const tagMachineConfig *c : g_MachineConfigList) {
        const tagMachineTables *t = c->pTables;
        auto group = [&](const tagFunCodeGroup &g) {
            bytes += g.count * double(sizeof(tagFunCode));
            for (const tagFunCode &code : g.codes)
                bytes += code.nOptionCount * double(sizeof(tagFunCodeOption));
        };
        for (const tagFunCodeGroup &g : t->groups)
            group(g);
        group(t->extra);
        if (!c->strVariant.isEmpty())
            continue; // a variant shares its base's tables
        if (t->pStatus)
            bytes += t->pStatus->count * double(sizeof(tagStatusItem));
        if (t->pAlarm)
            bytes += t->pAlarm->count * double(sizeof(tagAlarmItem));
        for (const tagSignalTable *s : {t->pEthSignal, t->pComSignal})
            if (s)
                bytes += s->nRows * double(sizeof(tagSignalItem));
    }
    return bytes;
}

// Seconds to take that many bytes of fresh memory from the system and
// write each of its pages once: what holding the rows costs at the least.
double FreshPages(double bytes)
{
    const size_t n = static_cast<size_t>(bytes);
    return SecondsPerCall(
        [n] {
            void *p = mmap(nullptr, n, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (p == MAP_FAILED)
                return;
            for (size_t k = 0; k < n; k += 4096)
                static_cast<volatile char *>(p)[k] = 1;
            munmap(p, n);
        },
        0.1);
}

// The same in chunks of 2 MB of huge pages, the way the tables take their
// rows (CPageChunks): what holding the rows costs the loader at the least.
double FreshChunks(double bytes)
{
    const size_t n = static_cast<size_t>(bytes);
    return SecondsPerCall(
        [n] {
            std::vector<void *> chunks;
            for (size_t done = 0; done < n; done += CPageChunks::kChunkBytes) {
                void *p = CPageChunks::Map(CPageChunks::kChunkBytes);
                if (!p)
                    break;
                chunks.push_back(p);
                const size_t part = std::min(n - done, CPageChunks::kChunkBytes);
                for (size_t k = 0; k < part; k += 4096)
                    static_cast<volatile char *>(p)[k] = 1;
            }
            for (void *p : chunks)
                CPageChunks::Unmap(p, CPageChunks::kChunkBytes);
        },
        0.1, [] { CPageChunks::Trim(); }); // fresh ones each time, not those kept
}

// The bytes of the rows the set loads.
double LoadedRowBytes(const fs::path &folder)
{
    LoadOnce(folder);
    const double bytes = RowBytes();
    FreeAllMachineConfigs();
    return bytes;
}

// What the tables took when every configuration held its full capacity
// (option nodes always came one by one).
double CapacityBytes()
{
    double bytes = 0;
    for (const tagMachineConfig *c : g_MachineConfigList) {
        for (const tagFunCodeGroup &g : c->pTables->groups)
            for (const tagFunCode &code : g.codes)
                bytes += code.nOptionCount * double(sizeof(tagFunCodeOption));
        bytes += (FUNCODE_GROUP_COUNT + 1) * FUNCODE_GROUP_SIZE * double(sizeof(tagFunCode));
        if (c->strVariant.isEmpty())
            bytes += STATUS_TABLE_SIZE * double(sizeof(tagStatusItem)) + ALARM_TABLE_SIZE * double(sizeof(tagAlarmItem))
                     + 2 * SIGNAL_TABLE_SIZE * double(sizeof(tagSignalItem));
    }
    return bytes;
}

// A size field ("VmRSS", "VmHWM") of a process's status, in kB; -1 when it is gone.
long ProcessKb(pid_t pid, const char *field)
{
    std::ifstream in("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    const size_t n = std::strlen(field);
    while (std::getline(in, line))
        if (line.compare(0, n, field) == 0 && line.size() > n && line[n] == ':')
            return std::atol(line.c_str() + n + 1);
    return -1;
}

// Child: loads the set once and prints "rssBefore rssAfter peak rowBytes
// capacityBytes configs" (kB, kB, kB, bytes, bytes, count).
int MemoryChild(const char *folder)
{
    const long before = ProcessKb(::getpid(), "VmRSS");
    if (LoadOnce(folder, true) < 0)
        return 1;
    std::printf("%ld %ld %ld %.0f %.0f %zu\n", before, ProcessKb(::getpid(), "VmRSS"), ProcessKb(::getpid(), "VmHWM"), RowBytes(),
                CapacityBytes(), g_MachineConfigList.size());
    return 0;
}

#ifdef DRIVEDESK_PROGRAM
// The program started on the set, offscreen, with a home and runtime folder
// of its own (its settings and its single-instance lock stay there); its
// resident size in kB once it has not changed for two seconds, or -1.
long ProgramStartKb(const tagSet &set)
{
    const fs::path root = NewSetFolder("program_" + set.name);
    fs::remove_all(root / "Database");
    const fs::path dist = fs::path(DD_SOURCE_DIR) / "dist";
    fs::copy(dist / "setting.ini", root / "setting.ini");
    fs::copy(dist / "Language", root / "Language", fs::copy_options::recursive);
    fs::create_directory_symlink(set.folder / "Database", root / "Database");
    std::error_code ec;
    fs::create_hard_link(DRIVEDESK_PROGRAM, root / "DriveDesk", ec);
    if (ec)
        fs::copy_file(DRIVEDESK_PROGRAM, root / "DriveDesk");
    fs::create_directories(root / "home");
    fs::create_directories(root / "runtime");
    fs::permissions(root / "runtime", fs::perms::owner_all);

    std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen", "HOME=" + (root / "home").string(),
                                    "XDG_CONFIG_HOME=" + (root / "home").string(),
                                    "XDG_RUNTIME_DIR=" + (root / "runtime").string()};
    for (char **e = environ; *e; ++e) {
        const std::string var = *e;
        const std::string name = var.substr(0, var.find('='));
        if (name != "QT_QPA_PLATFORM" && name != "HOME" && name != "XDG_CONFIG_HOME" && name != "XDG_RUNTIME_DIR")
            env.push_back(var);
    }
    std::vector<char *> envp;
    for (std::string &e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = (root / "DriveDesk").string();
    char *argv[] = {program.data(), nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const bool spawned = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, envp.data()) == 0;
    posix_spawn_file_actions_destroy(&actions);
    long kb = -1;
    if (spawned) {
        long last = -1;
        const auto start = Clock::now();
        for (auto same = start; Clock::now() - start < std::chrono::seconds(60);) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            const long now = ProcessKb(pid, "VmRSS");
            if (now < 0)
                break; // it ended
            if (now != last) {
                last = now;
                same = Clock::now();
            } else if (Clock::now() - same >= std::chrono::seconds(2)) {
                kb = now;
                break;
            }
        }
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    fs::remove_all(root);
    return kb;
}
#endif

struct tagMemory {
    long before = 0, after = 0, peak = 0;
    double rows = 0, capacity = 0;
    size_t configs = 0;
};

// What this program prints when run as a child with mode and folder, or ""
// when it failed.
std::string ChildOutput(const char *mode, const fs::path &folder)
{
    int out[2];
    if (pipe(out) != 0)
        return std::string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::string self = fs::read_symlink("/proc/self/exe").string(), modeArg = mode, folderArg = folder.string();
    char *argv[] = {self.data(), modeArg.data(), folderArg.data(), nullptr};
    pid_t pid;
    const bool spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    std::string text;
    char buffer[256];
    for (ssize_t n; (n = read(out[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, size_t(n));
    close(out[0]);
    int status = 0;
    if (!spawned || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::string();
    return text;
}

bool MeasureMemory(const tagSet &set, tagMemory &m)
{
    const std::string text = ChildOutput("--memory-child", set.folder);
    return std::sscanf(text.c_str(), "%ld %ld %ld %lf %lf %zu", &m.before, &m.after, &m.peak, &m.rows, &m.capacity,
                       &m.configs) == 6;
}

// Child: one load, or one CSV pass, in this fresh process, as the program
// loads at start-up; prints its seconds.
int ColdChild(const char *mode, const char *folder)
{
    double seconds = -1;
    if (std::strcmp(mode, "--cold-load") == 0) {
        seconds = LoadOnce(folder, true);
    } else {
        const auto start = Clock::now();
        CsvPass(folder);
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
    }
    if (seconds < 0)
        return 1;
    std::printf("%.9f\n", seconds);
    return 0;
}

// A side's seconds for its first run in a fresh process of its own.
double ColdRun(const char *mode, const fs::path &folder)
{
    const std::string text = ChildOutput(mode, folder);
    return text.empty() ? 0 : std::atof(text.c_str());
}

// Every set loads completely, with the expected configurations, and its
// child reports figures that add up.
int Check(const std::vector<tagSet> &sets)
{
    int failures = 0;
    for (const tagSet &set : sets) {
        const bool loaded = LoadOnce(set.folder) >= 0;
        const size_t configs = g_MachineConfigList.size();
        FreeAllMachineConfigs();
        if (!loaded || configs != set.configs) {
            std::fprintf(stderr, "%s: loaded %d, %zu configurations (expected %zu)\n", set.name.c_str(), loaded,
                         configs, set.configs);
            ++failures;
        }
        if (ColdRun("--cold-load", set.folder) <= 0 || ColdRun("--cold-csv", set.folder) <= 0) {
            std::fprintf(stderr, "%s: a side failed in a fresh process\n", set.name.c_str());
            ++failures;
        }
        tagMemory m;
        if (!MeasureMemory(set, m) || m.configs != set.configs || m.after < m.before || m.rows <= 0) {
            std::fprintf(stderr, "%s: the memory child failed or gave odd figures\n", set.name.c_str());
            ++failures;
        }
    }
    std::printf("bench_tables checks: %s\n", failures ? "FAILED" : "passed");
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    g_LanguageFilePath = QStringLiteral(DD_SOURCE_DIR "/dist/Language/English.ini");
    if (argc == 3 && std::strcmp(argv[1], "--memory-child") == 0)
        return MemoryChild(argv[2]);
    if (argc == 3 && (std::strcmp(argv[1], "--cold-load") == 0 || std::strcmp(argv[1], "--cold-csv") == 0))
        return ColdChild(argv[1], argv[2]);

    const std::vector<tagSet> sets = {
        {"demo", fs::path(DD_SOURCE_DIR) / "dist", 8},
        {"large", MakeLargeDatabase(), 10},
        {"hundred", MakeHundredModels(), 2 * kGeneratedModels},
    };
    int rc = 0;
    if (argc >= 2 && std::strcmp(argv[1], "--check") == 0) {
        rc = Check(sets);
    } else {
        CAlternatingRuns runs(argc, argv);
        for (const tagSet &set : sets) {
            auto csv = [&] { return SecondsPerCall([&] { CsvPass(set.folder); }, 0.1); };
            // Both sides once before the rounds, so that neither pays for
            // memory this process never had.
            LoaderRun(set.folder);
            csv();
            runs.Compare("per-model phase/" + set.name, [&] { return LoaderRun(set.folder); }, csv);
            runs.Compare("first in a fresh process/" + set.name, [&] { return ColdRun("--cold-load", set.folder); },
                         [&] { return ColdRun("--cold-csv", set.folder); });
            const double rows = LoadedRowBytes(set.folder);
            runs.Compare("fresh pages of the rows/" + set.name, [&] { return FreshPages(rows); }, csv);
            runs.Compare("fresh chunks of the rows/" + set.name, [&] { return FreshChunks(rows); }, csv);
        }
        runs.Print("loader", "CSV pass");
        std::printf("(fresh pages: taking as many bytes as the loaded rows' records from the system and\n"
                    " writing each page once, 4 KB pages; fresh chunks: the same in chunks of huge pages, as the\n"
                    " tables take them; the loader, which must, cannot go below 1 + that ratio; first in a\n"
                    " fresh process: one load, and one CSV pass, each in a process of its own, as at start-up)\n");

        std::printf("\n%-10s %8s %12s %12s %12s %12s %10s\n", "memory", "configs", "start MB", "tables MB",
                    "rows MB", "capacity MB", "tables/rows");
        for (const tagSet &set : sets) {
            tagMemory m;
            if (!MeasureMemory(set, m)) {
                std::printf("%-10s the memory child failed\n", set.name.c_str());
                rc = 1;
                continue;
            }
            const double mb = 1024.0 * 1024.0;
            const double grown = (m.after - m.before) * 1024.0;
            std::printf("%-10s %8zu %12.1f %12.1f %12.1f %12.1f %10.2f\n", set.name.c_str(), m.configs,
                        m.after / 1024.0, grown / mb, m.rows / mb, m.capacity / mb, grown / m.rows);
        }
        std::printf("(start: resident size of a process that only loads the tables, after loading; tables: its\n"
                    " growth from loading; rows: the loaded rows' records; capacity: the tables at their fixed sizes)\n");
#ifdef DRIVEDESK_PROGRAM
        std::printf("\n%-10s %16s\n", "program", "start MB");
        for (const tagSet &set : sets) {
            const long kb = ProgramStartKb(set);
            std::printf("%-10s %16.1f%s\n", set.name.c_str(), kb / 1024.0,
                        set.name == "hundred" ? (kb > 0 && kb < 200 * 1024 ? "   (goal: under 200 MB, met)"
                                                                          : "   (goal: under 200 MB, MISSED)")
                                              : "");
        }
#endif
    }
    for (const tagSet &set : sets)
        if (set.name != "demo")
            fs::remove_all(set.folder);
    return rc;
}
