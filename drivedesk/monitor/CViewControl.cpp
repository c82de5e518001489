// The panel's controls, its drive list, the evaluation of the checked drives
// and the layout for the current drive's model.
#include "CViewControl.h"

#include "CMachine.h"
#include "CProjectManage.h"
#include "DialogControls.h"
#include "LanguageText.h"
#include "ReferenceValue.h"
#include "RunPanelLayout.h"

#include <QComboBox>
#include <QCursor>
#include <QEvent>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPushButton>
#include <QResizeEvent>

#include <algorithm>

// Set by the constructor and cleared by the destructor. RebuildDriveList works through it and does
// nothing while it is null.
CViewControl *g_pViewControl = nullptr;

namespace {

// A COLORREF holds blue in its high byte, so 0xFFEBDC is the same colour as the QColor below,
// RGB(220,235,255). The two have to be changed together.
constexpr COLORREF kListBackground = 0xFFEBDC;
const QColor kBackground(220, 235, 255);
constexpr DWORD kListStyle = TL_WS_CHILD | TL_WS_VISIBLE | TL_WS_BORDER | 0x110C;
constexpr int kListWidth = 200;
constexpr int kListOffset = 230;

// The built-in texts, where the language file has none.
struct tagBuiltIn {
    int nId;
    const char *text;
};
// CreateControls makes one button for each entry. OnCreate and ConnectControls look buttons up by
// id and use the result without a null check, so an id named in g_RunButtons or in the click table
// must keep its entry here.
const tagBuiltIn kButtonTexts[] = {
    {1043, "正转点动"}, {1045, "正转运行"}, {1044, "反转点动"},     {1046, "反转运行"},   {1047, "自由停车"},
    {1048, "减速停车"}, {1050, "故障恢复"}, {1121, "点动停止"},     {1014, "预励磁"},     {1223, "变频1"},
    {1227, "工频"},     {1225, "变频切工频"}, {1221, "工频切变频1"}, {1226, "切断高压电"}, {1224, "变频2"},
    {1222, "工频切变频2"},
    {IDC_VC_ENTER_VALUE, "输入值"}, {IDC_VC_SET_VALUE, "设置"}, {IDC_VC_CONNECT, "建立连接"},
    {IDC_VC_DISCONNECT, "断开连接"}, {IDC_VC_EXPORT, "导出功能码"}, {IDC_VC_IMPORT, "导入功能码"},
    {IDC_VC_LINK_SETTINGS, "修改通信配置"}, {IDC_VC_UNLOCK, "解锁密码"},
};
// The labels are made from this table. CreateControls uses the options, value and alarm labels
// straight after making them, so those three entries must stay.
const tagBuiltIn kStaticTexts[] = {
    {IDC_VC_REF_HEADING, "通讯给定值"}, {IDC_VC_VALUE, "0"},           {IDC_VC_OPTIONS, ""},
    {IDC_VC_RUN_HEADING, "运行控制"},   {IDC_VC_RUN_STATE, "运行状态"}, {IDC_VC_UNIT_STATE, "单元状态"},
    {IDC_VC_ALARM_STATE, "告警状态"},   {IDC_VC_CHANNEL_LABEL, "控制通道"}, {IDC_VC_CABINET_LABEL, "切换柜编号"},
    {IDC_VC_LINK_HEADING, ""},          {IDC_VC_SETTINGS_HEADING, ""}, {IDC_VC_OPERATION_HEADING, ""},
    {IDC_VC_LABEL_KIND, ""},            {IDC_VC_KIND, ""},              {IDC_VC_LABEL_ADDRESS, ""},
    {IDC_VC_ADDRESS, ""},               {IDC_VC_LABEL_LINE, ""},        {IDC_VC_LINE, ""},
    {IDC_VC_LABEL_OSCI, ""},            {IDC_VC_OSCI, ""},
};
// The controls whose texts RebuildDriveList reloads from "IDD326_<id>".
const int kReloadedTexts[] = {IDC_VC_ENTER_VALUE,  IDC_VC_SET_VALUE,    IDC_VC_LINK_HEADING, IDC_VC_CONNECT,
                              IDC_VC_DISCONNECT,   IDC_VC_OPERATION_HEADING, IDC_VC_EXPORT, IDC_VC_LINK_SETTINGS,
                              IDC_VC_SETTINGS_HEADING, IDC_VC_LABEL_KIND, IDC_VC_LABEL_ADDRESS, IDC_VC_LABEL_LINE,
                              IDC_VC_LABEL_OSCI,   1044, 1046, 1043, 1121, 1047, 1050};

QString Key(int id)
{
    return QStringLiteral("IDD326_%1").arg(id);
}

// A language text, or the control's text as it stands when the key is missing.
QString TextOr(const QString &key, const QString &current)
{
    const QString text = GetLangText(key);
    return text == kNotFoundText ? current : text;
}

// A null drive counts as another model, so callers can pass m_pMachine without checking it.
bool IsKq6600(const CMachine *pMachine)
{
    return pMachine && pMachine->GetModelName() == QLatin1String("KQ6600");
}

} // namespace

