#include "DriveDeskMain.h"

#include "CMainFrame.h"
#include "CVelkStudioApp.h"
#include "ConfigTables.h"
#include "DialogControls.h"
#include "MessageBox.h"
#include "OsciData.h"

#include <QApplication>
#include <QFile>
#include <QSocketNotifier>
#include <QTimer>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

int g_SignalPipe[2] = {-1, -1};
// A termination asked for during the start-up, before the frame exists.
bool g_bTerminateRequested = false;

void OnTerminateSignal(int)
{
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_SignalPipe[1], &c, 1);
}

// SIGTERM and SIGINT close the main window as the user would, so the layout
// is kept and nothing is cut off half-written.
void InstallTerminateHandler(QApplication &app)
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_SignalPipe) != 0)
        return;
    auto *notifier = new QSocketNotifier(g_SignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [] {
        char c;
        [[maybe_unused]] ssize_t n = ::read(g_SignalPipe[0], &c, 1);
        if (CMainFrame *frame = theApp.GetMainFrame())
            frame->close();
        else
            g_bTerminateRequested = true;
    });
    struct sigaction sa = {};
    sa.sa_handler = OnTerminateSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

// DRIVEDESK_MESSAGE_LOG (tests only): message boxes are not shown but written
// to that file, one line each (caption, tab, type, tab, text), and answered
// with their first button.
void InstallMessageLog()
{
    const QString path = qEnvironmentVariable("DRIVEDESK_MESSAGE_LOG");
    if (path.isEmpty())
        return;
    SetMessageBoxHook([path](const QString &text, const QString &caption, UINT type) {
        QFile f(path);
        if (f.open(QIODevice::WriteOnly | QIODevice::Append)) {
            QString line = caption + QLatin1Char('\t') + QString::number(type, 16) + QLatin1Char('\t') + text;
            line.replace(QLatin1Char('\n'), QLatin1Char(' '));
            f.write(line.toUtf8() + '\n');
        }
        switch (type & 0x0F) {
        case MB_YESNO:
        case MB_YESNOCANCEL: return IDYES;
        case MB_RETRYCANCEL: return IDRETRY;
        case MB_ABORTRETRYIGNORE: return IDABORT;
        default: return IDOK;
        }
    });
}

} // namespace

int DriveDeskMain(int argc, char **argv)
{
    InitOsciData();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    InstallMessageLog();
    InstallTerminateHandler(app);
    if (!theApp.InitInstance()) {
        theApp.ExitInstance();
        FreeAllMachineConfigs();
        return 1;
    }
    if (g_bTerminateRequested)
        QTimer::singleShot(0, theApp.GetMainFrame(), &QWidget::close);
    const int rc = app.exec();
    const int exitCode = theApp.ExitInstance(rc);
    FreeAllMachineConfigs();
    return exitCode;
}
