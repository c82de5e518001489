#include "DriveDeskMain.h"

#include "CMainFrame.h"
#include "CVelkStudioApp.h"
#include "ConfigTables.h"
#include "DialogControls.h"
#include "MessageBox.h"
#include "OsciData.h"
#include "TerminateSignals.h"

#include <QApplication>
#include <QFile>

namespace {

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
    InstallTerminateSignals();
    InitOsciData();
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    InstallMessageLog();
    WatchTerminateSignals(app);
    if (!theApp.InitInstance()) {
        theApp.ExitInstance();
        FreeAllMachineConfigs();
        // A start-up cut short by SIGTERM or SIGINT ended as asked.
        return IsTerminateRequested() ? 0 : 1;
    }
    int rc = 0;
    if (!IsTerminateRequested()) {
        SetMainLoopRunning(true);
        rc = app.exec();
        SetMainLoopRunning(false);
    }
    // Ended by a signal: the frame closes as through Exit, without asking.
    if (IsTerminateRequested()) {
        if (CMainFrame *frame = theApp.GetMainFrame(); frame && frame->isVisible())
            frame->close();
        rc = 0;
    }
    const int exitCode = theApp.ExitInstance(rc);
    FreeAllMachineConfigs();
    return exitCode;
}
