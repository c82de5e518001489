// The run-control panel's way to the parameter dialogs and the parameter
// views for its export and import: the shell knows both sides.
#pragma once

#include "CParamFileViews.h"

class CShellParamFileViews : public CParamFileViews {
public:
    int ChooseFileType() override;
    bool ChooseDownload(QWidget *parent, CMachine *pMachine, CValueInfoList *pRecords) override;
    void ShowTransferFailures(QWidget *parent, CMachine *pMachine, const std::vector<tagDownResult> &leftOut) override;
    QByteArray ReportBytes(const CMachine *pMachine) override;
    void ShowParameterViews(CMachine *pMachine) override;
};
