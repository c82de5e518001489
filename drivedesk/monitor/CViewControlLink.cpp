// The panel's link commands (connect, disconnect, link settings) and the
// progress of its parameter transfers.
#include "CViewControl.h"

#include "CMachine.h"
#include "CProgressView.h"
#include "CProjectManage.h"
#include "ParamTransfer.h"

namespace {

CViewControl::LinkSettingsRunner &Runner()
{
    static CViewControl::LinkSettingsRunner runner;
    return runner;
}

} // namespace

void CViewControl::SetLinkSettingsRunner(LinkSettingsRunner runner)
{
    Runner() = std::move(runner);
}

void CViewControl::OnConnect()
{
    // Whatever the drive's link state: a drive on line keeps its link.
    for (CMachine *m : CheckedDrives())
        CProjectManage::Connect(m, CProjectManage::GetMachineRecord(m));
}

void CViewControl::OnDisconnect()
{
    for (CMachine *m : CheckedDrives())
        m->Disconnect();
}

void CViewControl::OnCommSettings()
{
    const std::vector<CMachine *> checked = CheckedDrives();
    if (checked.empty() || !Runner())
        return;
    m_pMachine = checked.front();
    if (!Runner()(this, m_pMachine))
        return;
    ShowLinkSettings();
    UpdateLayoutForModel();
}

bool CViewControl::UploadAllParameters(CMachine *pMachine)
{
    if (!pMachine || m_pProgress || !CMachine::IsAlive(pMachine))
        return false;
    pMachine->StartUpload();
    const int items = int(pMachine->GetTransferResults().size());
    // Without a connected link nothing was queued: no dialog waits for it.
    if (items == 0)
        return false;
    return RunTransferProgress(pMachine, items);
}

bool CViewControl::RunTransferProgress(CMachine *pMachine, int items)
{
    std::unique_ptr<CProgressView> progress = CreateProgressView();
    m_pProgress = progress.get();
    m_pTransferMachine = pMachine;
    progress->AddTotal(items);
    progress->SetCancelAllowed(true);
    progress->SetTimeOut(TransferProgressTimeOut());
    const bool completed = progress->RunModal();
    m_pProgress = nullptr;
    m_pTransferMachine = nullptr;
    return completed;
}

void CViewControl::OnTransferProgress(CMachine *pMachine, LPARAM lParam)
{
    if (!m_pProgress || !pMachine || pMachine != m_pTransferMachine)
        return;
    // The drive's own count: a message that an earlier transfer posted is
    // no step of this one.
    if (lParam >= 0)
        m_pProgress->SetPos(pMachine->GetAnsweredCount());
    else if (pMachine->IsTransferEnded())
        m_pProgress->OnCancel();
}
