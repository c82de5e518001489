// What the start-up shows while the tables load: a message box for a model
// list that did not load, the splash, and the failure list.
#pragma once

#include "CConfigLoadUi.h"

#include <QString>

class CStartupLoadUi : public CConfigLoadUi {
public:
    explicit CStartupLoadUi(const QString &appPath) : m_strAppPath(appPath) {}

    void ShowModelListError(const QString &text) override;
    CLoadSplash *CreateSplash() override;
    bool AskContinue(const std::vector<tagLoadResult> &failed) override;

private:
    QString m_strAppPath;
};
