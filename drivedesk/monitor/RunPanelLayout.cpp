#include "RunPanelLayout.h"

#include "CMachine.h"
#include "UnitViewRows.h"
#include "ConfigTables.h"
#include "LanguageText.h"
#include "TextFormat.h"

#include "projstore/CProjectFile.h"

namespace {

constexpr int kButtonHeight = 30;
constexpr int kCellPitch = 130;
constexpr int kRowPitch = 40;
constexpr int kRunRowTop = 248;
constexpr int kBypassRowTop = 78;

// The controls of the reference-value area and of the KQ6600 area.
const int kReferenceArea[] = {IDC_VC_VARIABLES, IDC_VC_ENTER_VALUE, IDC_VC_SET_VALUE, IDC_VC_VALUE, IDC_VC_OPTIONS};
const int kKq6600Area[] = {IDC_VC_RUN_STATE,     IDC_VC_UNIT_STATE, IDC_VC_ALARM_STATE, IDC_VC_CHANNEL_LABEL,
                           IDC_VC_CABINET_LABEL, IDC_VC_CHANNEL,    IDC_VC_CABINET};

void Show(tagPanelLayout &layout, int id, bool visible)
{
    layout.shown.emplace_back(id, visible);
}

template <size_t N>
void ShowAll(tagPanelLayout &layout, const int (&ids)[N], bool visible)
{
    for (int id : ids)
        Show(layout, id, visible);
}

// Places the buttons of bits [first, last] whose bit is set, from cell k on;
// returns the next free cell.
int PlaceButtons(tagPanelLayout &layout, int mask, int first, int last, int k, QPoint anchor, int top, int width)
{
    for (int bit = first; bit <= last; ++bit) {
        if (!(mask & (1 << bit)))
            continue;
        const QRect r(GridCellX(k, anchor.x()), anchor.y() + top + kRowPitch * (k / 4), width, kButtonHeight);
        layout.placed.emplace_back(g_RunButtons[bit].nControlId, r);
        ++k;
    }
    return k;
}

} // namespace

const std::vector<tagTemplateRect> &PanelTemplate()
{
    static const std::vector<tagTemplateRect> rects = {
        {IDC_VC_REF_HEADING, {0, 0, 300, 20}},
        {IDC_VC_REF_FRAME, {-10, 20, 536, 196}},
        {IDC_VC_RUN_STATE, {10, 36, 170, 24}},
        {IDC_VC_UNIT_STATE, {185, 36, 160, 24}},
        {IDC_VC_ALARM_STATE, {350, 36, 170, 24}},
        {IDC_VC_VARIABLES, {10, 40, 240, 28}},
        {IDC_VC_VALUE, {260, 42, 120, 24}},
        {IDC_VC_ENTER_VALUE, {10, 76, 100, 30}},
        {IDC_VC_SET_VALUE, {120, 76, 100, 30}},
        {IDC_VC_OPTIONS, {10, 112, 510, 100}},
        {IDC_VC_RUN_HEADING, {0, 208, 300, 20}},
        {IDC_VC_RUN_FRAME, {-10, 228, 536, 60}},
        {IDC_VC_LINK_HEADING, {0, 392, 200, 20}},
        {IDC_VC_CONNECT, {0, 416, 120, 30}},
        {IDC_VC_DISCONNECT, {130, 416, 120, 30}},
        {IDC_VC_SETTINGS_HEADING, {0, 456, 200, 20}},
        {IDC_VC_LABEL_KIND, {0, 480, 130, 22}},
        {IDC_VC_KIND, {135, 480, 190, 22}},
        {IDC_VC_LABEL_ADDRESS, {0, 504, 130, 22}},
        {IDC_VC_ADDRESS, {135, 504, 190, 22}},
        {IDC_VC_LABEL_LINE, {0, 528, 130, 22}},
        {IDC_VC_LINE, {135, 528, 190, 22}},
        {IDC_VC_LABEL_OSCI, {0, 552, 130, 22}},
        {IDC_VC_OSCI, {135, 552, 190, 22}},
        {IDC_VC_LINK_SETTINGS, {0, 580, 160, 30}},
        {IDC_VC_OPERATION_HEADING, {340, 392, 180, 20}},
        {IDC_VC_EXPORT, {340, 416, 160, 30}},
        {IDC_VC_IMPORT, {340, 456, 160, 30}},
        {IDC_VC_UNLOCK, {340, 496, 160, 30}},
    };
    return rects;
}

int GridCellX(int k, int anchorX)
{
    return (k % 4) * kCellPitch + anchorX - 3;
}

int ButtonWidth(bool cn)
{
    return cn ? 80 : 100;
}

int ListWidth(bool cn)
{
    return cn ? 120 : 150;
}

