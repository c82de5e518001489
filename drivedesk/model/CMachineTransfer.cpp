// Download, upload and the parameter file of a drive. Every transfer item
// lives in m_TransferResults under m_Lock from the moment its task may be
// answered until the next transfer or the drive's end.
#include "CMachine.h"

#include "LanguageText.h"
#include "RecordFileSave.h"
#include "PackedCodes.h"
#include "SharedMessages.h"
#include "TextFormat.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <vector>

namespace {

QString Text(const char *key)
{
    return GetLangText(QString::fromLatin1(key));
}

} // namespace

void CMachine::StartTransfer()
{
    std::lock_guard guard(m_Lock);
    SaveUploadedGroups();
    for (tagDownResult *d : m_TransferResults)
        delete d;
    m_TransferResults.clear();
    ++m_nTransferSerial;
    m_bTransferEnded = false;
    m_strTransferDone[0] = Text("IDS_CMachine_str29");
    m_strTransferDone[1] = Text("IDS_CMachine_str30");
}

bool CMachine::QueueTransferTask(tagDownResult *item, int function, const uint16_t *data)
{
    const uint32_t id = MachineTransferTaskId(uint32_t(item->nCount), uint32_t(item->nRegister));
    tagTaskItem task = MakeTask(function == 3 ? 1 : 0, id, 0, &CMachine::SFunCallback_Transfer);
    task.TimeOut = TRANSFER_TIMEOUT_MS;
    task.TryTimes = TRANSFER_TRIES;
    task.Extra = m_nTransferSerial;
    task.Function = static_cast<uint8_t>(function);
    task.Register = static_cast<uint32_t>(item->nRegister);
    task.Count = static_cast<uint32_t>(item->nCount);
    if (data)
        std::copy(data, data + std::min<int>(item->nCount, TASK_DATA_WORDS), task.Data);
    {
        // In the list before the task is queued: its reply may come at once.
        std::lock_guard guard(m_Lock);
        m_TransferResults.push_back(item);
    }
    if (item->nCount >= 1 && item->nCount <= TASK_DATA_WORDS && item->nRegister >= 0 && item->nRegister <= 0xFFFF &&
        AddTask(task))
        return true;
    // Refused by the link: no reply will come, so the item fails now and
    // the progress still reaches its total.
    int answered;
    {
        std::lock_guard guard(m_Lock);
        item->bAnswered = true;
        item->bOk = false;
        item->strReason = Text("IDS_CMachine_TransferRefused");
        answered = GetAnsweredCount();
        if (answered == int(m_TransferResults.size()))
            SaveUploadedGroups();
    }
    Post(WM_DOWNLOAD_PROGRESS, uint32_t(answered));
    return false;
}

int CMachine::DownloadValues(const CValueInfoList *records)
{
    StartTransfer();
    if (!records)
        return 0;
    struct tagChosen {
        int group, index;
        uint16_t value;
    };
    // One write per code: a code chosen twice is written once, with the
    // value of its last record.
    std::vector<tagChosen> chosen;
    std::map<int, size_t> position;
    const int hidden = GetHiddenGroup();
    for (const tagValueInfo *r : *records) {
        if (!r || r->nValueCount < 2 || (r->nValue[0] & 0xFF) != 1)
            continue;
        const uint32_t word = uint32_t(r->nValue[0]);
        const int g = CodeAndLowGroup(word), i = CodeAndLowIndex(word);
        if (g == hidden)
            continue;
        const uint16_t v = static_cast<uint16_t>(r->nValue[1]);
        const int key = TableCode(g, i);
        auto at = position.find(key);
        if (at != position.end()) {
            chosen[at->second].value = v;
        } else {
            position.emplace(key, chosen.size());
            chosen.push_back({g, i, v});
        }
    }

    CCommuManage *manage = m_pCommuManage;
    const bool udp = manage ? manage->UserGetCommuType() == COMMU_TYPE_UDP : GetLinkKind() == 1;
    const int function = udp ? 7 : 6;
    const bool blocks = GetLinkKind() != 0;
    const int limit = LinkLimit();
    int items = 0;
    bool failedAtOnce = false;

    int blockGroup = -1, blockLast = -1, blockStart = -1;
    std::vector<uint16_t> words;
    // Looked up once: a language text is read from its file.
    const QString notWritten = Text("IDS_CMachine_str23");
    auto close = [&] {
        if (words.empty())
            return;
        auto *item = new tagDownResult;
        item->strReason = notWritten;
        item->nRegister = blockStart;
        item->nCount = int(words.size());
        QueueTransferTask(item, function, words.data());
        ++items;
        words.clear();
        blockGroup = blockLast = blockStart = -1;
    };
    for (const tagChosen &c : chosen) {
        const int reg = GetCodeAddress(c.group, c.index);
        if (reg < 0 || reg > 0xFFFF) {
            // A code the drive's tables lack is never written (its register
            // would be meaningless); the report lists it.
            close();
            auto *item = new tagDownResult;
            item->bAnswered = true;
            item->strReason = FormatText(Text("IDS_CMachine_NoSuchCode"), c.group, c.index);
            item->nRegister = -1;
            item->nCount = 1;
            item->nCode = CodeWord(c.group, c.index);
            {
                std::lock_guard guard(m_Lock);
                m_TransferResults.push_back(item);
            }
            ++items;
            failedAtOnce = true;
            continue;
        }
        // A block grows by the next code of its group whose register follows
        // the block's last one, up to what the link writes at once.
        const bool extends = blocks && !words.empty() && c.group == blockGroup && c.index == blockLast + 1 &&
                             reg == blockStart + int(words.size()) && int(words.size()) < limit;
        if (!extends)
            close();
        if (words.empty()) {
            blockGroup = c.group;
            blockStart = reg;
        }
        blockLast = c.index;
        words.push_back(c.value);
        if (!blocks)
            close();
    }
    close();
    if (failedAtOnce)
        Post(WM_DOWNLOAD_PROGRESS, uint32_t(GetAnsweredCount()));
    return items;
}

