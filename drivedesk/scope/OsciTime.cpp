/*
 * Reads the computer's local clock through Qt, either as a calendar record or as milliseconds
 * since midnight.
 */
#include "OsciTime.h"

#include <QDateTime>

SYSTEMTIME GetOsciLocalTime()
{
    // Date and time come from one reading, so a record taken at midnight cannot pair the old day
    // with the new hour.
    const QDateTime now = QDateTime::currentDateTime();
    const QDate d = now.date();
    const QTime t = now.time();
    SYSTEMTIME st;
    st.wYear = uint16_t(d.year());
    st.wMonth = uint16_t(d.month());
    st.wDayOfWeek = uint16_t(d.dayOfWeek() % 7); // Sunday is 0
    st.wDay = uint16_t(d.day());
    st.wHour = uint16_t(t.hour());
    st.wMinute = uint16_t(t.minute());
    st.wSecond = uint16_t(t.second());
    st.wMilliseconds = uint16_t(t.msec());
    return st;
}

uint32_t GetOsciTimeOfDayMs()
{
    return uint32_t(QTime::currentTime().msecsSinceStartOfDay());
}
