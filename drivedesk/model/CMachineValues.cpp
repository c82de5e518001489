// Value, status, option, run-state, alarm and error texts of a drive, and
// the write of a value whose limits name other codes.
#include "CMachine.h"

#include "ParamCode.h"
#include "ValueText.h"

#include "LanguageText.h"
#include "NumberText.h"
#include "PackedCodes.h"
#include "SharedMessages.h"

#include <algorithm>

namespace {

// Text of a register word by scale: decimals when the scale has any, else
// hexadecimal or decimal. A negative scale reads the word as signed.
QString ScaledText(uint16_t word, int scale, bool hex)
{
    // A scale of 0 counts as 1, which keeps the division below defined.
    int s = scale == 0 ? 1 : scale;
    int v = word;
    // The sign of the scale only selects how the word is read, and its size is what divides. With
    // scale -10 the word 0xFFF6 is read as -10 and divided by 10, giving -1.
    if (s < 0) {
        v = int16_t(word);
        s = -s;
    }
    const int d = ScaleDecimals(s);
    if (d > 0)
        return FormatDouble(double(v) / s, d);
    if (hex)
        return QString::asprintf("0x%04X", unsigned(v));
    return FormatInt(v);
}

} // namespace

QString CMachine::FormatValue(int group, int index, uint16_t value) const
{
    const tagFunCode *code = Code(group, index);
    if (!code)
        return g_UnknownText;
    // Display type 3 is masked whatever the value, so this test comes before any formatting.
    if (code->nDisplayType == 3)
        return QStringLiteral("****");
    // 0xFFFF is masked only for a code whose default text equals the language's IDS_TYPE_MACHINE
    // text. For other codes it is formatted like any other word.
    if (value == 0xFFFF && FieldText(code->szDefault) == GetLangText(QStringLiteral("IDS_TYPE_MACHINE")))
        return QStringLiteral("****");
    // Display type 2 asks for hexadecimal even while m_bHexDisplay is off. A scale with decimals
    // still wins over both in ScaledText.
    return ScaledText(value, code->nScale, m_bHexDisplay || code->nDisplayType == 2);
}

QString CMachine::FormatCodeValue(int group, int index) const
{
    // The range test has to come before m_Values is indexed. The lookup inside FormatValue would
    // be too late for that.
    if (group < 0 || group >= FUNCODE_GROUP_COUNT || index < 0 || index >= FUNCODE_GROUP_SIZE)
        return g_UnknownText;
    return FormatValue(group, index, static_cast<uint16_t>(m_Values[group][index].load()));
}

QString CMachine::FormatValueAt(int reg) const
{
    const int code = FindCodeByAddress(reg);
    // A register without a code gives an empty text here, not g_UnknownText as a bad group or
    // index does.
    if (code < 0)
        return QString();
    return FormatCodeValue(CodeWordGroup(code), CodeWordIndex(code));
}

QString CMachine::FormatStatusValue(int row) const
{
    const tagStatusTable *status = m_pConfigTables ? m_pConfigTables->pStatus : nullptr;
    // The row must lie below both the table's own count and the size of its array, so a count
    // above STATUS_TABLE_SIZE cannot lead past the items.
    if (!status || row < 0 || row >= std::min<int>(status->count, STATUS_TABLE_SIZE))
        return g_UnknownText;
    return ScaledText(static_cast<uint16_t>(m_StatusWords[row].load()), status->items[row].nScale, m_bHexDisplay);
}

QString CMachine::GetOptionText(int reg, int value) const
{
    const int code = FindCodeByAddress(reg);
    const tagFunCode *c = code >= 0 ? Code(CodeWordGroup(code), CodeWordIndex(code)) : nullptr;
    // An unknown register and a register whose code has no table entry both end in g_UnknownText.
    return c ? CodeOptionText(*c, value) : g_UnknownText;
}

