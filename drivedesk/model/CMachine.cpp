// Construction, destruction, the link state, the data folder sync, the
// address look-ups and the drive's two threads.
#include "CMachine.h"

#include "CMachineViews.h"
#include "ParamCode.h"
#include "ValueText.h"

#include "LanguageText.h"
#include "Settings.h"
#include "PackedCodes.h"
#include "SharedMessages.h"
#include "TextFormat.h"

#include "projstore/CConverterFile.h"
#include "projstore/CFileException.h"

#include <algorithm>
#include <cmath>
#include <set>

#include <pthread.h>

namespace {

// A static inside a function is built on first use, so the lock exists however early a drive is
// constructed.
std::mutex &AliveLock()
{
    static std::mutex lock;
    return lock;
}

// To be used only while AliveLock is held; the set has no protection of its own.
std::set<const CMachine *> &AliveSet()
{
    static std::set<const CMachine *> alive;
    return alive;
}

std::atomic<CMachine::PFunRecordClock> g_pRecordClock {nullptr};

// The hook, when set, replaces the link's millisecond clock for the records of all drives. The
// pointer is loaded once, so it cannot turn null between the test and the call.
uint32_t RecordClockNow()
{
    if (CMachine::PFunRecordClock hook = g_pRecordClock.load())
        return hook();
    return static_cast<uint32_t>(CCommuManage::UserGetMillisecond());
}

// The factory default of a code as its register word.
int16_t DefaultValue(const tagFunCode &code, const QString &typeDependentText)
{
    const QString text = FieldText(code.szDefault);
    // A default that depends on the machine type has no number in the table; it is kept as -1, the
    // word 0xFFFF.
    if (text == typeDependentText)
        return -1;
    // Scaled and rounded like every typed value, then kept as the low 16
    // bits of the word.
    const int v = ScaleValueText(text, code.nScale);
    // A scaled value of 40000 becomes the word 0x9C40 and is held as -25536; casting it back to
    // uint16_t gives 40000 again.
    return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v)));
}

void FillDefaults(const tagFunCodeGroup &group, uint16_t *buffer, const QString &typeDependentText)
{
    // Zeroed first, so the places after the group's last code hold 0 and not stack contents. The
    // buffer must have room for FUNCODE_GROUP_SIZE words.
    std::fill(buffer, buffer + FUNCODE_GROUP_SIZE, 0);
    for (int i = 0; i < group.count && i < FUNCODE_GROUP_SIZE; ++i)
        buffer[i] = static_cast<uint16_t>(DefaultValue(group.codes[i], typeDependentText));
}

std::string ConfigTypeText(const QString &model, const QString &variant)
{
    return (model + QLatin1Char('_') + variant).toStdString();
}

} // namespace

