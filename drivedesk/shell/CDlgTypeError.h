// Dialog 441: the drives whose identification value did not match their
// model. OK accepts them (state 2, still connected); Cancel, Escape and the
// close box drop them (state 0, disconnected). Both walk the whole project
// list, so a drive that reached state 1 while the dialog was open counts.
#pragma once

#include <QDialog>

#include <list>
#include <memory>

class CMachine;
class CTreeListCtrl;
class QPushButton;

class CDlgTypeError : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 441, IDC_LIST = 125 };

    explicit CDlgTypeError(QWidget *parent = nullptr);
    ~CDlgTypeError() override;

    int DoModal();
    CTreeListCtrl *GetList() const { return m_pList.get(); }

    // The project's drive list (g_ProjectManage's unless set before the run).
    const std::list<CMachine *> *m_pMachineList;

    void OnOK();
    void OnCancel();
    void reject() override { OnCancel(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void OnInitDialog();
    void LayoutList();

    std::unique_ptr<CTreeListCtrl> m_pList;
    QPushButton *m_pOk = nullptr;
    QPushButton *m_pCancel = nullptr;
    bool m_bInitialised = false;
};

// "0X %04X" of a value, as the dialog shows identification values.
QString FormatIdentValue(int value);