QString CMachine::GetRunStateText() const
{
    // The word is read once, so the range test and the key below work on the same value even if a
    // new status arrives in between.
    const int w = m_StatusWords[0];
    if (!m_pMachineListItem || w < 1 || w > 5)
        return g_UnknownText;
    const int scheme = m_pMachineListItem->nRunStateScheme;
    QString key;
    if (scheme == 1) {
        // Scheme 1 maps states 1 to 5 to the keys str9 to str13, so state 3 gives str11.
        key = QStringLiteral("IDS_CMachine_str%1").arg(8 + w);
        if (m_bKQ6600) {
            // The first unit is asked first. When both run words are 1 the key ends in _1.
            if (m_UnitRunWords[0] == 1)
                key += QStringLiteral("_1");
            else if (m_UnitRunWords[1] == 1)
                key += QStringLiteral("_2");
        }
    } else if (scheme == 2) {
        // States 1 to 4 map to str14 to str17, while state 5 goes back to str13, the base key that
        // scheme 1 also uses for it.
        key = QStringLiteral("IDS_CMachine_str%1").arg(w == 5 ? 13 : 13 + w);
    } else {
        return g_UnknownText;
    }
    return GetLangText(key);
}

QString CMachine::GetCommErrorText(int result) const
{
    // These three results are matched before the family is looked at, so they read the same for
    // every drive and also without a list item.
    switch (result) {
    case COMMU_RESULT_TIMEOUT: return GetLangText(QStringLiteral("IDS_CMachine_str24"));
    case COMMU_RESULT_CRC: return GetLangText(QStringLiteral("IDS_CMachine_str25"));
    case COMMU_RESULT_WRONG: return GetLangText(QStringLiteral("IDS_CMachine_str26"));
    default: break;
    }
    const int family = m_pMachineListItem ? m_pMachineListItem->nCommErrorFamily : 0;
    if (family == 1) {
        // Family 1 takes 1 to 9 from the first table and only 18 from the second. A result of 10
        // falls through to the unknown text. The count tests guard the arrays should a table be
        // shorter than its range.
        if (result >= 1 && result <= 9 && result < COMM_ERROR_TEXTS1_COUNT)
            return g_CommErrorTexts1[result];
        if (result == 18 && result < COMM_ERROR_TEXTS2_COUNT)
            return g_CommErrorTexts2[18];
    } else if (family == 2) {
        if (result >= 1 && result <= 19 && result < COMM_ERROR_TEXTS2_COUNT)
            return g_CommErrorTexts2[result];
    }
    return g_UnknownText;
}

QString CMachine::GetAlarmText(int code) const
{
    if (code <= 0)
        return GetLangText(QStringLiteral("IDS_CMachine_str22"));
    // The code is used as a position counted from 1, so code 1 reads items[0]. The entry's nCode
    // is not looked at, unlike in FindAlarmEntry.
    const tagAlarmTable *alarms = m_pConfigTables ? m_pConfigTables->pAlarm : nullptr;
    if (alarms && code - 1 < std::min<int>(alarms->count, ALARM_TABLE_SIZE))
        return FieldText(alarms->items[code - 1].szText2);
    return g_UnknownText;
}

const tagAlarmItem *CMachine::FindAlarmEntry(int code) const
{
    const tagAlarmTable *alarms = m_pConfigTables ? m_pConfigTables->pAlarm : nullptr;
    if (!alarms)
        return nullptr;
    const int n = std::min<int>(alarms->count, ALARM_TABLE_SIZE);
    // This searches by nCode, not by position, and the first match wins. The pointer returned
    // leads into the configuration table and must not be deleted.
    for (int k = 0; k < n; ++k) {
        if (alarms->items[k].nCode == code)
            return &alarms->items[k];
    }
    return nullptr;
}

// ---- limits naming other codes -------------------------------------------------

