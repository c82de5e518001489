// The add-drive, found-drives, link-settings and delete-drives dialogs over a
// real in-memory project of the demo models; the drive search runs against
// simulated drives on a pseudo-terminal.
#include "CDlgProgress.h"
#include "CDlgSetCommu.h"
#include "CFindMachineDlg.h"
#include "CMachine.h"
#include "CMessageBoxCatcher.h"
#include "CNewMachineDlg.h"
#include "CProjectManage.h"
#include "CSelectDelDlg.h"
#include "CTreeListCtrl.h"
#include "DialogTestSupport.h"
#include "MachineTestSupport.h"
#include "ModbusServer.h"
#include "OsciData.h"
#include "TextFormat.h"
#include "drivelink.h"
#include "projstore/CConverterFile.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QtTest/QTest>

#include <functional>

using namespace mtest;

namespace {

// Drives the dialogs by control id as a user would and compares what they show, refuse and hand
// back. Create puts drive records into a temporary project, a CMessageBoxCatcher records and
// answers the message boxes, and WhenModal handles dialogs that open from inside a click. Since
// such a click does not return until the inner dialog closes, its handler must be armed
// beforehand. The project, the COM port paths, the oscilloscope channels and the delete marks are
// globals shared by all tests, so a test that changes them has to leave them usable for the next.
tagConverterInfo Serial(const std::string &name, const std::string &model, int com, int station, int baud = 19200)
{
    return SerialRecord(name, model, com, station, baud, 8, 'e', 1);
}

// The second port is the first plus one, the same pairing that the dialogs keep between their two
// port lists.
tagConverterInfo Udp(const std::string &name, const std::string &model, const char *ip, int port)
{
    return UdpRecord(name, model, ip, port, port + 1);
}

// Reads the record the project holds for the drive, so a test sees whether a dialog's change
// really arrived there and not just in its fields.
tagConverterInfo Stored(int i)
{
    return g_ProjectManage.GetMachineAt(i)->m_pConverterFile.load()->GetInfo();
}

// Runs f on the next modal dialog of type T once it is shown.
template <class T>
void WhenModal(std::function<void(T *)> f)
{
    // The timer fires inside the modal dialog's own event loop, which is how f gets to run while
    // the opening click is still blocked. A modal dialog of another type leaves the timer polling,
    // so handlers for two dialogs that follow each other can be armed together.
    auto *timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, f] {
        if (T *dlg = qobject_cast<T *>(QApplication::activeModalWidget())) {
            // Stopped before f runs, because f may process events and the handler must not start a
            // second time on the same dialog.
            timer->stop();
            timer->deleteLater();
            f(dlg);
        }
    });
    timer->start(10);
}

class DriveDialogsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { SetUpModelEnvironment(); }
    void SetUp() override
    {
        // Points the ports at paths that do not exist, so serial drives in a test project cannot
        // open a real line of the machine.
        for (int com = 1; com <= 6; ++com)
            ASSERT_TRUE(SetComPortPath(com, "/nonexistent/drivedesk-dialog-tty" + std::to_string(com)));
    }
    void TearDown() override
    {
        // The project is closed first, so its drives are gone before the port paths under them
        // change.
        g_ProjectManage.CloseProject();
        for (int com = 1; com <= 6; ++com)
            SetComPortPath(com, "");
        g_OsciChannelCount = 0;
    }
    // The list must not be empty: the first record creates the project and the others are added to
    // it. Positions follow the order of the list, which is what Stored and GetMachineAt rely on in
    // the tests.
    void Create(const std::vector<tagConverterInfo> &drives)
    {
        ASSERT_TRUE(g_ProjectManage.CreateProject(QString::fromStdString(temp.Path()), "P", &drives[0]));
        for (size_t i = 1; i < drives.size(); ++i)
            ASSERT_TRUE(g_ProjectManage.AddMachine(&drives[i]));
        ASSERT_EQ(g_ProjectManage.GetMachineCount(), int(drives.size()));
    }
    CTempProject temp;
};

// ---------------------------------------------------------------- add drive

