// Command ids of the main frame's menus, tool bar and accelerators. The
// numbers are those the language keys, the tool-bar table and the views know.
#pragma once

#include "WinMessage.h"

// Project and drives
constexpr int ID_PRO_NEW = 32813;
constexpr int ID_PRO_OPEN = 32814;
constexpr int ID_PRO_CLOSE = 32815;
constexpr int ID_FILE_SAVE_AS_PROJECT = 32838;
constexpr int ID_APP_EXIT_PROGRAM = 32839;
constexpr int ID_OPERATE_ADD = 32841;
constexpr int ID_OPERATE_DEL = 32840;
constexpr int ID_OPERATE_ONLINE = 32784;
constexpr int ID_OPERATE_OFFLINE = 32783;
// Operations
constexpr int ID_FUNCCODE_COMPARE = 32816;
constexpr int ID_FUNCCODE_FIND = 32812;
constexpr int ID_SOFT_SET = 32854;
constexpr int ID_PASSWORD = 32890;
constexpr int ID_OPERATOR_RESETVIEW = 32837;
// Help
constexpr int ID_APP_ABOUT = 57664;
constexpr int ID_HELP_USER = 32900;
constexpr int ID_HELP_HELP = 32785;
// View
constexpr int ID_VIEW_CLASSVIEW = 134;
constexpr int ID_VIEW_RUNPARA = 225;
constexpr int ID_VIEW_TOTAL = 32885;
constexpr int ID_VIEW_OUTPUTSELECTPARA = 222;
constexpr int ID_VIEW_OUTPUTALARM = 220;
constexpr int ID_VIEW_OUTPUTWND = 149;
constexpr int ID_VIEW_PROPERTIESWND = 150;
constexpr int ID_VIEW_HISTORYALARM = 223;
constexpr int ID_VIEW_OUTPUTALARMHANDLE = 32879;
constexpr int ID_VIEW_OUTPUTUNIT = 32881;
constexpr int ID_VIEW_TOOLBAR = 59392;
constexpr int ID_VIEW_STATUS_BAR = 59393;
constexpr int ID_VIEW_CUSTOMIZE = 126;
constexpr int ID_WINDOW_MANAGER = 131;
constexpr int ID_VIEW_APPLOOK_FIRST = 207;
constexpr int ID_VIEW_APPLOOK_LAST = 219;
constexpr int ID_VIEW_APPLOOK_DEFAULT = 208;
constexpr int ID_FULL_SCREEN = 32904;
// Hidden parameter mode
constexpr int ID_ENTER_ACCESS_CODE = 32770;
constexpr int ID_LEAVE_HIDDEN_MODE = 32843;
// The language menu: 291 + the language's position
constexpr int ID_LANGUAGE_FIRST = 291;
// Standard commands the accelerators name; the views handle them.
constexpr int ID_FILE_NEW = 57600;
constexpr int ID_FILE_OPEN = 57601;
constexpr int ID_FILE_SAVE = 57603;
constexpr int ID_FILE_SAVE_AS = 57604;
constexpr int ID_EDIT_COPY = 57634;
constexpr int ID_EDIT_CUT = 57635;
constexpr int ID_EDIT_PASTE = 57637;
constexpr int ID_EDIT_UNDO = 57643;
constexpr int ID_NEXT_PANE = 57680;
constexpr int ID_PREV_PANE = 57681;
// The status bar's link pane
constexpr int ID_INDICATOR_LINK = 102;

// Pane ids of the frame's docking panes
constexpr int ID_PANE_PROJECT = 134;
constexpr int ID_PANE_BOTTOM = 225;
constexpr int ID_PANE_RUNPARAM = 100;

// wParam of WM_SETMESSAGESTRING (WinMessage.h) for the idle prompt.
constexpr unsigned AFX_IDS_IDLEMESSAGE = 0xE001;
