#include "RunCommands.h"

#include "CMachine.h"
#include "CProjectManage.h"
#include "Settings.h"

#include "projstore/CConverterFile.h"

#include <algorithm>
#include <chrono>
#include <thread>

const tagRunButton g_RunButtons[RUN_BUTTON_COUNT] = {
    {1043, RUN_JOG_FORWARD, false}, {1045, RUN_FORWARD, false},   {1044, RUN_JOG_REVERSE, false},
    {1046, RUN_REVERSE, false},     {1047, RUN_COAST_STOP, false}, {1048, RUN_DECEL_STOP, false},
    {1050, RUN_FAULT_RESET, false}, {1121, RUN_JOG_STOP, false},  {1014, RUN_PRE_EXCITE, false},
    {1223, 1, true},                {1227, 2, true},              {1225, 3, true},
    {1221, 4, true},                {1226, 5, true},              {1224, 6, true},
    {1222, 7, true},
};

int RunButtonBit(int controlId)
{
    for (int bit = 0; bit < RUN_BUTTON_COUNT; ++bit)
        if (g_RunButtons[bit].nControlId == controlId)
            return bit;
    return -1;
}

int CombinedControlMask(const std::vector<CMachine *> &drives)
{
    if (drives.empty())
        return 0;
    int mask = -1;
    for (const CMachine *m : drives)
        mask &= m->m_nControlMask;
    return mask;
}

bool IsDriveOnline(const CMachine *pMachine)
{
    return pMachine && pMachine->m_nLinkState == 0;
}

bool HasDriveLink(const CMachine *pMachine)
{
    return pMachine && pMachine->m_pCommuManage.load() != nullptr;
}

int ControlRegister(const CMachine *pMachine)
{
    return pMachine && pMachine->m_pMachineListItem ? pMachine->m_pMachineListItem->nControlRegister : -1;
}

QString DriveName(const CMachine *pMachine)
{
    return CProjectManage::GetMachineName(pMachine);
}

QStringList DriveNames(const std::vector<CMachine *> &drives)
{
    QStringList names;
    for (const CMachine *m : drives)
        names << DriveName(m);
    return names;
}

tagMovePlan PlanMoveCommand(const std::vector<CMachine *> &checked)
{
    tagMovePlan plan;
    for (CMachine *m : checked)
        (IsDriveOnline(m) ? plan.targets : plan.leftOut).push_back(m);
    if (checked.empty())
        plan.eKind = enMovePlan::Nothing;
    else if (plan.leftOut.empty())
        plan.eKind = enMovePlan::Send;
    else if (plan.targets.empty())
        plan.eKind = enMovePlan::Refuse;
    else
        plan.eKind = enMovePlan::AskLeaveOut;
    return plan;
}

bool IsMoveValue(int value)
{
    switch (value) {
    case RUN_FORWARD:
    case RUN_REVERSE:
    case RUN_JOG_FORWARD:
    case RUN_JOG_REVERSE:
    case RUN_PRE_EXCITE:
        return true;
    default:
        return false;
    }
}

std::vector<CMachine *> WriteControlCommand(const std::vector<CMachine *> &drives, int value)
{
    std::vector<CMachine *> failed;
    for (CMachine *m : drives) {
        const int reg = ControlRegister(m);
        if (reg >= 0 && !IsMoveValue(value))
            ++m->m_nCommandSerial;  // a stop that failed before it is not sent again after it
        const bool queued = reg >= 0 && (IsMoveValue(value) ? m->WriteMoveValue(reg, value) : m->WriteValue(reg, value));
        if (!queued)
            failed.push_back(m);
    }
    return failed;
}

std::vector<CMachine *> WriteStopCommand(const std::vector<CMachine *> &drives, int value, bool cancelMoves)
{
    // A drive that does not answer costs its link a time-out: it goes last.
    std::vector<CMachine *> order = drives;
    std::stable_partition(order.begin(), order.end(), [](const CMachine *m) { return IsDriveOnline(m); });
    std::vector<CMachine *> failed;
    for (CMachine *m : order) {
        const int reg = ControlRegister(m);
        if (reg < 0 || !HasDriveLink(m) || !m->WriteStopValue(reg, value, cancelMoves))
            failed.push_back(m);
    }
    // Named in the operator's order.
    std::vector<CMachine *> named;
    for (CMachine *m : drives)
        if (std::find(failed.begin(), failed.end(), m) != failed.end())
            named.push_back(m);
    return named;
}

bool WaitForQueuedWrites(const std::vector<CMachine *> &drives)
{
    using namespace std::chrono;
    const int most = std::max(g_ComTimeOut * g_ComRetry, g_EthTimeOut * g_EthRetry) + 200;
    const auto deadline = steady_clock::now() + milliseconds(std::clamp(most, 200, 10000));
    const auto queued = [&drives] {
        for (const CMachine *m : drives)
            if (CCommuManage *link = m->m_pCommuManage.load())
                if (link->UserGetTaskNum(0, m->m_nAddress) > 0)
                    return true;
        return false;
    };
    // Only when the panel goes with a jog held: short, and bounded.
    while (queued()) {
        if (steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(milliseconds(2));
    }
    return true;
}

uint16_t BypassValue(int cabinet, int code)
{
    return static_cast<uint16_t>(cabinet * 256 + code);
}

bool IsCabinetOfDrive(int cabinet, const CMachine *pMachine)
{
    return pMachine && cabinet >= 0 && cabinet < pMachine->m_nCabinetCount;
}

std::vector<CMachine *> DrivesWithoutCabinet(const std::vector<CMachine *> &drives, int cabinet)
{
    std::vector<CMachine *> out;
    for (CMachine *m : drives)
        if (!IsCabinetOfDrive(cabinet, m))
            out.push_back(m);
    return out;
}

std::vector<CMachine *> WriteBypassCommand(const std::vector<CMachine *> &drives, int cabinet, int code)
{
    std::vector<CMachine *> failed;
    for (CMachine *m : drives)
        if (!m->WriteMoveValue(BYPASS_REGISTER, BypassValue(cabinet, code)))
            failed.push_back(m);
    return failed;
}

std::vector<CMachine *> JoinDrives(const std::vector<CMachine *> &a, const std::vector<CMachine *> &b)
{
    std::vector<CMachine *> out = a;
    for (CMachine *m : b)
        if (std::find(out.begin(), out.end(), m) == out.end())
            out.push_back(m);
    return out;
}

std::vector<CMachine *> CommonDrives(const std::vector<CMachine *> &a, const std::vector<CMachine *> &b)
{
    std::vector<CMachine *> out;
    for (CMachine *m : a)
        if (std::find(b.begin(), b.end(), m) != b.end())
            out.push_back(m);
    return out;
}
