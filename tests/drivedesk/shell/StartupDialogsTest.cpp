// The splash and the failure list, offscreen, and the start-up order on the
// real application object: a model table missing (Continue and Exit), and
// the login at its end.
#include "CAboutDlg.h"
#include "CDlgInitLoad.h"
#include "CDlgLoading.h"
#include "CDlgLoadResult.h"
#include "CMainFrame.h"
#include "CMessageBoxCatcher.h"
#include "CReadExcelConfigure.h"
#include "CTreeListCtrl.h"
#include "ConfigTables.h"
#include "DialogControls.h"
#include "LoginPassword.h"
#include "PrivateProfile.h"

#include "ShellAppSupport.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QProgressBar>
#include <QTimer>

#include <cstring>
#include <thread>

// SharedMessages.h and the tree-list headers both define some message numbers.
extern QString g_UnknownText;

namespace {

tagLoadResult Failed(const char *path, const char *message)
{
    tagLoadResult r;
    r.path = path;
    r.message = message;
    r.ok = false;
    return r;
}

// Clicks a button of the first visible dialog of type T once one shows and
// then sets *pShown; the returned timer watches until then.
template <typename T>
QTimer *ClickWhenShown(int buttonId, bool *pShown = nullptr)
{
    // Polls every 20 ms, and only while an event loop runs. It therefore has to be started before
    // the call that opens the dialog and blocks.
    auto *timer = new QTimer(qApp);
    QObject::connect(timer, &QTimer::timeout, [timer, buttonId, pShown] {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            if (auto *dlg = qobject_cast<T *>(w); dlg && dlg->isVisible()) {
                // If the button is not found, nothing is clicked, but the dialog still counts as
                // shown and the watch ends.
                if (auto *b = qobject_cast<QPushButton *>(GetDlgItem(dlg, buttonId)))
                    b->click();
                // Written through the caller's pointer from a later event, so the flag must live
                // as long as the timer does.
                if (pShown)
                    *pShown = true;
                // deleteLater, because this code runs inside the timer's own signal and the timer
                // must not be destroyed under it.
                timer->deleteLater();
                return;
            }
        }
    });
    timer->start(20);
    return timer;
}

} // namespace

class StartupDialogsTest : public ::testing::Test {
protected:
    void SetUp() override { app.ChooseLanguage(); }
    CShellApp app;
};

TEST_F(StartupDialogsTest, AboutBoxNamesTheProgramAndItsVersionAndLinksNowhereItCannot)
{
    CAboutDlg dlg;
    EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, 1234)), QStringLiteral("DriveDesk V1.0"));
    // The link control exists in the dialog but stays hidden, so the test checks for it before
    // asking about its state.
    QWidget *link = GetDlgItem(&dlg, 1232);
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isHidden()) << "the language file gives no web address";
    for (const QLabel *label : dlg.findChildren<QLabel *>())
        EXPECT_FALSE(label->text().contains(QStringLiteral("example"))) << label->text().toStdString();
}

TEST_F(StartupDialogsTest, SplashWithoutBitmapTakesDefaultSizeAndProgressSettings)
{
    // Written before the splash is constructed, since its size and bar are already final right
    // after the constructor.
    WritePrivateProfileString("Setting", "SPLASH-PROGRESS-X", "10", g_SettingIniPath);
    WritePrivateProfileString("Setting", "SPLASH-PROGRESS-Y", "20", g_SettingIniPath);
    WritePrivateProfileString("Setting", "SPLASH-PROGRESS-WIDTH", "300", g_SettingIniPath);
    CDlgInitLoad splash(app.Folder().AppPath());
    EXPECT_FALSE(splash.HasBitmap());
    EXPECT_EQ(splash.size(), QSize(580, 395));
    // The test sets x, y and width only; the height of 18 is not among its values.
    EXPECT_EQ(splash.GetProgress()->geometry(), QRect(10, 20, 300, 18));
    EXPECT_FALSE(splash.GetProgress()->isHidden());
    EXPECT_EQ(splash.windowTitle(), QStringLiteral("DriveDesk"));

    WritePrivateProfileString("Setting", "SPLASH-PROGRESS-SHOW", "0", g_SettingIniPath);
    // The setting needs a second splash to take effect. isHidden is the right question here:
    // neither splash is ever shown, so isVisible would be false for both bars.
    CDlgInitLoad hidden(app.Folder().AppPath());
    EXPECT_TRUE(hidden.GetProgress()->isHidden());
}

