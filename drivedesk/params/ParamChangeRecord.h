// Recording of a parameter change without a window: the single-register
// write of the value just stored in the drive's cache, and the modification
// record in the drive's "modify.db" (at most 100, the oldest dropped). The
// change log view adds its row on top (RecordParamChange).
#pragma once

#include "projstore/tagValueInfo.h"

#include <QString>

#include <cstdint>
#include <optional>

class CMachine;

// Records kept in "modify.db" at most.
inline constexpr int MODIFY_RECORD_LIMIT = 100;

// Seconds since 1970 (UTC) as local time "%Y-%m-%d %H:%M:%S".
QString FormatChangeTime(int64_t seconds);
// FormatChangeTime of the current time.
QString CurrentChangeTime();

// A modification record: string 0 the time text, values: the code word
// (group << 16) + index, the new and the old register word zero-extended.
tagValueInfo MakeModifyRecord(const QString &timeText, int group, int index, uint16_t newValue, uint16_t oldValue);

struct tagChangeResult {
    bool bWritten = false;   // the write is queued on the drive's link
    bool bLogged = false;    // the change belongs in the change log (written, and no secret)
};

// Queues the write of the cached value of the code the code text names and
// records the change on the drive. The old value is the one the drive's
// last StoreValue of that code replaced. A write that cannot be queued puts
// the old value back (cache and config.db), posts the write-not-sent status
// and records nothing. The drive password is written but never recorded.
tagChangeResult WriteAndRecordChange(CMachine *pMachine, const QString &codeText, const QString &oldText,
                                     const QString &timeText);

// The texts of a change-log row read back from a modification record.
struct tagChangeRow {
    QString strCode, strNew, strOld, strTime;
};
// Null for a record whose code word names no code of the drive.
std::optional<tagChangeRow> ChangeRowOfRecord(const CMachine *pMachine, const tagValueInfo &record);