CMachine::CMachine(const QString &model, const QString &variant)
    : m_nRecordPeriod(g_SaveTime.load() * 1000), m_strModel(model), m_strVariant(variant)
{
    for (auto &group : m_Values)
        for (auto &v : group)
            v.store(0, std::memory_order_relaxed);
    for (auto &group : m_RefreshMarks)
        for (auto &m : group)
            m.store(0, std::memory_order_relaxed);
    ForgetValuesRead();
    for (auto &w : m_UnitRegisters)
        w.store(0, std::memory_order_relaxed);
    for (auto &w : m_UnitData)
        w.store(0, std::memory_order_relaxed);
    m_UnitData[0] = 0xFFFF;
    for (auto &w : m_UnitRunWords)
        w.store(0, std::memory_order_relaxed);
    for (auto &w : m_AlarmHandleWords)
        w.store(0, std::memory_order_relaxed);
    for (auto &w : m_StatusWords)
        w.store(0, std::memory_order_relaxed);
    for (auto &w : m_nFaultWord)
        w.store(-1, std::memory_order_relaxed);
    m_bKQ6600 = model == QLatin1String("KQ6600");
    m_bKQ900 = model == QLatin1String("KQ900") || model == QLatin1String("KQ900RECTIFIER");

    {
        // Registered before the early return below, so a drive without tables also counts as
        // alive; the destructor removes it in both cases.
        std::lock_guard<std::mutex> lock(AliveLock());
        AliveSet().insert(this);
    }

    m_pConfigTables = FindMachineConfig(model, variant);
    for (tagMachineListItem *item : g_pMachineListItems) {
        if (item && item->strModel == model) {
            m_pMachineListItem = item;
            break;
        }
    }
    // Such a drive keeps its zero values and starts no threads. Shutdown copes with that, as it
    // joins just the threads that are joinable.
    if (!m_pConfigTables || !m_pMachineListItem)
        return;

    // Until SyncDataFile or the link brings real values, the drive shows the factory defaults of
    // its model.
    const QString typeDependent = GetLangText(QStringLiteral("IDS_TYPE_MACHINE"));
    for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g) {
        uint16_t buffer[FUNCODE_GROUP_SIZE];
        FillDefaults(m_pConfigTables->groups[g], buffer, typeDependent);
        for (int i = 0; i < FUNCODE_GROUP_SIZE; ++i)
            m_Values[g][i].store(static_cast<int16_t>(buffer[i]), std::memory_order_relaxed);
    }
    m_nFaultCodePos = m_pMachineListItem->nFaultCodePos;
    m_nFaultRecordPos = m_pMachineListItem->nFaultRecordPos;
    m_nFaultRecordCount = m_pMachineListItem->nFaultRecordCount;
    m_nControlMask = m_pMachineListItem->nControlMask;

    // A thread that cannot be created is not counted, and Shutdown then
    // waits only for the one that runs.
    ++m_nThreadCount;
    // The threads start last, when the tables, values and positions they read are in place. The
    // count is raised before the start, so the thread's own decrement cannot come first.
    try {
        m_hRecordThread = std::thread([this] {
            // Named, so that a look at the program's threads tells which is which.
            pthread_setname_np(pthread_self(), "drive record");
            ThreadProc_Record();
            --m_nThreadCount;
        });
    } catch (const std::system_error &) {
        --m_nThreadCount;
    }
    ++m_nThreadCount;
    try {
        m_hReconnectThread = std::thread([this] {
            pthread_setname_np(pthread_self(), "drive reconnect");
            ThreadProc_Reconnect();
            --m_nThreadCount;
        });
    } catch (const std::system_error &) {
        --m_nThreadCount;
    }
}

CMachine::~CMachine()
{
    // Both threads are joined and the link is dropped before anything is freed, because they work
    // on this object's members.
    Shutdown();
    std::lock_guard guard(m_Lock);
    for (tagDownResult *item : m_TransferResults)
        delete item;
    m_TransferResults.clear();
    std::lock_guard<std::mutex> lock(AliveLock());
    AliveSet().erase(this);
}

bool CMachine::IsAlive(const CMachine *pMachine)
{
    // The pointer is just compared, not followed, so a deleted drive may be asked about. The
    // answer holds only while no other thread can delete the drive, and a new drive at the same
    // address also answers true.
    std::lock_guard<std::mutex> lock(AliveLock());
    return AliveSet().count(pMachine) != 0;
}

void CMachine::Shutdown()
{
    {
        std::lock_guard guard(m_Lock);
        for (tagLimitValue *limit : m_LimitValues)
            delete limit;
        m_LimitValues.clear();
        m_nLimitValues = 0;
    }
    // A second call, such as the destructor's after an explicit Shutdown, skips the notification
    // and finds nothing left to join.
    if (!m_bStop.exchange(true)) {
        {
            // The empty locked block closes a gap: a thread in WaitStop has either seen m_bStop or
            // is already asleep when the lock is obtained. Without it the notification could fall
            // between test and sleep, and the join would wait forever.
            std::lock_guard lock(m_StopLock);
        }
        m_StopCond.notify_all();
    }
    // Neither of the two threads may call Shutdown, since a thread cannot join itself.
    if (m_hRecordThread.joinable())
        m_hRecordThread.join();
    if (m_hReconnectThread.joinable())
        m_hReconnectThread.join();
    Disconnect();
}

