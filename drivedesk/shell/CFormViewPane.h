// The bottom pane's tab view: seven monitoring views in a fixed order, each
// shown or hidden as section "Window" of setting.ini says.
#pragma once

#include <QTabWidget>

inline constexpr int BOTTOM_TAB_COUNT = 7;

class CFormViewPane : public QTabWidget {
    Q_OBJECT
public:
    explicit CFormViewPane(QWidget *parent = nullptr);
    ~CFormViewPane() override;

    // The language key of tab n's title (also the matching project-tree node's).
    static QString GetTabTitleKey(int tab);

    bool IsTabShown(int tab) const;
    void ShowTab(int tab, bool show);
    // Shows or hides every tab from its "pane_%d" setting.
    void ApplyTabSettings();

private:
    void OnCreate();
};

extern CFormViewPane *g_pFormViewPane;
