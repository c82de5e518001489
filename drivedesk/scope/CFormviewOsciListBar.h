// The oscilloscope's channel list bar.
// An interim view: it publishes itself and offers the entry points the frame
// calls; their bodies come with the view itself.
#pragma once

#include <QWidget>

#include <cstdint>

class CMachine;

class CFormviewOsciListBar : public QWidget {
    Q_OBJECT
public:
    explicit CFormviewOsciListBar(QWidget *parent = nullptr);
    ~CFormviewOsciListBar() override;

    void OnStatusWordsRead(CMachine *pMachine, intptr_t lParam);
    void OnLinkStateChanged(CMachine *pMachine, int nState);
    void ResyncChannelsWithProject();
    void RemoveMachineChannels(CMachine *pMachine);
    void OnFullScreen();
    void UpdateListRows();
    void RefreshChannelValues();
    void RebuildChannelList();
    // WM_OSCI_LIST_CHANGED: the capture changed the channel table.
    void OnOsciListChanged();
    // The channel list's double-click switched column 13 (signed) or 14
    // (base) of record k; choice 0 means "Y" or "10", 1 "N" or "16".
    void OnScaleRadixChanged(int nChoice, int nColumn, int k);
    // The signal properties of the row's channel closed with OK.
    void OnChannelPropertiesChanged(int nRow);

    CMachine *m_pMachine = nullptr;
};

extern CFormviewOsciListBar *g_pFormviewOsciListBar;
