#include "ValueText.h"

#include "ConfigTables.h"
#include "ParamCode.h"

#include "SharedMessages.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

int ParseIndexPrefix(QStringView text)
{
    if (text.isEmpty())
        return -1;
    long long value = 0;
    for (qsizetype k = 0; k < text.size(); ++k) {
        const char16_t c = text[k].unicode();
        if (c == u':' || c == u'\uFF1A')
            return k == 0 ? -1 : int(value);
        if (c < u'0' || c > u'9')
            return -1;
        value = std::min<long long>(value * 10 + (c - u'0'), 0x7FFFFFFFLL);
    }
    return -1;
}

int ScaleValue(double value, int scale)
{
    const double s = std::abs(double(scale == 0 ? 1 : scale));
    // The product of a decimal text and a power of ten is off by a few
    // units in the last place (0.29 * 100 = 28.999999999999996, 1.005 * 100
    // = 100.49999999999999): round to the nearest integer, halves away from
    // zero, with the half judged with that error allowed for.
    const double p = value * s;
    const double t = std::trunc(p);
    double v = std::abs(p - t) >= 0.5 - 1e-9 * std::max(1.0, std::abs(p)) ? t + (p < 0 ? -1 : 1) : t;
    if (!std::isfinite(v))
        v = value < 0 ? -2147483648.0 : 2147483647.0;
    return int(std::clamp(v, -2147483648.0, 2147483647.0));
}

int ScaleValueText(QStringView text, int scale)
{
    return ScaleValue(TextToReal(text), scale);
}

bool FitsRegisterWord(int scaled, int scale)
{
    return scale < 0 ? scaled >= -32768 && scaled <= 32767 : scaled >= 0 && scaled <= 65535;
}

int ScaleDecimals(int scale)
{
    int s = std::abs(scale), d = 0;
    while (s > 1) {
        s /= 10;
        ++d;
    }
    return d;
}

QString CodeOptionText(const tagFunCode &code, int value)
{
    const uint16_t wanted = static_cast<uint16_t>(value < 0 ? 0 : value);
    int n = 0;
    for (const tagFunCodeOption *o = code.pOptions; o && n < code.nOptionCount; o = o->pNext, ++n) {
        if (static_cast<uint16_t>(o->nValue) == wanted)
            return FieldText(o->szText);
    }
    return g_UnknownText;
}
