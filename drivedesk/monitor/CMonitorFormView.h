// What the four monitoring views of the bottom pane and the run-time pane
// share: a form view (template 328) whose "TreeList" control 123 fills the
// client area on the views' background, the columns from language keys, a
// growing table of row handles by slot, and the one-item help menu (menu
// 439) of a right click.
#pragma once

#include "CTreeListCtrl.h"

#include "WinMessage.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <initializer_list>
#include <vector>

#include <QMenu>

// A column of a monitoring list: heading key, width (pixels, or below 0 a
// proportional weight) and format (0 left, 2 centred).
struct tagMonitorColumn {
    const char *key;
    int nWidth;
    int nFormat;
};

// Row handles by slot. A slot past the end reads as no row; storing into
// one grows the table, so however many rows a drive needs, none is lost and
// nothing is written past the table.
class CRowSlots {
public:
    explicit CRowSlots(size_t initial = 0) : m_Items(initial, 0) {}
    HTREEITEM At(size_t slot) const { return slot < m_Items.size() ? m_Items[slot] : 0; }
    void Set(size_t slot, HTREEITEM item);
    // Every slot back to no row; the table keeps its size.
    void Clear();
    size_t Size() const { return m_Items.size(); }

private:
    std::vector<HTREEITEM> m_Items;
};

class CMonitorFormView : public QWidget, public CMessageWnd {
    Q_OBJECT
public:
    enum { IDD = 328, IDC_TREE = 123, ID_HELP_COMMAND = 32896 };
    // The views' list background, COLORREF 0xFFEBDC (RGB(220,235,255)).
    static constexpr COLORREF BACKGROUND = 0xFFEBDC;

    explicit CMonitorFormView(QWidget *parent = nullptr);
    ~CMonitorFormView() override;

    CTreeListCtrl m_Tree;

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    // The help menu of the last right click, while it is open (tests answer it).
    QMenu *HelpMenu() const { return m_pHelpMenu; }

protected:
    // The control with the views' styles over the client area; styleBits
    // are the list's own style bits (full-row select, editing, lines).
    void CreateTree(DWORD styleBits = 0x100C);
    void InsertColumns(std::initializer_list<tagMonitorColumn> columns);
    void DeleteAllColumns();
    // Text of one cell when the row exists.
    void SetCell(HTREEITEM item, int column, const QString &text);
    // Shows menu 439 with its one item, "IDS_CHM", at the cursor; the item
    // runs onHelp.
    void ShowHelpMenu(bool enabled, std::function<void()> onHelp);
    virtual void OnRClickTree() {}
    void resizeEvent(QResizeEvent *event) override;

private:
    QPointer<QMenu> m_pHelpMenu;
};
