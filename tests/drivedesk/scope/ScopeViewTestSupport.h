// The main frame as the chart view's tests meet it: it records the
// status-bar texts sent to it and hands command replies to the chart view.
#pragma once

#include "CFormviewOsciView.h"

#include "WinMessage.h"

#include <QString>

#include <vector>

namespace stest {

class CViewFrame : public CMessageWnd {
public:
    // Made before the drives, so their threads find g_hMainWnd set.
    CViewFrame() { g_hMainWnd = GetSafeHwnd(); }
    ~CViewFrame() override { g_hMainWnd = nullptr; }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override
    {
        if (message == WM_SETMESSAGESTRING && lParam)
            texts.push_back(*reinterpret_cast<const QString *>(lParam));
        if (message == WM_OSCI_COMMAND_REPLY && g_pFormviewOsciView)
            g_pFormviewOsciView->OnOsciWriteDone(wParam, lParam);
        return 0;
    }
    std::vector<QString> texts;
};

} // namespace stest
