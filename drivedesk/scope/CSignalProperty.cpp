/*
 * Edits one channel of g_OsciChannel in place: m_Channel is a reference, so whatever the handlers
 * store is live at once. The constructor builds the controls and fills them through OnInitDialog,
 * which also remembers the opening values. OnOK turns the typed range into raw values, stores it,
 * compares with the opening values and passes the range on to matching drives. OnShift is a
 * separate way out that rotates the sample ring and closes the dialog.
 */
#include "CSignalProperty.h"

#include "CFormviewOsciView.h"
#include "COsciSettingsFiles.h"
#include "OsciValue.h"

#include "CMachine.h"
#include "CProjectManage.h"

#include "CommonDialogs.h"
#include "DialogControls.h"
#include "LanguageText.h"
#include "MessageBox.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

namespace {

QString Text(const char *key)
{
    return GetLangText(QString::fromLatin1(key));
}

template <typename T>
T *Control(QWidget *parent, int id)
{
    auto *w = new T(parent);
    SetDlgCtrlID(w, id);
    return w;
}

// A value moved 0.005 away from zero, so that a value typed with the
// shown decimals does not truncate to the raw value below it.
double AwayFromZero(double v)
{
    // With a scale of 100, 0.29 * 100 comes out just under 29 and would truncate to 28; 0.295 *
    // 100 is 29.5 and truncates to 29. Zero stays exactly zero.
    return v > 0 ? v + 0.005 : (v < 0 ? v - 0.005 : v);
}

} // namespace

// The index is clamped before m_Channel is bound to the array, which relies on m_nChannel being
// declared first. The zoom flag is copied once, so the range shown and the range OK writes are the
// same one even if g_bZoomActive changes meanwhile.
CSignalProperty::CSignalProperty(int channel, QWidget *parent)
    : QDialog(parent), m_nChannel(std::clamp(channel, 0, OSCI_CHANNEL_COUNT - 1)),
      m_Channel(g_OsciChannel[m_nChannel]), m_bZoomed(g_bZoomActive)
{
    auto *layout = new QVBoxLayout(this);
    auto *nameRow = new QHBoxLayout;
    nameRow->addWidget(Control<QLabel>(this, IDC_NAME_CAPTION));
    nameRow->addWidget(Control<QLabel>(this, IDC_NAME), 1);
    layout->addLayout(nameRow);

    auto *range = Control<QGroupBox>(this, IDC_RANGE_GROUP);
    auto *rangeGrid = new QGridLayout(range);
    rangeGrid->addWidget(Control<QLabel>(range, IDC_UPPER_CAPTION), 0, 0);
    rangeGrid->addWidget(m_pUpper = Control<QLineEdit>(range, IDC_UPPER), 0, 1);
    rangeGrid->addWidget(Control<QLabel>(range, IDC_LOWER_CAPTION), 1, 0);
    rangeGrid->addWidget(m_pLower = Control<QLineEdit>(range, IDC_LOWER), 1, 1);
    layout->addWidget(range);

    auto *pen = Control<QGroupBox>(this, IDC_PEN_GROUP);
    auto *penGrid = new QGridLayout(pen);
    auto *color = Control<QPushButton>(pen, IDC_COLOR);
    penGrid->addWidget(color, 0, 0);
    // Width and style stay hidden, as the dialog has always had them.
    QWidget *hidden[] = {Control<QLabel>(pen, IDC_WIDTH_CAPTION), m_pWidth = Control<QLineEdit>(pen, IDC_WIDTH),
                         Control<QLabel>(pen, IDC_STYLE_CAPTION), m_pStyle = Control<QComboBox>(pen, IDC_STYLE)};
    for (int i = 0; i < 4; ++i) {
        penGrid->addWidget(hidden[i], 1, i);
        hidden[i]->hide();
    }
    layout->addWidget(pen);

    auto *shiftRow = new QHBoxLayout;
    shiftRow->addWidget(Control<QLabel>(this, IDC_SHIFT_CAPTION));
    shiftRow->addWidget(m_pShift = Control<QLineEdit>(this, IDC_SHIFT));
    shiftRow->addWidget(Control<QLabel>(this, IDC_SHIFT_UNIT));
    shiftRow->addWidget(m_pLeft = Control<QPushButton>(this, IDC_SHIFT_LEFT));
    shiftRow->addWidget(m_pRight = Control<QPushButton>(this, IDC_SHIFT_RIGHT));
    layout->addLayout(shiftRow);

    auto *buttons = new QHBoxLayout;
    auto *ok = Control<QPushButton>(this, IDOK);
    auto *cancel = Control<QPushButton>(this, IDCANCEL);
    ok->setDefault(true);
    buttons->addStretch();
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);

    connect(color, &QPushButton::clicked, this, &CSignalProperty::OnColor);
    connect(m_pLeft, &QPushButton::clicked, this, [this] { OnShift(true); });
    connect(m_pRight, &QPushButton::clicked, this, [this] { OnShift(false); });
    connect(ok, &QPushButton::clicked, this, &CSignalProperty::OnOK);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    OnInitDialog();
}

