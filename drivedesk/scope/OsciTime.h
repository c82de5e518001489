// Time records of the oscilloscope: a calendar time to the millisecond, as
// the trend files keep it, always in local time.
#pragma once

#include "WinGeometry.h"

#include <cstdint>

struct SYSTEMTIME {
    uint16_t wYear = 0;
    uint16_t wMonth = 0;
    uint16_t wDayOfWeek = 0;
    uint16_t wDay = 0;
    uint16_t wHour = 0;
    uint16_t wMinute = 0;
    uint16_t wSecond = 0;
    uint16_t wMilliseconds = 0;
};

// The local time now.
SYSTEMTIME GetOsciLocalTime();
// Milliseconds since local midnight.
uint32_t GetOsciTimeOfDayMs();

