/*
 * Shows one day of a drive's stored records and moves from day to day. The day on show is
 * m_ShownDate: a button sets it first and then calls the derived view's QueryDay, which reads it.
 * The combos hold a mere choice until the specified-day button takes it over. When a step or a
 * specified day is refused, the old date comes back. QueryWholeDay is a ready query for derived
 * views: date check, live drive, copied records, rows, last row in sight.
 */
#include "CHistoryDayView.h"

#include "CMachine.h"

#include "DialogControls.h"
#include "LanguageText.h"
#include "MessageBox.h"
#include "TextFormat.h"

#include <QComboBox>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

namespace {

struct tagBuiltInText {
    int nId;
    const char *text;
};

constexpr tagBuiltInText kButtons[] = {
    {CHistoryDayView::IDC_TODAY, "今天"},
    {CHistoryDayView::IDC_PREVIOUS_DAY, "前一天"},
    {CHistoryDayView::IDC_NEXT_DAY, "后一天"},
    {CHistoryDayView::IDC_SPECIFIED_DAY, "指定时间"},
};

constexpr int kCombos[] = {CHistoryDayView::IDC_PAGE, CHistoryDayView::IDC_YEAR, CHistoryDayView::IDC_MONTH,
                           CHistoryDayView::IDC_DAY};

// Column and tops of the day controls: buttons in two columns, the combos
// centred under them; (page layout, other).
struct tagPlace {
    int nId;
    int nColumn;      // 0 left button column, 1 right, -1 the combos
    int nTopPaged;
    int nTop;
};

// Controls are 20 high, so the paged combos stand clear of each other at 55, 80, 105 and 130. In
// the other layout the page combo (55 to 75) and the year combo (70 to 90) overlap, which does not
// show because the page combo is hidden there.
constexpr tagPlace kPlaces[] = {
    {CHistoryDayView::IDC_TODAY, 0, 5, 10},          {CHistoryDayView::IDC_PREVIOUS_DAY, 1, 5, 10},
    {CHistoryDayView::IDC_SPECIFIED_DAY, 0, 30, 40}, {CHistoryDayView::IDC_NEXT_DAY, 1, 30, 40},
    {CHistoryDayView::IDC_PAGE, -1, 55, 55},         {CHistoryDayView::IDC_YEAR, -1, 80, 70},
    {CHistoryDayView::IDC_MONTH, -1, 105, 100},      {CHistoryDayView::IDC_DAY, -1, 130, 130},
};

// Buttons 60 and combos 70 wide at least, 10 apart and from the right edge:
// the list leaves 150 pixels unless a text needs more.
constexpr int kButtonWidth = 60;
constexpr int kComboWidth = 70;
constexpr int kGap = 10;

// The text before a number: two spaces for one digit.
QString Pad(int n)
{
    return n < 10 ? QStringLiteral("  ") : QString();
}

QString Text(const char *key)
{
    return GetLangText(QString::fromLatin1(key));
}

} // namespace

// Neither the list nor the combo entries are made here; CreateTree and InitDateCombos do that.
// QueryDay is pure virtual, so nothing in this constructor may lead to it.
CHistoryDayView::CHistoryDayView(bool pageLayout, QWidget *parent)
    : CMonitorFormView(parent), m_bPageLayout(pageLayout)
{
    m_ShownDate = HistoryToday();
    CreateControls();
    ConnectControls();
}

CHistoryDayView::~CHistoryDayView() = default;

void CHistoryDayView::CreateControls()
{
    for (const tagBuiltInText &b : kButtons) {
        auto *button = new QPushButton(QString::fromUtf8(b.text), this);
        SetDlgCtrlID(button, b.nId);
    }
    for (int id : kCombos) {
        auto *combo = new QComboBox(this);
        SetDlgCtrlID(combo, id);
    }
    if (m_bPageLayout) {
        ApplyDialogTexts(this, IDD_HISTORY, g_LanguageFilePath);
    } else {
        // Without the page layout the texts come by control id, so the today button reads the key
        // "IDD375_1118".
        for (const tagBuiltInText &b : kButtons)
            SetWindowText(Button(b.nId), GetLangText(QStringLiteral("IDD375_%1").arg(b.nId)));
        Combo(IDC_PAGE)->hide();
    }
}

