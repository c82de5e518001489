// The list of languages offered (Language/language.ini, section "LNAGUAGE")
// and the choice of the language of the run. The application object owns one.
#pragma once

#include "LanguageText.h"

#include <QList>
#include <QString>

class CLanguageList {
public:
    CLanguageList() = default;
    ~CLanguageList();
    CLanguageList(const CLanguageList &) = delete;
    CLanguageList &operator=(const CLanguageList &) = delete;

    // Fills the list from <appPath>Language/language.ini; appPath is the
    // program folder ending with a separator. Entries lacking a name, file
    // or code are skipped. The current language becomes none.
    void LoadLanguageList(const QString &appPath);

    // Chooses the language whose code equals code exactly; an empty code
    // takes the "Language" setting (default "EN") and also reads the program
    // title and version. With no match the first entry is taken. Writes the
    // choice into setting.ini (settingWritten tells whether that worked) and
    // sets g_LanguageFilePath. False, with nothing changed, when the list is
    // empty.
    bool SelectLanguage(const QString &code, bool *settingWritten = nullptr);

    void FreeLanguageList();

    const QList<tagLanguage *> &GetLanguageList() const { return m_LanguageList; }
    tagLanguage *GetCurLanguage() const { return m_pCurLanguage; }
    QString GetAppPath() const { return m_strAppPath; }

private:
    QString m_strAppPath;
    QList<tagLanguage *> m_LanguageList;
    tagLanguage *m_pCurLanguage = nullptr;
};
