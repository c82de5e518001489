/*
 * Formats texts by printf-like formats that are parsed and matched against their arguments first,
 * so that a format that does not fit never reaches the C-style formatter. ParseFormat cuts the
 * format into specs, Check pairs them in order with the arguments, and only then does
 * FormatTextList copy the literal stretches and let Convert fill the gaps. Text and character
 * conversions are built here; numbers go through QString::asprintf with a conversion put together
 * again from the spec.
 */
#include "TextFormat.h"

#include <cstdint>
#include <vector>

namespace {

// One conversion of a format: its text from "%" to the conversion letter.
struct Spec {
    qsizetype begin = 0;
    qsizetype end = 0; // behind the conversion letter
    QString flags;     // flags, width and precision as written
    // -1 means that no precision was written; a bare "." means 0, which for a text leaves nothing.
    int precision = -1;
    QChar conversion;
};

bool IsFlag(QChar c)
{
    return c == u'-' || c == u'+' || c == u' ' || c == u'#' || c == u'0';
}

// Splits the format into its conversions; false on anything we do not
// format ("*" widths, positional arguments, %n, unknown letters, a lone "%").
bool ParseFormat(const QString &format, std::vector<Spec> &specs)
{
    const qsizetype n = format.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (format.at(i) != u'%')
            continue;
        Spec spec;
        spec.begin = i;
        qsizetype j = i + 1;
        // Kept as a spec that takes no argument, so that the output can turn the pair into one
        // "%".
        if (j < n && format.at(j) == u'%') {
            spec.end = j + 1;
            spec.conversion = u'%';
            specs.push_back(spec);
            i = j;
            continue;
        }
        while (j < n && IsFlag(format.at(j)))
            spec.flags += format.at(j++);
        int digits = 0;
        // isDigit also accepts digits of other scripts; the range test leaves only 0 to 9.
        while (j < n && format.at(j).isDigit() && format.at(j).unicode() < 128) {
            spec.flags += format.at(j++);
            if (++digits > 3)
                return false; // widths of 1000 and more are no display text
        }
        if (j < n && format.at(j) == u'.') {
            spec.flags += format.at(j++);
            spec.precision = 0;
            digits = 0;
            while (j < n && format.at(j).isDigit() && format.at(j).unicode() < 128) {
                spec.precision = spec.precision * 10 + (format.at(j).unicode() - u'0');
                spec.flags += format.at(j++);
                if (++digits > 3)
                    return false;
            }
        }
        // Length modifiers say nothing here: the argument carries its type.
        while (j < n && (format.at(j) == u'l' || format.at(j) == u'h' || format.at(j) == u'I' ||
                         format.at(j) == u'L' || format.at(j) == u'z' || format.at(j) == u'j' ||
                         format.at(j) == u't' || format.at(j) == u'q' || format.at(j) == u'w'))
            ++j;
        if (j >= n)
            return false;
        QChar c = format.at(j);
        if (!QStringView(u"diuxXocfFeEgGsS").contains(c))
            return false;
        // The modifiers stayed out of flags because Convert adds its own. "%-08.3lf" ends up as
        // flags "-08.3", precision 3 and conversion f.
        spec.conversion = c == u'S' ? QChar(u's') : c;
        spec.end = j + 1;
        specs.push_back(spec);
        i = j;
    }
    return true;
}

// A variadic formatter relies on the letter for the type it reads, so an integer for "%f" is
// refused, not converted. Either signedness passes here; Convert deals with it.
bool Fits(const Spec &spec, const CFormatArg &arg)
{
    using K = CFormatArg::enKind;
    switch (spec.conversion.unicode()) {
    case u'd': case u'i': case u'u': case u'x': case u'X': case u'o': case u'c':
        return arg.Kind() == K::Int || arg.Kind() == K::UInt;
    case u'f': case u'F': case u'e': case u'E': case u'g': case u'G':
        return arg.Kind() == K::Double;
    case u's':
        return arg.Kind() == K::Text;
    default:
        return false;
    }
}

