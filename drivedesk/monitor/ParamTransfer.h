// What the parameter export and import decide without a window: the wait
// of a transfer's progress, whether a parameter file fits a drive, which
// codes a transfer did not read, and which records of a file may go to the
// drive.
#pragma once

#include "projstore/tagValueInfo.h"

#include <QString>

#include <cstdint>
#include <vector>

class CMachine;
struct tagDownResult;

// The inactivity time-out of a transfer's progress in milliseconds: never
// shorter than one transfer task may wait for its replies (its time-out
// times its tries), nor than twice the serial time-out, plus 100 ms.
int TransferProgressTimeOut();

// The first text of a parameter file's header for the drive: model, "_",
// variant.
QString ParameterFileHeader(const CMachine *pMachine);
// The language key that refuses an opened parameter file for the drive
// (no record; a header of another model or variant), or null.
const char *RefuseParameterFile(const CValueInfoList &records, const CMachine *pMachine);

// Copies of the drive's transfer items that failed, in its order.
std::vector<tagDownResult> FailedTransferItems(const CMachine *pMachine);
// The codes (group << 16 | index) the items name: a block's codes from the
// code at its register, up to the group's last code.
std::vector<int32_t> CodesOfItems(const CMachine *pMachine, const std::vector<tagDownResult> &items);

// The records of a file that may go to the drive, and those left out with
// the reason. Only records chosen for download (mark 1) outside the hidden
// group count; one is left out when it is no code record of the drive's
// shape, names a group above 49 or an index beyond its group, names a code
// that is read only or left out of block reads, or (with checkValues) holds
// a value the code's limits refuse.
struct tagImportRecords {
    CValueInfoList records;                // not owned: the file's own records
    std::vector<tagDownResult> leftOut;    // answered, failed, register -1, the code when known
};
tagImportRecords CheckImportRecords(const CMachine *pMachine, const CValueInfoList &records, bool checkValues = true);
// The items of first, then those of second that first does not hold
// already (the same code and reason).
std::vector<tagDownResult> JoinLeftOut(const std::vector<tagDownResult> &first,
                                       const std::vector<tagDownResult> &second);

// The text a value of the code is checked as: "0X" and four hexadecimal
// digits for a hexadecimal code, else the scaled decimal number.
struct tagFunCode;
QString LimitCheckText(const tagFunCode &code, uint16_t value);
