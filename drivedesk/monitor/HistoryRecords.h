// The history views' one road into a drive's data folder: the records of a
// day are copied while the drive's lock is held, so that a record appended
// on a link thread, or the live files moving to a new day at midnight,
// never change a list a view is walking.
#pragma once

#include "HistoryRows.h"

#include <climits>
#include <vector>

class CMachine;

enum class enHistoryKind { HISTORY_FAULT, HISTORY_STATE, HISTORY_ALARM_HANDLE };

struct tagDayRecords {
    bool bFound = false;     // the day's file could be had
    int nTotal = 0;          // records of the day
    std::vector<tagHistoryRecord> records; // the ones asked for
};

// Records first .. first + count - 1 of the day (month, day); a look-up of
// today lets the data store move to a new day first. Not found without a
// drive or a data folder, or when the day's file cannot be opened.
tagDayRecords CopyDayRecords(CMachine *pMachine, enHistoryKind kind, int month, int day, int first = 0,
                             int count = INT_MAX);

bool HasDataFolder(const CMachine *pMachine);
