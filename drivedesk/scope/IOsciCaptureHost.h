// What the capture asks of the oscilloscope's windows (the chart view and
// its list bar). Every call comes on the user-interface thread.
#pragma once

#include <QString>

class CMachine;

class IOsciCaptureHost {
public:
    virtual ~IOsciCaptureHost() = default;

    // The list bar stores each channel's list row in nListRow.
    virtual void UpdateListRows() = 0;
    // The list bar rewrites the value columns of its rows.
    virtual void RefreshChannelValues() = 0;
    // The chart redraws its value labels.
    virtual void InvalidateLabels() = 0;
    // The chart redraws whole: samples came outside a run's redraw timer.
    virtual void InvalidateChart() = 0;
    // The channel table changed under the list bar (WM_OSCI_LIST_CHANGED).
    virtual void OnChannelListChanged() = 0;
    // The list bar re-matches the channels with the project's drives.
    virtual void ResyncChannelsWithProject() = 0;
    // The channel set goes to OscChSave.ods.
    virtual void SaveChannelSnapshot() = 0;
    // A stopped capture is appended to ReplayOsc.osc.
    virtual void SaveCaptureToReplay() = 0;
    // The drive the list bar shows, null for none.
    virtual CMachine *CurrentDrive() = 0;
    // A message box with an OK button.
    virtual void ShowMessage(const QString &text) = 0;
    // A text in the main frame's status bar.
    virtual void ShowStatusText(const QString &text) = 0;
};
