// One drive of the open project: cached function-code values, live status
// words, power-unit and fault words, its share of a link, its data folder,
// and two threads of its own (state recorder and reconnect watchdog).
//
// Locks, outermost first: m_LinkLock (the link pointer while it is used
// off the user-interface thread or released), then a link's own lock, then
// m_Lock (the data folder, the lists and texts of the drive), then
// m_StopLock (the wake-up of the drive's two threads). m_Lock is never held
// while a link or the registry is called, because completion callbacks take
// it while their link's lock is held. Builds with the lock-order check abort
// when the drive's own three are taken in another order (CRankedMutex).
// Words cached from replies are atomics and may be read from any thread
// without a lock.
#pragma once

#include "CRankedMutex.h"
#include "CheckParamValue.h"
#include "ConfigTables.h"
#include "PackedCodes.h"

#include "drivelink.h"

#include <QString>

#include <atomic>
#include <bitset>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "projstore/tagValueInfo.h"

class CConverterFile;
class CFileException;
struct tagAlarmItem;

// One item of a running download or upload; the drive owns these.
struct tagDownResult {
    bool bOk = false;
    bool bAnswered = false;
    QString strReason;
    int32_t nRegister = 0;
    int32_t nCount = 0;
    // An item that names no register (a code left out before it could be
    // sent): its code, group << 16 | index, or -1 when even that is unknown.
    int32_t nCode = -1;
};

// Status code of WM_MACHINE_COMMU_STATUS: a task was refused because the
// time-out or the tries setting of the drive's link kind is 0.
constexpr unsigned COMMU_STATUS_SETTING_ZERO = 0xFD00;

// Task ids of a drive (with its address they identify a queued task).
constexpr uint32_t MACHINE_ID_WRITE = 0x10000;          // + register
// Stops and commands that move a motor have ids of their own: a stop
// removes the moving commands still queued for the drive, and a write of
// one kind never takes the place of one of another.
constexpr uint32_t MACHINE_ID_STOP = 0x20000;           // + register
constexpr uint32_t MACHINE_ID_MOVE = 0x30000;           // + register
constexpr uint32_t MACHINE_ID_MOVE_LAST = 0x3FFFF;
constexpr uint32_t MACHINE_ID_PROBE = 0x13200;
constexpr uint32_t MACHINE_ID_KEEPALIVE = 0x2010000;
constexpr uint32_t MACHINE_ID_STATUS_RUN = 1100;        // + row that starts the next run
constexpr uint32_t MACHINE_ID_STATUS_LAST = 1000;       // + last row of the table
constexpr uint32_t MACHINE_ID_FAULT_CODE = 2000;        // + number of status rows
constexpr uint32_t MACHINE_ID_SAMPLE = 0x4FFF0000;      // + (first entry << 8) + count
constexpr uint32_t MACHINE_ID_SAMPLE_LAST = 0x4FFFF000;
constexpr uint32_t MACHINE_ID_CYCLIC_FIRST = 0x3000000;
constexpr uint32_t MACHINE_ID_CYCLIC_LAST = 0x3FFFFFF;
constexpr uint32_t MACHINE_ID_TRANSFER = 0xF0000000;    // + (count << 16) + register
constexpr uint32_t MACHINE_ID_TRANSFER_LAST = 0xFF000000;

// Extra word of a stop: these flags, the drive's command serial when it
// was given (bits 16-28) and the value written in the low 16 bits.
constexpr int32_t MACHINE_EXTRA_RESEND = 0x40000000;    // sent once more when it fails
constexpr int32_t MACHINE_EXTRA_STOP = 0x20000000;      // its failure is reported
constexpr int32_t MACHINE_EXTRA_SERIAL_MASK = 0x1FFF;
constexpr int32_t MachineStopExtra(int32_t flags, uint32_t serial, int value)
{
    return flags | int32_t(serial << 16) | int32_t(value & 0xFFFF);
}
constexpr uint32_t MachineStopExtraSerial(int32_t extra)
{
    return uint32_t(extra >> 16) & uint32_t(MACHINE_EXTRA_SERIAL_MASK);
}
constexpr int MachineStopExtraValue(int32_t extra) { return extra & 0xFFFF; }

