#include "CTreeOptionsCtrl.h"

CTreeOptionsCtrl::CTreeOptionsCtrl(QWidget *parent) : QTreeWidget(parent)
{
    for (int i = 0; i < OSCI_CHANNEL_COUNT; ++i)
        m_Selection[i] = g_OsciSelect[i];
}
CTreeOptionsCtrl::~CTreeOptionsCtrl() = default;
int CTreeOptionsCtrl::CheckLimits(int) const { return 0; }
QTreeWidgetItem *CTreeOptionsCtrl::InsertItem(const QString &, int, uint32_t, QTreeWidgetItem *) { return nullptr; }
int CTreeOptionsCtrl::GetItemImage(const QTreeWidgetItem *) { return -1; }
void CTreeOptionsCtrl::SetItemImage(QTreeWidgetItem *, int) {}
uint32_t CTreeOptionsCtrl::GetItemData(const QTreeWidgetItem *) { return 0; }
std::vector<QIcon> CTreeOptionsCtrl::MakeImageList() { return {}; }
void CTreeOptionsCtrl::OnItemClicked(QTreeWidgetItem *) {}
void CTreeOptionsCtrl::mousePressEvent(QMouseEvent *event) { QTreeWidget::mousePressEvent(event); }
bool CTreeOptionsCtrl::Toggle(QTreeWidgetItem *) { return false; }
