// The group page: its controls, its rows and their texts.
#include "CFormViewMould.h"

#include "CAllParaTabPane.h"
#include "CUnreadValueTip.h"
#include "ParamImages.h"
#include "ParamList.h"
#include "ParamTexts.h"

#include "CMachine.h"

#include "DialogControls.h"
#include "LanguageText.h"

#include <QHeaderView>
#include <QLabel>
#include <QTreeWidget>

#include <algorithm>

namespace {

constexpr DWORD kTreeStyle = TL_WS_CHILD | TL_WS_VISIBLE | TL_WS_BORDER | 0x110F;
constexpr int kTitleHeight = 26;
constexpr int kBottomHeight = 115;
constexpr int kTreeHeightLoss = 140;
// The check box alone in column 0; the icon stands in column 1.
constexpr int kNoImage = -2;

// A COLORREF holds red in its lowest byte, so 0x0000FF is pure red. Passing the number straight to
// QColor would swap red and blue.
QColor ColorOf(uint32_t colorref)
{
    return QColor(GetRValue(colorref), GetGValue(colorref), GetBValue(colorref));
}

bool IsEnglish()
{
    // Without a current language the answer is false.
    return g_pCurLanguage && g_pCurLanguage->INDEX == QLatin1String("EN");
}

} // namespace

CMyListBox::CMyListBox(QWidget *parent) : QListWidget(parent)
{
    SetColors(Qt::black, ColorOf(PARAM_BACKGROUND));
}

// Keeps both colours and puts them into the palette, where Text colours the entries and Base the
// area behind them.
void CMyListBox::SetColors(QColor text, QColor background)
{
    m_crText = text;
    m_crBk = background;
    QPalette p = palette();
    p.setColor(QPalette::Text, m_crText);
    p.setColor(QPalette::Base, m_crBk);
    setPalette(p);
}

CFormViewMould::CFormViewMould(QWidget *parent) : QWidget(parent), CMessageWnd(this)
{
    OnInitialUpdate();
}

CFormViewMould::~CFormViewMould()
{
    // The tree goes before the image list it draws from.
    m_wndTree.DestroyWindow();
    if (m_ImageList)
        ImageList_Destroy(m_ImageList);
}

// Builds the whole page once, from the constructor. LayoutControls comes last because it places
// the title, tree, legend and help list, which must all exist by then.
void CFormViewMould::OnInitialUpdate()
{
    m_ListHandlers.click = [this](const NMTREEVIEWW *nm) { OnClickTree(nm); };
    m_ListHandlers.selChanged = [this](const NMTREEVIEWW *nm) { OnSelChangedTree(nm); };
    m_ListHandlers.dblClick = [this](const NMTREEVIEWW *nm) { OnDblClickTree(nm); };
    m_ListHandlers.rClick = [this](const NMTREEVIEWW *nm) { OnRClickTree(nm); };
    m_ListHandlers.endEdit = [this](NMTVDISPINFOW *info) { OnEndEditTree(info); };
    m_wndTitle = new QLabel(this);
    SetDlgCtrlID(m_wndTitle, IDC_TITLE);
    m_wndLegend = new QTreeWidget(this);
    SetDlgCtrlID(m_wndLegend, IDC_LEGEND);
    m_wndHelpList = new CMyListBox(this);
    SetDlgCtrlID(m_wndHelpList, IDC_HELPLIST);
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);

    RegisterTreeListClass();
    // The height of 300 is provisional; LayoutControls sets the real one.
    m_wndTree.Create(kTreeStyle, QRect(0, kTitleHeight, width(), 300), this, GetSafeHwnd(), IDC_TREE);
    SetDlgCtrlID(m_wndTree.GetWidget(), IDC_TREE);
    m_wndTree.GetWidget()->installEventFilter(this);
    new CUnreadValueTip(
        m_wndTree, [this](HTREEITEM item) { return IsValueUnread(m_pMachine, m_nGroup, RowIndex(item)); }, this);
    m_ImageList = CreateParamImageList();
    InsertCodeColumns(m_wndTree, 2);
    InitParamList(m_wndTree, m_ImageList);

    CreateLegend();
    m_fontTitle = QFont(QStringLiteral("Arial"));
    m_fontTitle.setPixelSize(24);
    m_fontList = QFont(QStringLiteral("Arial"));
    m_fontList.setPixelSize(15);
    m_wndLegend->setFont(m_fontList);
    m_wndHelpList->setFont(m_fontList);
    m_wndTitle->setFont(m_fontTitle);
    // White on the title colour.
    m_brTitle = QColor(75, 125, 159);
    QPalette p = m_wndTitle->palette();
    p.setColor(QPalette::Window, m_brTitle);
    p.setColor(QPalette::WindowText, Qt::white);
    m_wndTitle->setPalette(p);
    // A label does not paint its background by itself, so without this the title colour would not
    // show.
    m_wndTitle->setAutoFillBackground(true);
    LayoutControls();
}

