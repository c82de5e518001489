/*
 * Surrounds the oscilloscope capture with what it needs to run without the real windows: a message
 * window, drives in a project, filled channel records and temporary link settings. A CScopeFrame
 * publishes its handle in g_hMainWnd, and messages sent there reach WindowProc, which passes them
 * to the capture once SetCapture has named one and while the drive is in g_ProjectManage.
 * Channels, counts and flags are program globals, so a test starts from ResetScope, then opens a
 * project, then adds channels that refer to its drives by position. Checks made with ASSERT_ in
 * these helpers end only the helper, and the calling test runs on.
 */
#include "ScopeTestSupport.h"

#include "ConfigTables.h"

#include "PrivateProfile.h"
#include "Settings.h"
#include "SharedMessages.h"

#include <gtest/gtest.h>

#include <QFile>

#include <fstream>

#include <unistd.h>

namespace fs = std::filesystem;

namespace stest {

namespace {

// The tables the tests loaded are freed when all have run.
class CFreeTables : public ::testing::Environment {
public:
    void TearDown() override { FreeAllMachineConfigs(); }
};
// GoogleTest takes ownership of the environment, so nothing here deletes it. Registering from a
// static initialiser puts it in place before the tests start.
[[maybe_unused]] ::testing::Environment *const g_pFreeTables = ::testing::AddGlobalTestEnvironment(new CFreeTables);

} // namespace

// Reads the fill count at the moment of the call, so a test can tell whether the rings still held
// their samples when the record was asked for. Without a capture the count stays at -1.
void CRecordingHost::SaveCaptureToReplay()
{
    ++calls["SaveCaptureToReplay"];
    if (capture)
        capture->m_Trend.GetCounters(&replayFillCount, nullptr, nullptr);
}

CScopeFrame::CScopeFrame()
{
    g_hMainWnd = GetSafeHwnd();
}

CScopeFrame::~CScopeFrame()
{
    // Pending events run while this object is still a whole CScopeFrame and g_hMainWnd still names
    // it; after this body its WindowProc override is gone.
    QCoreApplication::processEvents();
    g_hMainWnd = nullptr;
}

void CScopeFrame::HoldReplies(bool hold)
{
    m_bHoldReplies = hold;
    if (hold)
        return;
    // Both hold conditions are off before the loop, so a reply that arrives during the release
    // goes straight to the capture and is not appended to the vector being walked. Replies go out
    // in the order they came, and one whose drive has left the project meanwhile is discarded.
    m_nHeldRegister = 0;
    for (const auto &[drive, reply] : m_HeldReplies)
        if (m_pCapture && g_ProjectManage.HasMachine(drive))
            m_pCapture->OnOsciWriteDone(drive, reply);
    m_HeldReplies.clear();
}

size_t CScopeFrame::Count(UINT message) const
{
    auto it = m_Counts.find(message);
    return it == m_Counts.end() ? 0 : it->second;
}

LRESULT CScopeFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    // Counted before the checks below, so Count also covers messages that arrive without a capture
    // or for a drive no longer in the project.
    ++m_Counts[message];
    auto *drive = reinterpret_cast<CMachine *>(wParam);
    if (!m_pCapture || !g_ProjectManage.HasMachine(drive))
        return 0;
    switch (message) {
    case WM_OSCI_COMMAND_REPLY:
        // The upper 16 bits of the reply are the register: 0x01230001 belongs to register 0x0123.
        // A held register of 0 switches this filter off.
        if (m_bHoldReplies || (m_nHeldRegister != 0 && uint32_t(lParam) >> 16 == m_nHeldRegister))
            m_HeldReplies.emplace_back(drive, uint32_t(lParam));
        else
            m_pCapture->OnOsciWriteDone(drive, uint32_t(lParam));
        break;
    case WM_MACHINE_LINK_LOST: drive->Disconnect(); break;
    case WM_MACHINE_LINK_STATE:
        if (lParam == 1) {
            // The capture knows a drive by its zero-based place in the project list, so the place
            // is counted out here.
            int position = 0;
            for (CMachine *d : g_ProjectManage.m_MachineList) {
                if (d == drive)
                    break;
                ++position;
            }
            m_pCapture->DetachMachine(position);
            m_pCapture->StopMachine(position);
        }
        break;
    case WM_MACHINE_STATUS_WORDS: OnStatusWords(drive, lParam); break;
    default: break;
    }
    return 0;
}

void CScopeFrame::OnStatusWords(CMachine *drive, LPARAM lParam)
{
    // Only a serial drive (link kind 0) with link state 0, an active oscilloscope and at least one
    // channel gets samples from its status words.
    if (drive->m_nLinkState != 0 || drive->GetLinkKind() != 0 || !drive->m_bOsciActive || drive->m_nOsciChannels <= 0)
        return;
    int position = 0;
    for (CMachine *d : g_ProjectManage.m_MachineList) {
        if (d == drive)
            break;
        ++position;
    }
    const int start = int(uint32_t(lParam) & 0xFFFF);
    int row = 0, run = 0;
    drive->FindStatusRow(start, &row, &run);
    if (row > 1000)
        return;
    for (const tagOsciChannel &rec : g_OsciChannel) {
        // Channel records number drives from 1 while position counts from 0, so position 0 matches
        // drive 1. The return after the first match appends the words once, even when several
        // channels show the same signal.
        if (rec.nDriveNo == position + 1 && rec.nSignalId == start) {
            m_pCapture->AppendPolledSample(row, position, m_pCapture->m_nSerialPacket[position], row + run);
            return;
        }
    }
}

