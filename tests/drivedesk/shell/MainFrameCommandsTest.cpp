// The frame's guards and commands over the real in-memory project and the
// demo model tables: the access code (F3) and F4, the login gate, open,
// close and save as, exit, layout reset, language change and the manual.
#include "CDlgLoadPass.h"
#include "CDlgLoading.h"
#include "CDlgPass.h"
#include "CDlgSet.h"
#include "CMessageBoxCatcher.h"
#include "CNewMachineDlg.h"
#include "CNewProjectDlg.h"
#include "CSelectDelDlg.h"
#include "CTreeListCtrl.h"
#include "CProjectManage.h"
#include "CProjectView.h"
#include "CVelkStudioApp.h"
#include "DialogControls.h"
#include "HelpFiles.h"
#include "HubTestSupport.h"
#include "LanguageText.h"
#include "LoginPassword.h"
#include "OsciData.h"
#include "DialogTestSupport.h"
#include "PrivateProfile.h"
#include "SharedMessages.h"
#include "Settings.h"
#include "ShellCommands.h"
#include "TextFormat.h"

#include "projstore/CProjectAllFile.h"
#include "monitor.h"
#include "params.h"

#include <QAbstractButton>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFileDialog>
#include <QLineEdit>
#include <QMdiArea>

namespace {

constexpr uint32_t kIp43 = (127u << 24) | 43u;

class MainFrameCommandsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        LoadFrameDemoTables();
    }
    static void TearDownTestSuite() { FreeAllMachineConfigs(); }

    void SetUp() override
    {
        AfxSetAppName("DriveDesk");
        app.ChooseLanguage();
        g_bLoggedIn = true;
        g_bHiddenParamMode = false;
        theApp.m_bResetLayout = false;
        // Serial drives of these tests never reach a real port.
        for (int n = 1; n <= 6; ++n)
            WritePrivateProfileString(QStringLiteral("Serial"), QStringLiteral("COM%1").arg(n),
                                      app.Folder().Path(QStringLiteral("no-such-tty%1").arg(n)), g_SettingIniPath);
        frame = std::make_unique<CMainFrame>();
        ASSERT_TRUE(frame->LoadFrame(128));
        frame->show();
        QApplication::processEvents();
    }
    void TearDown() override
    {
        frame.reset();
        g_ProjectManage.CloseProject();
        g_bHiddenParamMode = false;
        g_bOsciRunning = 0;
        theApp.m_bResetLayout = false;
    }

    static tagConverterInfo Drive(const char *name, const char *model, int port)
    {
        tagConverterInfo r = EthernetRecord(kIp43, port, port + 1);
        r.strName = name;
        r.strModel = model;
        return r;
    }
    // A project on disk with the given drives, closed again; its file path.
    QString MakeProject(const QString &name, const std::vector<tagConverterInfo> &drives)
    {
        EXPECT_TRUE(g_ProjectManage.CreateProject(m_Projects.path(), name, &drives[0]));
        for (size_t i = 1; i < drives.size(); ++i)
            g_ProjectManage.AddMachine(&drives[i]);
        const QString path = g_ProjectManage.GetProjectPath();
        g_ProjectManage.CloseProject();
        return path;
    }
    // The next file dialog answers path (empty: cancelled).
    void ChooseFile(const QString &path)
    {
        m_NextFile = path;
        frame->m_ChooseProjectFile = [this](bool) { return std::exchange(m_NextFile, QString()); };
    }
    void OpenByCommand(const QString &path)
    {
        ChooseFile(path);
        ASSERT_TRUE(frame->RunCommand(ID_PRO_OPEN));
    }
    int DriveWindows() { return int(frame->GetMdiArea()->subWindowList().size()); }
    int TreeDrives() { return int(frame->GetProjectPane()->GetRecords().size()); }

    CShellApp app;
    CMessageBoxCatcher boxes{IDYES};
    QTemporaryDir m_Projects;
    QString m_NextFile;
    std::unique_ptr<CMainFrame> frame;
};

void EnterCode(const QString &code)
{
    OnNextModal<CDlgPass>([code](CDlgPass *dlg) {
        qobject_cast<QLineEdit *>(GetDlgItem(dlg, 1129))->setText(code);
        qobject_cast<QAbstractButton *>(GetDlgItem(dlg, IDOK))->click();
    });
}

