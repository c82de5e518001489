/*
 * Fills a tree with the signals that can still be chosen and, on OK, turns the tree's selection
 * into the oscilloscope's channels. A signal travels through the dialog as a 32-bit key built from
 * its drive's position in the project and its table row; DriveOfKey finds the drive again. The
 * shared array g_OsciSelect is cleaned first, then consulted row by row while the tree is filled,
 * and finally overwritten on OK. The channel counts are rebuilt from that array afterwards, and
 * the parameter reads are queued last because they depend on those counts.
 */
#include "CDlgAddSingal.h"

#include "COsciCapture.h"
#include "CTreeOptionsCtrl.h"

#include "CMachine.h"
#include "CProjectManage.h"

#include "DialogControls.h"
#include "LanguageText.h"
#include "MessageBox.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The project drive that a selection key's drive number (bits 24-31) names; null for none.
CMachine *DriveOfKey(uint32_t key)
{
    return OsciDriveOfNumber(OsciSelectKeyDrive(key));
}

// Compares whole keys, so the same row on another drive does not count as selected.
bool IsSelected(uint32_t key)
{
    return std::any_of(std::begin(g_OsciSelect), std::end(g_OsciSelect),
                       [key](const tagOsciSelect &s) { return s.nKey == key; });
}

// The drive number in the key is one-based: the first drive (index 0) gets number 1. Its row 0
// therefore still has a key other than 0, and 0 stays free to mark an empty slot.
uint32_t SignalKey(int driveIndex, const tagSignalTable &table, int row)
{
    return MakeOsciSelectKey(uint32_t(driveIndex + 1), uint32_t(table.items[row].nValue10), uint32_t(row));
}

// A negative row count becomes 0 and one above SIGNAL_TABLE_SIZE is cut to it, so the row loops
// can use the result as their end without further checks.
int TableRows(const tagSignalTable &table)
{
    return std::clamp<int>(table.nRows, 0, SIGNAL_TABLE_SIZE);
}

// The KQ6600 lists only the rows of these ranges at the drive level.
bool IsListedRow(bool kq6600, int row)
{
    // For the KQ6600 this drops rows 40 to 68 and those from 81 on. A dropped row is passed over
    // before its flag is looked at, so it cannot open a group either.
    return !kq6600 || row <= 39 || (row >= 69 && row <= 80);
}

} // namespace

CDlgAddSingal::CDlgAddSingal(QWidget *parent) : QDialog(parent), m_pTree(new CTreeOptionsCtrl(this))
{
    SetDlgCtrlID(m_pTree, IDC_TREE);
    auto *ok = new QPushButton(QStringLiteral("确定"), this);
    auto *cancel = new QPushButton(QStringLiteral("取消"), this);
    SetDlgCtrlID(ok, IDOK);
    SetDlgCtrlID(cancel, IDCANCEL);
    ok->setDefault(true);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pTree, 1);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addStretch(2);
    buttons->addWidget(cancel);
    buttons->addStretch(1);
    layout->addLayout(buttons);
    setWindowTitle(QStringLiteral("示波通道选择"));
    resize(474, 292);
    connect(ok, &QPushButton::clicked, this, &CDlgAddSingal::OnBnClickedOk);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The tree is filled during construction, not in DoModal, so the dialog shows the drives and
    // the selection as they were when it was created.
    OnInitDialog();
}

CDlgAddSingal::~CDlgAddSingal() = default;

