/*
 * Shows signals as tree items whose picture is also their state, and keeps m_Selection in step
 * with it. A left press or OnItemClicked leads to Toggle, which reads the item's image index and
 * key, asks CheckLimits before choosing, and then changes both the picture and the matching entry.
 * The constructor copies g_OsciSelect, and nothing here writes back to it.
 */
#include "CTreeOptionsCtrl.h"

#include "LanguageText.h"
#include "MessageBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>

namespace {

constexpr int PARAM_ROLE = Qt::UserRole;
// The index is stored beside the icon because Toggle has to read the state back, and an icon does
// not tell its index.
constexpr int IMAGE_ROLE = Qt::UserRole + 1;

QIcon NodeImage()
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(0, 0, 128));
    p.setBrush(QColor(255, 220, 120));
    p.drawRect(2, 4, 11, 9);
    p.drawLine(2, 4, 5, 2);
    p.drawLine(5, 2, 8, 4);
    return QIcon(pm);
}

QIcon CheckImage(bool ticked)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setPen(QColor(0, 0, 0));
    p.setBrush(Qt::white);
    p.drawRect(2, 2, 11, 11);
    if (ticked) {
        p.setPen(QPen(QColor(0, 128, 0), 2));
        p.drawLine(4, 8, 7, 11);
        p.drawLine(7, 11, 12, 4);
    }
    return QIcon(pm);
}

} // namespace

CTreeOptionsCtrl::CTreeOptionsCtrl(QWidget *parent) : QTreeWidget(parent), m_Images(MakeImageList())
{
    for (int i = 0; i < OSCI_CHANNEL_COUNT; ++i)
        m_Selection[i] = g_OsciSelect[i];
    setHeaderHidden(true);
    setColumnCount(1);
    // No expand buttons, as the dialog's tree has always been: a
    // double-click opens and closes a node.
    setRootIsDecorated(false);
    setExpandsOnDoubleClick(true);
    setStyleSheet(QStringLiteral("QTreeView::branch { image: none; border-image: none; }"));
}

CTreeOptionsCtrl::~CTreeOptionsCtrl() = default;

std::vector<QIcon> CTreeOptionsCtrl::MakeImageList()
{
    // Indices not assigned below stay null icons and draw nothing.
    std::vector<QIcon> images(IMAGE_COUNT);
    images[IMAGE_NODE] = NodeImage();
    images[IMAGE_UNCHOSEN] = CheckImage(false);
    images[IMAGE_CHOSEN] = CheckImage(true);
    images[IMAGE_GROUP] = NodeImage();
    return images;
}

// A key of 0 marks a free entry. The total is tested first, so a full selection gives -1 even when
// the drive also has its 10.
int CTreeOptionsCtrl::CheckLimits(int driveNo) const
{
    int used = 0;
    int ofDrive = 0;
    for (const tagOsciSelect &s : m_Selection) {
        if (s.nKey == 0)
            continue;
        ++used;
        if (OsciSelectKeyDrive(s.nKey) == driveNo)
            ++ofDrive;
    }
    if (used >= OSCI_CHANNEL_COUNT)
        return -1;
    if (ofDrive >= MAX_PER_DRIVE)
        return -2;
    return 0;
}

// The image passed in sets the item's state without touching m_Selection, so an item inserted as
// IMAGE_CHOSEN needs its key in there already.
QTreeWidgetItem *CTreeOptionsCtrl::InsertItem(const QString &text, int image, uint32_t param, QTreeWidgetItem *parent)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, text);
    item->setData(0, PARAM_ROLE, param);
    SetItemImage(item, image);
    return item;
}

int CTreeOptionsCtrl::GetItemImage(const QTreeWidgetItem *item)
{
    return item ? item->data(0, IMAGE_ROLE).toInt() : -1;
}

void CTreeOptionsCtrl::SetItemImage(QTreeWidgetItem *item, int image)
{
    item->setData(0, IMAGE_ROLE, image);
    // An index outside the strip is still stored, but the item shows no icon.
    item->setIcon(0, image >= 0 && size_t(image) < m_Images.size() ? m_Images[size_t(image)] : QIcon());
}

uint32_t CTreeOptionsCtrl::GetItemData(const QTreeWidgetItem *item)
{
    return item ? item->data(0, PARAM_ROLE).toUInt() : 0;
}

bool CTreeOptionsCtrl::Toggle(QTreeWidgetItem *item)
{
    const uint32_t key = GetItemData(item);
    switch (GetItemImage(item)) {
    case IMAGE_UNCHOSEN: {
        // The limit of 20 goes before the limit of 10.
        const int limit = CheckLimits(OsciSelectKeyDrive(key));
        if (limit == -1 || limit == -2) {
            AfxMessageBox(GetLangText(limit == -1 ? QStringLiteral("IDS_CTreeOptionsCtrl_str1")
                                                  : QStringLiteral("IDS_CTreeOptionsCtrl_str2")),
                          MB_OK, this);
            return false;
        }
        // CheckLimits has just found fewer than 20 entries in use, so the loop below is sure to
        // meet a free one.
        SetItemImage(item, IMAGE_CHOSEN);
        for (tagOsciSelect &s : m_Selection)
            if (s.nKey == 0) {
                s.nKey = key;
                s.bNew = 1;
                break;
            }
        return true;
    }
    case IMAGE_CHOSEN:
        SetItemImage(item, IMAGE_UNCHOSEN);
        for (tagOsciSelect &s : m_Selection)
            if (s.nKey == key) {
                // The default entry has to have key 0, or the place would not count as free again.
                s = tagOsciSelect();
                break;
            }
        return true;
    // Nodes and groups have no choice to change; true lets the press go on to the tree, which
    // selects them.
    default:
        return true;
    }
}

void CTreeOptionsCtrl::OnItemClicked(QTreeWidgetItem *item)
{
    // A refused item does not become the current one, matching what a refused press does.
    if (item && Toggle(item))
        setCurrentItem(item);
}

void CTreeOptionsCtrl::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton) {
        QTreeWidgetItem *item = itemAt(event->position().toPoint());
        // A refused choice gets no default handling, so the tree's selection stays.
        if (item && !Toggle(item))
            return;
    }
    QTreeWidget::mousePressEvent(event);
}
