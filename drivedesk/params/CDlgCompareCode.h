// The modal compare-with-defaults dialog (template 331): on the left the
// values of the parameter tree's drive as the tree showed them when the
// dialog opened (or after the last completed upload), on the right, after
// the compare button, the codes whose value differs from their default.
// It writes nothing; on line the drive can first be read back whole.
#pragma once

#include "CTreeListCtrl.h"
#include "WinMessage.h"

#include <QDialog>

#include <functional>

class CMachine;

class CDlgCompareCode : public QDialog, public CMessageWnd {
    Q_OBJECT
public:
    enum { IDD = 331, IDC_VALUE_TREE = 123, IDC_RESULT_TREE = 124, IDC_VALUE_PLACE = 1028, IDC_RESULT_PLACE = 1029,
           IDC_COMPARE = 1142 };

    explicit CDlgCompareCode(QWidget *parent = nullptr);
    ~CDlgCompareCode() override;

    int DoModal();
    void OnInitDialog();
    void OnCompare();

    // The upload of every parameter of a drive with its progress dialog
    // (the run-control panel's, installed by the shell): true exactly when
    // it completed. Without one nothing is uploaded and the compare ends.
    using UploadRunner = std::function<bool(CMachine *pMachine)>;
    static void SetUploadRunner(UploadRunner runner);

    CTreeListCtrl m_ValueTree;
    CTreeListCtrl m_ResultTree;

private:
    void CreateValueTree();
    void CreateResultTree();
    void CreateTree(CTreeListCtrl &tree, int placeId, int treeId, int columns);
    void CopyValues();
    // False when the compare ends before it starts (a No, an upload that
    // did not complete).
    bool ReadBackFirst(CMachine *pMachine);
    void CompareGroup(HTREEITEM node, CMachine *pMachine, const QString &typeDependent);

    bool m_bInitialised = false;
};
