#include "CDlgAddSingal.h"

#include "CTreeOptionsCtrl.h"

#include "DialogControls.h"
#include "MessageBox.h"

CDlgAddSingal::CDlgAddSingal(QWidget *parent) : QDialog(parent), m_pTree(new CTreeOptionsCtrl(this)) {}
CDlgAddSingal::~CDlgAddSingal() = default;
int CDlgAddSingal::DoModal() { return exec() == QDialog::Accepted ? IDOK : IDCANCEL; }
void CDlgAddSingal::AddDriveSignals(QTreeWidgetItem *, int, CMachine *) {}
void CDlgAddSingal::AddGroupSignals(int, QTreeWidgetItem *, int, CMachine *) {}
void CDlgAddSingal::OnBnClickedOk() { accept(); }
void CDlgAddSingal::OnInitDialog() {}
void CDlgAddSingal::CleanSelection() {}
void CDlgAddSingal::QueueConversionReads() {}
