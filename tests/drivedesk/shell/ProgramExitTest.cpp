// The program's own start-up and exit in a process of its own: a project of
// a serial and an Ethernet demo drive, on line against simulated drives (a
// pseudo-terminal, and 127.0.0.100 ports 6600/6601), recording their states,
// ended through Exit or by SIGTERM or SIGINT, also with a dialog open, in the
// login dialog and during the table-loading splash. Every thread must stop,
// the process end with 0 without a question, the single-instance lock be
// freed and the data store be the last to write: nothing after it closed the
// project.
#include "CProgramRun.h"
#include "DemoModels.h"
#include "DriveRecords.h"
#include "LanguageText.h"
#include "LoginPassword.h"
#include "TextFormat.h"
#include "PrivateProfile.h"
#include "drivesim.h"

#include "projstore/projstore.h"

#include <QDate>
#include <QDeadlineTimer>

#include <chrono>
#include <csignal>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

namespace {

constexpr int kRunTimeoutMs = 180000;
constexpr uint32_t kDriveIp = (127u << 24) | 100u;
const QByteArray kMagic("VELK_STUDIO_FILE");

// The payload of a data-store container: between the two magics, every
// byte inverted. Empty when the file is no container.
QByteArray ContainerPayload(const QByteArray &file)
{
    if (file.size() < 2 * kMagic.size() || !file.startsWith(kMagic) || !file.endsWith(kMagic))
        return {};
    QByteArray payload = file.mid(kMagic.size(), file.size() - 2 * kMagic.size());
    for (char &c : payload)
        c = static_cast<char>(~static_cast<unsigned char>(c));
    return payload;
}

int TodayStamp()
{
    const QDate d = QDate::currentDate();
    return (d.year() - 1900) * 65536 + d.month() * 256 + d.day();
}

} // namespace

class ProgramExitTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { drivesim::RegisterDemoModels(DD_DIST_DIR "/Database", "EN"); }

    void SetUp() override
    {
        ASSERT_TRUE(m_Line.Start());
        ASSERT_TRUE(drivesim::LoadDriveModel("KQ6600", m_Line.AddDrive(1).Registers()));
        ASSERT_TRUE(drivesim::LoadDriveModel("KQ900", m_Udp.Drive().Registers()));
        ASSERT_TRUE(m_Udp.Start());
        // States are recorded every second, so Exit comes while the recorders work.
        ASSERT_TRUE(WritePrivateProfileString("Setting", "SAVE-TIME", "1", g_SettingIniPath));
        ASSERT_TRUE(WritePrivateProfileString("Serial", "COM3", QString::fromStdString(m_Line.SlavePath()),
                                              g_SettingIniPath));
        MakeProject();
    }

    void MakeProject()
    {
        tagConverterInfo press = mtest::SerialRecord("Press", "KQ6600", 3, 1);
        tagConverterInfo mill = mtest::UdpRecord("Mill", "KQ900", kDriveIp, 6600, 6601);
        CProjectAllFile project;
        ASSERT_EQ(project.CreateProject(m_Projects.path().toStdString(), "Plant", &press), EM_SUCCESS);
        ASSERT_EQ(project.AddConverter(&press), EM_SUCCESS);
        ASSERT_EQ(project.AddConverter(&mill), EM_SUCCESS);
        project.CloseProject();
        m_strProjectFolder = m_Projects.filePath("Plant");
    }

    QString ProjectFile() const { return m_strProjectFolder + "/Plant.vkx"; }

    // Starts the script program with one of its ends (empty: Exit).
    QProcess *Run(const QString &end)
    {
        QProcessEnvironment env;
        env.insert("DRIVEDESK_TEST_PROJECT", ProjectFile());
        if (!end.isEmpty())
            env.insert("DRIVEDESK_TEST_SCRIPT", end);
        return m_Run.Start({}, env, kRunTimeoutMs);
    }

    // Sends the signal and checks the process ended cleanly, without a box,
    // and freed the single-instance lock.
    void SignalAndExpectCleanEnd(QProcess *p, int signal)
    {
        ASSERT_EQ(::kill(p->processId(), signal), 0);
        ASSERT_TRUE(p->waitForFinished(kRunTimeoutMs));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(p->exitCode(), 0);
        EXPECT_EQ(m_Run.Messages(), QStringList());
        EXPECT_EQ(QDir(m_Run.RuntimePath()).entryList({"DriveDesk-*.lock"}, QDir::Files), QStringList());
    }

    // The close stamped the date into the project file, and it stayed the
    // last file written: nothing of the drives came after the store closed.
    // Both drives recorded their states. A run can cross midnight, so the
    // stamp lies between the one at the start of the test and now, and a
    // drive can have a state file for each of the two days.
    void ExpectProjectClosedLast()
    {
        QFile vkx(ProjectFile());
        ASSERT_TRUE(vkx.open(QIODevice::ReadOnly));
        const QString text = QString::fromUtf8(ContainerPayload(vkx.readAll()));
        const QStringList pieces = text.split("/*/");
        ASSERT_GE(pieces.size(), 5) << text.toStdString();
        EXPECT_EQ(pieces[1], "Plant");
        EXPECT_GE(pieces[3].toInt(), m_nStartStamp) << text.toStdString();
        EXPECT_LE(pieces[3].toInt(), TodayStamp()) << text.toStdString();
        EXPECT_EQ(pieces[4], "2");

        namespace fs = std::filesystem;
        const auto closed = fs::last_write_time(ProjectFile().toStdString());
        std::set<fs::path> stateFolders;
        for (const auto &entry : fs::recursive_directory_iterator(m_strProjectFolder.toStdString())) {
            if (!entry.is_regular_file())
                continue;
            EXPECT_LE(entry.last_write_time(), closed) << entry.path();
            if (entry.path().filename().string().rfind("state_", 0) == 0) {
                QFile state(QString::fromStdString(entry.path().string()));
                ASSERT_TRUE(state.open(QIODevice::ReadOnly));
                EXPECT_FALSE(ContainerPayload(state.readAll()).isEmpty()) << entry.path();
                stateFolders.insert(*fs::relative(entry.path(), m_strProjectFolder.toStdString()).begin());
            }
        }
        EXPECT_EQ(stateFolders.size(), 2u);
    }

    const int m_nStartStamp = TodayStamp();
    CProgramRun m_Run{QStringLiteral(EXIT_SCRIPT_PROGRAM)};
    QTemporaryDir m_Projects;
    QString m_strProjectFolder;
    drivesim::ModbusServer m_Line;
    drivesim::UdpServer m_Udp{"127.0.0.100", 6600, 6601};
};

TEST_F(ProgramExitTest, ExitWithDrivesOnLineStopsEverythingAndTheStoreWritesLast)
{
    QProcess *p = Run(QString());
    ASSERT_TRUE(p->waitForFinished(kRunTimeoutMs));

    // Ended by itself through Exit, every thread stopped (else 4), the
    // script through (else 3), and the only box the question before exit.
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_EQ(m_Run.Messages(), QStringList{GetLangText("IDS_CMainFrame_str19") + "\t4\t" + GetLangText("IDS_CMainFrame_str18")});

    // Both drives were asked for their values.
    EXPECT_FALSE(m_Line.FindDrive(1)->Log().empty());
    EXPECT_FALSE(m_Udp.Drive().Log().empty());
    ExpectProjectClosedLast();
}

// A shutdown signal with drives on line, and with a modal dialog open over
// them: the program closes as through Exit, but without its question, and
// every thread stops (the script's exit code would be 4 otherwise).
TEST_F(ProgramExitTest, ShutdownSignalsCloseTheProjectWithoutAsking)
{
    const struct {
        const char *end;
        int signal;
    } cases[] = {{"online", SIGTERM}, {"dialog", SIGINT}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.end);
        QFile::remove(m_Run.MessageLog());
        QProcess *p = Run(c.end);
        ASSERT_TRUE(CProgramRun::WaitForScript(p, c.end));
        SignalAndExpectCleanEnd(p, c.signal);
        ExpectProjectClosedLast();
    }
}

