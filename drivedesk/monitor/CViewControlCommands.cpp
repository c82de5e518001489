// The panel's commands: run, stops, jog, bypass, control channel and the
// reference value. Which drives get a write is decided in RunCommands and
// ReferenceValue; here the operator is asked and told.
#include "CViewControl.h"

#include "CDlgSetHex.h"
#include "CMachine.h"
#include "DialogControls.h"
#include "LanguageText.h"
#include "MessageBox.h"
#include "ReferenceValue.h"
#include "RunPanelLayout.h"
#include "TextFormat.h"

#include <QComboBox>
#include <QPointer>

#include <algorithm>

namespace {

QString Text(const char *key)
{
    return GetLangText(QString::fromLatin1(key));
}

// One name per line, ready to be inserted into the text of a message box.
QString NameList(const std::vector<CMachine *> &drives)
{
    return DriveNames(drives).join(QLatin1Char('\n'));
}

// A null drive gives false, so with no current drive the jog clicks still go on to JogPulse, which
// looks at the checked drives itself.
bool IsKq6600(const CMachine *pMachine)
{
    return pMachine && pMachine->GetModelName() == QLatin1String("KQ6600");
}

} // namespace

// ---- run commands -------------------------------------------------------------------

bool CViewControl::ConfirmLeaveOut(const std::vector<CMachine *> &leftOut)
{
    const QString question = FormatText(Text("IDS_CViewControl_str22"), NameList(leftOut));
    // Only Yes lets the command go on; any other way of ending the box counts as a refusal.
    return AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION, this) == IDYES;
}

// A command that moves a motor goes to the checked drives on line only.
void CViewControl::SendMoveCommand(int value)
{
    const tagMovePlan plan = PlanMoveCommand(CheckedDrives());
    switch (plan.eKind) {
    case enMovePlan::Nothing:
        return;
    case enMovePlan::Refuse:
        AfxMessageBox(Text("IDS_CViewControl_str21"), MB_OK, this);
        return;
    case enMovePlan::AskLeaveOut:
        // A refusal here writes to no drive, not even to those on line. After Yes control leaves
        // the switch and reaches the same write as a plan that needed no question.
        if (!ConfirmLeaveOut(plan.leftOut))
            return;
        break;
    case enMovePlan::Send:
        break;
    }
    WriteControlCommand(plan.targets, value);
}

void CViewControl::OnForwardRun()
{
    SendMoveCommand(RUN_FORWARD);
}

void CViewControl::OnReverseRun()
{
    SendMoveCommand(RUN_REVERSE);
}

void CViewControl::OnPreExcite()
{
    SendMoveCommand(RUN_PRE_EXCITE);
}

void CViewControl::OnFaultReset()
{
    const std::vector<CMachine *> checked = CheckedDrives();
    if (checked.empty())
        return;
    // Only the plan's list of left-out drives is used here, not its targets. With three drives
    // checked and one left out, the question names that one and Yes sends the reset to all three.
    // With a single drive checked that the plan leaves out, there is no choice to offer, so the
    // command is refused with a message.
    const tagMovePlan plan = PlanMoveCommand(checked);
    if (checked.size() > 1 && !plan.leftOut.empty()) {
        const QString question = FormatText(Text("IDS_CViewControl_str3"), NameList(plan.leftOut));
        if (AfxMessageBox(question, MB_YESNO | MB_ICONQUESTION, this) != IDYES)
            return;
        WriteControlCommand(checked, RUN_FAULT_RESET);
        return;
    }
    if (!plan.leftOut.empty()) {
        AfxMessageBox(Text("IDS_CViewControl_str21"), MB_OK, this);
        return;
    }
    WriteControlCommand(checked, RUN_FAULT_RESET);
}

// ---- stops --------------------------------------------------------------------------

void CViewControl::ReportUnreached(const std::vector<CMachine *> &drives)
{
    // An empty list opens no box, so callers can pass their result without testing it.
    if (!drives.empty())
        AfxMessageBox(FormatText(Text("IDS_CViewControl_str24"), NameList(drives)), MB_OK | MB_ICONWARNING, this);
}

// A stop goes at once, asking nothing, to every checked drive with a link;
// those it cannot reach are named afterwards.
void CViewControl::SendStop(int value)
{
    const std::vector<CMachine *> checked = CheckedDrives();
    // The stop is written while the argument is evaluated, before any box can open, so no message
    // delays it.
    if (!checked.empty())
        ReportUnreached(WriteStopCommand(checked, value));
}

