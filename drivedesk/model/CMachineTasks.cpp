// The drive's side of the communication engine: obtaining and releasing its
// shared link, and every request it queues (reads, poll and refresh blocks,
// status polling, writes, oscilloscope commands and sampling).
#include "CMachine.h"

#include "Settings.h"
#include "PackedCodes.h"
#include "SharedMessages.h"

#include "projstore/CConverterFile.h"
#include "projstore/CFileException.h"

#include <algorithm>
#include <vector>

namespace {

bool IsModel(const QString &model, const char *name)
{
    return model == QLatin1String(name);
}

// Serves a task whose outcome nobody needs: the keep-alive of AddOscilloKeepAliveTask passes it
// instead of SFunCallback_Reply, so neither a reply nor a time-out touches the drive's state.
void NoCallback(void *, uint32_t, uint32_t, uint8_t, uint32_t, uint32_t, uint16_t *, int32_t, enCommuType,
                enCommuState, uint8_t)
{
}

// Looks up the polling period for one decimal digit of a status row. A digit outside 0 to 7 gives
// 0, which StopSampling takes as "leave the period alone".
int PeriodOfDigit(int digit)
{
    return digit >= 0 && digit < 8 ? kStatusPeriods[digit] : 0;
}

} // namespace

// ---- task building ---------------------------------------------------------

tagTaskItem CMachine::MakeTask(int queue, uint32_t id, int period, PFunCallback_Task callback) const
{
    // Zeroed first, because the callers set just the fields they need: Extra and Data stay 0
    // unless a write or command fills them.
    tagTaskItem task {};
    task.TaskType = enTaskType(queue);
    task.TaskState = TASK_STATE_READY;
    task.TaskID = id;
    // The task holds 16 bits, so a longer period is held at the top instead of wrapping: 70000
    // becomes 65535, where a plain cast would give 4464.
    task.Period = static_cast<uint16_t>(std::clamp(period, 0, 65535));
    task.pCallback = callback;
    // The callbacks do not use this pointer directly. They pass it to GetMachine first and return
    // when that yields null.
    task.pUser = const_cast<CMachine *>(this);
    task.Address = static_cast<uint32_t>(m_nAddress.load());
    TimeoutAndTries(task, false);
    return task;
}

// Fills in the time-out and the number of tries from the settings for Ethernet or serial. The kind
// comes either from the drive's own link kind or from the link it really holds; without a link the
// second way falls back to the serial settings.
void CMachine::TimeoutAndTries(tagTaskItem &task, bool byLinkKind) const
{
    bool udp;
    if (byLinkKind) {
        udp = GetLinkKind() == 1;
    } else {
        CCommuManage *manage = m_pCommuManage;
        udp = manage && manage->UserGetCommuType() == COMMU_TYPE_UDP;
    }
    const int timeOut = udp ? g_EthTimeOut.load() : g_ComTimeOut.load();
    const int tries = udp ? g_EthRetry.load() : g_ComRetry.load();
    // Clamped to the width of the task's fields. A 0 passes through unchanged, and AddTask and
    // AddUrgentTask look for exactly that when the link refuses the task.
    task.TimeOut = static_cast<uint16_t>(std::clamp(timeOut, 0, 65535));
    task.TryTimes = static_cast<uint8_t>(std::clamp(tries, 0, 255));
}

bool CMachine::AddTask(const tagTaskItem &task)
{
    // Read once into a local, so the check and the call below use the same link even if the member
    // changes in between.
    CCommuManage *manage = m_pCommuManage;
    if (!manage)
        return false;
    if (manage->UserAddTask(task))
        return true;
    // A setting of 0 makes the link refuse every task of the drive; say so
    // once per connection instead of staying silent.
    if ((task.TimeOut == 0 || task.TryTimes == 0) && !m_bRefusalReported.exchange(true))
        Post(WM_MACHINE_COMMU_STATUS, COMMU_STATUS_SETTING_ZERO);
    return false;
}

bool CMachine::AddUrgentTask(const tagTaskItem &task, bool cancelMoves)
{
    CCommuManage *manage = m_pCommuManage;
    if (!manage)
        return false;
    // An empty range (first above last) cancels nothing.
    const uint32_t first = cancelMoves ? MACHINE_ID_MOVE : 1u;
    const uint32_t last = cancelMoves ? MACHINE_ID_MOVE_LAST : 0u;
    if (manage->UserAddUrgentTask(task, first, last))
        return true;
    // Shares its flag with AddTask, so one connection gets one message whichever of the two was
    // refused first. TakeLink clears the flag for the next connection.
    if ((task.TimeOut == 0 || task.TryTimes == 0) && !m_bRefusalReported.exchange(true))
        Post(WM_MACHINE_COMMU_STATUS, COMMU_STATUS_SETTING_ZERO);
    return false;
}

