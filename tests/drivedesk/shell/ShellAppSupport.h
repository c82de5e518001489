// A program folder (copy of dist/) with the language chosen as the start-up
// chooses it, a private workspace store and runtime folder, for tests that
// stand up the real main frame.
#pragma once

#include "CVelkStudioApp.h"
#include "CProgramFolder.h"

#include <QSettings>
#include <QTemporaryDir>

class CShellApp {
public:
    CShellApp()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, m_Home.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_Home.path());
        QFile::setPermissions(m_Home.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("XDG_RUNTIME_DIR", m_Home.path().toUtf8());
        theApp.SetAppPath(m_Folder.AppPath());
    }
    ~CShellApp()
    {
        theApp.DestroyMainFrame();
        g_pCurLanguage = nullptr;
        theApp.m_LanguageList.FreeLanguageList();
        theApp.SetAppPath(QString());
    }

    // What the start-up does before the frame: languages, title, texts.
    void ChooseLanguage()
    {
        theApp.m_LanguageList.LoadLanguageList(m_Folder.AppPath());
        ASSERT_TRUE(theApp.m_LanguageList.SelectLanguage(QString()));
        g_pCurLanguage = theApp.m_LanguageList.GetCurLanguage();
    }

    CProgramFolder &Folder() { return m_Folder; }
    QString HomePath() const { return m_Home.path(); }

private:
    QTemporaryDir m_Home;
    CProgramFolder m_Folder;
};