CViewControl::CViewControl(QWidget *parent) : QWidget(parent), CMessageWnd(this)
{
    g_pViewControl = this;
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, kBackground);
    setPalette(palette);
    setAutoFillBackground(true);
    setMinimumSize(PANEL_ANCHOR_X + 560, PANEL_ANCHOR_Y + 620);
    // The controls must exist before OnInitialUpdate, which replaces their built-in texts with
    // those of the language file.
    OnCreate();
    OnInitialUpdate();
}

CViewControl::~CViewControl()
{
    // A jog held while the panel goes must still stop, and the stop must
    // leave before the drives go with the project (the panel is hidden
    // first, which ends the jog already).
    EndHeldJog();
    // A drive may have been deleted since its jog was stopped, so the dead ones are sorted out
    // before the wait uses the pointers.
    std::vector<CMachine *> stopped;
    for (CMachine *m : m_JogStopped)
        if (CMachine::IsAlive(m))
            stopped.push_back(m);
    WaitForQueuedWrites(stopped);
    // A panel made later has already put itself into the pointer, and it must not be cleared for
    // that one.
    if (g_pViewControl == this)
        g_pViewControl = nullptr;
}

// ---- creation ------------------------------------------------------------------

void CViewControl::OnCreate()
{
    // The order counts: the buttons must exist before they are looked up into m_Buttons, and
    // ConnectControls comes last because it uses m_Buttons for the bypass buttons. The run buttons
    // stay hidden until UpdateLayoutForModel shows those that apply.
    CreateControls();
    for (int bit = 0; bit < RUN_BUTTON_COUNT; ++bit) {
        m_Buttons[bit] = qobject_cast<QPushButton *>(GetDlgItem(this, g_RunButtons[bit].nControlId));
        m_Buttons[bit]->hide();
    }
    RegisterTreeListClass();
    m_Tree.Create(kListStyle, QRect(0, 0, kListWidth, height()), this, IDC_VC_DRIVE_LIST);
    // A width below 0 is a proportional weight, so this single column takes the whole width of the
    // list.
    m_Tree.InsertColumn(0, GetLangText(QStringLiteral("IDS_CViewControl_str1")), -1, 2);
    m_Tree.SetExtendedStyle(0, 0xF0000);
    m_Tree.SetUserDataSize(256);
    for (int slot : {1, 2, 0})
        m_Tree.SetBkColor(slot, kListBackground);
    ConnectControls();
}