CTestSettings::CTestSettings(int ethTimeOut, int ethRetry)
    : m_Folder(fs::temp_directory_path() / ("ddscope_settings_" + std::to_string(::getpid())))
{
    // The process id in the folder name keeps test programs running side by side apart. The
    // temporary stream closes at the end of its statement, so the file is complete before
    // g_SettingIniPath points to it. The globals get the same two values, so they agree with the
    // file.
    fs::create_directories(m_Folder);
    const fs::path path = m_Folder / "setting.ini";
    std::ofstream(path) << "[Setting]\r\nETH-TIME_OUT=" << ethTimeOut << "\r\nETH-RETRY=" << ethRetry << "\r\n";
    m_Previous = g_SettingIniPath;
    g_SettingIniPath = QString::fromStdString(path.string());
    g_EthTimeOut = ethTimeOut;
    g_EthRetry = ethRetry;
}

CTestSettings::~CTestSettings()
{
    g_SettingIniPath = m_Previous;
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing, which a destructor must
    // not do.
    fs::remove_all(m_Folder, ec);
}

QString CTestSettings::Read(const char *key) const
{
    return GetPrivateProfileString(kSettingSection, QString::fromLatin1(key), QStringLiteral("none"),
                                   g_SettingIniPath);
}

void UseSignalTable(CMachine *drive)
{
    const tagMachineTables *tables = drive->m_pConfigTables;
    if (tables)
        drive->m_pSignalTable = drive->GetLinkKind() == 1 ? tables->pEthSignal : tables->pComSignal;
}

// Expects the project to be open and k to be a free record: both channel counts go up on each
// call, whether or not k was filled before.
void AddChannel(int k, int position, int row)
{
    CMachine *drive = g_ProjectManage.GetMachineAt(position);
    ASSERT_NE(drive, nullptr);
    UseSignalTable(drive);
    const tagSignalTable *table = drive->m_pSignalTable;
    ASSERT_NE(table, nullptr);
    ASSERT_LT(row, table->nRows);
    const tagSignalItem &item = table->items[row];
    tagOsciChannel &rec = g_OsciChannel[k];
    FillOsciChannel(rec, item, row, drive, position + 1);
    // What the list bar and the selection dialog add to the program's fill.
    rec.nBitNo = item.nValue10;
    rec.bVisible = 1;
    g_OsciSelect[k].nKey = MakeOsciSelectKey(uint32_t(position + 1), uint32_t(item.nValue10), uint32_t(row));
    g_OsciChannelCount = g_OsciChannelCount + 1;
    drive->m_nOsciChannels = drive->m_nOsciChannels + 1;
}

void ResetScope()
{
    InitOsciData();
    g_bOsciFaultMode = 0;
    g_bOsciRunning = 0;
    g_bOsciAutoSave = 0;
    g_bMachineListChanging = 0;
}

void OpenTestProject(const std::string &folder, const std::vector<tagConverterInfo> &drives)
{
    ASSERT_FALSE(drives.empty());
    ASSERT_TRUE(g_ProjectManage.CreateProject(QString::fromStdString(folder), QStringLiteral("Scope"), &drives[0]));
    for (size_t i = 1; i < drives.size(); ++i)
        ASSERT_TRUE(g_ProjectManage.AddMachine(&drives[i]));
    for (CMachine *m : g_ProjectManage.m_MachineList)
        UseSignalTable(m);
}

tagConverterInfo UdpDrive(const std::string &name, const std::string &model, const char *ip, int port)
{
    return mtest::UdpRecord(name, model, ip, port, port + 1);
}

tagConverterInfo SerialDrive(const std::string &name, const std::string &model, int com, int station)
{
    return mtest::SerialRecord(name, model, com, station, 115200);
}

bool RingIsEmpty(int k)
{
    for (int i = 0; i < OSCI_RING_LENGTH; ++i)
        if (OsciSampleAt(k, i) != OSCI_EMPTY_SAMPLE)
            return false;
    return true;
}

int FillCount(CTrend &trend)
{
    int fill = 0;
    trend.GetCounters(&fill, nullptr, nullptr);
    return fill;
}

int NewestIndex(CTrend &trend)
{
    int newest = 0;
    trend.GetCounters(nullptr, nullptr, &newest);
    return newest;
}

} // namespace stest

namespace stest {

QByteArray ReadFileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteFileBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // The file is closed when f leaves scope, so the bytes are written out before the caller opens
    // the path again.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// osc refers to *server, so server must stay declared first in the struct: it is then built before
// osc and destroyed after it. The registers are loaded before Start so that the first request
// already meets the model's values. EXPECT_ is used because ASSERT_ cannot compile in a
// constructor.
CSim::CSim(const char *ip, uint16_t port, const char *model)
    : server(std::make_unique<drivesim::UdpServer>(ip, port, uint16_t(port + 1))),
      osc(std::make_unique<drivesim::OscilloDrive>(*server, model))
{
    EXPECT_TRUE(drivesim::LoadDriveModel(model, server->Drive().Registers()));
    EXPECT_TRUE(server->Start());
    osc->SetStartDelay(100ms);
}

std::vector<drivesim::Request> CSim::Requests(uint8_t function, int reg)
{
    std::vector<drivesim::Request> out;
    for (const auto &r : Drive().Log())
        if (r.function == function && (reg < 0 || r.reg == uint32_t(reg)))
            out.push_back(r);
    return out;
}

int CSim::IndexOf(uint8_t function, int reg)
{
    // The copy keeps size and entries from one moment. Two results can be compared to see which
    // request came first.
    const auto log = Drive().Log();
    for (size_t i = 0; i < log.size(); ++i)
        if (log[i].function == function && (reg < 0 || log[i].reg == uint32_t(reg)))
            return int(i);
    return -1;
}

} // namespace stest
