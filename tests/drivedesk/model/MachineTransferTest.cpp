// Download, upload and the parameter file: the file's records and bytes,
// downloads of a parameter file over a serial line and over UDP with a
// refused and a silent code, block writes, an upload with a failed block,
// config.db after an upload that ends, times out or is cancelled.
// Simulated drives on 127.0.0.85-89, ports 6410-6449, and a pty.
#include "BaseTestSupport.h"
#include "MachineTestSupport.h"

#include "LanguageText.h"
#include "Settings.h"
#include "TextFormat.h"

#include "projstore/CDataFile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <mutex>
#include <thread>

using namespace mtest;

namespace {

tagValueInfo *Rec(int group, int index, int flag, int value)
{
    auto *r = new tagValueInfo;
    r->nStringCount = 0;
    r->nValueCount = 2;
    r->nValue[0] = int32_t(uint32_t(group) << 24 | uint32_t(index) << 16 | uint32_t(flag));
    r->nValue[1] = value;
    return r;
}

// config.db as its bytes say: 16 bytes of magic at the head and the tail,
// the payload between them inverted; the payload is the type text, a zero
// byte, then 100 little-endian words per group.
class CConfigDbBytes {
public:
    explicit CConfigDbBytes(const std::string &path)
    {
        std::ifstream in(path, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (file.size() < 32)
            return;
        for (size_t k = 16; k < file.size() - 16; ++k)
            m_Payload.push_back(char(~uint8_t(file[k])));
        m_nBase = m_Payload.find('\0') + 1;
    }
    // -1 when the file does not hold the word.
    int Word(int group, int index) const
    {
        const size_t at = m_nBase + 200 * size_t(group) + 2 * size_t(index);
        if (m_nBase == 0 || at + 2 > m_Payload.size())
            return -1;
        return uint8_t(m_Payload[at]) | uint8_t(m_Payload[at + 1]) << 8;
    }

private:
    std::string m_Payload;
    size_t m_nBase = 0;
};

struct CRecords {
    CValueInfoList list;
    ~CRecords()
    {
        for (tagValueInfo *r : list)
            delete r;
    }
};

std::string Bytes(const tagValueInfo &r)
{
    std::string out;
    CDataFile::Encode(r, out);
    return out;
}

class MachineTransfer : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        SetUpModelEnvironment();
        LoadSharedTexts();
    }
    void SetUp() override { UseSettings(1000, 3, true, 60000); }
    void TearDown() override { UseSettings(300, 2, true, 1500); }

    // The writes of a transfer (not the probe write of connecting, which
    // may come late).
    static std::vector<drivesim::Request> Writes(drivesim::SimDrive &d)
    {
        std::vector<drivesim::Request> out;
        for (const auto &r : d.Log())
            if ((r.function == 6 || r.function == 7) && r.reg != 0x3200)
                out.push_back(r);
        return out;
    }
    std::vector<LPARAM> Progress(const CMachine *m) const
    {
        std::vector<LPARAM> out;
        for (const auto &msg : sink.Of(WM_DOWNLOAD_PROGRESS, m))
            out.push_back(msg.lParam);
        return out;
    }
    std::string FilePath(const char *name) const { return project.Path() + "/" + name; }

    CSink sink;
    CTempProject project;
};