TEST_F(MainFrameCommandsTest, AccessCodeSwitchesTheHiddenModeOnAndF4Off)
{
    // A wrong code says so and changes nothing.
    EnterCode(QStringLiteral("11111"));
    ASSERT_TRUE(frame->RunCommand(ID_ENTER_ACCESS_CODE));
    EXPECT_FALSE(g_bHiddenParamMode);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CMainFrame_str15"));

    // Cancelled: nothing, and no message.
    OnNextModal<CDlgPass>([](CDlgPass *dlg) { dlg->reject(); });
    ASSERT_TRUE(frame->RunCommand(ID_ENTER_ACCESS_CODE));
    EXPECT_FALSE(g_bHiddenParamMode);
    EXPECT_EQ(boxes.Count(), 1u);

    // F3 inside the open prompt opens no second prompt.
    bool nested = false;
    OnNextModal<CDlgPass>([&](CDlgPass *dlg) {
        frame->OnEnterAccessCode();
        nested = QApplication::activeModalWidget() == dlg;
        qobject_cast<QLineEdit *>(GetDlgItem(dlg, 1129))->setText(QStringLiteral("58316"));
        qobject_cast<QAbstractButton *>(GetDlgItem(dlg, IDOK))->click();
    });
    ASSERT_TRUE(frame->RunCommand(ID_ENTER_ACCESS_CODE));
    EXPECT_TRUE(nested);
    EXPECT_TRUE(g_bHiddenParamMode);
    EXPECT_EQ(boxes.Count(), 1u);

    // The right code again while on: no message.
    EnterCode(QStringLiteral("58316"));
    ASSERT_TRUE(frame->RunCommand(ID_ENTER_ACCESS_CODE));
    EXPECT_TRUE(g_bHiddenParamMode);
    EXPECT_EQ(boxes.Count(), 1u);

    ASSERT_TRUE(frame->RunCommand(ID_LEAVE_HIDDEN_MODE));
    EXPECT_FALSE(g_bHiddenParamMode);
    ASSERT_TRUE(frame->RunCommand(ID_LEAVE_HIDDEN_MODE));
    EXPECT_FALSE(g_bHiddenParamMode);
    EXPECT_EQ(boxes.Count(), 1u);
}

TEST_F(MainFrameCommandsTest, LoginGateAsksUntilTheFirstLoginOfTheRun)
{
    ASSERT_TRUE(WriteLoginPassword(QStringLiteral("4711")));
    g_bLoggedIn = false;

    // Declined at the question: no dialog at all.
    boxes.QueueAnswer(IDCANCEL);
    ASSERT_TRUE(frame->RunCommand(ID_PASSWORD));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CDlgLoading_str3"));

    // Cancelled in the login dialog: the command is dropped, the next asks again.
    boxes.QueueAnswer(IDOK);
    OnNextModal<CDlgLoading>([](CDlgLoading *dlg) { dlg->reject(); });
    ASSERT_TRUE(frame->RunCommand(ID_SOFT_SET));
    EXPECT_EQ(boxes.Count(), 2u);
    EXPECT_FALSE(g_bLoggedIn);

    // Logged in: the command goes on to its own dialog.
    boxes.QueueAnswer(IDOK);
    bool passwordDialog = false;
    OnNextModal<CDlgLoading>([&](CDlgLoading *dlg) {
        qobject_cast<QLineEdit *>(GetDlgItem(dlg, 1129))->setText(QStringLiteral("4711"));
        qobject_cast<QAbstractButton *>(GetDlgItem(dlg, IDOK))->click();
        OnNextModal<CDlgLoadPass>([&](CDlgLoadPass *next) {
            passwordDialog = true;
            next->reject();
        });
    });
    ASSERT_TRUE(frame->RunCommand(ID_PASSWORD));
    EXPECT_TRUE(passwordDialog);
    EXPECT_TRUE(g_bLoggedIn);
    const size_t asked = boxes.Count();

    // For the rest of the run no guarded command asks.
    bool settingsDialog = false;
    OnNextModal<CDlgSet>([&](CDlgSet *dlg) {
        settingsDialog = true;
        dlg->reject();
    });
    ASSERT_TRUE(frame->RunCommand(ID_SOFT_SET));
    EXPECT_TRUE(settingsDialog);
    OnNextModal<CDlgLoadPass>([](CDlgLoadPass *dlg) { dlg->reject(); });
    ASSERT_TRUE(frame->RunCommand(ID_PASSWORD));
    EXPECT_EQ(boxes.Count(), asked);
}

TEST_F(MainFrameCommandsTest, OpenShowsTheFirstDriveAndRefusesTheOpenProjectAgain)
{
    const QString a = MakeProject(QStringLiteral("PlantA"), {Drive("Pump", "KQ6600", 6262), Drive("Fan", "LZR195", 6264)});
    const QString b = MakeProject(QStringLiteral("PlantB"), {Drive("Mill", "KQ900", 6266)});

    // Cancelled: nothing.
    ChooseFile(QString());
    ASSERT_TRUE(frame->RunCommand(ID_PRO_OPEN));
    EXPECT_FALSE(g_ProjectManage.IsProjectOpen());

    OpenByCommand(a);
    ASSERT_TRUE(g_ProjectManage.IsProjectOpen());
    EXPECT_EQ(boxes.Count(), 0u);
    ASSERT_EQ(g_ProjectManage.GetMachineCount(), 2);
    EXPECT_EQ(frame->m_pActiveMachine, g_ProjectManage.GetMachineAt(0));
    EXPECT_EQ(g_ProjectManage.m_pActiveMachine, g_ProjectManage.GetMachineAt(0));
    EXPECT_TRUE(g_ProjectManage.GetMachineAt(0)->m_bActive);
    EXPECT_EQ(DriveWindows(), 3);
    EXPECT_EQ(TreeDrives(), 2);
    EXPECT_TRUE(frame->GetCommand(ID_PRO_CLOSE)->isEnabled());

    // The same file again only says so.
    OpenByCommand(a);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CMainFrame_str13"));
    EXPECT_EQ(g_ProjectManage.GetProjectPath(), a);

    // Another project: No keeps the open one untouched.
    boxes.QueueAnswer(IDNO);
    CMachine *pump = g_ProjectManage.GetMachineAt(0);
    OpenByCommand(b);
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CMainFrame_str14"));
    EXPECT_EQ(g_ProjectManage.GetProjectPath(), a);
    EXPECT_EQ(g_ProjectManage.GetMachineAt(0), pump);

    // Yes closes it and opens the other.
    OpenByCommand(b);
    EXPECT_EQ(g_ProjectManage.GetProjectPath(), b);
    ASSERT_EQ(g_ProjectManage.GetMachineCount(), 1);
    EXPECT_EQ(frame->m_pActiveMachine, g_ProjectManage.GetMachineAt(0));
    EXPECT_EQ(frame->m_pActiveMachine->GetModelName(), QStringLiteral("KQ900"));
    EXPECT_EQ(DriveWindows(), 3);
    EXPECT_EQ(TreeDrives(), 1);
    EXPECT_FALSE(frame->m_bAlarmHandleTab);
    EXPECT_TRUE(frame->m_bUnitTab);
}