int CSignalProperty::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CSignalProperty::SetTexts()
{
    setWindowTitle(Text("IDD406_Title"));
    // The number in a text key is not always the control's id: IDD406_1167 is the shift caption,
    // whose id is 1237, while 1167 is the upper limit's edit field. Hence the explicit pairs.
    struct {
        int id;
        const char *key;
    } const texts[] = {
        {IDC_NAME_CAPTION, "IDD406_1159"}, {IDC_WIDTH_CAPTION, "IDD406_1164"}, {IDC_STYLE_CAPTION, "IDD406_1165"},
        {IDC_COLOR, "IDD406_1166"},        {IDC_RANGE_GROUP, "IDD406_1157"},   {IDC_PEN_GROUP, "IDD406_1158"},
        {IDC_UPPER_CAPTION, "IDD406_1162"}, {IDC_LOWER_CAPTION, "IDD406_1163"}, {IDOK, "IDD406_1"},
        {IDCANCEL, "IDD406_2"},            {IDC_SHIFT_CAPTION, "IDD406_1167"}, {IDC_SHIFT_LEFT, "IDD406_1168"},
        {IDC_SHIFT_RIGHT, "IDD406_1169"},
    };
    for (const auto &t : texts)
        SetWindowText(GetDlgItem(this, t.id), Text(t.key));
    SetWindowText(GetDlgItem(this, IDC_SHIFT_UNIT), QStringLiteral("ms"));
}

void CSignalProperty::OnInitDialog()
{
    SetTexts();
    m_pShift->setText(QStringLiteral("0"));
    bool running = false;
    for (const CMachine *drive : g_ProjectManage.m_MachineList)
        running = running || (drive && drive->m_bOsciActive);
    m_pLeft->setEnabled(!running);
    m_pRight->setEnabled(!running);

    SetWindowText(GetDlgItem(this, IDC_NAME), FieldText(m_Channel.szName));
    // The dialog has no note of its own: OK keeps the channel's.
    m_strOpenNote = m_strNote = FieldText(m_Channel.szNote);
    const tagOsciZoomRange &zoom = g_OsciZoomRange[m_nChannel];
    const bool fromFile = g_bOsciFromFile != 0;
    // While zoomed, the limits come from the channel's zoom range and its own range is left alone,
    // here and in OnOK.
    m_pUpper->setText(OsciValueText(m_Channel, m_bZoomed ? zoom.nUpper : m_Channel.nRangeMax, fromFile));
    m_pLower->setText(OsciValueText(m_Channel, m_bZoomed ? zoom.nLower : m_Channel.nRangeMin, fromFile));
    // Kept as shown text, so rounding to the displayed decimals does not count as a change in
    // OnOK.
    m_strOpenUpper = m_pUpper->text();
    m_strOpenLower = m_pLower->text();
    m_pWidth->setText(QString::number(m_Channel.nPenWidth));
    m_pStyle->addItem(Text("IDS_CSignalProperty_str1"));
    m_pStyle->addItem(Text("IDS_CSignalProperty_str2"));
    m_pStyle->setCurrentIndex(std::clamp(m_Channel.nPenStyle, 0, 1));
    m_strOpenWidth = m_pWidth->text();
    m_nOpenStyle = m_pStyle->currentIndex();
    m_clrOpen = m_Channel.clrColor;
}

