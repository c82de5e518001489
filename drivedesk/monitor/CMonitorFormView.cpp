/*
 * Gives the monitoring views their common base: a coloured widget holding a tree list, with
 * columns headed from language keys, row handles kept by slot and a help menu. A derived view
 * calls CreateTree and InsertColumns; notifications of the list arrive in WindowProc, which turns
 * a right click into OnRClickTree.
 */
#include "CMonitorFormView.h"

#include "LanguageText.h"

#include <QCursor>
#include <QMenu>
#include <QResizeEvent>

namespace {

const QColor kViewBackground(220, 235, 255);

} // namespace

void CRowSlots::Set(size_t slot, HTREEITEM item)
{
    // Storing into slot 5 of an empty table makes six slots, the first five reading as no row.
    if (slot >= m_Items.size())
        m_Items.resize(slot + 1, 0);
    m_Items[slot] = item;
}

void CRowSlots::Clear()
{
    std::fill(m_Items.begin(), m_Items.end(), HTREEITEM(0));
}

CMonitorFormView::CMonitorFormView(QWidget *parent) : QWidget(parent), CMessageWnd(this)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, kViewBackground);
    setPalette(p);
    setAutoFillBackground(true);
}

CMonitorFormView::~CMonitorFormView() = default;

void CMonitorFormView::CreateTree(DWORD styleBits)
{
    RegisterTreeListClass();
    m_Tree.Create(TL_WS_CHILD | TL_WS_VISIBLE | TL_WS_BORDER | styleBits, rect(), this, IDC_TREE);
    m_Tree.SetExtendedStyle(0, 0xF0000);
    m_Tree.SetUserDataSize(256);
    for (int slot : {1, 2, 0})
        m_Tree.SetBkColor(slot, BACKGROUND);
}

void CMonitorFormView::InsertColumns(std::initializer_list<tagMonitorColumn> columns)
{
    int n = 0;
    for (const tagMonitorColumn &c : columns)
        m_Tree.InsertColumn(n++, GetLangText(QString::fromLatin1(c.key)), c.nWidth, c.nFormat);
}

void CMonitorFormView::DeleteAllColumns()
{
    // Deleting from the last column down keeps the indexes of the remaining ones valid.
    for (int c = m_Tree.GetColumnCount() - 1; c >= 0; --c)
        m_Tree.DeleteColumn(c);
}

void CMonitorFormView::SetCell(HTREEITEM item, int column, const QString &text)
{
    if (item)
        m_Tree.SetItemText(item, column, text);
}

void CMonitorFormView::ShowHelpMenu(bool enabled, std::function<void()> onHelp)
{
    // The menu deletes itself on closing, which sets the QPointer to null, so this delete acts
    // just on a menu still open.
    delete m_pHelpMenu;
    m_pHelpMenu = new QMenu(this);
    m_pHelpMenu->setAttribute(Qt::WA_DeleteOnClose);
    QAction *help = m_pHelpMenu->addAction(GetLangText(QStringLiteral("IDS_CHM")));
    help->setData(int(ID_HELP_COMMAND));
    help->setEnabled(enabled);
    connect(help, &QAction::triggered, this, std::move(onHelp));
    // popup returns at once; onHelp runs later, when the item is chosen, so whatever it captures
    // must still exist then.
    m_pHelpMenu->popup(QCursor::pos());
}

LRESULT CMonitorFormView::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_NOTIFY || !lParam)
        return CMessageWnd::WindowProc(message, wParam, lParam);
    const auto *nm = reinterpret_cast<const NMHDR *>(lParam);
    if (nm->idFrom == IDC_TREE && nm->code == NM_RCLICK)
        OnRClickTree();
    return 0;
}

void CMonitorFormView::resizeEvent(QResizeEvent *event)
{
    // CHistoryDayView's override goes straight to QWidget, as this one would spread the list under
    // its buttons.
    QWidget::resizeEvent(event);
    m_Tree.MoveWindow(rect());
}
