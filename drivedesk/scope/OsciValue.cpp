#include "OsciValue.h"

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

QString OsciValueText(const tagOsciChannel &c, int32_t v, bool fromFile)
{
    if (c.nConvKind < 0 || c.nConvKind > 6)
        return QString::number(v);
    const int decimals = OsciValueDecimals(c);
    if (c.nConvKind == 0) {
        const int32_t scale = std::abs(int32_t(c.nScale));
        if (scale <= 1)
            return QString::number(v);
        return QString::asprintf("%.*f", decimals, double(float(v) / float(scale)));
    }
    const float full = c.nFullScale == 0 ? 1.0f : float(c.nFullScale);
    const float value = OsciChannelFactor(c, fromFile) * float(v) / full;
    return QString::asprintf("%.*f", decimals, double(value));
}
