#include "ParamHelp.h"

#include "CMachine.h"

#include "HelpFiles.h"
#include "LanguageText.h"
#include "Settings.h"

bool OpenParamHelp(const CMachine *pMachine, int context)
{
    return pMachine && OpenHelpPage(GetProgramFolder(), CurrentLanguageIndex(), pMachine->GetModelName(), context);
}
