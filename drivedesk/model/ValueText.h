// Text routines of the value views: the value prefix of an option text and
// the register word of a typed value.
#pragma once

#include <QString>
#include <QStringView>

#include <cstdint>

// "12:Name" (or with the full-width colon) gives 12; a text that starts
// with a colon, has any other character before the colon or no colon at
// all gives -1.
int ParseIndexPrefix(QStringView text);

// The register value of a typed number: text x |scale|, rounded to the
// nearest integer with halves away from zero (0.29 at scale 100 is 29),
// clamped to the int range. Every place where a value text becomes a
// register value uses it.
int ScaleValueText(QStringView text, int scale);
// The same rounding for a number already read.
int ScaleValue(double value, int scale);

// True when a scaled value fits a register word: -32768 to 32767 for a
// signed (negative) scale, 0 to 65535 otherwise.
bool FitsRegisterWord(int scaled, int scale);

// The text of the code's option whose value is value (a negative value
// counts as 0), or the unknown text when none has it.
struct tagFunCode;
QString CodeOptionText(const tagFunCode &code, int value);

// Decimals of a scale: 1 gives 0, 10 gives 1, 100 gives 2 (sign ignored).
int ScaleDecimals(int scale);
