/*
 * Sets up once per program what the drive tests share (language file, demo tables, demo drives,
 * settings) and then gives a test its own pieces: a temporary folder, a drive with its data files,
 * a simulated server and a message sink. Drives post to the window in g_hMainWnd, which CSink
 * points at its own sink, and those messages arrive only while the event loop runs. The waiting
 * helpers therefore go through WaitUntil, which runs the loop between checks. Settings, tables and
 * g_hMainWnd are globals, so a change made for one test stays until something sets them again.
 */
#include "MachineTestSupport.h"
#include "MachineTestTables.h"

#include "ConfigTables.h"

#include "LanguageText.h"
#include "Settings.h"

#include <QThread>

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <condition_variable>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace mtest {

namespace {

// The tables a test program loaded are freed when all its tests have run.
class CFreeTables : public ::testing::Environment {
public:
    void TearDown() override { FreeAllMachineConfigs(); }
};
// Registered during static initialisation, before the tests are run. GoogleTest owns the object
// and deletes it; the variable exists only to make the call happen.
[[maybe_unused]] ::testing::Environment *const g_pFreeTables = ::testing::AddGlobalTestEnvironment(new CFreeTables);

// The process id keeps test programs running side by side apart, the counter keeps calls within
// one program apart: process 4711 gets ddmachine_4711_0, then ddmachine_4711_1. Only the name is
// made here; the caller creates the folder.
std::string TempRoot()
{
    static std::atomic<int> counter{0};
    return (fs::temp_directory_path() /
            ("ddmachine_" + std::to_string(::getpid()) + "_" + std::to_string(counter++)))
        .string();
}

} // namespace

void SetUpModelEnvironment()
{
    static bool done = false;
    if (done)
        return;
    // Set before the work, so a step that fails below is reported once and not repeated by the
    // next suite.
    done = true;
    // English.ini plus the drive's timed texts, which the tests look for.
    std::ifstream in(DD_SOURCE_DIR "/dist/Language/English.ini", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string folder = TempRoot();
    fs::create_directories(folder);
    const std::string path = folder + "/Test.ini";
    // The first line of a key counts, so the test texts go right after the
    // section line, before English.ini's own.
    std::string ini = text.str();
    const std::string section = "[String]";
    // Finds the newline that ends the section line and steps past it: in "[String]\nA=1" the
    // newline is at 8, so the texts go in at 9.
    size_t at = ini.find(section);
    at = at == std::string::npos ? 0 : ini.find('\n', at);
    at = at == std::string::npos ? ini.size() : at + 1;
    std::ofstream out(path, std::ios::binary);
    out << ini.substr(0, at);
    out << "IDS_CMachine_str4=Fault cleared %02d:%02d:%02d\n";
    out << "IDS_CMachine_str5=Fault %02d:%02d:%02d\n";
    out << "IDS_CMachine_str6=Written\n";
    out << "IDS_CMachine_str7=Off line %02d:%02d:%02d\n";
    out << "IDS_CMachine_str8=On line %02d:%02d:%02d\n";
    out << "IDS_CMachine_str27=Out of range\n";
    out << ini.substr(at) << "\n";
    // Closed now so that the buffered text is in the file before the path is handed out.
    out.close();
    g_LanguageFilePath = QString::fromStdString(path);

    EXPECT_EQ(LoadDemoTables(), 0);
    const auto models = drivesim::RegisterDemoModels(DD_SOURCE_DIR "/dist/Database", "EN");
    EXPECT_EQ(models.size(), 4u);
    g_SaveTime = 1;
    UseSettings(300, 2, true, 1500);
    g_FunCodeTime = 5;
}

// Both link kinds get the same numbers, so one test body can run over either. The values are
// global: a suite that changes them has to put the short ones back.
void UseSettings(int timeOut, int tries, bool retryConnect, int retryTime)
{
    g_ComTimeOut = timeOut;
    g_EthTimeOut = timeOut;
    g_ComRetry = tries;
    g_EthRetry = tries;
    g_RetryConnect = retryConnect;
    g_RetryTime = retryTime;
}

bool SendBehind(CCommuManage *link, enTaskType queue, uint32_t address, uint32_t reg, uint16_t timeOut)
{
    if (!link)
        return false;
    // Freed once the callback has run; a read that never ends keeps it.
    auto *done = new std::atomic<bool>(false);
    tagTaskItem task;
    std::memset(&task, 0, sizeof task);
    task.TaskType = queue;
    task.TaskState = TASK_STATE_READY;
    // Register 5 gives 0xFFFF0005; a register above 0xFFFF would wrap round to a small id.
    task.TaskID = 0xFFFF0000u + reg;
    task.TimeOut = timeOut;
    task.TryTimes = 1;
    // A lambda without captures fits the plain function pointer, so the flag travels through
    // pUser. The callback ignores the outcome: a refused or timed-out read also counts as ended,
    // and true from SendBehind does not mean the read succeeded.
    task.pCallback = [](void *user, uint32_t, uint32_t, uint8_t, uint32_t, uint32_t, uint16_t *, int32_t,
                        enCommuType, enCommuState, uint8_t) { static_cast<std::atomic<bool> *>(user)->store(true); };
    task.pUser = done;
    task.Address = address;
    task.Function = 3;
    task.Register = reg;
    task.Count = 1;
    if (!link->UserAddTask(task)) {
        delete done;
        return false;
    }
    // The flag is left allocated on a time-out, because a late callback would otherwise write to
    // freed memory.
    if (!WaitUntil([&] { return done->load(); }))
        return false;
    delete done;
    // The messages the drive posted before the read ended are delivered too.
    QCoreApplication::processEvents();
    return true;
}

// Events are handled before pred is checked, and pred before the deadline, so even a zero time-out
// gives one full pass. pred runs on the calling thread.
bool WaitUntil(const std::function<bool()> &pred, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (pred())
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        // processEvents returns at once when nothing is queued; the pause keeps the loop from
        // using a whole core while other threads work.
        QThread::msleep(2);
    }
}

CSink::CSink()
{
    g_hMainWnd = m_Sink.GetSafeHwnd();
}

// Pending messages are delivered while m_Sink still exists, since members are destroyed after this
// body.
CSink::~CSink()
{
    QCoreApplication::processEvents();
    g_hMainWnd = nullptr;
}

// wParam carries the drive's pointer; null m takes the messages of all drives. The pointer is only
// compared, so messages of a destroyed drive can still be asked for.
std::vector<CMessageSink::Message> CSink::Of(UINT message, const CMachine *m) const
{
    std::vector<CMessageSink::Message> out;
    for (const auto &msg : m_Sink.MessagesOf(message))
        if (!m || msg.wParam == reinterpret_cast<WPARAM>(m))
            out.push_back(msg);
    return out;
}

bool CSink::Has(UINT message, LPARAM lParam, const CMachine *m) const
{
    for (const auto &msg : Of(message, m))
        if (msg.lParam == lParam)
            return true;
    return false;
}

bool CSink::WaitCount(UINT message, size_t n, const CMachine *m, std::chrono::milliseconds t)
{
    return WaitUntil([&] { return Count(message, m) >= n; }, t);
}

// A matching message recorded earlier ends the wait at once, so clear the sink before an action
// whose message may already be there.
bool CSink::WaitFor(UINT message, LPARAM lParam, const CMachine *m, std::chrono::milliseconds t)
{
    return WaitUntil([&] { return Has(message, lParam, m); }, t);
}

void CViewsRecorder::StoreEditedValue(CMachine *pMachine, const QString &value, const QString &oldValue, int group,
                                      int index)
{
    std::lock_guard lk(m_Lock);
    m_Edits.push_back({pMachine, value, oldValue, group, index});
}

void CViewsRecorder::ShowMessage(CMachine *, const QString &text)
{
    std::lock_guard lk(m_Lock);
    m_Messages.push_back(text);
}

// Returns a copy made under the lock, so the test can walk it while drives go on recording.
std::vector<CViewsRecorder::Stored> CViewsRecorder::Edits() const
{
    std::lock_guard lk(m_Lock);
    return m_Edits;
}

std::vector<QString> CViewsRecorder::Messages() const
{
    std::lock_guard lk(m_Lock);
    return m_Messages;
}

CTempProject::CTempProject() : m_Path(TempRoot())
{
    fs::create_directories(m_Path);
}

CTempProject::~CTempProject()
{
    // With an error code, remove_all reports a failed delete there and does not throw out of the
    // destructor.
    std::error_code ec;
    fs::remove_all(m_Path, ec);
}

CDrive::CDrive(const CTempProject &project, const std::string &name, const QString &model, const QString &variant,
               int linkKind, uint32_t address)
{
    tagConverterInfo info;
    info.strModel = model.toStdString();
    info.strVersion = variant.toStdString();
    info.strName = name;
    info.nLinkType = linkKind;
    // ASSERT macros cannot be used in a constructor, so a failed open marks the test failed and
    // construction goes on.
    EXPECT_EQ(folder.Open(project.Path(), &info), EM_SUCCESS);
    machine = std::make_unique<CMachine>(model, variant);
    // The drive keeps a plain pointer to the folder member, so the folder has to outlive it;
    // Destroy keeps that order.
    machine->m_pConverterFile = &folder;
    machine->m_nAddress = int32_t(address);
    machine->SyncDataFile(model, variant);
}

CDrive::~CDrive()
{
    Destroy();
}

// A test may call this early; the destructor then runs it again with no drive left. Afterwards
// get() returns null.
void CDrive::Destroy()
{
    machine.reset();
    folder.Close();
}

std::unique_ptr<drivesim::UdpServer> Server(const char *ip, uint16_t port, const char *model)
{
    auto s = std::make_unique<drivesim::UdpServer>(ip, port, uint16_t(port + 1));
    // Registers are filled before the start, so the first request already meets the model's
    // values.
    if (model)
        EXPECT_TRUE(drivesim::LoadDriveModel(model, s->Drive().Registers()));
    EXPECT_TRUE(s->Start());
    return s;
}

tagSerialInfo SerialCom(int port, int baud)
{
    tagSerialInfo s;
    s.ComPort = port;
    s.BaudRate = baud;
    return s;
}

tagMachineTables *AddTestModel(const QString &name, const std::vector<std::vector<TestCode>> &groups,
                               const std::vector<TestStatusRow> &status, tagMachineListItem row)
{
    row.strModel = name;
    // A known name has its row overwritten; a new one takes the first empty place, so one must be
    // free.
    tagMachineListItem *slot = FindMachineListItem(name);
    if (!slot) {
        for (auto &p : g_pMachineListItems) {
            if (!p) {
                p = new tagMachineListItem;
                slot = p;
                break;
            }
        }
    }
    *slot = row;
    tagMachineTables *t = GetOrAddMachineConfig(name, QString());
    // Only the groups passed in are refilled, an empty one being cleared; those past
    // FUNCODE_GROUP_COUNT are ignored.
    for (size_t g = 0; g < groups.size() && g < size_t(FUNCODE_GROUP_COUNT); ++g) {
        tagFunCodeGroup &group = t->groups[g];
        group.codes.Clear();
        group.count = 0;
        for (const TestCode &c : groups[g]) {
            tagFunCode code{};
            code.nAccess = 0;
            code.nComRegister = c.reg;
            code.nEthRegister = c.reg;
            // count is read before it is raised, so codes are numbered 0, 1, 2 in list order.
            code.nIndex = group.count;
            code.nReadMode = c.readMode;
            // Read mode 2 gives display type 3, which the parameter file test uses for a masked
            // code.
            code.nDisplayType = c.readMode == 2 ? 3 : 1;
            code.nScale = int16_t(c.scale);
            SetFieldText(code.szDefault, QString::fromUtf8(c.def));
            SetFieldText(code.szName, QStringLiteral("code"));
            group.codes.Append(code);
            ++group.count;
        }
    }
    // An existing status table is emptied and reused, so rows of an earlier call do not pile up.
    if (!t->pStatus)
        t->pStatus = new tagStatusTable;
    *t->pStatus = tagStatusTable{};
    for (const TestStatusRow &r : status) {
        tagStatusItem &item = *t->pStatus->items.Append();
        ++t->pStatus->count;
        item.nComRegister = r.reg;
        item.nEthRegister = r.reg;
        item.nGroupDigits = int16_t(r.groupDigits);
        item.nPeriodDigits = r.periodDigits;
        item.nLog = int16_t(r.log);
        item.nScale = 1;
    }
    // Marked valid only after the groups and status rows are in.
    t->bValid = 1;
    return t;
}

namespace {
// count and get must belong to the same kind of record, as count bounds the index. One lock spans
// the count and all reads, so the drive cannot change the list in between. Records that get
// refuses are left out, so the result can be shorter than the count.
std::vector<tagValueInfo> Collect(CDrive &d, int (CConverterFile::*count)(),
                                  bool (CConverterFile::*get)(int, tagValueInfo &))
{
    return d.machine->WithLock([&] {
        std::vector<tagValueInfo> out;
        const int n = (d.folder.*count)();
        tagValueInfo r;
        for (int i = 0; i < n; ++i)
            if ((d.folder.*get)(i, r))
                out.push_back(r);
        return out;
    });
}
} // namespace

std::vector<tagValueInfo> TodayFaults(CDrive &d)
{
    return Collect(d, &CConverterFile::GetFaultCount, &CConverterFile::GetFault);
}

std::vector<tagValueInfo> TodayStates(CDrive &d)
{
    return Collect(d, &CConverterFile::GetStateCount, &CConverterFile::GetState);
}

std::vector<tagValueInfo> TodayAlarmHandles(CDrive &d)
{
    return Collect(d, &CConverterFile::GetAlarmHandleCount, &CConverterFile::GetAlarmHandle);
}

} // namespace mtest