TEST_F(DriveDialogsTest, AddDriveOpensWithItsDefaults)
{
    CNewMachineDlg dlg;
    dlg.show();
    QComboBox *models = ListAt(&dlg, 1089);
    ASSERT_GT(models->count(), 0);
    // Strictly less, so the list is sorted and holds no model twice.
    for (int i = 1; i < models->count(); ++i)
        EXPECT_LT(models->itemText(i - 1), models->itemText(i));
    EXPECT_EQ(ListText(&dlg, 1092), "COM");
    EXPECT_EQ(EditAt(&dlg, 1162)->text(), "1");
    EXPECT_EQ(EditAt(&dlg, 1163)->text(), "2");
    EXPECT_EQ(EditAt(&dlg, 1101)->text(), "192.168.0.1");
    EXPECT_EQ(EditAt(&dlg, 1102)->text(), "192.168.0.1");
    // The dialog opens for a single drive, so the last address and last station, which matter just
    // for a range, are locked.
    EXPECT_FALSE(EditAt(&dlg, 1102)->isEnabled());
    EXPECT_FALSE(EditAt(&dlg, 1163)->isEnabled());
    EXPECT_TRUE(qobject_cast<QRadioButton *>(GetDlgItem(&dlg, 1160))->isChecked());
    EXPECT_EQ(ListText(&dlg, 1020), "19200");
    EXPECT_EQ(ListAt(&dlg, 1021)->currentIndex(), 1);
    EXPECT_EQ(ListText(&dlg, 1021), Lang("IDD431_2001"));
    EXPECT_EQ(ListText(&dlg, 1022), "8");
    EXPECT_EQ(ListText(&dlg, 1023), "1");
    EXPECT_EQ(ListText(&dlg, 1024), "COM1");
    EXPECT_EQ(dlg.windowTitle(), Lang("IDS_MENU_OPERATE_ADD"));
    EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, 1208)), Lang("IDD421_1190"));
    const QString model = ListText(&dlg, 1089);
    EXPECT_EQ(ListText(&dlg, 1093), GetHighestVersion(model));
    // The suggested name is model, version and running number, and the number starts at 1.
    EXPECT_EQ(EditAt(&dlg, 1159)->text(), model + "-" + ListText(&dlg, 1093) + "-1");
    // Serial layout: station edits and line lists, no IP or UDP ports.
    EXPECT_TRUE(EditAt(&dlg, 1162)->isVisible());
    EXPECT_FALSE(EditAt(&dlg, 1101)->isVisible());
    EXPECT_FALSE(ListAt(&dlg, 1173)->isVisible());
    EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, 1167)), Lang("IDS_CMachine_str33"));

    // isVisible is true for a control only while its dialog is shown too, which is why the dialog
    // is shown before the layouts are compared.
    ChooseText(&dlg, 1092, "Enternet");
    EXPECT_FALSE(EditAt(&dlg, 1162)->isVisible());
    EXPECT_TRUE(EditAt(&dlg, 1101)->isVisible());
    EXPECT_TRUE(ListAt(&dlg, 1173)->isVisible());
    EXPECT_FALSE(ListAt(&dlg, 1020)->isVisible());
    EXPECT_FALSE(ListAt(&dlg, 1024)->isVisible());
    EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, 1167)), Lang("IDS_CMachine_str35"));
    EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, 1168)), Lang("IDS_CMachine_str36"));
}

TEST_F(DriveDialogsTest, AddDriveCouplesPortsAndAddresses)
{
    CNewMachineDlg dlg;
    dlg.show();
    // Choosing a model can bring its own ports. The check is skipped when the model list does not
    // offer KQ6600.
    if (ListAt(&dlg, 1089)->findText("KQ6600") >= 0) {
        ChooseText(&dlg, 1089, "KQ6600");
        EXPECT_EQ(ListText(&dlg, 1173), "6000");
        EXPECT_EQ(ListText(&dlg, 1166), "6001");
    }
    // The port lists follow each other both ways: 100 sets the second to 101, and 6001 in the
    // second sets the first to 6000.
    ChooseText(&dlg, 1173, "100");
    EXPECT_EQ(ListText(&dlg, 1166), "101");
    ChooseText(&dlg, 1166, "6001");
    EXPECT_EQ(ListText(&dlg, 1173), "6000");

    // A first station above the last pulls the last to one more: 10 against 2 gives 11. A lower
    // first station leaves it alone.
    EditAt(&dlg, 1162)->setText("10");
    EXPECT_EQ(EditAt(&dlg, 1163)->text(), "11");
    EditAt(&dlg, 1162)->setText("5"); // last already above
    EXPECT_EQ(EditAt(&dlg, 1163)->text(), "11");
    EditAt(&dlg, 1163)->setText("247");
    // 250 is above 247 and does not move the last station, while 247 against 2 does, giving 248.
    EditAt(&dlg, 1162)->setText("250");
    EXPECT_EQ(EditAt(&dlg, 1163)->text(), "247");
    EditAt(&dlg, 1163)->setText("2");
    EditAt(&dlg, 1162)->setText("247");
    EXPECT_EQ(EditAt(&dlg, 1163)->text(), "248");

    EditAt(&dlg, 1102)->setText("192.168.0.9");
    EditAt(&dlg, 1101)->setText("10.1.2.3");
    EXPECT_EQ(EditAt(&dlg, 1102)->text(), "10.1.2.9");
    EditAt(&dlg, 1102)->setText("172.16.5.77");
    EXPECT_EQ(EditAt(&dlg, 1101)->text(), "172.16.5.3");

    // The range refuses 248 as last station.
    CMessageBoxCatcher boxes;
    // Switching to the range makes the last station count, and the 248 left by the coupling above
    // is now checked.
    ClickAt(&dlg, 1161);
    ClickAt(&dlg, IDOK);
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CMachine_str39"));
    EXPECT_TRUE(dlg.isVisible());
}