// Id of a register read: queue << 24 | count << 16 | register.
constexpr uint32_t MachineReadTaskId(uint32_t queue, uint32_t count, uint32_t reg)
{
    return (queue << 24) | RegisterSpan(count, reg);
}
constexpr uint32_t MachineSampleTaskId(uint32_t firstEntry, uint32_t count)
{
    return MACHINE_ID_SAMPLE + ((firstEntry & 0xFFu) << 8) + (count & 0xFFu);
}
constexpr uint32_t MachineTransferTaskId(uint32_t count, uint32_t reg)
{
    return MACHINE_ID_TRANSFER + (count << 16) + reg;
}

// Milliseconds between status polls by period digit.
inline constexpr int kStatusPeriods[8] = {0, 10000, 5000, 2000, 1500, 1000, 500, 200};

class CMachine {
public:
    static constexpr int UNIT_REGISTER_FIRST = 4105;
    static constexpr int UNIT_REGISTER_COUNT = 202;
    static constexpr int UNIT_DATA_COUNT = 149;
    static constexpr int ALARM_HANDLE_REGISTER = 4328;
    static constexpr int UNIT_RUN_REGISTER = 4332;
    static constexpr int CABINET_REGISTER = 710;
    static constexpr int CONTROL_CHANNEL_REGISTER = 1;

    CMachine(const QString &model, const QString &variant);
    ~CMachine();
    CMachine(const CMachine &) = delete;
    CMachine &operator=(const CMachine &) = delete;

    // Lifecycle (user-interface thread). The owner attaches the data folder
    // and the address, calls SyncDataFile, then connects; deleting the drive
    // stops it (threads, tasks, link, registration) before the owner closes
    // the folder.
    void Shutdown();
    void SyncDataFile(const QString &model, const QString &variant);
    void SetLinkState(int state);
    // The state recorder's period (SAVE-TIME) in milliseconds; counts at once.
    void SetRecordPeriod(int32_t ms);
    // The clock every drive's state recorder reads, as a time of day in ms;
    // null gives back CCommuManage::UserGetMillisecond. A tool that runs the
    // recorders on a clock of its own wakes each drive with SetRecordPeriod
    // after moving it.
    using PFunRecordClock = uint32_t (*)();
    static void SetRecordClockHook(PFunRecordClock hook);

    // Accessors (any thread).
    QString GetModelName() const { return m_strModel; }
    QString GetVariant() const { return m_strVariant; }
    QString GetLinkStateText() const;
    static CMachine *GetMachineAt(const std::list<CMachine *> &list, int i);

    // Look-ups (any thread).
    // The code record, or null: no tables, group outside 0..49 or index not
    // below the group's count.
    const tagFunCode *Code(int group, int index) const;
    int FindCodeByAddress(int reg) const;
    int GetCodeAddress(int group, int index) const;
    int GetStatusAddress(int row) const;
    int GetFaultCodeAddress() const;
    int GetFaultRecordAddress() const;
    int GetHiddenGroup() const;
    int GetIdentRegister() const;
    void SetRefreshMarks(int code, int count, uint8_t mark);
    // Whether the value of (group, index) was read from the drive since it
    // last came on line; false for a code outside the groups.
    bool IsValueRead(int group, int index) const;
    // Link kind of the data folder: 0 serial, 1 Ethernet, -1 without a folder.
    int GetLinkKind() const;

