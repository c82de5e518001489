// The panel's parameter export (a parameter file or a report of the checked
// drive, read back from the drive first when it is on line) and import (a
// parameter file's chosen codes written to the checked drive when it is on
// line and stopped). Every step runs inside the button's handler, with
// modal dialogs; the transfers themselves run on the link's threads.
#include "CViewControl.h"

#include "CMachine.h"
#include "CParamFileViews.h"
#include "ParamTransfer.h"
#include "RecordFileSave.h"

#include "DialogControls.h"
#include "LanguageText.h"
#include "MessageBox.h"
#include "TextFormat.h"

#include "projstore/CDataFile.h"
#include "projstore/CFileException.h"

#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>

namespace {

CParamFileViews *&Views()
{
    static CParamFileViews *views = nullptr;
    return views;
}

QString Text(const char *key)
{
    return GetLangText(QString::fromLatin1(key));
}

// Qt's file dialog without an owner: one "Velk File" of the suffix to save
// (asking before it replaces a file) or an existing one to open; empty when
// cancelled.
QString AskFileName(bool save, const QString &suffix)
{
    QFileDialog dialog(nullptr);
    dialog.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    dialog.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
    dialog.setNameFilter(QStringLiteral("Velk File (*.%1)").arg(suffix));
    dialog.setDefaultSuffix(suffix);
    if (dialog.exec() != QDialog::Accepted)
        return QString();
    const QStringList files = dialog.selectedFiles();
    return files.isEmpty() ? QString() : files.front();
}

// Opening a record file creates one that is missing, so only an existing
// file is opened.
bool OpenParameterFile(CDataFile &file, const QString &path)
{
    if (!QFileInfo(path).isFile())
        return false;
    try {
        return file.Open(QFile::encodeName(path).toStdString(), false) == EM_SUCCESS;
    } catch (const CFileException &) {
        return false;
    }
}

// The codes a download's answered writes put into the drive.
int CodesWritten(const CMachine *pMachine)
{
    int codes = 0;
    for (const tagDownResult &item : pMachine->GetTransferResults())
        if (item.bOk && item.nRegister >= 0)
            codes += item.nCount;
    return codes;
}

} // namespace

void CViewControl::SetParamFileViews(CParamFileViews *pViews)
{
    Views() = pViews;
}

void CViewControl::ShowTransferFailures(CMachine *pMachine, const std::vector<tagDownResult> &leftOut)
{
    if (CParamFileViews *views = Views())
        views->ShowTransferFailures(this, pMachine, leftOut);
    else
        pMachine->ClearTransferResults(true);
}

void CViewControl::OnExportParameters()
{
    const std::vector<CMachine *> checked = CheckedDrives();
    if (!Views() || checked.empty())
        return;
    CMachine *pMachine = checked.front();
    const int choice = Views()->ChooseFileType();
    if (!CMachine::IsAlive(pMachine))
        return;
    if (choice == 1)
        ExportParameterFile(pMachine);
    else if (choice == 2)
        ExportReport(pMachine);
}

void CViewControl::ExportParameterFile(CMachine *pMachine)
{
    std::vector<int32_t> unread;
    if (pMachine->m_nLinkState == 0 && !UploadForExport(pMachine, &unread))
        return;
    SaveParameterFileAs(pMachine, unread);
}

void CViewControl::ExportReport(CMachine *pMachine)
{
    std::vector<int32_t> unread;
    if (AllCheckedDrivesOnline() && !UploadForExport(pMachine, &unread))
        return;
    WriteReport(pMachine);
}

bool CViewControl::UploadForExport(CMachine *pMachine, std::vector<int32_t> *unreadCodes)
{
    const bool completed = UploadAllParameters(pMachine);
    const std::vector<tagDownResult> failed = FailedTransferItems(pMachine);
    ShowTransferFailures(pMachine, {});
    if (!completed || !CMachine::IsAlive(pMachine))
        return false;
    if (failed.empty())
        return true;
    // Every block was answered, but not every one was read: the file would
    // hold values the drive did not give, so the user decides (No first).
    if (AfxMessageBox(Text("IDS_CViewControl_ExportIncomplete"), MB_YESNO | MB_DEFBUTTON2 | MB_ICONWARNING, this) !=
        IDYES)
        return false;
    *unreadCodes = CodesOfItems(pMachine, failed);
    return true;
}

