/*
 * Implements a report-style list on top of QTableWidget, with per-row colours, an integer value,
 * cell images and check boxes, and reports state changes in list-view terms. A row's colours and
 * value sit in a record owned by m_Records, and the cell in column 0 carries only its address, so
 * records must be detached and freed along with their rows. Selection, focus and check changes all
 * end in EmitStateChange, which emits ItemChanged with old and new state bits. Mouse presses pass
 * through OnPress for the check boxes, and double clicks go on to OnDblClick, which edits a cell
 * or opens the signal dialog and tells the list bar.
 */
#include "CReportCtrl.h"

#include "CFormviewOsciListBar.h"
#include "CFormviewOsciView.h"
#include "CReportCtrlDelegate.h"
#include "CSignalProperty.h"

#include "DialogControls.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMetaObject>
#include <QMouseEvent>
#include <QPalette>
#include <QThread>

#include <algorithm>

namespace {

constexpr int RECORD_ROLE = Qt::UserRole;      // column 0: the row's colour record
constexpr int IMAGE_ROLE = Qt::UserRole + 1;   // every cell: its image index

COLORREF ColorRefOf(const QColor &c)
{
    return RGB(c.red(), c.green(), c.blue());
}

// Only the low two bits of format choose the side; higher bits are ignored, and a value matching
// neither right nor centre gives left.
Qt::Alignment AlignmentOf(int format)
{
    switch (format & 3) {
    case CReportCtrl::LVCFMT_RIGHT:
        return Qt::AlignRight | Qt::AlignVCenter;
    case CReportCtrl::LVCFMT_CENTER:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

} // namespace

CReportCtrl::CReportCtrl(QWidget *parent) : QTableWidget(parent)
{
    SetDlgCtrlID(this, IDC_CHANNEL_LIST);
    // setItemDelegate does not take ownership, so the delegate is given this list as its parent to
    // be deleted with it.
    setItemDelegate(new CReportCtrlDelegate(this));
    PreSubclassWindow();
    // Both slots are tied to the selection model present now. If setSelectionModel replaced it
    // later, selection and focus changes would no longer reach ItemChanged.
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &CReportCtrl::OnSelectionChanged);
    connect(selectionModel(), &QItemSelectionModel::currentChanged, this, &CReportCtrl::OnCurrentChanged);
}

CReportCtrl::~CReportCtrl()
{
    // Emptying the list changes selection and focus; blocking signals first keeps ItemChanged from
    // reaching listeners during destruction.
    blockSignals(true);
    DeleteAllRows();
}

// A report list that never edits, sorts or selects columns; the list bar adds
// grid lines and check boxes.
void CReportCtrl::PreSubclassWindow()
{
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setSortingEnabled(false);
    setWordWrap(false);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(false);
    horizontalHeader()->setHighlightSections(false);
    SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
}

// The palette is read at each call, but AddRowColours copies the result into the record, so rows
// that already exist keep their old colours after a palette change.
COLORREF CReportCtrl::WindowTextColour()
{
    return ColorRefOf(QApplication::palette().color(QPalette::Active, QPalette::Text));
}

COLORREF CReportCtrl::WindowColour()
{
    return ColorRefOf(QApplication::palette().color(QPalette::Active, QPalette::Base));
}

// Returns null for a row out of range, a missing column 0 cell or a cell with no address stored.
// The pointer is good only until the row's record is freed or replaced.
CReportCtrl::tagRowColours *CReportCtrl::Record(int row) const
{
    const QTableWidgetItem *cell = row >= 0 && row < rowCount() ? item(row, 0) : nullptr;
    return cell ? reinterpret_cast<tagRowColours *>(cell->data(RECORD_ROLE).value<quintptr>()) : nullptr;
}

void CReportCtrl::SetRecord(int row, tagRowColours *record)
{
    Cell(row, 0)->setData(RECORD_ROLE, QVariant::fromValue(quintptr(record)));
}

// Matches by address, not by content, so two rows with equal colours cannot be confused. The other
// elements must stay where they are in memory, because their cells hold raw addresses.
void CReportCtrl::FreeRecord(tagRowColours *record)
{
    m_Records.remove_if([record](const tagRowColours &r) { return &r == record; });
}

// Creates the cell on first use, so a caller that only wants to look should use item(), which may
// return null. The table owns the cell after setItem.
QTableWidgetItem *CReportCtrl::Cell(int row, int column)
{
    QTableWidgetItem *cell = item(row, column);
    if (cell)
        return cell;
    cell = new QTableWidgetItem;
    // The flags leave out ItemIsUserCheckable, so Qt's standard handling does not toggle the box;
    // OnPress does that.
    cell->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    const QTableWidgetItem *title = horizontalHeaderItem(column);
    cell->setTextAlignment(title ? Qt::Alignment(title->textAlignment()) : Qt::AlignLeft | Qt::AlignVCenter);
    // -1 means no image. SetImageList skips such cells when it rebinds the pictures.
    cell->setData(IMAGE_ROLE, -1);
    if (column == 0 && (m_nExStyle & LVS_EX_CHECKBOXES))
        cell->setCheckState(Qt::Unchecked);
    setItem(row, column, cell);
    return cell;
}

int CReportCtrl::InsertRow(int row, const QString &text)
{
    if (row < 0)
        return -1;
    // A row past the end appends: with 3 rows, asking for 10 inserts at 3, and 3 is returned.
    // Callers should go on with the returned index.
    row = std::min(row, rowCount());
    insertRow(row);
    Cell(row, 0)->setText(text);
    AddRowColours(row);
    return row;
}

// Gives the row a fresh record in default colours, one entry per column. Called on a row that
// already has one, it resets the colours but carries the value over.
void CReportCtrl::AddRowColours(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    tagRowColours *old = Record(row);
    tagRowColours &record = m_Records.emplace_back();
    record.nValue = old ? old->nValue : 0;
    record.text.assign(columnCount(), WindowTextColour());
    record.back.assign(columnCount(), WindowColour());
    // The old record goes only after its value has been copied, and the cell is pointed at the new
    // one straight afterwards.
    if (old)
        FreeRecord(old);
    SetRecord(row, &record);
}

void CReportCtrl::SetRowValue(int row, int32_t value)
{
    if (tagRowColours *record = Record(row))
        record->nValue = value;
}

int32_t CReportCtrl::GetRowValue(int row) const
{
    const tagRowColours *record = Record(row);
    return record ? record->nValue : 0;
}

void CReportCtrl::SetCellText(int row, int column, const QString &text)
{
    // The list bar's value refresh may run on the capture's receive thread.
    if (QThread::currentThread() != thread()) {
        // The lambda holds its own copy of the text and runs later on the list's thread. The row
        // is looked up only then, and SetItemText ignores it if it is out of range by that time.
        QMetaObject::invokeMethod(
            this, [this, row, column, text] { SetCellText(row, column, text); }, Qt::QueuedConnection);
        return;
    }
    SetItemText(row, column, text);
}

int CReportCtrl::InsertColumn(int column, const QString &title, int format, int width)
{
    if (column < 0)
        return -1;
    column = std::min(column, columnCount());
    insertColumn(column);
    auto *header = new QTableWidgetItem(title);
    // Cell() copies this alignment into cells it creates later; cells that already exist are not
    // changed by it.
    header->setTextAlignment(AlignmentOf(format));
    setHorizontalHeaderItem(column, header);
    setColumnWidth(column, width);
    InsertColumnColours(column);
    return column;
}

// Keeps the colour arrays in step with the columns. Inserting at column 1 into a record with 3
// entries moves old entries 1 and 2 to 2 and 3, so each colour stays with its column.
void CReportCtrl::InsertColumnColours(int column)
{
    for (tagRowColours &record : m_Records) {
        const auto at = size_t(std::clamp(column, 0, int(record.text.size())));
        record.text.insert(record.text.begin() + at, WindowTextColour());
        record.back.insert(record.back.begin() + at, WindowColour());
    }
}

// Colours the background of column 1. A row out of range stands for the whole list: with 4 rows,
// row 2 touches just that row, while -1 or 9 runs over rows 0 to 3.
void CReportCtrl::SetSwatchColor(int row, COLORREF colour)
{
    if (colour == DEFAULT_COLOUR)
        colour = WindowColour();
    const bool everyRow = row < 0 || row >= rowCount();
    for (int r = everyRow ? 0 : row; r < (everyRow ? rowCount() : row + 1); ++r) {
        tagRowColours *record = Record(r);
        if (!record)
            continue;
        // A record with fewer than two columns has no entry 1, so its whole background takes the
        // colour instead.
        if (record->back.size() >= 2)
            record->back[1] = colour;
        else
            record->back.assign(record->back.size(), colour);
    }
    Redraw();
}

void CReportCtrl::Redraw()
{
    // repaint() draws at once, whereas update() would wait for the event loop. The colours live
    // outside the model, so changing them triggers no redraw by itself.
    viewport()->repaint();
}

void CReportCtrl::DeleteRow(int row, bool selectNext)
{
    if (row < 0 || row >= rowCount())
        return;
    // Done before the removal, while the next row still has index row + 1; it then slides into the
    // deleted row's place with its selection.
    if (selectNext && row + 1 < rowCount())
        SetRowState(row + 1, ROW_SELECTED);
    tagRowColours *record = Record(row);
    // The address is cleared before the record is freed, so anything that reads the row during
    // removal finds no record and falls back to defaults rather than following a stale pointer.
    SetRecord(row, nullptr);
    if (record)
        FreeRecord(record);
    removeRow(row);
}

int CReportCtrl::DeleteAllRows()
{
    const int count = rowCount();
    // Holds back painting while the rows are half dismantled. The count returned is the number of
    // rows before clearing.
    setUpdatesEnabled(false);
    for (int r = 0; r < count; ++r) {
        tagRowColours *record = Record(r);
        SetRecord(r, nullptr);
        if (record)
            FreeRecord(record);
    }
    setRowCount(0);
    setUpdatesEnabled(true);
    return count;
}

// The row's cells move with it, so its texts, images, check state and colour
// record go along; selection and focus are restored from its saved state.
int CReportCtrl::MoveRow(int from, int to)
{
    if (from < 0 || from >= rowCount())
        return -1;
    // The target is the row's final index, counted after it has been taken out. With 5 rows,
    // moving 1 to 3 puts it below old rows 2 and 3 and above old row 4.
    to = std::clamp(to, 0, rowCount() - 1);
    if (to == from)
        return to;
    const unsigned state = GetRowState(from);
    std::vector<QTableWidgetItem *> cells(size_t(columnCount()), nullptr);
    // takeItem hands the cells over to this function; left in place, they would be deleted by
    // removeRow.
    for (int c = 0; c < columnCount(); ++c)
        cells[size_t(c)] = takeItem(from, c);
    removeRow(from);
    insertRow(to);
    for (int c = 0; c < columnCount(); ++c)
        if (cells[size_t(c)])
            setItem(to, c, cells[size_t(c)]);
    SetRowState(to, state);
    return to;
}

// Reports one flag from each on/off pair, so the result can be handed to SetRowState to restore
// the row, as MoveRow does.
unsigned CReportCtrl::GetRowState(int row) const
{
    if (row < 0 || row >= rowCount())
        return ROW_UNSELECTED | ROW_UNCHECKED | ROW_UNFOCUSED;
    // isRowSelected wants the entire row selected; a single selected cell does not count.
    const bool selected = selectionModel()->isRowSelected(row, QModelIndex());
    const bool focused = currentIndex().isValid() && currentIndex().row() == row;
    return (selected ? ROW_SELECTED : ROW_UNSELECTED) | (GetCheck(row) ? ROW_CHECKED : ROW_UNCHECKED)
        | (focused ? ROW_FOCUSED : ROW_UNFOCUSED);
}

// Applies only the flags given and leaves other aspects alone. If both flags of a pair are set,
// the "off" one wins because it runs later. The result is false when a check change fails, which
// includes a list without check boxes, though the other flags still take effect.
bool CReportCtrl::SetRowState(int row, unsigned flags)
{
    if (flags == 0)
        return false;
    if (row < 0 || row >= rowCount())
        return false;
    bool ok = true;
    const QModelIndex at = model()->index(row, 0);
    if (flags & ROW_SELECTED)
        selectionModel()->select(at, QItemSelectionModel::Select | QItemSelectionModel::Rows);
    if (flags & ROW_UNSELECTED)
        selectionModel()->select(at, QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    if (flags & ROW_CHECKED)
        ok = SetCheck(row, true) && ok;
    if (flags & ROW_UNCHECKED)
        ok = SetCheck(row, false) && ok;
    if (flags & ROW_FOCUSED)
        selectionModel()->setCurrentIndex(at, QItemSelectionModel::NoUpdate);
    if ((flags & ROW_UNFOCUSED) && currentIndex().row() == row)
        selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    return ok;
}

void CReportCtrl::FitToParent()
{
    if (QWidget *parent = parentWidget())
        setGeometry(parent->rect());
}

bool CReportCtrl::GetCheck(int row) const
{
    const QTableWidgetItem *cell = row >= 0 && row < rowCount() ? item(row, 0) : nullptr;
    return cell && cell->checkState() == Qt::Checked;
}

// Fails without the check box style. Setting the state a row already has succeeds but emits
// nothing.
bool CReportCtrl::SetCheck(int row, bool check)
{
    if (row < 0 || row >= rowCount() || !(m_nExStyle & LVS_EX_CHECKBOXES))
        return false;
    const bool was = GetCheck(row);
    Cell(row, 0)->setCheckState(check ? Qt::Checked : Qt::Unchecked);
    if (was != check) {
        // The box has already changed here, so ItemState's check bits are masked out and the old
        // and new ones are put in by hand.
        const unsigned other = ItemState(row) & ~LVIS_STATEIMAGEMASK;
        EmitStateChange(row, other | CheckImageState(was), other | CheckImageState(check));
    }
    return true;
}

QString CReportCtrl::GetItemText(int row, int column) const
{
    const QTableWidgetItem *cell = item(row, column);
    return cell ? cell->text() : QString();
}

bool CReportCtrl::SetItemText(int row, int column, const QString &text)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return false;
    QTableWidgetItem *cell = Cell(row, column);
    if (cell->text() != text)
        cell->setText(text);
    return true;
}

int CReportCtrl::GetItemImage(int row, int column) const
{
    const QTableWidgetItem *cell = item(row, column);
    return cell ? cell->data(IMAGE_ROLE).toInt() : -1;
}

// The index is stored even when the image list has no such picture; the cell then shows none, and
// SetImageList can fill it in later. Columns after the first need the sub-item image style.
bool CReportCtrl::SetItemImage(int row, int column, int image)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return false;
    if (column > 0 && !(m_nExStyle & LVS_EX_SUBITEMIMAGES))
        return false;
    QTableWidgetItem *cell = Cell(row, column);
    cell->setData(IMAGE_ROLE, image);
    const bool shown = image >= 0 && size_t(image) < m_Images.size();
    cell->setData(Qt::DecorationRole, shown ? QVariant(m_Images[size_t(image)]) : QVariant());
    return true;
}

