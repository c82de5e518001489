// Showing, hiding and activating the tabs of the bottom pane (tab numbers 0
// to 6); every show and hide is written to section "Window" of setting.ini.
#pragma once

// "pane_<tab>": absent means shown, anything but exactly "true" hidden.
bool ReadBottomTabSetting(int tab);

void ShowBottomTab(int tab);
void HideBottomTab(int tab);
// Shows the tab, makes it the active one and remembers it in "pane_active".
void ShowAndActivateBottomTab(int tab);
// Every tab as its setting says.
void RestoreBottomTabs();
// Hides every tab and writes nothing, so RestoreBottomTabs brings them back.
void HideAllBottomTabs();
bool IsBottomTabShown(int tab);
