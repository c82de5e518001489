/*
 * Supplies today's local date, from the hook when one is set, and converts dates to two integer
 * forms: a packed stamp whose numeric order is date order, and a day number for counting days
 * between dates.
 */
#include "projstore/LocalDate.h"

#include <atomic>
#include <ctime>

namespace {
std::atomic<PFunLocalDate> g_LocalDateHook{nullptr};

int DaysInMonth(int year, int month)
{
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}
} // namespace

void SetLocalDateHook(PFunLocalDate hook)
{
    g_LocalDateHook.store(hook);
}

tagLocalDate GetLocalDate()
{
    if (PFunLocalDate hook = g_LocalDateHook.load())
        return hook();
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

int MakeDateStamp(const tagLocalDate &date)
{
    // 2026-03-05 gives 126 * 65536 + 3 * 256 + 5 = 8258309.
    return (date.nYear - 1900) * 65536 + date.nMonth * 256 + date.nDay;
}

tagLocalDate SplitDateStamp(int stamp)
{
    return {stamp / 65536 + 1900, (stamp >> 8) & 0xFF, stamp & 0xFF};
}

bool IsValidDateStamp(int stamp)
{
    if (stamp <= 0)
        return false;
    tagLocalDate d = SplitDateStamp(stamp);
    // The month is checked before DaysInMonth uses it as an array index.
    return d.nMonth >= 1 && d.nMonth <= 12 && d.nDay >= 1 && d.nDay <= DaysInMonth(d.nYear, d.nMonth);
}

// Howard Hinnant's days_from_civil / civil_from_days.
long DayNumber(const tagLocalDate &date)
{
    // Years run from March here, so a leap day falls at the year's end. 1970-01-01 becomes year
    // 1969, era 4, doy 306 and doe 135080, and the result is 0.
    long y = date.nYear - (date.nMonth <= 2 ? 1 : 0);
    long era = (y >= 0 ? y : y - 399) / 400;
    long yoe = y - era * 400;
    long mp = (date.nMonth + 9) % 12;
    long doy = (153 * mp + 2) / 5 + date.nDay - 1;
    long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468;
}

tagLocalDate DateOfDayNumber(long z)
{
    z += 719468;
    // Rounds down for negative days too, where plain division would round towards zero.
    long era = (z >= 0 ? z : z - 146096) / 146097;
    long doe = z - era * 146097;
    long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long y = yoe + era * 400;
    long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long mp = (5 * doy + 2) / 153;
    int d = int(doy - (153 * mp + 2) / 5 + 1);
    int m = int(mp < 10 ? mp + 3 : mp - 9);
    return {int(y + (m <= 2 ? 1 : 0)), m, d};
}
