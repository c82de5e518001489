// The completion callback of the drive's own reads and writes: values,
// status words, link state, identity, faults, power-unit and alarm-handling
// words, and the limit checks waiting for a value.
#include "CMachine.h"

#include "CMachineViews.h"
#include "ParamCode.h"
#include "ValueText.h"

#include "LanguageText.h"
#include "NumberText.h"
#include "Settings.h"
#include "PackedCodes.h"
#include "SharedMessages.h"

#include "projstore/tagValueInfo.h"

#include <algorithm>
#include <cmath>

namespace {

int Decimals(int scale)
{
    int s = std::abs(scale), d = 0;
    while (s > 1) {
        s /= 10;
        ++d;
    }
    return d;
}

// A stored fault word counts as a fault unless it is 0 or the start value
// -1 (a 32-bit unit fault word with its top bit set is a fault too).
bool IsFault(int32_t word)
{
    return word != 0 && word != -1;
}

} // namespace

void CMachine::SFunCallback_Reply(void *pUser, uint32_t, uint32_t, uint8_t nFunction, uint32_t nRegister,
                                  uint32_t nCount, uint16_t *pData, int32_t nExtra, enCommuType, enCommuState,
                                  uint8_t nResult)
{
    auto *self = static_cast<CMachine *>(g_CommuAction.GetMachine(pUser));
    if (!self)
        return;
    static const uint16_t none[TASK_DATA_WORDS] = {};
    self->OnReply(nFunction, nRegister, std::min<uint32_t>(nCount, TASK_DATA_WORDS), pData ? pData : none, nResult);
    if (nFunction == 6 && (nExtra & MACHINE_EXTRA_STOP))
        self->OnStopEnded(nRegister, nExtra, nResult);
}

bool CMachine::SettlePendingWrite(uint32_t reg, uint16_t value, bool refused, tagPendingWrite *settled,
                                  bool *followed)
{
    std::lock_guard guard(m_Lock);
    const auto sameRegister = [reg](const tagPendingWrite &w) { return uint32_t(w.nRegister) == reg; };
    auto first = std::find_if(m_PendingWrites.begin(), m_PendingWrites.end(), sameRegister);
    if (first == m_PendingWrites.end())
        return false;
    // The reply carries the word written. A write the link merged into a
    // later one of the same register was never sent: it ends with the write
    // that was sent, and the value before it is what a refusal restores.
    auto answered = std::find_if(first, m_PendingWrites.end(), [&](const tagPendingWrite &w) {
        return sameRegister(w) && w.nValue == value;
    });
    if (answered == m_PendingWrites.end())
        answered = first;
    *settled = *answered;
    settled->nOldValue = first->nOldValue;
    auto last = std::next(answered);
    for (auto it = first; it != last;)
        it = sameRegister(*it) ? m_PendingWrites.erase(it) : std::next(it);
    auto next = std::find_if(last, m_PendingWrites.end(), sameRegister);
    *followed = next != m_PendingWrites.end();
    // After a refusal the drive still holds the value before this write.
    if (*followed && refused)
        next->nOldValue = settled->nOldValue;
    return true;
}

bool CMachine::CheckIdentValue(int value) const
{
    CCommuManage *manage = m_pCommuManage;
    if (manage && manage->UserGetCommuType() == COMMU_TYPE_UDP) {
        if (m_strModel == QLatin1String("KQ320") && value == 0x4514)
            return true;
        if (m_strModel == QLatin1String("LZR195") && value == 0x5613)
            return true;
    }
    if (!m_pMachineListItem)
        return false;
    return m_pMachineListItem->nIdentValue == -1 || m_pMachineListItem->nIdentValue == value;
}

bool CMachine::AnyFaultWord() const
{
    if (!m_bKQ6600)
        return m_nFaultWord[0] > 0;
    return IsFault(m_nFaultWord[0]) || IsFault(m_nFaultWord[1]) || IsFault(m_nFaultWord[2]);
}

