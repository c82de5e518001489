#include "CMachineViews.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>
#include <deque>
#include <mutex>

namespace {
std::atomic<CMachineViews *> g_pMachineViews{nullptr};

// Calls waiting for the interface thread. They travel in a queue of our own
// under a standard mutex, and Qt only carries a wake-up without state, so the
// hand-over between threads is visible to the thread checker too.
std::mutex g_UiQueueLock;
std::deque<std::function<void()>> g_UiQueue;

void RunQueuedOnUiThread()
{
    for (;;) {
        std::function<void()> fn;
        {
            std::lock_guard<std::mutex> lock(g_UiQueueLock);
            if (g_UiQueue.empty())
                return;
            fn = std::move(g_UiQueue.front());
            g_UiQueue.pop_front();
        }
        fn();
    }
}
} // namespace

void SetMachineViews(CMachineViews *pViews)
{
    g_pMachineViews = pViews;
}

CMachineViews *GetMachineViews()
{
    return g_pMachineViews;
}

void RunOnUiThread(std::function<void()> fn)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app || !fn)
        return;
    {
        std::lock_guard<std::mutex> lock(g_UiQueueLock);
        g_UiQueue.push_back(std::move(fn));
    }
    QMetaObject::invokeMethod(app, &RunQueuedOnUiThread, Qt::QueuedConnection);
}
