/*
 * Checks printf-style formatting with typed arguments, and the conversion between numbers and
 * text. A format whose conversions do not match its arguments in number and type comes back as it
 * is, so a faulty text from outside is shown rather than run. Numbers use a decimal point whatever
 * locale is set. The parsers come in two kinds: DecimalToInt takes what it can from the start of a
 * text, while ParseInt and ParseDouble accept the whole text or report failure.
 */
#include "NumberText.h"
#include "TextFormat.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <clocale>

namespace {

TEST(TextFormatTest, ConversionsThatFitAreFormatted)
{
    EXPECT_EQ(FormatText("%d items", 5), "5 items");
    EXPECT_EQ(FormatText("%s has %d codes", QStringLiteral("P01"), 3), "P01 has 3 codes");
    EXPECT_EQ(FormatText("%ls:%S", QStringLiteral("a"), "b"), "a:b");
    EXPECT_EQ(FormatText("100%%"), "100%");
    EXPECT_EQ(FormatText("%05d|%-4d|%4d", 42, 7, -3), "00042|7   |  -3");
    EXPECT_EQ(FormatText("%x %X %o", 255, 255u, 8), "ff FF 10");
    // A negative int is shown as its 32-bit pattern, so -1 gives eight times F and not a longer
    // number.
    EXPECT_EQ(FormatText("%X", -1), "FFFFFFFF");
    EXPECT_EQ(FormatText("%u", 4000000000u), "4000000000");
    EXPECT_EQ(FormatText("%ld/%lld", 7L, 8LL), "7/8");
    EXPECT_EQ(FormatText("%.2f", 3.14159), "3.14");
    EXPECT_EQ(FormatText("%6.1f|", 2.5), "   2.5|");
    EXPECT_EQ(FormatText("%.2e", 12345.0), "1.23e+04");
    EXPECT_EQ(FormatText("%g", 0.5), "0.5");
    EXPECT_EQ(FormatText("%5s|%-5s|%.2s", "ab", "cd", "xyz"), "   ab|cd   |xy");
    // An int is taken as a character code here, and 75 is K.
    EXPECT_EQ(FormatText("%c%c", 'O', 75), "OK");
    EXPECT_EQ(FormatText(QString::fromUtf8("电机 %s 号"), QString::fromUtf8("三")), QString::fromUtf8("电机 三 号"));
}

TEST(TextFormatTest, TextThatDoesNotFitComesBackLiterally)
{
    struct Case {
        const char *format;
        bool fits;
    };
    // Each with the arguments (int 1, text "a").
    const Case cases[] = {
        {"%d %s", true},
        {"%s %d", false},     // swapped types
        {"%d", false},        // too few conversions
        {"%d %s %d", false},  // too many
        {"%f %s", false},     // an int is no double
        {"%n %s", false},     // writes memory in C
        {"%*d %s", false},    // width from an argument
        {"%1$d %s", false},   // positional
        {"%d %s %", false},   // lone percent at the end
        {"%d %s 50% off", false}, // "% o" is a conversion without argument
        {"%q %s", false},     // unknown letter after a length
        {"%9999d %s", false}, // absurd width
        {"%p %s", false},     // pointers are no text
    };
    for (const Case &c : cases) {
        const QString format = QString::fromLatin1(c.format);
        // FormatFits and FormatText must agree: whatever the first refuses, the second returns
        // unchanged, without formatting the part that would have matched.
        EXPECT_EQ(FormatFits(format, {1, "a"}), c.fits) << c.format;
        if (!c.fits) {
            EXPECT_EQ(FormatText(format, 1, "a"), format) << c.format;
        }
    }
    EXPECT_EQ(FormatText(QStringLiteral("%s"), 5), "%s");
    EXPECT_EQ(FormatText(QStringLiteral("plain"), 5), "plain");
}

TEST(TextFormatTest, NumbersIgnoreTheUserLocale)
{
    // A null locale just asks for the current one. The answer may be overwritten by the next
    // setlocale call, so it is copied into a string first.
    const char *old = std::setlocale(LC_ALL, nullptr);
    std::string saved = old ? old : "C";
    std::setlocale(LC_ALL, "de_DE.UTF-8"); // may be missing; QLocale below still counts
    // German writes a decimal comma and groups with points, so 1.5 would become "1,5" and
    // "1.000,5" would be a valid number if the locale had a say.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));

    EXPECT_EQ(FormatText("%.1f", 1.5), "1.5");
    EXPECT_EQ(FormatDouble(1234.5, 2), "1234.50");
    EXPECT_EQ(FormatInt(-1234567), "-1234567");
    double d = 0;
    EXPECT_TRUE(ParseDouble("1.25", d));
    EXPECT_DOUBLE_EQ(d, 1.25);
    EXPECT_FALSE(ParseDouble("1,25", d));
    EXPECT_FALSE(ParseDouble("1.000,5", d));

    // Both locales belong to the whole process, so they are set back for the tests that run
    // afterwards.
    QLocale::setDefault(QLocale::c());
    std::setlocale(LC_ALL, saved.c_str());
}

TEST(NumberTextTest, DecimalToIntTakesLeadingDigits)
{
    // Values outside the int range stop at its ends. The lowest int is written as a difference
    // because 2147483648 does not fit an int before the minus is applied. In " - 5" a blank parts
    // the sign from the digit, so no number is found.
    const struct {
        const char *text;
        int value;
    } cases[] = {
        {"123", 123}, {"  42", 42}, {"-17", -17}, {"+8", 8}, {"12abc", 12}, {"abc", 0}, {"", 0},
        {"1000ms", 1000}, {"2147483648", 2147483647}, {"-2147483649", -2147483647 - 1}, {" - 5", 0},
    };
    for (const auto &c : cases)
        EXPECT_EQ(DecimalToInt(QString::fromLatin1(c.text)), c.value) << c.text;
}

TEST(NumberTextTest, ParseIntTakesWholeNumbersOnly)
{
    int v = 99;
    EXPECT_TRUE(ParseInt(" 30 ", v));
    EXPECT_EQ(v, 30);
    EXPECT_FALSE(ParseInt("30s", v));
    EXPECT_FALSE(ParseInt("", v));
    EXPECT_FALSE(ParseInt("1.5", v));
    // Three failed calls have left the 30 in place, so a caller can keep a default in the
    // variable.
    EXPECT_EQ(v, 30);
    double d = 0;
    // The C library would read both words as numbers, but a caller here can rely on a finite
    // value.
    EXPECT_FALSE(ParseDouble("inf", d));
    EXPECT_FALSE(ParseDouble("nan", d));
}

} // namespace
