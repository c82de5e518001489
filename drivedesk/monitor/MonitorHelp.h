// The help command of the monitoring views: the drive model's help page for
// a context, in the language of the run, through the Help/-only opener.
#pragma once

class CMachine;

// Contexts: 10000 + a group, 60000 when nothing is selected.
inline constexpr int MONITOR_HELP_GROUP_BASE = 10000;
inline constexpr int MONITOR_HELP_NONE = 60000;

// False without a drive, or when the page cannot be found or opened.
bool OpenModelHelp(const CMachine *pMachine, int context);
