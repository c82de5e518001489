// The program's own run (DriveDeskMain) with a script in place of the user:
// once the main window is up it opens the project that DRIVEDESK_TEST_PROJECT
// names, waits until every drive is on line and has recorded its state once,
// and chooses Exit. After the run no thread but this one may be left.
//
// Exit codes: those of the program, 3 when the script could not go through,
// 4 when threads were left.
#include "CMachine.h"
#include "CMainFrame.h"
#include "CProjectManage.h"
#include "CVelkStudioApp.h"
#include "DriveDeskMain.h"
#include "ShellCommands.h"

#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <cstdio>

namespace {

constexpr int kScriptFailed = 3;
constexpr int kThreadsLeft = 4;
// An empty container is its two 16-byte magics.
constexpr qint64 kEmptyContainer = 32;

class CExitScript : public QObject {
public:
    explicit CExitScript(QObject *parent) : QObject(parent), m_strProject(qEnvironmentVariable("DRIVEDESK_TEST_PROJECT"))
    {
        connect(&m_Timer, &QTimer::timeout, this, &CExitScript::Step);
        m_Timer.start(50);
    }

private:
    enum { WAIT_FRAME, WAIT_DRIVES, DONE };

    void Step()
    {
        if (m_Deadline.hasExpired())
            return Fail("deadline");
        CMainFrame *frame = theApp.GetMainFrame();
        switch (m_nStep) {
        case WAIT_FRAME:
            if (!frame || !frame->isVisible())
                return;
            frame->m_ChooseProjectFile = [path = m_strProject](bool) { return path; };
            if (!frame->RunCommand(ID_PRO_OPEN) || !g_ProjectManage.IsProjectOpen() ||
                g_ProjectManage.GetMachineCount() == 0)
                return Fail("open project");
            m_nStep = WAIT_DRIVES;
            return;
        case WAIT_DRIVES:
            if (!EveryDriveRecording())
                return;
            m_nStep = DONE;
            m_Timer.stop();
            if (!frame || !frame->RunCommand(ID_APP_EXIT_PROGRAM))
                Fail("exit");
            return;
        default:
            return;
        }
    }

    // On line, and today's state file of each drive holds a record: the
    // drives' threads are all at work when Exit comes.
    bool EveryDriveRecording() const
    {
        const QString folder = QFileInfo(m_strProject).path();
        const QDate today = QDate::currentDate();
        for (int i = 0; i < g_ProjectManage.GetMachineCount(); ++i) {
            CMachine *machine = g_ProjectManage.GetMachineAt(i);
            if (!machine || machine->m_nLinkState != 0)
                return false;
            const QString state = QStringLiteral("%1/%2/%3/state_%4.db")
                                      .arg(folder, CProjectManage::GetMachineName(machine))
                                      .arg(today.month())
                                      .arg(today.day());
            if (QFileInfo(state).size() <= kEmptyContainer)
                return false;
        }
        return true;
    }

    void Fail(const char *what)
    {
        std::fprintf(stderr, "exit script: %s failed\n", what);
        m_nStep = DONE;
        m_Timer.stop();
        QCoreApplication::exit(kScriptFailed);
    }

    QString m_strProject;
    QTimer m_Timer;
    QDeadlineTimer m_Deadline{120000};
    int m_nStep = WAIT_FRAME;
};

void InstallExitScript()
{
    new CExitScript(QCoreApplication::instance());
}

// Threads of this process, by name.
QStringList ThreadNames()
{
    QStringList names;
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString &task : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(task + QStringLiteral("/comm")));
        names << (comm.open(QIODevice::ReadOnly) ? QString::fromUtf8(comm.readAll()).trimmed() : task);
    }
    return names;
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallExitScript)

int main(int argc, char **argv)
{
    const int rc = DriveDeskMain(argc, argv);
    // Qt keeps idle threads of its own pool for a while; they are not ours
    // (nothing of the program uses that pool).
    QStringList threads = ThreadNames();
    threads.removeAll(QStringLiteral("Thread (pooled)"));
    if (threads.size() != 1) {
        std::fprintf(stderr, "threads left after the run: %s\n", qPrintable(threads.join(QLatin1Char(' '))));
        return rc == 0 ? kThreadsLeft : rc;
    }
    return rc;
}