void CMachine::SetRecordPeriod(int32_t ms)
{
    m_nRecordPeriod = ms;
    // The recorder may be asleep for the rest of the old period; woken, it works out its wait from
    // the new one.
    WakeThreads();
}

void CMachine::SetRecordClockHook(PFunRecordClock hook)
{
    g_pRecordClock = hook;
}

uint64_t CMachine::WakeSeq()
{
    // Take this number before looking at the state that decides the wait, then hand it to
    // WaitStop. If it was 7 and a wake made it 8 meanwhile, WaitStop returns at once and the
    // change is not slept through.
    std::lock_guard lock(m_StopLock);
    return m_nWakeSeq;
}

bool CMachine::WaitStop(int ms, uint64_t seq)
{
    std::unique_lock lock(m_StopLock);
    // A negative time waits without limit. The return value is true for a stop alone; a wake or a
    // timeout gives false, and the caller's loop looks at its state again.
    auto woken = [&] { return m_bStop.load() || m_nWakeSeq != seq; };
    if (ms < 0)
        m_StopCond.wait(lock, woken);
    else
        m_StopCond.wait_for(lock, std::chrono::milliseconds(ms), woken);
    return m_bStop;
}

void CMachine::WakeThreads()
{
    {
        // The number must change under the lock that WaitStop tests it with. Both threads wait on
        // the same condition, hence notify_all.
        std::lock_guard lock(m_StopLock);
        ++m_nWakeSeq;
    }
    m_StopCond.notify_all();
}

void CMachine::SyncDataFile(const QString &model, const QString &variant)
{
    tagMachineTables *tables = FindMachineConfig(m_strModel, m_strVariant);
    CConverterFile *folder = m_pConverterFile;
    if (!tables || !folder)
        return;
    const std::string type = ConfigTypeText(model, variant);
    const QString typeDependent = GetLangText(QStringLiteral("IDS_TYPE_MACHINE"));
    std::lock_guard guard(m_Lock);
    try {
        // A folder without stored values is first given the type and the defaults, then goes
        // through the comparison below like an existing one.
        if (folder->GetConfigSize() == 0) {
            folder->SetConfigType(type);
            for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g) {
                uint16_t buffer[FUNCODE_GROUP_SIZE];
                FillDefaults(tables->groups[g], buffer, typeDependent);
                folder->SaveConfig(buffer, g);
            }
        }
        // Stored values of another type mean something else on this drive, so they are not loaded:
        // the defaults overwrite them in the folder and in memory.
        const bool same = folder->GetConfigType() == type;
        if (!same)
            folder->SetConfigType(type);
        for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g) {
            uint16_t buffer[FUNCODE_GROUP_SIZE] = {};
            if (same)
                folder->getConfig(g, buffer);
            else {
                FillDefaults(tables->groups[g], buffer, typeDependent);
                folder->SaveConfig(buffer, g);
            }
            for (int i = 0; i < FUNCODE_GROUP_SIZE; ++i)
                m_Values[g][i] = static_cast<int16_t>(buffer[i]);
        }
    } catch (const CFileException &e) {
        // A folder that cannot be written keeps the values in memory.
        ReportFileError(e);
    }
}

void CMachine::SetTimedText(const char *key)
{
    // The clock counts milliseconds of the day: 45296000 gives 12 hours, 34 minutes and 56
    // seconds.
    const unsigned long t = CCommuManage::UserGetMillisecond();
    const QString text = FormatText(GetLangText(QString::fromLatin1(key)), int(t / 3600000),
                                    int((t % 3600000) / 60000), int((t % 60000) / 1000));
    // SetLinkState calls this with m_Lock already held by the same thread, so that lock has to be
    // recursive.
    std::lock_guard guard(m_Lock);
    m_strLinkStateText = text;
}

