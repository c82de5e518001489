// The keyword search of the parameter tree without a window: the keyword's
// normal form and the walk over the tree's rows in display order.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

enum class enFindKeyword {
    Ok,          // search for the (possibly rewritten) keyword
    Malformed,   // "P..." with a "." but no group and index of one or two digits
    Empty,
};
// A keyword that begins with "p" or "P" names a code: without a "." it is
// upper-cased ("pid" is searched as "PID"); with one it must be P, one or
// two digits, ".", one or two digits, and is padded ("p1.5" becomes
// "P01.05").
enFindKeyword NormaliseFindKeyword(QString &keyword);

// The search walk over every row of the tree in display order (group nodes
// and their code rows, collapsed or not); each row gives the texts that may
// hold the keyword (case-sensitive). A new keyword matches from the top; a
// search that continues the previous one starts after the focused row, or
// before it going up. The matching row, or -1.
int FindNextRow(const std::vector<QStringList> &rows, int focused, const QString &keyword, bool continued,
                bool up);
