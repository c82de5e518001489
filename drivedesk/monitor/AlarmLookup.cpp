/*
 * Looks up alarm names and descriptions in a drive's ALARM table. Fault words are split bit by bit
 * into table positions, which AlarmEntryAt and JoinAlarmNames turn into text; single fault codes
 * go through the drive object instead. Nothing is kept between calls, so the functions can be
 * called in any order.
 */
#include "AlarmLookup.h"

#include "CMachine.h"
#include "ConfigTables.h"

#include "LanguageText.h"
#include "SharedMessages.h"

#include <algorithm>

namespace {

int EntryCount(const tagAlarmTable *pTable)
{
    // The stored count is held to the array size and a null table counts as 0 entries, so the
    // range test in AlarmEntryAt also covers a missing table.
    return pTable ? std::clamp<int>(pTable->count, 0, ALARM_TABLE_SIZE) : 0;
}

QString NoFaultText()
{
    return GetLangText(QStringLiteral("IDS_CMachine_str22"));
}

void AddBits(std::vector<tagAlarmBit> &out, int word, uint32_t bits, int width, int firstEntry)
{
    for (int b = 0; b < width; ++b)
        if (bits & (uint32_t(1) << b))
            out.push_back({word, firstEntry + b});
}

} // namespace

const tagAlarmTable *AlarmTableOf(const CMachine *pMachine)
{
    return pMachine && pMachine->m_pConfigTables ? pMachine->m_pConfigTables->pAlarm : nullptr;
}

tagAlarmTexts AlarmEntryAt(const tagAlarmTable *pTable, int position)
{
    if (position < 0 || position >= EntryCount(pTable))
        return {g_UnknownText, g_UnknownText, g_UnknownText};
    const tagAlarmItem &item = pTable->items[position];
    return {FieldText(item.szText2), FieldText(item.szText3), FieldText(item.szText4)};
}

tagAlarmTexts FaultCodeDescriptions(const CMachine *pMachine, int code)
{
    const tagAlarmItem *item = pMachine && code > 0 ? pMachine->FindAlarmEntry(code) : nullptr;
    if (!item)
        return {};
    return {QString(), FieldText(item->szText3), FieldText(item->szText4)};
}

tagAlarmTexts FaultCodeTexts(const CMachine *pMachine, int code)
{
    tagAlarmTexts texts = FaultCodeDescriptions(pMachine, code);
    // FaultCodeDescriptions leaves the name empty because name and descriptions follow different
    // rules, so it is filled in here even when no entry carries the code.
    texts.strName = pMachine ? pMachine->GetAlarmText(code) : g_UnknownText;
    return texts;
}

bool AreKq6600WordsKnown(const int32_t words[3])
{
    return words[0] != -1 && words[2] != -1;
}

bool HasKq6600Alarm(const int32_t words[3])
{
    return AreKq6600WordsKnown(words) && (words[0] != 0 || words[1] != 0 || words[2] != 0);
}

std::vector<tagAlarmBit> Kq6600AlarmBits(int32_t w0, int32_t w1, int32_t w2)
{
    // Words still at -1 would name every bit, so test AreKq6600WordsKnown first. For example, w0 =
    // 5 gives entries 0 and 2. Bit 28 of w1 and bit 0 of w2 both give entry 44; both are kept,
    // told apart by nWord.
    std::vector<tagAlarmBit> bits;
    AddBits(bits, 0, uint32_t(w0) & 0xFFFFu, 16, 0);
    AddBits(bits, 1, uint32_t(w1), 32, 16);
    AddBits(bits, 2, uint32_t(w2) & 0xFFFFu, 16, 44);
    return bits;
}

std::vector<int> UnitAlarmEntries(uint16_t word)
{
    std::vector<tagAlarmBit> bits;
    // Same base as word 2 of the drive's fault words: 0x0005 gives entries 44 and 46.
    AddBits(bits, 2, word, 16, 44);
    std::vector<int> entries;
    for (const tagAlarmBit &b : bits)
        entries.push_back(b.nEntry);
    return entries;
}

QString JoinAlarmNames(const tagAlarmTable *pTable, const std::vector<int> &entries, const QString &separator)
{
    if (entries.empty())
        return NoFaultText();
    QStringList names;
    for (int entry : entries)
        names << AlarmEntryAt(pTable, entry).strName;
    return names.join(separator);
}
