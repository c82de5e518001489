#include "CMachineViews.h"

#include "MessageBox.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <atomic>

namespace {
std::atomic<CMachineViews *> g_pMachineViews{nullptr};
}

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
    QMetaObject::invokeMethod(app, std::move(fn), Qt::QueuedConnection);
}
