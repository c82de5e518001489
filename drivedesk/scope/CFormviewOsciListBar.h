// The oscilloscope's channel list bar: the lower pane of the oscilloscope
// window. A tool bar with every oscilloscope command above the channel list
// (one row per channel). It turns the selection g_OsciSelect into channel
// records and rows, keeps the rows' texts current, deletes, moves and
// re-matches channels, sends each drive its set-up block when the channel
// set changes during a capture, and answers the drives' status words and
// link states. Half of the commands it only forwards to the chart view.
//
// Split by concern: CFormviewOsciListBar.cpp (construction, tool bar,
// layout, command routing and states), CFormviewOsciListBarBuild.cpp (the
// rows: rebuild, refresh, re-matching with the project), and
// CFormviewOsciListBarCommands.cpp (run, add, delete, move, invert, fault
// waveform, the drive events, scale and base, full screen).
//
// Threads: everything runs on the user-interface thread. The capture's
// intake never calls the list bar: it hands its fault uploads to the
// user-interface thread, which announces the new channel set
// (OnOsciListChanged, the WM_OSCI_LIST_CHANGED handler).
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>
#include <mutex>
#include <vector>

class CMachine;
class CFormviewOsciView;
class CReportCtrl;
class QAction;
class QToolBar;
struct tagOsciChannel;

class CFormviewOsciListBar : public QWidget {
    Q_OBJECT
public:
    explicit CFormviewOsciListBar(QWidget *parent = nullptr);
    ~CFormviewOsciListBar() override;

    // Columns, the chart view's link, the drives' signal tables and the
    // channel set of the last session. The frame calls it once both panes exist.
    void OnInitialUpdate(CFormviewOsciView *pView);

    // The rows.
    void RebuildChannelList();
    void UpdateListRows();
    void RefreshChannelValues();
    void ResyncChannelsWithProject();
    void RemoveMachineChannels(CMachine *pMachine);
    // Every row goes (the records stay as they are).
    void ClearRows();

    // The drive events the main frame hands on.
    void OnStatusWordsRead(CMachine *pMachine, intptr_t lParam);
    void OnLinkStateChanged(CMachine *pMachine, int nState);

    // Call-backs of the channel list after a double-click.
    void OnScaleRadixChanged(int nChoice, int nColumn, int nRecord);
    void OnChannelPropertiesChanged(int nRow);
    // Rewrites the drive's OsSCaleHex.osh from its signal table.
    void WriteScaleHexFile(int nRecord, int nDrive);

    void OnFullScreen();
    // WM_OSCI_LIST_CHANGED: the capture changed the channel table.
    void OnOsciListChanged();
    // The list's LVN_ITEMCHANGED: a row's old and new item states.
    void OnListItemChanged(int nRow, unsigned nOldState, unsigned nNewState);

    // Commands: true when the list bar handled it.
    bool OnCommand(int id);
    bool IsCommandEnabled(int id) const;
    bool IsCommandChecked(int id) const;
    // Enable and check states of every button, from the timers and after each command.
    void UpdateToolBarStates();
    // The chart view's timer 2: the two short lock-outs run down.
    void OnLockTimerTick();
    QAction *ToolAction(int id) const;
    QToolBar *ToolBar() const { return m_pToolBar; }
    CReportCtrl *List() const { return m_pList; }
    // The height that shows the tool bar, the column titles and that many rows.
    int HeightForRows(int rows) const;
    CFormviewOsciView *View() const;

    int m_bZoomBoxMode = 1;
    int m_bDeleteLock = 0;
    int m_bFaultRequestLock = 0;
    CFormviewOsciView *m_pOsciView = nullptr;
    CMachine *m_pMachine = nullptr;
    int m_bMoving = 0;
    unsigned m_nRowCount = 0;
    std::recursive_mutex m_ListLock;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void CreateToolBar();
    void InitColumns();
    void OnSize(int width, int height);

    // Rebuild branches.
    void RebuildFromRecords();
    void BuildNewSelections();
    bool BuildChannel(int selection, int row);
    void SendSetupBlocks();
    // The drive's set-up block: to an Ethernet drive as a write, to a serial
    // drive as its slot table; with dropChanged a serial drive stops sampling
    // the slots that left it.
    void SendDriveBlock(int position, bool dropChanged);
    void RemoveRows(const std::vector<int> &rows);
    bool MatchesDrive(const tagOsciChannel &c, int position) const;
    // Name, link kind, model and variant of the channel are the drive's.
    static bool IsChannelOf(const tagOsciChannel &c, const CMachine *pMachine);

    // Commands.
    void OnRun();
    void OnPause();
    void OnQuarterBack();
    void OnInvert();
    void OnAddChannels();
    void OnDelete();
    void DeleteSelectedChannel();
    void OnMove(int step);
    void OnFaultWaveform();
    void OnColors();
    bool AskSaveWave();

    int SelectedRow() const;
    int RecordOfRow(int row) const;

    QToolBar *m_pToolBar = nullptr;
    CReportCtrl *m_pList = nullptr;
    int m_nDeleteTicks = 0;
    int m_nFaultTicks = 0;
};

extern CFormviewOsciListBar *g_pFormviewOsciListBar; // writer: user-interface thread only
// Set by the list bar's initial update, cleared by its destructor (the
// user-interface thread; read there only).
extern CFormviewOsciListBar *g_pOsciListBarReady;

// The main frame's full-screen mode as the oscilloscope reaches it; the
// shell sets both on the user-interface thread (null: no main frame,
// nothing happens).
extern void (*g_pfnOsciToggleFullScreen)();
extern bool (*g_pfnOsciIsFullScreen)();
