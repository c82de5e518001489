// The parameter export and import of one drive of a generated model of
// 5,000 codes (50 groups of 100), on line over UDP to a drivesim process of
// its own. Export: the parameter file written whole, the report generated;
// import: the file read with its header and records checked, the download
// blocks built and queued; and the whole upload of the 5,000 codes, which
// ends with its one save of config.db.
//
// Each figure stands beside a peer measured in the same run, the two
// alternating round by round: the same records written in place by the data
// store, the 5,000 value texts alone, the file read by the data store alone,
// the same blocks queued as plain command writes, and the same block reads
// asked one after the other by a plain UDP client. Printed: median and
// spread (lowest to highest) of each, in milliseconds.
//
// --check: one round of each, failing when a step did not succeed.
#include "BenchSupport.h"
#include "CMachine.h"
#include "ParamReport.h"
#include "ParamTexts.h"
#include "ParamTransfer.h"
#include "PlainUdpClient.h"

#include "projstore/CDataFile.h"
#include "projstore/projstore.h"

#include <QCoreApplication>
#include <QFile>

#include <arpa/inet.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr int kGroups = 50;
constexpr int kCodes = 100;
// Rounds of each comparison; one with --check.
int g_nRounds = 11;
constexpr uint16_t kDataPort = 6596;
constexpr uint16_t kOsciPort = 6597;
constexpr const char *kDriveIp = "127.0.5.1";
const QString kModel = QStringLiteral("BENCH5000");

double Compare(const char *title, const std::function<void()> &figure, const char *peerTitle,
               const std::function<void()> &peer, const std::function<void()> &between = {})
{
    return CompareAlternating(g_nRounds, title, figure, peerTitle, peer, between);
}

bool WaitUntil(const std::function<bool()> &done, std::chrono::milliseconds limit)
{
    const auto end = Clock::now() + limit;
    while (!done()) {
        if (Clock::now() > end)
            return false;
        std::this_thread::sleep_for(100us);
    }
    return true;
}

uint32_t HostIp(const char *text)
{
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return ntohl(a.s_addr);
}

// The drive object of the model with its data folder, on line over UDP.
struct tagBenchDrive {
    CConverterFile folder;
    std::unique_ptr<CMachine> machine;
};

bool OpenDrive(tagBenchDrive &d, const fs::path &project)
{
    tagConverterInfo info;
    info.strName = "Bench";
    info.strModel = kModel.toStdString();
    info.nLinkType = 1;
    info.nIPAddress = HostIp(kDriveIp);
    info.nPort = kDataPort;
    info.nOsciPort = kOsciPort;
    if (d.folder.Open(project.string(), &info) != EM_SUCCESS)
        return false;
    d.machine = std::make_unique<CMachine>(kModel, QString());
    d.machine->m_pConverterFile = &d.folder;
    d.machine->m_nAddress = int32_t(info.nIPAddress);
    d.machine->SyncDataFile(kModel, QString());
    return d.machine->ConnectUdp(kDataPort, kOsciPort) &&
           WaitUntil([&] { return d.machine->m_nLinkState == 0; }, 20s);
}

// The drive's upload to its end: false when it did not end within 30 s.
bool Upload(CMachine *m)
{
    m->StartUpload();
    const int total = int(m->GetTransferResults().size());
    const bool done = WaitUntil([&] { return m->GetAnsweredCount() >= total; }, 30s);
    m->ClearTransferResults(true);
    return done;
}

