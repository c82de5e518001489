/*
 * Reads and checks the texts of the value entry fields. The validator picks one of the readers by
 * its mode and accepts what that reader can read, so field and dialog follow the same rules.
 */
#include "CValueEntryValidator.h"

#include "ParamCode.h"

bool InEntryLimits(double value, double min, double max)
{
    constexpr double kTolerance = 0.00001;
    // With limits 0 and 50 the value 50.000005 passes and 50.00002 does not.
    return !(value < min - kTolerance || value > max + kTolerance);
}

std::optional<int> ReadDecimalWord(QStringView text)
{
    if (text.isEmpty() || text.size() > 5)
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    // Five digits reach 99999, which fits an int, so checking the range at the end is enough:
    // 65535 passes, 65536 does not.
    if (value > 0xFFFF)
        return std::nullopt;
    return value;
}

std::optional<int> ReadHexWord(QStringView text)
{
    if (text.isEmpty() || text.size() > 4)
        return std::nullopt;
    int value = 0;
    for (QChar c : text) {
        const int d = HexDigitValue(c.unicode());
        if (d < 0)
            return std::nullopt;
        // "1AF" gives 1, then 26, then 431. Four digits cannot exceed 0xFFFF, so no range check
        // follows.
        value = value * 16 + d;
    }
    return value;
}

QString HexWordText(int value)
{
    return QString::number(value & 0xFFFF, 16).toUpper();
}

std::optional<double> ReadEntryNumber(QStringView text)
{
    qsizetype i = 0;
    if (i < text.size() && text[i] == u'-')
        ++i;
    const qsizetype digitsFrom = i;
    // QChar::isDigit also accepts digits of other scripts; the limit of 128 keeps to 0 to 9.
    while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
        ++i;
    if (i == digitsFrom)
        return std::nullopt;
    if (i < text.size() && text[i] == u'.') {
        ++i;
        while (i < text.size() && text[i].isDigit() && text[i].unicode() < 128)
            ++i;
    }
    if (i != text.size())
        return std::nullopt;
    return TextToReal(text);
}

CValueEntryValidator::CValueEntryValidator(enMode mode, QObject *parent) : QValidator(parent), m_eMode(mode) {}

QValidator::State CValueEntryValidator::validate(QString &input, int &) const
{
    // Typing passes through every beginning of a number, so an empty field and a lone "-" must not
    // be Invalid, or "-5" could never be typed. "12." is already accepted by ReadEntryNumber.
    if (input.isEmpty())
        return Intermediate;
    switch (m_eMode) {
    case DecimalNumber:
        if (input == QLatin1String("-"))
            return Intermediate;
        return ReadEntryNumber(input) ? Acceptable : Invalid;
    case DecimalWord:
        return ReadDecimalWord(input) ? Acceptable : Invalid;
    case HexWord:
        input = input.toUpper();
        return ReadHexWord(input) ? Acceptable : Invalid;
    }
    return Invalid;
}
