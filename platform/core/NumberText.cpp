/*
 * Offers two levels of strictness for reading numbers: a lenient scan that yields an int for
 * whatever text it gets, and whole-text parsers that write their output only on success.
 */
#include "NumberText.h"

#include <climits>
#include <cmath>

int DecimalToInt(const QString &text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && (text.at(i) == QLatin1Char(' ') || text.at(i) == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < n && (text.at(i) == QLatin1Char('-') || text.at(i) == QLatin1Char('+'))) {
        negative = text.at(i) == QLatin1Char('-');
        ++i;
    }
    long long value = 0;
    for (; i < n; ++i) {
        char16_t c = text.at(i).unicode();
        if (c < u'0' || c > u'9')
            break;
        // Past INT_MAX + 1 further digits are skipped, so value stays far below long long
        // overflow: "99999999999" stops at 9999999999 and is clamped.
        if (value <= static_cast<long long>(INT_MAX) + 1)
            value = value * 10 + (c - u'0');
    }
    // The sign comes before the clamp, so that "-2147483648" is not cut to -2147483647.
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

bool ParseInt(const QString &text, int &value)
{
    bool ok = false;
    // QString::toInt never uses the user's locale.
    int v = text.trimmed().toInt(&ok, 10);
    if (ok)
        value = v;
    return ok;
}

bool ParseDouble(const QString &text, double &value)
{
    bool ok = false;
    double v = text.trimmed().toDouble(&ok);
    if (ok && std::isfinite(v)) {
        value = v;
        return true;
    }
    return false;
}

QString FormatInt(long long value)
{
    return QString::number(value);
}

QString FormatDouble(double value, int decimals)
{
    return QString::number(value, 'f', decimals < 0 ? 0 : decimals);
}
