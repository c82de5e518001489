/*
 * Shows one day of a drive's logged states, a page at a time, with a column for each status row
 * marked for logging. RebuildForDrive builds the columns and then loads today; QueryDay counts the
 * day's records, fills the page list and opens the last page through ShowPage. AppendNewStates
 * follows new records while today's last page is on show. m_nFirstRecord and m_bLastPage carry the
 * position between these calls.
 */
#include "CFormViewHistoryStatus.h"

#include "CMachine.h"
#include "ConfigTables.h"
#include "HistoryRecords.h"

#include "LanguageText.h"
#include "MessageBox.h"
#include "TextFormat.h"

#include <QComboBox>

#include <algorithm>

CFormViewHistoryStatus *g_pFormViewHistoryStatus = nullptr;

CFormViewHistoryStatus::CFormViewHistoryStatus(QWidget *parent) : CHistoryDayView(true, parent)
{
    g_pFormViewHistoryStatus = this;
    CreateTree(0x1808);
    // The activated signal comes only from a choice by the user, not from setCurrentIndex, so code
    // that selects a page has to load the rows itself.
    connect(Combo(IDC_PAGE), &QComboBox::activated, this, [this](int) { ShowPage(); });
    Combo(IDC_PAGE)->addItem(QStringLiteral("NULL"));
}

CFormViewHistoryStatus::~CFormViewHistoryStatus()
{
    if (g_pFormViewHistoryStatus == this)
        g_pFormViewHistoryStatus = nullptr;
}

void CFormViewHistoryStatus::FindLoggedRows(CMachine *pMachine)
{
    m_Logged.clear();
    const tagStatusTable *status = pMachine->m_pConfigTables ? pMachine->m_pConfigTables->pStatus : nullptr;
    if (!status)
        return;
    for (int row = 0; row < std::min<int>(status->count, STATUS_TABLE_SIZE); ++row)
        if (status->items[row].nLog == 1)
            m_Logged.push_back(&status->items[row]);
}

void CFormViewHistoryStatus::BuildColumns()
{
    m_Tree.DeleteAllItems();
    DeleteAllColumns();
    m_Logged.clear();
    QComboBox *pages = Combo(IDC_PAGE);
    pages->clear();
    // This single entry stands in the list until QueryDay finds a day and replaces it with
    // numbered pages.
    pages->addItem(QStringLiteral("NULL"));
    pages->setCurrentIndex(0);
    InitDateCombos();
    CMachine *pMachine = Drive();
    if (!pMachine)
        return;
    FindLoggedRows(pMachine);
    m_Tree.InsertColumn(0, GetLangText(QStringLiteral("IDS_CFormviewAlarm_str1")), -1, 2);
    int column = 1;
    for (const tagStatusItem *item : m_Logged)
        m_Tree.InsertColumn(column++, FieldText(item->szName), -1, 2);
}

void CFormViewHistoryStatus::RebuildForDrive(CMachine *pMachine)
{
    m_pMachine = pMachine;
    BuildColumns();
    // Without a data folder the load is skipped, since QueryDay would open a message box merely
    // because the user switched drives.
    if (HasDataFolder(Drive())) {
        m_ShownDate = HistoryToday();
        SyncCombos();
        QueryDay();
    }
}

bool CFormViewHistoryStatus::QueryDay()
{
    if (!CheckShownDay())
        return false;
    CMachine *pMachine = Drive();
    if (!pMachine)
        return false;
    if (!HasDataFolder(pMachine)) {
        AfxMessageBox(GetLangText(QStringLiteral("IDS_CFormviewAlarmHandle_str5")), MB_OK);
        return false;
    }
    const tagDayRecords day =
        CopyDayRecords(pMachine, enHistoryKind::HISTORY_STATE, m_ShownDate.nMonth, m_ShownDate.nDay, 0, 0);
    if (!day.bFound)
        return false;
    QComboBox *pages = Combo(IDC_PAGE);
    pages->clear();
    // Rounded up, with at least one page for an empty day: at 100 rows a page, 250 records give
    // (250 + 99) / 100 = 3 pages, and 0 records give 1.
    const int count = std::max(1, (day.nTotal + m_nPageSize - 1) / m_nPageSize);
    const QString label = GetLangText(QStringLiteral("IDS_CFormviewAlarmHandle_str1"));
    for (int p = 1; p <= count; ++p)
        pages->addItem(FormatText(label, p));
    pages->setCurrentIndex(count - 1);
    ShowPage();
    return true;
}