tagPanelLayout LayoutPanel(int mask, bool kq6600, bool single, QPoint anchor, bool cn)
{
    tagPanelLayout layout;
    const int w = ButtonWidth(cn), listW = ListWidth(cn);
    const int L = anchor.x(), T = anchor.y();
    for (int bit = 0; bit < RUN_BUTTON_COUNT; ++bit)
        Show(layout, g_RunButtons[bit].nControlId,
             (mask & (1 << bit)) && !(g_RunButtons[bit].bBypass && !(kq6600 && single)));
    int k = 0;
    if (!kq6600) {
        Show(layout, IDC_VC_REF_FRAME, single);
        Show(layout, IDC_VC_REF_HEADING, single);
        ShowAll(layout, kKq6600Area, false);
        ShowAll(layout, kReferenceArea, single);
    } else {
        Show(layout, IDC_VC_REF_FRAME, single);
        Show(layout, IDC_VC_REF_HEADING, single);
        ShowAll(layout, kKq6600Area, single);
        ShowAll(layout, kReferenceArea, false);
        k = 2;
        if (single) {
            layout.bFillLists = true;
            layout.placed.emplace_back(IDC_VC_CHANNEL_LABEL, QRect(L + 10, T + 255, w, 30));
            layout.placed.emplace_back(IDC_VC_CHANNEL, QRect(L + w, T + 250, listW, 30));
            PlaceButtons(layout, mask, RUN_BUTTON_FIRST_BYPASS, RUN_BUTTON_COUNT - 1, 2, anchor, kBypassRowTop, w);
            layout.placed.emplace_back(IDC_VC_CABINET_LABEL, QRect(L + 10, T + 85, w, 30));
            layout.placed.emplace_back(IDC_VC_CABINET, QRect(L + w, T + 80, listW, 30));
        }
    }
    k = PlaceButtons(layout, mask, 0, RUN_BUTTON_FIRST_BYPASS - 1, k, anchor, kRunRowTop, w);
    layout.nCellCount = k;
    layout.placed.emplace_back(IDC_VC_RUN_FRAME, QRect(L - 10, T + 228, 536, kRowPitch * ((k + 3) / 4) + 20));
    return layout;
}

tagModelTexts ModelTextKeys(const QString &model)
{
    tagModelTexts keys;
    const bool kq6600 = model == QLatin1String("KQ6600");
    keys.refHeading = kq6600 ? QStringLiteral("IDS_CViewControl_str13") : QStringLiteral("IDD326_1034");
    keys.runHeading = kq6600 ? QStringLiteral("IDS_CViewControl_str12") : QStringLiteral("IDD326_1041");
    const bool rectifier = model == QLatin1String("KQ900RECTIFIER");
    keys.forwardRun = rectifier ? QStringLiteral("IDS_KQ900RECTIFIER_CONTROL_str1") : QStringLiteral("IDD326_1045");
    keys.preExcite = rectifier ? QStringLiteral("IDS_KQ900RECTIFIER_CONTROL_str3") : QStringLiteral("IDD326_1014");
    keys.decelStop = rectifier ? QStringLiteral("IDS_KQ900RECTIFIER_CONTROL_str2") : QStringLiteral("IDD326_1048");
    return keys;
}

tagLinkTexts LinkSettingTexts(const tagConverterInfo &info)
{
    tagLinkTexts t;
    if (info.nLinkType == 1) {
        const uint32_t ip = info.nIPAddress;
        t.bEthernet = true;
        t.kind = GetLangText(QStringLiteral("IDS_CFindMachineDlg_str4"));
        t.address = QStringLiteral("%1.%2.%3.%4")
                        .arg(Ipv4Octet(ip, 0))
                        .arg(Ipv4Octet(ip, 1))
                        .arg(Ipv4Octet(ip, 2))
                        .arg(Ipv4Octet(ip, 3));
        t.line = QString::number(info.nPort);
        t.osciPort = QString::number(info.nOsciPort);
        t.lineLabel = GetLangText(QStringLiteral("IDS_CViewControl_str8"));
        t.osciLabel = GetLangText(QStringLiteral("IDS_CViewControl_str9"));
        return t;
    }
    t.kind = QStringLiteral("COM-%1").arg(info.nComPort);
    t.address = QString::number(info.nStation);
    t.line = QStringLiteral("%1 %2 %3 %4").arg(info.nBaud).arg(info.nStopBits).arg(QChar(info.cParity)).arg(info.nDataBits);
    t.lineLabel = GetLangText(QStringLiteral("IDS_CViewControl_str10"));
    return t;
}

tagStatusLines OffLineStatusLines()
{
    tagStatusLines lines;
    lines.run = GetLangText(QStringLiteral("IDS_CMainFrame_str32"));
    lines.unit = GetLangText(QStringLiteral("IDS_CFormviewUnit_str9"));
    lines.alarm = GetLangText(QStringLiteral("IDD326_1218"));
    return lines;
}

tagStatusLines Kq6600StatusLines(const CMachine *pMachine)
{
    if (!IsDriveOnline(pMachine))
        return OffLineStatusLines();
    tagStatusLines lines;
    lines.run = GetLangText(QStringLiteral("IDS_CMainFrame_str32")) + pMachine->GetRunStateText();
    lines.unit = UnitStateLineText(pMachine->m_UnitData[0]);
    lines.bAlarmHighlight = pMachine->m_AlarmHandleWords[0] != 0;
    lines.alarm = GetLangText(lines.bAlarmHighlight ? QStringLiteral("IDS_CFormviewAlarmHandle_str8")
                                                    : QStringLiteral("IDS_CFormviewAlarmHandle_str9"));
    return lines;
}

QStringList CabinetEntries(int count)
{
    QStringList entries;
    for (int i = 0; i < count; ++i)
        entries << (i == 0 ? FormatText(GetLangText(QStringLiteral("IDS_CViewControl_str14")), 0)
                           : FormatText(GetLangText(QStringLiteral("IDS_CViewControl_str15")), i, i));
    return entries;
}

QStringList ControlChannelEntries(const tagMachineTables *pTables)
{
    QStringList entries;
    if (!pTables || pTables->groups[0].count <= 1)
        return entries;
    const tagFunCode &code = pTables->groups[0].codes[1];
    int n = 0;
    for (const tagFunCodeOption *o = code.pOptions; o && n < code.nOptionCount; o = o->pNext, ++n)
        entries << FieldText(o->szText);
    return entries;
}
