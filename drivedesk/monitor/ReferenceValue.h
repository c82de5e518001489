// The reference value of the run-control panel without a screen: the
// run-control variables of a drive's tables, the limits of the value entry
// and what an entered value becomes on the drive.
#pragma once

#include "CheckParamValue.h"

#include <QString>
#include <QStringList>

#include <cstdint>

struct tagFunCode;
struct tagMachineTables;

// The variables' names in record order; the record at a list position.
QStringList VariableNames(const tagMachineTables *pTables);
const tagFunCode *VariableAt(const tagMachineTables *pTables, int position);
// Each option text followed by "\r\n", in list order.
QString VariableOptionsText(const tagFunCode &variable);

// The limits the value entry dialog checks: the minimum and maximum texts
// read as decimal numbers, or -65535 to 65535 when the two numbers are equal.
struct tagEntryLimits {
    double dMin = 0;
    double dMax = 0;
};
tagEntryLimits EntryLimits(const tagFunCode &variable);

enum class enReferenceResult {
    Write,          // write nWord to nRegister
    CheckedWrite,   // a limit names a code: CMachine::WriteCheckedValue(limit)
    OutOfRange,     // outside the variable's limits
    NoFit,          // the scaled value does not fit the register word
    NoRegister,     // the drive has no link kind, so no register
};
struct tagReferenceWrite {
    enReferenceResult eResult = enReferenceResult::OutOfRange;
    int nRegister = -1;
    uint16_t nWord = 0;
    tagLimitValue limit;
};
// The entered text checked against the variable's own record and turned
// into the word for its register by link kind (0 serial, 1 Ethernet): the
// check text of a hexadecimal variable is "0X" and the integer part in
// hexadecimal; the word is the value times |scale| rounded to nearest,
// which must fit 16 bits (signed for a negative scale).
tagReferenceWrite PlanReferenceWrite(const tagFunCode &variable, const QString &text, int linkKind);
