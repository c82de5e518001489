/*
 * Builds the controls for a serial or Ethernet link and the frame of the dialogs that hold them.
 * Build creates both sets in one grid, where they share cells, so ShowSerial or ShowEthernet must
 * follow to leave one set visible. FillParity has to run before SetDefaults, which selects by
 * position.
 */
#include "LinkControls.h"

#include "DialogControls.h"
#include "LanguageText.h"

#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

QComboBox *MakeLinkList(QWidget *parent, int id, const QStringList &items)
{
    auto *list = new QComboBox(parent);
    SetDlgCtrlID(list, id);
    list->addItems(items);
    return list;
}

QLabel *MakeLinkLabel(QWidget *parent, int id)
{
    auto *label = new QLabel(parent);
    SetDlgCtrlID(label, id);
    return label;
}

QGroupBox *tagLinkControls::Build(QWidget *parent, int baudId, int parityId, int dataBitsId, int stopBitsId,
                                  int dataPortId, int osciPortId)
{
    auto *detail = new QGroupBox(parent);
    SetDlgCtrlID(detail, 1164);
    // SetDefaults selects by index (4 is 19200 here), so a rate inserted before that shifts the
    // default.
    pBaud = MakeLinkList(detail, baudId, {"1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"});
    pParity = MakeLinkList(detail, parityId, {});
    pDataBits = MakeLinkList(detail, dataBitsId, {"7", "8"});
    pStopBits = MakeLinkList(detail, stopBitsId, {"1", "2"});
    // The port lists are paired by position, 100 with 101 and 6000 with 6001; keep both the same
    // length and order.
    pDataPort = MakeLinkList(detail, dataPortId, {"100", "6000"});
    pOsciPort = MakeLinkList(detail, osciPortId, {"101", "6001"});
    pLabel1167 = MakeLinkLabel(detail, 1167);
    pLabel1168 = MakeLinkLabel(detail, 1168);
    pLabel1169 = MakeLinkLabel(detail, 1169);
    pLabel1170 = MakeLinkLabel(detail, 1170);
    auto *grid = new QGridLayout(detail);
    grid->addWidget(pLabel1167, 0, 0);
    grid->addWidget(pBaud, 0, 1);
    // Shares the cell with pBaud, as pOsciPort does with pParity below; both would be drawn on top
    // of each other if neither were hidden.
    grid->addWidget(pDataPort, 0, 1);
    grid->addWidget(pLabel1168, 1, 0);
    grid->addWidget(pParity, 1, 1);
    grid->addWidget(pOsciPort, 1, 1);
    grid->addWidget(pLabel1169, 2, 0);
    grid->addWidget(pDataBits, 2, 1);
    grid->addWidget(pLabel1170, 3, 0);
    grid->addWidget(pStopBits, 3, 1);
    // activated comes from the user's choice and not from setCurrentIndex, so the two handlers
    // don't set each other off. The lambdas hold this: the struct must stay at its address while
    // the group lives.
    QObject::connect(pOsciPort, &QComboBox::activated, detail, [this] { OnSelchangeOsciPort(); });
    QObject::connect(pDataPort, &QComboBox::activated, detail, [this] { OnSelchangeDataPort(); });
    return detail;
}

void tagLinkControls::FillParity()
{
    // Clearing first keeps a second call from doubling the entries, but it also loses the
    // selection made before.
    pParity->clear();
    for (const char *key : {"IDD431_2000", "IDD431_2001", "IDD431_2002"})
        pParity->addItem(GetLangText(QString::fromLatin1(key)));
}

void tagLinkControls::SetDefaults()
{
    pBaud->setCurrentIndex(4);
    // On a parity list still empty, index 1 would select nothing.
    pParity->setCurrentIndex(1);
    pDataBits->setCurrentIndex(1);
    pStopBits->setCurrentIndex(0);
    pDataPort->setCurrentIndex(0);
    pOsciPort->setCurrentIndex(0);
}

void tagLinkControls::ShowSerial()
{
    pDataPort->hide();
    pOsciPort->hide();
    // Labels 1169 and 1170 name rows that only a serial line has; 1167 and 1168 stay visible in
    // both modes and just change their text.
    for (QWidget *w : std::initializer_list<QWidget *>{pBaud, pParity, pDataBits, pStopBits, pLabel1169, pLabel1170})
        w->show();
    pLabel1167->setText(GetLangText(QStringLiteral("IDS_CMachine_str33")));
    pLabel1168->setText(GetLangText(QStringLiteral("IDS_CMachine_str34")));
}

void tagLinkControls::ShowEthernet()
{
    for (QWidget *w : std::initializer_list<QWidget *>{pBaud, pParity, pDataBits, pStopBits, pLabel1169, pLabel1170})
        w->hide();
    pDataPort->show();
    pOsciPort->show();
    pLabel1167->setText(GetLangText(QStringLiteral("IDS_CMachine_str35")));
    pLabel1168->setText(GetLangText(QStringLiteral("IDS_CMachine_str36")));
}

void tagLinkControls::OnSelchangeOsciPort()
{
    pDataPort->setCurrentIndex(pOsciPort->currentIndex());
}

void tagLinkControls::OnSelchangeDataPort()
{
    pOsciPort->setCurrentIndex(pDataPort->currentIndex());
}

// The groups appear top down in the order given. The caller connects the returned buttons; the
// dialog owns them.
std::pair<QPushButton *, QPushButton *> LayoutLinkDialog(QDialog *dlg, std::initializer_list<QWidget *> groups)
{
    auto *ok = new QPushButton(QStringLiteral("OK"), dlg);
    SetDlgCtrlID(ok, IDOK);
    ok->setDefault(true);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), dlg);
    SetDlgCtrlID(cancel, IDCANCEL);
    auto *main = new QVBoxLayout(dlg);
    // The dialog keeps to the layout's size hint, so it shrinks or grows when a group hides or
    // shows rows.
    main->setSizeConstraint(QLayout::SetFixedSize);
    for (QWidget *group : groups)
        main->addWidget(group);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    main->addLayout(buttons);
    return {ok, cancel};
}