void CMachine::OnReply(uint8_t function, uint32_t reg, uint32_t count, const uint16_t *data, uint8_t result)
{
    const int exceptionCode = m_pMachineListItem ? m_pMachineListItem->nExceptionCode : 0;
    // Each write of a code remembers its code and the value before it, so a
    // refusal restores the code it wrote whatever order the replies come
    // in; another write's reply (a probe, a command) finds none.
    tagPendingWrite written {};
    bool followed = false;
    const bool pending =
        function == 6 && SettlePendingWrite(reg, count > 0 ? data[0] : 0, result != 0, &written, &followed);
    bool statusPosted = false;
    if (pending) {
        // A later write of the code still decides what the drive keeps.
        if (result != 0 && !followed && Code(written.nGroup, written.nIndex))
            StoreValue(written.nGroup, written.nIndex, written.nOldValue);
        // The flag tells whether a write of the latest stored code is still
        // under way.
        std::lock_guard guard(m_Lock);
        const int g = m_nPendingGroup, i = m_nPendingIndex;
        m_bWritePending = std::any_of(m_PendingWrites.begin(), m_PendingWrites.end(),
                                      [&](const tagPendingWrite &w) { return w.nGroup == g && w.nIndex == i; });
    }
    if (result != 0) {
        if (m_nLinkState != 1) {
            Post(WM_MACHINE_COMMU_STATUS, uint32_t(MakeTaskFailedStatus(reg, result)));
            statusPosted = true;
        }
        // A limit check waiting for this value gives up: the edit is undone
        // and the code may be edited again.
        if (function == 3 && count == 1)
            DropWaitingLimits(reg, result, statusPosted);
    }
    if (result == COMMU_RESULT_TIMEOUT) {
        OnTimeout();
        return;
    }
    if (result == COMMU_RESULT_CRC)
        return;
    // Only a refusal can carry the model's exception code; a table that
    // gives 0 must not turn every success into a refused read.
    if (result != 0 && result == exceptionCode) {
        if (function == 3) {
            m_bReadRefused = true;
            ClearRefreshMarks();
            if (IsFaultRecordEnd(reg, count)) {
                StoreRefusedFaultRecord();
                Post(WM_MACHINE_FAULT, 1);
            }
        }
        return;
    }
    if (result != 0)
        return;
    if (m_nLinkState == 1) {
        // The drive answers again: wake its tasks, drop this reply; but not
        // the identification read queued on its return, or a drive that came
        // on line through its watchdog would never be identified.
        ResumeTasks();
        SetLinkState(0);
        if (function != 3 || count != 1 || int(reg) != GetIdentRegister())
            return;
    }
    SetLinkState(0);

    if (function != 3) {
        const int code = FindCodeByAddress(int(reg));
        if (code >= 0) {
            const tagFunCode *c = Code(CodeWordGroup(code), CodeWordIndex(code));
            if (c && c->nReadMode < 2)
                AddReadTask(int(count), int(reg), 0);
        } else if (m_pMachineListItem && int(reg) == m_pMachineListItem->nMessageRegister) {
            ShowMessageOnUi(GetLangText(QStringLiteral("IDS_CMachine_str6")));
        }
        return;
    }

    const uint16_t v = count > 0 ? data[0] : 0;
    if (count == 1) {
        if (int(reg) == GetIdentRegister()) {
            if (!CheckIdentValue(v) && m_nIdentState == 0) {
                m_nIdentValue = v;
                Post(WM_MACHINE_COMMU_STATUS, uint32_t(MakeIdentMismatchStatus(v)));
            } else {
                m_nIdentState = 2;
                m_nIdentValue = v;
            }
        }
        if (ResolveLimitValues(int(reg), v))
            return;
    }
    const tagStatusTable *status = m_pConfigTables ? m_pConfigTables->pStatus : nullptr;
    if (!status)
        return;
    if (reg != 0) {
        const int rows = std::min<int>(status->count, STATUS_TABLE_SIZE);
        for (int row = 0; row < rows; ++row) {
            if (GetStatusAddress(row) == int(reg)) {
                OnStatusWords(row, reg, count, data);
                return;
            }
        }
    }
    const int code = FindCodeByAddress(int(reg));
    if (code >= 0) {
        const int g = CodeWordGroup(code), i = CodeWordIndex(code);
        m_bReadRefused = false;
        const int groupCount = m_pConfigTables->groups[g].count;
        if (i + int(count) <= groupCount) {
            bool changed = false;
            for (uint32_t k = 0; k < count; ++k) {
                // Only words whose register is the code's own are stored, so
                // a gap in a table never shifts values onto other codes.
                if (GetCodeAddress(g, i + int(k)) == int(reg + k)) {
                    changed |= m_Values[g][i + int(k)].exchange(static_cast<int16_t>(data[k])) !=
                               static_cast<int16_t>(data[k]);
                    m_ValueRead[g][i + int(k)] = true;
                }
            }
            // Cyclic reads mostly bring the same values; config.db already
            // holds them unless its last write failed.
            if (changed || m_bSaveFailed)
                SaveGroup(g);
            Post(WM_MACHINE_PARAM_VALUE, uint32_t(MakeParamValueLParam(uint32_t(g), uint32_t(i), count)));
        }
    }
    if (int(reg) == GetFaultCodeAddress() && m_StatusWords[0] == 4)
        OnFaultCode(count, data);
    if (IsFaultRecordEnd(reg, count))
        OnFaultRecord(uint32_t(GetFaultRecordAddress()));
    if (m_bKQ6600)
        OnUnitWords(reg, count, data);
    if (m_bKQ900) {
        const uint32_t low = uint32_t(GetCodeAddress(18, 0));
        const uint32_t high = uint32_t(GetCodeAddress(18, 62));
        if (reg >= low && reg <= high)
            Post(WM_MACHINE_UNIT_DATA, 1);
    }
}

