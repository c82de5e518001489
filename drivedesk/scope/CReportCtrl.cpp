#include "CReportCtrl.h"

CReportCtrl::CReportCtrl(QWidget *parent) : QTableWidget(parent) {}
CReportCtrl::~CReportCtrl() = default;
int CReportCtrl::InsertRow(int, const QString &) { return -1; }
void CReportCtrl::AddRowColours(int) {}
void CReportCtrl::SetRowValue(int, int32_t) {}
int32_t CReportCtrl::GetRowValue(int) const { return 0; }
void CReportCtrl::SetCellText(int, int, const QString &) {}
int CReportCtrl::InsertColumn(int, const QString &, int, int) { return -1; }
void CReportCtrl::InsertColumnColours(int) {}
void CReportCtrl::SetSwatchColor(int, COLORREF) {}
void CReportCtrl::DeleteRow(int, bool) {}
int CReportCtrl::DeleteAllRows() { return 0; }
int CReportCtrl::MoveRow(int, int) { return -1; }
unsigned CReportCtrl::GetRowState(int) const { return 0; }
bool CReportCtrl::SetRowState(int, unsigned) { return false; }
void CReportCtrl::FitToParent() {}
bool CReportCtrl::GetCheck(int) const { return false; }
bool CReportCtrl::SetCheck(int, bool) { return false; }
QString CReportCtrl::GetItemText(int, int) const { return {}; }
bool CReportCtrl::SetItemText(int, int, const QString &) { return false; }
int CReportCtrl::GetItemImage(int, int) const { return -1; }
bool CReportCtrl::SetItemImage(int, int, int) { return false; }
void CReportCtrl::SetImageList(const std::vector<QPixmap> &) {}
int CReportCtrl::GetNextSelectedItem(int) const { return -1; }
int CReportCtrl::GetSelectedCount() const { return 0; }
void CReportCtrl::SetExtendedStyle(uint32_t style) { m_nExStyle = style; }
int CReportCtrl::SubItemHitTest(const QPoint &, int *) const { return -1; }
COLORREF CReportCtrl::GetCellTextColor(int, int) const { return 0; }
COLORREF CReportCtrl::GetCellBackColor(int, int) const { return 0; }
void CReportCtrl::mousePressEvent(QMouseEvent *event) { QTableWidget::mousePressEvent(event); }
void CReportCtrl::mouseDoubleClickEvent(QMouseEvent *event) { QTableWidget::mouseDoubleClickEvent(event); }
void CReportCtrl::keyPressEvent(QKeyEvent *event) { QTableWidget::keyPressEvent(event); }
void CReportCtrl::NotifyScaleRadixChanged(int, int, int) {}
void CReportCtrl::NotifyPropertiesChanged(int) {}
bool CReportCtrl::ShowSignalProperties(int) { return false; }
