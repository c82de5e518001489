/*
 * Decides whether a typed value lies within the limits of a function code. CheckParamValue finds
 * the configuration and the record in it, and CheckCodeValue then judges the text by the record's
 * display type, testing the minimum before the maximum. A limit that names another code is not
 * compared here: it is only flagged, and the value can still be accepted.
 */
#include "CheckParamValue.h"

#include "ConfigTables.h"
#include "ParamCode.h"

namespace {

// Null for an index at or past the filled count, where reading codes would quietly yield the fresh
// record.
const tagFunCode *FindCode(const tagMachineTables *t, int group, int index)
{
    if (group < 0 || group >= FUNCODE_GROUP_COUNT || index < 0 || index >= t->groups[group].count)
        return nullptr;
    return &t->groups[group].codes[index];
}

const tagFunCode *FindVariable(const tagMachineTables *t, int nRegister)
{
    for (int i = 0; i < t->extra.count && i < FUNCODE_GROUP_SIZE; ++i)
        if (t->extra.codes[i].nComRegister == nRegister)
            return &t->extra.codes[i];
    return nullptr;
}

// Digits with at most one "." after the first digit and a "-" only in front
// (blanks around allowed); an empty text reads as 0.
bool IsDecimalText(const QString &value)
{
    const QString t = value.trimmed();
    qsizetype i = t.startsWith(u'-') ? 1 : 0;
    if (t.isEmpty())
        return true;
    // Refuses a lone "-" and a leading point: "-.5" fails here, while "5." passes.
    if (i >= t.size() || !t[i].isDigit())
        return false;
    bool point = false;
    for (; i < t.size(); ++i) {
        // A second point falls through to the digit test and is refused, as in "1.2.3".
        if (t[i] == u'.' && !point)
            point = true;
        else if (!t[i].isDigit())
            return false;
    }
    return true;
}

bool NamesCode(const QString &limit)
{
    return ParseLimitCode(limit, nullptr) != LIMIT_IS_NUMBER;
}

} // namespace

tagLimitValue CheckParamValue(int group, int index, const QString &value, const QString &model,
                              const QString &variant, int nRegister)
{
    tagLimitValue r;
    r.strValue = value;
    r.nGroup = group;
    r.nIndex = index;
    const tagMachineTables *t = FindMachineConfig(model, variant);
    if (!t)
        return r;

    const tagFunCode *code = nullptr;
    if (nRegister < 0) {
        code = FindCode(t, group, index);
    } else {
        r.nRegister = nRegister;
        code = group >= 0 && index >= 0 ? FindCode(t, group, index) : FindVariable(t, nRegister);
    }
    if (!code)
        return r;

    // Copied field by field, because checked carries -1 for group, index and register.
    const tagLimitValue checked = CheckCodeValue(*code, value);
    r.strMin = checked.strMin;
    r.strMax = checked.strMax;
    r.bAccepted = checked.bAccepted;
    r.bNotNumber = checked.bNotNumber;
    r.bCodeLimit = checked.bCodeLimit;
    return r;
}

tagLimitValue CheckCodeValue(const tagFunCode &code, const QString &value)
{
    tagLimitValue r;
    r.strValue = value;
    switch (code.nDisplayType) {
    case 0:
        r.bAccepted = true;
        return r;
    case 2: {
        const QString text = value.toUpper();
        // Set before parsing so that the early returns below report a text that is no number;
        // cleared once every digit has been read.
        r.bNotNumber = true;
        if (!text.startsWith(QLatin1String("0X")))
            return r;
        qsizetype i = 2;
        while (i < text.size() && text[i] == u' ')
            ++i;
        long long v = 0;
        for (; i < text.size(); ++i) {
            const int d = HexDigitValue(text[i].unicode());
            if (d < 0)
                return r;
            // Keeps a long text from overflowing: once v passes 32 bits, further digits are still
            // validated but no longer added. "0x1F" gives 1, then 1 * 16 + 15 = 31.
            if (v <= 0xFFFFFFFFLL)
                v = v * 16 + d;
        }
        r.bNotNumber = false;
        r.strMin = FieldText(code.szMin);
        // A value below the minimum returns before strMax is filled, so the caller then sees an
        // empty maximum.
        if (NamesCode(r.strMin))
            r.bCodeLimit = true;
        else if (v < TextToInt(r.strMin))
            return r;
        r.strMax = FieldText(code.szMax);
        if (NamesCode(r.strMax))
            r.bCodeLimit = true;
        else if (v > TextToInt(r.strMax))
            return r;
        r.bAccepted = true;
        return r;
    }
    // Compares the value as typed with the limit texts, so nScale plays no part: "50.5" against a
    // maximum of "50.00" is refused.
    default: {
        if (!IsDecimalText(value)) {
            r.bNotNumber = true;
            return r;
        }
        const double x = TextToReal(value);
        r.strMin = FieldText(code.szMin);
        if (NamesCode(r.strMin))
            r.bCodeLimit = true;
        else if (x < TextToReal(r.strMin))
            return r;
        r.strMax = FieldText(code.szMax);
        if (NamesCode(r.strMax))
            r.bCodeLimit = true;
        else if (x > TextToReal(r.strMax))
            return r;
        r.bAccepted = true;
        return r;
    }
    }
}