TEST_F(StartupDialogsTest, SplashBitmapComesFromTheProgramFolder)
{
    QPixmap pm(200, 120);
    pm.fill(Qt::darkBlue);
    ASSERT_TRUE(pm.save(app.Folder().Path("splash.bmp"), "BMP"));
    CDlgInitLoad splash(app.Folder().AppPath());
    EXPECT_TRUE(splash.HasBitmap());
    // The picture's own size replaces the 580 x 395 used when there is none.
    EXPECT_EQ(splash.size(), QSize(200, 120));
}

TEST_F(StartupDialogsTest, SplashProgressAndCloseFromTheLoaderThread)
{
    CDlgInitLoad splash(app.Folder().AppPath());
    splash.AddTotal(4);
    std::thread loader([&] {
        // Gives RunModal time to enter its loop, so that the steps and the close arrive while it
        // runs; a close that comes earlier is the next test's case.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        splash.StepProgress(1);
        splash.StepProgress(2);
        splash.RequestClose();
    });
    splash.RunModal(); // returns once the close arrives
    // The loader uses the splash by reference, so it must have ended before the counts are read
    // and the splash goes out of scope.
    loader.join();
    QApplication::processEvents();
    EXPECT_EQ(splash.GetDone(), 3);
    // Steps add up: 1 + 2 = 3 of a total of 4, which is 75 percent.
    EXPECT_EQ(splash.GetProgressPos(), 75);
    EXPECT_FALSE(splash.isVisible());
}

TEST_F(StartupDialogsTest, SplashClosedBeforeItRunsReturnsAtOnce)
{
    CDlgInitLoad splash(app.Folder().AppPath());
    // The request has to be remembered: nothing else closes this splash, so a RunModal that missed
    // it would block for good.
    splash.RequestClose();
    splash.RunModal();
    EXPECT_FALSE(splash.isVisible());
    QApplication::processEvents(); // the posted close finds the splash already done
}

TEST_F(StartupDialogsTest, FailureListRowsAndButtons)
{
    // Both buttons run against a newly built dialog with the same two failures, so the rows are
    // checked for each way of closing it.
    for (int button : {int(CDlgLoadResult::IDC_CONTINUE), int(CDlgLoadResult::IDC_EXIT)}) {
        CDlgLoadResult dlg;
        dlg.m_Results.push_back(Failed("/opt/dd/Database/EN_KQ900_ALARM.db", "File not found"));
        dlg.m_Results.push_back(Failed("/opt/dd/Database/MACHINE_LIST.db", "Bad row"));
        ClickWhenShown<CDlgLoadResult>(button);
        const int rc = dlg.DoModal();
        // Continue comes back as IDOK and Exit as IDCANCEL. The list is read after this, while the
        // closed dialog object still exists.
        EXPECT_EQ(rc, button == CDlgLoadResult::IDC_CONTINUE ? IDOK : IDCANCEL);
        CTreeListCtrl *list = dlg.GetList();
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->GetColumnCount(), 4);
        ASSERT_EQ(list->GetCount(), 2u);
        HTREEITEM first = list->GetRootItem();
        HTREEITEM second = list->GetNextSiblingItem(first);
        EXPECT_EQ(list->GetItemString(first, 0), QStringLiteral("1"));
        EXPECT_EQ(list->GetItemString(first, 1), QStringLiteral("EN_KQ900_ALARM.db"));
        EXPECT_EQ(list->GetItemString(first, 2), QStringLiteral("File not found"));
        // The model is taken from the file name: EN_KQ900_ALARM.db gives KQ900. MACHINE_LIST.db
        // names no single model, so its row says All.
        EXPECT_EQ(list->GetItemString(first, 3), QStringLiteral("KQ900"));
        EXPECT_EQ(list->GetItemString(second, 0), QStringLiteral("2"));
        EXPECT_EQ(list->GetItemString(second, 3), QStringLiteral("All"));
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Configuration Tables Not Loaded"));
        EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, CDlgLoadResult::IDC_CONTINUE)), QStringLiteral("Continue"));
        EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, CDlgLoadResult::IDC_EXIT)), QStringLiteral("Exit"));
        EXPECT_EQ(list->GetBkColor(0), RGB(220, 235, 255));
    }
}

// The whole start-up of the application object, one model's alarm table missing.
class StartupOrderTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Removed from the test's own folder before InitInstance loads the tables, so that KQ900
        // is the one model that cannot be loaded completely.
        QFile::remove(app.Folder().Path("Database/EN_KQ900_ALARM.db"));
    }
    void TearDown() override
    {
        theApp.ExitInstance();
        // The model tables are global and outlive the application object's exit; freeing them
        // keeps one test's models from being found in the next.
        FreeAllMachineConfigs();
    }
    CShellApp app;
    CMessageBoxCatcher boxes;
};