void CMachine::OnTimeout()
{
    CCommuManage *manage = m_pCommuManage;
    tagManagerInfo *info = manage ? g_CommuAction.GetManagerInfo(manage) : nullptr;
    // Marks first: whoever hears of the off-line state sees them cleared.
    if (info && info->nCount == 1) {
        ClearRefreshMarks();
        SetLinkState(1);
    }
    if (g_RetryConnect) {
        ClearRefreshMarks();
        SetLinkState(1);
        // The one-shot queues are not suspended; the watchdog takes over.
        ModifyTasks(2, 0, 0, 0, TASK_STATE_SUSPEND);
    } else {
        Post(WM_MACHINE_LINK_LOST, 0);
    }
}

void CMachine::OnStatusWords(int row, uint32_t reg, uint32_t count, const uint16_t *data)
{
    // Never past the status words, whatever a table or a reply says.
    const uint32_t n = std::min<uint32_t>(count, uint32_t(STATUS_TABLE_SIZE - row));
    for (uint32_t k = 0; k < n; ++k)
        m_StatusWords[row + int(k)] = static_cast<int16_t>(data[k]);
    if (m_strModel == QLatin1String("LZR110A") && GetLinkKind() == 1) {
        const uint32_t p = static_cast<uint16_t>(m_Values[0][7].load());
        auto covers = [&](int r) { return r >= row && r < row + int(n); };
        auto raw = [&](int r) { return uint32_t(data[r - row]); };
        if (covers(1))
            m_StatusWords[1] = static_cast<int16_t>((raw(1) * p) >> 14);
        if (covers(2))
            m_StatusWords[2] = static_cast<int16_t>((raw(2) * p) >> 14);
        else if (covers(5))
            m_StatusWords[5] = static_cast<int16_t>((raw(5) * p) >> 12);
    }
    Post(WM_MACHINE_STATUS_WORDS, uint32_t(MakeStatusWordsLParam(n, reg)));
    if (row < 3) {
        int replies = m_nStatusReplies;
        while (replies < 2 && !m_nStatusReplies.compare_exchange_weak(replies, replies + 1)) {
        }
        if (replies == 1)
            WakeThreads(); // the recorder may start now
    }
    if (m_StatusWords[0] != 4) {
        if (!m_bKQ6600) {
            if (m_nFaultWord[0] > 0) {
                SetTimedText("IDS_CMachine_str4");
                m_nFaultWord[0] = 0;
            }
        } else if (AnyFaultWord()) {
            SetTimedText("IDS_CMachine_str4");
            for (auto &w : m_nFaultWord)
                w = 0;
        }
    }
}

