// Today's local date, with a hook so that tests (and tools) can fix the day.
#pragma once

#include "projstore/ProjStoreApi.h"

struct tagLocalDate {
    int nYear;  // e.g. 2026
    int nMonth; // 1-12
    int nDay;   // 1-31
};

using PFunLocalDate = tagLocalDate (*)();

// Null restores the system clock.
PROJSTORE_API void SetLocalDateHook(PFunLocalDate hook);
PROJSTORE_API tagLocalDate GetLocalDate();

// The date stamp of the project file: (years since 1900) << 16 | month << 8 | day.
PROJSTORE_API int MakeDateStamp(const tagLocalDate &date);
PROJSTORE_API tagLocalDate SplitDateStamp(int stamp);
// True for a stamp that names a real calendar day.
PROJSTORE_API bool IsValidDateStamp(int stamp);
// Days since 1970-01-01 (proleptic Gregorian), and back.
PROJSTORE_API long DayNumber(const tagLocalDate &date);
PROJSTORE_API tagLocalDate DateOfDayNumber(long days);
