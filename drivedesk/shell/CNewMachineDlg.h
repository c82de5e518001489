// Dialog 421: the drives to add to the open project. One drive is returned
// as typed; a range of serial stations or IPv4 addresses is searched and the
// user chooses among the drives found (dialog 425). After IDOK the caller
// adds m_Drives[0 .. m_nResultCount - 1] in order and stores m_nNextNumber
// as the project's next drive number.
#pragma once

#include "DialogControls.h"
#include "LinkControls.h"
#include "projstore/projstore.h"

#include <QDialog>

#include <vector>

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;

// The name a model is listed under: the configuration's model name, or the
// language text for the three rectifier variants.
QString ModelDisplayName(const QString &model);
// The model name behind a display name (the display name itself for every
// model but the rectifier variants).
QString ModelFromDisplayName(const QString &displayName);
// The non-empty variants of the configurations listed under the text (by
// display name or by model name), highest first (ordinal order).
QStringList GetModelVersions(const QString &modelText);
// The highest of those, or "V1.00" when there is none.
QString GetHighestVersion(const QString &modelText);
// The tables a found drive of the model uses: its highest variant, else its
// base tables when the model has only those.
QString FoundDriveVersion(const QString &model);
// The ten characters no project or drive name may hold.
bool IsRefusedNameChar(QChar c);
// "a.b.c.d" into a host-order address; false for anything else.
bool ParseIPv4(const QString &text, uint32_t &address);
QString FormatIPv4(uint32_t address);

class CNewMachineDlg : public QDialog {
    Q_OBJECT
public:
    enum {
        IDD = 421,
        IDC_MODEL = 1089, IDC_LINK_KIND = 1092, IDC_VERSION = 1093, IDC_NAME = 1159,
        IDC_FIRST_IP = 1101, IDC_LAST_IP = 1102, IDC_FIRST_STATION = 1162, IDC_LAST_STATION = 1163,
        IDC_SINGLE = 1160, IDC_RANGE = 1161, IDC_BAUD = 1020, IDC_PARITY = 1021, IDC_DATA_BITS = 1022,
        IDC_STOP_BITS = 1023, IDC_COM_PORT = 1024, IDC_DATA_PORT = 1173, IDC_OSCI_PORT = 1166,
    };
    // One /24 network, and never more than a project holds.
    static constexpr int MAX_DRIVES = tagProjectSaveInfo::MAX_CONVERTER;

    explicit CNewMachineDlg(QWidget *parent = nullptr);
    ~CNewMachineDlg() override;

    int DoModal();
    void reject() override { done(IDCANCEL); }

    int m_nNextNumber = 1;
    int m_nResultCount = 0;
    std::vector<tagConverterInfo> m_Drives; // MAX_DRIVES records
    // Drives the project still has room for; set from the open project at
    // construction, the caller may lower it.
    int m_nRoom = MAX_DRIVES;

    void OnSelchangeModel();
    void OnSelchangeVersion();
    void OnSelchangeLinkKind();
    void OnSingleDrive();
    void OnDriveRange();
    void OnStartAddressChanged();
    void OnStartIpChanged();
    void OnEndIpChanged();
    void OnSelchangeOsciPort();
    void OnSelchangeDataPort();
    void OnOK();
    void ShowSerialLayout();
    void ShowEthernetLayout();

    // Fills the controls; DoModal and show() run it once when the caller
    // has not (after setting m_nNextNumber).
    void OnInitDialog();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    bool Refuse(const char *key);

    QComboBox *m_pModel, *m_pLinkKind, *m_pVersion, *m_pComPort;
    tagLinkControls m_Link;
    QLineEdit *m_pName, *m_pFirstIp, *m_pLastIp, *m_pFirstStation, *m_pLastStation;
    QRadioButton *m_pSingle, *m_pRange;
    QLabel *m_pLabel1171;
    bool m_bCoupling = false;
    bool m_bInitialised = false;
};
