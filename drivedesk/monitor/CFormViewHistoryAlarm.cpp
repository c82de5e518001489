/*
 * Shows one day of a drive's stored faults as a table with time, fault text and one column per
 * fault-record code. RebuildForDrive fills m_Codes first; the column titles and the cells of each
 * row are then both built by walking that list, which keeps them aligned. A day query and a newly
 * stored fault both load the whole day again.
 */
#include "CFormViewHistoryAlarm.h"

#include "CMachine.h"
#include "ConfigTables.h"

#include "LanguageText.h"

CFormViewHistoryAlarm *g_pFormViewHistoryAlarm = nullptr;

CFormViewHistoryAlarm::CFormViewHistoryAlarm(QWidget *parent) : CHistoryDayView(false, parent)
{
    g_pFormViewHistoryAlarm = this;
    CreateTree(0x100C);
}

CFormViewHistoryAlarm::~CFormViewHistoryAlarm()
{
    // Cleared only if it still points here, so destroying an older view doesn't wipe the pointer
    // to a newer one.
    if (g_pFormViewHistoryAlarm == this)
        g_pFormViewHistoryAlarm = nullptr;
}

void CFormViewHistoryAlarm::InsertDriveColumns(CMachine *pMachine)
{
    m_Tree.InsertColumn(0, GetLangText(QStringLiteral("IDS_CFormviewAlarm_str1")), 130, 2);
    m_Tree.InsertColumn(1, GetLangText(QStringLiteral("IDS_CFormviewAlarm_str2")), 100, 0);
    const bool kq6600 = pMachine->GetModelName() == QLatin1String("KQ6600");
    const QString language = CurrentLanguageIndex();
    const int count = pMachine->m_nFaultRecordCount;
    int column = 2;
    for (const tagFaultCodeColumn &c : m_Codes) {
        const tagFunCode *code =
            c.nPacked >= 0 ? pMachine->Code(CodeWordGroup(c.nPacked), CodeWordIndex(c.nPacked)) : nullptr;
        const QString title = code ? FaultColumnTitle(FieldText(code->szName), FieldText(code->szUnit), language,
                                                      kq6600, c.nCode, count)
                                   : QString();
        // A code that can't be resolved still gets a column, with an empty title. Skipping it
        // would shift the later cells, as RowTexts adds one for each entry of m_Codes.
        m_Tree.InsertColumn(column++, title, kq6600 ? 120 : -1, 0);
    }
}

void CFormViewHistoryAlarm::RebuildForDrive(CMachine *pMachine)
{
    // The same drive again keeps its columns and the day on show. A null drive goes on and leaves
    // the table empty.
    if (pMachine == m_pMachine)
        return;
    m_pMachine = pMachine;
    m_Tree.DeleteAllItems();
    DeleteAllColumns();
    m_Codes.clear();
    if (!pMachine)
        return;
    // The codes must be known before the columns are inserted and before the day is shown, as both
    // depend on m_Codes.
    m_Codes = FaultCodeColumns(pMachine);
    InsertDriveColumns(pMachine);
    InitDateCombos();
    ShowWholeDay(pMachine, enHistoryKind::HISTORY_FAULT);
}

QStringList CFormViewHistoryAlarm::RowTexts(CMachine *pMachine, const tagHistoryRecord &record) const
{
    QStringList cells{FormatRecordTime(m_ShownDate, record.Value(0)), FaultRecordText(pMachine, record)};
    for (const tagFaultCodeColumn &c : m_Codes)
        cells << FaultCodeCell(pMachine, record, c);
    return cells;
}

bool CFormViewHistoryAlarm::QueryDay()
{
    return QueryWholeDay(enHistoryKind::HISTORY_FAULT);
}

void CFormViewHistoryAlarm::AppendNewFaults()
{
    CMachine *pMachine = Drive();
    if (pMachine && ShowsToday())
        ShowWholeDay(pMachine, enHistoryKind::HISTORY_FAULT);
}