void CMachine::SetLinkState(int state)
{
    // Every reply confirms the state: no lock for that, since the recorder
    // may hold it while it writes to disk and the link's replies would wait.
    if (m_nLinkState == state)
        return;
    std::lock_guard guard(m_Lock);
    // Another thread may have made the same change between the first test and the lock; without
    // this second test it would be posted twice.
    if (m_nLinkState == state)
        return;
    // Before the reply that brought the drive back stores its values.
    if (state == 0)
        ForgetValuesRead();
    m_nLinkState = state;
    SetTimedText(state == 0 ? "IDS_CMachine_str8" : "IDS_CMachine_str7");
    // Posted under the lock, so the frame sees the changes in their order.
    Post(WM_MACHINE_LINK_STATE, uint32_t(state));
    if (state == 0)
        Post(WM_MACHINE_COMMU_STATUS, 0);
    // Both threads can be sleeping without a limit: the recorder while off line, the reconnect
    // thread while on line. The change of state is what gets them going.
    WakeThreads();
}

void CMachine::ForgetValuesRead()
{
    // Clears just the marks; the values themselves stay and can still be shown.
    for (auto &group : m_ValueRead)
        for (auto &read : group)
            read.store(false, std::memory_order_relaxed);
}

bool CMachine::IsValueRead(int group, int index) const
{
    if (group < 0 || group >= FUNCODE_GROUP_COUNT || index < 0 || index >= FUNCODE_GROUP_SIZE)
        return false;
    return m_ValueRead[group][index].load();
}

QString CMachine::GetLinkStateText() const
{
    // The text is copied under the lock, as the link's thread may be replacing it.
    std::lock_guard guard(m_Lock);
    return m_strLinkStateText;
}

CMachine *CMachine::GetMachineAt(const std::list<CMachine *> &list, int i)
{
    if (i < 0 || size_t(i) >= list.size())
        return nullptr;
    auto it = list.begin();
    std::advance(it, i);
    return *it;
}

void CMachine::Post(unsigned message, uint32_t lParam)
{
    // The message carries the drive's bare address and may be handled after the drive is gone, so
    // a receiver can check it with IsAlive before using it.
    PostMessage(g_hMainWnd, message, reinterpret_cast<WPARAM>(this), PackLParam(lParam));
}

// The status bar tells a write the data folder refused; the value or record
// stays in memory.
void CMachine::ReportFileError(const CFileException &e)
{
    Post(WM_MACHINE_COMMU_STATUS, static_cast<uint32_t>(MakeFileFailedStatus(e.m_nError)));
}

void CMachine::GetPendingWrite(int *group, int *index, int16_t *oldValue, bool *pending) const
{
    // The four values are taken under one lock so that they describe the same write. A null
    // pointer means the caller does not want that value.
    std::lock_guard guard(m_Lock);
    if (group)
        *group = m_nPendingGroup;
    if (index)
        *index = m_nPendingIndex;
    if (oldValue)
        *oldValue = m_nPendingOldValue;
    if (pending)
        *pending = m_bWritePending;
}

std::list<int32_t> CMachine::GetPollBlocks() const
{
    // Returned as a copy, so the caller can walk the list without holding the lock.
    std::lock_guard guard(m_Lock);
    return m_PollBlocks;
}

std::list<int32_t> CMachine::GetRefreshBlocks() const
{
    std::lock_guard guard(m_Lock);
    return m_RefreshBlocks;
}

// ---- look-ups --------------------------------------------------------------

int CMachine::GetLinkKind() const
{
    // Kind 0 is a serial link and 1 an Ethernet one; without a data folder the kind is -1, and
    // CodeRegister then has no register to give.
    CConverterFile *folder = m_pConverterFile;
    return folder ? folder->GetInfo().nLinkType : -1;
}

int CMachine::CodeRegister(const tagFunCode &code) const
{
    switch (GetLinkKind()) {
    case 0: return code.nComRegister;
    case 1: return code.nEthRegister;
    default: return -1;
    }
}

const tagFunCode *CMachine::Code(int group, int index) const
{
    // The result points into the configuration tables, which the drive does not copy. Positions
    // outside the tables give null, which GetCodeAddress turns into -1.
    if (!m_pConfigTables || group < 0 || group >= FUNCODE_GROUP_COUNT || index < 0 ||
        index >= m_pConfigTables->groups[group].count)
        return nullptr;
    return &m_pConfigTables->groups[group].codes[index];
}