// Applies one change to a choice of this drive's tasks. The callers pass `what` 0 with a task
// state as the value and `what` 1 with a period; scope 2 goes with ids of 0 and scope 4 with an id
// range. Without a link it returns false and changes nothing.
bool CMachine::ModifyTasks(int scope, int what, uint32_t firstId, uint32_t lastId, uint16_t value)
{
    CCommuManage *manage = m_pCommuManage;
    if (!manage)
        return false;
    tagUserAction action {};
    action.Scope = scope;
    action.What = what;
    action.Address = static_cast<uint32_t>(m_nAddress.load());
    action.FirstID = firstId;
    action.LastID = lastId;
    const bool done = manage->UserModifyTask(action, value);
    // Holds for the removal of all the drive's tasks alone. Suspending them, or removing an id
    // range, leaves the remembered writes in place, since their replies may still come and need
    // their entries.
    if (done && scope == 2 && what == 0 && value == TASK_STATE_REMOVE) {
        // No reply comes for the writes removed with the drive's tasks.
        std::lock_guard guard(m_Lock);
        m_PendingWrites.clear();
        m_bWritePending = false;
    }
    return done;
}

bool CMachine::ResumeTasks()
{
    CCommuManage *manage = m_pCommuManage;
    if (!manage)
        return false;
    tagUserAction action {};
    action.Scope = 1;
    action.What = 0;
    action.Address = static_cast<uint32_t>(m_nAddress.load());
    bool done = true;
    // The state is set list by list for the two cyclic lists. The call stands before `&& done`, so
    // a failure on the first list does not keep the second from being resumed.
    for (int list : {TASK_TYPE_CYCLE_2, TASK_TYPE_CYCLE_3}) {
        action.TaskType = list;
        done = manage->UserModifyTask(action, TASK_STATE_READY) && done;
    }
    return done;
}

int CMachine::LinkLimit() const
{
    // Most registers one read may ask for. Once a link is held its real type decides; before that
    // the drive's configured link kind does, so block sizes can be worked out either way.
    CCommuManage *manage = m_pCommuManage;
    bool serial;
    if (manage)
        serial = manage->UserGetCommuType() == COMMU_TYPE_SERIAL;
    else
        serial = GetLinkKind() == 0;
    return serial ? 16 : 100;
}

// ---- connecting --------------------------------------------------------------

// The start of both connects: a drive already on the link it asks for only
// resumes its tasks (true); from any other link it leaves first (false).
bool CMachine::KeepOrLeaveLink(bool sameLink)
{
    CCommuManage *manage = m_pCommuManage;
    if (!manage)
        return false;
    if (sameLink) {
        // A line whose device went away and is back again.
        manage->UserReopenLostLine();
        ResumeTasks();
        // A drive already on line keeps that state. Any other goes to connecting, and the next
        // good reply in OnReply puts it on line.
        if (m_nLinkState != 0)
            SetLinkState(2);
        return true;
    }
    // Leaving a link: the drive's tasks go first, so no callback of the
    // drive runs once the link has been released.
    ModifyTasks(2, 0, 0, 0, TASK_STATE_REMOVE);
    g_CommuAction.RemoveManager(manage, this);
    m_pCommuManage = nullptr;
    return false;
}

// The rest of both connects: a refused link leaves the drive off line, a link
// obtained starts the drive's polling. Unlocks `link` on refusal.
bool CMachine::TakeLink(CCommuManage *manage, std::unique_lock<RankedMutex> &link, int32_t controlMask)
{
    if (!manage) {
        // The registry keeps the user of a refused request; drop it.
        g_CommuAction.RemoveManager(nullptr, this);
        // Released before the state change and the message, so that neither goes out with the link
        // lock held. The caller returns at once on false and does not need the lock again.
        link.unlock();
        SetLinkState(1);
        Post(WM_MACHINE_COMMU_STATUS, COMMU_STATUS_OPEN_FAILED);
        return false;
    }
    // Set before the polling starts, because the steps below read this member: the reads give up
    // without a link, and LinkLimit asks it for the type that sizes the poll blocks.
    m_pCommuManage = manage;
    m_bRefusalReported = false;
    ClearRefreshMarks();
    if (IsModel(m_strModel, "LZR195") || IsModel(m_strModel, "MWT210"))
        m_nControlMask = controlMask;
    // Must come before anything that reads by block: the blocks depend on the limit of the link
    // just obtained, and those of an earlier link may be too long for this one.
    BuildPollBlocks();
    StartCyclicReads();
    StartStatusPolling();
    return true;
}

bool CMachine::ConnectSerial(tagSerialInfo settings)
{
    std::unique_lock link(m_LinkLock);
    CCommuManage *current = m_pCommuManage;
    if (KeepOrLeaveLink(current && current->UserGetCommuType() == COMMU_TYPE_SERIAL &&
                        current->UserGetIsExist(settings) == 1))
        return true;
    // With reconnecting switched on, the request can yield a link whose device is not there yet.
    // The state check at the end of this method catches that case.
    CCommuManage *manage = g_RetryConnect ? g_CommuAction.GetSerialManagerAwaitingDevice(settings, this)
                                          : g_CommuAction.GetSerialManager(settings, this);
    if (!TakeLink(manage, link, 127))
        return false;
    // Its reply is compared with the model's expected value in OnReply, which also lets this one
    // reply through when the drive returns from being off line.
    AddReadTask(1, GetIdentRegister(), 0);
    if (manage->UserGetCommuState() != COMMU_STATE_CONNECTED)
        WaitForDevice();
    return true;
}