bool Check(const QString &format, std::initializer_list<CFormatArg> args, std::vector<Spec> &specs)
{
    if (!ParseFormat(format, specs))
        return false;
    size_t used = 0;
    for (const Spec &spec : specs) {
        if (spec.conversion == u'%')
            continue;
        // With "%d of %d" and one argument, the second conversion finds used at 1 and fails;
        // arguments left over fail at the end. This keeps the indexing in FormatTextList in range.
        if (used >= args.size() || !Fits(spec, args.begin()[used]))
            return false;
        ++used;
    }
    return used == args.size();
}

// Width and "-" of a text conversion; blanks are the only padding.
QString Pad(const QString &text, const Spec &spec)
{
    const bool left = spec.flags.contains(QLatin1Char('-'));
    int width = 0;
    for (QChar ch : spec.flags) {
        if (ch == u'.')
            break;
        // Zeros ahead of the width are flags, later ones are digits: "-08" gives 8 and "10" gives
        // 10.
        if (ch.isDigit() && !(width == 0 && ch == u'0'))
            width = width * 10 + (ch.unicode() - u'0');
    }
    if (text.size() >= width)
        return text;
    const QString blanks(width - text.size(), QLatin1Char(' '));
    return left ? text + blanks : blanks + text;
}

QString Convert(const Spec &spec, const CFormatArg &arg)
{
    using K = CFormatArg::enKind;
    const QString head = QLatin1Char('%') + spec.flags;
    const char16_t c = spec.conversion.unicode();
    if (c == u's') {
        QString text = arg.Text();
        // Precision counts UTF-16 units and cuts before padding: "%5.2s" of "abc" gives three
        // blanks and "ab".
        if (spec.precision >= 0 && text.size() > spec.precision)
            text.truncate(spec.precision);
        return Pad(text, spec);
    }
    if (c == u'c') {
        long long v = arg.Kind() == K::Int ? arg.Int() : static_cast<long long>(arg.UInt());
        QString text;
        // Zero, surrogates and values beyond Unicode give an empty text, which is still padded to
        // the width.
        if (v > 0 && v <= 0x10FFFF && !(v >= 0xD800 && v <= 0xDFFF)) {
            char32_t u = static_cast<char32_t>(v);
            text = QString::fromUcs4(&u, 1);
        }
        return Pad(text, spec);
    }
    const QByteArray fmt = head.toLatin1();
    if (c == u'f' || c == u'F' || c == u'e' || c == u'E' || c == u'g' || c == u'G')
        return QString::asprintf((fmt + char(c)).constData(), arg.Double());
    if (c == u'd' || c == u'i') {
        long long v = arg.Kind() == K::Int ? arg.Int() : static_cast<long long>(arg.UInt());
        // The argument is a long long, so "ll" has to be there whatever modifier the text had.
        return QString::asprintf((fmt + "ll" + char(c)).constData(), v);
    }
    // u x X o: the argument's bits, as the C library shows a negative int.
    unsigned long long v = arg.Kind() == K::UInt ? arg.UInt()
                           : (arg.Int() >= INT32_MIN && arg.Int() <= INT32_MAX)
                               ? static_cast<unsigned long long>(static_cast<unsigned>(arg.Int()))
                               : static_cast<unsigned long long>(arg.Int());
    // An Int of -1 under "%x" was narrowed to 32 bits and shows ffffffff; one below the int range
    // keeps all 64 bits.
    return QString::asprintf((fmt + "ll" + char(c)).constData(), v);
}

} // namespace

bool FormatFits(const QString &format, std::initializer_list<CFormatArg> args)
{
    std::vector<Spec> specs;
    return Check(format, args, specs);
}

QString FormatTextList(const QString &format, std::initializer_list<CFormatArg> args)
{
    std::vector<Spec> specs;
    // A text that fails the check comes back whole, with each "%%" still doubled.
    if (!Check(format, args, specs))
        return format;
    QString out;
    qsizetype pos = 0;
    size_t used = 0;
    // used moves only for conversions that take an argument, in step with Check: "%d%% of %s" with
    // 5 and "C" is put together from "5", "%", " of " and "C".
    for (const Spec &spec : specs) {
        out += QStringView(format).mid(pos, spec.begin - pos);
        if (spec.conversion == u'%')
            out += QLatin1Char('%');
        else
            out += Convert(spec, args.begin()[used++]);
        pos = spec.end;
    }
    out += QStringView(format).mid(pos);
    return out;
}
