/*
 * Builds the seven monitoring views as tabs along the bottom edge and shows or hides them by their
 * saved settings. The constructor publishes the instance through g_pFormViewPane, then creates the
 * views and applies the settings. One tab index selects the view, its title key and its setting,
 * so the arrays here must stay in the same order.
 */
#include "CFormViewPane.h"

#include "BottomTabs.h"
#include "LanguageText.h"
#include "Settings.h"

#include "CFormViewHistoryAlarm.h"
#include "CFormViewHistoryStatus.h"
#include "CFormViewSelectPara.h"
#include "CFormviewAlarm.h"
#include "CFormviewAlarmHandle.h"
#include "CFormviewStatus.h"
#include "CFormviewUnit.h"

CFormViewPane *g_pFormViewPane = nullptr;

namespace {

constexpr const char *kTabTitleKeys[BOTTOM_TAB_COUNT] = {
    "IDS_CMainFrame_str2", "IDS_CMainFrame_str3", "IDS_CProjectView_str3", "IDS_CMainFrame_str4",
    "IDS_CMainFrame_str5", "IDS_CMainFrame_str6", "IDS_CMainFrame_str7",
};

} // namespace

CFormViewPane::CFormViewPane(QWidget *parent) : QTabWidget(parent)
{
    g_pFormViewPane = this;
    OnCreate();
}

CFormViewPane::~CFormViewPane()
{
    // A pane created later takes over the pointer, so only the pane it still names may clear it.
    if (g_pFormViewPane == this)
        g_pFormViewPane = nullptr;
}

QString CFormViewPane::GetTabTitleKey(int tab)
{
    if (tab < 0 || tab >= BOTTOM_TAB_COUNT)
        return QString();
    return QString::fromLatin1(kTabTitleKeys[tab]);
}

void CFormViewPane::OnCreate()
{
    setTabPosition(QTabWidget::South);
    setDocumentMode(true);
    QWidget *views[BOTTOM_TAB_COUNT] = {
        new CFormviewAlarm, new CFormViewSelectPara, new CFormviewStatus, new CFormViewHistoryStatus,
        new CFormViewHistoryAlarm, new CFormviewAlarmHandle, new CFormviewUnit,
    };
    for (int n = 0; n < BOTTOM_TAB_COUNT; ++n)
        addTab(views[n], GetLangText(GetTabTitleKey(n)));
    ApplyTabSettings();
}

bool CFormViewPane::IsTabShown(int tab) const
{
    // A hidden tab stays in count(), so an index means the same view whatever else is hidden.
    return tab >= 0 && tab < count() && isTabVisible(tab);
}

void CFormViewPane::ShowTab(int tab, bool show)
{
    if (tab < 0 || tab >= count())
        return;
    // Hiding the current tab moves the current index; showing one never does.
    const int current = currentIndex();
    // If the current tab is hidden, Qt selects another one by itself.
    setTabVisible(tab, show);
    if (show && current >= 0 && isTabVisible(current))
        setCurrentIndex(current);
}

void CFormViewPane::ApplyTabSettings()
{
    for (int n = 0; n < BOTTOM_TAB_COUNT; ++n)
        ShowTab(n, ReadBottomTabSetting(n));
    // The last tab the project tree opened is read but made active only by
    // the tree itself.
    ReadWindowSetting(QStringLiteral("pane_active"), QStringLiteral("0"));
}
