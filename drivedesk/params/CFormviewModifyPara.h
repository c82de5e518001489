// The change log (form view 325), the second tab of the all-parameters
// pane: the recorded parameter changes of the active drive, newest on top,
// with code, name, new and old value, time, minimum, maximum and default.
// Its current drive is also the drive RecordParamChange writes to.
#pragma once

#include "ParamList.h"

#include "CTreeListCtrl.h"
#include "WinMessage.h"

#include <QWidget>

class CMachine;
class QMenu;

class CFormviewModifyPara : public QWidget, public CMessageWnd {
    Q_OBJECT
public:
    enum { IDD = 325, IDC_TREE = 123, IDC_PLACE = 1029, IDR_MENU = 439 };
    static constexpr int ID_HELP = 32896;

    explicit CFormviewModifyPara(QWidget *parent = nullptr);
    ~CFormviewModifyPara() override;

    // Inserts one row on top and focuses it; 0. The log keeps at most 100 rows.
    int AddChangeRow(const QString &codeText, const QString &newText, const QString &oldText,
                     const QString &timeText);
    void RebuildForDrive(CMachine *pMachine);
    void OnHelp();
    // The context menu (menu 439) as it would be shown.
    QMenu *CreateContextMenu();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CMachine *m_pMachine = nullptr;
    CTreeListCtrl m_wndTree;
    HTREEITEM m_hRClickItem = 0;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void OnInitialUpdate();
    void OnRClickTree(const NMTREEVIEWW *nm);

    HIMAGELIST m_ImageList = nullptr;
    tagListHandlers m_ListHandlers;
};

extern CFormviewModifyPara *g_pFormviewModifyPara;