void CSignalProperty::OnColor()
{
    uint32_t chosen = 0;
    if (ChooseColorDialog(this, m_Channel.clrColor, &chosen)) {
        std::lock_guard<std::mutex> records(g_OsciChannelLock);
        m_Channel.clrColor = chosen;
    }
}

// Kind 0 multiplies by the size of nScale, with 0 counting as 1: 1.5 at a scale of -100 gives 150.
// Other kinds multiply by nFullScale and divide by the channel factor: 2.5 with a full scale of
// 1000 and a factor of 50 gives 50. On false, *pRaw is left untouched.
bool CSignalProperty::RawOfValue(const tagOsciChannel &c, double value, int32_t *pRaw)
{
    double raw = 0;
    if (c.nConvKind == 0) {
        const int32_t scale = std::abs(int32_t(c.nScale));
        raw = value * (scale == 0 ? 1 : scale);
    } else {
        const double factor = OsciChannelFactor(c, g_bOsciFromFile != 0);
        if (factor == 0 || !std::isfinite(factor))
            return false;
        raw = value * c.nFullScale / factor;
    }
    if (!std::isfinite(raw))
        return false;
    *pRaw = int32_t(std::clamp(std::trunc(raw), double(INT32_MIN), double(INT32_MAX)));
    return true;
}

void CSignalProperty::OnOK()
{
    const double upper = AwayFromZero(m_pUpper->text().trimmed().toDouble());
    const double lower = AwayFromZero(m_pLower->text().trimmed().toDouble());
    // Equal limits are refused as well: 5 and 5 both become 5.005.
    if (upper <= lower) {
        AfxMessageBox(Text("IDS_CSignalProperty_str3"), MB_OK, this);
        return;
    }
    int32_t rawUpper = 0, rawLower = 0;
    // Both limits must convert before either is stored, so the range is never left half new. If
    // one fails, the old range stays and the rest of OK goes on.
    if (RawOfValue(m_Channel, upper, &rawUpper) && RawOfValue(m_Channel, lower, &rawLower)) {
        tagOsciZoomRange &zoom = g_OsciZoomRange[m_nChannel];
        std::lock_guard<std::mutex> records(g_OsciChannelLock);
        (m_bZoomed ? zoom.nUpper : m_Channel.nRangeMax) = rawUpper;
        (m_bZoomed ? zoom.nLower : m_Channel.nRangeMin) = rawLower;
    }
    bool widthOk = false;
    const int width = m_pWidth->text().trimmed().toInt(&widthOk);
    // A width outside 1 to 4, or not a whole number, is replaced by 1 in the field and the dialog
    // stays open.
    if (!widthOk || width < 1 || width > 4) {
        m_pWidth->setText(QStringLiteral("1"));
        return;
    }
    {
        std::lock_guard<std::mutex> records(g_OsciChannelLock);
        m_Channel.nPenWidth = width;
        m_Channel.nPenStyle = m_pStyle->currentIndex();
        SetFieldText(m_Channel.szNote, m_strNote, 319);
    }
    const bool changed = m_pUpper->text() != m_strOpenUpper || m_pLower->text() != m_strOpenLower
                         || m_pWidth->text() != m_strOpenWidth || m_pStyle->currentIndex() != m_nOpenStyle
                         || m_strNote != m_strOpenNote || m_Channel.clrColor != m_clrOpen;
    g_bOsciUnsaved = g_bOsciRunning ? 0 : (changed ? 1 : 0);
    g_bOsciRedrawRequest = 1;
    // A failed store keeps the dialog open; the channel already holds the new values by then.
    if (!StoreDriveDefaults())
        return;
    accept();
}

