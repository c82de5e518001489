/*
 * Prepares a search keyword and walks the rows for it. NormaliseFindKeyword rewrites the caller's
 * text in place and leaves it as it was when malformed; FindNextRow holds no state, so the caller
 * keeps the focused row between searches.
 */
#include "ParamFind.h"

#include <QRegularExpression>

enFindKeyword NormaliseFindKeyword(QString &keyword)
{
    if (keyword.startsWith(u'p') || keyword.startsWith(u'P')) {
        if (!keyword.contains(u'.')) {
            keyword = keyword.toUpper();
        } else {
            static const QRegularExpression form(QStringLiteral("^[pP]([0-9]{1,2})\\.([0-9]{1,2})$"));
            const QRegularExpressionMatch m = form.match(keyword);
            if (!m.hasMatch())
                return enFindKeyword::Malformed;
            keyword = QString::asprintf("P%02d.%02d", m.captured(1).toInt(), m.captured(2).toInt());
        }
    }
    return keyword.isEmpty() ? enFindKeyword::Empty : enFindKeyword::Ok;
}

int FindNextRow(const std::vector<QStringList> &rows, int focused, const QString &keyword, bool continued, bool up)
{
    const int n = int(rows.size());
    const auto matches = [&](int k) {
        for (const QString &text : rows[size_t(k)])
            if (text.contains(keyword))
                return true;
        return false;
    };
    int k = 0, step = 1;
    if (continued) {
        // With no focus (-1), going down starts at row 0. Going up from row 0 skips the loop and
        // gives -1, as the walk does not wrap round.
        k = up ? focused - 1 : focused + 1;
        step = up ? -1 : 1;
    }
    for (; k >= 0 && k < n; k += step)
        if (matches(k))
            return k;
    return -1;
}