// Open Project starts where the new-project dialog puts projects, not in the
// program's working folder.
TEST_F(MainFrameCommandsTest, OpenProjectStartsWhereNewProjectPutsProjects)
{
    QTemporaryDir home;
    // The documents folder follows HOME; the user's own is put back at the end.
    struct CHomeAt {
        QByteArray home = qgetenv("HOME"), config = qgetenv("XDG_CONFIG_HOME");
        explicit CHomeAt(const QString &path)
        {
            qputenv("HOME", path.toLocal8Bit());
            qunsetenv("XDG_CONFIG_HOME");
        }
        ~CHomeAt()
        {
            qputenv("HOME", home);
            if (!config.isEmpty())
                qputenv("XDG_CONFIG_HOME", config);
        }
    } homeAt(home.path());
    const QString documents = QDir(home.path()).filePath(QStringLiteral("Documents"));
    ASSERT_TRUE(QDir().mkpath(documents));
    ASSERT_EQ(GetProjectsFolder(), documents);
    {
        CNewProjectDlg dlg;
        EXPECT_EQ(GetWindowText(GetDlgItem(&dlg, 1159)), QDir::toNativeSeparators(documents));
    }
    frame->m_ChooseProjectFile = nullptr;
    QString startedIn;
    OnNextModal<QFileDialog>([&](QFileDialog *d) {
        startedIn = d->directory().absolutePath();
        d->reject();
    });
    ASSERT_TRUE(frame->RunCommand(ID_PRO_OPEN));
    EXPECT_EQ(startedIn, documents);
    EXPECT_FALSE(g_ProjectManage.IsProjectOpen());
}

TEST_F(MainFrameCommandsTest, AProjectThatFailsHalfWayLeavesNothingOpen)
{
    // Written by the store alone: the second drive's model has no tables.
    const tagConverterInfo good = Drive("Pump", "KQ6600", 6268);
    const tagConverterInfo bad = Drive("Ghost", "NOSUCHMODEL", 6270);
    {
        CProjectAllFile store;
        ASSERT_EQ(store.CreateProject(m_Projects.path().toStdString(), "Broken", &good), EM_SUCCESS);
        ASSERT_EQ(store.AddConverter(&good), EM_SUCCESS);
        ASSERT_EQ(store.AddConverter(&bad), EM_SUCCESS);
        store.CloseProject();
    }
    const QString path = m_Projects.filePath(QStringLiteral("Broken/Broken.vkx"));
    ASSERT_TRUE(QFileInfo::exists(path));
    OpenByCommand(path);
    ASSERT_EQ(boxes.Count(), 1u);
    // The file and the drive that stopped it.
    EXPECT_EQ(boxes.LastText(), FormatText(Lang("IDS_CMainFrame_str42"), path,
                                           FormatText(Lang("IDS_CMainFrame_str49"), "Ghost", "NOSUCHMODEL", "")));
    EXPECT_FALSE(g_ProjectManage.IsProjectOpen());
    EXPECT_EQ(g_ProjectManage.GetMachineCount(), 0);
    EXPECT_EQ(g_ProjectManage.GetProjectPath(), QString());
    EXPECT_EQ(frame->m_pActiveMachine, nullptr);
    EXPECT_EQ(DriveWindows(), 0);
    EXPECT_FALSE(frame->GetCommand(ID_PRO_CLOSE)->isEnabled());
}

// A folder no one may add files to while its files stay writable: immutable
// for root (who writes anywhere else), without write bits otherwise. The
// errno the store then meets; 0 where neither works.
int LockFolder(const QString &folder, bool lock)
{
    const QByteArray path = QFile::encodeName(folder);
    if (geteuid() != 0)
        return chmod(path.constData(), lock ? 0555 : 0755) == 0 ? EACCES : 0;
    const int fd = open(path.constData(), O_RDONLY | O_DIRECTORY);
    int flags = 0;
    bool done = fd >= 0 && ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = lock ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    if (fd >= 0)
        close(fd);
    return done ? EPERM : 0;
}

