// The real DriveDesk binary in a temporary program folder: the start-ups
// that end the program, a second instance, a bad model-list row, and a
// normal run ended by SIGTERM.
#include "CProgramRun.h"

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
    QProcess *Start() { return m_Run.Start({"ignored-file.vkx"}); }
    // Exit code of a run that must end by itself.
    int RunToEnd()
    {
        QProcess *p = Start();
        EXPECT_TRUE(p->waitForFinished(kStartTimeoutMs));
        EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
        return p->exitCode();
    }
    QString MessageLog() const { return m_Run.MessageLog(); }
    QStringList Messages() const { return m_Run.Messages(); }
    // The lock file exists while an instance holds the guard.
    bool WaitForInstance(QProcess *p)
    {
        QDeadlineTimer deadline(kStartTimeoutMs);
        while (!deadline.hasExpired()) {
            if (!QDir(m_Run.RuntimePath()).entryList({"DriveDesk-*.lock"}, QDir::Files).isEmpty())
                return true;
            if (p->state() != QProcess::Running)
                return false;
            QThread::msleep(20);
        }
        return false;
    }

    CProgramRun m_Run{QStringLiteral(DRIVEDESK_PROGRAM)};
    CProgramFolder &m_Folder = m_Run.Folder();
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
    EXPECT_TRUE(QFile::exists(m_Run.RuntimePath() + "/config/Velk/DriveDesk.conf"));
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
    ASSERT_TRUE(list.contains("KQ900,8451,8451,8448,1,1,15,12808,4,"));
    list.replace("KQ900,8451,8451,8448,1,1,15,12808,4,", "KQ900,8451,8451,8448,1,1,15,12808,0,");
    m_Folder.Write("Database/MACHINE_LIST.db", list);
    QProcess *p = Start();
    ASSERT_TRUE(WaitForInstance(p));
    p->terminate();
    ASSERT_TRUE(p->waitForFinished(kStartTimeoutMs));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0); // the start-up went through
    EXPECT_TRUE(QFile::exists(m_Run.RuntimePath() + "/config/Velk/DriveDesk.conf")); // the frame was up
    EXPECT_EQ(Messages(), QStringList{"DriveDesk\t0\t\"MACHINE_LIST.db\"Row 2, column 8: the exception code must not be 0."});
}
