// The colour dialog and the signal properties dialog offscreen, their
// controls found by id, the colour and folder dialogs answered by the hook,
// the files they write decoded here.
#include "ScopeTestSupport.h"

#include "CDlgColorSet.h"
#include "CFormviewOsciView.h"
#include "CSignalProperty.h"

#include "CMessageBoxCatcher.h"
#include "CommonDialogs.h"
#include "DialogControls.h"
#include "LanguageText.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>

#include <gtest/gtest.h>

#include <deque>

using namespace stest;

namespace {

// Answers colour and folder dialogs from queues; cancels when one is empty.
class CDialogAnswers {
public:
    // The hook captures this, so the object must stay in place while it is set. The destructor
    // removes it before the queues go.
    CDialogAnswers()
    {
        SetCommonDialogHook([this](enCommonDialog kind, uint32_t *color, QString *path) {
            // The opening colour is noted before the queue is looked at, so a dialog that gets
            // cancelled is recorded as well.
            if (kind == enCommonDialog::Color)
                offered.push_back(*color);
            if (kind == enCommonDialog::Color && !colors.empty()) {
                *color = colors.front();
                colors.pop_front();
                return true;
            }
            if (kind == enCommonDialog::Folder && !folders.empty()) {
                *path = folders.front();
                folders.pop_front();
                return true;
            }
            return false;
        });
    }
    ~CDialogAnswers() { SetCommonDialogHook(nullptr); }
    std::deque<uint32_t> colors;
    std::deque<QString> folders;
    // The colour each colour dialog opened on.
    std::vector<uint32_t> offered;
};

// click() runs the handler before it returns, so results can be checked on the next line. It does
// nothing on a disabled button. A failed ASSERT leaves only this helper.
void Click(QWidget *dialog, int id)
{
    auto *button = qobject_cast<QAbstractButton *>(GetDlgItem(dialog, id));
    ASSERT_NE(button, nullptr) << id;
    button->click();
}

// setText also works on a disabled edit, which lets a test put text where a user could not type.
void SetEdit(QWidget *dialog, int id, const QString &text)
{
    auto *edit = qobject_cast<QLineEdit *>(GetDlgItem(dialog, id));
    ASSERT_NE(edit, nullptr) << id;
    edit->setText(text);
}

class ScopeDialogs : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mtest::SetUpModelEnvironment(); }
    void SetUp() override
    {
        ResetScope();
        // The colour settings are global as well. Default settings are applied before and after
        // each test, so the opening colours expected below do not depend on the test order.
        COsciSettingsFiles::ApplyColorSet(tagOsciColorSettings());
        mtest::UseSettings(300, 1, false, 1500);
        OpenTestProject(project.Path(), {UdpDrive("S", "KQ900", "127.0.0.171", 7102)});
        // Needs machine 0, so the project has to be open by now.
        UseSignalTable(g_ProjectManage.GetMachineAt(0));
    }
    void TearDown() override
    {
        g_ProjectManage.CloseProject();
        COsciSettingsFiles::ApplyColorSet(tagOsciColorSettings());
        ResetScope();
    }
    QString Folder() const { return COsciSettingsFiles::ProjectFolder(); }
    mtest::CTempProject project;
    CDialogAnswers answers;
};