TEST_F(MainFrameCommandsTest, AProjectWhoseFolderCannotBeWrittenIsNotOpenedAndTheReasonShown)
{
    const QString path = MakeProject(QStringLiteral("Locked"), {Drive("Pump", "KQ6600", 6280)});
    const QString folder = QFileInfo(path).absolutePath();
    const int error = LockFolder(folder, true);
    if (error == 0)
        GTEST_SKIP() << "the folder cannot be locked here";
    {
        // Unlocked whatever happens, or the temporary folder stays behind.
        const std::unique_ptr<const QString, void (*)(const QString *)> unlock(
            &folder, [](const QString *f) { LockFolder(*f, false); });
        OpenByCommand(path);
    }
    ASSERT_EQ(boxes.Count(), 1u);
    const QString text = boxes.LastText();
    // The file, then the reason of the data store and the system's.
    EXPECT_TRUE(text.startsWith(FormatText(Lang("IDS_CMainFrame_str42"), path, "").chopped(1))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(error)))) << text.toStdString();
    EXPECT_FALSE(g_ProjectManage.IsProjectOpen());
    EXPECT_EQ(DriveWindows(), 0);
    // Writable again, it opens.
    OpenByCommand(path);
    EXPECT_TRUE(g_ProjectManage.IsProjectOpen());
}

// Every write of the data store fails, as on a full disk.
ssize_t NoSpace(int, const void *, size_t, off_t)
{
    errno = ENOSPC;
    return -1;
}

TEST_F(MainFrameCommandsTest, ADriveTheDiskCannotTakeIsReportedWithTheReason)
{
    OpenByCommand(MakeProject(QStringLiteral("Full"), {Drive("Pump", "KQ6600", 6282)}));
    ASSERT_TRUE(g_ProjectManage.IsProjectOpen());
    OnNextModal<CNewMachineDlg>([](CNewMachineDlg *drives) { ClickAt(drives, IDOK); });
    SetWriteHook(&NoSpace);
    const bool ran = frame->RunCommand(ID_OPERATE_ADD);
    SetWriteHook(nullptr);
    ASSERT_TRUE(ran);
    ASSERT_EQ(boxes.Count(), 1u);
    const QString text = boxes.LastText();
    EXPECT_TRUE(text.startsWith(Lang("IDS_CMainFrame_DriveNotAdded"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QString::fromLocal8Bit(std::strerror(ENOSPC)))) << text.toStdString();
    EXPECT_EQ(g_ProjectManage.GetMachineCount(), 1);
    EXPECT_EQ(TreeDrives(), 1);
    EXPECT_EQ(g_ProjectManage.m_ProjectFile.GetInfo().nConverterCount, 1);
    // With room again, the same command adds the drive.
    OnNextModal<CNewMachineDlg>([](CNewMachineDlg *drives) { ClickAt(drives, IDOK); });
    ASSERT_TRUE(frame->RunCommand(ID_OPERATE_ADD));
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(g_ProjectManage.GetMachineCount(), 2);
}

// A folder of the user's where the new drive's folder would go: the add is
// refused naming that folder, and its files stay.
TEST_F(MainFrameCommandsTest, AnAddOverAFolderOfTheUsersNamesItAndKeepsIt)
{
    const QString path = MakeProject(QStringLiteral("Docs"), {Drive("Pump", "KQ6600", 6288)});
    const QString folder = QFileInfo(path).path() + "/Photos";
    ASSERT_TRUE(QDir().mkpath(folder));
    QFile photo(folder + "/a.jpg");
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.write("jpeg");
    photo.close();
    OpenByCommand(path);
    ASSERT_TRUE(g_ProjectManage.IsProjectOpen());
    boxes.Clear();
    OnNextModal<CNewMachineDlg>([](CNewMachineDlg *drives) {
        EditAt(drives, CNewMachineDlg::IDC_NAME)->setText(QStringLiteral("Photos"));
        ClickAt(drives, IDOK);
    });
    ASSERT_TRUE(frame->RunCommand(ID_OPERATE_ADD));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), FormatText(Lang("IDS_CMainFrame_DriveNotAddedBecause"),
                                           FormatText(Lang("IDS_CMainFrame_ForeignFolder"), QDir::toNativeSeparators(folder))));
    EXPECT_EQ(g_ProjectManage.GetMachineCount(), 1);
    ASSERT_TRUE(photo.open(QIODevice::ReadOnly));
    EXPECT_EQ(photo.readAll(), "jpeg");
}

// A drive entry the project file lost is listed after the open; adding a
// drive of its name asks before its old folder goes, and a no keeps it.
TEST_F(MainFrameCommandsTest, ALostDriveEntryIsListedAndItsFolderGoesOnlyWhenAsked)
{
    const QString path =
        MakeProject(QStringLiteral("Lost"), {Drive("Pump", "KQ6600", 6284), Drive("Fan", "KQ900", 6286)});
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    for (qsizetype i = 16; i + 16 < bytes.size(); ++i)
        bytes[i] = char(~static_cast<unsigned char>(bytes[i]));
    ASSERT_TRUE(bytes.contains("/^/6286/^/"));
    bytes.replace("/^/6286/^/", "/^/99999999999/^/");
    for (qsizetype i = 16; i + 16 < bytes.size(); ++i)
        bytes[i] = char(~static_cast<unsigned char>(bytes[i]));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
    file.close();

    OpenByCommand(path);
    ASSERT_TRUE(g_ProjectManage.IsProjectOpen());
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(boxes.LastText().contains("Fan")) << boxes.LastText().toStdString();
    EXPECT_TRUE(boxes.LastText().contains("99999999999")) << boxes.LastText().toStdString();
    EXPECT_TRUE(boxes.LastText().contains(QDir::toNativeSeparators(path) + ".dropped-1"));
    const QString folder = QFileInfo(path).path() + "/Fan";
    QFile mine(folder + "/mark.db");
    ASSERT_TRUE(mine.exists());
    const auto addFan = [] {
        OnNextModal<CNewMachineDlg>([](CNewMachineDlg *drives) {
            EditAt(drives, CNewMachineDlg::IDC_NAME)->setText(QStringLiteral("Fan"));
            ClickAt(drives, IDOK);
        });
    };
    boxes.QueueAnswer(IDNO);
    addFan();
    ASSERT_TRUE(frame->RunCommand(ID_OPERATE_ADD));
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.LastText(), FormatText(Lang("IDS_CMainFrame_DroppedFolder"), QDir::toNativeSeparators(folder), "Fan"));
    EXPECT_EQ(g_ProjectManage.GetMachineCount(), 1);
    EXPECT_TRUE(mine.exists());
    addFan();
    ASSERT_TRUE(frame->RunCommand(ID_OPERATE_ADD));
    EXPECT_EQ(boxes.Count(), 3u);
    EXPECT_EQ(g_ProjectManage.GetMachineCount(), 2);
    EXPECT_EQ(TreeDrives(), 2);
}

