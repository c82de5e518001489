/*
 * Turns short texts into integers, reals and packed codes, mostly by scanning from the left and
 * stopping at the first character that does not fit. LeadingInt is the decimal scanner behind both
 * TextToInt forms, and HelpContextOfCodeText, ParseParamCode and ParseLimitCode build on it, so a
 * change to its blanks, sign or saturation reaches them too. ParseParamCode reads what it can,
 * while ParseLimitCode checks form and ranges and reports the outcome separately from the code.
 * Nothing here keeps state between calls.
 */
#include "ParamCode.h"

#include "PackedCodes.h"

#include <charconv>
#include <climits>
#include <cmath>
#include <string>
#include <string_view>
#include <type_traits>

// Only these six characters are skipped; another space, such as a no-break space, ends the scan,
// and a number after it reads as 0.
static bool IsBlank(char16_t c)
{
    return c == u' ' || c == u'\t' || c == u'\n' || c == u'\r' || c == u'\v' || c == u'\f';
}

static bool IsBlank(QChar c)
{
    return IsBlank(c.unicode());
}

// Blanks, sign and digits are ASCII, so UTF-16 and UTF-8 texts read alike.
template <typename Text>
static int LeadingInt(const Text &text)
{
    using Unit = std::make_unsigned_t<typename Text::value_type>;
    // The cast through the unsigned unit keeps a UTF-8 byte of 0x80 or more from being
    // sign-extended when it is widened.
    auto at = [&](size_t k) { return static_cast<char16_t>(static_cast<Unit>(text[k])); };
    size_t i = 0;
    const size_t n = static_cast<size_t>(text.size());
    while (i < n && IsBlank(at(i)))
        ++i;
    bool negative = false;
    if (i < n && (at(i) == u'-' || at(i) == u'+')) {
        negative = at(i) == u'-';
        ++i;
    }
    long long v = 0;
    while (i < n && at(i) >= u'0' && at(i) <= u'9') {
        v = v * 10 + (at(i) - u'0');
        // Capping at each digit keeps v from overflowing however long the text is. The cap is
        // INT_MAX + 1 so that "-2147483648" still comes out exactly; a positive value is lowered
        // to INT_MAX after the sign is applied.
        if (v > static_cast<long long>(INT_MAX) + 1)
            v = static_cast<long long>(INT_MAX) + 1;
        ++i;
    }
    if (negative)
        v = -v;
    if (v > INT_MAX)
        v = INT_MAX;
    return static_cast<int>(v);
}

int TextToInt(QStringView text)
{
    return LeadingInt(std::u16string_view(text.utf16(), static_cast<size_t>(text.size())));
}

int TextToInt(std::string_view text)
{
    return LeadingInt(text);
}

int HelpContextOfCodeText(QStringView text)
{
    if (text.isEmpty())
        return 60000;
    // Characters 1 and 2 of the text: "P12.05" gives "12" and so 10012, "P1.05" gives "1." and so
    // 10001. The digit test below keeps TextToInt from accepting a blank or a sign here.
    const QStringView pair = text.left(3).mid(1);
    if (pair.isEmpty() || pair[0] < u'0' || pair[0] > u'9')
        return 10000;
    return 10000 + TextToInt(pair);
}

double TextToReal(QStringView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && IsBlank(text[i]))
        ++i;
    std::string s;
    if (i < n && (text[i] == u'-' || text[i] == u'+')) {
        if (text[i] == u'-')
            s += '-';
        ++i;
    }
    bool digits = false;
    while (i < n && text[i] >= u'0' && text[i] <= u'9') {
        s += static_cast<char>(text[i].unicode());
        digits = true;
        ++i;
    }
    if (i < n && text[i] == u'.') {
        s += '.';
        ++i;
        while (i < n && text[i] >= u'0' && text[i] <= u'9') {
            s += static_cast<char>(text[i].unicode());
            digits = true;
            ++i;
        }
    }
    // Covers texts such as "-" or "."; past this point s is not empty, which the s[0] test at the
    // end relies on.
    if (!digits)
        return 0.0;
    // The exponent is collected apart and joined only if it has digits, so "5e+" reads as 5.
    if (i < n && (text[i] == u'e' || text[i] == u'E')) {
        std::string e = "e";
        qsizetype j = i + 1;
        if (j < n && (text[j] == u'-' || text[j] == u'+'))
            e += static_cast<char>(text[j++].unicode());
        bool expDigits = false;
        while (j < n && text[j] >= u'0' && text[j] <= u'9') {
            e += static_cast<char>(text[j++].unicode());
            expDigits = true;
        }
        if (expDigits)
            s += e;
    }
    double v = 0.0;
    const char *first = s.data();
    // The magnitude is parsed without its sign, so the clamp to 1.0e300 serves both signs and the
    // minus is put back last.
    if (*first == '-')
        ++first;
    const auto r = std::from_chars(first, s.data() + s.size(), v);
    if (r.ec == std::errc::result_out_of_range)
        v = HUGE_VAL; // clamped below
    if (!std::isfinite(v))
        v = 1.0e300;
    return s[0] == '-' ? -v : v;
}