TEST_F(ScopeDialogs, ColourDialogOkStoresTheColoursAndWritesTheFile)
{
    // The view is kept alive so that the test can see the new grid colour arrive in its trend as
    // well as in the globals.
    CFormviewOsciView view;
    CDlgColorSet dlg;
    // Auto-save is off by default, and the folder controls follow that box.
    EXPECT_FALSE(GetDlgItem(&dlg, CDlgColorSet::IDC_BROWSE)->isEnabled());
    EXPECT_FALSE(GetDlgItem(&dlg, CDlgColorSet::IDC_FOLDER)->isEnabled());
    // Two colours for three presses: the queue is empty at the third, which therefore counts as
    // cancelled.
    answers.colors = {0x000A0B0C, 0x00010203};
    Click(&dlg, CDlgColorSet::IDC_BACK);
    Click(&dlg, CDlgColorSet::IDC_GRID);
    Click(&dlg, CDlgColorSet::IDC_TEXT); // cancelled: keeps the colour
    answers.colors = {0x000A0B0C};
    Click(&dlg, CDlgColorSet::IDC_BACK);
    // Each opens on the colour it changes: the defaults, then the new one.
    EXPECT_EQ(answers.offered, (std::vector<uint32_t>{0xFFFFFF, 0xC8C8C8, 0x000000, 0x000A0B0C}));
    Click(&dlg, CDlgColorSet::IDC_AUTOSAVE);
    EXPECT_TRUE(GetDlgItem(&dlg, CDlgColorSet::IDC_BROWSE)->isEnabled());
    answers.folders = {QStringLiteral("/data/auto")};
    Click(&dlg, CDlgColorSet::IDC_BROWSE);
    EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, CDlgColorSet::IDC_FOLDER)), QStringLiteral("/data/auto"));
    Click(&dlg, CDlgColorSet::IDC_OK);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);

    // Five colours of four bytes each, low byte first. The 0x0A in 0x000A0B0C is written as 0x0D
    // 0x0A, as text mode does with a line feed, which makes 21 bytes instead of 20. The length is
    // given explicitly because the zero bytes would otherwise end the string.
    const QByteArray expected = QByteArray("VELKOsciColorSet20140731\r\n")
                                + QByteArray("\x0C\x0B\x0D\x0A\x00" "\xE6\xE6\xE6\x00" "\x00\x00\x00\x00"
                                             "\x00\x00\xFF\x00" "\x03\x02\x01\x00", 21)
                                + "TRUE\r\n/data/auto\r\n12345678\r\n";
    EXPECT_EQ(ReadFileBytes(Folder() + QStringLiteral("/OsciColorSet.ocst")), expected);
    EXPECT_EQ(g_clrOsciBack, 0x000A0B0Cu);
    EXPECT_EQ(g_clrOsciGrid, 0x00010203u);
    EXPECT_EQ(g_bOsciAutoSave, 1);
    EXPECT_EQ(view.m_Capture.m_Trend.m_crGrid, 0x00010203u);
}

TEST_F(ScopeDialogs, ColourDialogKeepsTheFolderWhenAutoSaveIsOffAndStaysOpenWhenTheFileFails)
{
    tagOsciColorSettings s;
    s.strFolder = QStringLiteral("/kept");
    COsciSettingsFiles::ApplyColorSet(s);
    {
        CDlgColorSet dlg;
        // With auto-save off the edit is not read on OK, so "/kept" from the settings goes into
        // the file again.
        SetEdit(&dlg, CDlgColorSet::IDC_FOLDER, QStringLiteral("/ignored"));
        Click(&dlg, CDlgColorSet::IDC_OK);
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_TRUE(ReadFileBytes(Folder() + QStringLiteral("/OsciColorSet.ocst")).endsWith("FALSE\r\n/kept\r\n12345678\r\n"));
    }
    // The project folder gone: the file cannot be written, the dialog stays.
    const QString folder = Folder();
    // Removing the folder makes the write fail after the colours have been taken over. A caller
    // can therefore not conclude from a dialog that was not accepted that the settings are
    // unchanged.
    QDir(folder).removeRecursively();
    CDlgColorSet dlg;
    answers.colors = {0x00777777};
    Click(&dlg, CDlgColorSet::IDC_BACK);
    Click(&dlg, CDlgColorSet::IDC_OK);
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(g_clrOsciBack, 0x00777777u) << "the settings in memory stay changed";
}

// A word channel of drive S: set frequency (row 1, kind 0, scale 10 here).
void FrequencyChannel()
{
    // The range is stored raw and shown divided by the scale: 1234 with scale 10 reads as 123.4.
    AddChannel(0, 0, 1);
    g_OsciChannel[0].nScale = 10;
    g_OsciChannel[0].nRangeMax = 1234;
    g_OsciChannel[0].nRangeMin = 0;
}

