/*
 * Turns a drive's code tables and cached values into comma-separated text. ParamReportLines builds
 * the lines, passing names and values through ReportField, and ParamReportBytes encodes them and
 * adds the line ends. Without a drive or its tables the report is just the heading.
 */
#include "ParamReport.h"

#include "ParamTexts.h"

#include "CMachine.h"
#include "ConfigTables.h"

#include "LanguageText.h"

QString ReportField(const QString &text)
{
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    // Inner quotes are doubled before the outer pair is added, or the outer pair would be doubled
    // too: a"b becomes "a""b".
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QStringList ParamReportLines(const CMachine *pMachine)
{
    // The heading is one whole line of the language file: its commas
    // separate the column titles.
    QStringList lines{GetLangText(QStringLiteral("IDS_CViewControl_str18"))};
    for (int g = 0; g < FUNCODE_GROUP_COUNT; ++g) {
        const tagFunCodeGroup *group = CodeGroup(pMachine, g);
        const int count = CodeCount(pMachine, g);
        for (int i = 0; group && i < count; ++i)
            lines.push_back(CodeText(g, i) + QLatin1Char(',') + ReportField(NameText(group->codes[i])) +
                            QLatin1Char(',') + ReportField(CodeValueText(pMachine, g, i)));
    }
    return lines;
}

QByteArray ParamReportBytes(const CMachine *pMachine)
{
    // The three bytes are the UTF-8 byte-order mark, written once ahead of the heading.
    QByteArray bytes("\xEF\xBB\xBF");
    for (const QString &line : ParamReportLines(pMachine)) {
        bytes += line.toUtf8();
        bytes += "\r\n";
    }
    return bytes;
}