TEST_F(MachineTransfer, ParameterFileRecordsAndBytes)
{
    // Groups of 2, 0, 3 and 2 codes: one read-only, one masked code.
    tagMachineTables *t = AddTestModel(QStringLiteral("TPF"), {{{10}, {11}}, {}, {{20}, {21}, {22}}, {{30}, {31}}}, {});
    t->groups[0].codes.Row(1)->nAccess = 2;
    t->groups[2].codes.Row(2)->nDisplayType = 3;
    CDrive d(project, "P", QStringLiteral("TPF"), QString(), 0, 1);
    d->m_Values[0][0] = -1;
    d->m_Values[0][1] = 7;
    d->m_Values[2][2] = 4321; // the password: never in the file
    d->m_Values[3][1] = 500;
    const std::string path = FilePath("params.dat");
    ASSERT_TRUE(d->SaveParameterFile(QString::fromStdString(path)));

    CDataFile file;
    ASSERT_EQ(file.Open(path, false), EM_SUCCESS);
    ASSERT_EQ(file.GetTipCount(), 8);
    const tagValueInfo &header = *file.GetTip(0);
    EXPECT_EQ(Bytes(header), std::string("\x00\x01TPF_\x00", 7));
    const int expected[][2] = {{0, 0}, {0, 1}, {2, 0}, {2, 1}, {2, 2}, {3, 0}, {3, 1}};
    for (int k = 0; k < 7; ++k) {
        const tagValueInfo &r = *file.GetTip(k + 1);
        ASSERT_EQ(r.nStringCount, 0);
        ASSERT_EQ(r.nValueCount, 2);
        EXPECT_EQ(uint32_t(r.nValue[0]) >> 16, uint32_t(expected[k][0] << 8 | expected[k][1])) << k;
    }
    // Never reported by the drive: kept as 65535, but not marked for writing.
    EXPECT_EQ(file.GetTip(1)->nValue[0] & 0xFF, 0);
    EXPECT_EQ(Bytes(*file.GetTip(1)).substr(6), std::string("\xFF\xFF\x00\x00", 4)); // -1 as 65535
    EXPECT_EQ(file.GetTip(2)->nValue[0] & 0xFF, 0); // read only
    EXPECT_EQ(file.GetTip(2)->nValue[1], 7);
    EXPECT_EQ(file.GetTip(5)->nValue[0] & 0xFF, 0); // masked: flag 0, value 0
    EXPECT_EQ(file.GetTip(5)->nValue[1], 0);
    EXPECT_EQ(Bytes(*file.GetTip(7)), std::string("\x02\x00\x01\x00\x01\x03\xF4\x01\x00\x00", 10));
    file.Close();

    // Codes a transfer did not read stay unmarked too; the count names the
    // writable ones left unmarked (P00.00 never reported, P03.01 not read;
    // the read-only P00.01 is no such code).
    int unread = 0;
    ASSERT_TRUE(d->SaveParameterFile(QString::fromStdString(path), {0 << 16 | 1, 3 << 16 | 1}, &unread));
    EXPECT_EQ(unread, 2);
    ASSERT_EQ(file.Open(path, false), EM_SUCCESS);
    ASSERT_EQ(file.GetTipCount(), 8);
    const int marks[] = {0, 0, 1, 1, 0, 1, 0};
    for (int k = 0; k < 7; ++k)
        EXPECT_EQ(file.GetTip(k + 1)->nValue[0] & 0xFF, marks[k]) << k;
    EXPECT_EQ(file.GetTip(7)->nValue[1], 500);
    file.Close();

    // A file that cannot be written.
    EXPECT_FALSE(d->SaveParameterFile(QString::fromStdString(FilePath("missing/folder/params.dat"))));
    EXPECT_FALSE(d->SaveParameterFile(QString::fromStdString(project.Path())));
}

TEST_F(MachineTransfer, DownloadWithoutALinkFailsEveryItemAtOnce)
{
    CDrive d(project, "X", QStringLiteral("KQ900"), QString(), 0, 1);
    CRecords r;
    r.list = {Rec(1, 0, 1, 5), Rec(1, 1, 1, 6), Rec(1, 99, 1, 7), Rec(1, 2, 0, 8)};
    EXPECT_EQ(d->DownloadValues(&r.list), 3);
    EXPECT_EQ(d->GetAnsweredCount(), 3);
    const auto items = d->GetTransferResults();
    ASSERT_EQ(items.size(), 3u);
    for (const auto &item : items)
        EXPECT_FALSE(item.bOk);
    EXPECT_EQ(items[0].strReason, Lang("IDS_CMachine_TransferRefused"));
    EXPECT_EQ(items[2].strReason, FormatText(Lang("IDS_CMachine_NoSuchCode"), 1, 99));
    EXPECT_TRUE(sink.WaitFor(WM_DOWNLOAD_PROGRESS, 3, d.get()));
    d->ClearTransferResults(true);
    EXPECT_EQ(d->GetAnsweredCount(), 0);
}