void CViewControl::CreateControls()
{
    const QPoint anchor(PANEL_ANCHOR_X, PANEL_ANCHOR_Y);
    // Gives a control its id and its rectangle from the panel template, moved by the anchor. A
    // control whose id the template lacks keeps its default geometry until a layout places it.
    auto place = [&](QWidget *w, int id) {
        SetDlgCtrlID(w, id);
        for (const tagTemplateRect &t : PanelTemplate())
            if (t.nId == id)
                w->setGeometry(t.rect.translated(anchor));
    };
    // Frames first, so that they lie under their controls.
    for (int id : {IDC_VC_REF_FRAME, IDC_VC_RUN_FRAME})
        place(new QGroupBox(this), id);
    for (const tagBuiltIn &b : kStaticTexts) {
        auto *label = new QLabel(QString::fromUtf8(b.text), this);
        place(label, b.nId);
    }
    auto *options = qobject_cast<QLabel *>(GetDlgItem(this, IDC_VC_OPTIONS));
    options->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    options->setWordWrap(true);
    qobject_cast<QLabel *>(GetDlgItem(this, IDC_VC_VALUE))->setFrameShape(QFrame::StyledPanel);
    // The filter sees the label's paint events, where eventFilter sets the colour for the alarm
    // highlight.
    GetDlgItem(this, IDC_VC_ALARM_STATE)->installEventFilter(this);
    for (int id : {IDC_VC_VARIABLES, IDC_VC_CHANNEL, IDC_VC_CABINET}) {
        auto *combo = new QComboBox(this);
        place(combo, id);
    }
    for (const tagBuiltIn &b : kButtonTexts) {
        auto *button = new QPushButton(QString::fromUtf8(b.text), this);
        place(button, b.nId);
    }
    // The unlock button of the template has no function and stays hidden.
    GetDlgItem(this, IDC_VC_UNLOCK)->hide();
    // The two jog buttons are watched for press and release, since a click, which comes after the
    // release, is too late for holding a jog. They have a click handler from ConnectControls as
    // well.
    for (int id : {1043, 1044})
        GetDlgItem(this, id)->installEventFilter(this);
    m_pDriveMenu = new QMenu(this);
    QAction *all = m_pDriveMenu->addAction(GetLangText(QStringLiteral("IDS_RBT_MENU_SELECT_ALL_Str")));
    all->setData(ID_VC_SELECT_ALL);
    QAction *none = m_pDriveMenu->addAction(GetLangText(QStringLiteral("IDS_RBT_MENU_CLEAR_ALL_Str")));
    none->setData(ID_VC_CLEAR_ALL);
    connect(all, &QAction::triggered, this, &CViewControl::OnSelectAll);
    connect(none, &QAction::triggered, this, &CViewControl::OnClearAll);
}

void CViewControl::ConnectControls()
{
    const struct {
        int id;
        void (CViewControl::*handler)();
    } clicks[] = {
        {1045, &CViewControl::OnForwardRun},  {1046, &CViewControl::OnReverseRun},
        {1047, &CViewControl::OnCoastStop},   {1048, &CViewControl::OnDecelStop},
        {1050, &CViewControl::OnFaultReset},  {1014, &CViewControl::OnPreExcite},
        {1121, &CViewControl::OnJogStop},     {1043, &CViewControl::OnForwardJog},
        {1044, &CViewControl::OnReverseJog},  {IDC_VC_ENTER_VALUE, &CViewControl::OnEnterValue},
        {IDC_VC_SET_VALUE, &CViewControl::OnSetValue}, {IDC_VC_CONNECT, &CViewControl::OnConnect},
        {IDC_VC_DISCONNECT, &CViewControl::OnDisconnect}, {IDC_VC_LINK_SETTINGS, &CViewControl::OnCommSettings},
        {IDC_VC_EXPORT, &CViewControl::OnExportParameters}, {IDC_VC_IMPORT, &CViewControl::OnImportParameters},
    };
    for (const auto &c : clicks)
        connect(qobject_cast<QPushButton *>(GetDlgItem(this, c.id)), &QPushButton::clicked, this, c.handler);
    // The bypass buttons form the tail of g_RunButtons and share one handler. Each connection
    // carries a copy of its own button's nValue, so a new bypass button needs just a table entry
    // and a text.
    for (int bit = RUN_BUTTON_FIRST_BYPASS; bit < RUN_BUTTON_COUNT; ++bit) {
        const int code = g_RunButtons[bit].nValue;
        connect(m_Buttons[bit], &QPushButton::clicked, this, [this, code] { OnBypass(code); });
    }
    // Only a choice of the user writes: a selection the program sets (the
    // drive reporting its channel) must not be written back.
    connect(Combo(IDC_VC_CHANNEL), &QComboBox::activated, this, &CViewControl::OnSelectControlChannel);
    connect(Combo(IDC_VC_VARIABLES), &QComboBox::activated, this, [this](int) { OnSelectVariable(); });
}

