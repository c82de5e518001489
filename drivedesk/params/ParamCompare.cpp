/*
 * Decides whether a code's value counts as changed from its default. CodeDiffersFromDefault picks
 * a comparison by display type, and the comparisons take their numbers from LeadingNumber, which
 * yields nothing for a text without one. Each rounds to whole numbers before comparing, so the
 * inexact binary form of a decimal fraction does not count as a difference. The functions share no
 * state and work from their arguments alone.
 */
#include "ParamCompare.h"

#include "ConfigTables.h"
#include "ParamCode.h"


#include <cmath>
#include <cstdlib>
#include <optional>

namespace {

bool IsHexText(const QString &text)
{
    const QString t = text.trimmed();
    return t.startsWith(QLatin1String("0x")) || t.startsWith(QLatin1String("0X"));
}

// The leading number of a text; nothing when it has none.
std::optional<double> LeadingNumber(const QString &text)
{
    const QString t = text.trimmed();
    if (IsHexText(t)) {
        const int v = HexTextToValue(t);
        return v < 0 ? std::nullopt : std::optional<double>(v);
    }
    // Steps over a sign and a point only to look for a digit: "-.5" passes, while "-" and "abc"
    // give nothing. TextToReal then gets the whole text, sign included.
    qsizetype i = (t.startsWith(u'-') || t.startsWith(u'+')) ? 1 : 0;
    if (i < t.size() && t[i] == u'.')
        ++i;
    if (i >= t.size() || !t[i].isDigit())
        return std::nullopt;
    return TextToReal(t);
}

int Decimals(int scale)
{
    // Counts the powers of ten by size alone: -100 goes 100, 10, 1 and gives 2, while 0 and 1 give
    // 0.
    int s = std::abs(scale), n = 0;
    while (s > 1) {
        s /= 10;
        ++n;
    }
    return n;
}

bool OptionsDiffer(const tagFunCode &code, const QString &value, const QString &def)
{
    // A text that begins with no number counts as 0.
    const double v = LeadingNumber(CompareValueText(code, value)).value_or(0);
    const double d = LeadingNumber(def).value_or(0);
    return std::llround(v) != std::llround(d);
}

bool ScaledDiffer(const tagFunCode &code, const QString &value, const QString &def)
{
    const std::optional<double> v = LeadingNumber(value), d = LeadingNumber(def);
    if (!v || !d)
        return value != def;
    // At the scale's decimals: 1.5 and 1.50 are the same value at scale 100.
    const double unit = std::pow(10.0, Decimals(code.nScale));
    // At scale 100, 1.504 and 1.50 both give 150 and are equal; 1.506 gives 151 and differs.
    return std::llround(*v * unit) != std::llround(*d * unit);
}

bool HexDiffer(const QString &value, const QString &def)
{
    const std::optional<double> v = LeadingNumber(value), d = LeadingNumber(def);
    if (!v || !d)
        return value.compare(def, Qt::CaseInsensitive) != 0;
    // Register words: a negative default stands for its 16-bit pattern.
    return (std::llround(*v) & 0xFFFF) != (std::llround(*d) & 0xFFFF);
}

} // namespace

QString CompareValueText(const tagFunCode &code, const QString &value)
{
    if (code.nDisplayType != 0)
        return value;
    qsizetype cut = value.indexOf(u':');
    if (cut < 0)
        cut = value.indexOf(QChar(0xFF1A));
    return cut < 0 ? value : value.left(cut);
}

bool CodeDiffersFromDefault(const tagFunCode &code, const QString &value, const QString &def,
                            const QString &typeDependent)
{
    // Tested before the display type, so such a default never differs, whatever kind of code it
    // belongs to.
    if (def == typeDependent)
        return false;
    switch (code.nDisplayType) {
    case 0: return OptionsDiffer(code, value, def);
    case 1: return ScaledDiffer(code, value, def);
    case 2: return HexDiffer(value, def);
    default: return false;
    }
}