TEST_F(StartupOrderTest, ContinueDropsTheModelAndOpensTheFrame)
{
    // Set up first, because InitInstance does not return while the failure list is open.
    ClickWhenShown<CDlgLoadResult>(CDlgLoadResult::IDC_CONTINUE);
    ASSERT_TRUE(theApp.InitInstance());
    // Continue drops only the model with the missing table; the other two stay available.
    EXPECT_EQ(FindMachineConfig("KQ900", ""), nullptr);
    EXPECT_NE(FindMachineConfig("KQ6600", ""), nullptr);
    EXPECT_NE(FindMachineConfig("LZR195", ""), nullptr);
    ASSERT_NE(theApp.GetMainFrame(), nullptr);
    EXPECT_TRUE(theApp.GetMainFrame()->isVisible());
    EXPECT_TRUE(g_bLoggedIn); // "PALO" is empty: no login dialog
    EXPECT_EQ(AfxGetAppName(), QStringLiteral("DriveDesk"));
    EXPECT_EQ(g_UnknownText, QStringLiteral("Unknown"));
    // The failure is reported by the list alone, with no message box on top of it.
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(StartupOrderTest, ExitEndsTheStartUpWithoutAWindow)
{
    ClickWhenShown<CDlgLoadResult>(CDlgLoadResult::IDC_EXIT);
    // Exit makes InitInstance report failure before a main frame exists.
    EXPECT_FALSE(theApp.InitInstance());
    EXPECT_EQ(theApp.GetMainFrame(), nullptr);
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(StartupOrderTest, ModelListMissingShowsItsNameAndEnds)
{
    QFile::remove(app.Folder().Path("Database/MACHINE_LIST.db"));
    // No button watcher is set here, although SetUp has removed the alarm table as well: without
    // the model list the start-up must end with a message box and never reach the failure list,
    // which would wait for a click.
    EXPECT_FALSE(theApp.InitInstance());
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(boxes.LastText().startsWith(QStringLiteral("\"MACHINE_LIST.db\""))) << boxes.LastText().toStdString();
    EXPECT_EQ(theApp.GetMainFrame(), nullptr);
}

// The start-up asks for the login only when a password is set.
TEST(StartupLoginTest, LoginDialogOnlyWhenAPasswordIsSet)
{
    // An absent key and an empty one must behave alike; only a password with text leads to the
    // dialog.
    const struct {
        const char *name;
        bool set;     // "PALO" present
        const char *password;
        bool asked;
    } cases[] = {
        {"absent", false, "", false},
        {"empty", true, "", false},
        {"set", true, "2468", true},
    };
    for (const auto &c : cases) {
        // Built anew in each round, so every case starts from an unchanged setting.ini and a
        // password written in one does not reach another.
        CShellApp app;
        CMessageBoxCatcher boxes;
        QByteArray ini = app.Folder().Read("setting.ini");
        // Takes out the empty line as a whole, with the newline before it as anchor so that a
        // longer key ending in the same letters is not hit. This makes the absent case; the other
        // two write the key again.
        ini.replace("\nPALO=\n", "\n");
        app.Folder().Write("setting.ini", ini);
        if (c.set) {
            ASSERT_TRUE(WriteLoginPassword(QString::fromLatin1(c.password)));
        }
        // Checks the premise first, so a wrong result below is down to the start-up and not to how
        // the password was stored.
        ASSERT_EQ(IsLoginPasswordSet(), c.asked) << c.name;

        bool asked = false;
        // The timer deletes itself once it has clicked, and QPointer then turns null, so the
        // delete below works in either case. Where no dialog comes up, that delete is needed: the
        // timer would otherwise live on into the next round with a pointer to this round's asked.
        QPointer<QTimer> watch = ClickWhenShown<CDlgLoading>(IDCANCEL, &asked);
        EXPECT_TRUE(theApp.InitInstance()) << c.name;
        delete watch.data();
        EXPECT_EQ(asked, c.asked) << c.name;
        EXPECT_EQ(g_bLoggedIn, !c.asked) << c.name; // a cancelled login leaves the program running
        EXPECT_TRUE(theApp.GetMainFrame() && theApp.GetMainFrame()->isVisible()) << c.name;
        EXPECT_EQ(boxes.Count(), 0u) << c.name;
        // There is no fixture to do this here, so each round ends the application and frees the
        // models itself, before app is destroyed.
        theApp.ExitInstance();
        FreeAllMachineConfigs();
    }
}
