// The program's own run (DriveDeskMain) with a script in place of the user:
// once the main window is up it opens the project that DRIVEDESK_TEST_PROJECT
// names, waits until every drive is on line and has recorded its state once,
// and chooses Exit. After the run no thread but this one may be left.
//
// DRIVEDESK_TEST_SCRIPT picks another end, for the shutdown signals; the
// script then writes a line "SCRIPT <what>" to stdout when the moment for
// the signal has come, and the test sends it:
//   "online"  the project's drives on line and recording;
//   "dialog"  the same, with the add-drive dialog open over them;
//   "frame"   the main window up, the start-up through;
//   "login"   the login dialog of the start-up open;
//   "splash"  the table-loading splash up: the script raises SIGTERM itself.
// "newproject" instead makes a new project in the dialog's own folder with
// the drive the add-drive dialog offers (lines "SCRIPT folder <folder>",
// "SCRIPT drives" when that dialog came, "SCRIPT created <file>" or
// "SCRIPT not created"), then chooses Exit.
//
// Exit codes: those of the program, 3 when the script could not go through,
// 4 when threads were left.
#include "CDlgInitLoad.h"
#include "CDlgLoading.h"
#include "CMachine.h"
#include "CMainFrame.h"
#include "CNewMachineDlg.h"
#include "CNewProjectDlg.h"
#include "CProjectManage.h"
#include "CVelkStudioApp.h"
#include "DialogControls.h"
#include "DriveDeskMain.h"
#include "ShellCommands.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCoreApplication>
#include <QDate>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <csignal>
#include <functional>
#include <cstdio>

namespace {

constexpr int kScriptFailed = 3;
constexpr int kThreadsLeft = 4;
// An empty container is its two 16-byte magics.
constexpr qint64 kEmptyContainer = 32;

class CExitScript : public QObject {
public:
    explicit CExitScript(QObject *parent)
        : QObject(parent), m_strProject(qEnvironmentVariable("DRIVEDESK_TEST_PROJECT")),
          m_strEnd(qEnvironmentVariable("DRIVEDESK_TEST_SCRIPT"))
    {
        if (m_strEnd == QLatin1String("login"))
            m_nStep = WAIT_LOGIN;
        else if (m_strEnd == QLatin1String("splash"))
            m_nStep = WAIT_SPLASH;
        connect(&m_Timer, &QTimer::timeout, this, &CExitScript::Step);
        // The splash may be up for a short while only.
        m_Timer.start(m_nStep == WAIT_SPLASH ? 2 : 50);
    }

private:
    enum { WAIT_SPLASH, WAIT_LOGIN, WAIT_FRAME, WAIT_DRIVES, WAIT_DIALOG, NEW_PROJECT, DONE };

    // Runs in whatever event loop is running, the start-up's and the
    // dialogs' among them.
    void Step()
    {
        if (m_Deadline.hasExpired())
            return Fail("deadline");
        CMainFrame *frame = theApp.GetMainFrame();
        switch (m_nStep) {
        case WAIT_SPLASH: return StepSplash(frame);
        case WAIT_LOGIN:
            if (qobject_cast<CDlgLoading *>(QApplication::activeModalWidget()))
                Tell("login");
            return;
        case WAIT_FRAME:
            if (!frame || !frame->isVisible())
                return;
            if (m_strEnd == QLatin1String("frame"))
                return Tell("frame");
            m_strEnd == QLatin1String("newproject") ? NewProject(frame) : OpenProject(frame);
            return;
        case WAIT_DRIVES: return StepDrives(frame);
        case WAIT_DIALOG:
            if (qobject_cast<CNewMachineDlg *>(QApplication::activeModalWidget()))
                Tell("dialog");
            return;
        case NEW_PROJECT: return StepNewProjectDialogs();
        default: return;
        }
    }

