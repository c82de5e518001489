// Language texts: every shown text is looked up by key in the language file
// of the run, section "String". Dialogs take their texts from the same file
// with ApplyDialogTexts(dialog, id, g_LanguageFilePath) of DialogControls.h.
#pragma once

#include <QString>

// One entry of the language list (Language/language.ini).
struct tagLanguage {
    QString NAME;  // shown in the language menu
    QString FILE;  // file name inside the Language folder
    QString INDEX; // language code, e.g. "EN"; kept in setting.ini, begins table and help file names
    int nMenuID = 0; // command id of its menu item, set when the menu is built
};

// The language of the run (null until the start-up has chosen one).
extern tagLanguage *g_pCurLanguage;
// Full path of the language file in use.
extern QString g_LanguageFilePath;
// Program title and version from setting.ini.
extern QString g_SoftTitle;
extern QString g_SoftVersion;

// The code of the language of the run; "EN" before one is chosen.
QString CurrentLanguageIndex();

// What GetLangText and the setting readers return for an absent key.
constexpr QLatin1String kNotFoundText("Not Found");

// The text of the key, with every backslash-n turned into a line feed;
// "Not Found" when the key or the file is absent.
QString GetLangText(const QString &key);

// True when the file can serve as a language file: UTF-8 (or UTF-16LE with
// its mark) holding the "String" section. Any other file would show
// "Not Found" in place of every text.
bool IsLanguageFile(const QString &path);