void CMachine::OnFaultCode(uint32_t count, const uint16_t *data)
{
    if (!m_bKQ6600) {
        const int32_t v = data[0];
        if (v == m_nFaultWord[0])
            return;
        if (v != 0) {
            ReadFaultRecord();
            SetTimedText("IDS_CMachine_str5");
            Post(WM_MACHINE_FAULT, 1);
        } else if (m_nFaultWord[0] > 0) {
            SetTimedText("IDS_CMachine_str4");
            Post(WM_MACHINE_FAULT, 0);
        }
        m_nFaultWord[0] = v;
        return;
    }
    if (count < 4)
        return;
    const int32_t w[3] = {int32_t(data[0]), int32_t(uint32_t(data[1]) | uint32_t(data[2]) << 16),
                          int32_t(data[3])};
    if (w[0] == m_nFaultWord[0] && w[1] == m_nFaultWord[1] && w[2] == m_nFaultWord[2])
        return;
    if (data[0] == 0 && data[1] == 0 && data[2] == 0 && data[3] == 0) {
        if (AnyFaultWord()) {
            SetTimedText("IDS_CMachine_str4");
            Post(WM_MACHINE_FAULT, 0);
        }
    } else {
        ReadFaultRecord();
        SetTimedText("IDS_CMachine_str5");
        Post(WM_MACHINE_FAULT, 1);
    }
    for (int k = 0; k < 3; ++k)
        m_nFaultWord[k] = w[k];
}

void CMachine::ReadFaultRecord()
{
    // A serial link reads at most 16 registers at once: a longer record is
    // read in pieces, in order, and taken when its last piece is in.
    const int first = GetFaultRecordAddress(), limit = LinkLimit();
    for (int done = 0; first >= 0 && done < m_nFaultRecordCount; done += limit)
        AddReadTask(std::min(limit, m_nFaultRecordCount - done), first + done, 0);
}

bool CMachine::IsFaultRecordEnd(uint32_t reg, uint32_t count) const
{
    const int first = GetFaultRecordAddress();
    return first >= 0 && m_nFaultRecordCount > 0 && int(reg) >= first &&
           int(reg + count) == first + m_nFaultRecordCount;
}

void CMachine::OnFaultRecord(uint32_t reg)
{
    if (!AnyFaultWord())
        return;
    tagValueInfo record;
    record.nStringCount = 0;
    record.nValueCount = 0;
    record.nValue[record.nValueCount++] = static_cast<int32_t>(CCommuManage::UserGetMillisecond());
    record.nValue[record.nValueCount++] = m_nFaultWord[0];
    if (m_bKQ6600) {
        record.nValue[record.nValueCount++] = m_nFaultWord[1];
        record.nValue[record.nValueCount++] = m_nFaultWord[2];
    }
    const int code = FindCodeByAddress(int(reg));
    if (code >= 0) {
        const int g = CodeWordGroup(code), i = CodeWordIndex(code);
        const int groupCount = m_pConfigTables->groups[g].count;
        for (int k = 0; k < m_nFaultRecordCount && i + k < groupCount; ++k) {
            if (record.nValueCount >= tagValueInfo::MAX_COUNT)
                break;
            const uint32_t value =
                CodeAndLow(uint32_t(g), uint32_t(i + k), static_cast<uint16_t>(m_Values[g][i + k].load()));
            record.nValue[record.nValueCount++] = static_cast<int32_t>(value);
        }
    }
    FolderAddFault(record);
    Post(WM_MACHINE_FAULT, 1);
}

