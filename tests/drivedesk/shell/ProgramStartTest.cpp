// The real DriveDesk binary in a temporary program folder: the start-ups
// that end the program, a second instance, a bad model-list row, and a
// normal run ended by SIGTERM.
#include "CProgramFolder.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QThread>

namespace {

constexpr int kStartTimeoutMs = 60000;

} // namespace

class ProgramStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        const QString program = m_Folder.Path("DriveDesk");
        ASSERT_TRUE(QFile::copy(QStringLiteral(DRIVEDESK_PROGRAM), program));
        QFile::setPermissions(program, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile::setPermissions(m_Runtime.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QProcess *Start()
    {
        auto *p = new QProcess();
        m_Processes.emplace_back(p);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        env.insert("XDG_RUNTIME_DIR", m_Runtime.path());
        env.insert("HOME", m_Runtime.path());
        env.insert("XDG_CONFIG_HOME", m_Runtime.path() + "/config");
        env.insert("DRIVEDESK_MESSAGE_LOG", MessageLog());
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(m_Runtime.path());
        p->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p->start(m_Folder.Path("DriveDesk"), {"ignored-file.vkx"});
        EXPECT_TRUE(p->waitForStarted(kStartTimeoutMs));
        return p;
    }
    // Exit code of a run that must end by itself.
    int RunToEnd()
    {
        QProcess *p = Start();
        EXPECT_TRUE(p->waitForFinished(kStartTimeoutMs));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        return p->exitCode();
    }
    QString MessageLog() const { return m_Runtime.path() + "/messages.log"; }
    QStringList Messages() const
    {
        QFile f(MessageLog());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    // The lock file exists while an instance holds the guard.
    bool WaitForInstance(QProcess *p)
    {
        QDeadlineTimer deadline(kStartTimeoutMs);
        while (!deadline.hasExpired()) {
            if (!QDir(m_Runtime.path()).entryList({"DriveDesk-*.lock"}, QDir::Files).isEmpty())
                return true;
            if (p->state() != QProcess::Running)
                return false;
            QThread::msleep(20);
        }
        return false;
    }

    void TearDown() override
    {
        for (auto &p : m_Processes) {
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished(kStartTimeoutMs);
            }
        }
    }

    CProgramFolder m_Folder;
    QTemporaryDir m_Runtime;
    std::vector<std::unique_ptr<QProcess>> m_Processes;
};

TEST_F(ProgramStartTest, MissingSettingIniEndsWithErrorBox)
{
    QFile::remove(m_Folder.Path("setting.ini"));
    EXPECT_EQ(RunToEnd(), 1);
    EXPECT_EQ(Messages(), QStringList{"Error\t10\t[setting.ini] not found!"});
    // Reported before the guard: a second try is no second instance.
    EXPECT_EQ(RunToEnd(), 1);
    EXPECT_EQ(Messages().size(), 2);
    EXPECT_EQ(Messages().last(), "Error\t10\t[setting.ini] not found!");
}

TEST_F(ProgramStartTest, NoLanguageEndsWithErrorBox)
{
    const struct {
        const char *remove;
    } cases[] = {{"Language/English.ini"}, {"Language/language.ini"}};
    for (const auto &c : cases) {
        QFile::remove(m_Folder.Path(c.remove));
        QFile::remove(MessageLog());
        EXPECT_EQ(RunToEnd(), 1) << c.remove;
        EXPECT_EQ(Messages(), QStringList{"Error\t10\tLoad language file failed!"}) << c.remove;
    }
}

TEST_F(ProgramStartTest, SecondInstanceIsRefusedAndTheFirstKeepsRunning)
{
    QProcess *first = Start();
    ASSERT_TRUE(WaitForInstance(first));
    EXPECT_EQ(RunToEnd(), 1);
    EXPECT_EQ(Messages(), QStringList{"DriveDesk\t30\tDriveDesk is already running."});
    EXPECT_EQ(first->state(), QProcess::Running);

    // SIGTERM closes the window as the user would: exit code 0, layout kept.
    first->terminate();
    ASSERT_TRUE(first->waitForFinished(kStartTimeoutMs));
    EXPECT_EQ(first->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(first->exitCode(), 0);
    EXPECT_TRUE(QFile::exists(m_Runtime.path() + "/config/Velk/DriveDesk.conf"));
    EXPECT_EQ(Messages().size(), 1);
}

TEST_F(ProgramStartTest, AMissingModelListEndsWithItsName)
{
    QFile::remove(m_Folder.Path("Database/MACHINE_LIST.db"));
    EXPECT_EQ(RunToEnd(), 1);
    const QStringList m = Messages();
    ASSERT_EQ(m.size(), 1);
    EXPECT_TRUE(m[0].startsWith("DriveDesk\t0\t\"MACHINE_LIST.db\"")) << m[0].toStdString();
}

// A model-list row the drives cannot use is reported and drops that model
// only: the program starts with the others.
TEST_F(ProgramStartTest, ABadModelListRowIsReportedAndTheProgramStarts)
{
    QByteArray list = m_Folder.Read("Database/MACHINE_LIST.db");
    ASSERT_TRUE(list.contains("KQ900,8451,8451,8192,1,1,15,12808,4,"));
    list.replace("KQ900,8451,8451,8192,1,1,15,12808,4,", "KQ900,8451,8451,8192,1,1,15,12808,0,");
    m_Folder.Write("Database/MACHINE_LIST.db", list);
    QProcess *p = Start();
    ASSERT_TRUE(WaitForInstance(p));
    p->terminate();
    ASSERT_TRUE(p->waitForFinished(kStartTimeoutMs));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0); // the start-up went through
    EXPECT_TRUE(QFile::exists(m_Runtime.path() + "/config/Velk/DriveDesk.conf")); // the frame was up
    EXPECT_EQ(Messages(), QStringList{"DriveDesk\t0\t\"MACHINE_LIST.db\"Row 2, column 8: the exception code must not be 0."});
}
