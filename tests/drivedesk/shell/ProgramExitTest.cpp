// The program's own start-up and exit in a process of its own: a project of
// a serial and an Ethernet demo drive, on line against simulated drives (a
// pseudo-terminal, and 127.0.0.100 ports 6600/6601), recording their states,
// ended through Exit. Every thread must stop, the process end with 0, and
// the data store be the last to write: nothing after it closed the project.
#include "CProgramRun.h"
#include "DemoModels.h"
#include "PrivateProfile.h"
#include "drivesim.h"

#include "projstore/projstore.h"

#include <QDate>

#include <chrono>
#include <filesystem>

namespace {

constexpr int kRunTimeoutMs = 180000;
constexpr uint32_t kDriveIp = (127u << 24) | 100u;
const QByteArray kMagic("VELK_STUDIO_FILE");

tagConverterInfo Drive(const char *name, const char *model)
{
    tagConverterInfo r;
    r.strName = name;
    r.strModel = model;
    return r;
}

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
        tagConverterInfo press = Drive("Press", "KQ6600");
        press.nLinkType = 0;
        press.nComPort = 3;
        press.nStation = 1;
        press.nBaud = 19200;
        press.nDataBits = 8;
        press.nStopBits = 1;
        press.cParity = 'n';
        tagConverterInfo mill = Drive("Mill", "KQ900");
        mill.nLinkType = 1;
        mill.nIPAddress = kDriveIp;
        mill.nPort = 6600;
        mill.nOsciPort = 6601;
        CProjectAllFile project;
        ASSERT_EQ(project.CreateProject(m_Projects.path().toStdString(), "Plant", &press), EM_SUCCESS);
        ASSERT_EQ(project.AddConverter(&press), EM_SUCCESS);
        ASSERT_EQ(project.AddConverter(&mill), EM_SUCCESS);
        project.CloseProject();
        m_strProjectFolder = m_Projects.filePath("Plant");
    }

    QString ProjectFile() const { return m_strProjectFolder + "/Plant.vkx"; }

    CProgramRun m_Run{QStringLiteral(EXIT_SCRIPT_PROGRAM)};
    QTemporaryDir m_Projects;
    QString m_strProjectFolder;
    drivesim::ModbusServer m_Line;
    drivesim::UdpServer m_Udp{"127.0.0.100", 6600, 6601};
};

TEST_F(ProgramExitTest, ExitWithDrivesOnLineStopsEverythingAndTheStoreWritesLast)
{
    QProcessEnvironment env;
    env.insert("DRIVEDESK_TEST_PROJECT", ProjectFile());
    QProcess *p = m_Run.Start({}, env, kRunTimeoutMs);
    ASSERT_TRUE(p->waitForFinished(kRunTimeoutMs));

    // Ended by itself through Exit, every thread stopped (else 4), the
    // script through (else 3), and the only box the question before exit.
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_EQ(m_Run.Messages(), QStringList{GetLangText("IDS_CMainFrame_str19") + "\t4\t" + GetLangText("IDS_CMainFrame_str18")});

    // Both drives were asked for their values.
    EXPECT_FALSE(m_Line.FindDrive(1)->Log().empty());
    EXPECT_FALSE(m_Udp.Drive().Log().empty());

    // The close stamped today's date into the project file, and it stayed
    // the last file written: nothing of the drives came after the store closed.
    QFile vkx(ProjectFile());
    ASSERT_TRUE(vkx.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(ContainerPayload(vkx.readAll()));
    const QStringList pieces = text.split("/*/");
    ASSERT_GE(pieces.size(), 5) << text.toStdString();
    EXPECT_EQ(pieces[1], "Plant");
    EXPECT_EQ(pieces[3].toInt(), TodayStamp()) << text.toStdString();
    EXPECT_EQ(pieces[4], "2");

    namespace fs = std::filesystem;
    const auto closed = fs::last_write_time(ProjectFile().toStdString());
    int stateFiles = 0;
    for (const auto &entry : fs::recursive_directory_iterator(m_strProjectFolder.toStdString())) {
        if (!entry.is_regular_file())
            continue;
        EXPECT_LE(entry.last_write_time(), closed) << entry.path();
        if (entry.path().filename().string().rfind("state_", 0) == 0) {
            QFile state(QString::fromStdString(entry.path().string()));
            ASSERT_TRUE(state.open(QIODevice::ReadOnly));
            EXPECT_FALSE(ContainerPayload(state.readAll()).isEmpty()) << entry.path();
            ++stateFiles;
        }
    }
    EXPECT_EQ(stateFiles, 2);
}