void CReportCtrl::SetImageList(const std::vector<QPixmap> &images)
{
    m_Images = images;
    for (int r = 0; r < rowCount(); ++r)
        for (int c = 0; c < columnCount(); ++c)
            if (GetItemImage(r, c) >= 0)
                SetItemImage(r, c, GetItemImage(r, c));
}

// The search starts after the given row, so -1 begins at row 0, and passing back each result walks
// the selection upwards.
int CReportCtrl::GetNextSelectedItem(int after) const
{
    for (int r = std::max(after + 1, 0); r < rowCount(); ++r)
        if (selectionModel()->isRowSelected(r, QModelIndex()))
            return r;
    return -1;
}

int CReportCtrl::GetSelectedCount() const
{
    int n = 0;
    for (int r = 0; r < rowCount(); ++r)
        n += selectionModel()->isRowSelected(r, QModelIndex()) ? 1 : 0;
    return n;
}

// Replaces the whole style rather than adding to it, so callers must pass each flag they want to
// keep.
void CReportCtrl::SetExtendedStyle(uint32_t style)
{
    const bool boxes = style & LVS_EX_CHECKBOXES;
    const bool hadBoxes = m_nExStyle & LVS_EX_CHECKBOXES;
    m_nExStyle = style;
    setShowGrid(style & LVS_EX_GRIDLINES);
    setSelectionBehavior(style & LVS_EX_FULLROWSELECT ? QAbstractItemView::SelectRows
                                                      : QAbstractItemView::SelectItems);
    // Without this return, a change to the grid lines alone would clear the check marks.
    if (boxes == hadBoxes)
        return;
    for (int r = 0; r < rowCount(); ++r) {
        // Switching boxes on starts each row unchecked; switching them off removes the check data,
        // so earlier marks are lost. Neither emits ItemChanged.
        if (boxes)
            Cell(r, 0)->setCheckState(Qt::Unchecked);
        else
            Cell(r, 0)->setData(Qt::CheckStateRole, QVariant());
    }
}