// A line whose device is missing: the drive is off line as after a time-out,
// told that the port could not be opened, and left to its watchdog.
void CMachine::WaitForDevice()
{
    // Suspended rather than removed, so that ResumeTasks can start the same cyclic tasks again
    // when the drive answers.
    ModifyTasks(2, 0, 0, 0, TASK_STATE_SUSPEND);
    ClearRefreshMarks();
    SetLinkState(1);
    Post(WM_MACHINE_COMMU_STATUS, COMMU_STATUS_OPEN_FAILED);
    // Opened meanwhile by a drive of the line: before its watchdog saw it down.
    if (m_pCommuManage.load()->UserGetCommuState() == COMMU_STATE_CONNECTED)
        QueueProbe();
}

bool CMachine::ConnectUdp(unsigned short nPortNormal, unsigned short nPortOscillo)
{
    std::unique_lock link(m_LinkLock);
    CCommuManage *current = m_pCommuManage;
    if (KeepOrLeaveLink(current && current->UserGetCommuType() == COMMU_TYPE_UDP &&
                        current->UserGetIsExist(nPortNormal, nPortOscillo) == 1))
        return true;
    if (!TakeLink(g_CommuAction.GetEthernetUDPManager(nPortNormal, nPortOscillo, this), link, 122))
        return false;
    WriteValue(m_bKQ6600 ? 0x3202 : 0x3200, 1);
    AddReadTask(1, GetIdentRegister(), 0);
    // OnStatusWords scales some status words of this model on an Ethernet link by the value of
    // code 0/7, so that code has to be read cyclically for the scaling to follow the drive.
    if (IsModel(m_strModel, "LZR110A")) {
        if (Code(0, 7))
            AddReadTask(1, GetCodeAddress(0, 7), 1000);
        if (Code(2, 5))
            AddReadTask(1, GetCodeAddress(2, 5), 1000);
    }
    // The setting is multiplied by 1000 for the task period, and MakeTask holds the result at
    // 65535: 60 gives 60000, 66 gives 65535.
    if (m_bActive && g_FunCodeTime > 0)
        StartCyclicReadAll(g_FunCodeTime * 1000);
    return m_pCommuManage.load() != nullptr;
}

void CMachine::Disconnect()
{
    // Taken before the link is released. A drive that was already off line gets no message that it
    // was disconnected.
    const int before = m_nLinkState;
    {
        std::lock_guard link(m_LinkLock);
        if (CCommuManage *manage = m_pCommuManage) {
            // Removing the tasks waits for a callback of the drive that is
            // running; afterwards none is called, so the drive may go away.
            ModifyTasks(2, 0, 0, 0, TASK_STATE_REMOVE);
            g_CommuAction.RemoveManager(manage, this);
            m_pCommuManage = nullptr;
            if (before != 1)
                Post(WM_MACHINE_COMMU_STATUS, COMMU_STATUS_DISCONNECTED);
        }
    }
    // Runs without a link too, so the drive ends off line with its marks cleared however it came
    // here.
    SetLinkState(1);
    ClearRefreshMarks();
    // No reply comes any more: an upload cut short keeps what it read.
    SaveUploadedGroups();
}

// ---- reads -------------------------------------------------------------------

bool CMachine::AddReadTask(int count, int reg, int period)
{
    // An empty read has nothing to fetch and counts as done, even without a link.
    if (count == 0)
        return true;
    if (!m_pCommuManage.load() || count < 0 || reg < 0)
        return false;
    // The period picks the queue: 0 asks for a single read in queue 1, anything else for a cyclic
    // read in queue 3. The queue is also part of the task id, so a single and a cyclic read of the
    // same registers can be told apart.
    const int queue = period != 0 ? 3 : 1;
    tagTaskItem task = MakeTask(queue, MachineReadTaskId(uint32_t(queue), uint32_t(count), uint32_t(reg)), period,
                                &CMachine::SFunCallback_Reply);
    task.Function = 3;
    task.Register = static_cast<uint32_t>(reg);
    task.Count = static_cast<uint32_t>(count);
    // Registers that belong to no function code, such as the unit registers, have no refresh marks
    // and skip this part.
    const int code = FindCodeByAddress(reg);
    if (code >= 0) {
        const int g = CodeWordGroup(code), i = CodeWordIndex(code);
        const int packed = TableCode(g, i);
        // The marks stay inside the group of the first code, even if the count would run past the
        // group's last slot.
        const int n = std::min(count, FUNCODE_GROUP_SIZE - i);
        if (period != 0)
            SetRefreshMarks(packed, n, 1);
        else if (m_RefreshMarks[g][i] != 1)
            SetRefreshMarks(packed, n, 0);
    }
    return AddTask(task);
}

