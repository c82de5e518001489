/*
 * Builds the docked project tree and turns a double click into a request to the main frame. The
 * clicked item is looked up in m_Records, where the record's position is the drive number and the
 * slot is the node type. Both numbers then go to ShowDriveView. The constructor publishes the pane
 * through g_pProjectView.
 */
#include "CProjectView.h"

#include "CMainFrame.h"
#include "CViewTree.h"
#include "ResourceImages.h"

#include <QFrame>
#include <QVBoxLayout>

CProjectView *g_pProjectView = nullptr;

CProjectView::CProjectView(const QString &caption, QWidget *parent) : QDockWidget(caption, parent)
{
    g_pProjectView = this;
    OnCreate();
}

CProjectView::~CProjectView()
{
    // The global is cleared only while it still names this pane, so a pane built later keeps its
    // pointer.
    if (g_pProjectView == this)
        g_pProjectView = nullptr;
}

void CProjectView::OnCreate()
{
    // The tree sits one pixel inside a frame drawn in the button-shadow colour.
    auto *frame = new QFrame(this);
    frame->setFrameShape(QFrame::Box);
    frame->setLineWidth(1);
    QPalette pal = frame->palette();
    pal.setColor(QPalette::WindowText, pal.color(QPalette::Dark));
    frame->setPalette(pal);
    auto *layout = new QVBoxLayout(frame);
    layout->setContentsMargins(1, 1, 1, 1);
    m_pTree = new CViewTree(frame);
    layout->addWidget(m_pTree);
    setWidget(frame);
    setFocusProxy(m_pTree);

    LoadTreeImages();
    m_Font = QFont(QStringLiteral("Arial"));
    m_Font.setStyleHint(QFont::SansSerif);
    m_Font.setPixelSize(15);
    m_pTree->setFont(m_Font);
    m_pTree->setIconSize(QSize(16, 16));
    connect(m_pTree, &QTreeWidget::itemDoubleClicked, this, [this] { OpenSelectedNode(); });
}

void CProjectView::LoadTreeImages()
{
    // Emptying the list first keeps the image number equal to the list index if the images are
    // loaded again.
    m_Images.clear();
    for (int i = 0; i < PROJECT_TREE_IMAGE_COUNT; ++i)
        m_Images.append(GetProjectTreeImage(i));
}

QTreeWidgetItem *CProjectView::AppendNode(QTreeWidgetItem *parent, const QString &text, int image)
{
    auto *item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_pTree);
    item->setText(0, text);
    // An image number outside the list, such as -1, leaves the node without an icon.
    if (image >= 0 && image < m_Images.size())
        item->setIcon(0, m_Images[image]);
    return item;
}

bool CProjectView::FindSelectedNode(int &nNodeType, int &nDrive) const
{
    QTreeWidgetItem *selected = m_pTree->currentItem();
    if (!selected)
        return false;
    // If the item is hItem[7] of m_Records[2], the result is type 7 and drive 2. Without a match
    // both outputs stay untouched.
    for (int i = 0; i < m_Records.size(); ++i) {
        for (int slot = 0; slot < TREE_NODE_COUNT; ++slot) {
            if (m_Records[i].hItem[slot] == selected) {
                nNodeType = slot;
                nDrive = i;
                return true;
            }
        }
    }
    return false;
}

void CProjectView::OpenSelectedNode()
{
    int type = 0;
    int drive = 0;
    if (!FindSelectedNode(type, drive))
        return;
    if (CMainFrame *frame = CMainFrame::GetMainFrame())
        frame->ShowDriveView(type, drive);
}