void CMachine::WriteCheckedValue(const tagLimitValue &limit)
{
    // A group and index that are both negative mark a variable, known only by its register. A pair
    // with just one negative part is still treated as a code and must pass the lookup.
    const bool variable = limit.nGroup < 0 && limit.nIndex < 0;
    if (!variable && !Code(limit.nGroup, limit.nIndex))
        return;
    // A variable has no cached value to compare with: it is always written.
    if (!variable && TextToReal(limit.strValue) == TextToReal(limit.strOldValue)) {
        // The numbers are equal, so nothing needs writing. Storing the cached word again replaces
        // the edited text.
        StoreValue(limit.nGroup, limit.nIndex, m_Values[limit.nGroup][limit.nIndex].load());
        return;
    }
    // The register a limit text names, by the one rule for code texts.
    auto sourceOf = [this](const QString &text) {
        int code = 0;
        if (ParseLimitCode(text.toUpper(), &code) != LIMIT_IS_CODE)
            return -1;
        return GetCodeAddress(CodeWordGroup(code), CodeWordIndex(code));
    };
    tagLimitValue *entry = nullptr;
    {
        // One lock spans the search for a waiting request and the insertion, so two threads cannot
        // both queue the same code.
        std::lock_guard guard(m_Lock);
        // Variables can share the same negative pair, so their register has to tell them apart.
        const bool waiting = std::any_of(m_LimitValues.begin(), m_LimitValues.end(), [&](const tagLimitValue *l) {
            return l->nGroup == limit.nGroup && l->nIndex == limit.nIndex &&
                   (!variable || l->nRegister == limit.nRegister);
        });
        if (waiting)
            return; // the earlier request stands
        entry = new tagLimitValue(limit);
        entry->nMinSource = sourceOf(entry->strMin);
        entry->nMaxSource = sourceOf(entry->strMax);
        // Without a named code there is no register whose value could decide the entry later, so
        // it is not queued.
        if (entry->nMinSource == -1 && entry->nMaxSource == -1) {
            delete entry;
            return;
        }
        m_LimitValues.push_back(entry);
        m_nLimitValues = int32_t(m_LimitValues.size());
    }
    const int minSource = entry->nMinSource, maxSource = entry->nMaxSource;
    // entry may be decided and freed by the calls below; only the copies
    // of its sources are used from here on.
    entry = nullptr;
    auto cachedAt = [this](int reg) -> uint16_t {
        // A register that no code has counts as 0.
        const int code = FindCodeByAddress(reg);
        return code < 0 ? 0 : static_cast<uint16_t>(m_Values[CodeWordGroup(code)][CodeWordIndex(code)].load());
    };
    // Here the cached words decide the limits and no read is queued.
    if (m_nLinkState != 0) {
        if (minSource != -1)
            ResolveLimitValues(minSource, cachedAt(minSource));
        if (maxSource != -1)
            ResolveLimitValues(maxSource, cachedAt(maxSource));
        return;
    }
    // On line each named code is read once, the maximum's first; a read
    // the link refuses gives the edit up at once (the link reports why).
    std::vector<int> reads;
    if (maxSource != -1)
        reads.push_back(maxSource);
    // When both limits name the same register, one read answers both.
    if (minSource != -1 && minSource != maxSource)
        reads.push_back(minSource);
    for (int source : reads) {
        if (!AddReadTask(1, source, 0)) {
            // This drops each entry waiting for the register, so edits of other codes that name it
            // are given up too.
            DropWaitingLimits(uint32_t(source), 0, true);
            return;
        }
    }
}

void CMachine::DropWaitingLimits(uint32_t reg, uint8_t result, bool statusPosted)
{
    const uint16_t key = static_cast<uint16_t>(reg);
    std::vector<tagLimitValue> dropped;
    {
        std::lock_guard guard(m_Lock);
        for (auto it = m_LimitValues.begin(); it != m_LimitValues.end();) {
            tagLimitValue *l = *it;
            // -1 means no source and must be tested before the cast, since it would become 65535
            // and match that register.
            const bool waits = (l->nMinSource != -1 && uint16_t(l->nMinSource) == key) ||
                               (l->nMaxSource != -1 && uint16_t(l->nMaxSource) == key);
            if (!waits) {
                ++it;
                continue;
            }
            // The entry is copied before it is deleted, because the loop after the lock still
            // needs its group and index.
            dropped.push_back(*l);
            delete l;
            it = m_LimitValues.erase(it);
        }
        m_nLimitValues = int32_t(m_LimitValues.size());
    }
    if (dropped.empty())
        return;
    // The edited code shows its cached value again and may be edited anew.
    for (const tagLimitValue &l : dropped) {
        // The lookup keeps m_Values from being indexed with a pair that has no code.
        if (Code(l.nGroup, l.nIndex))
            StoreValue(l.nGroup, l.nIndex, m_Values[l.nGroup][l.nIndex].load());
    }
    // One status covers all the entries dropped, and only when the caller says that none has been
    // posted yet.
    if (!statusPosted)
        Post(WM_MACHINE_COMMU_STATUS, uint32_t(MakeTaskFailedStatus(reg, result)));
}