void CMachine::StartUpload()
{
    if (!m_pCommuManage.load() || m_nLinkState != 0)
        return;
    StartTransfer();
    const int hidden = GetHiddenGroup();
    const QString notRead = Text("IDS_CMachine_str28");
    for (int32_t block : GetPollBlocks()) {
        const int start = PollBlockStart(block), count = PollBlockCount(block);
        const int code = FindCodeByAddress(start);
        if (code >= 0 && CodeWordGroup(code) == hidden)
            continue;
        auto *item = new tagDownResult;
        item->strReason = notRead;
        item->nRegister = start;
        item->nCount = count;
        AddUploadRead(item);
    }
}

void CMachine::AddUploadRead(tagDownResult *item)
{
    if (item)
        QueueTransferTask(item, 3, nullptr);
}

void CMachine::SFunCallback_Transfer(void *pUser, uint32_t, uint32_t, uint8_t nFunction, uint32_t nRegister,
                                     uint32_t nCount, uint16_t *pData, int32_t nExtra, enCommuType, enCommuState,
                                     uint8_t nResult)
{
    auto *self = static_cast<CMachine *>(g_CommuAction.GetMachine(pUser));
    if (!self)
        return;
    static const uint16_t none[TASK_DATA_WORDS] = {};
    self->OnTransferReply(nFunction, nRegister, std::min<uint32_t>(nCount, TASK_DATA_WORDS), pData ? pData : none,
                          nExtra, nResult);
}

void CMachine::OnTransferReply(uint8_t function, uint32_t reg, uint32_t count, const uint16_t *data, int32_t serial,
                               uint8_t result)
{
    const bool read = function == 3;
    const int code = FindCodeByAddress(int(reg));
    int answered = -1;
    bool stored = false;
    {
        std::lock_guard guard(m_Lock);
        // A reply of an earlier transfer: it is neither counted in this one
        // nor allowed to end it.
        if (serial != m_nTransferSerial)
            return;
        auto it = std::find_if(m_TransferResults.begin(), m_TransferResults.end(), [&](const tagDownResult *d) {
            return !d->bAnswered && uint32_t(d->nRegister) == reg && uint32_t(d->nCount) == count;
        });
        if (it == m_TransferResults.end()) {
            // The transfer was cleared or cancelled.
            m_bTransferEnded = true;
            PostMessage(g_hMainWnd, WM_DOWNLOAD_PROGRESS, reinterpret_cast<WPARAM>(this), LPARAM(-1));
            return;
        }
        tagDownResult *item = *it;
        item->bAnswered = true;
        if (code < 0) {
            item->bOk = false;
        } else if (result == 0) {
            item->bOk = true;
            QString &done = m_strTransferDone[read ? 0 : 1];
            if (done.isEmpty())
                done = Text(read ? "IDS_CMachine_str29" : "IDS_CMachine_str30");
            item->strReason = done;
        } else if (result == COMMU_RESULT_TIMEOUT) {
            item->bOk = false;
            item->strReason = GetCommErrorText(result);
        } else {
            item->bOk = false;
            item->strReason = FormatText(Text(read ? "IDS_CMachine_str31" : "IDS_CMachine_str32"),
                                         GetCommErrorText(result));
        }
        answered = GetAnsweredCount();
        // Stored under the lock that finds the item, so that a cancel either
        // drops this reply or saves what it brought.
        if (code >= 0 && result == 0 && read)
            stored = StoreUploadedWords(code, reg, count, data);
        if (result == COMMU_RESULT_TIMEOUT || answered == int(m_TransferResults.size()))
            SaveUploadedGroups();
    }
    if (stored) {
        const int g = CodeWordGroup(code), i = CodeWordIndex(code);
        Post(WM_MACHINE_PARAM_VALUE, uint32_t(MakeParamValueLParam(uint32_t(g), uint32_t(i), count)));
    }
    if (result == COMMU_RESULT_TIMEOUT) {
        // The transfer ends here: nothing more is sent, and what was not
        // answered is reported as not transferred.
        ModifyTasks(4, 0, MACHINE_ID_TRANSFER, MACHINE_ID_TRANSFER_LAST, TASK_STATE_REMOVE);
        FailUnansweredTransfers(Text("IDS_CMachine_TransferEnded"));
        m_bTransferEnded = true;
        OnTimeout();
        PostMessage(g_hMainWnd, WM_DOWNLOAD_PROGRESS, reinterpret_cast<WPARAM>(this), LPARAM(-1));
        return;
    }
    Post(WM_DOWNLOAD_PROGRESS, uint32_t(answered));
}