    // Connecting and tasks (user-interface thread; AddReadTask and
    // WriteValue also from completion callbacks).
    // With RETRY-CONNECT a line whose device is missing is taken all the
    // same (true): the drive waits off line and its watchdog opens the line
    // once the device is there.
    bool ConnectSerial(tagSerialInfo settings);
    bool ConnectUdp(unsigned short nPortNormal, unsigned short nPortOscillo);
    void Disconnect();
    bool AddReadTask(int count, int reg, int period);
    bool ReadGroup(int group, int period);
    void BuildPollBlocks();
    void StartCodeRefresh(int code);
    void StopCodeRefresh(int code);
    void StartCyclicReads();
    void StartStatusPolling();
    void StartCyclicReadAll(int period);
    bool ReadAllCodes();
    // The read blocks (start << 16 | count) whose first register is a code of
    // the group, in list order: what a refresh of the group reads.
    std::list<int32_t> GetGroupBlocks(int group) const;
    void FindStatusRow(int reg, int *row, int *count) const;
    bool WriteValue(int reg, int value);
    // A command that starts or moves the motor (run, jog, pre-excitation,
    // bypass): as WriteValue, under an id of its own, so that a stop can
    // take it out of the queue.
    bool WriteMoveValue(int reg, int value);
    // A stop: the next request of the drive's link, ahead of everything not
    // yet sent, and the last word on its register: with cancelMoves the
    // moving commands still queued for the drive are removed (a jog pulse
    // keeps its own jog ahead of its stop). When the drive does not take it
    // (time-out, CRC, exception) it is sent once more, unless another
    // command was given since; when that fails too and no command followed,
    // WM_MACHINE_STOP_UNCONFIRMED is posted with the register.
    bool WriteStopValue(int reg, int value, bool cancelMoves = true);
    bool AddCommandTask(int reg, int function, int count, const uint16_t *data);
    bool AddOscilloKeepAliveTask();
    void StartSampling();
    void StopSampling();
    void RemoveSampledSignal(int position);

    // Value texts (any thread); numbers always in the C locale.
    QString FormatValue(int group, int index, uint16_t value) const;
    QString FormatCodeValue(int group, int index) const;
    QString FormatValueAt(int reg) const;
    QString FormatStatusValue(int row) const;
    QString GetOptionText(int reg, int value) const;
    QString GetRunStateText() const;
    QString GetCommErrorText(int result) const;
    QString GetAlarmText(int code) const;
    const tagAlarmItem *FindAlarmEntry(int code) const;

    // Value storage and limits.
    bool CheckIdentValue(int value) const;
    void StoreValue(int group, int index, int16_t value);
    // A value whose minimum or maximum names another code (user-interface thread).
    void WriteCheckedValue(const tagLimitValue &limit);
    bool ResolveLimitValues(int reg, uint16_t value);

    // Download, upload and the parameter file (user-interface thread; the
    // callback on the link's manage thread). DownloadValues gives the number
    // of items the progress reaches (failed ones included).
    //
    // Each transfer task waits this long for its reply, this many times.
    static constexpr int TRANSFER_TIMEOUT_MS = 1000;
    static constexpr int TRANSFER_TRIES = 3;
    int DownloadValues(const CValueInfoList *records);
    void StartUpload();
    void AddUploadRead(tagDownResult *item);
    static void SFunCallback_Transfer(void *pUser, uint32_t nID, uint32_t nAddress, uint8_t nFunction,
                                      uint32_t nRegister, uint32_t nCount, uint16_t *pData, int32_t nExtra,
                                      enCommuType eType, enCommuState eState, uint8_t nResult);
    int GetAnsweredCount() const;
    // True once the running transfer was ended early (a time-out, or a reply
    // whose item was freed): what its progress of -1 stands for.
    bool IsTransferEnded() const { return m_bTransferEnded; }
    void ClearTransferResults(bool cancel);
    // Writes the parameter file whole or not at all (an old file stays when
    // the write fails). A code is marked for download only when it is
    // writable and was read: its cached word is not the never-reported
    // 0xFFFF and it is not among unreadCodes (group << 16 | index). The
    // number of writable codes left unmarked for that goes to *pUnread.
    bool SaveParameterFile(const QString &path, const std::vector<int32_t> &unreadCodes = {},
                           int *pUnread = nullptr);
    // Copies of the transfer items, under the lock.
    std::vector<tagDownResult> GetTransferResults() const;