TEST_F(DriveDialogsTest, AddDriveNameRulesAndTheTypingFilter)
{
    CNewMachineDlg dlg;
    dlg.show();
    QLineEdit *name = EditAt(&dlg, 1159);
    name->clear();
    // Typed characters that a name may not hold are dropped one by one, without a message.
    QTest::keyClicks(name, "a:b|c*d");
    EXPECT_EQ(name->text(), "abcd");

    struct {
        const char *text;
        const char *key;
    } cases[] = {{"  ", "IDS_CMachine_str38"}, {"x:y", "IDS_CNewProjectDlg_str5"}, {"..", "IDS_CNewProjectDlg_str5"}};
    for (const auto &c : cases) {
        // A catcher for each row, so the count of one is that row's own message.
        CMessageBoxCatcher boxes;
        name->setText(c.text); // pasted text is not filtered
        ClickAt(&dlg, IDOK);
        ASSERT_EQ(boxes.Count(), 1u) << c.text;
        EXPECT_EQ(boxes.LastText(), Lang(c.key)) << c.text;
        EXPECT_TRUE(dlg.isVisible());
    }

    CMessageBoxCatcher boxes;
    // The running number moves on to 5 after OK even though the name typed here does not use it.
    dlg.m_nNextNumber = 4;
    // The blanks around the name are cut off before it is stored; those inside stay.
    name->setText("  Pump 3  ");
    EditAt(&dlg, 1162)->setText("12");
    ChooseText(&dlg, 1024, "COM3");
    ChooseText(&dlg, 1020, "9600");
    ClickAt(&dlg, IDOK);
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_EQ(dlg.m_nResultCount, 1);
    EXPECT_EQ(dlg.m_nNextNumber, 5);
    const tagConverterInfo &d = dlg.m_Drives[0];
    EXPECT_EQ(d.strName, "Pump 3");
    EXPECT_EQ(d.nLinkType, 0);
    EXPECT_EQ(d.nComPort, 3);
    EXPECT_EQ(d.nStation, 12);
    EXPECT_EQ(d.nBaud, 9600);
    EXPECT_EQ(d.cParity, 'e');
    EXPECT_EQ(d.nDataBits, 8);
    EXPECT_EQ(d.nStopBits, 1);
}

TEST_F(DriveDialogsTest, AddDriveRefusesClashesAndBadRanges)
{
    Create({Serial("Pump", "KQ900", 1, 1), Udp("Fan", "KQ900", "10.0.0.5", 100)});
    CNewMachineDlg dlg;
    dlg.show();
    // The rows build on each other, since each setter changes just what it names and the dialog
    // stays open. So their order matters: the second row clears the name clash of the first, and
    // the fourth switches to Ethernet for the rest.
    struct {
        std::function<void()> set;
        // Station 9 is free here, so the refusal is due to the name; in the next row the name is
        // free and station 1 on COM1 is taken.
        const char *key;
    } cases[] = {
        {[&] { EditAt(&dlg, 1159)->setText("Pump"); EditAt(&dlg, 1162)->setText("9"); }, "IDS_CMachine_str42"},
        {[&] { EditAt(&dlg, 1159)->setText("New"); EditAt(&dlg, 1162)->setText("1"); }, "IDS_CMachine_str42"},
        {[&] { EditAt(&dlg, 1162)->setText("0"); }, "IDS_CMachine_str39"},
        {[&] { ChooseText(&dlg, 1092, "Enternet"); ChooseText(&dlg, 1173, "100"); EditAt(&dlg, 1101)->setText("10.0.0.5"); }, "IDS_CMachine_str42"},
        {[&] { EditAt(&dlg, 1101)->setText("0.0.0.0"); }, "IDS_CMachine_str40"},
        {[&] { EditAt(&dlg, 1101)->setText("10.0.0.9"); ClickAt(&dlg, 1161); EditAt(&dlg, 1102)->setText("10.0.0.3");
               EditAt(&dlg, 1101)->setText("10.0.0.9"); }, "IDS_CMachine_str44"},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        CMessageBoxCatcher boxes;
        cases[i].set();
        ClickAt(&dlg, IDOK);
        ASSERT_EQ(boxes.Count(), 1u) << i;
        EXPECT_EQ(boxes.LastText(), Lang(cases[i].key)) << i;
        EXPECT_TRUE(dlg.isVisible()) << i;
    }
    // Refused attempts use up no number.
    EXPECT_EQ(dlg.m_nNextNumber, 1);
}

