/*
 * Reads interface texts from the "String" section of the file named by g_LanguageFilePath, one by
 * key or a whole dialog by its control ids.
 */
#include "LanguageText.h"

#include "DialogControls.h"
#include "PrivateProfile.h"

#include <QWidget>

tagLanguage *g_pCurLanguage = nullptr;
QString g_LanguageFilePath;
QString g_SoftTitle;
QString g_SoftVersion;

namespace {
constexpr QLatin1String kStringSection("String");
}

QString GetLangText(const QString &key)
{
    QString text = GetPrivateProfileString(kStringSection, key, kNotFoundText, g_LanguageFilePath);
    // An ini value is a single line, so the file writes a line break as a backslash and an n.
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    return text;
}

void ApplyDialogTexts(QWidget *dialog, int dialogId)
{
    if (!dialog)
        return;
    // Dialog 431 reads IDD431_Title, its control 1167 reads IDD431_1167; a missing or empty text
    // leaves what was built.
    const QString title = GetPrivateProfileString(
        kStringSection, QStringLiteral("IDD%1_Title").arg(dialogId), QString(), g_LanguageFilePath);
    if (!title.isEmpty())
        dialog->setWindowTitle(title);
    ForEachDlgControl(dialog, [dialogId](QWidget *control) {
        const QString key = QStringLiteral("IDD%1_%2").arg(dialogId).arg(GetDlgCtrlID(control));
        const QString text = GetPrivateProfileString(kStringSection, key, QString(), g_LanguageFilePath);
        if (!text.isEmpty())
            SetWindowText(control, text);
    });
}