void CViewControl::OnInitialUpdate()
{
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);
}

void CViewControl::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    const QWidget *anchor = GetDlgItem(this, IDC_VC_REF_HEADING);
    // The list keeps its distance from the reference heading: with the heading at x 250 it runs
    // from 20 to 220, which leaves 30 free.
    const int x = anchor ? anchor->geometry().left() - kListOffset : 0;
    m_Tree.MoveWindow(QRect(x, 0, kListWidth, height()));
}

// ---- small helpers ---------------------------------------------------------------

QComboBox *CViewControl::Combo(int id) const
{
    return qobject_cast<QComboBox *>(GetDlgItem(const_cast<CViewControl *>(this), id));
}

// This setter and the two below pass over an id that has no control, so callers need not check.
void CViewControl::SetItemText(int id, const QString &text)
{
    if (QWidget *w = GetDlgItem(this, id))
        SetWindowText(w, text);
}

void CViewControl::SetItemShown(int id, bool shown)
{
    if (QWidget *w = GetDlgItem(this, id))
        w->setVisible(shown);
}

void CViewControl::SetItemEnabled(int id, bool enabled)
{
    if (QWidget *w = GetDlgItem(this, id))
        w->setEnabled(enabled);
}

// ---- the drive list --------------------------------------------------------------

std::vector<CMachine *> CViewControl::CheckedDrives() const
{
    std::vector<CMachine *> drives;
    // Row i stands for drive i of the project. Between a change of the project and the next
    // RebuildDriveList the two counts can differ, and the smaller one keeps the index valid in
    // both. A place without a drive is skipped.
    const int n = std::min<int>(int(m_hItems.size()), g_ProjectManage.GetMachineCount());
    for (int i = 0; i < n; ++i)
        if (m_Tree.GetCheck(m_hItems[size_t(i)]))
            if (CMachine *m = g_ProjectManage.GetMachineAt(i))
                drives.push_back(m);
    return drives;
}

int CViewControl::CountCheckedDrives() const
{
    // This counts checked rows, so it can be more than CheckedDrives returns when a row has no
    // drive behind it.
    int n = 0;
    for (HTREEITEM item : m_hItems)
        n += m_Tree.GetCheck(item) ? 1 : 0;
    return n;
}

bool CViewControl::AllCheckedDrivesOnline() const
{
    for (const CMachine *m : CheckedDrives())
        if (!IsDriveOnline(m))
            return false;
    // With no drive checked the answer is true as well, so a caller that needs at least one drive
    // must test for that itself.
    return true;
}

void CViewControl::SetCurrentDrive(CMachine *pMachine)
{
    // Setting the same drive again changes nothing, so drives checked by hand for a command stay
    // checked.
    if (pMachine == m_pMachine)
        return;
    m_pMachine = pMachine;
    // On the first call this mask stands until the list is rebuilt; on later calls
    // ShowLinkSettings works it out again from the checks.
    m_nControlMask = pMachine ? pMachine->m_nControlMask.load() : 0;
    const int n = std::min<int>(int(m_hItems.size()), g_ProjectManage.GetMachineCount());
    // The new drive becomes the only one checked. This has to happen before ShowLinkSettings,
    // which goes by the checks and not by m_pMachine.
    for (int i = 0; i < n; ++i)
        m_Tree.SetCheck(m_hItems[size_t(i)], g_ProjectManage.GetMachineAt(i) == pMachine);
    // The first drive only marks its item: the drive-list rebuild that
    // follows the opening of a project lays the panel out.
    if (!m_bFirstSetDrive) {
        ShowLinkSettings();
        UpdateLayoutForModel();
    }
    m_bFirstSetDrive = false;
}

