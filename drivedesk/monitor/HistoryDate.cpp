/*
 * Date arithmetic runs on serial day numbers, comparisons on one packed integer key. AddDays and
 * DaysInMonth turn a date into a day number, shift it and turn it back, so no month lengths are
 * kept here. CheckHistoryDay only compares keys, which lets it work with a date that is not in the
 * calendar.
 */
#include "HistoryDate.h"

#include "projstore/LocalDate.h"

namespace {

tagLocalDate ToLocal(const tagHistoryDate &d)
{
    return {d.nYear, d.nMonth, d.nDay};
}

} // namespace

tagHistoryDate HistoryToday()
{
    const tagLocalDate today = GetLocalDate();
    return {today.nYear, today.nMonth, today.nDay};
}

int HistoryDateKey(const tagHistoryDate &date)
{
    return date.nYear << 16 | date.nMonth << 8 | date.nDay;
}

int DaysInMonth(int year, int month)
{
    if (month < 1 || month > 12)
        return 0;
    // Day 0 of the next month is the last of this one.
    const int nextYear = month == 12 ? year + 1 : year;
    const int nextMonth = month == 12 ? 1 : month + 1;
    // For December 2023 this is the number of 2024-01-01; one less is 2023-12-31, so the result is
    // 31.
    const long first = DayNumber({nextYear, nextMonth, 1});
    return DateOfDayNumber(first - 1).nDay;
}

tagHistoryDate AddDays(const tagHistoryDate &date, int days)
{
    const tagLocalDate d = DateOfDayNumber(DayNumber(ToLocal(date)) + days);
    return {d.nYear, d.nMonth, d.nDay};
}

enDayCheck CheckHistoryDay(const tagHistoryDate &shown, const tagHistoryDate &today)
{
    const int key = HistoryDateKey(shown);
    if (key > HistoryDateKey(today))
        return enDayCheck::DAY_FUTURE;
    // Only the year is lowered. For 2024-02-29 this gives 2023-02-29, which is no real day but
    // still orders well as a key: 2023-02-28 is too old, 2023-03-01 is shown.
    const tagHistoryDate yearAgo{today.nYear - 1, today.nMonth, today.nDay};
    if (key <= HistoryDateKey(yearAgo))
        return enDayCheck::DAY_TOO_OLD;
    return enDayCheck::DAY_OK;
}

QString FormatRecordTime(const tagHistoryDate &date, int32_t msOfDay)
{
    const int hours = msOfDay / 3600000;
    const int rest = msOfDay % 3600000;
    // 45296789 ms gives 12 hours, rest 2096789, so 12:34:56; the remaining milliseconds are
    // dropped, not rounded.
    return QString::asprintf("%04d-%02d-%02d %02d:%02d:%02d", date.nYear, date.nMonth, date.nDay, hours, rest / 60000,
                             rest % 60000 / 1000);
}