    static void SFunCallback_Reply(void *pUser, uint32_t nID, uint32_t nAddress, uint8_t nFunction,
                                   uint32_t nRegister, uint32_t nCount, uint16_t *pData, int32_t nExtra,
                                   enCommuType eType, enCommuState eState, uint8_t nResult);
    static void SFunCallback_Command(void *pUser, uint32_t nID, uint32_t nAddress, uint8_t nFunction,
                                     uint32_t nRegister, uint32_t nCount, uint16_t *pData, int32_t nExtra,
                                     enCommuType eType, enCommuState eState, uint8_t nResult);
    static void SFunCallback_Probe(void *pUser, uint32_t nID, uint32_t nAddress, uint8_t nFunction,
                                   uint32_t nRegister, uint32_t nCount, uint16_t *pData, int32_t nExtra,
                                   enCommuType eType, enCommuState eState, uint8_t nResult);

    // True while the object exists (checked before work handed to the
    // user-interface thread runs).
    static bool IsAlive(const CMachine *pMachine);

    // Runs fn with the drive's lock held (the data folder and the lists).
    template <typename Fn>
    auto WithLock(Fn fn)
    {
        std::lock_guard guard(m_Lock);
        return fn();
    }
    // The pending write, read together under the lock.
    void GetPendingWrite(int *group, int *index, int16_t *oldValue, bool *pending) const;
    // Copies of the block lists (user-interface thread changes them).
    std::list<int32_t> GetPollBlocks() const;
    std::list<int32_t> GetRefreshBlocks() const;

    // Members, in the order of the drive record; the views read many directly.
    std::atomic<int16_t> m_Values[FUNCODE_GROUP_COUNT][FUNCODE_GROUP_SIZE];
    std::atomic<uint16_t> m_UnitRegisters[UNIT_REGISTER_COUNT];
    std::atomic<int32_t> m_nRecordPeriod;
    std::atomic<uint16_t> m_UnitData[UNIT_DATA_COUNT];
    std::atomic<uint16_t> m_UnitRunWords[2];
    std::atomic<uint16_t> m_AlarmHandleWords[4];
    std::atomic<int32_t> m_nCabinetCount{0};
    std::atomic<int32_t> m_nControlChannel{0};
    std::atomic<tagSignalTable *> m_pSignalTable{nullptr};
    std::atomic<int32_t> m_nOsciChannels{0};
    std::atomic<bool> m_bOsciActive{false};
    std::atomic<uint8_t> m_RefreshMarks[FUNCODE_GROUP_COUNT][FUNCODE_GROUP_SIZE];
    // The code's value came from the drive since the drive last came on line
    // (written by the reply thread, cleared when the link state becomes 0);
    // until then m_Values holds a default or a value of an earlier session.
    std::atomic<bool> m_ValueRead[FUNCODE_GROUP_COUNT][FUNCODE_GROUP_SIZE];
    std::atomic<int16_t> m_StatusWords[STATUS_TABLE_SIZE];
    std::atomic<int32_t> m_nAddress{0};
    std::atomic<CCommuManage *> m_pCommuManage{nullptr};
    std::atomic<CConverterFile *> m_pConverterFile{nullptr};
    std::thread m_hRecordThread;
    std::thread m_hReconnectThread;
    std::atomic<bool> m_bStop{false};
    std::atomic<int32_t> m_nLinkState{-1};
    // The drive's lock order, outermost first: m_LinkLock, a link's own lock
    // (not ranked), m_Lock, m_StopLock; the ranks give it to the check.
    enum enLockRank { LOCK_RANK_LINK = 1, LOCK_RANK_DATA = 2, LOCK_RANK_STOP = 3 };
    using DataMutex = CRankedMutex<std::recursive_mutex>;
    using RankedMutex = CRankedMutex<std::mutex>;
    mutable DataMutex m_Lock{LOCK_RANK_DATA, "m_Lock"};
    std::atomic<int32_t> m_nThreadCount{0};
    std::atomic<int32_t> m_nStatusReplies{0};
    std::atomic<int32_t> m_nFaultWord[3];
    std::atomic<int32_t> m_nFaultCodePos{0};
    std::atomic<int32_t> m_nFaultRecordPos{0};
    std::atomic<int32_t> m_nFaultRecordCount{0};
    std::atomic<int32_t> m_nControlMask{0};
    std::atomic<bool> m_bHexDisplay{false};
    std::atomic<bool> m_bReadRefused{false};
    std::atomic<int32_t> m_nPendingGroup{-1};
    std::atomic<int32_t> m_nPendingIndex{-1};
    std::atomic<int16_t> m_nPendingOldValue{0};
    std::atomic<bool> m_bWritePending{false};
    std::list<tagLimitValue *> m_LimitValues;       // under m_Lock
    // Its size, so that replies need not take the lock while no check waits.
    std::atomic<int32_t> m_nLimitValues{0};
    std::list<tagDownResult *> m_TransferResults;   // under m_Lock
    // Number of the running transfer, carried by its tasks so that a late
    // reply of an earlier transfer is never taken for one of this one.
    std::atomic<int32_t> m_nTransferSerial{0};
    std::atomic<bool> m_bTransferEnded{false};
    // Under m_Lock: the reasons of a read and of a write that succeeded,
    // looked up when the transfer starts rather than on every reply (a
    // language text is looked up in its file).
    QString m_strTransferDone[2];
    // Groups an upload stored in m_Values that config.db does not hold yet.
    std::bitset<FUNCODE_GROUP_COUNT> m_UploadedGroups; // under m_Lock
    // Codes by register (first in table order) for a serial and a UDP link,
    // of the tables m_pIndexedTables; a walk over the tables steps through
    // thousands of records of 1.4 kB, and every reply looks its code up.
    mutable std::mutex m_CodeIndexLock;
    mutable const tagMachineTables *m_pIndexedTables = nullptr;
    mutable std::vector<std::pair<int32_t, int32_t>> m_CodeIndex[2];
    std::list<int32_t> m_SampleRows;                // user-interface thread
    const QString m_strModel;
    const QString m_strVariant;
    tagMachineListItem *m_pMachineListItem = nullptr;
    tagMachineTables *m_pConfigTables = nullptr;
    std::atomic<int32_t> m_nIdentState{0};
    std::atomic<int32_t> m_nIdentValue{0};
    std::atomic<bool> m_bActive{false};
    // Counts the run and stop commands given, so that a stop that failed is
    // sent again only when nothing was commanded since.
    std::atomic<uint32_t> m_nCommandSerial{0};

private:
    struct tagCodeRef {
        int group;
        int index;
    };