namespace {

// (register, group << 16 | index) of every code, by register; of codes
// sharing a register only the first in table order.
std::vector<std::pair<int32_t, int32_t>> CodesByRegister(const tagMachineTables &tables, int kind)
{
    std::vector<std::pair<int32_t, int32_t>> index;
    for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g) {
        const tagFunCodeGroup &group = tables.groups[g];
        for (int i = 0; i < group.count; ++i) {
            const tagFunCode &c = group.codes[i];
            // Group 3, index 5 is packed as 0x30005.
            index.emplace_back(kind == 0 ? c.nComRegister : c.nEthRegister, g << 16 | i);
        }
    }
    // The sort must be stable: codes sharing a register stay in table order, and unique keeps the
    // first of them. That is the code the walk in FindCodeByAddress would find as well.
    std::stable_sort(index.begin(), index.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    index.erase(std::unique(index.begin(), index.end(), [](const auto &a, const auto &b) { return a.first == b.first; }),
                index.end());
    return index;
}

} // namespace

int CMachine::FindCodeByAddress(int reg) const
{
    const int kind = GetLinkKind();
    const tagMachineTables *tables = m_pConfigTables;
    if (!tables || (kind != 0 && kind != 1))
        return -1;
    // The index answers known registers by binary search; a register that no code has costs the
    // full walk below as well.
    const int indexed = IndexedCode(tables, kind, reg);
    if (indexed >= 0)
        return indexed;
    // Not in the index, or the tables changed under it: the walk decides.
    for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g) {
        const tagFunCodeGroup &group = tables->groups[g];
        for (int i = 0; i < group.count; ++i) {
            const tagFunCode &c = group.codes[i];
            if ((kind == 0 ? c.nComRegister : c.nEthRegister) == reg)
                return CodeWord(g, i);
        }
    }
    return -1;
}

int CMachine::IndexedCode(const tagMachineTables *tables, int kind, int reg) const
{
    std::lock_guard<std::mutex> guard(m_CodeIndexLock);
    // Rebuilt when the drive points to other tables, for both link kinds at once, so a change of
    // link needs no new index. The caller has made sure that kind is 0 or 1.
    if (m_pIndexedTables != tables) {
        for (int k = 0; k < 2; ++k)
            m_CodeIndex[k] = CodesByRegister(*tables, k);
        m_pIndexedTables = tables;
    }
    const std::vector<std::pair<int32_t, int32_t>> &index = m_CodeIndex[kind];
    const auto it = std::lower_bound(index.begin(), index.end(), reg,
                                     [](const auto &entry, int value) { return entry.first < value; });
    if (it == index.end() || it->first != reg)
        return -1;
    const int g = it->second >> 16, i = it->second & 0xFFFF;
    const tagFunCodeGroup &group = tables->groups[g];
    // The tables are recognised by address alone, so their contents may have changed since the
    // index was built. The entry counts only if its position still exists and still has this
    // register.
    if (i >= group.count)
        return -1;
    const tagFunCode &c = group.codes[i];
    return (kind == 0 ? c.nComRegister : c.nEthRegister) == reg ? it->second : -1;
}

int CMachine::GetCodeAddress(int group, int index) const
{
    const tagFunCode *code = Code(group, index);
    return code ? CodeRegister(*code) : -1;
}

int CMachine::GetStatusAddress(int row) const
{
    if (!m_pConfigTables || !m_pConfigTables->pStatus || row < 0 || row >= m_pConfigTables->pStatus->count)
        return -1;
    const tagStatusItem &item = m_pConfigTables->pStatus->items[row];
    switch (GetLinkKind()) {
    case 0: return item.nComRegister;
    case 1: return item.nEthRegister;
    default: return -1;
    }
}

namespace {
// A fault position as (group, index): group * 100 + index for the model
// KQ6600, group << 8 | index for every other model.
void DecodePosition(bool kq6600, int pos, int *group, int *index)
{
    // Group 12, index 3 is 1203 for the KQ6600 and 0x0C03, that is 3075, for the others.
    if (kq6600) {
        *group = pos / 100;
        *index = pos % 100;
    } else {
        *group = TableCodeGroup(pos);
        *index = TableCodeIndex(pos);
    }
}
} // namespace

