/*
 * Turns a raw sample into text in two stages. OsciValueFormatOf settles from the channel whether a
 * value exists and which divisor, factor and decimals apply, and OsciFormatValue then uses that
 * for any number of samples. OsciValueChars and OsciValueText run both stages for a single sample.
 * For live kinds 2, 4, 5 and 6 the factor comes from a parameter value that can change, so a
 * stored format keeps the value it found.
 */
#include "OsciValue.h"

#include <charconv>
#include <cstdlib>

namespace {

int DigitsOf(int32_t v)
{
    return int(QByteArray::number(v).size());
}

} // namespace

float OsciChannelFactor(const tagOsciChannel &c, bool fromFile)
{
    switch (c.nConvKind) {
    case 0: return 0.0f;
    case 1:
    case 3: return c.fFactor;
    case 2:
    case 4:
    case 5:
    case 6: {
        if (fromFile || !c.pParamValue[0])
            return c.fFactor;
        // Only the low 16 bits count, read as unsigned. For kind 5 a value of 500 becomes 2500,
        // and with scale 10 the factor is 250 before the multiplier.
        float p = float(uint16_t(c.pParamValue[0]->load(std::memory_order_relaxed)));
        if (c.nConvKind == 5)
            p += 2000.0f;
        // A parameter without a scale counts as scale 1.
        const int32_t scale = c.nParamScale[0] == 0 ? 1 : std::abs(c.nParamScale[0]);
        float factor = p / float(scale);
        if (c.bParamFactor[0])
            factor *= c.fParamFactor[0];
        return factor;
    }
    default: return c.fFactor;
    }
}

int OsciValueDecimals(const tagOsciChannel &c)
{
    if (c.nConvKind == 0) {
        const int32_t scale = c.nScale;
        // DigitsOf counts the minus sign as a character, so it is taken off again: 100 and -100
        // both give 2 decimals.
        const int d = DigitsOf(scale) - 1 - (scale < 0 ? 1 : 0);
        return d < 0 ? 0 : d;
    }
    const int d = DigitsOf(c.nNominal) - 1;
    return d < 0 ? 0 : d;
}

bool OsciValueDefined(const tagOsciChannel &c, bool fromFile)
{
    switch (c.nConvKind) {
    case 0: return std::abs(int(c.nScale)) != 0;
    case 1:
    case 3: return c.nFullScale != 0;
    case 2:
    case 4:
    case 5:
    case 6:
        if (c.nFullScale == 0)
            return false;
        // File data converts with the stored fFactor, so the state of the live parameter does not
        // matter.
        if (fromFile)
            return true;
        // A code outside the cache, a scale of 0 or a value the drive has
        // not reported yet gives no number.
        return c.pParamValue[0] && c.nParamScale[0] != 0 &&
               uint16_t(c.pParamValue[0]->load(std::memory_order_relaxed)) != 0xFFFF;
    default: return true;
    }
}

tagOsciValueFormat OsciValueFormatOf(const tagOsciChannel &c, bool fromFile)
{
    tagOsciValueFormat f;
    if (!OsciValueDefined(c, fromFile))
        return f;
    const int32_t scale = std::abs(int32_t(c.nScale));
    // A scale of 0 was turned away above, so for kind 0 this catches a scale of 1 or -1, where the
    // raw value is already the result.
    if (c.nConvKind < 0 || c.nConvKind > 6 || (c.nConvKind == 0 && scale <= 1)) {
        f.mode = tagOsciValueFormat::INTEGER;
        return f;
    }
    f.decimals = OsciValueDecimals(c);
    if (c.nConvKind == 0) {
        f.mode = tagOsciValueFormat::SCALE;
        f.scale = scale;
        // Scale 1000 has 3 decimals and the power reaches 1000, so the exact path applies. Scale
        // 4096 also has 3 decimals, but the power stops at 1000 and the value goes through float
        // division.
        int64_t power = 1;
        for (int d = 0; d < f.decimals && power <= scale; ++d)
            power *= 10;
        f.decimalScale = power == scale;
        return f;
    }
    f.mode = tagOsciValueFormat::FACTOR;
    f.factor = OsciChannelFactor(c, fromFile);
    f.full = c.nFullScale == 0 ? 1.0f : float(c.nFullScale);
    return f;
}

namespace {

// v / 10^decimals written out exactly. The float quotient the general path
// rounds lies within half a unit of the last decimal of this for |v| < 2^23,
// so both give the same text.
char *DecimalChars(int32_t v, int decimals, int32_t power, char *p, char *end)
{
    // Negating as unsigned gives the magnitude of even the smallest int32_t without signed
    // overflow.
    const uint32_t a = v < 0 ? 0u - uint32_t(v) : uint32_t(v);
    if (v < 0)
        *p++ = '-';
    p = std::to_chars(p, end, a / uint32_t(power)).ptr;
    *p++ = '.';
    // Filling from the last digit backwards keeps the zeros after the point: -1205 with power 100
    // leaves a rest of 5 and gives "-12.05".
    uint32_t rest = a % uint32_t(power);
    for (int d = decimals - 1; d >= 0; --d) {
        p[d] = char('0' + rest % 10);
        rest /= 10;
    }
    return p + decimals;
}

} // namespace

int OsciFormatValue(const tagOsciValueFormat &f, int32_t v, char *buffer, int size)
{
    char *const end = buffer + size;
    std::to_chars_result r{};
    switch (f.mode) {
    case tagOsciValueFormat::UNDEFINED: return 0;
    case tagOsciValueFormat::INTEGER: r = std::to_chars(buffer, end, v); break;
    case tagOsciValueFormat::SCALE:
        // DecimalChars writes its digits without checking the end, so the room is checked here.
        // The longest text is 12 characters: sign, zero, point and nine decimals at scale 10^9.
        if (f.decimalScale && v > -(1 << 23) && v < (1 << 23) && size >= 16)
            return int(DecimalChars(v, f.decimals, f.scale, buffer, end) - buffer);
        r = std::to_chars(buffer, end, double(float(v) / float(f.scale)), std::chars_format::fixed, f.decimals);
        break;
    case tagOsciValueFormat::FACTOR:
        // Factor 10, raw 4096, full scale 8192 and nominal 100 give "5.00". The arithmetic stays
        // in float and is widened only for printing; computing in double could change the last
        // digit.
        r = std::to_chars(buffer, end, double(f.factor * float(v) / f.full), std::chars_format::fixed, f.decimals);
        break;
    }
    // A text that does not fit gives length 0, the same as an undefined value. No terminating zero
    // is written, so callers must use the length.
    return r.ec == std::errc() ? int(r.ptr - buffer) : 0;
}

int OsciValueChars(const tagOsciChannel &c, int32_t v, bool fromFile, char *buffer, int size)
{
    return OsciFormatValue(OsciValueFormatOf(c, fromFile), v, buffer, size);
}

QString OsciValueText(const tagOsciChannel &c, int32_t v, bool fromFile)
{
    char buffer[OSCI_VALUE_CHARS];
    return QString::fromLatin1(buffer, OsciValueChars(c, v, fromFile, buffer, int(sizeof buffer)));
}