bool CMachine::ReadGroup(int group, int period)
{
    // Queues the reads of one group. True also covers a group without codes, where there is
    // nothing to read; false means an unknown group, no link, a drive that is not on line, or a
    // first code without a register. It does not tell whether each read was accepted.
    if (group < 0 || group > 49)
        return false;
    if (!m_pConfigTables || m_pConfigTables->groups[group].count == 0)
        return true;
    if (!m_pCommuManage.load() || m_nLinkState != 0)
        return false;
    if (GetCodeAddress(group, 0) == -1)
        return false;
    QueueGroupReads(group, period);
    return true;
}

void CMachine::BuildPollBlocks()
{
    std::list<int32_t> blocks;
    if (m_pConfigTables) {
        // Splits the codes of each group into runs of consecutive registers. With registers 100,
        // 101, 102 and 200 the result is a block of three from 100 and a block of one from 200.
        const int limit = LinkLimit() == 16 ? 16 : 101;
        for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g) {
            const tagFunCodeGroup &group = m_pConfigTables->groups[g];
            int start = -1, n = 0;
            auto close = [&] {
                if (n > 0)
                    blocks.push_back(PollBlock(start, n));
                start = -1;
                n = 0;
            };
            for (int i = 0; i < group.count; ++i) {
                const tagFunCode &code = group.codes[i];
                const int reg = CodeRegister(code);
                // A code that is not to be read, or whose register does not fit 16 bits, ends the
                // run. Its neighbours are then read in separate blocks and the code itself is left
                // out.
                if (code.nReadMode >= 2 || reg < 0 || reg > 0xFFFF) {
                    close();
                    continue;
                }
                // A register that does not follow the block's last one
                // starts a new block, so a reply never lands on other codes.
                if (n > 0 && reg != start + n)
                    close();
                if (n == 0) {
                    start = reg;
                    n = 1;
                } else {
                    ++n;
                }
                // A full block is closed at once and the next code opens a new one: 40 consecutive
                // registers at a limit of 16 become blocks of 16, 16 and 8.
                if (n >= limit)
                    close();
            }
            close();
        }
    }
    // The list is built aside and put in place under the lock, so the lock is held just for the
    // swap and a half-built list is not seen.
    std::lock_guard guard(m_Lock);
    m_PollBlocks = std::move(blocks);
}

void CMachine::StartCodeRefresh(int code)
{
    const int r = GetCodeAddress(CodeWordGroup(code), CodeWordIndex(code));
    // On an Ethernet link this model alone refreshes single blocks; StartCyclicReads applies the
    // same test and the two must agree.
    if (GetLinkKind() == 1 && !IsModel(m_strModel, "LZR195"))
        return;
    for (int32_t block : GetPollBlocks()) {
        const int start = PollBlockStart(block), count = PollBlockCount(block);
        // The search ends at the first block that starts above the register, so it relies on the
        // blocks standing in rising register order.
        if (start > r)
            return;
        if (r < start + count) {
            {
                std::lock_guard guard(m_Lock);
                // Several codes can share a block. The first of them starts its cyclic read; for
                // the others the read is already running.
                if (std::find(m_RefreshBlocks.begin(), m_RefreshBlocks.end(), block) != m_RefreshBlocks.end())
                    return;
                m_RefreshBlocks.push_back(block);
            }
            AddReadTask(count, start, 1500);
            return;
        }
    }
}

void CMachine::StopCodeRefresh(int code)
{
    const int r = GetCodeAddress(CodeWordGroup(code), CodeWordIndex(code));
    // The whole block is refreshed, not the single code, so the block that covers the register has
    // to be found first. Without one there is nothing to stop.
    int32_t found = -1;
    for (int32_t block : GetPollBlocks()) {
        const int start = PollBlockStart(block), count = PollBlockCount(block);
        if (start <= r && r < start + count) {
            found = block;
            break;
        }
    }
    if (found == -1)
        return;
    const int start = PollBlockStart(found), count = PollBlockCount(found);
    {
        std::lock_guard guard(m_Lock);
        if (CConverterFile *folder = m_pConverterFile) {
            // The block's read goes on as long as a marked code of the open folder lies in it. The
            // caller therefore has to remove the code's own mark before calling, or that mark
            // keeps the read alive.
            const int marks = folder->GetMarkCount();
            // A mark holds a code word, not a register.
            for (int m = 0; m < marks; ++m) {
                const tagValueInfo *mark = folder->GetMark(m);
                if (!mark || mark->nValueCount < 1)
                    continue;
                const int reg = GetCodeAddress(CodeWordGroup(mark->nValue[0]), CodeWordIndex(mark->nValue[0]));
                if (reg >= start && reg < start + count)
                    return;
            }
        }
        m_RefreshBlocks.remove(found);
    }
    if (m_pCommuManage.load() && m_nLinkState == 0) {
        // The id AddReadTask gave the block's cyclic read (queue 3).
        const uint32_t id = MachineReadTaskId(3, uint32_t(count), uint32_t(start));
        ModifyTasks(4, 0, id, id, TASK_STATE_REMOVE);
    }
    // Back from cyclic to not refreshed. AddReadTask leaves a mark of 1 alone on a single read, so
    // it has to be lowered here.
    const int first = FindCodeByAddress(start);
    if (first >= 0) {
        const int g = CodeWordGroup(first), i = CodeWordIndex(first);
        SetRefreshMarks(TableCode(g, i), std::min(count, FUNCODE_GROUP_SIZE - i), 0);
    }
}