// SIGTERM in the login dialog of the start-up ends the program and frees
// the lock, so the next start is no second instance; SIGINT ends that one.
TEST_F(ProgramExitTest, ShutdownSignalInTheLoginDialogFreesTheLock)
{
    ASSERT_TRUE(WriteLoginPassword("secret"));
    for (int signal : {SIGTERM, SIGINT}) {
        QProcess *p = Run("login");
        ASSERT_TRUE(CProgramRun::WaitForScript(p, "login")) << m_Run.Messages().join('\n').toStdString();
        SignalAndExpectCleanEnd(p, signal);
    }
    // The frame was up under the dialog and kept its layout.
    EXPECT_TRUE(QFile::exists(m_Run.RuntimePath() + "/config/Velk/DriveDesk.conf"));
}

// SIGTERM while the tables load: the loading ends, the start-up stops
// before any window and the process ends with 0. A long table keeps the
// splash up long enough for the script to see it.
TEST_F(ProgramExitTest, ShutdownSignalDuringTheSplashEndsTheStartUp)
{
    QByteArray rows;
    for (int i = 0; i < 400000; ++i)
        rows += "99999,filler row of a long table,0,0,0,0\r\n";
    QFile table(m_Run.Folder().Path("Database/EN_KQ900_ALARM.db"));
    ASSERT_TRUE(table.open(QIODevice::Append));
    ASSERT_EQ(table.write(rows), rows.size());
    table.close();

    QProcess *p = Run("splash");
    ASSERT_TRUE(p->waitForFinished(kRunTimeoutMs));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_EQ(m_Run.Messages(), QStringList());
    EXPECT_EQ(QDir(m_Run.RuntimePath()).entryList({"DriveDesk-*.lock"}, QDir::Files), QStringList());
    EXPECT_FALSE(QFile::exists(m_Run.RuntimePath() + "/config/Velk/DriveDesk.conf"));
}

// A fresh account has no ~/Documents, the folder the new-project dialog
// offers: it is made with the project, whose drive (COM1, station 1, even
// parity, as the drive dialog offers) is the simulated line's.
TEST_F(ProgramExitTest, NewProjectInTheOfferedFolderOfAFreshAccount)
{
    ASSERT_TRUE(WritePrivateProfileString("Serial", "COM1", QString::fromStdString(m_Line.SlavePath()),
                                          g_SettingIniPath));
    const QString documents = m_Run.RuntimePath() + "/Documents";
    ASSERT_FALSE(QFileInfo::exists(documents));
    QProcess *p = Run("newproject");
    ASSERT_TRUE(p->waitForFinished(kRunTimeoutMs));
    EXPECT_EQ(p->exitCode(), 0);
    const QString file = documents + "/Demo/Demo.vkx";
    EXPECT_EQ(CProgramRun::ScriptLines(p), (QStringList{"folder " + documents, "drives", "created " + file}));
    QFile vkx(file);
    ASSERT_TRUE(vkx.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(ContainerPayload(vkx.readAll())).startsWith("/*/Demo/*/"));
    EXPECT_EQ(m_Run.Messages(), QStringList{GetLangText("IDS_CMainFrame_str19") + "\t4\t" + GetLangText("IDS_CMainFrame_str18")});
}

// A folder that cannot be made is refused with the reason in the
// new-project dialog, before the drives are asked for.
TEST_F(ProgramExitTest, NewProjectFolderThatCannotBeMadeIsRefusedWithItsReason)
{
    const QString plain = m_Run.RuntimePath() + "/plain";
    {
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QProcessEnvironment env;
    env.insert("HOME", plain + "/home");
    env.insert("DRIVEDESK_TEST_SCRIPT", "newproject");
    QProcess *p = m_Run.Start({}, env, kRunTimeoutMs);
    ASSERT_TRUE(p->waitForFinished(kRunTimeoutMs));
    EXPECT_EQ(p->exitCode(), 0);
    const QString documents = plain + "/home/Documents";
    EXPECT_EQ(CProgramRun::ScriptLines(p), (QStringList{"folder " + documents, "not created"}));
    const QString refusal = FormatText(GetLangText("IDS_CNewProjectDlg_str8"), documents,
                                       QString::fromLocal8Bit(std::strerror(ENOTDIR)));
    EXPECT_EQ(m_Run.Messages(), QStringList{"DriveDesk\t0\t" + refusal});
}
