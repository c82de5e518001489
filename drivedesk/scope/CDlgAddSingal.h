// Dialog 405: the drive signals that become oscilloscope channels. A tree of
// the project's drives with the signals of each drive's signal table that
// are not channels yet; OK writes the tree's selection back to g_OsciSelect,
// recounts each drive's channels and asks on-line Ethernet drives for the
// parameters the channel conversions use.
#pragma once

#include "OsciData.h"

#include <QDialog>
#include <QFont>

class CMachine;
class CTreeOptionsCtrl;
class QTreeWidgetItem;

class CDlgAddSingal : public QDialog {
    Q_OBJECT
public:
    enum { IDD = 405, IDC_TREE = 1132, IDB_TREE_IMAGES = 403 };

    explicit CDlgAddSingal(QWidget *parent = nullptr);
    ~CDlgAddSingal() override;
    // IDOK or IDCANCEL.
    int DoModal();

    void AddDriveSignals(QTreeWidgetItem *driveNode, int driveIndex, CMachine *pMachine);
    void AddGroupSignals(int driveIndex, QTreeWidgetItem *groupNode, int groupRow, CMachine *pMachine);
    void OnBnClickedOk();

    CTreeOptionsCtrl *GetTree() const { return m_pTree; }

private:
    void OnInitDialog();
    // Clears the keys of off-line drives whose table starts with a group row.
    static void CleanSelection();
    static void QueueConversionReads();

    CTreeOptionsCtrl *m_pTree = nullptr;
    QFont m_TreeFont;
};