int CReportCtrl::SubItemHitTest(const QPoint &pt, int *pColumn) const
{
    const QModelIndex at = indexAt(pt);
    if (pColumn)
        *pColumn = at.isValid() ? at.column() : -1;
    return at.isValid() ? at.row() : -1;
}

// Falls back to the palette colour when the row has no record or the column lies outside its
// array.
COLORREF CReportCtrl::GetCellTextColor(int row, int column) const
{
    const tagRowColours *record = Record(row);
    return record && column >= 0 && size_t(column) < record->text.size() ? record->text[size_t(column)]
                                                                         : WindowTextColour();
}

COLORREF CReportCtrl::GetCellBackColor(int row, int column) const
{
    const tagRowColours *record = Record(row);
    return record && column >= 0 && size_t(column) < record->back.size() ? record->back[size_t(column)]
                                                                         : WindowColour();
}

// The check state is coded as a state image number shifted by 12 bits: unchecked gives 0x1000,
// checked 0x2000, and 0 means the list has no boxes.
unsigned CReportCtrl::CheckImageState(bool checked) const
{
    if (!(m_nExStyle & LVS_EX_CHECKBOXES))
        return 0;
    return (checked ? 2u : 1u) << 12;
}

unsigned CReportCtrl::ItemState(int row) const
{
    const unsigned state = GetRowState(row);
    return (state & ROW_SELECTED ? LVIS_SELECTED : 0u) | (state & ROW_FOCUSED ? LVIS_FOCUSED : 0u)
        | CheckImageState(state & ROW_CHECKED);
}

