// The parameter report of a drive (".csv"): the heading line, then one line
// per function code, groups 0 to 49 and each group's codes in table order:
// "P%02d.%02d", the code's name and the value text the parameter views show,
// separated by commas. A field is quoted (RFC 4180) only when it holds a
// comma, a double quote or a line break, so every other line stands as
// written. UTF-8 with a byte-order mark, lines ended by CR LF.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

class CMachine;

// The lines without their ends, the heading first.
QStringList ParamReportLines(const CMachine *pMachine);
// The whole file.
QByteArray ParamReportBytes(const CMachine *pMachine);
// A field as the report writes it.
QString ReportField(const QString &text);