void CHistoryDayView::ConnectControls()
{
    const struct {
        int id;
        void (CHistoryDayView::*handler)();
    } clicks[] = {
        {IDC_TODAY, &CHistoryDayView::OnToday},
        {IDC_PREVIOUS_DAY, &CHistoryDayView::OnPreviousDay},
        {IDC_NEXT_DAY, &CHistoryDayView::OnNextDay},
        {IDC_SPECIFIED_DAY, &CHistoryDayView::OnSpecifiedDay},
    };
    for (const auto &c : clicks)
        connect(Button(c.id), &QPushButton::clicked, this, c.handler);
    // Only the user's choice: selections the view makes itself change nothing.
    connect(Combo(IDC_YEAR), &QComboBox::activated, this, [this](int) { OnYearChanged(); });
    connect(Combo(IDC_MONTH), &QComboBox::activated, this, [this](int) { OnMonthChanged(); });
}

QComboBox *CHistoryDayView::Combo(int id) const
{
    return qobject_cast<QComboBox *>(GetDlgItem(const_cast<CHistoryDayView *>(this), id));
}

QPushButton *CHistoryDayView::Button(int id) const
{
    return qobject_cast<QPushButton *>(GetDlgItem(const_cast<CHistoryDayView *>(this), id));
}

void CHistoryDayView::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayoutControls();
}

void CHistoryDayView::LayoutControls()
{
    // The widest text decides the width of all buttons, and of all combos.
    int buttonWidth = kButtonWidth, comboWidth = kComboWidth;
    // First pass: a text wider than the minimum widens its whole group, so the buttons stay equal
    // and the combos stay equal.
    for (const tagPlace &p : kPlaces) {
        int &width = p.nColumn < 0 ? comboWidth : buttonWidth;
        width = std::max(width, TextFitWidth(GetDlgItem(this, p.nId)));
    }
    // With the minimum widths the span is max(2 * 60 + 10, 70) = 130, so the controls start 140
    // from the right edge and the list ends 10 before them. The 70 wide combos are then set in by
    // (130 - 70) / 2 = 30.
    const int span = std::max(2 * buttonWidth + kGap, comboWidth);
    const QRect r = rect();
    const int left = r.right() + 1 - kGap - span;
    // In a window narrower than the controls the list shrinks to width 0 instead of getting a
    // negative one.
    m_Tree.MoveWindow(QRect(0, 0, std::max(0, left - kGap), r.height()));
    for (const tagPlace &p : kPlaces) {
        QWidget *w = GetDlgItem(this, p.nId);
        const int top = r.top() + (m_bPageLayout ? p.nTopPaged : p.nTop);
        if (p.nColumn < 0)
            w->setGeometry(left + (span - comboWidth) / 2, top, comboWidth, 20);
        else
            w->setGeometry(left + p.nColumn * (buttonWidth + kGap), top, buttonWidth, 20);
    }
}

// ---- combos ------------------------------------------------------------------------

void CHistoryDayView::InitDateCombos()
{
    // This also resets the shown date to today, so a caller that wants to keep another date must
    // save it first, as SyncCombos does.
    m_ShownDate = HistoryToday();
    m_nComboYear = m_ShownDate.nYear;
    QComboBox *year = Combo(IDC_YEAR);
    year->clear();
    // Two years are enough because the date check refuses days a year old or older. Index 0 is
    // last year and index 1 this year; SyncCombos relies on that order.
    for (int y : {m_nComboYear - 1, m_nComboYear})
        year->addItem(FormatText(Text("IDS_CFormviewAlarmHandle_str2"), y));
    year->setCurrentIndex(1);
    QComboBox *month = Combo(IDC_MONTH);
    month->clear();
    for (int m = 1; m <= 12; ++m)
        month->addItem(FormatText(Text("IDS_CFormviewAlarmHandle_str3"), Pad(m), m));
    month->setCurrentIndex(m_ShownDate.nMonth - 1);
    // The day list depends on year and month, and filling it selects day 1, so the day can be
    // selected only afterwards.
    FillDayCombo(m_ShownDate.nYear, m_ShownDate.nMonth);
    Combo(IDC_DAY)->setCurrentIndex(m_ShownDate.nDay - 1);
    // The combos' widths follow their entries.
    LayoutControls();
}