void CViewControl::RebuildDriveList()
{
    CViewControl *self = g_pViewControl;
    if (!self)
        return;
    self->m_Tree.DeleteAllItems();
    // The handles belong to the deleted items, so they must go together with them.
    self->m_hItems.clear();
    self->m_nControlMask = -1;
    for (int i = 0; i < g_ProjectManage.GetMachineCount(); ++i) {
        CMachine *m = g_ProjectManage.GetMachineAt(i);
        const HTREEITEM item = self->m_Tree.InsertItem(QString());
        self->m_Tree.SetItemText(item, 0, DriveName(m));
        // Without the test of m, a place without a drive would be checked whenever there is no
        // current drive either, because null equals null.
        self->m_Tree.SetCheck(item, m && m == self->m_pMachine);
        // A row is added even for a place without a drive; that keeps row i and drive i together,
        // as CheckedDrives needs.
        self->m_hItems.push_back(item);
    }
    // The texts first: the link settings then label the data-port line by
    // the checked drive's link kind.
    for (int id : kReloadedTexts)
        self->SetItemText(id, TextOr(Key(id), GetWindowText(GetDlgItem(self, id))));
    self->ShowLinkSettings();
    self->UpdateLayoutForModel();
    self->ApplyModelTexts();
}

void CViewControl::SetAllChecks(bool check)
{
    // The boxes are all set first and evaluated once afterwards, so the panel is laid out for the
    // final choice.
    for (HTREEITEM item : m_hItems)
        m_Tree.SetCheck(item, check);
    ShowLinkSettings();
    UpdateLayoutForModel();
}

void CViewControl::OnSelectAll()
{
    SetAllChecks(true);
}

void CViewControl::OnClearAll()
{
    SetAllChecks(false);
}

// A click picks drives for the commands; the active drive stays as it is.
void CViewControl::OnClickDriveList(bool namesItem)
{
    // A click on the empty part of the list names no item and leaves the evaluation alone. The
    // status lines come after it, because with a single checked drive the evaluation can change
    // m_pMachine.
    if (namesItem) {
        ShowLinkSettings();
        UpdateLayoutForModel();
    }
    if (IsKq6600(m_pMachine))
        ShowKq6600StatusLines();
}

void CViewControl::OnDblClkDriveList(bool namesItem)
{
    if (namesItem) {
        ShowLinkSettings();
        UpdateLayoutForModel();
    }
}

void CViewControl::OnRClickDriveList()
{
    m_pDriveMenu->popup(QCursor::pos());
}

LRESULT CViewControl::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != WM_NOTIFY || !lParam)
        return CMessageWnd::WindowProc(message, wParam, lParam);
    const auto *nm = reinterpret_cast<const NMTREEVIEWW *>(lParam);
    // The sender is checked before anything past the header is read, since another control's
    // notification may carry a different structure. Notifications that are not handled here end
    // with 0.
    if (nm->hdr.idFrom != IDC_VC_DRIVE_LIST)
        return 0;
    switch (nm->hdr.code) {
    case NM_CLICK: OnClickDriveList(nm->itemNew.hItem != 0); break;
    case NM_DBLCLK: OnDblClkDriveList(nm->itemNew.hItem != 0); break;
    case NM_RCLICK: OnRClickDriveList(); break;
    case TLN_CHECKCHANGED:
        // A check changed from the keyboard too: the buttons must follow it.
        ShowLinkSettings();
        UpdateLayoutForModel();
        break;
    default: break;
    }
    return 0;
}

// ---- evaluation of the checked drives ----------------------------------------------