// With many drives the engineer must learn which drive's file is damaged,
// and of a project file that cannot be read, which file it was.
TEST_F(MainFrameCommandsTest, AFailedOpenNamesTheFileAndTheDrive)
{
    const QString path = MakeProject(QStringLiteral("Plant"), {Drive("Pump", "KQ6600", 6268), Drive("Fan", "KQ900", 6270)});
    const QString folder = QFileInfo(path).path();
    const struct {
        QString damaged;
        QString reason;
    } cases[] = {
        {folder + "/Fan/mark.db", FormatText(Lang("IDS_CMainFrame_str48"), folder + "/Fan/mark.db", "Fan")},
        {path, Lang("IDS_CMainFrame_str45")},
    };
    for (const auto &c : cases) {
        QFile file(c.damaged);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("damaged");
        file.close();
        boxes.Clear();
        OpenByCommand(path);
        ASSERT_EQ(boxes.Count(), 1u) << c.damaged.toStdString();
        EXPECT_EQ(boxes.LastText(), FormatText(Lang("IDS_CMainFrame_str42"), path, c.reason));
        EXPECT_FALSE(g_ProjectManage.IsProjectOpen());
    }
    // A file that is not there at all, with the system's reason.
    boxes.Clear();
    const QString gone = m_Projects.filePath("Gone/Gone.vkx");
    OpenByCommand(gone);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(),
              FormatText(Lang("IDS_CProjectManage_SystemError"),
                         FormatText(Lang("IDS_CMainFrame_str42"), gone, Lang("IDS_CMainFrame_str44")),
                         "open " + gone + ": " + QString::fromLocal8Bit(std::strerror(ENOENT))));
}

TEST_F(MainFrameCommandsTest, CloseProjectAsksAndEmptiesTheFrame)
{
    OpenByCommand(MakeProject(QStringLiteral("P"), {Drive("Pump", "KQ6600", 6272)}));
    ASSERT_TRUE(g_ProjectManage.IsProjectOpen());
    boxes.QueueAnswer(IDNO);
    ASSERT_TRUE(frame->RunCommand(ID_PRO_CLOSE));
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CChildFrame_str1"));
    EXPECT_TRUE(g_ProjectManage.IsProjectOpen());
    EXPECT_EQ(DriveWindows(), 3);

    ASSERT_TRUE(frame->RunCommand(ID_PRO_CLOSE));
    EXPECT_FALSE(g_ProjectManage.IsProjectOpen());
    EXPECT_EQ(g_ProjectManage.GetMachineCount(), 0);
    EXPECT_EQ(frame->m_pActiveMachine, nullptr);
    EXPECT_EQ(g_ProjectManage.m_pActiveMachine, nullptr);
    EXPECT_EQ(frame->m_pParaFrame, nullptr);
    EXPECT_EQ(g_pAllParaTabPane, nullptr);
    EXPECT_EQ(g_pViewControl, nullptr);
    EXPECT_EQ(DriveWindows(), 0);
    EXPECT_EQ(TreeDrives(), 0);

    // Opening again builds the drive windows anew.
    OpenByCommand(MakeProject(QStringLiteral("Q"), {Drive("Fan", "LZR195", 6274)}));
    EXPECT_EQ(DriveWindows(), 3);
    EXPECT_NE(g_pAllParaTabPane, nullptr);
}

TEST_F(MainFrameCommandsTest, SaveAsRefusesTheOwnFolderAndReportsTheCopy)
{
    const QString path = MakeProject(QStringLiteral("Orig"), {Drive("Pump", "KQ6600", 6276)});
    OpenByCommand(path);
    // Inside the open project's own folder: refused, reported as failed.
    ChooseFile(QFileInfo(path).absolutePath() + QStringLiteral("/Inner.vkx"));
    ASSERT_TRUE(frame->RunCommand(ID_FILE_SAVE_AS_PROJECT));
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CMainFrame_str17"));
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(path).absolutePath() + QStringLiteral("/Inner/Inner.vkx")));

    const QString copy = m_Projects.filePath(QStringLiteral("Copy.vkx"));
    ChooseFile(copy);
    ASSERT_TRUE(frame->RunCommand(ID_FILE_SAVE_AS_PROJECT));
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CMainFrame_str16"));
    EXPECT_TRUE(QFileInfo::exists(m_Projects.filePath(QStringLiteral("Copy/Copy.vkx"))));
    EXPECT_EQ(g_ProjectManage.GetProjectPath(), path);
}

