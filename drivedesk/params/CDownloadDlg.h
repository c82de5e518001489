// The download selection dialog (template 428): before a parameter file is
// written into a drive the operator chooses its codes. The left list shows
// every code of the file by group, with its number, name and the file's
// value; the right list the chosen ones, in the same grouping and order. A
// click on a code's mark in column 0 chooses it or takes it back; pop-up
// menus do so for a group or for everything. OK writes the choice into the
// records' marks; Cancel leaves them alone.
#pragma once

#include "CTreeListCtrl.h"

#include "WinMessage.h"

#include "projstore/tagValueInfo.h"

#include <QDialog>

#include <unordered_map>

class CMachine;
class QLabel;
class QMenu;
class QPushButton;

class CDownloadDlg : public QDialog, public CMessageWnd {
    Q_OBJECT
public:
    enum { IDD = 428, IDR_MENU_AVAILABLE = 429, IDR_MENU_CHOSEN = 430 };
    static constexpr UINT IDC_AVAILABLE = 123;
    static constexpr UINT IDC_CHOSEN = 1234;
    static constexpr int IDC_NOTE = 1202;
    static constexpr int ID_SELECT_GROUP = 32861;
    static constexpr int ID_CLEAR_GROUP = 32862;
    static constexpr int ID_SELECT_ALL = 32863;
    static constexpr int ID_CLEAR_ALL = 32864;
    static constexpr int ID_CHOSEN_CLEAR_GROUP = 32867;
    static constexpr int ID_CHOSEN_CLEAR_ALL = 32868;
    // Choice images of column 0.
    static constexpr int IMAGE_NOT_CHOSEN = 7;
    static constexpr int IMAGE_CHOSEN = 8;
    static constexpr int IMAGE_NOT_DOWNLOADABLE = 9;
    // Slot 0 of a group holds its row, slot i + 1 the row of code index i.
    static constexpr int SLOT_COUNT = 256;

    explicit CDownloadDlg(QWidget *parent = nullptr);
    ~CDownloadDlg() override;

    int DoModal();
    void OnOK();

    // Clicks and menus.
    void OnClickAvailable(const NMTREEVIEWW *nm);
    void OnDblClkAvailable(const NMTREEVIEWW *nm);
    void OnClickChosen(const NMTREEVIEWW *nm);
    void OnDblClkChosen(const NMTREEVIEWW *nm);
    void OnRClickAvailable(const NMTREEVIEWW *nm);
    void OnRClickChosen(const NMTREEVIEWW *nm);
    void OnSelectGroup();
    void OnClearGroup();
    void OnSelectAll();
    void OnClearAll();

    void ChooseCode(int group, int slot);
    void UnchooseCode(int group, int slot);
    // The pop-up menus (429 left, 430 right); the caller shows them.
    QMenu *CreateAvailableMenu();
    QMenu *CreateChosenMenu();

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    CValueInfoList *m_pRecords = nullptr;   // the caller's, set before DoModal
    CMachine *m_pMachine = nullptr;         // set before DoModal
    CTreeListCtrl m_TreeAvailable;
    CTreeListCtrl m_TreeChosen;
    HTREEITEM m_hAvailable[50][SLOT_COUNT] = {};
    HTREEITEM m_hChosen[50][SLOT_COUNT] = {};
    HIMAGELIST m_ImageList = nullptr;
    int m_nMenuPos = -1;                    // group << 16 | slot of the last right click

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void OnInitDialog();
    void LayOut();
    void FillTrees();
    void AddCodeRow(int group, int index, uint16_t value, int mark);
    HTREEITEM AddGroupRow(CTreeListCtrl &list, HTREEITEM (&table)[SLOT_COUNT], int group, HTREEITEM after);
    void CopyCodeCells(HTREEITEM from, HTREEITEM to);
    void ToggleGroupImage(CTreeListCtrl &list, const NMTREEVIEWW *nm);
    // The position (group << 16 | slot) of an item of a list, -1 for none.
    int PositionOf(const CTreeListCtrl &list, HTREEITEM item) const;
    int ChoiceImage(int group, int slot) const;
    void ApplyToCodes(int group, bool choose);

    std::unordered_map<HTREEITEM, int> m_AvailablePos;
    std::unordered_map<HTREEITEM, int> m_ChosenPos;
    QLabel *m_pNote = nullptr;
    QPushButton *m_pOk = nullptr;
    QPushButton *m_pCancel = nullptr;
    bool m_bInitialised = false;
};
