// What the run-control panel's parameter export and import need of the
// parameter dialogs and of the main frame. The panel sees neither; the shell
// fills this in, and without it the export and import do nothing.
#pragma once

#include "projstore/tagValueInfo.h"

#include <QByteArray>

#include <vector>

class CMachine;
class QWidget;
struct tagDownResult;

class CParamFileViews {
public:
    virtual ~CParamFileViews() = default;
    // The file-type dialog: 1 parameter file, 2 report, 0 nothing chosen.
    virtual int ChooseFileType() = 0;
    // The download selection over the file's records; true on OK, the
    // records' marks then hold the choice.
    virtual bool ChooseDownload(QWidget *parent, CMachine *pMachine, CValueInfoList *pRecords) = 0;
    // The failure list of a transfer: the drive's failed items are copied
    // with leftOut after them, the drive's items are freed and its transfer
    // tasks still queued removed; the list is shown when it holds any.
    virtual void ShowTransferFailures(QWidget *parent, CMachine *pMachine, const std::vector<tagDownResult> &leftOut) = 0;
    // The bytes of the drive's parameter report.
    virtual QByteArray ReportBytes(const CMachine *pMachine) = 0;
    // Brings the parameter tree of the drive forward, built and expanded.
    virtual void ShowParameterViews(CMachine *pMachine) = 0;
};