TEST_F(MainFrameCommandsTest, ExitAsksOnlyWhileAProjectIsOpen)
{
    OpenByCommand(MakeProject(QStringLiteral("P"), {Drive("Pump", "KQ6600", 6278)}));
    boxes.QueueAnswer(IDNO);
    ASSERT_TRUE(frame->RunCommand(ID_APP_EXIT_PROGRAM));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Boxes()[0].text, Lang("IDS_CMainFrame_str18"));
    EXPECT_EQ(boxes.Boxes()[0].caption, Lang("IDS_CMainFrame_str19"));
    EXPECT_TRUE(frame->isVisible());

    ASSERT_TRUE(frame->RunCommand(ID_PRO_CLOSE)); // Yes
    boxes.Clear();
    frame->close();
    EXPECT_EQ(boxes.Count(), 0u);
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(MainFrameCommandsTest, LayoutResetClosesTheProjectAndTheWindow)
{
    OpenByCommand(MakeProject(QStringLiteral("P"), {Drive("Pump", "KQ6600", 6262)}));
    g_bOsciRunning = 1;
    ASSERT_TRUE(frame->RunCommand(ID_OPERATOR_RESETVIEW));
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CMainFrame_str37"));
    EXPECT_FALSE(theApp.m_bResetLayout);
    g_bOsciRunning = 0;

    boxes.QueueAnswer(IDNO);
    ASSERT_TRUE(frame->RunCommand(ID_OPERATOR_RESETVIEW));
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CMainFrame_str34"));
    EXPECT_FALSE(theApp.m_bResetLayout);
    EXPECT_TRUE(g_ProjectManage.IsProjectOpen());

    boxes.Clear();
    ASSERT_TRUE(frame->RunCommand(ID_OPERATOR_RESETVIEW));
    EXPECT_TRUE(theApp.m_bResetLayout);
    EXPECT_FALSE(g_ProjectManage.IsProjectOpen());
    EXPECT_EQ(frame->m_pActiveMachine, nullptr);
    EXPECT_EQ(DriveWindows(), 0);
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(boxes.Count(), 1u); // no exit question after the project was closed
}

TEST_F(MainFrameCommandsTest, LanguageChangeStoresTheChoiceAndCloses)
{
    app.Folder().Write("Language/language.ini",
                       "[LNAGUAGE]\nCOUNT=2\nLAN_1_NAME=English\nLAN_1_FILE=English.ini\nLAN_1_INDEX=EN\n"
                       "LAN_2_NAME=Deutsch\nLAN_2_FILE=English.ini\nLAN_2_INDEX=DE\n");
    theApp.m_LanguageList.FreeLanguageList();
    app.ChooseLanguage();
    frame->TranslateMainMenu();
    OpenByCommand(MakeProject(QStringLiteral("P"), {Drive("Pump", "KQ6600", 6264)}));

    ASSERT_TRUE(frame->RunCommand(ID_LANGUAGE_FIRST)); // the language in use
    EXPECT_EQ(boxes.Count(), 0u);
    boxes.QueueAnswer(IDNO);
    ASSERT_TRUE(frame->RunCommand(ID_LANGUAGE_FIRST + 1));
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CMainFrame_str33"));
    EXPECT_TRUE(g_ProjectManage.IsProjectOpen());
    EXPECT_EQ(GetPrivateProfileString(QStringLiteral("Setting"), QStringLiteral("Language"), QString(), g_SettingIniPath),
              QStringLiteral("EN"));

    ASSERT_TRUE(frame->RunCommand(ID_LANGUAGE_FIRST + 1));
    EXPECT_EQ(GetPrivateProfileString(QStringLiteral("Setting"), QStringLiteral("Language"), QString(), g_SettingIniPath),
              QStringLiteral("DE"));
    EXPECT_FALSE(g_ProjectManage.IsProjectOpen());
    EXPECT_FALSE(frame->isVisible());
}

TEST_F(MainFrameCommandsTest, UserManualOpensTheFileInsideHelp)
{
    QStringList opened;
    SetHelpViewer([&](const QString &path) {
        opened << path;
        return true;
    });
    ASSERT_TRUE(frame->RunCommand(ID_HELP_USER));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_TRUE(opened[0].endsWith(QStringLiteral("Help/EN/UserManual.html"))) << opened[0].toStdString();

    // Without a viewer the user learns which file to open.
    SetHelpViewer([](const QString &) { return false; });
    ASSERT_TRUE(frame->RunCommand(ID_HELP_USER));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), FormatText(Lang("IDS_CMainFrame_str50"), opened[0]));

    // A manual that is not there is named where it was looked for.
    const QString manual = app.Folder().Path("Help/EN/UserManual.html");
    ASSERT_TRUE(QFile::remove(manual));
    ASSERT_TRUE(frame->RunCommand(ID_HELP_USER));
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.LastText(), FormatText(Lang("IDS_CMainFrame_str51"), manual));

    // A language text naming a file outside Help/ opens nothing.
    SetHelpViewer([&](const QString &path) {
        opened << path;
        return true;
    });
    app.Folder().Write("Language/English.ini", "[String]\nIDS_CDlghelp=../../setting.ini\n");
    ASSERT_TRUE(frame->RunCommand(ID_HELP_USER));
    EXPECT_EQ(opened.size(), 1);
    SetHelpViewer(nullptr);
}

