// The panel's link commands (connect, disconnect, link settings), the
// parameter upload with its progress dialog, and the place of the
// parameter export and import.
#include "CViewControl.h"

#include "CMachine.h"
#include "CProgressView.h"
#include "CProjectManage.h"
#include "Settings.h"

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
    std::unique_ptr<CProgressView> progress = CreateProgressView();
    m_pProgress = progress.get();
    progress->AddTotal(items);
    progress->SetCancelAllowed(true);
    // The serial time-out whatever the link: an upload never waits longer
    // than that between two answers.
    progress->SetTimeOut(2 * g_ComTimeOut + 100);
    const bool completed = progress->RunModal();
    m_pProgress = nullptr;
    return completed;
}

void CViewControl::OnExportParameters()
{
    ExportParameters();
}

void CViewControl::OnImportParameters()
{
    ImportParameters();
}

// The parameter export and import of the checked drive are built on their
// own; the buttons lead here.
void CViewControl::ExportParameters()
{
}

void CViewControl::ImportParameters()
{
}
