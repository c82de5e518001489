#include "TerminateSignals.h"

#include "CDlgInitLoad.h"

#include <QApplication>
#include <QDialog>
#include <QSocketNotifier>
#include <QTimer>

#include <atomic>
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Set by the handler itself, so the start-up sees it between its steps even
// when no event loop has run since.
std::atomic<bool> g_bTerminate{false};
static_assert(std::atomic<bool>::is_always_lock_free);
int g_SignalPipe[2] = {-1, -1};
bool g_bMainLoopRunning = false;
// Cancels dialogs that open after the signal, until the program ends.
QTimer *g_pSweep = nullptr;
constexpr int kSweepMs = 20;

void OnTerminateSignal(int)
{
    g_bTerminate.store(true);
    const char c = 1;
    [[maybe_unused]] ssize_t n = ::write(g_SignalPipe[1], &c, 1);
}

// Every dialog open is cancelled as its Cancel button would. The splash
// is left alone: it ends when the tables are loaded, and the start-up stops
// right after.
void CancelOpenDialogs()
{
    for (QWidget *window : QApplication::topLevelWidgets()) {
        auto *dialog = qobject_cast<QDialog *>(window);
        if (dialog && dialog->isVisible() && !qobject_cast<CDlgInitLoad *>(dialog))
            dialog->reject();
    }
}

void OnTerminate(QApplication &app)
{
    if (!g_pSweep) {
        g_pSweep = new QTimer(&app);
        QObject::connect(g_pSweep, &QTimer::timeout, &app, &CancelOpenDialogs);
        g_pSweep->start(kSweepMs);
    }
    CancelOpenDialogs();
    // Every loop inside the main one returns at once, and so does any opened
    // later, until the main loop is left; the program's run closes then.
    if (g_bMainLoopRunning)
        QCoreApplication::exit(0);
}

} // namespace

void InstallTerminateSignals()
{
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_SignalPipe) != 0)
        return;
    struct sigaction sa = {};
    sa.sa_handler = OnTerminateSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

void WatchTerminateSignals(QApplication &app)
{
    if (g_SignalPipe[0] < 0)
        return;
    auto *notifier = new QSocketNotifier(g_SignalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(notifier, &QSocketNotifier::activated, &app, [&app] {
        char bytes[16];
        while (::read(g_SignalPipe[0], bytes, sizeof bytes) > 0) {
        }
        OnTerminate(app);
    });
}

bool IsTerminateRequested()
{
    return g_bTerminate.load();
}

void SetMainLoopRunning(bool running)
{
    g_bMainLoopRunning = running;
}
