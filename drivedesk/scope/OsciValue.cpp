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
        if (fromFile)
            return true;
        // A code outside the cache, a scale of 0 or a value the drive has
        // not reported yet gives no number.
        return c.pParamValue[0] && c.nParamScale[0] != 0 &&
               uint16_t(c.pParamValue[0]->load(std::memory_order_relaxed)) != 0xFFFF;
    default: return true;
    }
}

int OsciValueChars(const tagOsciChannel &c, int32_t v, bool fromFile, char *buffer, int size)
{
    if (!OsciValueDefined(c, fromFile))
        return 0;
    char *const end = buffer + size;
    std::to_chars_result r{};
    const int32_t scale = std::abs(int32_t(c.nScale));
    if (c.nConvKind < 0 || c.nConvKind > 6 || (c.nConvKind == 0 && scale <= 1)) {
        r = std::to_chars(buffer, end, v);
    } else {
        const int decimals = OsciValueDecimals(c);
        float value = 0.0f;
        if (c.nConvKind == 0) {
            value = float(v) / float(scale);
        } else {
            const float full = c.nFullScale == 0 ? 1.0f : float(c.nFullScale);
            value = OsciChannelFactor(c, fromFile) * float(v) / full;
        }
        r = std::to_chars(buffer, end, double(value), std::chars_format::fixed, decimals);
    }
    return r.ec == std::errc() ? int(r.ptr - buffer) : 0;
}

QString OsciValueText(const tagOsciChannel &c, int32_t v, bool fromFile)
{
    char buffer[OSCI_VALUE_CHARS];
    return QString::fromLatin1(buffer, OsciValueChars(c, v, fromFile, buffer, int(sizeof buffer)));
}