TEST_F(MainFrameCommandsTest, NewProjectMakesTheProjectWithItsFirstDriveActive)
{
    const QString parent = m_Projects.filePath(QStringLiteral("new"));
    QDir().mkpath(parent);
    int nextNumber = 0;
    OnNextModal<CNewProjectDlg>([&](CNewProjectDlg *dlg) {
        EditAt(dlg, CNewProjectDlg::IDC_NAME)->setText(QStringLiteral("Site"));
        EditAt(dlg, CNewProjectDlg::IDC_FOLDER)->setText(parent);
        ClickAt(dlg, IDOK);
        OnNextModal<CNewMachineDlg>([&](CNewMachineDlg *drives) {
            nextNumber = drives->m_nNextNumber;
            ClickAt(drives, IDOK);
        });
    });
    ASSERT_TRUE(frame->RunCommand(ID_PRO_NEW));
    EXPECT_EQ(nextNumber, 1);
    ASSERT_TRUE(g_ProjectManage.IsProjectOpen()) << boxes.LastText().toStdString();
    EXPECT_TRUE(QFileInfo::exists(parent + QStringLiteral("/Site/Site.vkx")));
    ASSERT_EQ(g_ProjectManage.GetMachineCount(), 1);
    CMachine *first = g_ProjectManage.GetMachineAt(0);
    EXPECT_EQ(frame->m_pActiveMachine, first);
    EXPECT_EQ(g_ProjectManage.m_pActiveMachine, first);
    EXPECT_EQ(DriveWindows(), 3);
    EXPECT_EQ(TreeDrives(), 1);
    // One run-time record per status row, not two.
    const tagMachineTables *tables = first->m_pConfigTables;
    ASSERT_NE(tables, nullptr);
    ASSERT_NE(tables->pStatus, nullptr);
    EXPECT_EQ(first->m_pConverterFile.load()->GetRuntimeCount(), tables->pStatus->count);
    EXPECT_EQ(g_ProjectManage.m_ProjectFile.GetInfo().strMaxNameNum, "2");

    // A second new project asks first; No keeps this one.
    boxes.QueueAnswer(IDNO);
    ASSERT_TRUE(frame->RunCommand(ID_PRO_NEW));
    EXPECT_EQ(boxes.LastText(), Lang("IDS_CMainFrame_str14"));
    EXPECT_EQ(g_ProjectManage.GetMachineAt(0), first);

    // Cancelled in the drive dialog: the old project is closed, nothing new made.
    OnNextModal<CNewProjectDlg>([&](CNewProjectDlg *dlg) {
        EditAt(dlg, CNewProjectDlg::IDC_NAME)->setText(QStringLiteral("Other"));
        EditAt(dlg, CNewProjectDlg::IDC_FOLDER)->setText(parent);
        ClickAt(dlg, IDOK);
        OnNextModal<CNewMachineDlg>([](CNewMachineDlg *drives) { drives->reject(); });
    });
    ASSERT_TRUE(frame->RunCommand(ID_PRO_NEW));
    EXPECT_FALSE(g_ProjectManage.IsProjectOpen());
    EXPECT_FALSE(QFileInfo::exists(parent + QStringLiteral("/Other/Other.vkx")));
    EXPECT_EQ(DriveWindows(), 0);
}

TEST_F(MainFrameCommandsTest, DeletingDrivesRenumbersTheOscilloscopeChannels)
{
    std::vector<tagConverterInfo> drives;
    const char *names[] = {"D1", "D2", "D3", "D4", "D5"};
    for (int i = 0; i < 5; ++i)
        drives.push_back(Drive(names[i], "LZR195", 6260 + 2 * i));
    OpenByCommand(MakeProject(QStringLiteral("Five"), drives));
    ASSERT_EQ(g_ProjectManage.GetMachineCount(), 5);
    CMachine *d[5];
    for (int i = 0; i < 5; ++i)
        d[i] = g_ProjectManage.GetMachineAt(i);
    frame->SetActiveMachine(d[1]);

    // Channels on drives 2, 4, 5 and 1 (1-based), keyed by drive in the top byte.
    const int on[] = {2, 4, 5, 1};
    for (int c = 0; c < OSCI_CHANNEL_COUNT; ++c)
        ResetOsciChannel(g_OsciChannel, c);
    for (int c = 0; c < 4; ++c) {
        g_OsciChannel[c].bInUse = 1;
        g_OsciChannel[c].nDriveNo = on[c];
        g_OsciSelect[c].nKey = (uint32_t(on[c]) << 24) | 0x0102;
        g_OsciSelect[c].bNew = 7;
    }
    OnNextModal<CSelectDelDlg>([](CSelectDelDlg *dlg) {
        CTreeListCtrl *list = dlg->GetList();
        list->SetCheck(list->GetRowItem(1), TRUE);
        list->SetCheck(list->GetRowItem(3), TRUE);
        ClickAt(dlg, IDOK);
    });
    ASSERT_TRUE(frame->RunCommand(ID_OPERATE_DEL));
    ASSERT_EQ(g_ProjectManage.GetMachineCount(), 3);
    EXPECT_EQ(g_ProjectManage.GetMachineAt(0), d[0]);
    EXPECT_EQ(g_ProjectManage.GetMachineAt(1), d[2]);
    EXPECT_EQ(g_ProjectManage.GetMachineAt(2), d[4]);
    // The active drive went: the dialog's drive to keep took its place.
    EXPECT_EQ(frame->m_pActiveMachine, d[4]);
    EXPECT_TRUE(d[4]->m_bActive);
    EXPECT_EQ(TreeDrives(), 3);

    // A channel of a deleted drive keeps no drive (number 0).
    EXPECT_EQ(g_OsciChannel[0].nDriveNo, 0);
    EXPECT_EQ(g_OsciSelect[0].nKey, 0u);
    EXPECT_EQ(g_OsciSelect[0].bNew, 0);
    EXPECT_EQ(g_OsciChannel[1].nDriveNo, 0);
    EXPECT_EQ(g_OsciChannel[2].nDriveNo, 3);
    EXPECT_EQ(g_OsciSelect[2].nKey, (3u << 24) | 0x0102);
    EXPECT_EQ(g_OsciSelect[2].bNew, 7);
    EXPECT_EQ(g_OsciChannel[3].nDriveNo, 1);
    EXPECT_EQ(g_OsciSelect[3].nKey, (1u << 24) | 0x0102);
    EXPECT_EQ(std::count(std::begin(g_DeleteDriveMarks), std::end(g_DeleteDriveMarks), 1), 0);
    EXPECT_EQ(g_bMachineListChanging.load(), 0);
    for (int c = 0; c < OSCI_CHANNEL_COUNT; ++c)
        ResetOsciChannel(g_OsciChannel, c);
}