int CMachine::GetFaultCodeAddress() const
{
    int g, i;
    // A position outside the tables needs no test here, since GetCodeAddress answers it with -1.
    DecodePosition(m_bKQ6600, m_nFaultCodePos, &g, &i);
    return GetCodeAddress(g, i);
}

int CMachine::GetFaultRecordAddress() const
{
    int g, i;
    DecodePosition(m_bKQ6600, m_nFaultRecordPos, &g, &i);
    return GetCodeAddress(g, i);
}

int CMachine::GetHiddenGroup() const
{
    // In this mode the answer is the same -1 that a drive without a list entry gives.
    if (g_bHiddenParamMode)
        return -1;
    return m_pMachineListItem ? m_pMachineListItem->nHiddenGroup : -1;
}

int CMachine::GetIdentRegister() const
{
    if (!m_pMachineListItem)
        return -1;
    return GetLinkKind() == 0 ? m_pMachineListItem->nIdentRegisterCom : m_pMachineListItem->nIdentRegisterEth;
}

void CMachine::SetRefreshMarks(int code, int count, uint8_t mark)
{
    const int g = TableCodeGroup(code);
    const int i = TableCodeIndex(code);
    if (count <= 0 || g >= FUNCODE_GROUP_COUNT)
        return;
    // A run that passes the end of the group is cut there and does not go on into the next group.
    for (int k = 0; k < count && i + k < FUNCODE_GROUP_SIZE; ++k)
        m_RefreshMarks[g][i + k] = mark;
}

void CMachine::ClearRefreshMarks()
{
    for (auto &group : m_RefreshMarks)
        for (auto &m : group)
            m.store(0, std::memory_order_relaxed);
}

void CMachine::SaveGroup(int group)
{
    uint16_t buffer[FUNCODE_GROUP_SIZE];
    std::lock_guard guard(m_Lock);
    CConverterFile *folder = m_pConverterFile;
    if (!folder)
        return;
    // The group number is used unchecked, so the caller must pass one from 0 to
    // FUNCODE_GROUP_COUNT - 1.
    for (int i = 0; i < FUNCODE_GROUP_SIZE; ++i)
        buffer[i] = static_cast<uint16_t>(m_Values[group][i].load());
    // Stays false when SaveConfig throws, so an exception and a plain refusal both set
    // m_bSaveFailed.
    bool saved = false;
    try {
        saved = folder->SaveConfig(buffer, group);
    } catch (const CFileException &e) {
        ReportFileError(e);
    }
    m_bSaveFailed = !saved;
}

void CMachine::SaveUploadedGroups()
{
    std::lock_guard guard(m_Lock);
    // Besides saving work, this test is what lets the two loops below end, as they run until they
    // meet a marked group.
    if (m_UploadedGroups.none())
        return;
    int first = 0, last = FUNCODE_GROUP_COUNT - 1;
    // With groups 2 and 5 marked, first becomes 2 and last 5, and four groups are written in one
    // go.
    while (!m_UploadedGroups.test(size_t(first)))
        ++first;
    while (!m_UploadedGroups.test(size_t(last)))
        --last;
    // The marks are used up even if there is no folder or the write fails, so they do not widen
    // the span of the next upload.
    m_UploadedGroups.reset();
    CConverterFile *folder = m_pConverterFile;
    if (!folder)
        return;
    // The groups between hold what config.db holds (or newer, after a failed
    // save), so one write covers the whole span.
    std::vector<uint16_t> buffer(size_t(last - first + 1) * FUNCODE_GROUP_SIZE);
    for (int g = first; g <= last; ++g)
        for (int i = 0; i < FUNCODE_GROUP_SIZE; ++i)
            buffer[size_t(g - first) * FUNCODE_GROUP_SIZE + size_t(i)] = static_cast<uint16_t>(m_Values[g][i].load());
    bool saved = false;
    try {
        saved = folder->SaveConfigGroups(buffer.data(), first, last - first + 1);
    } catch (const CFileException &e) {
        ReportFileError(e);
    }
    m_bSaveFailed = !saved;
}