void CMachine::ReadUnitRegisters()
{
    // Read in pieces the link can carry. OnUnitWords stores each piece at its own offset, so no
    // piece depends on another having arrived.
    const int limit = LinkLimit();
    for (int done = 0; done < UNIT_REGISTER_COUNT; done += limit)
        AddReadTask(std::min(limit, UNIT_REGISTER_COUNT - done), UNIT_REGISTER_FIRST + done, 1000);
}

void CMachine::StartCyclicReads()
{
    if (!m_pCommuManage.load())
        return;
    // Clears the cyclic reads queued earlier, so that calling this again on the same link starts
    // from an empty id range.
    ModifyTasks(4, 0, MACHINE_ID_CYCLIC_FIRST, MACHINE_ID_CYCLIC_LAST, TASK_STATE_REMOVE);
    if (!(GetLinkKind() == 1 && !IsModel(m_strModel, "LZR195"))) {
        for (int32_t block : GetRefreshBlocks())
            AddReadTask(PollBlockCount(block), PollBlockStart(block), 1500);
    }
    if (m_bKQ6600) {
        ReadUnitRegisters();
        AddReadTask(4, ALARM_HANDLE_REGISTER, 1000);
        AddReadTask(1, CONTROL_CHANNEL_REGISTER, 1000);
        AddReadTask(1, CABINET_REGISTER, 1000);
    } else if (m_bKQ900) {
        QueueGroupReads(18, 1000);
    }
}

std::list<int32_t> CMachine::GetGroupBlocks(int group) const
{
    std::list<int32_t> blocks;
    // A group whose first code has no register is treated as having no blocks, as in ReadGroup.
    if (!m_pConfigTables || group < 0 || group >= FUNCODE_GROUP_COUNT || GetCodeAddress(group, 0) < 0)
        return blocks;
    // A block belongs to the group of its first code; blocks never span
    // groups, so the next group's first block is never read with this one.
    for (int32_t block : GetPollBlocks()) {
        const int code = FindCodeByAddress(PollBlockStart(block));
        if (code >= 0 && CodeWordGroup(code) == group)
            blocks.push_back(block);
    }
    return blocks;
}

void CMachine::QueueGroupReads(int group, int period)
{
    // A period of 0 reads the group once, any other value cyclically. The link state is not looked
    // at here; callers that need the drive on line check it themselves.
    for (int32_t block : GetGroupBlocks(group))
        AddReadTask(PollBlockCount(block), PollBlockStart(block), period);
}

void CMachine::StartStatusPolling()
{
    const tagStatusTable *status = m_pConfigTables ? m_pConfigTables->pStatus : nullptr;
    if (!status || !m_pCommuManage.load())
        return;
    const int k = GetLinkKind();
    const int limit = LinkLimit();
    // One table number holds a digit for each link kind: the tens digit for Ethernet, the units
    // digit for serial. A value of 35 means 3 on Ethernet and 5 on serial.
    auto digitOf = [k](int value) { return k == 1 ? (value / 10) % 10 : value % 10; };
    auto regOf = [k](const tagStatusItem &item) { return k == 1 ? item.nEthRegister : item.nComRegister; };
    auto queueRun = [&](int firstRow, int lastRow, uint32_t id) {
        const tagStatusItem &first = status->items[firstRow];
        tagTaskItem task = MakeTask(3, id, PeriodOfDigit(digitOf(first.nPeriodDigits)), &CMachine::SFunCallback_Reply);
        // MakeTask chose the values by the link held; status polling replaces them with those of
        // the drive's link kind.
        TimeoutAndTries(task, true);
        task.Function = 3;
        task.Register = static_cast<uint32_t>(regOf(first));
        task.Count = static_cast<uint32_t>(lastRow - firstRow + 1);
        AddTask(task);
    };
    const int rows = std::min<int>(status->count, STATUS_TABLE_SIZE);
    int runFirst = -1, runLast = -1;
    bool connecting = false;
    if (k == 0 || k == 1) {
        for (int row = 0; row < rows; ++row) {
            const tagStatusItem &item = status->items[row];
            const int reg = regOf(item);
            // A row without a register is passed over but does not end the run. If row 0 is at
            // 100, row 1 has none and row 2 is at 102, one read of three words covers rows 0 to 2.
            if (reg <= 0)
                continue;
            if (runFirst >= 0) {
                const tagStatusItem &first = status->items[runFirst];
                // A run also ends where the registers stop following the
                // rows, and before it outgrows what the link reads at once.
                const bool sameDigit = digitOf(item.nGroupDigits) == digitOf(first.nGroupDigits);
                // OnStatusWords puts word k of a reply into row first + k. Registers must
                // therefore rise by one with each row, or values would land in the wrong status
                // words.
                const bool follows = reg == regOf(first) + (row - runFirst);
                const bool fits = row - runFirst + 1 <= limit;
                if (sameDigit && follows && fits) {
                    runLast = row;
                    continue;
                }
                // Connecting from the first of several runs on, set before
                // it is queued: its reply (on line) may come at once.
                if (!connecting) {
                    SetLinkState(2);
                    connecting = true;
                }
                // The id takes the row that starts the next run, which differs for each run, so no
                // two runs of one pass share an id from this line. The last run has no such row
                // and gets its id after the loop.
                queueRun(runFirst, runLast, MACHINE_ID_STATUS_RUN + uint32_t(row));
            }
            runFirst = runLast = row;
        }
        if (runFirst >= 0)
            queueRun(runFirst, runLast, MACHINE_ID_STATUS_LAST + uint32_t(status->count - 1));
    }
    const int faultReg = GetFaultCodeAddress();
    if (faultReg > 0) {
        tagTaskItem task = MakeTask(3, MACHINE_ID_FAULT_CODE + uint32_t(status->count), 1000,
                                    &CMachine::SFunCallback_Reply);
        TimeoutAndTries(task, true);
        task.Function = 3;
        task.Register = static_cast<uint32_t>(faultReg);
        // OnFaultCode builds three fault words out of four registers for this drive and ignores a
        // shorter reply; other drives have a single fault word.
        task.Count = m_bKQ6600 ? 4 : 1;
        AddTask(task);
    }
    if (m_bKQ6600) {
        ReadUnitRegisters();
        AddReadTask(4, ALARM_HANDLE_REGISTER, 1000);
        AddReadTask(1, CONTROL_CHANNEL_REGISTER, 1000);
        AddReadTask(1, CABINET_REGISTER, 1000);
        AddReadTask(2, UNIT_RUN_REGISTER, 1000);
    } else if (m_bKQ900) {
        // Queued whatever the link state (ReadGroup refuses while the drive
        // is not on line, which it never is while connecting).
        QueueGroupReads(18, 1000);
    }
}

