// Fixtures of the drive-object tests: the demo tables loaded once, a
// language file with the drive texts, short settings, a message sink in
// place of the main frame, a data folder per drive and a views recorder.
#pragma once

#include "DriveRecords.h"

#include "CMachine.h"
#include "CMachineViews.h"

#include "CMessageSink.h"
#include "SharedMessages.h"

#include "projstore/projstore.h"

#include "drivesim.h"
#include "DemoModels.h"

#include <QCoreApplication>
#include <QString>

#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace mtest {

using namespace std::chrono_literals;

// Loads the demo tables (once per program), points the language file at a
// copy of English.ini with the drive's own texts, registers the demo
// drives with drivesim and sets short settings.
void SetUpModelEnvironment();
// Short settings for the tests: time-outs ms, tries, retry time ms.
void UseSettings(int timeOut, int tries, bool retryConnect, int retryTime);

// Runs the event loop until pred holds or the time is up.
bool WaitUntil(const std::function<bool()> &pred, std::chrono::milliseconds timeout = 60s);

// Sends a one-shot read of reg through a drive's link in the given queue and
// runs the event loop until it ends. A queue sends in order and a link has
// one request in flight at a time, so whatever the drive had in flight or
// queued there before has been answered or given up, and its messages are
// posted: how a test sees that nothing more happens, without a fixed wait.
bool SendBehind(CCommuManage *link, enTaskType queue, uint32_t address, uint32_t reg, uint16_t timeOut = 300);

// Records what the drives post to the main frame.
class CSink {
public:
    CSink();
    ~CSink();
    std::vector<CMessageSink::Message> Of(UINT message, const CMachine *m = nullptr) const;
    size_t Count(UINT message, const CMachine *m = nullptr) const { return Of(message, m).size(); }
    bool Has(UINT message, LPARAM lParam, const CMachine *m = nullptr) const;
    bool WaitCount(UINT message, size_t n, const CMachine *m = nullptr, std::chrono::milliseconds t = 15s);
    bool WaitFor(UINT message, LPARAM lParam, const CMachine *m = nullptr, std::chrono::milliseconds t = 15s);
    void Clear() { m_Sink.Clear(); }

private:
    CMessageSink m_Sink;
};

// Records the calls the drives make on the views.
class CViewsRecorder : public CMachineViews {
public:
    struct Stored {
        CMachine *machine;
        QString value, oldValue;
        int group, index;
    };
    CViewsRecorder() { SetMachineViews(this); }
    ~CViewsRecorder() override { SetMachineViews(nullptr); }
    void StoreEditedValue(CMachine *pMachine, const QString &value, const QString &oldValue, int group,
                          int index) override;
    void ShowMessage(CMachine *pMachine, const QString &text) override;
    std::vector<Stored> Edits() const;
    std::vector<QString> Messages() const;

private:
    mutable std::mutex m_Lock;
    std::vector<Stored> m_Edits;
    std::vector<QString> m_Messages;
};

// A temporary project folder.
class CTempProject {
public:
    CTempProject();
    ~CTempProject();
    const std::string &Path() const { return m_Path; }

private:
    std::string m_Path;
};

// A drive object with its data folder. Destroying it deletes the drive
// first, then closes the folder.
struct CDrive {
    CDrive(const CTempProject &project, const std::string &name, const QString &model, const QString &variant,
           int linkKind, uint32_t address);
    ~CDrive();
    CConverterFile folder;
    std::unique_ptr<CMachine> machine;
    CMachine *operator->() { return machine.get(); }
    CMachine *get() { return machine.get(); }
    void Destroy();
};

// A simulated drive on UDP at ip, answering on port and its oscilloscope on
// port + 1, started; with the registers of the demo model (blank without).
std::unique_ptr<drivesim::UdpServer> Server(const char *ip, uint16_t port, const char *model = nullptr);

tagSerialInfo SerialCom(int port, int baud = 19200);

// Synthetic models for the edge cases of blocks, runs and ids.
struct TestCode {
    int reg;                    // the same register on both link kinds
    int readMode = 0;
    const char *def = "0";
    int scale = 1;
};
struct TestStatusRow {
    int reg;
    int groupDigits = 11;
    int periodDigits = 66;
    int log = 0;
};
// Adds (or replaces) a model with these groups (group g = groups[g]) and
// status rows; row gives the model-list fields (its strModel is set).
tagMachineTables *AddTestModel(const QString &name, const std::vector<std::vector<TestCode>> &groups,
                               const std::vector<TestStatusRow> &status, tagMachineListItem row = {});

// Fault records of today in the drive's folder, under the drive's lock.
std::vector<tagValueInfo> TodayFaults(CDrive &d);
std::vector<tagValueInfo> TodayStates(CDrive &d);
std::vector<tagValueInfo> TodayAlarmHandles(CDrive &d);

} // namespace mtest
