// The run-control panel's looks without a screen: where the run and bypass
// buttons go for the checked drives' mask, which controls each layout
// shows, the model-dependent texts, the link-settings texts, the KQ6600
// status lines and the entries of its two lists.
#pragma once

#include "RunCommands.h"

#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>

#include <utility>
#include <vector>

class CMachine;
struct tagConverterInfo;
struct tagMachineTables;

// Control ids of the panel (dialog 326).
enum enViewControlId {
    IDC_VC_DRIVE_LIST = 123,
    IDC_VC_REF_HEADING = 1034, IDC_VC_REF_FRAME = 1035, IDC_VC_VARIABLES = 1037, IDC_VC_VALUE = 1038,
    IDC_VC_ENTER_VALUE = 1175, IDC_VC_SET_VALUE = 1039, IDC_VC_OPTIONS = 1040,
    IDC_VC_RUN_HEADING = 1041, IDC_VC_RUN_FRAME = 1042,
    IDC_VC_CONNECT = 1138, IDC_VC_DISCONNECT = 1139, IDC_VC_EXPORT = 1140, IDC_VC_IMPORT = 1142,
    IDC_VC_LINK_SETTINGS = 1176,
    IDC_VC_LABEL_KIND = 1143, IDC_VC_KIND = 1144, IDC_VC_LABEL_ADDRESS = 1145, IDC_VC_ADDRESS = 1146,
    IDC_VC_LABEL_LINE = 1147, IDC_VC_LABEL_OSCI = 1148, IDC_VC_LINE = 1149, IDC_VC_OSCI = 1150,
    IDC_VC_LINK_HEADING = 1180, IDC_VC_SETTINGS_HEADING = 1181, IDC_VC_OPERATION_HEADING = 1182,
    IDC_VC_RUN_STATE = 1216, IDC_VC_UNIT_STATE = 1217, IDC_VC_ALARM_STATE = 1218,
    IDC_VC_CHANNEL_LABEL = 1219, IDC_VC_CHANNEL = 1089, IDC_VC_CABINET_LABEL = 1220, IDC_VC_CABINET = 1092,
    IDC_VC_UNLOCK = 1153,
};
// Commands of the drive list's pop-up menu 433.
constexpr int ID_VC_SELECT_ALL = 32876;
constexpr int ID_VC_CLEAR_ALL = 32877;

// Every control's place in the panel's template, relative to the anchor
// (the top-left corner of static 1034); the run and bypass buttons and the
// KQ6600 lists are placed by LayoutPanel instead.
struct tagTemplateRect {
    int nId;
    QRect rect;
};
const std::vector<tagTemplateRect> &PanelTemplate();
// Where static 1034 stands in the panel.
constexpr int PANEL_ANCHOR_X = 240;
constexpr int PANEL_ANCHOR_Y = 12;

// The layout for the checked drives: which controls show, and where the
// run and bypass buttons, the KQ6600 lists and group box 1042 go.
struct tagPanelLayout {
    std::vector<std::pair<int, bool>> shown;    // control id, visible
    std::vector<std::pair<int, QRect>> placed;  // control id, rectangle
    int nCellCount = 0;                         // grid cells used by the run buttons
    bool bFillLists = false;                    // refill the KQ6600 channel and cabinet lists
};
// mask: the checked drives' mask; kq6600: the current drive's model;
// single: exactly one drive checked; cn: the language's INDEX is "CN".
tagPanelLayout LayoutPanel(int mask, bool kq6600, bool single, QPoint anchor, bool cn);
// x of grid cell k and the button sizes of a language.
int GridCellX(int k, int anchorX);
int ButtonWidth(bool cn);
int ListWidth(bool cn);

// Language keys of the texts that depend on the current drive's model.
struct tagModelTexts {
    QString refHeading;     // 1034
    QString runHeading;     // 1041
    QString forwardRun;     // 1045
    QString preExcite;      // 1014
    QString decelStop;      // 1048
};
tagModelTexts ModelTextKeys(const QString &model);

// The link settings shown for one checked drive.
struct tagLinkTexts {
    QString kind;           // 1144
    QString address;        // 1146
    QString line;           // 1149
    QString osciPort;       // 1150
    QString lineLabel;      // 1147
    QString osciLabel;      // 1148
    bool bEthernet = false; // 1148 and 1150 shown
};
tagLinkTexts LinkSettingTexts(const tagConverterInfo &info);

// The KQ6600 status lines 1216-1218 of the current drive.
struct tagStatusLines {
    QString run;
    QString unit;
    QString alarm;
    bool bAlarmHighlight = false;
};
tagStatusLines Kq6600StatusLines(const CMachine *pMachine);
// The lines of a drive that is not on line.
tagStatusLines OffLineStatusLines();

// Entries of the bypass cabinet list for a cabinet count.
QStringList CabinetEntries(int count);
// The control channels: the option texts of P00.01 when group 0 has more
// than one code, else none.
QStringList ControlChannelEntries(const tagMachineTables *pTables);
