// Fixtures of the oscilloscope tests: a host that records what the capture
// asks of the windows, a stand-in for the main frame that hands the drive
// messages on as the frame and the list bar do, channels made as the list
// bar makes them, and a setting.ini of the tests' own.
#pragma once

#include "COsciCapture.h"
#include "IOsciCaptureHost.h"
#include "OsciData.h"

#include "CMachine.h"
#include "CProjectManage.h"

#include "MachineTestSupport.h"

#include "drivesim.h"

#include <QString>

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace stest {

using namespace std::chrono_literals;

class CRecordingHost : public IOsciCaptureHost {
public:
    void UpdateListRows() override { ++calls["UpdateListRows"]; }
    void RefreshChannelValues() override { ++calls["RefreshChannelValues"]; }
    void InvalidateLabels() override { ++calls["InvalidateLabels"]; }
    void InvalidateChart() override { ++calls["InvalidateChart"]; }
    void OnChannelListChanged() override { ++calls["OnChannelListChanged"]; }
    void ResyncChannelsWithProject() override { ++calls["ResyncChannelsWithProject"]; }
    void SaveChannelSnapshot() override { ++calls["SaveChannelSnapshot"]; }
    void SaveCaptureToReplay() override;
    CMachine *CurrentDrive() override { return currentDrive; }
    void ShowMessage(const QString &text) override { messages.push_back(text); }
    void ShowStatusText(const QString &text) override { statusTexts.push_back(text); }

    int Count(const char *call) const
    {
        auto it = calls.find(call);
        return it == calls.end() ? 0 : it->second;
    }

    std::map<std::string, int> calls;
    std::vector<QString> messages;
    std::vector<QString> statusTexts;
    CMachine *currentDrive = nullptr;
    // What the rings held when a replay record was asked for.
    int replayFillCount = -1;
    COsciCapture *capture = nullptr;
};

// The main frame and the list bar as the capture meets them: command
// replies to OnOsciWriteDone, a lost link disconnects, an off-line drive is
// detached and stopped, status words feed a serial drive.
class CScopeFrame : public CMessageWnd {
public:
    // Made before the drives, so their threads find g_hMainWnd set.
    CScopeFrame();
    ~CScopeFrame() override;
    void SetCapture(COsciCapture *capture) { m_pCapture = capture; }
    // Command replies wait here until released, as if the frame were busy.
    void HoldReplies(bool hold);
    // Only the replies to writes of this register wait (0: none); released
    // with HoldReplies(false).
    void HoldRepliesOf(uint32_t reg) { m_nHeldRegister = reg; }
    size_t HeldReplies() const { return m_HeldReplies.size(); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    size_t Count(UINT message) const;

private:
    void OnStatusWords(CMachine *drive, LPARAM lParam);
    COsciCapture *m_pCapture = nullptr;
    std::map<UINT, size_t> m_Counts;
    bool m_bHoldReplies = false;
    uint32_t m_nHeldRegister = 0;
    std::vector<std::pair<CMachine *, uint32_t>> m_HeldReplies;
};

// A simulated Ethernet drive with its oscilloscope on ip:port and port + 1.
struct CSim {
    CSim(const char *ip, uint16_t port, const char *model);
    drivesim::SimDrive &Drive() { return server->Drive(); }
    // Requests of one function (and register) since the log was cleared.
    std::vector<drivesim::Request> Requests(uint8_t function, int reg = -1);
    // Position in the log of the first request of that function and register; -1 for none.
    int IndexOf(uint8_t function, int reg = -1);
    std::unique_ptr<drivesim::UdpServer> server;
    std::unique_ptr<drivesim::OscilloDrive> osc;
};

// A setting.ini of the test's own with these Ethernet settings.
class CTestSettings {
public:
    CTestSettings(int ethTimeOut, int ethRetry);
    ~CTestSettings();
    // The value of a key of section "Setting" as the file holds it now.
    QString Read(const char *key) const;

private:
    std::filesystem::path m_Folder;
    QString m_Previous;
};

// Fills record k from row r of the drive's signal table as the list bar
// does when the user adds a channel, and counts it.
void AddChannel(int k, int position, int row);
// The drive's signal table by its link kind.
void UseSignalTable(CMachine *drive);
// Every oscilloscope table as after start-up.
void ResetScope();

// A test of drives on links: the model's environment, the oscilloscope as
// after start-up and short link settings of its own.
class CScopeLinkTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mtest::SetUpModelEnvironment(); }
    void SetUp() override
    {
        ResetScope();
        mtest::UseSettings(300, 2, false, 1500);
        settings = std::make_unique<CTestSettings>(300, 2);
    }
    std::unique_ptr<CTestSettings> settings;
};

// A project of these drives in the folder, each with its signal table.
void OpenTestProject(const std::string &folder, const std::vector<tagConverterInfo> &drives);
// A drive record over UDP whose oscilloscope port follows its data port.
tagConverterInfo UdpDrive(const std::string &name, const std::string &model, const char *ip, int port);
// A serial drive record at 115200 baud.
tagConverterInfo SerialDrive(const std::string &name, const std::string &model, int com, int station);

bool RingIsEmpty(int k);
// A file's bytes, empty when it cannot be read; a file made of these bytes.
QByteArray ReadFileBytes(const QString &path);
void WriteFileBytes(const QString &path, const QByteArray &bytes);
int FillCount(CTrend &trend);
int NewestIndex(CTrend &trend);

} // namespace stest