// The drive's name is the part of the channel name before the first backslash, or the whole name
// if there is none. A drive must also agree in link kind, model and variant, and the loop goes on
// through further matches until one fails. No match at all counts as success.
bool CSignalProperty::StoreDriveDefaults()
{
    const QString name = FieldText(m_Channel.szName);
    const QString driveName = name.left(name.indexOf(u'\\') < 0 ? name.size() : name.indexOf(u'\\'));
    const tagOsciZoomRange &zoom = g_OsciZoomRange[m_nChannel];
    const int32_t upper = m_bZoomed ? zoom.nUpper : m_Channel.nRangeMax;
    const int32_t lower = m_bZoomed ? zoom.nLower : m_Channel.nRangeMin;
    for (CMachine *drive : g_ProjectManage.m_MachineList) {
        if (!drive || CProjectManage::GetMachineName(drive) != driveName || drive->GetLinkKind() != m_Channel.nLinkKind
            || drive->GetModelName() != FieldText(m_Channel.szModel)
            || drive->GetVariant() != FieldText(m_Channel.szVariant))
            continue;
        tagSignalTable *table = drive->m_pSignalTable;
        const int row = m_Channel.nSignalIndex;
        tagSignalItem *item = table && row < table->nRows ? table->items.Row(row) : nullptr;
        if (item) {
            item->nValue6 = upper;
            item->nValue7 = lower;
        }
        const QString path =
            COsciSettingsFiles::FileIn(COsciSettingsFiles::DriveFolder(driveName), COsciSettingsFiles::RANGE_FILE);
        // A matching drive without a signal table counts as a failure, just like a file that
        // cannot be written.
        if (!table || !COsciSettingsFiles::WriteMaxMin(path, *table))
            return false;
        if (g_pFormviewOsciView)
            g_pFormviewOsciView->SaveChannelSnapshot();
    }
    return true;
}

// Samples pushed off one end come back at the other. With n = 2, left turns a b c ... y z into c
// ... y z a b. A null ring or an n outside 1 to 4,000 changes nothing.
void CSignalProperty::RotateRing(OsciSample *ring, int n, bool left)
{
    if (!ring || n <= 0 || n > 2 * MAX_SHIFT_MS)
        return;
    std::vector<int32_t> moved(static_cast<size_t>(n));
    if (left) {
        for (int i = 0; i < n; ++i)
            moved[size_t(i)] = ring[i].load(std::memory_order_relaxed);
        // Runs upwards because each source lies n places above its target; running downwards would
        // read places already overwritten.
        for (int i = 0; i + n < OSCI_RING_LENGTH; ++i)
            ring[i].store(ring[i + n].load(std::memory_order_relaxed), std::memory_order_relaxed);
        for (int i = 0; i < n; ++i)
            ring[OSCI_RING_LENGTH - n + i].store(moved[size_t(i)], std::memory_order_relaxed);
    } else {
        for (int i = 0; i < n; ++i)
            moved[size_t(i)] = ring[OSCI_RING_LENGTH - n + i].load(std::memory_order_relaxed);
        // Runs downwards because each source now lies n places below its target.
        for (int i = OSCI_RING_LENGTH - 1; i >= n; --i)
            ring[i].store(ring[i - n].load(std::memory_order_relaxed), std::memory_order_relaxed);
        for (int i = 0; i < n; ++i)
            ring[i].store(moved[size_t(i)], std::memory_order_relaxed);
    }
}

void CSignalProperty::OnShift(bool left)
{
    bool ok = false;
    const double t = m_pShift->text().trimmed().toDouble(&ok);
    if (!ok || t < 0 || t > MAX_SHIFT_MS) {
        AfxMessageBox(Text("IDD406_1170"), MB_OK, this);
        return;
    }
    // One sample stands for 0.5 ms.
    const int ms = int(std::floor(t + 0.5));
    // Rounding is to the nearest millisecond: 0.4 gives 0 and leaves the ring alone, 0.5 gives 1
    // and moves 2 samples, and 2,000 moves 4,000, the most RotateRing takes. The dialog closes in
    // each case.
    if (ms > 0)
        RotateRing(m_Channel.pSamples, 2 * ms, left);
    accept();
}