void CViewControl::ShowLinkSettings()
{
    // Works out everything that depends on the checks: control mask, checked count, current drive
    // and link texts. UpdateLayoutForModel reads these results, so it is called after this method
    // and not before.
    m_nControlMask = -1;
    Combo(IDC_VC_VARIABLES)->clear();
    SetItemText(IDC_VC_OPTIONS, QString());
    const std::vector<CMachine *> checked = CheckedDrives();
    m_nControlMask = CombinedControlMask(checked);
    // Both buttons are enabled first, so that ShowNoDriveLink can disable them again when nothing
    // is checked. With several drives checked they stay enabled.
    SetItemEnabled(IDC_VC_CONNECT, true);
    SetItemEnabled(IDC_VC_DISCONNECT, true);
    if (checked.size() == 1) {
        m_nCheckedCount = 1;
        // A single checked drive becomes the current one; with none or several the current drive
        // stays. The member is set directly because SetCurrentDrive itself calls this method.
        m_pMachine = checked.front();
        ShowSingleDriveLink(m_pMachine);
    } else {
        ShowNoDriveLink(int(checked.size()));
    }
    update();
}

void CViewControl::ShowSingleDriveLink(CMachine *pMachine)
{
    const tagLinkTexts t = LinkSettingTexts(CProjectManage::GetMachineRecord(pMachine));
    SetItemText(IDC_VC_KIND, t.kind);
    SetItemText(IDC_VC_ADDRESS, t.address);
    SetItemText(IDC_VC_LINE, t.line);
    SetItemText(IDC_VC_LABEL_LINE, t.lineLabel);
    // The osciPort line has a meaning for an Ethernet link alone. For other links its two controls
    // are hidden, so the old text left in them does not show.
    if (t.bEthernet) {
        SetItemText(IDC_VC_OSCI, t.osciPort);
        SetItemText(IDC_VC_LABEL_OSCI, t.osciLabel);
    }
    SetItemShown(IDC_VC_OSCI, t.bEthernet);
    SetItemShown(IDC_VC_LABEL_OSCI, t.bEthernet);
    FitTexts();
    for (int id : {IDC_VC_SET_VALUE, IDC_VC_EXPORT, IDC_VC_IMPORT, IDC_VC_ENTER_VALUE, IDC_VC_LINK_SETTINGS,
                   IDC_VC_VARIABLES})
        SetItemEnabled(id, true);
    // FillVariables reads m_pMachine and not the parameter, so the caller must have made the drive
    // current, as ShowLinkSettings does.
    FillVariables();
    // No variable is selected after an evaluation, so nothing can be set yet.
    SetItemEnabled(IDC_VC_ENTER_VALUE, false);
    SetItemEnabled(IDC_VC_SET_VALUE, false);
}

void CViewControl::ShowNoDriveLink(int checked)
{
    // The count is 0 or at least 2 here. UpdateLayoutForModel and FillCabinetCombo compare it with
    // 1 to tell whether a single drive is shown.
    m_nCheckedCount = checked;
    if (checked == 0) {
        m_nControlMask = 0;
        SetItemEnabled(IDC_VC_CONNECT, false);
        SetItemEnabled(IDC_VC_DISCONNECT, false);
    }
    SetItemEnabled(IDC_VC_VARIABLES, false);
    for (int id : {IDC_VC_KIND, IDC_VC_ADDRESS, IDC_VC_LINE, IDC_VC_OSCI})
        SetItemText(id, QStringLiteral("-"));
    // These commands work on exactly one drive, so they are disabled for several drives just as
    // for none.
    for (int id : {IDC_VC_SET_VALUE, IDC_VC_EXPORT, IDC_VC_IMPORT, IDC_VC_ENTER_VALUE, IDC_VC_LINK_SETTINGS})
        SetItemEnabled(id, false);
    SetItemText(IDC_VC_OPTIONS, QString());
}

void CViewControl::FillVariables()
{
    QComboBox *combo = Combo(IDC_VC_VARIABLES);
    combo->clear();
    combo->addItems(VariableNames(m_pMachine ? m_pMachine->m_pConfigTables : nullptr));
    // Adding entries to an empty combo selects the first one by itself; -1 takes that back. No
    // activated signal comes from this, so OnSelectVariable does not run.
    combo->setCurrentIndex(-1);
}

// ---- layout ------------------------------------------------------------------------

