// A group page of the all-parameters pane (form view 329): the codes of one
// group of the current drive, one row each (watch box, code, name, value,
// minimum, maximum, default, unit), a title bar with the group's name, a
// legend of the row icons and a help list of the selected code. Here values
// are edited in place and written to the drive, codes watched, and the
// group re-read (F5). The decisions live in ParamTexts, ParamEdit and
// RecordParamChange; the page puts their answers into its controls.
#pragma once

#include "ParamList.h"

#include "CTreeListCtrl.h"
#include "WinMessage.h"

#include <QFont>
#include <QListWidget>
#include <QString>
#include <QWidget>

#include <cstdint>
#include <string>

class CMachine;
class QLabel;
class QMenu;
class QTreeWidget;

// The help list of a page: its own text and background colours.
class CMyListBox : public QListWidget {
    Q_OBJECT
public:
    explicit CMyListBox(QWidget *parent = nullptr);
    void SetColors(QColor text, QColor background);

    QColor m_crText;
    QColor m_crBk;
};

class CFormViewMould : public QWidget, public CMessageWnd {
    Q_OBJECT
public:
    enum {
        IDD = 329,
        IDC_TREE = 125,
        IDC_PLACE = 1058,
        IDC_LEGEND = 1109,
        IDC_TITLE = 1112,
        IDC_HELPLIST = 1113,
        IDR_MENU = 410,
    };
    static constexpr int ID_REFRESH_GROUP = 32822;
    static constexpr int ID_MULTI_BASE = 32842;
    static constexpr int ID_SELECT_GROUP = 32846;
    static constexpr int ID_CLEAR_GROUP = 32848;
    static constexpr int ID_HELP = 32894;
    static constexpr int ROW_TABLE_SIZE = 256;

    explicit CFormViewMould(QWidget *parent = nullptr);
    ~CFormViewMould() override;

    // Building and texts (CFormViewMould.cpp).
    void BuildPage();
    void RefreshTexts();
    // code = group << 8 | index; count consecutive codes from there.
    void RefreshValues(int nCode, int nCount);
    void ShowCodeHelp();
    void MarkPageRowEdited(int nIndex);
    // The row of code index i, or 0.
    HTREEITEM RowItem(int nIndex) const;
    // The code index of a row, -1 for anything else.
    int RowIndex(HTREEITEM item) const;

    // Editing (CFormViewMouldEdit.cpp). A value checked by the drive against
    // limits that name other codes comes back here for the drive that asked.
    void StoreEditedValue(CMachine *pMachine, const QString &oldText, const QString &newText, int nIndex,
                          int nGroup);
    void StoreEditedValue(const QString &oldText, const QString &newText, int nIndex, int nGroup);

    // Commands (CFormViewMouldCommands.cpp).
    void OnRefreshGroup();
    bool OnUpdateRefreshGroup() const;
    void OnMultiBase();
    bool OnUpdateMultiBase() const;
    void OnSelectGroup();
    void OnClearGroup();
    void OnHelp();
    // The context menu (menu 410) with its texts and enabled items.
    QMenu *CreateContextMenu();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    QTreeWidget *m_wndLegend = nullptr;
    CMyListBox *m_wndHelpList = nullptr;
    HIMAGELIST m_ImageList = nullptr;
    QLabel *m_wndTitle = nullptr;
    CMachine *m_pMachine = nullptr;
    HTREEITEM m_hCurItem = 0;
    HTREEITEM m_hRows[ROW_TABLE_SIZE] = {};
    int m_nCurColumn = -1;
    int m_nGroup = -1;
    int m_nCurIndex = -1;
    QFont m_fontTitle;
    QFont m_fontList;
    QString m_strOldValue;
    QString m_strCodeText;
    QColor m_brTitle;
    HTREEITEM m_hHelpItem = 0;
    CTreeListCtrl m_wndTree;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void OnInitialUpdate();
    void CreateLegend();
    void LayoutControls();
    void FillHelpList(int nIndex);

    void OnClickTree(const NMTREEVIEWW *nm);
    void OnSelChangedTree(const NMTREEVIEWW *nm);
    void OnDblClickTree(const NMTREEVIEWW *nm);
    LRESULT OnEndEditTree(NMTVDISPINFOW *info);
    void OnRClickTree(const NMTREEVIEWW *nm);
    // The watch box of the row at the point, when the point lies on it.
    void ToggleWatchAt(POINT pt);
    void SetWatched(int nIndex, bool watched);
    bool PreTranslateKey(int key);

    std::u16string m_KeptText;    // the text an end-edit notification is pointed at
    tagListHandlers m_ListHandlers;
};

// The check box of row index on the page of the group (the tab pane's
// page table); the watched codes themselves are left alone.
void CheckPageCode(int nGroup, int nIndex);
void UncheckPageCode(int nGroup, int nIndex);