void CMachine::FolderAddFault(const tagValueInfo &record)
{
    // The lock is held through the write, so the folder is used by one thread at a time here. A
    // failed write becomes a status message and does not reach the caller.
    std::lock_guard guard(m_Lock);
    if (CConverterFile *folder = m_pConverterFile) {
        try {
            folder->AddFault(record);
        } catch (const CFileException &e) {
            ReportFileError(e);
        }
    }
}

void CMachine::FolderAddAlarmHandle(const tagValueInfo &record)
{
    std::lock_guard guard(m_Lock);
    if (CConverterFile *folder = m_pConverterFile) {
        try {
            folder->AddAlarmHandle(record);
        } catch (const CFileException &e) {
            ReportFileError(e);
        }
    }
}

// ---- threads -----------------------------------------------------------------

void CMachine::ThreadProc_Record()
{
    // The thread sleeps until the next record is due; going on line, the
    // first status words, a new period and the stop wake it. Off line it
    // sleeps until woken.
    uint32_t last = 0;
    for (;;) {
        // Read before the conditions are tested, so that a change made during the test ends the
        // wait below at once.
        const uint64_t seq = WakeSeq();
        int wait = -1;
        CConverterFile *folder = m_pConverterFile;
        // Besides folder and link, two status replies are required; before them the status words
        // may still be the zeros of the constructor.
        if (folder && m_pCommuManage.load() && m_nLinkState == 0 && m_nStatusReplies >= 2) {
            const uint32_t now = RecordClockNow();
            const uint32_t period = static_cast<uint32_t>(std::max(0, m_nRecordPeriod.load()));
            // A time before the last record: midnight has passed.
            if (now - last >= period || now < last) {
                RecordState(now);
                last = now;
            }
            const uint32_t elapsed = now - last;
            // With a period of 5000 and a record just made, the wait is 5000 ms. The lower bound
            // of 10 keeps a period of 0 from turning the loop into a busy one.
            wait = int(std::clamp<int64_t>(int64_t(period) - int64_t(elapsed), 10, INT32_MAX));
        }
        if (WaitStop(wait, seq))
            break;
    }
}

void CMachine::RecordState(uint32_t now)
{
    tagValueInfo record;
    record.nStringCount = 0;
    record.nValueCount = 1;
    record.nValue[0] = static_cast<int32_t>(now);
    int logged = 0;
    if (const tagStatusTable *status = m_pConfigTables ? m_pConfigTables->pStatus : nullptr) {
        for (int row = 0; row < status->count && row < STATUS_TABLE_SIZE; ++row) {
            if (status->items[row].nLog != 1)
                continue;
            // Going through uint16_t prevents sign extension: a word of -1 would otherwise fill
            // all 32 bits and overwrite the half stored before it.
            const uint32_t word = static_cast<uint16_t>(m_StatusWords[row].load());
            // Two words share one value, the first in the upper half: 0x1234 and 0x0056 give
            // 0x12340056. An odd last word leaves the lower half 0. The limit matters just when a
            // new value is begun.
            if (logged % 2 == 0) {
                if (record.nValueCount >= tagValueInfo::MAX_COUNT)
                    break;
                record.nValue[record.nValueCount++] = static_cast<int32_t>(word << 16);
            } else {
                record.nValue[record.nValueCount - 1] |= static_cast<int32_t>(word);
            }
            ++logged;
        }
    }
    // Only the time is in the record, so no status row is marked for logging and there is nothing
    // to store or announce.
    if (record.nValueCount <= 1)
        return;
    {
        std::lock_guard guard(m_Lock);
        if (CConverterFile *f = m_pConverterFile) {
            try {
                f->AddState(record);
            } catch (const CFileException &e) {
                ReportFileError(e);
            }
        }
    }
    Post(WM_MACHINE_STATE_RECORDED, 0);
}

