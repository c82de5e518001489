// Dates of the day-based history views: today from the data store's clock
// (which tests can set), the date key they compare, calendar steps and the
// one-year window the drives' day files cover.
#pragma once

#include <QString>

#include <cstdint>

struct tagHistoryDate {
    int nYear = 1970;
    int nMonth = 1;   // 1-12
    int nDay = 1;     // 1-31
};

// Today's local date, from the same clock as the drives' day files.
tagHistoryDate HistoryToday();

// (year << 16) | (month << 8) | day: later dates give larger keys.
int HistoryDateKey(const tagHistoryDate &date);

// Days of a month; February of leap years has 29.
int DaysInMonth(int year, int month);

// The date days later (earlier when negative), across month and year ends.
tagHistoryDate AddDays(const tagHistoryDate &date, int days);

// Whether a day may be shown: the day files reach from the same date a
// year ago (exclusive) to today (inclusive).
enum class enDayCheck { DAY_OK, DAY_FUTURE, DAY_TOO_OLD };
enDayCheck CheckHistoryDay(const tagHistoryDate &shown, const tagHistoryDate &today);

// "%04d-%02d-%02d %02d:%02d:%02d" of a day and a time of day in
// milliseconds since midnight.
QString FormatRecordTime(const tagHistoryDate &date, int32_t msOfDay);