int HexDigitValue(char16_t ch)
{
    if (ch >= u'0' && ch <= u'9')
        return ch - u'0';
    if (ch >= u'a' && ch <= u'f')
        return ch - u'a' + 10;
    if (ch >= u'A' && ch <= u'F')
        return ch - u'A' + 10;
    return -1;
}

int GroupFromDigits(char16_t tens, char16_t units)
{
    const int t = HexDigitValue(tens), u = HexDigitValue(units);
    // Hexadecimal digits with decimal weights: "1" and "A" give 1 * 10 + 10 = 20.
    return t < 0 || u < 0 ? -1 : t * 10 + u;
}

int CountChar(QStringView text, char16_t ch)
{
    if (text.isEmpty())
        return -1;
    return static_cast<int>(text.count(QChar(ch)));
}

int HexTextToValue(QStringView text)
{
    unsigned v = 0;
    unsigned weight = 1;
    // Walks from the last digit back to index 2: "0x1F" gives 15 + 1 * 16 = 31. Beyond eight
    // digits the weight has shifted out to 0, so further digits are still checked but add nothing.
    for (qsizetype i = text.size() - 1; i >= 2; --i) {
        const int d = HexDigitValue(text[i].unicode());
        if (d < 0)
            return -1;
        v += static_cast<unsigned>(d) * weight;
        weight <<= 4;
    }
    return static_cast<int>(v);
}

int HexTextToInt(QStringView text)
{
    unsigned v = 0;
    unsigned weight = 1;
    for (qsizetype i = text.size() - 1; i >= 2; --i) {
        const unsigned c = text[i].unicode();
        unsigned d;
        // 'A' is 65 - 55 = 10 and 'a' is 97 - 87 = 10. Other characters are not detected, so the
        // caller must pass hexadecimal digits only.
        if (c >= u'0' && c <= u'9')
            d = c - u'0';
        else if (c <= 96)
            d = c - 55;
        else
            d = c - 87;
        v += d * weight;
        weight <<= 4;
    }
    return static_cast<int>(v);
}

int ParseParamCode(QStringView text)
{
    if (text.isEmpty())
        return -1;
    // Without a "." both parts stay empty and the result is 0, not -1.
    const qsizetype dot = text.indexOf(u'.');
    QStringView groupText = dot >= 0 ? text.left(dot) : QStringView();
    const QStringView indexText = dot >= 0 ? text.mid(dot + 1) : QStringView();
    const qsizetype p = groupText.indexOf(u'P');
    if (p >= 0)
        groupText = groupText.mid(p + 1);
    const int group = TextToInt(groupText);
    if (group == -1)
        return -1;
    // "P12.05" gives 12 * 65536 + 5 = 786437. The arithmetic is unsigned because shifting a large
    // group as an int could overflow.
    return static_cast<int>((static_cast<unsigned>(group) << 16) + static_cast<unsigned>(TextToInt(indexText)));
}

enLimitCode ParseLimitCode(QStringView text, int *pCode)
{
    // Most limits are numbers, told by their first character that is no blank.
    for (const QChar c : text) {
        if (c == u' ' || c == u'\t')
            continue;
        if (c != u'P' && c != u'p')
            return LIMIT_IS_NUMBER;
        break;
    }
    // Dropping blanks first lets the fixed offsets below work: "P 1 2 . 05" is read as "P12.05".
    QString s;
    s.reserve(text.size());
    for (QChar c : text)
        if (c != u' ' && c != u'\t')
            s += c;
    if (s.isEmpty() || (s[0] != u'P' && s[0] != u'p'))
        return LIMIT_IS_NUMBER;
    qsizetype pos = s.indexOf(u'P');
    if (pos < 0)
        pos = s.indexOf(u'p');
    // Reading past the end gives 0, which is neither digit nor ".", so a cut-off text such as "P1"
    // ends as malformed.
    auto at = [&](qsizetype i) -> char16_t { return i < s.size() ? s[i].unicode() : u'\0'; };
    int group;
    qsizetype dot;
    // The place of the "." tells one group digit from two: "P1.10" has it at offset 2, "P10.02" at
    // offset 3.
    if (at(pos + 2) == u'.') {
        group = HexDigitValue(at(pos + 1));
        dot = pos + 2;
    } else {
        group = GroupFromDigits(at(pos + 1), at(pos + 2));
        dot = pos + 3;
        if (at(dot) != u'.')
            return LIMIT_MALFORMED;
    }
    if (group < 0)
        return LIMIT_MALFORMED;
    // An index without digits reads as 0, so "P12." names index 0 of group 12.
    const int index = TextToInt(QStringView(s).mid(dot + 1));
    if (group > 49 || index < 0 || index > 99)
        return LIMIT_MALFORMED;
    // *pCode is written only on success, so a caller's preset value survives the other two
    // results; null just asks for the kind.
    if (pCode)
        *pCode = CodeWord(group, index);
    return LIMIT_IS_CODE;
}
