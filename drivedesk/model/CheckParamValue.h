// The check of a value text against a function code's limits, before the
// value is written to a drive.
#pragma once

#include <QString>

#include <cstdint>

struct tagFunCode;

// The result of CheckParamValue; the drive object keeps copies of those
// whose limits name other codes until those codes' values are known.
struct tagLimitValue {
    int32_t nGroup = -1;       // -1 for a run-control variable
    int32_t nIndex = -1;
    int32_t nRegister = -1;    // register of a run-control variable
    QString strMax;            // replaced by the named code's value once known
    QString strMin;
    QString strValue;          // the new value as typed
    QString strOldValue;       // the value before the edit (set by the caller)
    bool bAccepted = false;
    bool bNotNumber = false;   // refused since the text is no number of the code's kind
    bool bCodeLimit = false;   // the minimum or the maximum names another code
    int32_t nMinSource = -1;   // register the minimum waits for; -1 none or used
    int32_t nMaxSource = -1;
};

// register < 0: the code (group, index); register >= 0 with group and index
// both >= 0: that code too; otherwise the run-control variable whose serial
// register is register. A code outside its group's codes, or a variable or
// configuration that does not exist, is not accepted.
tagLimitValue CheckParamValue(int group, int index, const QString &value, const QString &model,
                              const QString &variant, int nRegister);

// The same check against one record, for a caller that holds the record
// itself (a run-control variable by its position): value text, limits and
// the flag for limits naming other codes; group, index and register are -1.
tagLimitValue CheckCodeValue(const tagFunCode &code, const QString &value);