void CViewControl::OnStopUnconfirmed(CMachine *pMachine)
{
    // A drive already waiting to be named is not added twice. Once its box has opened it is off
    // the list and can be reported again.
    if (std::find(m_Unconfirmed.begin(), m_Unconfirmed.end(), pMachine) == m_Unconfirmed.end())
        m_Unconfirmed.push_back(pMachine);
    // The box below runs its own event loop, so this method can be entered again while it is open.
    // The inner call only adds its drive and returns; the outer loop names it next. If A is being
    // named when B, C and B again come in, the second box names B and C.
    if (m_bNamingUnconfirmed)
        return;
    m_bNamingUnconfirmed = true;
    // Turns null when the panel is destroyed during the box, after which no member may be touched,
    // the flag included.
    const QPointer<CViewControl> self(this);
    while (!m_Unconfirmed.empty()) {
        // The waiting drives move to a local list and the member is cleared before the box opens;
        // clearing it afterwards would lose the reports that came in meanwhile. Drives that no
        // longer exist are dropped first, as their names could not be read.
        std::vector<CMachine *> drives;
        for (CMachine *m : m_Unconfirmed)
            if (CMachine::IsAlive(m))
                drives.push_back(m);
        m_Unconfirmed.clear();
        if (drives.empty())
            continue;
        AfxMessageBox(FormatText(Text("IDS_CViewControl_str26"), NameList(drives)), MB_OK | MB_ICONWARNING, this);
        // The box waits for the operator; the project may have closed meanwhile.
        if (!self)
            return;
    }
    // Without this reset, later reports would be collected but not shown.
    m_bNamingUnconfirmed = false;
}

void CViewControl::OnCoastStop()
{
    SendStop(RUN_COAST_STOP);
}

void CViewControl::OnDecelStop()
{
    SendStop(RUN_DECEL_STOP);
}

void CViewControl::OnJogStop()
{
    SendStop(RUN_JOG_STOP);
}

// ---- jog ------------------------------------------------------------------------------

void CViewControl::OnForwardJog()
{
    // The current drive's model decides, not the models of the checked drives.
    if (!IsKq6600(m_pMachine))
        JogPulse(RUN_JOG_FORWARD);
}

void CViewControl::OnReverseJog()
{
    if (!IsKq6600(m_pMachine))
        JogPulse(RUN_JOG_REVERSE);
}

// A jog pulse (current drive of another model than KQ6600): the jog to the
// drives on line, then the jog stop to every checked drive.
void CViewControl::JogPulse(int value)
{
    const std::vector<CMachine *> checked = CheckedDrives();
    if (checked.empty())
        return;
    const tagMovePlan plan = PlanMoveCommand(checked);
    // Stays empty when the jog is refused or the operator declines. The jog stop below goes to the
    // checked drives even then, but only drives that were sent the jog are reported as unreached.
    std::vector<CMachine *> jogged;
    if (plan.eKind == enMovePlan::Refuse)
        AfxMessageBox(Text("IDS_CViewControl_str21"), MB_OK, this);
    else if (plan.eKind == enMovePlan::Send || ConfirmLeaveOut(plan.leftOut))
        jogged = plan.targets;
    WriteControlCommand(jogged, value);
    // The pulse's own jog stays queued ahead of its stop.
    ReportUnreached(CommonDrives(WriteStopCommand(checked, RUN_JOG_STOP, false), jogged));
}

bool CViewControl::PassJogCheck(const std::vector<CMachine *> &checked)
{
    // All or nothing, unlike the pulse: one checked drive off line refuses the held jog for the
    // others too. With nothing checked the press passes.
    if (checked.empty() || AllCheckedDrivesOnline())
        return true;
    // No question here: it would outlast the press, and the jog with it.
    AfxMessageBox(Text(checked.size() > 1 ? "IDS_CViewControl_str20" : "IDS_CViewControl_str21"), MB_OK, this);
    return false;
}

bool CViewControl::StartHeldJog(int controlId)
{
    // While one jog button is held, a second press is let through but writes nothing; the first
    // direction and its drives stay in force.
    if (m_nHeldJog)
        return true;
    m_JogDrives.clear();
    const std::vector<CMachine *> checked = CheckedDrives();
    if (!PassJogCheck(checked))
        return false;
    // Set only once the check has passed, so a release that arrives during the check's message box
    // finds 0 and EndHeldJog does nothing.
    m_nHeldJog = controlId;
    // Remembered because the check marks can change during the hold, and these drives must still
    // get the stop.
    m_JogDrives = checked;
    WriteControlCommand(checked, controlId == 1044 ? RUN_JOG_REVERSE : RUN_JOG_FORWARD);
    return true;
}

void CViewControl::EndHeldJog()
{
    if (!m_nHeldJog)
        return;
    // Cleared first, so a second call for the same release returns at once.
    m_nHeldJog = 0;
    std::vector<CMachine *> jogged;
    for (CMachine *m : m_JogDrives)
        if (CMachine::IsAlive(m))
            jogged.push_back(m);
    m_JogDrives.clear();
    // If A and B were jogged and B and C are checked now, the stop goes to A, B and C.
    const std::vector<CMachine *> stopped = JoinDrives(jogged, CheckedDrives());
    WriteStopCommand(stopped, RUN_JOG_STOP);
    m_JogStopped.clear();
    for (CMachine *m : stopped)
        if (IsDriveOnline(m))
            m_JogStopped.push_back(m);
}

