/*
 * Sends a changed parameter to the drive, keeps a record of the change, and turns such records
 * back into rows of text. WriteAndRecordChange expects the new value in the drive's cache already:
 * it writes that value, puts the old one back if the write fails, and otherwise stores a record
 * unless the code is a password. ChangeRowOfRecord reads the slots that MakeModifyRecord fills, so
 * the two must agree on their order.
 */
#include "ParamChangeRecord.h"

#include "ParamTexts.h"

#include "CMachine.h"
#include "ConfigTables.h"
#include "ParamCode.h"
#include "ValueText.h"

#include "SharedMessages.h"
#include "WinMessage.h"

#include "projstore/CConverterFile.h"
#include "projstore/CDataFile.h"
#include "projstore/CFileException.h"

#include <ctime>

namespace {

// A value text as a register word when the cache cannot tell: the scaled
// number, the hexadecimal digits, or an option text's leading value (0xFFFF
// for a text without one, such as "****").
uint16_t WordOfText(const tagFunCode &code, const QString &text)
{
    switch (code.nDisplayType) {
    case 1: return static_cast<uint16_t>(ScaleValueText(text, code.nScale));
    case 2: return static_cast<uint16_t>(HexTextToInt(text));
    default: return static_cast<uint16_t>(ParseIndexPrefix(text));
    }
}

// The value the drive's last store of the code replaced.
uint16_t OldValueOf(const CMachine *pMachine, const tagFunCode &code, int group, int index, const QString &oldText)
{
    int g = -1, i = -1;
    int16_t old = 0;
    // The drive reports the replaced word for one code, the last one stored. If that is another
    // code, the old text is the remaining source.
    pMachine->GetPendingWrite(&g, &i, &old, nullptr);
    if (g == group && i == index)
        return static_cast<uint16_t>(old);
    return WordOfText(code, oldText);
}

// Adds the record unless an equal one is kept; only then is room made, so
// a duplicate change costs no older record.
void StoreModifyRecord(CMachine *pMachine, const tagValueInfo &record)
{
    // The search, the deletions and the addition share one lock, so no other user of the lock can
    // change the records between them.
    pMachine->WithLock([&] {
        CConverterFile *folder = pMachine->m_pConverterFile;
        if (!folder)
            return;
        try {
            const int count = folder->GetModifyCount();
            for (int k = 0; k < count; ++k)
                if (const tagValueInfo *kept = folder->GetModify(k); kept && CDataFile::IsEqual(*kept, record))
                    return;
            // At the limit one record is dropped, which makes room for the new one; a folder above
            // the limit is cut down further. If a deletion fails, the new record is not added,
            // which also keeps the loop from running on.
            while (folder->GetModifyCount() >= MODIFY_RECORD_LIMIT)
                if (!folder->DelModify(0))
                    return;
            folder->AddModify(record);
        } catch (const CFileException &) {
            // The change is written and shown; the log file keeps what it had.
        }
    });
}

QString RecordValueText(const CMachine *pMachine, const tagFunCode &code, int group, int index, int32_t value)
{
    const uint16_t word = static_cast<uint16_t>(value);
    // Tested before any formatting, so that the digits of a password do not reach a row of the
    // log.
    if (IsPasswordCode(pMachine, group, index))
        return QStringLiteral("****");
    if (code.nDisplayType == 0)
        return CodeOptionText(code, word);
    return pMachine->FormatValue(group, index, word);
}

} // namespace

QString FormatChangeTime(int64_t seconds)
{
    const std::time_t t = static_cast<std::time_t>(seconds);
    std::tm local {};
    // A time that cannot be converted gives an empty text.
    if (!localtime_r(&t, &local))
        return QString();
    char buffer[128];
    const size_t n = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    return QString::fromLatin1(buffer, qsizetype(n));
}

QString CurrentChangeTime()
{
    return FormatChangeTime(static_cast<int64_t>(std::time(nullptr)));
}

tagValueInfo MakeModifyRecord(const QString &timeText, int group, int index, uint16_t newValue, uint16_t oldValue)
{
    tagValueInfo record;
    record.nStringCount = 1;
    record.strValue[0] = timeText.toStdString();
    record.nValueCount = 3;
    record.nValue[0] = CodeWord(group, index);
    record.nValue[1] = newValue;
    record.nValue[2] = oldValue;
    return record;
}

tagChangeResult WriteAndRecordChange(CMachine *pMachine, const QString &codeText, const QString &oldText,
                                     const QString &timeText)
{
    tagChangeResult result;
    int group = -1, index = -1;
    ParseCodeText(codeText, &group, &index);
    const tagFunCode *code = FindCode(pMachine, group, index);
    // An unknown code ends here, before m_Values is indexed with the pair.
    if (!code)
        return result;
    // What the cache holds is what the drive must get.
    const uint16_t newValue = static_cast<uint16_t>(pMachine->m_Values[group][index].load());
    // Taken before StoreValue below, since a store replaces the pending old value this depends on.
    const uint16_t oldValue = OldValueOf(pMachine, *code, group, index, oldText);
    const int reg = pMachine->GetCodeAddress(group, index);
    // A negative address counts as a failed write, without WriteValue being called.
    result.bWritten = reg >= 0 && pMachine->WriteValue(reg, newValue);
    if (!result.bWritten) {
        // The cache was changed ahead of the write, so it goes back to the value from before the
        // change.
        pMachine->StoreValue(group, index, static_cast<int16_t>(oldValue));
        PostMessage(g_hMainWnd, WM_MACHINE_COMMU_STATUS, reinterpret_cast<WPARAM>(pMachine),
                    MakeWriteNotSentStatus(uint32_t(group), uint32_t(index)));
        return result;
    }
    if (IsPasswordCode(pMachine, group, index))
        return result;
    StoreModifyRecord(pMachine, MakeModifyRecord(timeText, group, index, newValue, oldValue));
    result.bLogged = true;
    return result;
}

std::optional<tagChangeRow> ChangeRowOfRecord(const CMachine *pMachine, const tagValueInfo &record)
{
    // Three values and one string are read below, so a shorter record is refused.
    if (record.nValueCount < 3 || record.nStringCount < 1)
        return std::nullopt;
    const int32_t word = record.nValue[0];
    const int group = CodeWordGroup(word), index = CodeWordIndex(word);
    const tagFunCode *code = FindCode(pMachine, group, index);
    // A record of a code that this drive does not have gives no row.
    if (!code)
        return std::nullopt;
    tagChangeRow row;
    row.strCode = CodeText(group, index);
    row.strNew = RecordValueText(pMachine, *code, group, index, record.nValue[1]);
    row.strOld = RecordValueText(pMachine, *code, group, index, record.nValue[2]);
    row.strTime = QString::fromStdString(record.strValue[0]);
    return row;
}
