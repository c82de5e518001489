// Dialog 435: the configuration tables that failed to load, one row each;
// Continue (IDOK) goes on without their models, Exit (IDCANCEL) ends the program.
#pragma once

#include "CSheetReader.h"

#include <QDialog>

#include <memory>
#include <vector>

class CTreeListCtrl;
class QLabel;
class QPushButton;

class CDlgLoadResult : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 435, IDC_LIST = 125, IDC_LABEL = 1202, IDC_CONTINUE = 1142, IDC_EXIT = 1179 };

    explicit CDlgLoadResult(QWidget *parent = nullptr);
    ~CDlgLoadResult() override;

    int DoModal();

    std::vector<tagLoadResult> m_Results;
    CTreeListCtrl *GetList() const { return m_pList.get(); }

protected:
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void OnInitDialog();
    void LayoutList();

    std::unique_ptr<CTreeListCtrl> m_pList;
    QLabel *m_pLabel = nullptr;
    QPushButton *m_pContinue = nullptr;
    QPushButton *m_pExit = nullptr;
    bool m_bInitialised = false;
};