void CFormViewMould::CreateLegend()
{
    m_wndLegend->setColumnCount(2);
    m_wndLegend->setHeaderLabels({GetLangText(QStringLiteral("IDS_CFormViewMould_str4")),
                                  GetLangText(QStringLiteral("IDS_CFormViewMould_str5"))});
    m_wndLegend->header()->resizeSection(0, 45);
    m_wndLegend->header()->resizeSection(1, 320);
    m_wndLegend->setRootIsDecorated(false);
    m_wndLegend->setSelectionBehavior(QAbstractItemView::SelectRows);
    QPalette p = m_wndLegend->palette();
    p.setColor(QPalette::Base, ColorOf(PARAM_BACKGROUND));
    m_wndLegend->setPalette(p);
    // Text numbers run four ahead of the images: image 2 has the text str6 and image 6 has str10.
    for (int image = 2; image <= 6; ++image) {
        auto *row = new QTreeWidgetItem(m_wndLegend);
        row->setIcon(0, QIcon(ParamImage(image)));
        row->setText(1, GetLangText(QStringLiteral("IDS_CFormViewMould_str%1").arg(image + 4)));
    }
}

void CFormViewMould::LayoutControls()
{
    const int w = width(), h = height();
    m_wndTitle->setGeometry(0, 0, w, kTitleHeight);
    // A page lower than kTreeHeightLoss would give a negative height, so it is held at 0.
    m_wndTree.MoveWindow(QRect(0, kTitleHeight, w, std::max(0, h - kTreeHeightLoss)));
    const int y = h - kBottomHeight;
    m_wndLegend->setGeometry(0, y, w * 2 / 5, kBottomHeight);
    // The help list takes what the legend leaves, so rounding loses no pixel: a width of 803
    // splits into 321 and 482.
    m_wndHelpList->setGeometry(w * 2 / 5, y, w - w * 2 / 5, kBottomHeight);
}

void CFormViewMould::resizeEvent(QResizeEvent *)
{
    LayoutControls();
}

// The row of a code index, or 0 when the index is outside the table or has no row, so callers can
// pass an unchecked index.
HTREEITEM CFormViewMould::RowItem(int nIndex) const
{
    return nIndex >= 0 && nIndex < ROW_TABLE_SIZE ? m_hRows[nIndex] : 0;
}

int CFormViewMould::RowIndex(HTREEITEM item) const
{
    // Unused places in the table hold 0, so a null item would otherwise match the first of them
    // and give a false index.
    if (!item)
        return -1;
    const auto *end = m_hRows + ROW_TABLE_SIZE;
    const auto *at = std::find(m_hRows, end, item);
    return at == end ? -1 : int(at - m_hRows);
}