// ---- bypass cabinets (KQ6600) ---------------------------------------------------------

void CViewControl::OnBypass(int code)
{
    const std::vector<CMachine *> checked = CheckedDrives();
    if (checked.empty())
        return;
    const int cabinet = Combo(IDC_VC_CABINET)->currentIndex();
    // One drive without the chosen cabinet refuses the command for all of them. This comes before
    // the question about drives to leave out, so the operator does not confirm a command that is
    // then refused.
    if (!DrivesWithoutCabinet(checked, cabinet).empty()) {
        AfxMessageBox(Text("IDS_CViewControl_str25"), MB_OK, this);
        return;
    }
    const tagMovePlan plan = PlanMoveCommand(checked);
    if (plan.eKind == enMovePlan::Refuse) {
        AfxMessageBox(Text("IDS_CViewControl_str21"), MB_OK, this);
        return;
    }
    if (plan.eKind == enMovePlan::AskLeaveOut && !ConfirmLeaveOut(plan.leftOut))
        return;
    WriteBypassCommand(plan.targets, cabinet, code);
}

void CViewControl::OnSelectControlChannel(int index)
{
    // The index is written unchanged, entry 2 as the value 2, so the order of the entries decides
    // what the drive receives.
    for (CMachine *m : CheckedDrives())
        m->WriteValue(CONTROL_CHANNEL_WRITE_REGISTER, index);
}

// ---- reference value ------------------------------------------------------------------

void CViewControl::OnSelectVariable()
{
    const std::vector<CMachine *> checked = CheckedDrives();
    m_nControlMask = CombinedControlMask(checked);
    // A value entered for the previous variable must not be set on the newly chosen one.
    SetItemText(IDC_VC_VALUE, QString());
    if (checked.size() == 1) {
        const int position = Combo(IDC_VC_VARIABLES)->currentIndex();
        const tagFunCode *variable = VariableAt(checked.front()->m_pConfigTables, position);
        SetItemText(IDC_VC_OPTIONS, variable ? VariableOptionsText(*variable) : QString());
        SetItemEnabled(IDC_VC_ENTER_VALUE, variable != nullptr);
        SetItemEnabled(IDC_VC_SET_VALUE, variable != nullptr);
    }
    update();
}

void CViewControl::OnEnterValue()
{
    const std::vector<CMachine *> checked = CheckedDrives();
    const int position = Combo(IDC_VC_VARIABLES)->currentIndex();
    const tagFunCode *variable = checked.empty() ? nullptr : VariableAt(checked.front()->m_pConfigTables, position);
    if (!variable)
        return;
    const tagEntryLimits limits = EntryLimits(*variable);
    CDlgSetHex dlg;
    dlg.m_nDisplayType = variable->nDisplayType;
    dlg.m_dMin = limits.dMin;
    dlg.m_dMax = limits.dMax;
    // Cancelling keeps the value already shown. OK only fills the field; the drive is written in
    // OnSetValue.
    if (dlg.DoModal() != IDOK)
        return;
    SetItemText(IDC_VC_VALUE, dlg.GetResultText());
    update();
}

void CViewControl::OnSetValue()
{
    const QString text = GetWindowText(GetDlgItem(this, IDC_VC_VALUE));
    if (text.isEmpty()) {
        AfxMessageBox(Text("IDS_CViewControl_str11"), MB_OK, this);
        return;
    }
    const int position = Combo(IDC_VC_VARIABLES)->currentIndex();
    // The combo box gives -1 when nothing is selected.
    if (position < 0)
        return;
    for (CMachine *m : CheckedDrives()) {
        // The position is looked up in each drive's own tables, and a drive with no variable there
        // is skipped.
        const tagFunCode *variable = VariableAt(m->m_pConfigTables, position);
        if (!variable)
            continue;
        // Planned per drive, since the variable and the link kind can differ. A refusal shows a
        // box and the loop goes on: if the second of three drives refuses the value, the first is
        // already written and the third still gets its turn.
        tagReferenceWrite plan = PlanReferenceWrite(*variable, text, m->GetLinkKind());
        switch (plan.eResult) {
        case enReferenceResult::OutOfRange:
        case enReferenceResult::NoFit:
            AfxMessageBox(Text("IDS_CMachine_str27"), MB_OK, this);
            break;
        case enReferenceResult::Write:
            m->WriteValue(plan.nRegister, plan.nWord);
            break;
        case enReferenceResult::CheckedWrite:
            m->WriteCheckedValue(plan.limit);
            break;
        case enReferenceResult::NoRegister:
            break;
        }
    }
}