void CReportCtrl::EmitStateChange(int row, unsigned oldState, unsigned newState)
{
    if (oldState != newState)
        emit ItemChanged(row, oldState, newState);
}

// The selection model has already changed when this runs, so the present state is the new one, and
// the old one is rebuilt by flipping the selected bit.
void CReportCtrl::OnSelectionChanged(const QItemSelection &selected, const QItemSelection &deselected)
{
    auto notify = [this](const QItemSelection &rows, bool nowSelected) {
        std::vector<int> seen;
        for (const QModelIndex &at : rows.indexes()) {
            // With whole rows selected the list holds an index per column; this leaves one
            // notification per row.
            if (std::find(seen.begin(), seen.end(), at.row()) != seen.end())
                continue;
            seen.push_back(at.row());
            const unsigned now = ItemState(at.row());
            EmitStateChange(at.row(), nowSelected ? now & ~LVIS_SELECTED : now | LVIS_SELECTED, now);
        }
    };
    notify(selected, true);
    notify(deselected, false);
}

// Reports the row losing focus before the one gaining it. A move between columns of the same row
// emits nothing.
void CReportCtrl::OnCurrentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    if (previous.isValid() && previous.row() != current.row() && previous.row() < rowCount()) {
        const unsigned now = ItemState(previous.row());
        EmitStateChange(previous.row(), now | LVIS_FOCUSED, now);
    }
    if (current.isValid() && (!previous.isValid() || previous.row() != current.row())) {
        const unsigned now = ItemState(current.row());
        EmitStateChange(current.row(), now & ~LVIS_FOCUSED, now);
    }
}

