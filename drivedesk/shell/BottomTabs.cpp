/*
 * Passes requests for single tabs to the bottom pane and records the outcome in the window
 * settings. The pane changes first and the setting is written afterwards, so when the write fails
 * the tab keeps its new state and the failure is reported. Without a pane, or with a tab number
 * out of range, a request neither changes nor writes anything.
 */
#include "BottomTabs.h"

#include "CFormViewPane.h"
#include "Settings.h"
#include "SettingWriteFailure.h"

#include <QString>

namespace {

QString TabKey(int tab)
{
    return QStringLiteral("pane_%1").arg(tab);
}

bool ValidTab(int tab)
{
    return tab >= 0 && tab < BOTTOM_TAB_COUNT;
}

// The words must stay exactly these, because ReadBottomTabSetting compares the text with "true".
void WriteTab(int tab, bool shown)
{
    if (!WriteWindowSetting(TabKey(tab), shown ? QStringLiteral("true") : QStringLiteral("false")))
        ReportSettingWriteFailure();
}

} // namespace

bool ReadBottomTabSetting(int tab)
{
    return ReadWindowSetting(TabKey(tab), QStringLiteral("true")) == QLatin1String("true");
}

void ShowBottomTab(int tab)
{
    if (!ValidTab(tab) || !g_pFormViewPane)
        return;
    g_pFormViewPane->ShowTab(tab, true);
    WriteTab(tab, true);
}

void HideBottomTab(int tab)
{
    if (!ValidTab(tab) || !g_pFormViewPane)
        return;
    g_pFormViewPane->ShowTab(tab, false);
    WriteTab(tab, false);
}

void ShowAndActivateBottomTab(int tab)
{
    if (!ValidTab(tab) || !g_pFormViewPane)
        return;
    g_pFormViewPane->ShowTab(tab, true);
    // The tab number doubles as the pane's page index, so the pages must keep the order of the tab
    // numbers.
    g_pFormViewPane->setCurrentIndex(tab);
    WriteTab(tab, true);
    if (!WriteWindowSetting(QStringLiteral("pane_active"), QString::number(tab)))
        ReportSettingWriteFailure();
}

void RestoreBottomTabs()
{
    if (g_pFormViewPane)
        g_pFormViewPane->ApplyTabSettings();
}

void HideAllBottomTabs()
{
    if (!g_pFormViewPane)
        return;
    for (int n = 0; n < BOTTOM_TAB_COUNT; ++n)
        g_pFormViewPane->ShowTab(n, false);
}

bool IsBottomTabShown(int tab)
{
    return g_pFormViewPane && g_pFormViewPane->IsTabShown(tab);
}
