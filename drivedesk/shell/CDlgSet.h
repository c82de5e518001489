// Dialog 416: the communication time-outs and tries, reconnection of off-line
// drives, the record interval and the periodic re-reading of function codes.
// OK applies every value the dialog shows; the caller reads
// m_bFunCodeTimeChanged afterwards and restarts the active drive's reading.
#pragma once

#include <QDialog>

#include <list>

class CMachine;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;

class CDlgSet : public QDialog {
    Q_OBJECT
public:
    enum {
        IDD = 416,
        IDC_COM_TIMEOUT = 1092, IDC_COM_RETRY = 1020, IDC_ETH_TIMEOUT = 1093, IDC_ETH_RETRY = 1021,
        IDC_RECONNECT = 1138, IDC_RETRY_TIME = 1089, IDC_SAVE_TIME = 1224,
        IDC_FUNCODE_ON = 1139, IDC_FUNCODE_TIME = 1094, IDC_DEFAULTS = 1225,
    };

    explicit CDlgSet(QWidget *parent = nullptr);
    ~CDlgSet() override;

    int DoModal();
    void reject() override;

    int m_nSaveTime = 0;
    bool m_bFunCodeTimeChanged = false;
    // The drives whose record period OK sets: the open project's unless set.
    const std::list<CMachine *> *m_pMachineList;

    void OnOK();
    void OnReconnectClicked();
    void OnRestoreDefaults();

private:
    void OnInitDialog();
    struct tagShown {
        int comTimeOut, comRetry, ethTimeOut, ethRetry, retryTime, funCodeTime;
        bool reconnect, funCodeOn;
    };
    tagShown CurrentChoice() const;

    QComboBox *m_pComTimeOut, *m_pComRetry, *m_pEthTimeOut, *m_pEthRetry, *m_pRetryTime, *m_pFunCodeTime;
    QCheckBox *m_pReconnect, *m_pFunCodeOn;
    QLineEdit *m_pSaveTime;
    QLabel *m_pLabel1204;
};

// Selects the first item whose text starts with text (case-insensitive),
// searching from item 1 on and item 0 last; item 0 when none matches.
void SelectByPrefix(class QComboBox *list, const QString &text);
