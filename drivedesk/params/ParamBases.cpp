/*
 * Turns typed numbers into 16-bit words and derives from a code's limit texts which bits and
 * values are allowed.
 */
#include "ParamBases.h"

#include "ParamTexts.h"

#include "ConfigTables.h"
#include "ParamCode.h"

uint16_t LowWordOfDecimal(QStringView text)
{
    // Modulo 65536 at every step: the low bits of a number of any length.
    uint32_t v = 0;
    // With v at most 65535, v * 10 + 9 stays below 655360, so nothing overflows before the cut.
    for (QChar c : text)
        if (c >= u'0' && c <= u'9')
            v = (v * 10 + uint32_t(c.unicode() - u'0')) & 0xFFFFu;
    return uint16_t(v);
}

uint16_t LowWordOfHex(QStringView text)
{
    uint32_t v = 0;
    for (QChar c : text)
        if (const int d = HexDigitValue(c.unicode()); d >= 0)
            v = ((v << 4) | uint32_t(d)) & 0xFFFFu;
    return uint16_t(v);
}

uint16_t EditableBits(const tagFunCode &code)
{
    const int max = TextToInt(FieldText(code.szMax));
    if (IsReadOnly(code) || max <= 0)
        return 0;
    uint32_t mask = 0;
    // A maximum of 1000 has its highest set bit at 9, so bits 0 to 9 are set and the mask is 1023.
    for (int k = 0; k < 16; ++k)
        if ((max >> k) != 0)
            mask |= 1u << k;
    return uint16_t(mask);
}

bool WithinCodeLimits(const tagFunCode &code, uint16_t value)
{
    const int min = TextToInt(FieldText(code.szMin));
    const int max = TextToInt(FieldText(code.szMax));
    return int(value) >= min && int(value) <= max;
}
