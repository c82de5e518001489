// The transfer result dialog (template 434): the codes of an upload's or a
// download's failed items, one row per function code with the reason and
// the code's read attribute, access and limits. It keeps copies of the
// items, so the drive may free its own at once.
#pragma once

#include "CTreeListCtrl.h"

#include "WinMessage.h"

#include <QDialog>

#include <list>
#include <vector>

class CMachine;
struct tagDownResult;

class CDlgUpDownResult : public QDialog, public CMessageWnd {
    Q_OBJECT
public:
    enum { IDD = 434 };
    static constexpr UINT IDC_TREE = 125;

    explicit CDlgUpDownResult(QWidget *parent = nullptr);
    ~CDlgUpDownResult() override;

    // Copies the drive's failed items (after freeing the copies held); the
    // number copied, 0 for a null drive.
    int CollectFailures(CMachine *pMachine);
    // Copies of items left out before the transfer, listed after the
    // drive's; the number added.
    int AddItems(const std::vector<tagDownResult> &items);
    void FreeItems();
    int DoModal();

    // The failure list after a transfer: the drive's failed items and
    // leftOut are copied, the drive's items freed with its transfer tasks
    // still queued, and the list shown when it holds any. The number of
    // items listed.
    static int ShowFailures(QWidget *parent, CMachine *pMachine, const std::vector<tagDownResult> &leftOut);

    CTreeListCtrl m_Tree;
    std::list<tagDownResult *> m_Items;
    CMachine *m_pMachine = nullptr;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void OnInitDialog();
    void AddCodeRow(int group, int index, const QString &reason);
    void AddItemRows(const tagDownResult &item);
};