void CMachine::StartCyclicReadAll(int period)
{
    if (!m_pCommuManage.load() || m_nLinkState != 0 || GetLinkKind() != 1 || !IsModel(m_strModel, "LZR195"))
        return;
    // The blocks of the hidden group are left out, here and in ReadAllCodes.
    const int hidden = GetHiddenGroup();
    for (int32_t block : GetPollBlocks()) {
        const int start = PollBlockStart(block), count = PollBlockCount(block);
        const int code = FindCodeByAddress(start);
        if (code >= 0 && CodeWordGroup(code) == hidden)
            continue;
        AddReadTask(count, start, period);
    }
}

bool CMachine::ReadAllCodes()
{
    CCommuManage *manage = m_pCommuManage;
    // Asks for an open link, not for a drive that is on line, so the reads are queued even while
    // the drive is still connecting. True means they were handed on, not that values have arrived.
    if (!manage || manage->UserGetCommuState() != COMMU_STATE_CONNECTED)
        return false;
    const int hidden = GetHiddenGroup();
    for (int32_t block : GetPollBlocks()) {
        const int start = PollBlockStart(block), count = PollBlockCount(block);
        const int code = FindCodeByAddress(start);
        if (code >= 0 && CodeWordGroup(code) == hidden)
            continue;
        AddReadTask(count, start, 0);
    }
    return true;
}

void CMachine::FindStatusRow(int reg, int *row, int *count) const
{
    // A row of 9999 with a count of 0 tells the caller that no status row has this register.
    int r = 9999, n = 0;
    const tagStatusTable *status = m_pConfigTables ? m_pConfigTables->pStatus : nullptr;
    const int k = GetLinkKind();
    if (status && (k == 0 || k == 1)) {
        auto digitOf = [k](int value) { return k == 1 ? (value / 10) % 10 : value % 10; };
        const int rows = std::min<int>(status->count, STATUS_TABLE_SIZE);
        for (int i = 0; i < rows; ++i) {
            if (GetStatusAddress(i) == reg) {
                r = i;
                break;
            }
        }
        if (r != 9999) {
            // Counts from the row found to the end of its group, not the whole group: with digits
            // 1, 1, 1, 2 and the register in row 1, the answer is row 1 and a count of 2.
            const int digit = digitOf(status->items[r].nGroupDigits);
            for (int i = r; i < rows && digitOf(status->items[i].nGroupDigits) == digit; ++i)
                ++n;
        }
    }
    if (row)
        *row = r;
    if (count)
        *count = n;
}

// ---- writes and commands -----------------------------------------------------

bool CMachine::WriteValue(int reg, int value)
{
    // True means the write is queued. The drive's answer comes later through OnReply, which
    // restores the old value on a refusal.
    return QueueWrite(reg, value, MACHINE_ID_WRITE, 0);
}

bool CMachine::WriteMoveValue(int reg, int value)
{
    // Counted up before queueing, so a stop that fails after this point sees a newer command and
    // is not sent again over it.
    ++m_nCommandSerial;
    return QueueWrite(reg, value, MACHINE_ID_MOVE, 0);
}

