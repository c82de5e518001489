// The number work of the multi-base value dialog without a window: the
// texts of its two edits read back as a 16-bit word, the bits a code lets
// the user set, and the code's limits on OK.
#pragma once

#include <QStringView>

#include <cstdint>

struct tagFunCode;

// The low 16 bits of the decimal number the text's digits make (other
// characters are passed over): "70000" gives 4464. An empty text gives 0.
uint16_t LowWordOfDecimal(QStringView text);
// The same for hexadecimal digits, "0"-"9" and "A"-"F" in either case.
uint16_t LowWordOfHex(QStringView text);
// Bit k of the result is set when the user may change bit k: a writable
// code, and k at or below the highest set bit of its maximum (read as a
// decimal integer). A read-only code, or a maximum of 0 or less, gives 0.
uint16_t EditableBits(const tagFunCode &code);
// The value lies within the minimum and maximum texts read as decimal integers.
bool WithinCodeLimits(const tagFunCode &code, uint16_t value);