TEST_F(MachineTransfer, UdpDownloadWritesBlocksOfConsecutiveCodes)
{
    auto server = Server("127.0.0.85", 6410, "KQ900");
    CDrive d(project, "U", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.85"));
    ASSERT_TRUE(d->ConnectUdp(6410, 6411));
    ASSERT_TRUE(WaitUntil([&] { return d->m_nLinkState == 0; }));
    auto &sim = server->Drive();
    sim.ClearLog();
    const int hidden = d->GetHiddenGroup();
    ASSERT_GE(hidden, 0);
    ASSERT_GE(d->GetCodeAddress(2, 0), 0);
    CRecords r;
    r.list = {Rec(1, 1, 1, 11), Rec(1, 2, 1, 12), Rec(1, 3, 1, 13), Rec(1, 5, 1, 15), Rec(1, 6, 0, 16),
              Rec(hidden, 0, 1, 99), Rec(1, 99, 1, 1), Rec(1, 2, 1, 22), Rec(2, 0, 1, 20)};
    r.list.push_front(new tagValueInfo); // a header record: never written
    r.list.front()->nValueCount = 0;
    // Three writes (P01.01-03, P01.05, P02.00) and the code the tables lack.
    ASSERT_EQ(d->DownloadValues(&r.list), 4);
    ASSERT_TRUE(WaitUntil([&] { return d->GetAnsweredCount() == 4; }));
    ASSERT_TRUE(sink.WaitFor(WM_DOWNLOAD_PROGRESS, 4, d.get()));
    const auto writes = Writes(sim);
    ASSERT_EQ(writes.size(), 3u);
    for (const auto &w : writes)
        EXPECT_EQ(w.function, 7);
    EXPECT_EQ(writes[0].reg, uint32_t(d->GetCodeAddress(1, 1)));
    EXPECT_EQ(writes[0].data, (std::vector<uint16_t>{11, 22, 13})); // the last record of a code wins
    EXPECT_EQ(writes[1].reg, uint32_t(d->GetCodeAddress(1, 5)));
    EXPECT_EQ(writes[1].data, std::vector<uint16_t>{15});
    EXPECT_EQ(writes[2].reg, uint32_t(d->GetCodeAddress(2, 0)));
    EXPECT_EQ(writes[2].data, std::vector<uint16_t>{20});
    EXPECT_EQ(sim.Registers().Get(uint32_t(d->GetCodeAddress(1, 2))), 22);
    const auto items = d->GetTransferResults();
    ASSERT_EQ(items.size(), 4u);
    int failed = 0;
    for (const auto &item : items) {
        if (item.bOk) {
            EXPECT_EQ(item.strReason, Lang("IDS_CMachine_str30"));
        } else {
            ++failed;
            EXPECT_EQ(item.nRegister, -1);
        }
    }
    EXPECT_EQ(failed, 1);
    const auto progress = Progress(d.get());
    EXPECT_EQ(std::count(progress.begin(), progress.end(), LPARAM(-1)), 0);
}

// The refused code fails its item and the transfer goes on; the silent one
// ends it: the rest is never written and is reported as not sent.
struct SilentCase {
    bool serial;
};

class MachineTransferFaults : public MachineTransfer, public ::testing::WithParamInterface<SilentCase> {};

TEST_P(MachineTransferFaults, ParameterFileDownloadWithARefusedAndASilentCode)
{
    const bool serial = GetParam().serial;
    drivesim::ModbusServer line;
    std::unique_ptr<drivesim::UdpServer> server;
    drivesim::SimDrive *sim = nullptr;
    std::unique_ptr<CDrive> d;
    if (serial) {
        ASSERT_TRUE(line.Start());
        ASSERT_TRUE(SetComPortPath(4, line.SlavePath()));
        sim = &line.AddDrive(1);
        ASSERT_TRUE(drivesim::LoadDriveModel("KQ900", sim->Registers()));
        d = std::make_unique<CDrive>(project, "S", QStringLiteral("KQ900"), QString(), 0, 1);
        ASSERT_TRUE((*d)->ConnectSerial(SerialCom(4)));
    } else {
        server = Server("127.0.0.86", 6412, "KQ900");
        sim = &server->Drive();
        d = std::make_unique<CDrive>(project, "E", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.86"));
        ASSERT_TRUE((*d)->ConnectUdp(6412, 6413));
    }
    CMachine *m = d->get();
    ASSERT_TRUE(WaitUntil([&] { return m->m_nLinkState == 0; }));

    // The file: exported from the drive's cache, then the user's choice.
    for (int i = 0; i < 8; ++i)
        m->m_Values[1][i] = int16_t(100 + i);
    const std::string path = FilePath(serial ? "serial.dat" : "udp.dat");
    ASSERT_TRUE(m->SaveParameterFile(QString::fromStdString(path)));
    CDataFile file;
    ASSERT_EQ(file.Open(path, false), EM_SUCCESS);
    // Serial: one write per code, P01.00-05. UDP: blocks P01.00-01,
    // P01.03, P01.05-06, P02.00 and P02.02.
    const std::vector<int> chosen = serial ? std::vector<int>{0, 1, 2, 3, 4, 5} : std::vector<int>{0, 1, 3, 5, 6};
    for (tagValueInfo *r : *file.GetAllTip()) {
        if (r->nValueCount < 2)
            continue;
        const int g = int(uint32_t(r->nValue[0]) >> 24), i = (r->nValue[0] >> 16) & 0xFF;
        const bool on = (g == 1 && std::count(chosen.begin(), chosen.end(), i)) ||
                        (!serial && g == 2 && (i == 0 || i == 2));
        r->nValue[0] = (r->nValue[0] & ~0xFF) | (on ? 1 : 0);
    }
    // The second code (block) is refused. The drive answers the write of
    // the fourth and then falls silent, so the fifth times out and the
    // sixth is never sent (counting requests instead would break on a
    // retry under load).
    const int total = serial ? 6 : 5;
    const uint32_t refusedReg = uint32_t(m->GetCodeAddress(1, serial ? 1 : 3));
    const uint32_t lastAnswered = uint32_t(m->GetCodeAddress(1, serial ? 3 : 5));
    const int function = serial ? 6 : 7;
    sim->Registers().SetWriteHook([=](uint32_t reg, uint16_t) -> uint8_t {
        if (reg == lastAnswered)
            sim->AddFault({drivesim::FaultKind::Silence, 0, -1, function});
        return reg == refusedReg ? 4 : 0;
    });
    sim->ClearLog();
    sink.Clear();
    ASSERT_EQ(m->DownloadValues(file.GetAllTip()), total);
    ASSERT_TRUE(sink.WaitFor(WM_DOWNLOAD_PROGRESS, LPARAM(-1), m, 20s));
    EXPECT_EQ(m->GetAnsweredCount(), total);
    const auto items = m->GetTransferResults();
    ASSERT_EQ(int(items.size()), total);
    EXPECT_TRUE(items[0].bOk);
    EXPECT_FALSE(items[1].bOk);
    EXPECT_EQ(items[1].strReason, FormatText(Lang("IDS_CMachine_str32"), m->GetCommErrorText(4)));
    EXPECT_TRUE(items[1].strReason.contains(g_CommErrorTexts1[4]));
    for (int k = 2; k < total - 2; ++k)
        EXPECT_TRUE(items[size_t(k)].bOk) << k;
    const auto &silent = items[size_t(total - 2)];
    EXPECT_FALSE(silent.bOk);
    EXPECT_EQ(silent.strReason, Lang("IDS_CMachine_str24"));
    EXPECT_EQ(silent.nRegister, serial ? m->GetCodeAddress(1, 4) : m->GetCodeAddress(2, 0));
    const auto &last = items[size_t(total - 1)];
    EXPECT_FALSE(last.bOk);
    EXPECT_EQ(last.strReason, Lang("IDS_CMachine_TransferEnded"));
    const auto progress = Progress(m);
    std::vector<LPARAM> expected;
    for (int k = 1; k <= total - 2; ++k)
        expected.push_back(k);
    expected.push_back(-1);
    EXPECT_EQ(progress, expected);

    // Nothing is written after the user was told the transfer ended: a read
    // in the writes' queue goes out after any write still there.
    const uint32_t lastReg = uint32_t(last.nRegister);
    ASSERT_TRUE(SendBehind(m->m_pCommuManage.load(), TASK_TYPE_ONCE_0, serial ? 1 : Ip("127.0.0.86"), 0));
    for (const auto &w : Writes(*sim))
        EXPECT_NE(w.reg, lastReg);
    EXPECT_EQ(sim->Registers().Get(uint32_t(m->GetCodeAddress(1, 0))), 100);
    EXPECT_NE(sim->Registers().Get(refusedReg), serial ? 101 : 103);
    file.Close();
    sim->ClearFaults();
    d.reset();
    if (serial)
        SetComPortPath(4, "");
}

INSTANTIATE_TEST_SUITE_P(Links, MachineTransferFaults, ::testing::Values(SilentCase{true}, SilentCase{false}),
                         [](const auto &info) { return info.param.serial ? "Serial" : "Udp"; });

TEST_F(MachineTransfer, UploadReadsEveryBlockAndReportsTheFailedOne)
{
    auto server = Server("127.0.0.87", 6414, "KQ900");
    CDrive d(project, "R", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.87"));
    ASSERT_TRUE(d->ConnectUdp(6414, 6415));
    ASSERT_TRUE(WaitUntil([&] { return d->m_nLinkState == 0; }));
    auto &sim = server->Drive();
    const uint32_t refused = uint32_t(d->GetCodeAddress(1, 0));
    const uint32_t other = uint32_t(d->GetCodeAddress(2, 1));
    sim.Registers().Set(other, 4242);
    sim.Registers().SetReadHook([refused](uint32_t reg, uint16_t &) -> uint8_t { return reg == refused ? 4 : 0; });
    sink.Clear();
    d->StartUpload();
    const auto started = d->GetTransferResults();
    const int hidden = d->GetHiddenGroup();
    size_t expected = 0;
    for (int32_t block : d->GetPollBlocks()) {
        const int code = d->FindCodeByAddress((block >> 16) & 0xFFFF);
        if (code < 0 || (code >> 16) != hidden)
            ++expected;
    }
    ASSERT_GT(expected, 2u);
    ASSERT_EQ(started.size(), expected);
    const int total = int(expected);
    ASSERT_TRUE(sink.WaitFor(WM_DOWNLOAD_PROGRESS, total, d.get()));
    EXPECT_EQ(d->GetAnsweredCount(), total);
    // 1, 2, ... total, in order.
    const auto progress = Progress(d.get());
    ASSERT_EQ(int(progress.size()), total);
    for (int k = 0; k < total; ++k)
        EXPECT_EQ(progress[size_t(k)], LPARAM(k + 1));
    int failed = 0;
    for (const auto &item : d->GetTransferResults()) {
        if (item.bOk) {
            EXPECT_EQ(item.strReason, Lang("IDS_CMachine_str29"));
            continue;
        }
        ++failed;
        EXPECT_EQ(uint32_t(item.nRegister), refused);
        EXPECT_EQ(item.strReason, FormatText(Lang("IDS_CMachine_str31"), d->GetCommErrorText(4)));
    }
    EXPECT_EQ(failed, 1);
    EXPECT_EQ(d->m_Values[2][1].load(), 4242);
    EXPECT_EQ(d.folder.GetConfig(2, 1), 4242);
    sim.Registers().SetReadHook(nullptr);

    // Cancelled: the items go, a late reply only ends the progress.
    d->StartUpload();
    d->ClearTransferResults(true);
    EXPECT_EQ(d->GetAnsweredCount(), 0);
    EXPECT_TRUE(d->GetTransferResults().empty());
}

enum class UploadEnd { Done, TimedOut, Cancelled };
struct UploadEndCase {
    UploadEnd end;
    uint16_t port;
};
class MachineUploadEnd : public MachineTransfer, public ::testing::WithParamInterface<UploadEndCase> {};

// The upload's values reach config.db in one save when the upload ends, how
// ever it ends: while its reads run the file keeps the old values, and
// afterwards it holds every value that was read.
TEST_P(MachineUploadEnd, ConfigDbHoldsWhatWasReadOnceTheUploadEnds)
{
    const UploadEndCase c = GetParam();
    auto server = Server("127.0.0.85", c.port, "KQ900");
    CDrive d(project, "U", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.85"));
    ASSERT_TRUE(d->ConnectUdp(c.port, uint16_t(c.port + 1)));
    ASSERT_TRUE(WaitUntil([&] { return d->m_nLinkState == 0; }));
    // The reads of connecting are done before the drive's values change.
    ASSERT_TRUE(SendBehind(d->m_pCommuManage.load(), TASK_TYPE_ONCE_1, Ip("127.0.0.85"), 0));
    auto &sim = server->Drive();
    const std::string path = d.folder.GetFolder() + "/config.db";

    // Every code of the upload gets a new value on the drive; group 18 is
    // also read cyclically, which saves on its own, so it keeps its values.
    struct tagChanged {
        int group, index;
        uint16_t value;
    };
    std::vector<tagChanged> changed;
    const int hidden = d->GetHiddenGroup();
    for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g) {
        if (g == hidden || g == 18 || !d->m_pConfigTables)
            continue;
        for (int i = 0; i < d->m_pConfigTables->groups[g].count; ++i) {
            const int reg = d->GetCodeAddress(g, i);
            if (reg < 0)
                continue;
            const uint16_t value = uint16_t(d->m_Values[g][i].load()) ^ 0x5A5A;
            sim.Registers().Set(uint32_t(reg), value);
            changed.push_back({g, i, value});
        }
    }
    ASSERT_GT(changed.size(), 10u);
    const auto newInFile = [&](const CConfigDbBytes &file, const std::vector<int> &blockOf, int upTo) {
        int n = 0;
        for (size_t k = 0; k < changed.size(); ++k)
            n += blockOf[k] <= upTo && file.Word(changed[k].group, changed[k].index) == changed[k].value;
        return n;
    };

    sink.Clear();
    d->StartUpload();
    const auto items = d->GetTransferResults();
    const int total = int(items.size());
    ASSERT_GT(total, 5);
    // The block each changed code is read in.
    std::vector<int> blockOf(changed.size(), total);
    for (size_t k = 0; k < changed.size(); ++k) {
        const int reg = d->GetCodeAddress(changed[k].group, changed[k].index);
        for (int b = 0; b < total; ++b)
            if (reg >= items[size_t(b)].nRegister && reg < items[size_t(b)].nRegister + items[size_t(b)].nCount)
                blockOf[k] = b;
    }
    // Done: the file is looked at when the last block is asked for; else
    // when the fourth is, and then the drive falls silent or slow.
    const int marked = c.end == UploadEnd::Done ? total - 1 : 3;
    // Shared with the drive's thread, which may outlive a failed check.
    struct tagSeen {
        std::mutex lock;
        std::unique_ptr<CConfigDbBytes> during;
    };
    auto seen = std::make_shared<tagSeen>();
    const uint32_t markedReg = uint32_t(items[size_t(marked)].nRegister);
    drivesim::SimDrive *drive = &sim;
    sim.Registers().SetReadHook([seen, markedReg, path, drive, end = c.end](uint32_t reg, uint16_t &) -> uint8_t {
        std::lock_guard<std::mutex> guard(seen->lock);
        if (reg != markedReg || seen->during)
            return 0;
        seen->during = std::make_unique<CConfigDbBytes>(path);
        if (end == UploadEnd::TimedOut)
            drive->AddFault({drivesim::FaultKind::Silence, 0, -1, 3});
        else if (end == UploadEnd::Cancelled)
            drive->AddFault({drivesim::FaultKind::Late, 400, -1, 3});
        return 0;
    });
    switch (c.end) {
    case UploadEnd::Done: ASSERT_TRUE(sink.WaitFor(WM_DOWNLOAD_PROGRESS, total, d.get(), 30s)); break;
    case UploadEnd::TimedOut: ASSERT_TRUE(sink.WaitFor(WM_DOWNLOAD_PROGRESS, LPARAM(-1), d.get(), 30s)); break;
    case UploadEnd::Cancelled:
        ASSERT_TRUE(WaitUntil([&] { return d->GetAnsweredCount() > marked; }, 30s));
        d->ClearTransferResults(true);
        break;
    }
    {
        std::lock_guard<std::mutex> guard(seen->lock);
        ASSERT_TRUE(seen->during);
        EXPECT_EQ(newInFile(*seen->during, blockOf, total), 0) << "saved before the upload ended";
    }
    const CConfigDbBytes after(path);
    for (size_t k = 0; k < changed.size(); ++k) {
        const tagChanged &code = changed[k];
        const int cached = uint16_t(d->m_Values[code.group][code.index].load());
        EXPECT_EQ(after.Word(code.group, code.index), cached) << code.group << "." << code.index;
        if (blockOf[k] <= marked) {
            EXPECT_EQ(cached, code.value) << code.group << "." << code.index;
        }
    }
    if (c.end == UploadEnd::Done) {
        // Every code a block reads (a code outside the poll blocks is not uploaded).
        const auto read = std::count_if(blockOf.begin(), blockOf.end(), [&](int b) { return b < total; });
        EXPECT_GT(read, 10);
        EXPECT_EQ(newInFile(after, blockOf, total - 1), int(read));
    }
    sim.Registers().SetReadHook(nullptr);
    sim.ClearFaults();
}

INSTANTIATE_TEST_SUITE_P(Endings, MachineUploadEnd,
                         ::testing::Values(UploadEndCase{UploadEnd::Done, 6420}, UploadEndCase{UploadEnd::TimedOut, 6422},
                                           UploadEndCase{UploadEnd::Cancelled, 6424}),
                         [](const auto &info) {
                             switch (info.param.end) {
                             case UploadEnd::Done: return "Done";
                             case UploadEnd::TimedOut: return "TimedOut";
                             default: return "Cancelled";
                             }
                         });

// A new transfer while a reply of the old one is still on its way: the
// late reply neither counts in the new transfer nor ends it.
TEST_F(MachineTransfer, ALateReplyOfAnEarlierTransferIsNeverCounted)
{
    auto server = Server("127.0.0.89", 6418, "KQ900");
    CDrive d(project, "L", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.89"));
    ASSERT_TRUE(d->ConnectUdp(6418, 6419));
    ASSERT_TRUE(WaitUntil([&] { return d->m_nLinkState == 0; }));
    auto &sim = server->Drive();
    sim.AddFault({drivesim::FaultKind::Late, 150, -1, 3});
    sim.ClearLog();
    d->StartUpload();
    const int total = int(d->GetTransferResults().size());
    ASSERT_GT(total, 2);
    // The first read is on its way when the second upload starts.
    ASSERT_TRUE(sim.WaitForRequests(1, 5s));
    d->StartUpload();
    EXPECT_FALSE(d->IsTransferEnded());
    sink.Clear();
    ASSERT_TRUE(sink.WaitFor(WM_DOWNLOAD_PROGRESS, total, d.get(), 30s));
    const auto progress = Progress(d.get());
    EXPECT_EQ(std::count(progress.begin(), progress.end(), LPARAM(-1)), 0);
    EXPECT_FALSE(d->IsTransferEnded());
    for (const auto &item : d->GetTransferResults())
        EXPECT_TRUE(item.bOk && item.bAnswered) << item.nRegister;
    sim.ClearFaults();
}

TEST_F(MachineTransfer, UploadTimeOutEndsTheTransferOnce)
{
    auto server = Server("127.0.0.88", 6416, "KQ900");
    CDrive d(project, "T", QStringLiteral("KQ900"), QString(), 1, Ip("127.0.0.88"));
    ASSERT_TRUE(d->ConnectUdp(6416, 6417));
    ASSERT_TRUE(WaitUntil([&] { return d->m_nLinkState == 0; }));
    sink.Clear();
    // The drive stops answering reads.
    server->Drive().AddFault({drivesim::FaultKind::Silence, 0, -1, 3});
    d->StartUpload();
    const int total = int(d->GetTransferResults().size());
    ASSERT_GT(total, 2);
    ASSERT_TRUE(sink.WaitFor(WM_DOWNLOAD_PROGRESS, LPARAM(-1), d.get(), 20s));
    // The drive answers again, and a read in the upload's queue ends after
    // any read of the upload still there, which would report progress.
    server->Drive().ClearFaults();
    ASSERT_TRUE(SendBehind(d->m_pCommuManage.load(), TASK_TYPE_ONCE_1, Ip("127.0.0.88"), 0));
    const auto progress = Progress(d.get());
    EXPECT_EQ(progress, std::vector<LPARAM>{LPARAM(-1)});
    EXPECT_TRUE(d->IsTransferEnded());
    EXPECT_EQ(d->GetAnsweredCount(), total);
    const auto items = d->GetTransferResults();
    EXPECT_EQ(items[0].strReason, Lang("IDS_CMachine_str24"));
    for (const auto &item : items)
        EXPECT_FALSE(item.bOk);
    EXPECT_EQ(items[1].strReason, Lang("IDS_CMachine_TransferEnded"));
}

} // namespace