TEST_F(DriveDialogsTest, AddDriveSearchesARangeAndNamesTheDrivesFound)
{
    // A fresh simulated line for every search: stations 2 and 4 answer.
    std::unique_ptr<drivesim::ModbusServer> line;
    // The line is held outside the blocks so that it outlives the dialog searching it, and it is
    // replaced for each search. COM2 is redirected to the simulated line's terminal before the
    // dialog uses it.
    auto runSearch = [&](CNewMachineDlg &dlg) {
        line = std::make_unique<drivesim::ModbusServer>();
        ASSERT_TRUE(drivesim::LoadDriveModel("KQ900", line->AddDrive(2).Registers()));
        ASSERT_TRUE(drivesim::LoadDriveModel("KQ6600", line->AddDrive(4).Registers()));
        ASSERT_TRUE(line->Start());
        ASSERT_TRUE(SetComPortPath(2, line->SlavePath()));
        dlg.show();
        dlg.m_nNextNumber = 7;
        ChooseText(&dlg, 1024, "COM2");
        ClickAt(&dlg, 1161);
        EditAt(&dlg, 1162)->setText("1");
        EditAt(&dlg, 1163)->setText("5");
    };
    {
        CMessageBoxCatcher boxes;
        CNewMachineDlg dlg;
        runSearch(dlg);
        // Filled by the handler while the click on OK below is still running; the click returns
        // after the found dialog has closed, so the references stay valid.
        std::vector<std::string> names;
        WhenModal<CFindMachineDlg>([&](CFindMachineDlg *found) {
            for (int i = 0; i < found->m_nCount; ++i)
                names.push_back(found->m_Found[size_t(i)].strName);
            // Unticks the KQ900, which leaves the drive at station 4 as the one result.
            found->GetList()->SetCheck(found->GetList()->GetRowItem(0), FALSE);
            ClickAt(found, IDOK);
        });
        ClickAt(&dlg, IDOK);
        EXPECT_EQ(boxes.Count(), 0u) << boxes.LastText().toStdString();
        ASSERT_EQ(names.size(), 2u);
        // Names get consecutive numbers in station order: station 2 takes 7 and station 4 takes 8.
        EXPECT_EQ(names[0], ("KQ900-" + GetHighestVersion("KQ900") + "-7").toStdString());
        EXPECT_EQ(names[1], ("KQ6600-" + GetHighestVersion("KQ6600") + "-8").toStdString());
        EXPECT_EQ(dlg.result(), IDOK);
        ASSERT_EQ(dlg.m_nResultCount, 1);
        EXPECT_EQ(dlg.m_Drives[0].strName, names[1]);
        EXPECT_EQ(dlg.m_Drives[0].nStation, 4);
        EXPECT_EQ(dlg.m_Drives[0].strVersion, FoundDriveVersion("KQ6600").toStdString());
        // Both numbers count as used, 7 + 2 = 9, although one of the two drives was not taken.
        EXPECT_EQ(dlg.m_nNextNumber, 9);
    }
    {
        CMessageBoxCatcher boxes;
        CNewMachineDlg dlg;
        runSearch(dlg);
        int rows = 0;
        WhenModal<CFindMachineDlg>([&](CFindMachineDlg *found) {
            rows = found->m_nCount;
            ClickAt(found, IDCANCEL);
        });
        ClickAt(&dlg, IDOK);
        EXPECT_EQ(boxes.Count(), 0u) << boxes.LastText().toStdString();
        EXPECT_EQ(rows, 2);
        EXPECT_TRUE(dlg.isVisible());
        // Cancelling the list of found drives takes back the numbering, and the add dialog stays
        // open for another try.
        EXPECT_EQ(dlg.m_nNextNumber, 7);
        EXPECT_EQ(dlg.m_nResultCount, 0);
    }
    {
        // Nobody answers on stations 10 and 11.
        CMessageBoxCatcher boxes;
        CNewMachineDlg dlg;
        runSearch(dlg);
        // The last station was 5, so the coupling moves it to 11 and the search covers 10 and 11.
        EditAt(&dlg, 1162)->setText("10");
        ClickAt(&dlg, IDOK);
        EXPECT_EQ(boxes.LastText(), Lang("IDS_CMachine_str46"));
        EXPECT_TRUE(dlg.isVisible());
    }
    {
        // Cancelled once stations 1 to 5 are settled, long before station 60:
        // said so, and the two drives that answered are listed.
        SetProgressViewFactory([] { return std::unique_ptr<CProgressView>(new CDlgProgress(nullptr)); });
        CMessageBoxCatcher boxes;
        CNewMachineDlg dlg;
        runSearch(dlg);
        EditAt(&dlg, 1163)->setText("60");
        // The cancel has to come from inside the search, so this handler watches the progress
        // dialog, and the next one waits for the list that follows.
        WhenModal<CDlgProgress>([](CDlgProgress *progress) {
            auto *poll = new QTimer(progress);
            QObject::connect(poll, &QTimer::timeout, [progress, poll] {
                // Progress counts four steps per station, so 20 steps mean that stations 1 to 5
                // are done, including 2 and 4, which answer.
                if (progress->m_nDone >= 5 * 4) {
                    poll->stop();
                    progress->reject();
                }
            });
            poll->start(10);
        });
        int rows = 0;
        WhenModal<CFindMachineDlg>([&](CFindMachineDlg *found) {
            rows = found->m_nCount;
            ClickAt(found, IDCANCEL);
        });
        ClickAt(&dlg, IDOK);
        // The factory is a global, so it is cleared before the first assertion that could leave
        // the test early.
        SetProgressViewFactory(nullptr);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.LastText(), FormatText(Lang("IDS_CMachine_SearchCancelledFound"), 2));
        EXPECT_EQ(rows, 2);
        EXPECT_TRUE(dlg.isVisible());
    }
    SetComPortPath(2, "");
}

// ------------------------------------------------------------- found drives

class FoundDrivesTest : public DriveDialogsTest {
protected:
    // Five drives on COM1 at stations 1 to 5, whose names end in the station number, so tests can
    // address a row by either.
    void Fill(CFindMachineDlg &dlg)
    {
        const QString v = FoundDriveVersion("KQ900");
        std::vector<tagConverterInfo> found;
        for (int i = 0; i < 5; ++i) {
            tagConverterInfo d = Serial("KQ900-V1.00-" + std::to_string(i + 1), "KQ900", 1, i + 1);
            d.strVersion = v.toStdString();
            found.push_back(d);
        }
        // The third drive carries the text for an unknown model, which makes it the unidentified
        // one in the tests below.
        found[2].strModel = Lang("IDS_CMachine_str47").toStdString();
        dlg.SetFoundDrives(found.data(), int(found.size()));
        dlg.show();
    }
    // Edits a cell in place as the user would: the editor opens, gets the
    // text and is closed with the text stored.
    static QString EditCell(CFindMachineDlg &dlg, int row, int column, const QString &text)
    {
        CTreeListCtrl *list = dlg.GetList();
        HTREEITEM item = list->GetRowItem(row);
        QWidget *editor = list->EditLabel(item, column);
        EXPECT_NE(editor, nullptr);
        if (auto *line = qobject_cast<QLineEdit *>(editor))
            line->setText(text);
        else if (auto *combo = qobject_cast<QComboBox *>(editor))
            combo->setEditText(text);
        // FALSE stores the edit instead of cancelling it. The cell is read again afterwards, so a
        // refused edit comes back as the old text.
        list->EndEditLabelNow(FALSE);
        return list->GetItemString(item, column);
    }
};