void CHistoryDayView::FillDayCombo(int year, int month)
{
    QComboBox *day = Combo(IDC_DAY);
    day->clear();
    const int days = DaysInMonth(year, month);
    for (int d = 1; d <= days; ++d)
        day->addItem(FormatText(Text("IDS_CFormviewAlarmHandle_str4"), Pad(d), d));
    // A month without days, as when no month is selected, leaves the combo without a selection.
    day->setCurrentIndex(days > 0 ? 0 : -1);
}

int CHistoryDayView::ComboYear() const
{
    // The year text begins with the year's digits.
    const QString text = Combo(IDC_YEAR)->currentText().trimmed();
    // The digits are read up to the first other character, so a unit after the number does no
    // harm; a text without leading digits gives year 0.
    qsizetype digits = 0;
    while (digits < text.size() && text.at(digits).isDigit())
        ++digits;
    return text.left(digits).toInt();
}

void CHistoryDayView::OnMonthChanged()
{
    FillDayCombo(ComboYear(), Combo(IDC_MONTH)->currentIndex() + 1);
}

void CHistoryDayView::OnYearChanged()
{
    // Selecting by program does not emit activated, so OnMonthChanged has to be called by hand to
    // list January's days.
    Combo(IDC_MONTH)->setCurrentIndex(0);
    OnMonthChanged();
}

// Year and month are set before OnMonthChanged, which reads both to list the days (29 or 28 for
// February), and the day comes last because the refill selects day 1. As m_nComboYear starts at 0,
// the first call also fills combos that are still empty.
void CHistoryDayView::SyncCombos()
{
    // Combos filled last year know nothing of this year.
    if (m_ShownDate.nYear > m_nComboYear) {
        const tagHistoryDate shown = m_ShownDate;
        InitDateCombos();
        m_ShownDate = shown;
    }
    Combo(IDC_YEAR)->setCurrentIndex(m_ShownDate.nYear == m_nComboYear - 1 ? 0 : 1);
    Combo(IDC_MONTH)->setCurrentIndex(m_ShownDate.nMonth - 1);
    OnMonthChanged();
    Combo(IDC_DAY)->setCurrentIndex(m_ShownDate.nDay - 1);
}

// ---- date check and buttons --------------------------------------------------------------

bool CHistoryDayView::CheckShownDay() const
{
    // Today is asked for at each check, so a view left open past midnight accepts the new day.
    switch (CheckHistoryDay(m_ShownDate, HistoryToday())) {
    case enDayCheck::DAY_FUTURE:
        AfxMessageBox(Text("IDS_CFormviewAlarmHandle_str6"), MB_OK);
        return false;
    case enDayCheck::DAY_TOO_OLD:
        AfxMessageBox(Text("IDS_CFormviewAlarmHandle_str10"), MB_OK);
        return false;
    case enDayCheck::DAY_OK:
        break;
    }
    return true;
}

bool CHistoryDayView::ShowsToday() const
{
    return HistoryDateKey(m_ShownDate) == HistoryDateKey(HistoryToday());
}

void CHistoryDayView::OnToday()
{
    m_ShownDate = HistoryToday();
    SyncCombos();
    QueryDay();
}

