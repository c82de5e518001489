// Dialog 431: the link of one drive of the open project (serial port,
// station and line, or IPv4 address and UDP ports). OK checks the settings
// against the project, settles the drive's oscilloscope state, stores them
// and reconnects the drive; drives sharing its serial port get the port's
// new line settings too. Every question comes before anything is changed.
#pragma once

#include "DialogControls.h"
#include "LinkControls.h"
#include "projstore/projstore.h"

#include <QDialog>

class CMachine;
class QComboBox;
class QLabel;
class QLineEdit;

class CDlgSetCommu : public QDialog {
    Q_OBJECT
public:
    enum {
        IDD = 431,
        IDC_LINK_KIND = 1092, IDC_IP = 1101, IDC_STATION = 1162, IDC_COM_PORT = 1024, IDC_BAUD = 1020,
        IDC_PARITY = 1021, IDC_DATA_BITS = 1022, IDC_STOP_BITS = 1023, IDC_DATA_PORT = 1173, IDC_OSCI_PORT = 1166,
    };

    explicit CDlgSetCommu(QWidget *parent = nullptr);
    ~CDlgSetCommu() override;

    // Builds the controls from m_pMachine's record; DoModal and show() run it
    // when the caller has not.
    void OnInitDialog();
    int DoModal();
    void reject() override { done(IDCANCEL); }

    CMachine *m_pMachine = nullptr;
    tagConverterInfo m_Info;

    void OnSelchangeLinkKind();
    void OnSelchangeOsciPort();
    void OnSelchangeDataPort();
    void OnOK();
    void ShowSerialLayout();
    void ShowEthernetLayout();

protected:
    void showEvent(QShowEvent *event) override;

private:
    bool Refuse(const char *key);
    bool Ask(const char *key);
    // Tells the user when the project file kept the old link settings.
    void ReportUnsaved(bool saved);
    int Position() const;
    bool SettleOscilloscope();
    void SetSignalTable(int linkType);

    QComboBox *m_pLinkKind, *m_pComPort;
    tagLinkControls m_Link;
    QLineEdit *m_pIp, *m_pStation;
    QLabel *m_pLabel1171;
    bool m_bInitialised = false;
};