void CViewControl::UpdateLayoutForModel()
{
    const bool cn = g_pCurLanguage && g_pCurLanguage->INDEX == QLatin1String("CN");
    const QWidget *anchorControl = GetDlgItem(this, IDC_VC_REF_HEADING);
    const QPoint anchor = anchorControl ? anchorControl->geometry().topLeft() : QPoint(0, 0);
    // LayoutPanel just computes: it returns which controls to show and where to place them, from
    // the mask, the model, the single-drive condition, the heading's position and the language.
    // The loops below carry that out.
    const tagPanelLayout layout =
        LayoutPanel(m_nControlMask, IsKq6600(m_pMachine), m_nCheckedCount == 1, anchor, cn);
    for (const auto &[id, shown] : layout.shown)
        SetItemShown(id, shown);
    for (const auto &[id, rect] : layout.placed)
        if (QWidget *w = GetDlgItem(this, id))
            w->setGeometry(rect);
    if (layout.bFillLists) {
        FillChannelCombo();
        // FillCabinetCombo leaves a list alone when its count already fits. Without the clearing,
        // going from one drive with 3 cabinets to another with 3 would keep the cabinet chosen for
        // the first.
        Combo(IDC_VC_CABINET)->clear();
        FillCabinetCombo();
    }
    ApplyModelTexts();
    // This comes last: setGeometry has put the layout's sizes back, and the model's texts may be
    // longer than those before them.
    FitTexts();
}

void CViewControl::ApplyModelTexts()
{
    // The five controls set here are missing from kReloadedTexts because their keys depend on the
    // model, so a rebuilt list gets their texts through this method. Without a drive the keys are
    // those for an empty model name.
    const tagModelTexts keys = ModelTextKeys(m_pMachine ? m_pMachine->GetModelName() : QString());
    const struct {
        int id;
        const QString &key;
    } texts[] = {{IDC_VC_REF_HEADING, keys.refHeading}, {IDC_VC_RUN_HEADING, keys.runHeading},
                 {1045, keys.forwardRun},               {1014, keys.preExcite},
                 {1048, keys.decelStop}};
    for (const auto &t : texts)
        SetItemText(t.id, TextOr(t.key, GetWindowText(GetDlgItem(this, t.id))));
}

void CViewControl::FillChannelCombo()
{
    QComboBox *combo = Combo(IDC_VC_CHANNEL);
    combo->clear();
    if (!m_pMachine)
        return;
    combo->addItems(ControlChannelEntries(m_pMachine->m_pConfigTables));
    // A channel number beyond the entries selects nothing: with 4 entries, channel 3 selects the
    // last one and channel 4 gives -1.
    combo->setCurrentIndex(m_pMachine->m_nControlChannel < combo->count() ? int(m_pMachine->m_nControlChannel) : -1);
}

void CViewControl::FillCabinetCombo()
{
    // The list belongs to the layout of one KQ6600 drive: a count reported
    // while another layout is shown must not bring it up there.
    if (!IsKq6600(m_pMachine) || m_nCheckedCount != 1)
        return;
    QComboBox *combo = Combo(IDC_VC_CABINET);
    combo->show();
    const int count = m_pMachine ? int(m_pMachine->m_nCabinetCount) : 0;
    // When the same count is reported again the list stays as it is, and with it the cabinet the
    // user has chosen.
    if (combo->count() == count)
        return;
    combo->clear();
    combo->addItems(CabinetEntries(count));
    // A new list starts at the first cabinet; a count of 0 leaves it empty with no selection.
    combo->setCurrentIndex(count > 0 ? 0 : -1);
}

void CViewControl::ShowKq6600StatusLines()
{
    ShowStatusLines(Kq6600StatusLines(m_pMachine));
}

void CViewControl::ResetKq6600StatusLines()
{
    ShowStatusLines(OffLineStatusLines());
}

void CViewControl::ShowStatusLines(const tagStatusLines &lines)
{
    SetItemText(IDC_VC_RUN_STATE, lines.run);
    SetItemText(IDC_VC_UNIT_STATE, lines.unit);
    SetItemText(IDC_VC_ALARM_STATE, lines.alarm);
    // The flag is turned into a colour when the label is painted, in eventFilter. If the highlight
    // changes while the text stays the same, setting the text alone need not repaint, hence the
    // explicit updates below.
    m_bAlarmHighlight = lines.bAlarmHighlight;
    for (int id : {IDC_VC_RUN_STATE, IDC_VC_UNIT_STATE, IDC_VC_ALARM_STATE})
        if (QWidget *w = GetDlgItem(this, id))
            w->update();
}