void CMachine::StoreRefusedFaultRecord()
{
    tagValueInfo record;
    record.nStringCount = 1;
    record.strValue[0] = "????";
    record.nValueCount = 2;
    record.nValue[0] = static_cast<int32_t>(CCommuManage::UserGetMillisecond());
    record.nValue[1] = m_nFaultWord[0];
    FolderAddFault(record);
}

void CMachine::OnUnitWords(uint32_t reg, uint32_t count, const uint16_t *data)
{
    const uint16_t v = count > 0 ? data[0] : 0;
    if (reg == UNIT_RUN_REGISTER && count <= 3) {
        m_UnitRunWords[0] = data[0];
        m_UnitRunWords[1] = data[1];
    }
    if (reg >= uint32_t(UNIT_REGISTER_FIRST) && reg + count <= uint32_t(UNIT_REGISTER_FIRST + UNIT_REGISTER_COUNT)) {
        for (uint32_t k = 0; k < count; ++k)
            m_UnitRegisters[reg - UNIT_REGISTER_FIRST + k] = data[k];
        auto unit = [this](int r) { return m_UnitRegisters[r - UNIT_REGISTER_FIRST].load(); };
        m_UnitData[0] = unit(4105);
        m_UnitData[1] = m_UnitRegisters[UNIT_REGISTER_COUNT - 1].load();
        m_UnitData[2] = unit(4106);
        m_UnitData[3] = unit(4107);
        m_UnitData[4] = unit(4108);
        for (int k = 0; k < 36; ++k) {
            m_UnitData[5 + k] = unit(4112 + k);
            m_UnitData[41 + k] = unit(4160 + k);
            m_UnitData[77 + k] = unit(4208 + k);
            m_UnitData[113 + k] = unit(4256 + k);
        }
        Post(WM_MACHINE_UNIT_DATA, 1);
    }
    if (reg == ALARM_HANDLE_REGISTER && count == 4) {
        bool changed = false;
        for (int k = 0; k < 4; ++k) {
            if (m_AlarmHandleWords[k].exchange(data[k]) != data[k])
                changed = true;
        }
        if (changed) {
            if (data[0] != 0) {
                tagValueInfo record;
                record.nStringCount = 0;
                record.nValueCount = 5;
                record.nValue[0] = static_cast<int32_t>(CCommuManage::UserGetMillisecond());
                for (int k = 0; k < 4; ++k)
                    record.nValue[1 + k] = data[k];
                FolderAddAlarmHandle(record);
            }
            Post(WM_MACHINE_ALARM_HANDLE, 1);
        }
    }
    if (reg == CABINET_REGISTER && count == 1) {
        m_nCabinetCount = v;
        Post(WM_MACHINE_CABINET_COUNT, 1);
    }
    if (reg == CONTROL_CHANNEL_REGISTER && count == 1) {
        m_nControlChannel = v;
        Post(WM_MACHINE_CONTROL_CHANNEL, 1);
    }
}

// ---- value storage and limit checks -----------------------------------------

void CMachine::StoreValue(int group, int index, int16_t value)
{
    if (group < 0 || group >= FUNCODE_GROUP_COUNT || index < 0 || index >= FUNCODE_GROUP_SIZE)
        return;
    {
        std::lock_guard guard(m_Lock);
        m_nPendingGroup = group;
        m_nPendingIndex = index;
        m_nPendingOldValue = m_Values[group][index].load();
        m_Values[group][index] = value;
        SaveGroup(group);
    }
    Post(WM_MACHINE_PARAM_VALUE, uint32_t(MakeParamValueLParam(uint32_t(group), uint32_t(index), 1)));
}