bool CMachine::StoreUploadedWords(int code, uint32_t reg, uint32_t count, const uint16_t *data)
{
    std::lock_guard guard(m_Lock);
    const int g = CodeWordGroup(code), i = CodeWordIndex(code);
    const int groupCount = m_pConfigTables->groups[g].count;
    int stored = 0;
    for (uint32_t k = 0; k < count && i + int(k) < groupCount; ++k) {
        // Only words whose register is the code's own.
        if (GetCodeAddress(g, i + int(k)) == int(reg + k)) {
            m_Values[g][i + int(k)] = static_cast<int16_t>(data[k]);
            ++stored;
        }
    }
    if (stored > 0)
        m_UploadedGroups.set(size_t(g));
    return stored > 0;
}

void CMachine::FailUnansweredTransfers(const QString &reason)
{
    std::lock_guard guard(m_Lock);
    for (tagDownResult *item : m_TransferResults) {
        if (!item->bAnswered) {
            item->bAnswered = true;
            item->bOk = false;
            item->strReason = reason;
        }
    }
}

int CMachine::GetAnsweredCount() const
{
    std::lock_guard guard(m_Lock);
    return int(std::count_if(m_TransferResults.begin(), m_TransferResults.end(),
                             [](const tagDownResult *d) { return d->bAnswered; }));
}

std::vector<tagDownResult> CMachine::GetTransferResults() const
{
    std::lock_guard guard(m_Lock);
    std::vector<tagDownResult> out;
    for (const tagDownResult *d : m_TransferResults)
        out.push_back(*d);
    return out;
}

void CMachine::ClearTransferResults(bool cancel)
{
    // Tasks first, so that a late reply finds no item and ends the progress.
    if (cancel && m_pCommuManage.load())
        ModifyTasks(4, 0, MACHINE_ID_TRANSFER, MACHINE_ID_TRANSFER_LAST, TASK_STATE_REMOVE);
    std::lock_guard guard(m_Lock);
    SaveUploadedGroups();
    for (tagDownResult *d : m_TransferResults)
        delete d;
    m_TransferResults.clear();
}

bool CMachine::SaveParameterFile(const QString &path, const std::vector<int32_t> &unreadCodes, int *pUnread)
{
    if (pUnread)
        *pUnread = 0;
    const std::set<int32_t> unread(unreadCodes.begin(), unreadCodes.end());
    std::vector<std::unique_ptr<tagValueInfo>> owned;
    CValueInfoList records;
    auto add = [&](std::unique_ptr<tagValueInfo> r) {
        records.push_back(r.get());
        owned.push_back(std::move(r));
    };
    auto header = std::make_unique<tagValueInfo>();
    header->nStringCount = 1;
    header->strValue[0] = (m_strModel + QLatin1Char('_') + m_strVariant).toStdString();
    header->nValueCount = 0;
    add(std::move(header));
    if (m_pConfigTables) {
        for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g) {
            const tagFunCodeGroup &group = m_pConfigTables->groups[g];
            for (int i = 0; i < group.count && i < FUNCODE_GROUP_SIZE; ++i) {
                const tagFunCode &c = group.codes[i];
                const uint16_t cached = static_cast<uint16_t>(m_Values[g][i].load());
                // A masked code (a password) never leaves the drive's
                // cache: it is stored as not chosen, with value 0.
                const bool masked = c.nDisplayType == 3;
                const bool writable = !masked && c.nAccess < 2;
                // A value the drive never reported is no value to write back.
                const bool notRead = cached == 0xFFFF || unread.count(CodeWord(g, i)) > 0;
                if (writable && notRead && pUnread)
                    ++*pUnread;
                const uint32_t flag = writable && !notRead ? 1 : 0;
                auto record = std::make_unique<tagValueInfo>();
                record->nStringCount = 0;
                record->nValueCount = 2;
                record->nValue[0] = static_cast<int32_t>(CodeAndLow(uint32_t(g), uint32_t(i), flag));
                record->nValue[1] = static_cast<int32_t>(masked ? 0u : uint32_t(cached));
                add(std::move(record));
            }
        }
    }
    return SaveRecordFileWhole(path, records);
}
