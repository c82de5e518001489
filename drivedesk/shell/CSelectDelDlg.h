// Dialog 423: the user ticks the drives of the project to delete. It
// deletes nothing: after IDOK the caller deletes m_DeleteList, renumbers the
// oscilloscope's channels with g_DeleteDriveMarks and makes m_pKeepMachine
// active when the active drive goes. At least one drive always stays.
#pragma once

#include "DialogControls.h"
#include "TreeList.h"

#include <QDialog>

#include <list>
#include <memory>
#include <vector>

class CMachine;
class CTreeListCtrl;
class QPushButton;

// Entry k is 1 when the drive at project position k was chosen at the last
// OK of the dialog, else 0; one entry for every position a project has.
constexpr int DELETE_DRIVE_MARKS = 256;
extern int g_DeleteDriveMarks[DELETE_DRIVE_MARKS];

class CSelectDelDlg : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 423, IDC_LIST = 125, IDC_SELECT_ALL = 1121, IDC_CLEAR_ALL = 1014 };

    explicit CSelectDelDlg(QWidget *parent = nullptr);
    ~CSelectDelDlg() override;

    int DoModal();
    void reject() override { done(IDCANCEL); }
    CTreeListCtrl *GetList() const { return m_pList.get(); }

    // The drives chosen at OK, in project order.
    std::vector<CMachine *> m_DeleteList;
    // The last drive in project order that was not ticked at OK.
    CMachine *m_pKeepMachine = nullptr;
    // The project's drive list (g_ProjectManage's unless set before the run).
    const std::list<CMachine *> *m_pMachineList;

    void OnSelectAll();
    void OnClearAll();
    void OnOK();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void OnInitDialog();
    void LayoutList();
    void SetAllChecks(bool check);

    std::unique_ptr<CTreeListCtrl> m_pList;
    std::vector<HTREEITEM> m_Rows;
    QPushButton *m_pSelectAll, *m_pClearAll, *m_pOk, *m_pCancel;
    bool m_bInitialised = false;
};

// The link-kind and address cells the drive lists show for a record.
QString LinkKindText(int linkType);
QString LinkAddressText(int linkType, uint32_t ipAddress, int comPort, int station);
