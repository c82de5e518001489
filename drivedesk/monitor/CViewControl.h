// The run-control panel (dialog template 326): a check list of the
// project's drives and the commands that act on every checked drive (run,
// reverse, jog, stops, fault reset, pre-excitation, the KQ6600 bypass
// cabinets and control channel, a reference value), connect, disconnect,
// the link settings, and the parameter upload the compare dialog and the
// export use. What it offers follows the checked drives: the buttons every
// checked drive supports; the reference value, link settings, export and
// import only with exactly one drive checked.
//
// Which drives get which write lives in RunCommands, the looks in
// RunPanelLayout and the reference value in ReferenceValue; this widget
// only reads the controls and applies their results. Everything runs on
// the user-interface thread.
#pragma once

#include "CTreeListCtrl.h"
#include "RunCommands.h"

#include "projstore/tagValueInfo.h"

#include "WinMessage.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <vector>

class CMachine;
class CParamFileViews;
struct tagStatusLines;
class CProgressView;
class QComboBox;
class QMenu;
class QPushButton;
struct tagDownResult;

class CViewControl : public QWidget, public CMessageWnd {
    Q_OBJECT
public:
    enum { IDD = 326 };

    explicit CViewControl(QWidget *parent = nullptr);
    ~CViewControl() override;

    // Called by the main frame and the project (user-interface thread).
    void SetCurrentDrive(CMachine *pMachine);
    // Works on g_pViewControl; nothing without one.
    static void RebuildDriveList();
    void FillCabinetCombo();
    // Reads every parameter of the drive with a progress dialog; true when
    // every block was answered. False at once when the drive has no
    // connected link (nothing to read) or another transfer runs.
    bool UploadAllParameters(CMachine *pMachine);
    // WM_DOWNLOAD_PROGRESS of a drive (the main frame hands it on): moves the
    // progress of the transfer that runs. A message of another drive, or one
    // an earlier transfer left behind, changes nothing.
    void OnTransferProgress(CMachine *pMachine, LPARAM lParam);
    void ShowLinkSettings();
    void UpdateLayoutForModel();
    // True when no checked drive is other than on line (also with none).
    bool AllCheckedDrivesOnline() const;
    int CountCheckedDrives() const;
    // The drives of the checked items, in project order.
    std::vector<CMachine *> CheckedDrives() const;

    // The dialogs of the parameter export and import; the shell installs
    // them (null: the two buttons do nothing).
    static void SetParamFileViews(CParamFileViews *pViews);

    // Runs the link-settings dialog for the drive with the panel as parent;
    // true when it ended with OK. The shell installs it (the dialog is the
    // shell's); without one the button does nothing.
    using LinkSettingsRunner = std::function<bool(QWidget *parent, CMachine *pMachine)>;
    static void SetLinkSettingsRunner(LinkSettingsRunner runner);

    // Button and list handlers.
    void OnForwardRun();
    void OnReverseRun();
    void OnCoastStop();
    void OnDecelStop();
    void OnFaultReset();
    void OnPreExcite();
    void OnJogStop();
    void OnForwardJog();
    void OnReverseJog();
    void OnBypass(int code);
    void OnSelectControlChannel(int index);
    void OnSelectVariable();
    void OnEnterValue();
    void OnSetValue();
    void OnConnect();
    void OnDisconnect();
    void OnCommSettings();
    void OnExportParameters();
    void OnImportParameters();
    void OnClickDriveList(bool namesItem);
    void OnDblClkDriveList(bool namesItem);
    void OnRClickDriveList();
    void OnSelectAll();
    void OnClearAll();
    // A drive did not confirm a stop (WM_MACHINE_STOP_UNCONFIRMED): named
    // to the operator, with the others that come in while the box is open.
    void OnStopUnconfirmed(CMachine *pMachine);
    // Lines 1216-1218 from the current KQ6600 drive.
    void ShowKq6600StatusLines();
    // Lines 1216-1218 as for a drive off line: its states are not known.
    void ResetKq6600StatusLines();

    CMachine *m_pMachine = nullptr;
    bool m_bFirstSetDrive = true;
    // Line 1218 is drawn red while set; the views that write lines 1216-1218
    // set it and repaint the line.
    bool m_bAlarmHighlight = false;
    int m_nCheckedCount = 1;
    int m_nControlMask = -1;
    QPushButton *m_Buttons[RUN_BUTTON_COUNT] = {};
    // The progress of a running upload or download; the main frame forwards
    // the transfer's progress to it.
    CProgressView *m_pProgress = nullptr;
    CMachine *m_pTransferMachine = nullptr;   // the drive m_pProgress follows
    CTreeListCtrl m_Tree;
    std::vector<HTREEITEM> m_hItems;    // item of drive i, in project order
    QMenu *m_pDriveMenu = nullptr;      // pop-up menu 433

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void OnCreate();
    void OnInitialUpdate();
    void CreateControls();
    void ConnectControls();
    void ApplyModelTexts();
    void ShowSingleDriveLink(CMachine *pMachine);
    void ShowNoDriveLink(int checked);
    void FillVariables();
    void FillChannelCombo();
    QComboBox *Combo(int id) const;
    void SetItemText(int id, const QString &text);
    void SetItemShown(int id, bool shown);
    void SetItemEnabled(int id, bool enabled);
    void SetAllChecks(bool check);
    void ShowStatusLines(const tagStatusLines &lines);

    // Commands.
    void SendMoveCommand(int value);
    bool ConfirmLeaveOut(const std::vector<CMachine *> &leftOut);
    void SendStop(int value);
    void ReportUnreached(const std::vector<CMachine *> &drives);
    void JogPulse(int value);

    // Parameter export and import (CViewControlTransfer.cpp).
    bool RunTransferProgress(CMachine *pMachine, int items);
    void ShowTransferFailures(CMachine *pMachine, const std::vector<tagDownResult> &leftOut);
    void ExportParameterFile(CMachine *pMachine);
    void ExportReport(CMachine *pMachine);
    bool UploadForExport(CMachine *pMachine, std::vector<int32_t> *unreadCodes);
    void SaveParameterFileAs(CMachine *pMachine, const std::vector<int32_t> &unreadCodes);
    void WriteReport(CMachine *pMachine);
    // False ends the import of every further checked drive.
    bool ImportInto(CMachine *pMachine, bool onLine);
    void DownloadChosen(CMachine *pMachine, const CValueInfoList &records,
                        const std::vector<tagDownResult> &unwritable, bool marksSaved);
    bool PassJogCheck(const std::vector<CMachine *> &checked);
    // False when the press is refused (it then never reaches the button).
    bool StartHeldJog(int controlId);
    void EndHeldJog();

    int m_nHeldJog = 0;                     // the jog button held, 0 none
    std::vector<CMachine *> m_JogDrives;    // the drives a held jog went to
    std::vector<CMachine *> m_JogStopped;   // the drives on line its stop went to
    std::vector<CMachine *> m_Unconfirmed;  // drives whose stop failed, not named yet
    bool m_bNamingUnconfirmed = false;      // the box naming them is open
};

extern CViewControl *g_pViewControl;
