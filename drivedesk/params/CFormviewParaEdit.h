// The parameter tree (form view 323), the first tab of the all-parameters
// pane: every group of the current drive as a node, its codes as rows in
// the group page's eight columns. Codes are watched by their mark in column
// 0, edited in place or in the multi-base and password dialogs, re-read by
// group or all at once, and found by keyword.
#pragma once

#include "ParamList.h"

#include "CTreeListCtrl.h"
#include "WinMessage.h"

#include <QString>
#include <QWidget>

#include <string>
#include <unordered_map>

class CMachine;
class QMenu;

class CFormviewParaEdit : public QWidget, public CMessageWnd {
    Q_OBJECT
public:
    enum { IDD = 323, IDC_TREE = 123, IDC_PLACE = 1028, IDR_MENU = 373 };
    static constexpr int ID_COLLAPSE_ALL = 32794;
    static constexpr int ID_EXPAND_ALL = 32796;
    static constexpr int ID_REFRESH_GROUP = 32818;
    static constexpr int ID_REFRESH_ALL = 32819;
    static constexpr int ID_MULTI_BASE = 32842;
    static constexpr int ID_SELECT_GROUP = 32846;
    static constexpr int ID_CLEAR_ALL = 32851;
    static constexpr int ID_HELP = 32892;
    // Entry [g][0] the node of group g, [g][1 + i] the row of code index i.
    static constexpr int ITEM_TABLE_WIDTH = 101;

    explicit CFormviewParaEdit(QWidget *parent = nullptr);
    ~CFormviewParaEdit() override;

    // Building and values (CFormviewParaEdit.cpp).
    void BuildTree(CMachine *pMachine, bool bForce = false);
    void RebuildAll();
    // w = group << 24 | index << 16 | count.
    void RefreshValues(int w);
    void SetTreeCodeUnwatched(int nGroup, int nIndex);
    void SetTreeCodeWatchImage(int nGroup, int nIndex, bool watched);
    void MarkTreeCodeEdited(int nGroup, int nIndex);
    // The node (index -1) or the row of a code, or 0.
    HTREEITEM CodeItem(int nGroup, int nIndex) const;
    // The group and index (-1 for a node) of an item; false for no item of the table.
    bool ItemCode(HTREEITEM item, int *group, int *index) const;

    // Commands and search (CFormviewParaEditCommands.cpp).
    void OnExpandAll();
    void OnCollapseAll();
    void OnRefreshGroup();
    void OnRefreshAll();
    bool OnUpdateRefresh() const;
    void OnSelectGroup();
    void OnClearAll();
    void OnMultiBase();
    bool OnUpdateMultiBase() const;
    void OnHelp();
    // 0 when found or when nothing more was found, -1 for a rejected
    // keyword or at the top of an upward search.
    int FindCode(QString keyword, bool up = false);
    QMenu *CreateContextMenu();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CTreeListCtrl m_wndTree;
    CMachine *m_pMachine = nullptr;
    int m_nCurGroup = -1;
    int m_nCurIndex = -1;
    int m_nCurColumn = -1;
    HIMAGELIST m_ImageList = nullptr;
    QString m_strOldValue;
    QString m_strCodeText;
    std::u16string m_strNewText;
    QString m_strFindText;
    HTREEITEM m_hCurItem = 0;
    HTREEITEM m_hItems[50][ITEM_TABLE_WIDTH] = {};

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OnInitialUpdate();
    void InsertGroup(int group, int position);
    void ShowWatchMarks();
    int WatchImage(HTREEITEM item) const;
    void SetWatchImage(HTREEITEM item, int image);
    // The watch mark of a row toggles; the group page follows.
    void ToggleWatch(int group, int index);
    void SetGroupImage(HTREEITEM node);

    void OnClickTree(const NMTREEVIEWW *nm);
    void OnDblClickTree(const NMTREEVIEWW *nm);
    void OnRClickTree(const NMTREEVIEWW *nm);
    bool PreTranslateKey(int key);

    // Item -> (group << 16) | (index + 1); 0 in the low word for a node.
    std::unordered_map<HTREEITEM, int> m_ItemCodes;
    tagListHandlers m_ListHandlers;
};

extern CFormviewParaEdit *g_pFormviewParaEdit;