// Builds the rows of the page's group anew, one for each code, with the code index as the place in
// m_hRows. A page without a group, -1, is left as it is.
void CFormViewMould::BuildPage()
{
    if (m_nGroup == -1)
        return;
    m_wndTree.DeleteAllItems();
    std::fill(std::begin(m_hRows), std::end(m_hRows), HTREEITEM(0));
    // These handles belonged to the deleted rows. With m_hHelpItem at 0, ShowCodeHelp fills the
    // help list again for the next focused row.
    m_hCurItem = m_hHelpItem = 0;
    m_wndHelpList->clear();
    const int count = CodeCount(m_pMachine, m_nGroup);
    for (int i = 0; i < count; ++i) {
        const HTREEITEM item = m_wndTree.InsertItem(u"", kNoImage, kNoImage);
        m_hRows[i] = item;
        FillCodeRow(m_wndTree, item, m_pMachine, m_nGroup, i);
    }
}

// Writes the texts into the rows that are already there, so BuildPage must have made them for the
// current group. The title changes only when there is a drive.
void CFormViewMould::RefreshTexts()
{
    const int count = CodeCount(m_pMachine, m_nGroup);
    for (int i = 0; i < count; ++i)
        RefreshCodeTexts(m_wndTree, m_hRows[i], m_pMachine, m_nGroup, i);
    if (m_pMachine)
        m_wndTitle->setText(GroupPageTitle(m_pMachine, m_nGroup));
}

void CFormViewMould::RefreshValues(int nCode, int nCount)
{
    if (nCode == -1 || !m_pMachine)
        return;
    const int group = TableCodeGroup(nCode), first = TableCodeIndex(nCode);
    // Only this page's group, and only the codes it has.
    if (group != m_nGroup)
        return;
    // The range is cut at the end of the group: first 10 with nCount 5 in a group of 12 codes
    // refreshes rows 10 and 11. A negative count refreshes none.
    const int end = std::min(CodeCount(m_pMachine, group), first + std::max(nCount, 0));
    for (int i = first; i < end; ++i)
        RefreshValueCell(m_wndTree, m_hRows[i], m_pMachine, group, i);
}

void CFormViewMould::FillHelpList(int nIndex)
{
    // Cleared first, so the list ends up empty when there is no drive or no row.
    m_wndHelpList->clear();
    if (m_pMachine && nIndex >= 0)
        m_wndHelpList->addItems(CodeHelpLines(m_pMachine, m_nGroup, nIndex, IsEnglish()));
}

void CFormViewMould::ShowCodeHelp()
{
    const HTREEITEM item = m_wndTree.GetFocusItem();
    // Help is filled only when the focus has moved to another row, so repeated calls for the same
    // row cost nothing.
    if (item == m_hHelpItem)
        return;
    m_hHelpItem = item;
    // Becomes -1 when no row has the focus, which FillHelpList takes as nothing to show.
    m_nCurIndex = RowIndex(item);
    FillHelpList(m_nCurIndex);
}

void CFormViewMould::MarkPageRowEdited(int nIndex)
{
    MarkValueCellEdited(m_wndTree, RowItem(nIndex));
}

namespace {

// Gives null while there is no pane or for a group out of range. The page entry itself is also
// tested by the callers.
CFormViewMould *PageOfGroup(int nGroup)
{
    if (!g_pAllParaTabPane || nGroup < 0 || nGroup >= FUNCODE_GROUP_COUNT)
        return nullptr;
    return g_pAllParaTabPane->m_pPages[nGroup];
}

} // namespace

// Ticks a code's check box on its group page. A group without a page or an index without a row is
// passed over silently, so callers need not test for either.
void CheckPageCode(int nGroup, int nIndex)
{
    if (CFormViewMould *page = PageOfGroup(nGroup); page && page->RowItem(nIndex))
        page->m_wndTree.SetCheck(page->RowItem(nIndex), TRUE);
}

// The counterpart of CheckPageCode, with the same silent return when there is no page or row.
void UncheckPageCode(int nGroup, int nIndex)
{
    if (CFormViewMould *page = PageOfGroup(nGroup); page && page->RowItem(nIndex))
        page->m_wndTree.SetCheck(page->RowItem(nIndex), FALSE);
}
