#include "MonitorHelp.h"

#include "CMachine.h"

#include "HelpFiles.h"
#include "LanguageText.h"
#include "Settings.h"

#include <QFileInfo>

bool OpenModelHelp(const CMachine *pMachine, int context)
{
    if (!pMachine || g_SettingIniPath.isEmpty())
        return false;
    // The program folder is the one setting.ini lies in.
    const QString appPath = QFileInfo(g_SettingIniPath).absolutePath() + QLatin1Char('/');
    const QString language = g_pCurLanguage ? g_pCurLanguage->INDEX : QStringLiteral("EN");
    const QString page = GetHelpPagePath(appPath, language, pMachine->GetModelName(), context);
    return !page.isEmpty() && OpenHelpFile(appPath, page);
}
