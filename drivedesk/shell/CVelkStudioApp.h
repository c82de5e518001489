// The application object: the start-up in its fixed order (program folder,
// languages, settings, one instance, tables, main frame, login) and the exit.
#pragma once

#include "CLanguageList.h"

#include <QString>

#include <memory>

class CMainFrame;
class QLockFile;

class CVelkStudioApp {
public:
    CVelkStudioApp();
    ~CVelkStudioApp();
    CVelkStudioApp(const CVelkStudioApp &) = delete;
    CVelkStudioApp &operator=(const CVelkStudioApp &) = delete;

    // True to run the event loop; false when the start-up ended the program
    // (no window has been shown then, only a message box).
    bool InitInstance();
    // After the main window is gone; the exit code the program returns.
    int ExitInstance(int exitCode = 0);
    void OnAppAbout();

    // The program folder with a final separator. Taken from the program's
    // path unless set before the start-up (tests do).
    QString GetAppPath() const { return m_strAppPath; }
    void SetAppPath(const QString &path) { m_strAppPath = path; }

    CMainFrame *GetMainFrame() const { return m_pMainWnd; }
    // Destroys the main frame (the exit does it when it still exists).
    void DestroyMainFrame();

    int m_nApplicationLook = 208;
    // Held from the single-instance check to the exit.
    std::unique_ptr<QLockFile> m_hInstanceMutex;
    bool m_bResetLayout = false;
    QString m_strAppPath;
    CLanguageList m_LanguageList;
    tagLanguage *m_pCurLanguage = nullptr;

private:
    CMainFrame *m_pMainWnd = nullptr;
};

extern CVelkStudioApp theApp;

// The name of the single-instance guard.
inline constexpr const char *kInstanceMutexName =
    "0xbe8e2ce1, 0xdab6, 0x11d6, 0xcd, 0xd0, 0x0, 0xe0, 0x5c, 0x53, 0xf6, 0xe6";
// The lock file that stands for the guard: in the user's runtime folder.
QString InstanceLockPath();
