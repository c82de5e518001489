// Numbers to and from text, independent of the user's locale: the decimal
// point is always "." and no digit grouping is used or accepted.
#pragma once

#include <QString>

// Like the C library's decimal conversion of the original program: leading
// blanks, an optional sign, then decimal digits up to the first non-digit;
// text without digits gives 0. Values beyond the int range are clamped.
int DecimalToInt(const QString &text);

// Whole-text parsers: the text (trimmed) must be a number and nothing else.
bool ParseInt(const QString &text, int &value);
bool ParseDouble(const QString &text, double &value);

QString FormatInt(long long value);
// Fixed-point text with the given number of decimals.
QString FormatDouble(double value, int decimals);
