// The watched-parameter view (form view 328), tab 1 of the bottom pane: the
// codes the user chose to watch on the active drive, one row each with its
// live value, limits, default and unit. The drive's "mark.db" keeps them
// across restarts and the drive reads their blocks cyclically. The group
// pages and the parameter tree add and remove codes here; the view edits a
// watched value in place or in the multi-base dialog, unwatches a code by
// its box, clears all and opens the help. Rows are keyed by their code
// word, so a code is watched once and an edit of a row writes its own code.
#pragma once

#include "ParamList.h"

#include "CTreeListCtrl.h"
#include "WinMessage.h"

#include <QString>
#include <QWidget>

#include <string>
#include <vector>

class CMachine;
class QMenu;

class CFormViewSelectPara : public QWidget, public CMessageWnd {
    Q_OBJECT
public:
    enum { IDD = 328, IDC_TREE = 123, IDC_PLACE = 1057, IDR_MENU = 415 };
    static constexpr int ID_CLEAR_ALL = 32851;
    static constexpr int ID_HELP = 32898;

    explicit CFormViewSelectPara(QWidget *parent = nullptr);
    ~CFormViewSelectPara() override;

    // Rows and values (CFormViewSelectPara.cpp).
    void AddWatchedCode(int nGroup, int nIndex);
    void RemoveWatchedCode(int nGroup, int nIndex);
    void RebuildForDrive(CMachine *pMachine);
    // block = group << 24 | first index << 16 | count.
    void RefreshValues(int nBlock);
    static void UpdateRows(CFormViewSelectPara *pView);
    void MarkEditedCode(int nGroup, int nIndex);
    // The row of a watched code, or 0; the code word of a row, or -1.
    HTREEITEM RowOfCode(int nGroup, int nIndex) const;
    int CodeOfRow(HTREEITEM item) const;
    int GetRowCount() const { return int(m_Rows.size()); }

    // Commands (CFormViewSelectParaCommands.cpp).
    void OnClearAll();
    bool OnUpdateClearAll() const;
    void OnHelp();
    bool OnUpdateHelp() const;
    QMenu *CreateContextMenu();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CMachine *m_pMachine = nullptr;
    CTreeListCtrl m_wndTree;
    int m_nCurGroup = -1;
    int m_nCurIndex = -1;
    HTREEITEM m_hCurItem = 0;
    int m_nCurColumn = -1;
    QString m_strCodeText;
    QString m_strOldValue;
    // Set by a double click that opens the in-place editor, cleared when
    // the edit ends.
    bool m_bEditing = false;

protected:
    void resizeEvent(QResizeEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct tagWatchedRow {
        HTREEITEM item;
        int nCode;   // (group << 16) + index
    };

    void OnInitialUpdate();
    // The row of a code of the drive, without its mark or its cyclic read;
    // false for a code the drive lacks or one watched already.
    bool AppendRow(int group, int index);
    int RowPosition(int code) const;
    void DeleteRow(int position);
    // RemoveWatchedCode, and the group page and the parameter tree forget
    // the mark too.
    void UnwatchCode(int code);

    // Clicks and editing (CFormViewSelectParaEdit.cpp).
    void OnClickTree(const NMTREEVIEWW *nm);
    void OnDblClickTree(const NMTREEVIEWW *nm);
    void OnEndEditTree(NMTVDISPINFOW *info);
    void OnRClickTree(const NMTREEVIEWW *nm);
    // True for a click that lands on a row's box.
    bool OnCheckBox(POINT pt) const;
    // The key filter of the edit box of a scaled decimal; true swallows the key.
    bool FilterEditKey(QObject *editor, int key, Qt::KeyboardModifiers modifiers);

    std::vector<tagWatchedRow> m_Rows;
    HIMAGELIST m_ImageList = nullptr;
    std::u16string m_KeptText;    // the text an end-edit notification is pointed at
    tagListHandlers m_ListHandlers;
};

extern CFormViewSelectPara *g_pFormViewSelectPara;