TEST_F(FoundDrivesTest, ListsTheDrivesAndTicksTheIdentifiedOnes)
{
    CFindMachineDlg dlg;
    Fill(dlg);
    CTreeListCtrl *list = dlg.GetList();
    ASSERT_EQ(GetDlgItem(&dlg, 12555), list->GetWidget());
    ASSERT_EQ(list->GetCount(), 5u);
    HTREEITEM first = list->GetRowItem(0);
    EXPECT_EQ(list->GetItemString(first, 0), "1");
    EXPECT_EQ(list->GetItemString(first, 1), "KQ900-V1.00-1");
    EXPECT_EQ(list->GetItemString(first, 4), Lang("IDS_CFindMachineDlg_str5"));
    // The address column joins port and station for a serial drive.
    EXPECT_EQ(list->GetItemString(first, 5), "COM1--1");
    EXPECT_TRUE(list->GetCheck(first));
    EXPECT_FALSE(list->GetCheck(list->GetRowItem(2)));

    CMessageBoxCatcher boxes;
    // The dialog leaves the unidentified drive unticked but allows ticking it; the refusal comes
    // with OK.
    list->SetCheck(list->GetRowItem(2), TRUE);
    ClickAt(&dlg, IDOK);
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CFindMachineDlg_str6"));
    EXPECT_TRUE(dlg.isVisible());
    // m_nCount still holds the number of drives found. After an accepted OK it holds the number
    // chosen instead.
    EXPECT_EQ(dlg.m_nCount, 5);
}

TEST_F(FoundDrivesTest, RenamingKeepsNamesDistinctAndValid)
{
    CFindMachineDlg dlg;
    Fill(dlg);
    CMessageBoxCatcher boxes;
    // Row 4 already has that name, so row 1 falls back to its own.
    EXPECT_EQ(EditCell(dlg, 1, 1, "KQ900-V1.00-5"), "KQ900-V1.00-2");
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CFindMachineDlg_str9"));
    EXPECT_EQ(EditCell(dlg, 1, 1, "  KQ900-V1.00-5 "), "KQ900-V1.00-2"); // trimmed first
    EXPECT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(EditCell(dlg, 1, 1, "a|b"), "KQ900-V1.00-2");
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CNewProjectDlg_str5"));
    // A drive's own name is no clash with itself, so no fourth message appears.
    EXPECT_EQ(EditCell(dlg, 1, 1, "KQ900-V1.00-2"), "KQ900-V1.00-2");
    EXPECT_EQ(boxes.Count(), 3u);
    // The cell keeps the blanks as typed, while the stored name is trimmed.
    EXPECT_EQ(EditCell(dlg, 1, 1, "  Pump 3  "), "  Pump 3  ");
    EXPECT_EQ(dlg.m_Found[1].strName, "Pump 3");

    // A version edit rewrites the version inside the name.
    dlg.m_Found[0].strVersion = "V1.00";
    dlg.GetList()->SetItemText(dlg.GetList()->GetRowItem(0), 3, QStringLiteral("V1.00"));
    EditCell(dlg, 0, 3, "V2.00");
    EXPECT_EQ(dlg.m_Found[0].strVersion, "V2.00");
    EXPECT_EQ(dlg.m_Found[0].strName, "KQ900-V2.00-1");
    EXPECT_EQ(dlg.GetList()->GetItemString(dlg.GetList()->GetRowItem(0), 1), "KQ900-V2.00-1");
    EXPECT_EQ(boxes.Count(), 3u);
}

