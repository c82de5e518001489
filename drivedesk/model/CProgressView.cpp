/*
 * Hands out progress views and supplies the windowless one, whose RunModal waits for the total, a
 * cancel or a time-out. Other threads report steps under m_Lock and then wake m_Cond, on which
 * RunModal waits. The total must be added before RunModal, which otherwise returns at once.
 */
#include "CProgressView.h"

#include <QCoreApplication>
#include <QThread>

#include <chrono>

namespace {

std::mutex &FactoryLock()
{
    // A local static is built on first use, so a factory can be installed even during static
    // initialisation.
    static std::mutex lock;
    return lock;
}

ProgressViewFactory &Factory()
{
    static ProgressViewFactory factory;
    return factory;
}

} // namespace

void SetProgressViewFactory(ProgressViewFactory factory)
{
    std::lock_guard lock(FactoryLock());
    Factory() = std::move(factory);
}

std::unique_ptr<CProgressView> CreateProgressView()
{
    ProgressViewFactory factory;
    {
        std::lock_guard lock(FactoryLock());
        // The factory is copied under the lock and called outside it, so it may itself call
        // SetProgressViewFactory without a deadlock.
        factory = Factory();
    }
    if (factory)
        if (auto view = factory())
            return view;
    return std::make_unique<CProgressWait>();
}

void CProgressWait::AddTotal(int n)
{
    std::lock_guard lock(m_Lock);
    m_nTotal += n;
}

void CProgressWait::SetCaption(const QString &text)
{
    std::lock_guard lock(m_Lock);
    m_strCaption = text;
}

void CProgressWait::SetCancelAllowed(bool bAllowed)
{
    std::lock_guard lock(m_Lock);
    m_bCancelAllowed = bAllowed;
}

void CProgressWait::AddStep(int n)
{
    {
        std::lock_guard lock(m_Lock);
        m_nDone += n;
        m_LastStep = std::chrono::steady_clock::now();
    }
    m_Cond.notify_all();
}

void CProgressWait::SetPos(int n)
{
    {
        std::lock_guard lock(m_Lock);
        // An unchanged position is no step and does not restart the time-out.
        if (m_nDone == n)
            return;
        m_nDone = n;
        m_LastStep = std::chrono::steady_clock::now();
    }
    m_Cond.notify_all();
}

void CProgressWait::SetTimeOut(int ms)
{
    std::lock_guard lock(m_Lock);
    m_nTimeOut = ms;
    m_LastStep = std::chrono::steady_clock::now();
}

void CProgressWait::OnCancel()
{
    {
        std::lock_guard lock(m_Lock);
        if (!m_bCancelAllowed)
            return;
        m_bCancelled = true;
    }
    m_Cond.notify_all();
}

bool CProgressWait::RunModal()
{
    // Like the dialog, a total of 0 never completes; without a window there
    // is no one to cancel it, so it ends at once instead.
    std::unique_lock lock(m_Lock);
    if (m_nTotal <= 0)
        return false;
    const auto ended = [this] {
        if (m_nDone >= m_nTotal || m_bCancelled)
            return true;
        return m_nTimeOut > 0 && std::chrono::steady_clock::now() - m_LastStep > std::chrono::milliseconds(m_nTimeOut);
    };
    while (!ended()) {
        if (QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread()) {
            // Event handlers may call AddStep or OnCancel, which take m_Lock, so it must be free
            // while they run.
            lock.unlock();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            lock.lock();
        }
        // The wait is cut into 5 ms slices so that the loop gets back to the events.
        m_Cond.wait_for(lock, std::chrono::milliseconds(5), ended);
    }
    // Only the count decides, so a cancel after the last step still gives true.
    return m_nDone >= m_nTotal;
}

int CProgressWait::GetDone() const
{
    std::lock_guard lock(m_Lock);
    return m_nDone;
}

int CProgressWait::GetTotal() const
{
    std::lock_guard lock(m_Lock);
    return m_nTotal;
}

QString CProgressWait::GetCaption() const
{
    std::lock_guard lock(m_Lock);
    return m_strCaption;
}
