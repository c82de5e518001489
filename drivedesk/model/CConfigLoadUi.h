// What start-up shows while the configuration tables load; the shell fills
// it in with the message box, the splash and the failure list.
#pragma once

#include "CSheetReader.h"

#include <QString>

#include <vector>

class CLoadSplash;

class CConfigLoadUi {
public:
    virtual ~CConfigLoadUi() = default;
    // The model list did not load (the start-up ends), or some of its rows
    // were dropped (it goes on): a message box with only an OK button.
    virtual void ShowModelListError(const QString &text) = 0;
    // A new splash for the per-model tables; the loader deletes it.
    virtual CLoadSplash *CreateSplash() = 0;
    // The files that failed (messages already in the language of the run);
    // true when the user chose Continue, false for Exit or a closed window.
    virtual bool AskContinue(const std::vector<tagLoadResult> &failed) = 0;
};