    // Thread bodies.
    void ThreadProc_Record();
    void ThreadProc_Reconnect();
    // Sleeps up to ms (until woken when ms is negative) or until woken after
    // seq was taken; true when the drive is stopping.
    uint64_t WakeSeq();
    bool WaitStop(int ms, uint64_t seq);
    void WakeThreads();
    void RecordState(uint32_t now);
    void QueueProbe();

    bool QueueWrite(int reg, int value, uint32_t idBase, int32_t extra, bool urgent = false,
                    bool cancelMoves = false);
    void OnStopEnded(uint32_t reg, int32_t extra, uint8_t result);

    // Task building.
    tagTaskItem MakeTask(int queue, uint32_t id, int period, PFunCallback_Task callback) const;
    void TimeoutAndTries(tagTaskItem &task, bool byLinkKind) const;
    bool AddTask(const tagTaskItem &task);
    bool AddUrgentTask(const tagTaskItem &task, bool cancelMoves);
    bool ModifyTasks(int scope, int what, uint32_t firstId, uint32_t lastId, uint16_t value);
    // Makes the drive's suspended tasks ready again: those of the cyclic
    // queues, the only ones a suspension reaches. A one-shot task made ready
    // would be sent again while it waits for its reply, or come back after
    // it was removed, as the reads of an upload that ended on a time-out.
    bool ResumeTasks();
    void ClearRefreshMarks();
    void ForgetValuesRead();
    bool KeepOrLeaveLink(bool sameLink);
    bool TakeLink(CCommuManage *manage, std::unique_lock<RankedMutex> &link, int32_t controlMask);
    void WaitForDevice();
    int LinkLimit() const;
    void ReadUnitRegisters();
    // Reads the poll blocks of a group whatever the link state.
    void QueueGroupReads(int group, int period);