void CViewControl::SaveParameterFileAs(CMachine *pMachine, const std::vector<int32_t> &unreadCodes)
{
    const QString path = AskFileName(true, QStringLiteral("dat"));
    if (path.isEmpty() || !CMachine::IsAlive(pMachine))
        return;
    int unread = 0;
    if (!pMachine->SaveParameterFile(path, unreadCodes, &unread)) {
        AfxMessageBox(Text("IDS_CMainFrame_str17"), MB_OK, this);
        return;
    }
    if (unread > 0)
        AfxMessageBox(FormatText(Text("IDS_CViewControl_ExportUnread"), unread), MB_OK | MB_ICONINFORMATION, this);
}

void CViewControl::WriteReport(CMachine *pMachine)
{
    const QString path = AskFileName(true, QStringLiteral("csv"));
    if (path.isEmpty() || !CMachine::IsAlive(pMachine))
        return;
    // Written beside the target and renamed over it when complete: a write
    // that fails leaves the old report as it was.
    // Unbuffered: a write the system cuts short must fail here, not get lost
    // in the flush of commit.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
        AfxMessageBox(Text("IDS_CViewControl_str16"), MB_OK, this);
        return;
    }
    const QByteArray bytes = Views()->ReportBytes(pMachine);
    if (file.write(bytes) != bytes.size() || file.error() != QFileDevice::NoError || !file.commit())
        AfxMessageBox(Text("IDS_CViewControl_str17"), MB_OK, this);
}

void CViewControl::OnImportParameters()
{
    if (!Views())
        return;
    const bool onLine = AllCheckedDrivesOnline();
    for (CMachine *pMachine : CheckedDrives())
        if (!CMachine::IsAlive(pMachine) || !ImportInto(pMachine, onLine))
            return;
}

bool CViewControl::ImportInto(CMachine *pMachine, bool onLine)
{
    if (onLine) {
        const int state = pMachine->m_StatusWords[0];
        if (state != 3 && state != 5) {
            AfxMessageBox(Text("IDS_CViewControl_str4"), MB_OK, this);
            return false;
        }
    }
    const QString path = AskFileName(false, QStringLiteral("dat"));
    if (path.isEmpty() || !CMachine::IsAlive(pMachine))
        return true;
    CDataFile file;
    if (!OpenParameterFile(file, path)) {
        AfxMessageBox(Text("IDS_CViewControl_str5"), MB_OK, this);
        return false;
    }
    if (const char *refusal = RefuseParameterFile(*file.GetAllTip(), pMachine)) {
        AfxMessageBox(Text(refusal), MB_OK, this);
        return false;
    }
    // What the file asks for that no choice can give (a code the drive lacks
    // or does not take) is told with the result: the choice unmarks it.
    const std::vector<tagDownResult> unwritable = CheckImportRecords(pMachine, *file.GetAllTip(), false).leftOut;
    if (!Views()->ChooseDownload(this, pMachine, file.GetAllTip()) || !CMachine::IsAlive(pMachine))
        return true;
    // The choice is kept in the file, written whole so that a failed write
    // leaves the file as it was.
    const bool saved = SaveRecordFileWhole(path, *file.GetAllTip());
    if (onLine) {
        DownloadChosen(pMachine, *file.GetAllTip(), unwritable, saved);
        return true;
    }
    file.Close();
    if (!saved)
        AfxMessageBox(Text("IDS_CViewControl_MarksNotSaved"), MB_OK, this);
    AfxMessageBox(Text("IDS_CViewControl_ImportOffLine"), MB_OK | MB_ICONINFORMATION, this);
    if (CMachine::IsAlive(pMachine))
        Views()->ShowParameterViews(pMachine);
    return true;
}

void CViewControl::DownloadChosen(CMachine *pMachine, const CValueInfoList &records,
                                  const std::vector<tagDownResult> &unwritable, bool marksSaved)
{
    const tagImportRecords chosen = CheckImportRecords(pMachine, records);
    const std::vector<tagDownResult> leftOut = JoinLeftOut(unwritable, chosen.leftOut);
    const int items = pMachine->DownloadValues(&chosen.records);
    if (items > 0)
        RunTransferProgress(pMachine, items);
    if (!CMachine::IsAlive(pMachine))
        return;
    const bool tried = items > 0 || !leftOut.empty();
    // Counted before the failures are shown, which clears the results.
    const int written = CodesWritten(pMachine);
    if (tried)
        ShowTransferFailures(pMachine, leftOut);
    if (!marksSaved)
        AfxMessageBox(Text("IDS_CViewControl_MarksNotSaved"), MB_OK, this);
    if (tried)
        AfxMessageBox(FormatText(Text("IDS_CViewControl_ImportDone"), written), MB_OK | MB_ICONINFORMATION, this);
}
