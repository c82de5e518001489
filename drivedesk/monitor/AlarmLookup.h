// The one look-up of the ALARM table for the monitoring and history views:
// an entry by its position (the name of fault code n is entry n - 1, and the
// KQ6600 fault words name entries by bit), the descriptions by the code the
// entry carries, and the entries the KQ6600 fault words name. Nothing here
// ever reads past the table: a position outside it gives the unknown-value
// text.
#pragma once

#include <QString>
#include <QStringList>

#include <cstdint>
#include <vector>

class CMachine;
struct tagAlarmTable;

// What the views show of an ALARM entry.
struct tagAlarmTexts {
    QString strName;
    QString strDesc1;
    QString strDesc2;
};

// The drive's ALARM table, or null.
const tagAlarmTable *AlarmTableOf(const CMachine *pMachine);

// Entry at a 0-based position: its name and both descriptions; the
// unknown-value text in all three outside the table.
tagAlarmTexts AlarmEntryAt(const tagAlarmTable *pTable, int position);

// A fault code of the models other than KQ6600: the name by position
// (CMachine::GetAlarmText: entry code - 1; the text of "IDS_CMachine_str22"
// for 0 and below, the unknown-value text beyond the table), the
// descriptions of the first entry whose code is the fault code (both empty
// when none has it, or for 0 and below).
tagAlarmTexts FaultCodeTexts(const CMachine *pMachine, int code);
// The descriptions alone, by the code rule above.
tagAlarmTexts FaultCodeDescriptions(const CMachine *pMachine, int code);

// The three KQ6600 fault words as the drive object keeps them: all -1 until
// they are first read; then the two 16-bit words lie in 0 to 65535 and the
// 32-bit word may be anything (all its bits set reads -1). So the 16-bit
// words tell whether the three are known.
bool AreKq6600WordsKnown(const int32_t words[3]);
// Known, and naming at least one alarm.
bool HasKq6600Alarm(const int32_t words[3]);

// The ALARM positions the three KQ6600 fault words name: word 0 bits 0-15
// entry bit, word 1 bits 0-31 entry 16 + bit, word 2 bits 0-15 entry 44 +
// bit; word by word, each from bit 0 up.
struct tagAlarmBit {
    int nWord;      // 0, 1 or 2
    int nEntry;     // position in the ALARM table
};
std::vector<tagAlarmBit> Kq6600AlarmBits(int32_t w0, int32_t w1, int32_t w2);
// The positions a power unit's 16-bit alarm word names: 44 + bit.
std::vector<int> UnitAlarmEntries(uint16_t word);
// Names of entries, joined; the text of "IDS_CMachine_str22" for none.
QString JoinAlarmNames(const tagAlarmTable *pTable, const std::vector<int> &entries, const QString &separator);