// A press on a row's check box toggles it (left button only, as the list
// view does); a press that changed a check state makes that row the only
// selected and the focused one.
void CReportCtrl::OnPress(QMouseEvent *event, bool doubleClick)
{
    int column = -1;
    const QPoint pt = event->position().toPoint();
    const int row = SubItemHitTest(pt, &column);
    // Taken before the base class sees the event. The toggle below sets the opposite of this
    // value, so the outcome does not depend on what the base handler did to the box. In a quick
    // double click the second press toggles again: off, on, off.
    const bool before = GetCheck(row);
    if (doubleClick)
        QTableWidget::mouseDoubleClickEvent(event);
    else
        QTableWidget::mousePressEvent(event);
    if (row >= 0 && column == 0 && event->button() == Qt::LeftButton && (m_nExStyle & LVS_EX_CHECKBOXES)
        && CReportCtrlDelegate::CheckBoxRect(this, row).contains(pt))
        SetCheck(row, !before);
    // The row range is tested again because handlers run by the press may have removed rows.
    if (row < 0 || row >= rowCount() || GetCheck(row) == before)
        return;
    for (int r = GetFirstSelectedItem(); r >= 0; r = GetNextSelectedItem(r))
        SetRowState(r, ROW_UNSELECTED);
    SetRowState(row, ROW_SELECTED | ROW_FOCUSED);
}

