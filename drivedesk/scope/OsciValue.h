// The one conversion from a channel's raw samples to physical values, used
// by every value text, the CSV export and the factor the trend files keep:
// a file's factor is chosen so that a record read back converts its samples
// to the values the live capture showed.
#pragma once

#include "OsciData.h"

#include <QString>

// Kinds 1 to 6: value = factor x raw / nFullScale. Live data of kinds 2, 4,
// 5 and 6 take the drive's present value of the signal's first parameter
// (with 2,000 added for kind 5) over that parameter's scale, times its
// multiplier; data from a file and kinds 1 and 3 take fFactor. Kind 0: 0.
float OsciChannelFactor(const tagOsciChannel &channel, bool fromFile);
// Decimals of a value text: for kind 0 those of the scale (10^d gives d),
// for the other kinds the digits of nNominal minus one.
int OsciValueDecimals(const tagOsciChannel &channel);
// False when a value cannot be computed: a divisor of 0 (scale or full
// scale), or for live kinds 2, 4, 5 and 6 a parameter outside the cache, of
// scale 0 or not reported yet (0xFFFF).
bool OsciValueDefined(const tagOsciChannel &channel, bool fromFile);
// The text of raw value v, empty when the value is not defined: kind 0 with
// scale 1 as an integer, otherwise with OsciValueDecimals decimals; kinds
// outside 0..6 as an integer.
QString OsciValueText(const tagOsciChannel &channel, int32_t v, bool fromFile);
// The same text into buffer (room for OSCI_VALUE_CHARS); its length.
inline constexpr int OSCI_VALUE_CHARS = 352;
int OsciValueChars(const tagOsciChannel &channel, int32_t v, bool fromFile, char *buffer, int size);

// A channel's conversion taken once, for exports of millions of values:
// OsciFormatValue gives the very text OsciValueChars gives for the channel
// as it was when the format was taken.
struct tagOsciValueFormat {
    enum enMode { UNDEFINED, INTEGER, SCALE, FACTOR };
    enMode mode = UNDEFINED;
    int decimals = 0;
    int32_t scale = 1;      // SCALE: the magnitude of the channel's scale
    bool decimalScale = false; // SCALE: scale is 10 to the decimals
    float factor = 0.0f;    // FACTOR: factor x raw / full
    float full = 1.0f;
};
tagOsciValueFormat OsciValueFormatOf(const tagOsciChannel &channel, bool fromFile);
int OsciFormatValue(const tagOsciValueFormat &format, int32_t v, char *buffer, int size);