    // A write of a code under way: what a refusal restores.
    struct tagPendingWrite {
        int32_t nRegister;
        int32_t nGroup;
        int32_t nIndex;
        int16_t nOldValue;
        uint16_t nValue;     // the word written, which its reply carries back
    };
    // Settles the write of reg whose reply carried value; fills what a
    // refusal restores and whether a later write of reg follows it (which
    // then restores that value should it fail too).
    bool SettlePendingWrite(uint32_t reg, uint16_t value, bool refused, tagPendingWrite *settled, bool *followed);

    // Reply handling.
    void OnTransferReply(uint8_t function, uint32_t reg, uint32_t count, const uint16_t *data, int32_t serial,
                         uint8_t result);
    void StartTransfer();
    void FailUnansweredTransfers(const QString &reason);
    bool QueueTransferTask(tagDownResult *item, int function, const uint16_t *data);
    void DropWaitingLimits(uint32_t reg, uint8_t result, bool statusPosted);
    void OnReply(uint8_t function, uint32_t reg, uint32_t count, const uint16_t *data, uint8_t result);
    void OnTimeout();
    void OnStatusWords(int row, uint32_t reg, uint32_t count, const uint16_t *data);
    void OnFaultCode(uint32_t count, const uint16_t *data);
    void OnFaultRecord(uint32_t reg);
    void ReadFaultRecord();
    // The reply's block ends where the fault record ends.
    bool IsFaultRecordEnd(uint32_t reg, uint32_t count) const;
    void OnUnitWords(uint32_t reg, uint32_t count, const uint16_t *data);
    void StoreRefusedFaultRecord();
    bool AnyFaultWord() const;
    void SetTimedText(const char *key);
    void ReportFileError(const CFileException &e);
    void Post(unsigned message, uint32_t lParam);
    void SaveGroup(int group);
    // An upload's values reach config.db in one write when it ends (done,
    // timed out, cancelled, replaced, disconnected or the drive destroyed),
    // not once per block read.
    bool StoreUploadedWords(int code, uint32_t reg, uint32_t count, const uint16_t *data);
    void SaveUploadedGroups();
    int CodeRegister(const tagFunCode &code) const;
    // The code FindCodeByAddress gives by the index of the tables' registers,
    // once it checked that the code still has that register; -1 otherwise.
    int IndexedCode(const tagMachineTables *tables, int kind, int reg) const;
    bool IsKQ6600() const { return m_bKQ6600; }
    bool IsKQ900() const { return m_bKQ900; }
    void ShowMessageOnUi(const QString &text);

    // Data-folder calls; each takes m_Lock and swallows file errors, which
    // must never end a link's thread.
    void FolderAddFault(const tagValueInfo &record);
    void FolderAddAlarmHandle(const tagValueInfo &record);

    QString m_strLinkStateText;                    // under m_Lock
    std::list<tagPendingWrite> m_PendingWrites;    // under m_Lock, in queue order
    std::list<int32_t> m_PollBlocks;               // under m_Lock
    std::list<int32_t> m_RefreshBlocks;            // under m_Lock
    // Ranked in the order written at m_Lock: m_LinkLock first, m_StopLock last.
    RankedMutex m_LinkLock{LOCK_RANK_LINK, "m_LinkLock"};
    RankedMutex m_StopLock{LOCK_RANK_STOP, "m_StopLock"};
    std::condition_variable_any m_StopCond;
    uint64_t m_nWakeSeq = 0;                       // under m_StopLock
    std::atomic<bool> m_bRefusalReported{false};
    std::atomic<bool> m_bSaveFailed{false};        // the last SaveConfig did not reach the file
    bool m_bKQ6600 = false;
    bool m_bKQ900 = false;
};