int CDlgAddSingal::DoModal()
{
    return exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

void CDlgAddSingal::OnInitDialog()
{
    ApplyDialogTexts(this, IDD, g_LanguageFilePath);
    m_TreeFont = QFont(QStringLiteral("Arial"));
    m_TreeFont.setPixelSize(15);
    m_TreeFont.setStyleHint(QFont::SansSerif);
    m_pTree->setFont(m_TreeFont);
    QTreeWidgetItem *root = m_pTree->InsertItem(GetLangText(QStringLiteral("IDS_CDlgAddSingal_str1")),
                                                CTreeOptionsCtrl::IMAGE_NODE, 0, nullptr);
    // Must run before the tree is filled: AddDriveSignals leaves out the keys it finds in
    // g_OsciSelect, so a key cleared here is listed again.
    CleanSelection();
    const int count = g_ProjectManage.GetMachineCount();
    QTreeWidgetItem *only = nullptr;
    for (int i = 0; i < count; ++i) {
        CMachine *drive = g_ProjectManage.GetMachineAt(i);
        // A skipped position still counts, so i stays the drive's position in the project, from
        // which the signal keys are made.
        if (!drive)
            continue;
        // Comes before AddDriveSignals, which reads the drive's m_pSignalTable.
        SelectOsciSignalTable(drive);
        QTreeWidgetItem *node = m_pTree->InsertItem(CProjectManage::GetMachineName(drive),
                                                    CTreeOptionsCtrl::IMAGE_NODE, 0, root);
        AddDriveSignals(node, i, drive);
        only = node;
    }
    root->setExpanded(true);
    if (count == 1 && only)
        only->setExpanded(true);
}

// An off-line drive whose table starts with a group row loses its chosen
// keys here; the tree's own copy keeps them.
void CDlgAddSingal::CleanSelection()
{
    for (tagOsciSelect &s : g_OsciSelect) {
        CMachine *drive = s.nKey ? DriveOfKey(s.nKey) : nullptr;
        if (!drive || drive->m_nLinkState != 1)
            continue;
        const tagSignalTable *table = drive->m_pSignalTable;
        // The flag is read from row 1, so the table needs at least two rows.
        if (table && TableRows(*table) > 1 && table->items[1].nFlag == 1)
            s.nKey = 0;
    }
}

void CDlgAddSingal::AddDriveSignals(QTreeWidgetItem *driveNode, int driveIndex, CMachine *pMachine)
{
    // The pointer is loaded once, so the loop takes its rows from one table even if the drive's
    // pointer is exchanged meanwhile.
    const tagSignalTable *table = pMachine ? pMachine->m_pSignalTable.load() : nullptr;
    if (!table)
        return;
    const bool kq6600 = pMachine->GetModelName() == QLatin1String("KQ6600");
    const int rows = TableRows(*table);
    for (int r = 0; r < rows; ++r) {
        if (!IsListedRow(kq6600, r))
            continue;
        const uint32_t key = SignalKey(driveIndex, *table, r);
        if (IsSelected(key))
            continue;
        const tagSignalItem &row = table->items[r];
        if (row.nFlag == 0) {
            m_pTree->InsertItem(FieldText(row.szName), CTreeOptionsCtrl::IMAGE_UNCHOSEN, key, driveNode);
            continue;
        }
        QTreeWidgetItem *group = m_pTree->InsertItem(FieldText(row.szName), CTreeOptionsCtrl::IMAGE_GROUP, key,
                                                     driveNode);
        AddGroupSignals(driveIndex, group, r, pMachine);
        // A group owns the 16 rows after it. With a group at row 5, AddGroupSignals adds rows 6 to
        // 21, r becomes 21 here and the loop goes on with row 22.
        r += 16;
    }
}

void CDlgAddSingal::AddGroupSignals(int driveIndex, QTreeWidgetItem *groupNode, int groupRow, CMachine *pMachine)
{
    const tagSignalTable *table = pMachine ? pMachine->m_pSignalTable.load() : nullptr;
    if (!table)
        return;
    const int rows = TableRows(*table);
    // The table may end inside a group: with a group at row 90 and 100 rows in all, only rows 91
    // to 99 are looked at.
    for (int j = groupRow + 1; j <= groupRow + 16 && j < rows; ++j) {
        const uint32_t key = SignalKey(driveIndex, *table, j);
        if (!IsSelected(key))
            m_pTree->InsertItem(FieldText(table->items[j].szName), CTreeOptionsCtrl::IMAGE_UNCHOSEN, key, groupNode);
    }
}

void CDlgAddSingal::OnBnClickedOk()
{
    const int count = g_ProjectManage.GetMachineCount();
    bool capturing = false;
    for (int i = 0; i < count; ++i)
        if (CMachine *drive = g_ProjectManage.GetMachineAt(i))
            capturing = capturing || drive->m_bOsciActive;
    // During a capture, signals can be added only on drives that already have channels.
    if (capturing)
        for (const tagOsciSelect &s : m_pTree->m_Selection) {
            CMachine *drive = s.nKey ? DriveOfKey(s.nKey) : nullptr;
            // The channel counts here are still those from before the change. Returning at this
            // point leaves g_OsciSelect and the counts untouched and the dialog open.
            if (drive && drive->m_nOsciChannels == 0) {
                AfxMessageBox(GetLangText(QStringLiteral("IDS_CFormviewOsciView_str22")), MB_OK, this);
                return;
            }
        }
    // The whole array is copied, empty slots included, so a signal removed in the tree also
    // disappears from g_OsciSelect.
    std::copy(std::begin(m_pTree->m_Selection), std::end(m_pTree->m_Selection), std::begin(g_OsciSelect));
    // All counts go back to 0 before the keys are counted, so a drive that lost its last channel
    // ends at 0 and one with three keys at 3.
    for (int i = 0; i < count; ++i)
        if (CMachine *drive = g_ProjectManage.GetMachineAt(i))
            drive->m_nOsciChannels = 0;
    for (const tagOsciSelect &s : g_OsciSelect)
        if (CMachine *drive = s.nKey ? DriveOfKey(s.nKey) : nullptr)
            ++drive->m_nOsciChannels;
    // Needs the new counts, because drives without channels are skipped.
    QueueConversionReads();
    accept();
}

// Once; a running capture reads the same blocks every second.
void CDlgAddSingal::QueueConversionReads()
{
    for (int i = 0; i < g_ProjectManage.GetMachineCount(); ++i) {
        CMachine *drive = g_ProjectManage.GetMachineAt(i);
        if (!drive || drive->m_nOsciChannels <= 0 || drive->GetLinkKind() != 1 || drive->m_nLinkState != 0)
            continue;
        COsciCapture::QueueParameterReads(drive, 0);
    }
}
