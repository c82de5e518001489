// What the three history views show of a stored record: the fault history's
// code columns and their titles, the cells of fault, state and
// alarm-handling records. Records are copies (tagHistoryRecord), taken
// under the drive's lock, so nothing here touches a data folder.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class CMachine;
struct tagAlarmTable;

struct tagHistoryRecord {
    std::vector<int32_t> values;
    // String 0 of a record that carries a text for its values.
    bool bHasText = false;
    QString strText;
    // Value i, 0 when the record has fewer.
    int32_t Value(size_t i) const { return i < values.size() ? values[i] : 0; }
    bool HasValue(size_t i) const { return i < values.size(); }
};

// ---- fault history -------------------------------------------------------------------

// A code column of the fault history: fault-record code nCode, which is
// function code nPacked (group << 16 | index; -1 when the model has none at
// that register).
struct tagFaultCodeColumn {
    int nCode;
    int nPacked;
};
// At most this many code columns: the list takes 32 columns in all.
inline constexpr int MAX_FAULT_CODE_COLUMNS = 30;
// The fault-record codes shown, in column order from column 2, of a record
// of count codes: KQ4400RECTIFIER drives show none for codes 5 and 6.
std::vector<int> FaultCodeIndexes(const QString &model, int count);
// The code columns of a drive; none when the drive has no fault record.
std::vector<tagFaultCodeColumn> FaultCodeColumns(const CMachine *pMachine);
// Title of a code column: the code's name, with "(unit)" unless the unit is
// "-" or empty, then trimmed by the language (see the .cpp).
QString FaultColumnTitle(const QString &name, const QString &unit, const QString &language, bool kq6600, int code,
                         int codeCount);
// Column 1: the fault's text.
QString FaultRecordText(const CMachine *pMachine, const tagHistoryRecord &record);
// A code column's cell.
QString FaultCodeCell(const CMachine *pMachine, const tagHistoryRecord &record, const tagFaultCodeColumn &column);
// The KQ6600 unit number of a fault record: A1-A12, B1-B12, C1-C12, else the number.
QString FaultUnitText(int number);

// ---- state history -------------------------------------------------------------------

// Logged status row k's 16-bit word: value 1 + k / 2, high half for even k.
uint16_t LoggedStateWord(const tagHistoryRecord &record, int k);
// A logged word by its row's scale: |scale| = 10^decimals, negative for a
// signed row.
QString StateWordText(uint16_t word, int scale);

// ---- alarm-handling history ------------------------------------------------------------

// Column 1 of an alarm-handling record of a KQ6600 drive: "bit name;" for
// each set bit of the mask the source chooses, the last ";" removed; empty
// while no alarm is handled (value 1 is 0), for an unknown source and for a
// mask without bits.
QString AlarmHandleText(const tagAlarmTable *pTable, const tagHistoryRecord &record);
