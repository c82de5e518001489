// The serial-line and Ethernet settings both link dialogs show (group 1164):
// baud, parity, data bits and stop bits for a serial line, the data and
// oscilloscope ports for Ethernet, the two port lists kept on the same row.
#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <utility>

class QComboBox;
class QDialog;
class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

struct tagLinkControls {
    QComboBox *pBaud = nullptr, *pParity = nullptr, *pDataBits = nullptr, *pStopBits = nullptr,
              *pDataPort = nullptr, *pOsciPort = nullptr;
    QLabel *pLabel1167 = nullptr, *pLabel1168 = nullptr, *pLabel1169 = nullptr, *pLabel1170 = nullptr;

    // Builds the group in parent (the parity list stays empty until
    // FillParity) and couples the port lists.
    QGroupBox *Build(QWidget *parent, int baudId, int parityId, int dataBitsId, int stopBitsId, int dataPortId,
                     int osciPortId);
    // The three parity texts of the language.
    void FillParity();
    // 19200 baud, even parity, 8 data bits, 1 stop bit, the first port pair.
    void SetDefaults();
    // Shows the serial-line or the Ethernet controls and names the rows.
    void ShowSerial();
    void ShowEthernet();
    // Each port list follows the other (the pairs go together).
    void OnSelchangeOsciPort();
    void OnSelchangeDataPort();
};

// A drop-down list with control id id holding items, and a label with
// control id id, as the link dialogs build them.
QComboBox *MakeLinkList(QWidget *parent, int id, const QStringList &items);
QLabel *MakeLinkLabel(QWidget *parent, int id);

// Stacks the groups over a right-aligned OK and Cancel in a dialog of fixed
// size; returns the buttons, not connected.
std::pair<QPushButton *, QPushButton *> LayoutLinkDialog(QDialog *dlg, std::initializer_list<QWidget *> groups);