bool CMachine::WriteStopValue(int reg, int value, bool cancelMoves)
{
    // Cut to the bits that fit beside the flags and the value in Extra. OnStopEnded masks the
    // current count in the same way before comparing.
    const uint32_t serial = ++m_nCommandSerial & uint32_t(MACHINE_EXTRA_SERIAL_MASK);
    // The reply brings Extra back, so the serial, the value and the permission for one more try
    // travel with the task and need no member of their own.
    const int32_t extra = MachineStopExtra(MACHINE_EXTRA_STOP | MACHINE_EXTRA_RESEND, serial, value);
    return QueueWrite(reg, value, MACHINE_ID_STOP, extra, true, cancelMoves);
}

void CMachine::OnStopEnded(uint32_t reg, int32_t extra, uint8_t result)
{
    if (result == 0)
        return;
    // A command given since decides what the drive keeps.
    const uint32_t serial = MachineStopExtraSerial(extra);
    if (serial != (m_nCommandSerial.load() & uint32_t(MACHINE_EXTRA_SERIAL_MASK)))
        return;
    // Without reconnecting, a time-out makes the main frame drop the link,
    // and a second send with it.
    const bool linkDropped = result == COMMU_RESULT_TIMEOUT && !g_RetryConnect;
    // The second send drops the resend flag but keeps the serial. If it fails as well, this
    // condition is false and the stop is reported as unconfirmed, so a stop goes out again once at
    // most.
    if (!linkDropped && (extra & MACHINE_EXTRA_RESEND) &&
        QueueWrite(int(reg), MachineStopExtraValue(extra), MACHINE_ID_STOP, extra & ~MACHINE_EXTRA_RESEND, true, true))
        return;
    Post(WM_MACHINE_STOP_UNCONFIRMED, reg);
}

bool CMachine::QueueWrite(int reg, int value, uint32_t idBase, int32_t extra, bool urgent, bool cancelMoves)
{
    if (!m_pCommuManage.load())
        return false;
    // The id is the base plus the register, so plain writes, moves and stops of one register have
    // different ids while two plain writes of it share one.
    tagTaskItem task = MakeTask(0, idBase + uint32_t(reg), 0, &CMachine::SFunCallback_Reply);
    task.Extra = extra;
    task.Function = 6;
    task.Register = static_cast<uint32_t>(reg);
    task.Count = 1;
    task.Data[0] = static_cast<uint16_t>(value);
    // Remembered before the task is queued: its reply may come at once. The
    // value before the write is the one the latest store replaced when that
    // store was of this code, else the cached value (nothing to undo).
    // Kept whatever the link state: a drive that is not on line may still
    // refuse or miss the write, and the value it keeps must come back.
    const int code = FindCodeByAddress(reg);
    // Writes to registers without a function code, such as commands, have no cached value to
    // restore and are not remembered.
    const bool mark = code >= 0;
    bool before = false;
    std::list<tagPendingWrite>::iterator entry;
    if (mark) {
        std::lock_guard guard(m_Lock);
        const int g = CodeWordGroup(code), i = CodeWordIndex(code);
        // When StoreValue has just changed this code from 50 to 60, the cache already holds 60;
        // the 50 to go back to is in m_nPendingOldValue.
        const bool stored = m_nPendingGroup == g && m_nPendingIndex == i;
        entry = m_PendingWrites.insert(m_PendingWrites.end(),
                                       {reg, g, i, stored ? m_nPendingOldValue.load() : m_Values[g][i].load(),
                                        static_cast<uint16_t>(value)});
        before = m_bWritePending;
        if (stored)
            m_bWritePending = true;
    }
    const bool queued = urgent ? AddUrgentTask(task, cancelMoves) : AddTask(task);
    // No reply will come for a write that was not queued, so its entry and the flag are put back
    // as they were.
    if (!queued) {
        if (mark) {
            std::lock_guard guard(m_Lock);
            m_PendingWrites.erase(entry);
            m_bWritePending = before;
        }
        return false;
    }
    return true;
}

bool CMachine::AddCommandTask(int reg, int function, int count, const uint16_t *data)
{
    // The bound keeps the copy below inside the task's data array.
    if (!m_pCommuManage.load() || count < 0 || count > TASK_DATA_WORDS)
        return false;
    tagTaskItem task = MakeTask(0, MACHINE_ID_WRITE + uint32_t(reg), 0, &CMachine::SFunCallback_Command);
    task.Function = static_cast<uint8_t>(function);
    task.Register = static_cast<uint32_t>(reg);
    task.Count = static_cast<uint32_t>(count);
    // A single word is sent as 1 whatever `data` holds. Longer commands copy `data`; if it is
    // null, the words stay 0 from MakeTask.
    if (count == 1)
        task.Data[0] = 1;
    else if (data)
        std::copy(data, data + count, task.Data);
    return AddTask(task);
}

void CMachine::SFunCallback_Command(void *pUser, uint32_t, uint32_t, uint8_t, uint32_t nRegister, uint32_t,
                                    uint16_t *, int32_t, enCommuType, enCommuState, uint8_t nResult)
{
    // Commands pass their register and result on as a message. They do not go through OnReply, so
    // they change neither the link state nor the stored values.
    auto *self = static_cast<CMachine *>(g_CommuAction.GetMachine(pUser));
    if (self)
        self->Post(WM_OSCI_COMMAND_REPLY, uint32_t(MakeOsciReplyLParam(nRegister, nResult)));
}