TEST_F(MainFrameCommandsTest, HiddenModeShowsTheHiddenGroupInTheTreeOfAnOpenProject)
{
    const char *model = nullptr;
    for (const char *m : {"KQ6600", "KQ900", "LZR195"}) {
        const tagMachineListItem *row = FindMachineListItem(QString::fromLatin1(m));
        if (row && row->nHiddenGroup >= 0 && row->nHiddenGroup < FUNCODE_GROUP_COUNT)
            model = m;
    }
    if (!model)
        GTEST_SKIP() << "no demo model has a hidden group";
    OpenByCommand(MakeProject(QStringLiteral("H"), {Drive("D", model, 6262)}));
    const auto groups = [this] {
        const tagMachineTreeitem &r = frame->GetProjectPane()->GetRecords()[0];
        int n = 0;
        for (int slot = TREE_NODE_GROUP_FIRST; slot < TREE_NODE_GROUP_FIRST + FUNCODE_GROUP_COUNT; ++slot)
            n += r.hItem[slot] != nullptr;
        return n;
    };
    const int shown = groups();
    EnterCode(QStringLiteral("58316"));
    ASSERT_TRUE(frame->RunCommand(ID_ENTER_ACCESS_CODE));
    QApplication::processEvents(); // the posted change reaches the frame
    EXPECT_EQ(groups(), shown + 1);
    ASSERT_TRUE(frame->RunCommand(ID_LEAVE_HIDDEN_MODE));
    QApplication::processEvents();
    EXPECT_EQ(groups(), shown);
}

} // namespace

namespace {

int VisibleFindDialogs()
{
    int n = 0;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<CDlgFindCode *>(w) && w->isVisible())
            ++n;
    return n;
}

TEST_F(MainFrameCommandsTest, FindAndCompareNeedTheParameterEditViewAndFindIsReused)
{
    OpenByCommand(MakeProject(QStringLiteral("P"), {Drive("Pump", "KQ6600", 6278)}));
    ASSERT_TRUE(g_ProjectManage.IsProjectOpen());
    // The parameter window made the view; without it neither command shows a dialog.
    ASSERT_NE(g_pFormviewParaEdit, nullptr);
    delete g_pFormviewParaEdit;
    ASSERT_EQ(g_pFormviewParaEdit, nullptr);
    ASSERT_TRUE(frame->RunCommand(ID_FUNCCODE_FIND));
    EXPECT_EQ(VisibleFindDialogs(), 0);
    bool compareShown = false;
    OnNextModal<CDlgCompareCode>([&](CDlgCompareCode *dlg) { compareShown = true; dlg->reject(); }, 20);
    ASSERT_TRUE(frame->RunCommand(ID_FUNCCODE_COMPARE));
    for (int i = 0; i < 40; ++i)
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    EXPECT_FALSE(compareShown);

    CFormviewParaEdit view;
    ASSERT_TRUE(frame->RunCommand(ID_FUNCCODE_FIND));
    EXPECT_EQ(VisibleFindDialogs(), 1);
    QWidget *first = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (qobject_cast<CDlgFindCode *>(w))
            first = w;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->parentWidget(), nullptr) << "modeless, without a parent";
    first->hide();
    ASSERT_TRUE(frame->RunCommand(ID_FUNCCODE_FIND));
    EXPECT_EQ(VisibleFindDialogs(), 1) << "the same dialog is shown again";
    EXPECT_TRUE(first->isVisible());

    OnNextModal<CDlgCompareCode>([&](CDlgCompareCode *dlg) { compareShown = true; dlg->reject(); });
    ASSERT_TRUE(frame->RunCommand(ID_FUNCCODE_COMPARE));
    EXPECT_TRUE(compareShown);
}

} // namespace