TEST_F(FoundDrivesTest, ClicksArmTheNameAndVersionColumns)
{
    CFindMachineDlg dlg;
    Fill(dlg);
    CTreeListCtrl *list = dlg.GetList();
    auto *area = qobject_cast<QAbstractScrollArea *>(list->GetWidget());
    ASSERT_NE(area, nullptr);
    QWidget *view = area->viewport();
    // The list is repainted first so that the cell rectangles are up to date. The point lies 3
    // pixels inside the left edge, at half the row's height.
    auto point = [&](int row, int column) {
        view->repaint();
        RECT r{};
        list->GetCellRect(list->GetRowItem(row), column, &r, TRUE);
        return QPoint(r.left + 3, (r.top + r.bottom) / 2);
    };
    for (int column : {1, 3}) {
        const QPoint p = point(1, column);
        QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, p);
        QWidget *editor = list->GetEditControl();
        ASSERT_TRUE(editor && editor->isVisible()) << column;
        if (column == 3) {
            auto *combo = qobject_cast<QComboBox *>(editor);
            ASSERT_NE(combo, nullptr);
            // The version column offers the versions known for the row's own model.
            EXPECT_EQ(combo->count(), GetModelVersions("KQ900").size());
        }
        // TRUE cancels the edit, so the next column starts without an open editor and no name is
        // changed.
        list->EndEditLabelNow(TRUE);
    }
    // The unidentified drive has no versions to choose from.
    const QPoint p = point(2, 3);
    QTest::mouseClick(view, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseDClick(view, Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseRelease(view, Qt::LeftButton, Qt::NoModifier, p);
    QWidget *editor = list->GetEditControl();
    EXPECT_FALSE(editor && editor->isVisible());
}

TEST_F(FoundDrivesTest, OkChecksTheTickedDrives)
{
    // The project's drive sits on COM1 at station 4, where row 3 of the list was found as well.
    Create({Serial("Pump", "KQ900", 1, 4)});
    {
        // Drive 4 clashes with the project's station 4.
        CMessageBoxCatcher boxes;
        CFindMachineDlg dlg;
        Fill(dlg);
        ClickAt(&dlg, IDOK);
        EXPECT_EQ(boxes.LastText(), Lang("IDS_CFindMachineDlg_str7"));
        EXPECT_TRUE(dlg.isVisible());
        // Two ticked drives with one name clash with each other.
        dlg.GetList()->SetCheck(dlg.GetList()->GetRowItem(3), FALSE);
        // Written straight into the record, past the check that editing a cell would make, so OK
        // has to find the double name itself.
        dlg.m_Found[4].strName = dlg.m_Found[0].strName;
        ClickAt(&dlg, IDOK);
        EXPECT_EQ(boxes.Count(), 2u);
        EXPECT_EQ(boxes.LastText(), Lang("IDS_CFindMachineDlg_str7"));
        dlg.m_Found[4].strName = "Other";
        // Rows 0, 1 and 4 are ticked, three drives against a limit of two.
        dlg.m_nMaxChosen = 2;
        ClickAt(&dlg, IDOK);
        EXPECT_EQ(boxes.LastText(), Lang("IDS_CNewMachineDlg_str1"));
        dlg.m_nMaxChosen = 255;
        ClickAt(&dlg, IDOK);
        EXPECT_EQ(dlg.result(), IDOK);
        ASSERT_EQ(dlg.m_nCount, 3);
        // The chosen drives keep the order of the list, so row 4 comes third.
        EXPECT_EQ(dlg.m_Chosen[2].strName, "Other");
    }
    {
        CMessageBoxCatcher boxes;
        CFindMachineDlg dlg;
        Fill(dlg);
        for (int r = 0; r < 5; ++r)
            dlg.GetList()->SetCheck(dlg.GetList()->GetRowItem(r), FALSE);
        boxes.QueueAnswer(IDNO);
        ClickAt(&dlg, IDOK);
        EXPECT_EQ(boxes.LastText(), Lang("IDS_CFindMachineDlg_str8"));
        EXPECT_TRUE(dlg.isVisible());
        // No answer is queued this time, and the catcher then says yes. Taking no drive at all is
        // accepted once it is confirmed.
        ClickAt(&dlg, IDOK); // Yes
        EXPECT_EQ(dlg.result(), IDOK);
        EXPECT_EQ(dlg.m_nCount, 0);
    }
}

// ------------------------------------------------------------ link settings

TEST_F(DriveDialogsTest, LinkSettingsShowTheStoredLink)
{
    tagConverterInfo com = Serial("A", "KQ900", 3, 5, 9600);
    Create({com, Udp("B", "KQ900", "10.0.0.7", 6000)});
    {
        CDlgSetCommu dlg;
        dlg.m_pMachine = g_ProjectManage.GetMachineAt(0);
        dlg.show();
        EXPECT_EQ(ListText(&dlg, 1092), "COM");
        EXPECT_EQ(ListText(&dlg, 1024), "COM3");
        EXPECT_EQ(EditAt(&dlg, 1162)->text(), "5");
        EXPECT_EQ(ListText(&dlg, 1020), "9600");
        EXPECT_EQ(ListAt(&dlg, 1021)->currentIndex(), 1);
        EXPECT_EQ(ListText(&dlg, 1022), "8");
        EXPECT_EQ(ListText(&dlg, 1023), "1");
        // Fields of the link type not in use show defaults, so switching the type starts from a
        // complete address.
        EXPECT_EQ(EditAt(&dlg, 1101)->text(), "192.168.0.1");
        EXPECT_EQ(ListText(&dlg, 1173), "100");
        EXPECT_EQ(ListText(&dlg, 1166), "101");
        EXPECT_EQ(dlg.windowTitle(), Lang("IDD431_Title"));
    }
    CDlgSetCommu dlg;
    dlg.m_pMachine = g_ProjectManage.GetMachineAt(1);
    dlg.show();
    EXPECT_EQ(ListText(&dlg, 1092), "Enternet");
    EXPECT_EQ(EditAt(&dlg, 1101)->text(), "10.0.0.7");
    EXPECT_EQ(ListText(&dlg, 1173), "6000");
    EXPECT_EQ(ListText(&dlg, 1166), "6001");
    ChooseText(&dlg, 1173, "100");
    EXPECT_EQ(ListText(&dlg, 1166), "101");
    EXPECT_FALSE(ListAt(&dlg, 1020)->isVisible());
}

TEST_F(DriveDialogsTest, LinkSettingsOnASharedPort)
{
    Create({Serial("A", "KQ900", 2, 1), Serial("B", "KQ900", 2, 2), Serial("C", "KQ900", 2, 3),
            Serial("D", "KQ900", 4, 7)});
    // The dialog works on B, which shares COM2 with A and C; D is alone on COM4.
    CMachine *second = g_ProjectManage.GetMachineAt(1);
    auto open = [&](CDlgSetCommu &dlg) {
        dlg.m_pMachine = second;
        dlg.show();
    };
    {
        CMessageBoxCatcher boxes;
        CDlgSetCommu dlg;
        open(dlg);
        // Station 3 belongs to C on the same port.
        EditAt(&dlg, 1162)->setText("3");
        ClickAt(&dlg, IDOK);
        EXPECT_EQ(boxes.LastText(), Lang("IDS_CMachine_str42"));
        EXPECT_TRUE(dlg.isVisible());
        // Moving to COM4 where station 7 is taken.
        EditAt(&dlg, 1162)->setText("7");
        ChooseText(&dlg, 1024, "COM4");
        ClickAt(&dlg, IDOK);
        EXPECT_EQ(boxes.Count(), 2u);
        EXPECT_EQ(boxes.LastText(), Lang("IDS_CMachine_str42"));
    }
    {
        CMessageBoxCatcher boxes;
        CDlgSetCommu dlg;
        open(dlg);
        // Drives on one port share its line settings, so a new baud rate concerns A, B and C and
        // the dialog asks first. A no must leave all three as they were.
        ChooseText(&dlg, 1020, "38400");
        boxes.QueueAnswer(IDNO);
        ClickAt(&dlg, IDOK);
        EXPECT_EQ(boxes.LastText(), Lang("IDS_CDlgSetCommu_str2"));
        EXPECT_TRUE(dlg.isVisible());
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Stored(i).nBaud, 19200) << i;

        // After a yes, the rate goes to the three drives on COM2, while the station changes for B
        // alone. D on COM4 keeps its 19200.
        EditAt(&dlg, 1162)->setText("9");
        ClickAt(&dlg, IDOK); // Yes
        EXPECT_EQ(dlg.result(), IDOK);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(Stored(i).nBaud, 38400) << i;
            EXPECT_EQ(Stored(i).nComPort, 2) << i;
        }
        EXPECT_EQ(Stored(0).nStation, 1);
        EXPECT_EQ(Stored(1).nStation, 9);
        EXPECT_EQ(Stored(2).nStation, 3);
        EXPECT_EQ(Stored(3).nBaud, 19200);
    }
    {
        // To Ethernet: only this drive changes.
        CMessageBoxCatcher boxes;
        CDlgSetCommu dlg;
        open(dlg);
        ChooseText(&dlg, 1092, "Enternet");
        EditAt(&dlg, 1101)->setText("0.0.0.0");
        ClickAt(&dlg, IDOK);
        EXPECT_EQ(boxes.LastText(), Lang("IDS_CMachine_str40"));
        EditAt(&dlg, 1101)->setText("10.0.0.8");
        ClickAt(&dlg, IDOK);
        // Still the one box from the refused address: leaving the shared port changes nothing for
        // A and C, so there is no question.
        EXPECT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(dlg.result(), IDOK);
        EXPECT_EQ(Stored(1).nLinkType, 1);
        EXPECT_EQ(Stored(1).nIPAddress, Ip("10.0.0.8"));
        EXPECT_EQ(Stored(0).nLinkType, 0);
        EXPECT_EQ(Stored(2).nStation, 3);
    }
}