void CHistoryDayView::StepDay(int days)
{
    // QueryDay works on m_ShownDate, so the new date must stand there before the call. When the
    // query fails the old date returns, and the combos need no repair because they have not been
    // touched yet.
    const tagHistoryDate old = m_ShownDate;
    m_ShownDate = AddDays(old, days);
    if (QueryDay())
        SyncCombos();
    else
        m_ShownDate = old;
}

void CHistoryDayView::OnNextDay()
{
    StepDay(1);
}

void CHistoryDayView::OnPreviousDay()
{
    StepDay(-1);
}

void CHistoryDayView::OnSpecifiedDay()
{
    const tagHistoryDate old = m_ShownDate;
    // Combo indexes count from 0, months and days from 1. Here the combos already hold the refused
    // choice, so after a failure they must be set back together with the date.
    m_ShownDate = {ComboYear(), Combo(IDC_MONTH)->currentIndex() + 1, Combo(IDC_DAY)->currentIndex() + 1};
    if (!QueryDay()) {
        m_ShownDate = old;
        SyncCombos();
    }
}

// ---- rows ------------------------------------------------------------------------------

CMachine *CHistoryDayView::Drive()
{
    // The drive may have been deleted since it was stored, so the pointer is checked at each use
    // and dropped once it is dead. Code here should go through this method and not read m_pMachine
    // directly.
    if (m_pMachine && !CMachine::IsAlive(m_pMachine))
        m_pMachine = nullptr;
    return m_pMachine;
}

void CHistoryDayView::SetRowCount(int n)
{
    // Every row is filled anew, so a shorter list starts empty: deleting
    // rows one by one from the top costs the whole list for each row.
    if (int(m_Tree.GetCount()) > n)
        m_Tree.DeleteAllItems();
    // Going from 20 rows to 1000 adds 980; going from 1000 to 20 clears the list and adds 20. Kept
    // rows still hold their old texts until FillRows writes over them.
    for (int k = int(m_Tree.GetCount()); k < n; ++k)
        m_Tree.InsertItem(QString());
}

void CHistoryDayView::FillRows(const std::vector<QStringList> &rows)
{
    SetRowCount(int(rows.size()));
    HTREEITEM item = m_Tree.GetRootItem();
    for (const QStringList &cells : rows) {
        if (!item)
            break;
        // Cells beyond the end of a row's list are not cleared, so each list needs a text for
        // every column, empty ones included.
        for (int c = 0; c < cells.size(); ++c)
            m_Tree.SetItemText(item, c, cells.at(c));
        item = m_Tree.GetNextSiblingItem(item);
    }
}

void CHistoryDayView::FillRecords(CMachine *pMachine, const std::vector<tagHistoryRecord> &records)
{
    std::vector<QStringList> rows;
    rows.reserve(records.size());
    for (const tagHistoryRecord &r : records)
        rows.push_back(RowTexts(pMachine, r));
    FillRows(rows);
}

bool CHistoryDayView::ShowWholeDay(CMachine *pMachine, enHistoryKind kind)
{
    // Month and day are enough to name the day, without the year, because QueryWholeDay has
    // already refused dates a year old or older. When no day is found the method returns before
    // touching the list, so the earlier rows stay.
    const tagDayRecords day = CopyDayRecords(pMachine, kind, m_ShownDate.nMonth, m_ShownDate.nDay);
    if (!day.bFound)
        return false;
    FillRecords(pMachine, day.records);
    ShowLastRow();
    return true;
}

bool CHistoryDayView::QueryWholeDay(enHistoryKind kind)
{
    if (!CheckShownDay())
        return false;
    CMachine *pMachine = Drive();
    if (!pMachine) {
        AfxMessageBox(Text("IDS_CFormviewAlarmHandle_str5"), MB_OK);
        return false;
    }
    return ShowWholeDay(pMachine, kind);
}

void CHistoryDayView::ShowLastRow()
{
    const UINT rows = m_Tree.GetRowCount();
    // The count is unsigned and the last row has index count - 1, so an empty list must be left
    // out.
    if (rows > 0)
        m_Tree.EnsureVisible(m_Tree.GetRowItem(int(rows) - 1));
}
