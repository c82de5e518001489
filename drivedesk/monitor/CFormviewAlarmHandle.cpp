/*
 * Lists the alarm-handling records of one day for the drive shown and keeps the alarm line of the
 * run-control panel in step. The two can concern different drives: RefreshAlarmState starts from
 * the panel's drive, reloads the list only if that drive is also the one shown here with today
 * selected, and updates the panel line either way.
 */
#include "CFormviewAlarmHandle.h"

#include "AlarmLookup.h"
#include "CMachine.h"
#include "CViewControl.h"
#include "RunPanelLayout.h"

#include "DialogControls.h"
#include "LanguageText.h"

CFormviewAlarmHandle *g_pFormviewAlarmHandle = nullptr;

CFormviewAlarmHandle::CFormviewAlarmHandle(QWidget *parent) : CHistoryDayView(false, parent)
{
    g_pFormviewAlarmHandle = this;
    CreateTree(0x1808);
    InsertColumns({{"IDS_CFormviewAlarm_str1", 260, 2}, {"IDS_CFormviewAlarmHandle_str7", -1, 0}});
}

CFormviewAlarmHandle::~CFormviewAlarmHandle()
{
    if (g_pFormviewAlarmHandle == this)
        g_pFormviewAlarmHandle = nullptr;
}

void CFormviewAlarmHandle::RebuildForDrive(CMachine *pMachine)
{
    // A repeated call for the same drive keeps the date the user chose and the rows loaded for it.
    if (pMachine == m_pMachine)
        return;
    m_pMachine = pMachine;
    m_Tree.DeleteAllItems();
    if (!pMachine)
        return;
    InitDateCombos();
    ShowWholeDay(pMachine, enHistoryKind::HISTORY_ALARM_HANDLE);
}

QStringList CFormviewAlarmHandle::RowTexts(CMachine *pMachine, const tagHistoryRecord &record) const
{
    // Other models get the time with an empty second cell, and their alarm table is not consulted.
    const bool kq6600 = pMachine->GetModelName() == QLatin1String("KQ6600");
    return {FormatRecordTime(m_ShownDate, record.Value(0)),
            kq6600 ? AlarmHandleText(AlarmTableOf(pMachine), record) : QString()};
}

bool CFormviewAlarmHandle::QueryDay()
{
    return QueryWholeDay(enHistoryKind::HISTORY_ALARM_HANDLE);
}

void CFormviewAlarmHandle::RefreshAlarmState()
{
    CMachine *panelDrive = g_pViewControl ? g_pViewControl->m_pMachine : nullptr;
    // The panel's pointer may belong to a deleted drive, so it is checked before its words are
    // read.
    if (panelDrive && !CMachine::IsAlive(panelDrive))
        panelDrive = nullptr;
    if (!panelDrive)
        return;
    const bool handling = panelDrive->m_AlarmHandleWords[0] != 0;
    // Today's rows follow every message, so the record that closes a
    // handling is shown too.
    if (Drive() == panelDrive && ShowsToday())
        ShowWholeDay(panelDrive, enHistoryKind::HISTORY_ALARM_HANDLE);
    ShowAlarmLine(handling);
}

void CFormviewAlarmHandle::ShowAlarmLine(bool handling)
{
    if (!g_pViewControl)
        return;
    // Set ahead of the repaint request below, so that the line is drawn with the new state.
    g_pViewControl->m_bAlarmHighlight = handling;
    if (QWidget *line = GetDlgItem(g_pViewControl, IDC_VC_ALARM_STATE)) {
        SetWindowText(line, GetLangText(handling ? QStringLiteral("IDS_CFormviewAlarmHandle_str8")
                                                 : QStringLiteral("IDS_CFormviewAlarmHandle_str9")));
        line->update();
    }
}