bool CMachine::ResolveLimitValues(int reg, uint16_t value)
{
    if (m_nLimitValues == 0)
        return false;
    const uint16_t key = static_cast<uint16_t>(reg);
    tagLimitValue entry;
    {
        std::lock_guard guard(m_Lock);
        auto it = std::find_if(m_LimitValues.begin(), m_LimitValues.end(), [key](const tagLimitValue *l) {
            return (l->nMinSource != -1 && uint16_t(l->nMinSource) == key) ||
                   (l->nMaxSource != -1 && uint16_t(l->nMaxSource) == key);
        });
        if (it == m_LimitValues.end())
            return false;
        tagLimitValue *limit = *it;
        int scale = 1;
        if (limit->nGroup >= 0 && limit->nIndex >= 0) {
            if (const tagFunCode *c = Code(limit->nGroup, limit->nIndex))
                scale = c->nScale;
        } else if (m_pConfigTables) {
            const tagFunCodeGroup &extra = m_pConfigTables->extra;
            // A variable is written to its register for the link kind.
            for (int k = 0; k < extra.count; ++k) {
                if (CodeRegister(extra.codes[k]) == limit->nRegister) {
                    scale = extra.codes[k].nScale;
                    break;
                }
            }
        }
        if (scale == 0)
            scale = 1;
        const int d = Decimals(scale);
        const int number = scale < 0 ? int(int16_t(value)) : int(value);
        const QString text = d > 0 ? FormatDouble(double(number) / std::abs(scale), d) : FormatInt(number);
        if (limit->nMinSource != -1 && uint16_t(limit->nMinSource) == key) {
            limit->strMin = text;
            limit->nMinSource = -1;
        }
        if (limit->nMaxSource != -1 && uint16_t(limit->nMaxSource) == key) {
            limit->strMax = text;
            limit->nMaxSource = -1;
        }
        if (limit->nMinSource != -1 || limit->nMaxSource != -1)
            return true;
        entry = *limit;
        entry.nMinSource = scale; // the scale travels with the copy
        delete limit;
        m_LimitValues.erase(it);
        m_nLimitValues = int32_t(m_LimitValues.size());
    }
    const int scale = entry.nMinSource;
    const double v = TextToReal(entry.strValue);
    const bool variable = entry.nGroup < 0 && entry.nIndex < 0;
    // A variable's word must hold the scaled value, or it would be written wrapped.
    const bool inRange = TextToReal(entry.strMin) <= v && v <= TextToReal(entry.strMax) &&
                         (!variable || FitsRegisterWord(ScaleValue(v, scale), scale));
    if (inRange) {
        if (variable) {
            WriteValue(entry.nRegister, static_cast<uint16_t>(ScaleValue(v, scale)));
        } else {
            const QString value = entry.strValue, old = entry.strOldValue;
            const int g = entry.nGroup, i = entry.nIndex;
            RunOnUiThread([this, value, old, g, i] {
                if (!IsAlive(this))
                    return;
                if (CMachineViews *views = GetMachineViews())
                    views->StoreEditedValue(this, value, old, g, i);
            });
        }
    } else if (variable) {
        ShowMessageOnUi(GetLangText(QStringLiteral("IDS_CMachine_str27")));
    } else if (Code(entry.nGroup, entry.nIndex)) {
        StoreValue(entry.nGroup, entry.nIndex, m_Values[entry.nGroup][entry.nIndex].load());
        Post(WM_MACHINE_COMMU_STATUS, uint32_t(MakeValueRejectedStatus(uint32_t(entry.nGroup), uint32_t(entry.nIndex))));
    }
    return true;
}
