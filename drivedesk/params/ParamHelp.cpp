/*
 * Shows the help page of the drive's model in the current language, and gives false at once
 * without a drive.
 */
#include "ParamHelp.h"

#include "CMachine.h"

#include "HelpFiles.h"
#include "LanguageText.h"
#include "Settings.h"

bool OpenParamHelp(QWidget *parent, const CMachine *pMachine, int context)
{
    return pMachine && ShowHelpPage(parent, GetProgramFolder(), CurrentLanguageIndex(), pMachine->GetModelName(),
                                    context, GetLangText(QStringLiteral("IDS_CMainFrame_str50")));
}