    void StepSplash(CMainFrame *frame)
    {
        if (frame)
            return Fail("splash seen");
        if (!Visible<CDlgInitLoad>())
            return;
        m_nStep = DONE;
        std::raise(SIGTERM);
    }

    void OpenProject(CMainFrame *frame)
    {
        frame->m_ChooseProjectFile = [path = m_strProject](bool) { return path; };
        if (!frame->RunCommand(ID_PRO_OPEN) || !g_ProjectManage.IsProjectOpen() ||
            g_ProjectManage.GetMachineCount() == 0)
            return Fail("open project");
        m_nStep = WAIT_DRIVES;
    }

    void StepDrives(CMainFrame *frame)
    {
        if (!EveryDriveRecording())
            return;
        if (m_strEnd == QLatin1String("online"))
            return Tell("online");
        if (m_strEnd == QLatin1String("dialog")) {
            m_nStep = WAIT_DIALOG;
            return RunModal([this, frame] {
                if (!frame->RunCommand(ID_OPERATE_ADD))
                    Fail("add drives");
            });
        }
        Exit(frame);
    }

    // New project with what the dialogs offer; the steps inside fill them
    // in. Then Exit.
    void NewProject(CMainFrame *frame)
    {
        m_nStep = NEW_PROJECT;
        RunModal([this, frame] {
            if (!frame->RunCommand(ID_PRO_NEW))
                return Fail("new project");
            Say(g_ProjectManage.IsProjectOpen() ? "created " + g_ProjectManage.GetProjectPath() : "not created");
            Exit(frame);
        });
    }

    // A command that opens a modal dialog runs outside this timer's call:
    // Qt does not call a timer's slot again while it still runs, so the
    // steps inside the dialog would never come.
    void RunModal(std::function<void()> command) { QTimer::singleShot(0, this, std::move(command)); }

    // The new-project dialog with its own folder is accepted once; when it
    // stays open (it refused), it is cancelled. The drive dialog is
    // accepted as it opens.
    void StepNewProjectDialogs()
    {
        QWidget *modal = QApplication::activeModalWidget();
        if (auto *drives = qobject_cast<CNewMachineDlg *>(modal); drives && drives->isVisible()) {
            Say("drives");
            m_nStep = DONE;
            Click(drives, IDOK);
        } else if (auto *project = qobject_cast<CNewProjectDlg *>(modal); project && project->isVisible()) {
            if (m_bAccepted) {
                m_nStep = DONE;
                project->reject();
                return;
            }
            m_bAccepted = true;
            Say("folder " + GetWindowText(GetDlgItem(project, CNewProjectDlg::IDC_FOLDER)));
            Click(project, IDOK);
        }
    }

    void Exit(CMainFrame *frame)
    {
        m_nStep = DONE;
        m_Timer.stop();
        if (!frame->RunCommand(ID_APP_EXIT_PROGRAM))
            Fail("exit");
    }

    static void Click(QWidget *dialog, int id)
    {
        if (auto *button = qobject_cast<QAbstractButton *>(GetDlgItem(dialog, id)))
            button->click();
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

    template <class Dialog> static bool Visible()
    {
        for (QWidget *window : QApplication::topLevelWidgets())
            if (qobject_cast<Dialog *>(window) && window->isVisible())
                return true;
        return false;
    }

    // A line for the test.
    static void Say(const QString &what)
    {
        std::printf("SCRIPT %s\n", qPrintable(what));
        std::fflush(stdout);
    }

    // The moment for the test's signal has come; the script does no more.
    void Tell(const char *what)
    {
        m_nStep = DONE;
        Say(QString::fromLatin1(what));
    }

    void Fail(const char *what)
    {
        std::fprintf(stderr, "exit script: %s failed\n", what);
        m_nStep = DONE;
        m_Timer.stop();
        QCoreApplication::exit(kScriptFailed);
    }

    QString m_strProject;
    QString m_strEnd;
    QTimer m_Timer;
    bool m_bAccepted = false;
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