TEST_F(DriveDialogsTest, LinkSettingsAskAboutTheOscilloscopeFirst)
{
    Create({Serial("A", "KQ900", 2, 1), Serial("B", "KQ900", 2, 2)});
    CMachine *second = g_ProjectManage.GetMachineAt(1);
    // Two separate things tie the drive to the oscilloscope: it is active, and channel 0 belongs
    // to it. Each has its own question.
    second->m_bOsciActive = true;
    g_OsciChannel[0].bInUse = 1;
    SetFieldText(g_OsciChannel[0].szName, QStringLiteral("B\\Output frequency"));
    // Channels number the drives from 1, so 2 is the drive at position 1.
    g_OsciChannel[0].nDriveNo = 2;
    SetFieldText(g_OsciChannel[0].szModel, second->GetModelName());
    SetFieldText(g_OsciChannel[0].szVariant, second->GetVariant());
    g_OsciChannel[0].nLinkKind = 0;

    CMessageBoxCatcher boxes;
    CDlgSetCommu dlg;
    dlg.m_pMachine = second;
    dlg.show();
    ChooseText(&dlg, 1092, "Enternet");
    EditAt(&dlg, 1101)->setText("10.0.0.8");
    boxes.QueueAnswer(IDNO);
    ClickAt(&dlg, IDOK);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), Lang("IDD431_2003"));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(Stored(1).nLinkType, 0);

    // Yes to the active oscilloscope leads on to the question about the channels, and a no there
    // still leaves the link unchanged. One box before and two now make three.
    boxes.QueueAnswer(IDYES);
    boxes.QueueAnswer(IDNO);
    ClickAt(&dlg, IDOK);
    ASSERT_EQ(boxes.Count(), 3u);
    EXPECT_EQ(boxes.LastText(), Lang("IDD431_2004"));
    EXPECT_TRUE(dlg.isVisible());
    EXPECT_EQ(Stored(1).nLinkType, 0);

    // With the oscilloscope no longer active, the first question is dropped and one box is added.
    second->m_bOsciActive = false;
    ClickAt(&dlg, IDOK); // Yes to the channels
    EXPECT_EQ(boxes.Count(), 4u);
    EXPECT_EQ(dlg.result(), IDOK);
    EXPECT_EQ(Stored(1).nLinkType, 1);
    EXPECT_EQ(Stored(0).nLinkType, 0);
    // The channel is a global and TearDown clears just the channel count, so it is reset here.
    ResetOsciChannel(g_OsciChannel, 0);
}

