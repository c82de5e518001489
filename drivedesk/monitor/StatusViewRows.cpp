/*
 * Reads a drive's status and fault words and derives alarm rows, fault cells and link texts from
 * them. IsInFaultState decides whether OnlineFaultCells looks at the fault code at all, while
 * Kq6600RowAlarms works from the three fault words alone.
 */
#include "StatusViewRows.h"

#include "CMachine.h"

#include "LanguageText.h"

bool IsKq6600Drive(const CMachine *pMachine)
{
    return pMachine && pMachine->GetModelName() == QLatin1String("KQ6600");
}

bool IsInFaultState(const CMachine *pMachine)
{
    return pMachine && pMachine->m_StatusWords[0] == 4;
}

uint64_t RunStateWords(const CMachine *pMachine)
{
    if (!pMachine)
        return 0;
    // The status word fills bits 0-15 and the unit words start at bits 16 and 32; the uint16_t
    // cast stops a negative status word from setting the upper bits. Words 4, 1, 2 give
    // 0x200010004.
    return uint64_t(uint16_t(pMachine->m_StatusWords[0])) | uint64_t(pMachine->m_UnitRunWords[0].load()) << 16 |
           uint64_t(pMachine->m_UnitRunWords[1].load()) << 32;
}

std::vector<tagAlarmTexts> Kq6600RowAlarms(const CMachine *pMachine)
{
    std::vector<tagAlarmTexts> alarms;
    int32_t w[3];
    // Copied once, so the check and the bit mapping see the same values.
    for (int k = 0; k < 3; ++k)
        w[k] = pMachine->m_nFaultWord[k];
    if (!AreKq6600WordsKnown(w))
        return alarms;
    const tagAlarmTable *table = AlarmTableOf(pMachine);
    for (const tagAlarmBit &bit : Kq6600AlarmBits(w[0], w[1], w[2]))
        if (int(alarms.size()) < STATUS_SLOTS)
            alarms.push_back(AlarmEntryAt(table, bit.nEntry));
    return alarms;
}

QString LinkStateCellText(int state)
{
    return GetLangText(state == 1 ? QStringLiteral("IDS_CFormviewStatus_str2") : QStringLiteral("IDS_CFormviewAlarm_str6"));
}

tagFaultCells OnlineFaultCells(const CMachine *pMachine)
{
    tagFaultCells cells;
    if (!IsInFaultState(pMachine)) {
        cells.bWrite = true;
        return cells;
    }
    const int code = pMachine->m_nFaultWord[0];
    if (code < 0)
        return cells;
    cells.bWrite = true;
    if (code > 0)
        cells.texts = FaultCodeTexts(pMachine, code);
    return cells;
}
