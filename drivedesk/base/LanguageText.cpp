#include "LanguageText.h"

#include "PrivateProfile.h"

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
    text.replace(QLatin1String("\\n"), QLatin1String("\n"));
    return text;
}

bool IsLanguageFile(const QString &path)
{
    return IsTextProfileWithSection(kStringSection, path);
}