void CFormViewHistoryStatus::ShowPage()
{
    CMachine *pMachine = Drive();
    if (!pMachine) {
        AfxMessageBox(GetLangText(QStringLiteral("IDS_CFormviewAlarmHandle_str5")), MB_OK);
        return;
    }
    const QComboBox *pages = Combo(IDC_PAGE);
    // currentIndex is -1 when nothing is selected; that counts as the first page.
    const int page = std::max(0, pages->currentIndex());
    m_nFirstRecord = page * m_nPageSize;
    // AppendNewStates relies on this flag: true lets the table follow new records, false leaves an
    // earlier page undisturbed while the user reads it.
    m_bLastPage = page + 1 == pages->count();
    const tagDayRecords day = CopyDayRecords(pMachine, enHistoryKind::HISTORY_STATE, m_ShownDate.nMonth,
                                             m_ShownDate.nDay, m_nFirstRecord, m_nPageSize);
    if (!day.bFound) {
        AfxMessageBox(QStringLiteral("Error!"), MB_OK);
        return;
    }
    FillRecords(pMachine, day.records);
}

void CFormViewHistoryStatus::AppendNewStates()
{
    CMachine *pMachine = Drive();
    if (!pMachine || !ShowsToday())
        return;
    // The count first; then only the rows shown are copied.
    const tagDayRecords head =
        CopyDayRecords(pMachine, enHistoryKind::HISTORY_STATE, m_ShownDate.nMonth, m_ShownDate.nDay, 0, 0);
    if (!head.bFound)
        return;
    QComboBox *pages = Combo(IDC_PAGE);
    const int needed = (head.nTotal - 1) / m_nPageSize + 1;
    // The page list grows even when an earlier page is on show, but the selection moves only if
    // the last page was being followed.
    if (needed > pages->count()) {
        pages->addItem(FormatText(GetLangText(QStringLiteral("IDS_CFormviewAlarmHandle_str1")), pages->count() + 1));
        if (m_bLastPage)
            pages->setCurrentIndex(pages->count() - 1);
    }
    if (!m_bLastPage)
        return;
    // The window slides instead of starting a nearly empty page. At 100 rows a page, record 101
    // makes 101 - 0 > 100, so the first record becomes 1 and the latest 100 stay visible. Choosing
    // a page by hand returns to page boundaries through ShowPage.
    if (head.nTotal - m_nFirstRecord > m_nPageSize)
        m_nFirstRecord = head.nTotal - m_nPageSize;
    const tagDayRecords day = CopyDayRecords(pMachine, enHistoryKind::HISTORY_STATE, m_ShownDate.nMonth,
                                             m_ShownDate.nDay, m_nFirstRecord, m_nPageSize);
    FillRecords(pMachine, day.records);
    ShowLastRow();
}

QStringList CFormViewHistoryStatus::RowTexts(CMachine *, const tagHistoryRecord &record) const
{
    QStringList cells{FormatRecordTime(m_ShownDate, record.Value(0))};
    // k counts the logged rows only, not the rows of the status table, and matches the column
    // order of BuildColumns, where column 0 is the time.
    for (size_t k = 0; k < m_Logged.size(); ++k)
        cells << StateWordText(LoggedStateWord(record, int(k)), m_Logged[k]->nScale);
    return cells;
}
