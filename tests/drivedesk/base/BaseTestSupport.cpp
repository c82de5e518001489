/*
 * Fetches language texts for tests, reading the key as Latin-1.
 */
#include "BaseTestSupport.h"

#include "LanguageText.h"

QString Lang(const char *key)
{
    return GetLangText(QString::fromLatin1(key));
}
