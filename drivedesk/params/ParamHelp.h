// The help commands of the parameter views: the drive model's help page
// for a context (10000 + the group, 60000 when none is selected), in the
// language of the run, through the Help/-only opener.
#pragma once

class CMachine;
class QWidget;

// False when the page cannot be found or opened; a page that no viewer
// opens is named in a message box owned by parent.
bool OpenParamHelp(QWidget *parent, const CMachine *pMachine, int context);