void CReportCtrl::mousePressEvent(QMouseEvent *event)
{
    OnPress(event, false);
}

void CReportCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    OnPress(event, true);
    if (event->button() != Qt::LeftButton)
        return;
    int column = -1;
    // The position is tested afresh, since the handling above may have changed the rows.
    const int row = SubItemHitTest(event->position().toPoint(), &column);
    OnDblClick(row, column);
}

void CReportCtrl::keyPressEvent(QKeyEvent *event)
{
    // The space key never toggles a check box.
    if (event->key() == Qt::Key_Space) {
        // Returning here also drops Qt's own use of the space key, which selects the current item.
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

// Column 0 does nothing. Columns 13 and 14 switch their value in place, and other columns open the
// properties dialog for the row's channel.
void CReportCtrl::OnDblClick(int row, int column)
{
    if (GetFirstSelectedItem() < 0 || row < 0 || row >= rowCount() || column <= 0)
        return;
    m_nDblRow = row;
    m_nDblColumn = column;
    m_nDblRecord = ChannelRowRecord(GetRowValue(row));
    if (column == 13 || column == 14) {
        const bool signedColumn = column == 13;
        const QString text = GetItemText(row, column);
        // The choice describes the text before the click. If column 13 shows m_strNo, the choice
        // is 0, the cell turns to m_strYes, and the list bar gets (0, 13, record). Text matching
        // neither word counts as choice 1.
        m_nDblChoice = (signedColumn ? text == m_strNo : text == m_strHex) ? 0 : 1;
        const QString &shown = signedColumn ? (m_nDblChoice == 0 ? m_strYes : m_strNo)
                                            : (m_nDblChoice == 0 ? m_strDec : m_strHex);
        SetItemText(row, column, shown);
        // Sent after the cell has its new text, so a receiver that reads the cell finds the
        // switched value.
        NotifyScaleRadixChanged(m_nDblChoice, column, m_nDblRecord);
        return;
    }
    if (m_nDblRecord < OSCI_CHANNEL_COUNT && ShowSignalProperties(m_nDblRecord))
        NotifyPropertiesChanged(row);
}

void CReportCtrl::NotifyScaleRadixChanged(int choice, int column, int record)
{
    if (g_pFormviewOsciListBar)
        g_pFormviewOsciListBar->OnScaleRadixChanged(choice, column, record);
}

void CReportCtrl::NotifyPropertiesChanged(int row)
{
    // Each global pointer is tested separately, so either window may be absent while the other is
    // still told.
    if (g_pFormviewOsciListBar)
        g_pFormviewOsciListBar->OnChannelPropertiesChanged(row);
    if (g_pFormviewOsciView)
        g_pFormviewOsciView->InvalidatePlot();
}

// True only when the dialog closes with IDOK; on any other result the caller skips the refresh of
// the list bar and the plot.
bool CReportCtrl::ShowSignalProperties(int record)
{
    CSignalProperty dlg(record, this);
    return dlg.DoModal() == IDOK;
}