TEST_F(ScopeDialogs, SignalPropertiesShowAndStoreTheRangeInEngineeringUnits)
{
    FrequencyChannel();
    // The dialog has to leave the note as it is when OK stores the range.
    SetFieldText(g_OsciChannel[0].szNote, QStringLiteral("kept note"));
    CMessageBoxCatcher boxes;
    CFormviewOsciView view;
    CSignalProperty dlg(0);
    EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, CSignalProperty::IDC_UPPER)), QStringLiteral("123.4"));
    EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, CSignalProperty::IDC_LOWER)), QStringLiteral("0.0"));
    EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, CSignalProperty::IDC_SHIFT)), QStringLiteral("0"));
    // Upper and lower limit both 0 make an empty range. OK then shows a message, keeps the dialog
    // open and leaves the stored 1234 untouched.
    SetEdit(&dlg, CSignalProperty::IDC_UPPER, QStringLiteral("0"));
    SetEdit(&dlg, CSignalProperty::IDC_LOWER, QStringLiteral("0"));
    Click(&dlg, IDOK);
    EXPECT_NE(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(boxes.LastText(), GetLangText(QStringLiteral("IDS_CSignalProperty_str3")));
    EXPECT_EQ(g_OsciChannel[0].nRangeMax, 1234);

    SetEdit(&dlg, CSignalProperty::IDC_UPPER, QStringLiteral("123.4"));
    // Times 10 this is -0.04, which is stored as 0, the value already there. The record is still
    // marked unsaved, because the text "-0.004" is compared with "0.0" and not the stored numbers.
    SetEdit(&dlg, CSignalProperty::IDC_LOWER, QStringLiteral("-0.004"));
    Click(&dlg, IDOK);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    EXPECT_EQ(g_OsciChannel[0].nRangeMax, 1234);
    EXPECT_EQ(g_OsciChannel[0].nRangeMin, 0);
    EXPECT_EQ(FieldText(g_OsciChannel[0].szNote), QStringLiteral("kept note"));
    EXPECT_EQ(g_bOsciUnsaved, 1) << "the lower text changed";
    EXPECT_EQ(g_bOsciRedrawRequest, 1);
    // The range became the signal's default: table row and the drive's file.
    const tagSignalTable *table = g_ProjectManage.GetMachineAt(0)->m_pSignalTable;
    // Item 1 is the signal row of the channel, so the maximum reaches the table that later
    // channels read.
    EXPECT_EQ(table->items[1].nValue6, 1234);
    const QByteArray omv = ReadFileBytes(Folder() + QStringLiteral("/S/OscMaxMinVal.omv"));
    EXPECT_TRUE(omv.startsWith("VELKMaxMin\r\n0,"));
    // Each line holds the signal row, the maximum and the minimum, in raw units: 1,1234,0.
    EXPECT_TRUE(omv.contains("\r\n1,1234,0\r\n"));
    EXPECT_TRUE(omv.endsWith("\r\n12345678\r\n"));
    EXPECT_TRUE(QFile::exists(Folder() + QStringLiteral("/OscChSave.ods")));
}

