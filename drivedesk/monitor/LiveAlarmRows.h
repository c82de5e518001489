// What the live alarm view shows, without a screen: where its rows lie for
// a drive (link row, fault rows, fault-record rows, closing rows, the KQ6600
// detail rows), their labels and the texts of their values.
#pragma once

#include "AlarmLookup.h"

#include <QString>

#include <cstdint>
#include <vector>

class CMachine;

// The view's row slots for one drive. Slot 0 is the link row, slot 1 the
// (first) fault row; KQ6600 adds the ARM row (2) and the cabinet row (3).
struct tagAlarmLayout {
    bool bKq6600 = false;
    // The model has a current-fault register: the view shows more than the link row.
    bool bFaultRows = false;
    int nBase = 2;                  // slot of the first fault-record row
    int nRecordCount = 0;           // codes in the drive's fault record
    std::vector<int> recordSlots;   // slot of record code i; -1: the code has no row
    int nClosingSlot = -1;          // first of the two closing rows (every model but KQ6600)
    int nDetailSlot = -1;           // first KQ6600 detail row
    int nLastValueSlot = 1;         // a link change blanks slots 2 to this one
};

// KQ6600: base 4, detail rows after the record rows. KQ4400RECTIFIER: codes
// 5 and 6 of the record get no row, the others follow each other, so that
// an eight-code record puts code 7 into slot base + 5. The closing rows
// follow the last record row.
tagAlarmLayout AlarmLayout(const QString &model, bool hasFaultRegister, int recordCount);
tagAlarmLayout AlarmLayoutOf(const CMachine *pMachine);

// "IDS_CFormviewAlarm_str2", in lower case when the language is "EN".
QString FaultLabel();
// Column 0 of the fault rows by slot 1, 2, 3 (KQ6600) or slot 1 (others).
QString FaultRowLabel(bool kq6600, int slot);

// Code i of the fault record: the code at the fault-record register + i, as
// group << 16 | index; -1 when none.
int RecordCodeAt(const CMachine *pMachine, int i);
QString RecordCodeName(const CMachine *pMachine, int i);
QString RecordCodeUnit(const CMachine *pMachine, int i);
// Value of record code i: "????" while the drive refuses reads, an option
// code's option text, otherwise the code's value text.
QString RecordValueText(const CMachine *pMachine, int i);

// The fault words the view works with: the drive's own while its run state
// is 4 (fault), all 0 otherwise.
void WorkingFaultWords(const CMachine *pMachine, int32_t out[3]);

// The KQ6600 fault rows: the names each word names (joined by ",", the text
// of "IDS_CMachine_str22" for none) and two detail rows per set bit (prefix,
// name and "IDS_CFormviewAlarm_str3" / "_str4" with the descriptions).
struct tagAlarmDetailRow {
    QString strLabel;
    QString strText;
};
struct tagKq6600FaultTexts {
    QString strNames[3];
    std::vector<tagAlarmDetailRow> details;
};
tagKq6600FaultTexts Kq6600FaultTexts(const tagAlarmTable *pTable, const int32_t words[3]);

// The fault row's text after a link change: "IDS_CFormviewAlarm_str5" on
// line (0), "_str6" connecting (2), the unknown-value text otherwise.
QString LinkFaultRowText(int state);