void CMachine::ThreadProc_Reconnect()
{
    auto elapsedSince = [](unsigned long then) {
        long long e = static_cast<long long>(CCommuManage::UserGetMillisecond()) - static_cast<long long>(then);
        // The clock starts again at midnight: from 86399000 to 500 the difference is -86398500,
        // and adding a day makes it 1500 ms.
        if (e < 0)
            e += 86400000;
        return e;
    };
    unsigned long last = CCommuManage::UserGetMillisecond();
    bool lineWasDown = false;
    while (!m_bStop) {
        const uint64_t seq = WakeSeq();
        // On line: until the link state changes. Off line without
        // RETRY-CONNECT: a second, for the setting may be switched on.
        int wait = m_nLinkState == 0 ? -1 : 1000;
        if (m_nLinkState != 0 && g_RetryConnect) {
            wait = 200;
            // The link pointer is fetched and used under m_LinkLock. The lock ends with this
            // block, so it is not held during the sleep.
            std::lock_guard link(m_LinkLock);
            CCommuManage *manage = m_pCommuManage;
            const long long elapsed = elapsedSince(last);
            tagManagerInfo *info = manage ? g_CommuAction.GetManagerInfo(manage) : nullptr;
            if (info) {
                // A count of 1 gives the limit -1, which any elapsed time exceeds, so a probe goes
                // out in each 200 ms round. With a higher count the drive waits out g_RetryTime
                // between probes.
                const long long limit = info->nCount == 1 ? -1 : g_RetryTime.load();
                // A line whose device went away is opened again as soon as
                // the device is back (by whichever drive of it comes first),
                // and every drive of it is probed at once.
                if (manage->UserGetCommuState() != COMMU_STATE_CONNECTED) {
                    // Remembered across the rounds, so this drive also notices the line's return
                    // when another drive has reopened it.
                    lineWasDown = true;
                    manage->UserReopenLostLine();
                }
                const bool lineBack = lineWasDown && manage->UserGetCommuState() == COMMU_STATE_CONNECTED;
                if (lineBack)
                    lineWasDown = false;
                if (lineBack || elapsed > limit) {
                    QueueProbe();
                    // The waiting time starts again with each probe, also with one sent early
                    // because the line came back.
                    last = CCommuManage::UserGetMillisecond();
                }
            }
        }
        if (WaitStop(wait, seq))
            break;
    }
}

void CMachine::QueueProbe()
{
    CCommuManage *manage = m_pCommuManage;
    if (!manage)
        return;
    tagTaskItem task = MakeTask(0, MACHINE_ID_PROBE, 0, &CMachine::SFunCallback_Probe);
    // The same write of 1 to register 0x3200 that the drive search uses as its probe.
    task.Function = 6;
    task.Register = 0x3200;
    task.Count = 1;
    task.Data[0] = 1;
    AddTask(task);
}

void CMachine::SFunCallback_Probe(void *pUser, uint32_t, uint32_t, uint8_t, uint32_t, uint32_t, uint16_t *,
                                  int32_t, enCommuType, enCommuState, uint8_t nResult)
{
    auto *self = static_cast<CMachine *>(g_CommuAction.GetMachine(pUser));
    if (!self)
        return;
    // A result below the timeout code means the probe was not left unanswered: the drive's tasks
    // go on and its identification register is read.
    if (nResult < COMMU_RESULT_TIMEOUT) {
        self->ResumeTasks();
        self->AddReadTask(1, self->GetIdentRegister(), 0);
    } else if (nResult == COMMU_RESULT_TIMEOUT) {
        // First and last ID are the same, so the probe alone is taken out and the drive's other
        // tasks stay. The reconnect thread queues a new probe when the next one is due.
        self->ModifyTasks(3, 0, MACHINE_ID_PROBE, MACHINE_ID_PROBE, TASK_STATE_REMOVE);
    }
}

// ---- views -------------------------------------------------------------------

void CMachine::ShowMessageOnUi(const QString &text)
{
    // The call may run later on the user-interface thread, so it owns a copy of the text and asks
    // IsAlive before it uses the drive, which may have been deleted by then.
    RunOnUiThread([this, text] {
        if (!IsAlive(this))
            return;
        if (CMachineViews *views = GetMachineViews())
            views->ShowMessage(this, text);
    });
}
