// What the status view of all drives shows, without a screen: the alarms a
// KQ6600 drive's rows stand for, the fault cells of the other models, the
// texts and colours of the state column.
#pragma once

#include "AlarmLookup.h"

#include "TreeList.h"

#include <QString>

#include <cstdint>
#include <vector>

class CMachine;

// Background of the state column (COLORREF): red while off line,
// connecting or (KQ6600) in the fault state, white otherwise.
inline constexpr COLORREF STATUS_RED = 0x0000FF;
inline constexpr COLORREF STATUS_WHITE = 0xFFFFFF;
// At most one row per bit of the three KQ6600 fault words.
inline constexpr int STATUS_SLOTS = 64;

bool IsKq6600Drive(const CMachine *pMachine);
// The run-state word says fault.
bool IsInFaultState(const CMachine *pMachine);
// The words a drive's run-state text is made of (its first status word and
// the units' run words): while they stay, so does the text in one language.
uint64_t RunStateWords(const CMachine *pMachine);

// One alarm per bit set in the drive's fault words (KQ6600 mapping), with
// its name and descriptions; none while a word is not yet read or when all
// three are 0.
std::vector<tagAlarmTexts> Kq6600RowAlarms(const CMachine *pMachine);

// Column 1 of a drive off line (1) or connecting (2).
QString LinkStateCellText(int state);

// Columns 2 to 4 of a drive of another model on line: what to write, or
// nothing to write. In the fault state with a fault code above 0 the name by
// position and the descriptions by code; with the code at 0, or outside the
// fault state, empty cells; a code not read yet leaves them.
struct tagFaultCells {
    bool bWrite = false;
    tagAlarmTexts texts;
};
tagFaultCells OnlineFaultCells(const CMachine *pMachine);