// ---- events --------------------------------------------------------------------------

bool CViewControl::eventFilter(QObject *watched, QEvent *event)
{
    auto *widget = qobject_cast<QWidget *>(watched);
    const int id = widget ? GetDlgCtrlID(widget) : 0;
    if (id == IDC_VC_ALARM_STATE && event->type() == QEvent::Paint) {
        // The alarm line is red while an alarm is being handled.
        const QColor wanted = m_bAlarmHighlight ? QColor(255, 0, 0) : QColor(0, 0, 0);
        // Setting a palette asks for another paint, so it is set only when the colour differs;
        // otherwise each paint would cause the next.
        if (widget->palette().color(QPalette::WindowText) != wanted) {
            QPalette p = widget->palette();
            p.setColor(QPalette::WindowText, wanted);
            widget->setPalette(p);
        }
        // The event goes on to the label, which then draws its text in the new colour.
        return false;
    }
    if (id != 1043 && id != 1044)
        return QWidget::eventFilter(watched, event);
    // Hold-to-jog (current drive KQ6600): the press starts the jog, and
    // whatever takes the button away from the operator's hand stops it.
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    // The second press of a quick pair arrives as a double click and must start the jog too.
    case QEvent::MouseButtonDblClick:
        // If the jog cannot be started, the press is swallowed, so the button does not go down and
        // no click follows. For other models, and for other mouse buttons, the press passes
        // through.
        if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton && IsKq6600(m_pMachine) &&
            !StartHeldJog(id))
            return true;
        break;
    case QEvent::MouseButtonRelease:
    case QEvent::UngrabMouse:
    case QEvent::FocusOut:
    case QEvent::Hide:
    case QEvent::EnabledChange:
        // Several of these events can follow one press, and they also come when no jog is held, so
        // EndHeldJog must bear being called at any time and repeatedly. Hide and EnabledChange
        // cover a layout or evaluation that takes the button away during a jog.
        EndHeldJog();
        break;
    default: break;
    }
    return QWidget::eventFilter(watched, event);
}

bool CViewControl::event(QEvent *event)
{
    // A child's new text asks its parent for a layout: texts set by other
    // views (the status lines) grow their controls too.
    if (event->type() == QEvent::LayoutRequest)
        FitTexts();
    return QWidget::event(event);
}

void CViewControl::FitTexts()
{
    ForEachDlgControl(this, [](QWidget *w) { GrowToText(w); });
    // The value fields start at least 6 pixels to the right of the widest of the four labels. If
    // the labels end at 180, a value at 170 moves to 186 and one at 200 stays. Values are moved to
    // the right only, so shorter labels do not bring them back here.
    int labelsRight = 0;
    for (int id : {IDC_VC_LABEL_KIND, IDC_VC_LABEL_ADDRESS, IDC_VC_LABEL_LINE, IDC_VC_LABEL_OSCI})
        if (const QWidget *label = GetDlgItem(this, id))
            labelsRight = std::max(labelsRight, label->geometry().right());
    for (int id : {IDC_VC_KIND, IDC_VC_ADDRESS, IDC_VC_LINE, IDC_VC_OSCI})
        if (QWidget *value = GetDlgItem(this, id); value && value->x() < labelsRight + 6)
            value->move(labelsRight + 6, value->y());
}

void CViewControl::changeEvent(QEvent *event)
{
    // When another window becomes active, the release of the mouse button may never reach the jog
    // button, so the jog ends here.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow())
        EndHeldJog();
    QWidget::changeEvent(event);
}

void CViewControl::hideEvent(QHideEvent *event)
{
    // Ends the jog before the base class goes on; the jog buttons' own Hide events lead to the
    // same call, which does no harm.
    EndHeldJog();
    QWidget::hideEvent(event);
}
