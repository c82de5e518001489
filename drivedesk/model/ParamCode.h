// Small text routines shared by the table readers, the value checks and
// the drive object: code texts, digits and numbers.
#pragma once

#include <QString>
#include <QStringView>

#include <string_view>

// Decimal integer at the start of the text: blanks, an optional sign,
// digits; 0 when there are none; saturates at the int range.
int TextToInt(QStringView text);
// The same for UTF-8 text (the cells of the table files).
int TextToInt(std::string_view text);
// Decimal number at the start of the text (blanks, sign, digits, ".",
// exponent); 0 when there is none. Independent of the locale; never gives
// an infinity or NaN.
double TextToReal(QStringView text);

// "0" to "9", "a" to "f", "A" to "F" give 0 to 15, anything else -1.
int HexDigitValue(char16_t ch);
// The group two digit characters name, tens then units, each read as a
// hexadecimal digit the way the tables' group headers are read ("1", "2"
// give 12); -1 when either is no digit.
int GroupFromDigits(char16_t tens, char16_t units);
// Occurrences of ch; -1 for an empty text.
int CountChar(QStringView text, char16_t ch);
// The hexadecimal digits after a two-character prefix; -1 when one is no
// digit; 0 for a text of two characters or fewer.
int HexTextToValue(QStringView text);
// The same walk without validation (for texts the program formatted itself).
int HexTextToInt(QStringView text);
// "P12.05" -> 12 << 16 | 5 (decimal group and index); -1 for an empty text
// or a group of -1.
int ParseParamCode(QStringView text);

enum enLimitCode {
    LIMIT_IS_NUMBER = 0,   // the text does not begin with "P" or "p"
    LIMIT_IS_CODE = 1,     // *pCode = group << 16 | index
    LIMIT_MALFORMED = 2,   // names a code but not in the form below
};
// The one rule for a code named by a minimum or maximum text, used by the
// loader and wherever such a text is resolved later: blanks and tabs are
// ignored; "P" (or "p") is followed by one digit or two (tens then units,
// as GroupFromDigits reads them) and a ".", then the decimal index ("P01.10"
// is group 1, "P10.02" group 10, as the views show them). A group above 49
// or an index outside 0 to 99 names no code and is malformed.
enLimitCode ParseLimitCode(QStringView text, int *pCode);