bool CMachine::AddOscilloKeepAliveTask()
{
    if (!m_pCommuManage.load())
        return false;
    tagTaskItem task = MakeTask(2, MACHINE_ID_KEEPALIVE, 100, &NoCallback);
    // Short time-out and a single try, in place of the settings MakeTask filled in: a lost
    // keep-alive is replaced by the next one, not repeated.
    task.TimeOut = 10;
    task.TryTimes = 1;
    task.Function = 8;
    task.Register = 0;
    task.Count = 0;
    AddTask(task);
    // Tells that there is a link, whether or not the task was accepted.
    return true;
}

// ---- serial oscilloscope sampling ------------------------------------------

void CMachine::StartSampling()
{
    if (!m_pCommuManage.load())
        return;
    // Normal polling pauses to leave the line to the samples. Task 1001 alone is set ready again,
    // at a period of 2000, until StopSampling restores it. Old sample reads are removed first, so
    // this method can be called again with a changed selection.
    ModifyTasks(2, 0, 0, 0, TASK_STATE_SUSPEND);
    ModifyTasks(4, 0, MACHINE_ID_SAMPLE, MACHINE_ID_SAMPLE_LAST, TASK_STATE_REMOVE);
    ModifyTasks(3, 0, 1001, 1001, TASK_STATE_READY);
    ModifyTasks(3, 1, 1001, 1001, 2000);

    // Entries in register order, each once, and only rows the table has.
    const tagStatusTable *status = m_pConfigTables ? m_pConfigTables->pStatus : nullptr;
    const int rows = status ? std::min<int>(status->count, STATUS_TABLE_SIZE) : 0;
    std::vector<std::pair<int, int>> entries; // (register, entry)
    for (int32_t e : m_SampleRows) {
        if (e < 0 || e >= rows)
            continue;
        const int reg = GetStatusAddress(e);
        if (reg <= 0)
            continue;
        if (std::none_of(entries.begin(), entries.end(), [e](const auto &p) { return p.second == e; }))
            entries.emplace_back(reg, e);
    }
    // Pairs sort by register first, which the grouping below needs: it assumes that each register
    // is not below the start of the current block.
    std::sort(entries.begin(), entries.end());

    auto queueBlock = [this](int firstEntry, int first, int n) {
        tagTaskItem task = MakeTask(3, MachineSampleTaskId(uint32_t(firstEntry), uint32_t(n)), 10,
                                    &CMachine::SFunCallback_Reply);
        task.TimeOut = static_cast<uint16_t>(std::clamp(g_ComTimeOut.load(), 0, 65535));
        task.TryTimes = 2;
        task.Function = 3;
        task.Register = static_cast<uint32_t>(first);
        task.Count = static_cast<uint32_t>(n);
        AddTask(task);
    };
    int first = -1, firstEntry = -1, n = 0;
    for (const auto &[reg, e] : entries) {
        if (n == 0) {
            first = reg;
            firstEntry = e;
        }
        // A block spans at most 16 registers, and gaps inside it are read along. Registers 10, 12
        // and 30 give one block of 3 from 10 and, as 30 - 10 is 20, another of 1 from 30.
        if (reg - first < 16) {
            n = reg - first + 1;
        } else {
            queueBlock(firstEntry, first, n);
            first = reg;
            firstEntry = e;
            n = 1;
        }
    }
    // The loop queues a block when the next one begins, so the last is still open here. With no
    // usable rows n is 0 and nothing is queued.
    if (n > 0)
        queueBlock(firstEntry, first, n);
}

void CMachine::StopSampling()
{
    if (!m_pCommuManage.load())
        return;
    m_SampleRows.clear();
    // The sample reads go before the rest is set ready, so they do not run on beside the normal
    // polling.
    ModifyTasks(4, 0, MACHINE_ID_SAMPLE, MACHINE_ID_SAMPLE_LAST, TASK_STATE_REMOVE);
    ModifyTasks(4, 0, 0, 0x40000000, TASK_STATE_READY);
    const tagStatusTable *status = m_pConfigTables ? m_pConfigTables->pStatus : nullptr;
    if (status && status->count > 0) {
        // Takes the period from the first status row, by the same digit rule as
        // StartStatusPolling, to undo the 2000 set for sampling.
        const int digits = status->items[0].nPeriodDigits;
        const int digit = GetLinkKind() == 1 ? (digits / 10) % 10 : digits % 10;
        const int period = PeriodOfDigit(digit);
        if (period > 0)
            ModifyTasks(3, 1, 1001, 1001, uint16_t(period));
    }
}

void CMachine::RemoveSampledSignal(int position)
{
    // The selection holds values one above the position passed in: position 4 removes entry 5.
    auto it = std::find(m_SampleRows.begin(), m_SampleRows.end(), position + 1);
    if (it != m_SampleRows.end())
        m_SampleRows.erase(it);
    // Sampling is rebuilt because removing a row can change how the registers fall into blocks.
    // With no row left no block is queued, and the paused polling waits for StopSampling.
    StartSampling();
}