// False when a step failed: a file not written or read, a transfer that did
// not end, a read without its reply.
bool RunBench(CMachine *m, const fs::path &folder)
{
    // Every code once read, so that every writable one is marked.
    if (!Upload(m)) {
        std::fprintf(stderr, "bench_paramfiles: the first upload did not end\n");
        return false;
    }
    const std::string dat = (folder / "params.dat").string(), plain = (folder / "plain.dat").string();
    const QString datPath = QString::fromStdString(dat);
    if (!m->SaveParameterFile(datPath)) {
        std::fprintf(stderr, "bench_paramfiles: the parameter file was not written\n");
        return false;
    }
    CDataFile file;
    if (file.Open(dat, false) != EM_SUCCESS) {
        std::fprintf(stderr, "bench_paramfiles: the parameter file was not read\n");
        return false;
    }
    std::vector<tagValueInfo> records;
    for (const tagValueInfo *r : *file.GetAllTip())
        records.push_back(*r);
    file.Close();
    const auto marked = std::count_if(records.begin(), records.end(), [](const tagValueInfo &r) {
        return r.nValueCount == 2 && (r.nValue[0] & 0xFF) == 1;
    });
    std::printf("%zu records, %d codes, %d marked for download\n", records.size(), int(records.size()) - 1,
                int(marked));

    int saved = 0;
    Compare("parameter file of 5,000 codes written whole", [&] { saved += m->SaveParameterFile(datPath); },
            "the same records written in place by the store", [&] {
                CDataFile out;
                if (out.Open(plain, true) != EM_SUCCESS)
                    return;
                for (const tagValueInfo &r : records)
                    out.AddTip(r, false, false);
                out.Save();
                out.Close();
            });

    qsizetype reportBytes = 0;
    Compare("report of 5,000 codes generated", [&] { reportBytes = ParamReportBytes(m).size(); },
            "the 5,000 value texts alone", [&] {
                qsizetype n = 0;
                for (int g = 0; g < kGroups; ++g)
                    for (int i = 0; i < kCodes; ++i)
                        n += CodeValueText(m, g, i).size();
                (void)n;
            });

    size_t accepted = 0;
    Compare("parameter file read, header and records checked", [&] {
                CDataFile in;
                if (in.Open(dat, false) != EM_SUCCESS)
                    return;
                if (!RefuseParameterFile(*in.GetAllTip(), m))
                    accepted = CheckImportRecords(m, *in.GetAllTip()).records.size();
                in.Close();
            },
            "the file read by the store alone", [&] {
                CDataFile in;
                if (in.Open(dat, false) == EM_SUCCESS)
                    in.Close();
            });

    // The blocks the download builds, for the peer.
    CValueInfoList list;
    for (tagValueInfo &r : records)
        list.push_back(&r);
    m->DownloadValues(&list);
    struct tagBlock {
        int reg, count;
    };
    std::vector<tagBlock> blocks;
    for (const tagDownResult &item : m->GetTransferResults())
        blocks.push_back({item.nRegister, item.nCount});
    m->ClearTransferResults(true);
    std::printf("download: %zu codes accepted, %zu blocks\n", accepted, blocks.size());
    std::vector<uint16_t> zeros(256, 0);
    // Between runs the writes already queued reach the drive.
    const auto settle = [&] {
        m->ClearTransferResults(true);
        std::this_thread::sleep_for(300ms);
    };
    Compare("download blocks of 5,000 codes built and queued", [&] { m->DownloadValues(&list); },
            "the same blocks queued as command writes", [&] {
                for (const tagBlock &b : blocks)
                    m->AddCommandTask(b.reg, 7, b.count, zeros.data());
            },
            settle);

    // Upload blocks, for the peer.
    m->StartUpload();
    std::vector<tagBlock> reads;
    for (const tagDownResult &item : m->GetTransferResults())
        reads.push_back({item.nRegister, item.nCount});
    WaitUntil([&] { return m->GetAnsweredCount() >= int(reads.size()); }, 30s);
    m->ClearTransferResults(true);
    std::printf("upload: %zu block reads\n", reads.size());
    CPlainUdpClient reader;
    uint32_t id = 0;
    int uploads = 0, plainReads = 0;
    const uint32_t ip = HostIp(kDriveIp);
    const double ratio = Compare("whole upload of 5,000 codes over UDP, config.db saved", [&] { uploads += Upload(m); },
            "the same reads one by one by a plain client", [&] {
                for (const tagBlock &b : reads) {
                    ++id;
                    plainReads += reader.Ask(PlainUdpRequest(3, uint32_t(b.reg), uint32_t(b.count), id), id, ip,
                                             kDataPort);
                }
            });
    std::printf("  upload: %.1f times the plain client (goal: at most 3, %s)\n", ratio, ratio <= 3 ? "met" : "MISSED");
    std::printf("files written %d of %d, report %lld bytes, uploads ended %d of %d, plain reads answered %d of %zu\n",
                saved, g_nRounds, static_cast<long long>(reportBytes), uploads, g_nRounds, plainReads,
                reads.size() * size_t(g_nRounds));
    return saved == g_nRounds && reportBytes > 0 && accepted == size_t(marked) && !blocks.empty() &&
           !reads.empty() && uploads == g_nRounds && size_t(plainReads) == reads.size() * size_t(g_nRounds);
}

} // namespace

int main(int argc, char **argv)
{
    setenv("DRIVELINK_BIND_ADDRESS", "127.0.0.1", 1);
    QCoreApplication app(argc, argv);
    const bool check = argc > 1 && std::string(argv[1]) == "--check";
    if (check)
        g_nRounds = 1;
    g_LanguageFilePath = QStringLiteral(DD_SOURCE_DIR "/dist/Language/English.ini");
    LoadSharedTexts();
    AddGeneratedBenchModel(kModel, kGroups, kCodes);
    // Writable codes, one in twenty of them read only.
    tagMachineTables *tables = GetOrAddMachineConfig(kModel, QString());
    for (int g = 0; g < kGroups; ++g)
        for (int i = 0; i < kCodes; ++i)
            tables->groups[g].codes.Row(i)->nAccess = i % 20 == 19 ? 2 : i % 2;
    g_EthTimeOut = 1000;
    g_EthRetry = 3;
    g_RetryConnect = true;
    g_FunCodeTime = 0;

    const fs::path folder = fs::temp_directory_path() / ("dd_bench_paramfiles_" + std::to_string(getpid()));
    fs::create_directories(folder);
    int rc = 0;
    {
        const std::string udp = std::string(kDriveIp) + ":" + std::to_string(kDataPort) + ":" + std::to_string(kOsciPort);
        CSimProcess sim(DRIVESIM_PROGRAM, {"--udp", udp});
        tagBenchDrive drive;
        if (!sim.ready) {
            std::fprintf(stderr, "bench_paramfiles: drivesim did not start\n");
            rc = 1;
        } else if (!OpenDrive(drive, folder)) {
            std::fprintf(stderr, "bench_paramfiles: the drive did not come on line\n");
            rc = 1;
        } else {
            rc = RunBench(drive.machine.get(), folder) || !check ? 0 : 1;
        }
        drive.machine.reset();
        drive.folder.Close();
    }
    std::error_code ec;
    fs::remove_all(folder, ec);
    FreeAllMachineConfigs();
    return rc;
}
