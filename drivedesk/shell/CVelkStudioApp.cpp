#include "CVelkStudioApp.h"

#include "CAboutDlg.h"
#include "CDlgLoading.h"
#include "CMainFrame.h"
#include "CReadExcelConfigure.h"
#include "CStartupLoadUi.h"
#include "LanguageText.h"
#include "LoginPassword.h"
#include "MessageBox.h"
#include "Settings.h"
#include "SharedMessages.h"
#include "TerminateSignals.h"
#include "TextFormat.h"
#include "PrivateProfile.h"
#include "WorkspaceSettings.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QLockFile>
#include <QStandardPaths>

CVelkStudioApp theApp;

QString InstanceLockPath()
{
    // The user's runtime folder plays the part of the session's named objects.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (folder.isEmpty())
        folder = QDir::tempPath();
    const QByteArray hash =
        QCryptographicHash::hash(QByteArray(kInstanceMutexName), QCryptographicHash::Sha1).toHex().left(16);
    return QDir(folder).filePath(QStringLiteral("DriveDesk-") + QString::fromLatin1(hash) + QStringLiteral(".lock"));
}

CVelkStudioApp::CVelkStudioApp() = default;

CVelkStudioApp::~CVelkStudioApp() = default;

bool CVelkStudioApp::InitInstance()
{
    // 1. The program folder.
    if (m_strAppPath.isEmpty())
        m_strAppPath = QCoreApplication::applicationDirPath() + QLatin1Char('/');
    // 2. The languages offered.
    m_LanguageList.LoadLanguageList(m_strAppPath);
    if (IsTerminateRequested())
        return false;
    // 3, 4. setting.ini must lie beside the program.
    g_SettingIniPath = m_strAppPath + QStringLiteral("setting.ini");
    if (!QFileInfo(g_SettingIniPath).isFile()) {
        AfxSetAppName(QStringLiteral("Error"));
        AfxMessageBox(QStringLiteral("[setting.ini] not found!"), MB_ICONERROR | MB_OK);
        return false;
    }
    // A file that holds no settings (empty, or bytes that are no text) is
    // told once the language is known; the defaults stand in.
    const bool settingsRead = IsTextProfileWithSection(kSettingSection, g_SettingIniPath);
    // 5. The language of the run, with the title and version; a language
    // whose file is missing or no language file counts as none.
    m_pCurLanguage = nullptr;
    if (m_LanguageList.SelectLanguage(QString()) && IsLanguageFile(g_LanguageFilePath))
        m_pCurLanguage = m_LanguageList.GetCurLanguage();
    g_pCurLanguage = m_pCurLanguage;
    if (!g_pCurLanguage) {
        AfxSetAppName(QStringLiteral("Error"));
        AfxMessageBox(QStringLiteral("Load language file failed!"), MB_ICONERROR | MB_OK);
        return false;
    }
    if (!settingsRead && g_SoftTitle.isEmpty())
        g_SoftTitle = QStringLiteral("DriveDesk");
    // 6. The title names every message box and the workspace store from now on.
    AfxSetAppName(g_SoftTitle);
    if (!settingsRead)
        AfxMessageBox(FormatText(GetLangText(QStringLiteral("IDS_CVelkStudioApp_SettingsUnread")),
                                 QDir::toNativeSeparators(g_SettingIniPath)),
                      MB_ICONWARNING | MB_OK);
    // 7. One instance only.
    m_hInstanceMutex = std::make_unique<QLockFile>(InstanceLockPath());
    m_hInstanceMutex->setStaleLockTime(0);
    if (!m_hInstanceMutex->tryLock(0)) {
        m_hInstanceMutex.reset();
        AfxMessageBox(GetLangText(QStringLiteral("IDS_CVelkStudioApp_str1")), MB_ICONWARNING | MB_OK);
        return false;
    }
    // A shutdown signal ends the start-up at its next step.
    if (IsTerminateRequested())
        return false;
    // 8. The configuration tables.
    delete g_pReadExcelConfigure;
    g_pReadExcelConfigure = new CReadExcelConfigure();
    CStartupLoadUi ui(m_strAppPath);
    if (LoadConfigTables(m_strAppPath, g_pCurLanguage->INDEX, ui) != 0 || IsTerminateRequested())
        return false;
    // 9, 10. The unknown text and the drives' error texts.
    LoadSharedTexts();
    // 17, 18. The main frame; the command line is ignored.
    m_pMainWnd = new CMainFrame();
    if (!m_pMainWnd->LoadFrame(128)) {
        delete m_pMainWnd;
        m_pMainWnd = nullptr;
        return false;
    }
    // 20. Maximised; without a window manager the screen's free area stands in.
    if (QScreen *screen = QGuiApplication::primaryScreen())
        m_pMainWnd->setGeometry(screen->availableGeometry());
    m_pMainWnd->showMaximized();
    // 21, 22. The login comes last when a password is set; an absent "PALO"
    // is no password (its default text would ask for one nobody can type).
    m_bResetLayout = false;
    g_bLoggedIn = false;
    if (!IsLoginPasswordSet()) {
        g_bLoggedIn = true;
    } else if (!IsTerminateRequested()) {
        CDlgLoading dlg(m_pMainWnd);
        dlg.DoModal();
    }
    return true;
}

void CVelkStudioApp::DestroyMainFrame()
{
    delete m_pMainWnd;
    m_pMainWnd = nullptr;
}

int CVelkStudioApp::ExitInstance(int exitCode)
{
    DestroyMainFrame();
    delete g_pReadExcelConfigure;
    g_pReadExcelConfigure = nullptr;
    m_hInstanceMutex.reset();
    if (m_bResetLayout)
        ClearWorkspaceSettings();
    g_pCurLanguage = nullptr;
    m_pCurLanguage = nullptr;
    m_LanguageList.FreeLanguageList();
    return exitCode;
}

void CVelkStudioApp::OnAppAbout()
{
    CAboutDlg dlg(m_pMainWnd);
    dlg.DoModal();
}