TEST_F(DriveDialogsTest, AddDriveNamesWithTheNumberTheCallerSet)
{
    CNewMachineDlg dlg;
    // Set before the dialog is shown, since the suggested name is put together at that point.
    dlg.m_nNextNumber = 12;
    dlg.show();
    EXPECT_TRUE(EditAt(&dlg, 1159)->text().endsWith("-12"));
}

// ------------------------------------------------------------ delete drives

TEST_F(DriveDialogsTest, DeleteDrivesKeepsOneDrive)
{
    Create({Serial("A", "KQ900", 1, 1), Serial("B", "KQ900", 1, 2), Serial("C", "KQ900", 1, 3),
            Udp("D", "KQ900", "10.0.0.9", 100)});
    // Starts with all marks set, to prove that the dialog clears leftovers of an earlier run even
    // when nothing is chosen.
    std::fill(std::begin(g_DeleteDriveMarks), std::end(g_DeleteDriveMarks), 1);
    {
        CMessageBoxCatcher boxes;
        CSelectDelDlg dlg;
        dlg.show();
        CTreeListCtrl *list = dlg.GetList();
        ASSERT_EQ(list->GetCount(), 4u);
        EXPECT_EQ(list->GetItemString(list->GetRowItem(0), 1), "A");
        EXPECT_EQ(list->GetItemString(list->GetRowItem(0), 4), "COM1--1");
        EXPECT_EQ(list->GetItemString(list->GetRowItem(3), 4), "10.0.0.9");
        EXPECT_EQ(list->GetItemString(list->GetRowItem(3), 3), Lang("IDS_CFindMachineDlg_str4"));
        ClickAt(&dlg, IDOK);
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_EQ(dlg.result(), IDOK);
        EXPECT_TRUE(dlg.m_DeleteList.empty());
        EXPECT_EQ(std::count(std::begin(g_DeleteDriveMarks), std::end(g_DeleteDriveMarks), 1), 0);
    }
    {
        CMessageBoxCatcher boxes;
        CSelectDelDlg dlg;
        dlg.show();
        // Ticks all four drives, which is refused because a project has to keep one.
        ClickAt(&dlg, 1121);
        ClickAt(&dlg, IDOK);
        EXPECT_EQ(boxes.LastText(), Lang("IDS_CSelectDelDlg_str3"));
        EXPECT_TRUE(dlg.isVisible());
        // Takes all ticks off again, so that the two set next are the whole choice.
        ClickAt(&dlg, 1014);
        CTreeListCtrl *list = dlg.GetList();
        list->SetCheck(list->GetRowItem(0), TRUE);
        list->SetCheck(list->GetRowItem(2), TRUE);
        boxes.QueueAnswer(IDNO);
        ClickAt(&dlg, IDOK);
        EXPECT_EQ(boxes.LastText(), Lang("IDS_CSelectDelDlg_str4"));
        EXPECT_TRUE(dlg.m_DeleteList.empty());
        EXPECT_TRUE(dlg.isVisible());
        ClickAt(&dlg, IDOK);
        EXPECT_EQ(dlg.result(), IDOK);
        ASSERT_EQ(dlg.m_DeleteList.size(), 2u);
        // The list points at the project's own drives, still in place: the dialog decides what to
        // delete and leaves the deleting to its caller.
        EXPECT_EQ(dlg.m_DeleteList[0], g_ProjectManage.GetMachineAt(0));
        EXPECT_EQ(dlg.m_DeleteList[1], g_ProjectManage.GetMachineAt(2));
        // B and D are both left unticked, and the one named as kept is D.
        EXPECT_EQ(dlg.m_pKeepMachine, g_ProjectManage.GetMachineAt(3));
        // The marks follow the drives' positions in the project, not the order of the chosen ones.
        EXPECT_EQ(g_DeleteDriveMarks[0], 1);
        EXPECT_EQ(g_DeleteDriveMarks[1], 0);
        EXPECT_EQ(g_DeleteDriveMarks[2], 1);
        EXPECT_EQ(g_DeleteDriveMarks[3], 0);
    }
    {
        // Oscilloscope channels on a chosen drive: only the second question.
        CMessageBoxCatcher boxes;
        g_OsciChannelCount = 1;
        // Both the overall count and the drive's own count say that channels are in use, which
        // brings up the second question after the usual one.
        g_ProjectManage.GetMachineAt(1)->m_nOsciChannels = 1;
        CSelectDelDlg dlg;
        dlg.show();
        dlg.GetList()->SetCheck(dlg.GetList()->GetRowItem(1), TRUE);
        boxes.QueueAnswer(IDYES);
        boxes.QueueAnswer(IDNO);
        ClickAt(&dlg, IDOK);
        ASSERT_EQ(boxes.Count(), 2u);
        EXPECT_EQ(boxes.Boxes()[1].text, Lang("IDS_CFormviewOsciView_str19"));
        // A no to the second question drops the whole choice, although the first was answered with
        // yes.
        EXPECT_TRUE(dlg.m_DeleteList.empty());
        EXPECT_TRUE(dlg.isVisible());
        g_ProjectManage.GetMachineAt(1)->m_nOsciChannels = 0;
    }
}

TEST_F(DriveDialogsTest, DeleteDrivesMarksReachEveryPosition)
{
    // The marks are indexed by position, so the array must be as long as the largest project
    // allowed.
    EXPECT_EQ(DELETE_DRIVE_MARKS, tagProjectSaveInfo::MAX_CONVERTER);
}

} // namespace
