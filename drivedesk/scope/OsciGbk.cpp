#include "OsciGbk.h"

#include <algorithm>
#include <cerrno>
#include <iconv.h>

#include <QList>

namespace {

// One conversion with iconv; a sequence it cannot take is replaced and
// skipped (skipIn bytes of input).
QByteArray Convert(const char *to, const char *from, const QByteArray &in, const QByteArray &replacement, int skipIn)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == iconv_t(-1))
        return QByteArray();
    QByteArray out;
    char buffer[4096];
    char *src = const_cast<char *>(in.constData());
    size_t left = size_t(in.size());
    while (left > 0) {
        char *dst = buffer;
        size_t room = sizeof buffer;
        const size_t r = iconv(cd, &src, &left, &dst, &room);
        out.append(buffer, int(dst - buffer));
        if (r != size_t(-1))
            break;
        if (errno == E2BIG)
            continue;
        // EILSEQ or EINVAL: an unconvertible or cut sequence.
        out.append(replacement);
        const size_t skip = std::min<size_t>(left, size_t(skipIn));
        src += skip;
        left -= skip;
    }
    iconv_close(cd);
    return out;
}

} // namespace

QByteArray ToGbk(const QString &text)
{
    // UTF-32 in, so one unconvertible character is exactly four bytes.
    QByteArray utf32;
    const QList<uint> points = text.toUcs4();
    utf32.resize(points.size() * 4);
    for (qsizetype i = 0; i < points.size(); ++i)
        for (int b = 0; b < 4; ++b)
            utf32[i * 4 + b] = char(points[i] >> (8 * b));
    return Convert("GBK", "UTF-32LE", utf32, QByteArray("?"), 4);
}

QString FromGbk(const QByteArray &bytes)
{
    const QByteArray utf8 = Convert("UTF-8", "GBK", bytes, QByteArray("\xEF\xBF\xBD"), 1);
    return QString::fromUtf8(utf8);
}