TEST_F(ScopeDialogs, ARunningCaptureDisablesTheShiftAndNeverMarksTheRecordUnsaved)
{
    FrequencyChannel();
    // Both the drive's own flag and the global running flag are set before the dialog is built, as
    // the shift buttons are checked straight after construction.
    g_ProjectManage.GetMachineAt(0)->m_bOsciActive = 1;
    g_bOsciRunning = 1;
    CSignalProperty dlg(0);
    EXPECT_FALSE(GetDlgItem(&dlg, CSignalProperty::IDC_SHIFT_LEFT)->isEnabled());
    EXPECT_FALSE(GetDlgItem(&dlg, CSignalProperty::IDC_SHIFT_RIGHT)->isEnabled());
    SetEdit(&dlg, CSignalProperty::IDC_UPPER, QStringLiteral("100"));
    Click(&dlg, IDOK);
    EXPECT_EQ(dlg.result(), QDialog::Accepted);
    // 100 times the scale of 10 is stored as 1000, so the range can still be changed during a
    // capture.
    EXPECT_EQ(g_OsciChannel[0].nRangeMax, 1000);
    // The upper text did change, which would set the mark when no capture is running.
    EXPECT_EQ(g_bOsciUnsaved, 0);
    g_ProjectManage.GetMachineAt(0)->m_bOsciActive = 0;
}

TEST_F(ScopeDialogs, TheTimeShiftRotatesTheRingByTwoSamplesAMillisecond)
{
    FrequencyChannel();
    CMessageBoxCatcher boxes;
    // Each sample holds its own index, so the value found at a place tells where it came from.
    const auto fill = [] {
        for (int i = 0; i < OSCI_RING_LENGTH; ++i)
            g_OsciSample[0][i].store(i);
    };
    // 2000 ms are 4000 samples: to the left ring[0] becomes 4000 and the end 3999. Milliseconds
    // are rounded before doubling, so 0.4 moves nothing and 0.5 moves two samples, not one. The
    // limits apply to the text's value before rounding: 2000.4 is refused although it would round
    // to 2000.
    struct {
        const char *text;
        int id;
        bool accepted;
        int first;  // ring[0] afterwards
        int last;   // ring[end] afterwards
    } cases[] = {
        {"2000", CSignalProperty::IDC_SHIFT_LEFT, true, 4000, 3999},
        {"2000", CSignalProperty::IDC_SHIFT_RIGHT, true, OSCI_RING_LENGTH - 4000, OSCI_RING_LENGTH - 4001},
        {"0.4", CSignalProperty::IDC_SHIFT_LEFT, true, 0, OSCI_RING_LENGTH - 1},
        {"0.5", CSignalProperty::IDC_SHIFT_RIGHT, true, OSCI_RING_LENGTH - 2, OSCI_RING_LENGTH - 3},
        {"2000.4", CSignalProperty::IDC_SHIFT_LEFT, false, 0, OSCI_RING_LENGTH - 1},
        {"-1", CSignalProperty::IDC_SHIFT_RIGHT, false, 0, OSCI_RING_LENGTH - 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        // The ring is global and the previous case has rotated it, so each case starts from a
        // fresh one.
        fill();
        boxes.Clear();
        g_OsciChannel[0].clrColor = 0x00ABCDEF;
        CSignalProperty dlg(0);
        answers.colors = {0x00FEDCBA};
        answers.offered.clear();
        Click(&dlg, CSignalProperty::IDC_COLOR);
        EXPECT_EQ(answers.offered, std::vector<uint32_t>{0x00ABCDEF}) << "the dialog opens on the channel's colour";
        SetEdit(&dlg, CSignalProperty::IDC_SHIFT, QString::fromLatin1(c.text));
        Click(&dlg, c.id);
        // A shift that is carried out closes the dialog as accepted without a message. A refused
        // one shows a single message and leaves the ring as it was filled.
        EXPECT_EQ(dlg.result() == QDialog::Accepted, c.accepted);
        EXPECT_EQ(boxes.Count(), c.accepted ? 0u : 1u);
        if (!c.accepted) {
            EXPECT_EQ(boxes.LastText(), GetLangText(QStringLiteral("IDD406_1170")));
        }
        EXPECT_EQ(OsciSampleAt(0, 0), c.first);
        EXPECT_EQ(OsciSampleAt(0, OSCI_RING_LENGTH - 1), c.last);
        // The colour is taken at once and stays, whatever ends the dialog.
        dlg.reject();
        EXPECT_EQ(g_OsciChannel[0].clrColor, 0x00FEDCBAu);
    }
}

} // namespace
