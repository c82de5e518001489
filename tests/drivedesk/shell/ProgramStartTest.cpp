// The real DriveDesk binary in a temporary program folder: the start-ups
// that end the program, a second instance, a bad model-list row, and a
// normal run ended by SIGTERM (the program's own run with the exit script,
// which tells when its main window is up).
#include "CProgramRun.h"
#include "TextFormat.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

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
    // The program's own run, under the script that says when its main
    // window is up; null when it never came up.
    QProcess *StartUntilTheFrameIsUp()
    {
        m_Run.AddProgram(QStringLiteral(EXIT_SCRIPT_PROGRAM), "DriveDeskScript");
        QProcessEnvironment env;
        env.insert("DRIVEDESK_TEST_SCRIPT", "frame");
        QProcess *p = m_Run.StartAs("DriveDeskScript", {"ignored-file.vkx"}, env);
        return CProgramRun::WaitForScript(p, "frame", kStartTimeoutMs) ? p : nullptr;
    }

    // A language list whose COUNT is far beyond the one language it lists.
    void WriteHugeLanguageCount()
    {
        QByteArray list = m_Folder.Read("Language/language.ini");
        ASSERT_TRUE(list.contains("COUNT=1"));
        list.replace("COUNT=1", "COUNT=2000000000");
        m_Folder.Write("Language/language.ini", list);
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

// A language file that cannot serve (missing, not UTF-8, no "String"
// section) counts as no language, like a missing list.
TEST_F(ProgramStartTest, NoLanguageEndsWithErrorBox)
{
    const QByteArray english = m_Folder.Read("Language/English.ini");
    const struct {
        const char *file;
        QByteArray content; // empty: the file is removed
    } cases[] = {
        {"Language/English.ini", "[String]\nIDS_CVelkStudioApp_str1=D\xE9j\xE0 lanc\xE9.\n"},
        {"Language/English.ini", "[Strings]\nIDS_CVelkStudioApp_str1=Running.\n"},
        {"Language/English.ini", ""},
        {"Language/language.ini", ""},
    };
    for (const auto &c : cases) {
        if (c.content.isEmpty())
            QFile::remove(m_Folder.Path(c.file));
        else
            m_Folder.Write(c.file, c.content);
        QFile::remove(MessageLog());
        EXPECT_EQ(RunToEnd(), 1) << c.content.toStdString();
        EXPECT_EQ(Messages(), QStringList{"Error\t10\tLoad language file failed!"}) << c.content.toStdString();
    }
    // A language file in UTF-16 with its mark serves.
    m_Folder.Write("Language/language.ini", "[LNAGUAGE]\nCOUNT=1\nLAN_1_NAME=English\nLAN_1_FILE=English.ini\nLAN_1_INDEX=EN\n");
    QByteArray utf16("\xFF\xFE", 2);
    const QString text = QString::fromUtf8(english);
    utf16.append(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
    m_Folder.Write("Language/English.ini", utf16);
    QFile::remove(m_Folder.Path("Database/MACHINE_LIST.db"));
    QFile::remove(MessageLog());
    EXPECT_EQ(RunToEnd(), 1);
    ASSERT_EQ(Messages().size(), 1);
    EXPECT_TRUE(Messages()[0].startsWith("DriveDesk\t0\t\"MACHINE_LIST.db\"")) << Messages()[0].toStdString();
}

// Without the Database folder the message names where it was looked for.
TEST_F(ProgramStartTest, AMissingTableFolderIsNamed)
{
    ASSERT_TRUE(QDir(m_Folder.Path("Database")).removeRecursively());
    EXPECT_EQ(RunToEnd(), 1);
    EXPECT_EQ(Messages(), QStringList{"DriveDesk\t0\t" + FormatText(GetLangText("IDS_CReadExcelConfigure_str34"),
                                                                      m_Folder.Path("Database"))});
}

TEST_F(ProgramStartTest, SecondInstanceIsRefusedAndTheFirstKeepsRunning)
{
    QProcess *first = StartUntilTheFrameIsUp();
    ASSERT_NE(first, nullptr);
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
// A setting.ini that is empty or random bytes is said to be unreadable; the
// program starts with the defaults and its own title.
TEST_F(ProgramStartTest, AnUnreadableSettingIniIsToldAndTheDefaultsServe)
{
    QByteArray noise;
    for (int i = 0; i < 512; ++i)
        noise.append(char((i * 151 + 7) % 256));
    for (const QByteArray &content : {QByteArray(), noise}) {
        m_Folder.Write("setting.ini", content);
        QFile::remove(MessageLog());
        QFile::remove(m_Folder.Path("DriveDeskScript")); // copied afresh for each run
        QProcess *p = StartUntilTheFrameIsUp();
        ASSERT_NE(p, nullptr);
        p->terminate();
        ASSERT_TRUE(p->waitForFinished(kStartTimeoutMs));
        EXPECT_EQ(p->exitCode(), 0);
        EXPECT_EQ(Messages(), QStringList{"DriveDesk\t30\t" +
                                          FormatText(GetLangText("IDS_CVelkStudioApp_SettingsUnread"),
                                                     QDir::toNativeSeparators(m_Folder.Path("setting.ini")))});
    }
}

// A language list whose COUNT is far beyond its entries starts as fast as
// any, and a signal then ends the run.
TEST_F(ProgramStartTest, AHugeLanguageCountDoesNotHoldTheStartUp)
{
    ASSERT_NO_FATAL_FAILURE(WriteHugeLanguageCount());
    QProcess *p = StartUntilTheFrameIsUp();
    ASSERT_NE(p, nullptr);
    p->terminate();
    ASSERT_TRUE(p->waitForFinished(kStartTimeoutMs));
    EXPECT_EQ(p->exitCode(), 0);
    EXPECT_EQ(Messages(), QStringList());
}

// A signal that comes while the start-up is still reading its files ends
// the program there, as it would end a running one.
TEST_F(ProgramStartTest, ASignalDuringTheStartUpEndsIt)
{
    ASSERT_NO_FATAL_FAILURE(WriteHugeLanguageCount());
    QProcess *p = Start();
    ASSERT_TRUE(p->waitForStarted(kStartTimeoutMs));
    p->terminate();
    ASSERT_TRUE(p->waitForFinished(kStartTimeoutMs));
    // Before its handler is in place the signal ends the process itself.
    if (p->exitStatus() == QProcess::NormalExit) {
        EXPECT_EQ(p->exitCode(), 0);
    }
    EXPECT_EQ(Messages(), QStringList());
}

TEST_F(ProgramStartTest, ABadModelListRowIsReportedAndTheProgramStarts)
{
    QByteArray list = m_Folder.Read("Database/MACHINE_LIST.db");
    ASSERT_TRUE(list.contains("KQ900,8451,8451,8448,1,1,15,12808,4,"));
    list.replace("KQ900,8451,8451,8448,1,1,15,12808,4,", "KQ900,8451,8451,8448,1,1,15,12808,0,");
    m_Folder.Write("Database/MACHINE_LIST.db", list);
    QProcess *p = StartUntilTheFrameIsUp();
    ASSERT_NE(p, nullptr);
    p->terminate();
    ASSERT_TRUE(p->waitForFinished(kStartTimeoutMs));
    EXPECT_EQ(p->exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(p->exitCode(), 0); // the start-up went through
    EXPECT_TRUE(QFile::exists(m_Run.RuntimePath() + "/config/Velk/DriveDesk.conf")); // the frame was up
    EXPECT_EQ(Messages(), QStringList{"DriveDesk\t0\t\"MACHINE_LIST.db\"Row 2, column 8: the exception code must not be 0."});
}
