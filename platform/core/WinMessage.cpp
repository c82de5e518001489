/*
 * Maps window handles to live message targets in one locked registry and routes messages to them
 * through each target's dispatcher. A target is registered at the end of CMessageWnd's constructor
 * and removed at the start of its destructor, so a handle found under the lock has a usable
 * dispatcher. Posting queues the message there; sending calls WindowProc directly on the target's
 * own thread and waits for a reply on other threads.
 */
#include "WinMessage.h"
#include "CMessageDispatcher.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>
#include <future>
#include <memory>
#include <mutex>

HWND g_hMainWnd = nullptr;
HWND g_hTreeListNotifyWnd = nullptr;

namespace {

// Handles live here; the lock also keeps a dispatcher alive while a message is
// being queued for it from another thread.
std::mutex g_RegistryLock;
// Callers must hold g_RegistryLock. The map is built on first use, so the order of static
// initialisation does not matter.
std::unordered_map<HWND, CMessageWnd *> &Registry()
{
    static std::unordered_map<HWND, CMessageWnd *> map;
    return map;
}
std::atomic<std::uintptr_t> g_NextHandle{1};

} // namespace

UINT MessageOfEvent(const QEvent *event)
{
    return CMessageDispatcher::MessageOf(event);
}

bool IsPostedMessageDelivery(const QObject *receiver, const QEvent *event)
{
    return CMessageDispatcher::IsDeliveryEvent(receiver, event);
}

CMessageWnd::CMessageWnd(QObject *owner)
    : m_pOwner(owner ? owner : QCoreApplication::instance())
{
    m_pDispatcher = new CMessageDispatcher(this);
    QThread *thread = m_pOwner ? m_pOwner->thread() : QThread::currentThread();
    if (thread != m_pDispatcher->thread())
        m_pDispatcher->moveToThread(thread);
    // Handles are counter values, not addresses, and must not be dereferenced; starting at 1 keeps
    // null free.
    m_hWnd = reinterpret_cast<HWND>(g_NextHandle.fetch_add(1));
    std::lock_guard<std::mutex> lock(g_RegistryLock);
    Registry().emplace(m_hWnd, this);
}

CMessageWnd::~CMessageWnd()
{
    {
        std::lock_guard<std::mutex> lock(g_RegistryLock);
        Registry().erase(m_hWnd);
    }
    // After the erase no thread can find this target in the registry to queue more, so its
    // dispatcher can be detached and deleted.
    m_pDispatcher->TargetGone();
    // Deleting the dispatcher also drops every message still queued for it.
    if (m_pDispatcher->thread() == QThread::currentThread())
        delete m_pDispatcher;
    else
        m_pDispatcher->deleteLater();
}

void CMessageWnd::SetMessageHandler(UINT message, Handler handler)
{
    m_Handlers[message] = std::move(handler);
}

void CMessageWnd::RemoveMessageHandler(UINT message)
{
    m_Handlers.erase(message);
}

void CMessageWnd::SetPostMode(UINT message, enPostMode mode)
{
    m_pDispatcher->SetPostMode(message, mode);
}

void CMessageWnd::SetBatchDelay(int ms)
{
    m_pDispatcher->SetBatchDelay(ms);
}

LRESULT CMessageWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    auto it = m_Handlers.find(message);
    if (it == m_Handlers.end() || !it->second)
        return 0;
    return it->second(wParam, lParam);
}

CMessageWnd *CMessageWnd::FromHandle(HWND hWnd)
{
    if (!hWnd)
        return nullptr;
    std::lock_guard<std::mutex> lock(g_RegistryLock);
    auto it = Registry().find(hWnd);
    return it == Registry().end() ? nullptr : it->second;
}

bool IsWindow(HWND hWnd)
{
    return CMessageWnd::FromHandle(hWnd) != nullptr;
}

bool PostMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!hWnd)
        return false;
    std::lock_guard<std::mutex> lock(g_RegistryLock);
    auto it = Registry().find(hWnd);
    if (it == Registry().end())
        return false;
    it->second->m_pDispatcher->Post(message, wParam, lParam);
    return true;
}

LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!hWnd)
        return 0;
    // Stays invalid on the target's own thread, where waiting for that thread's event loop would
    // never end.
    std::future<LRESULT> reply;
    {
        std::lock_guard<std::mutex> lock(g_RegistryLock);
        auto it = Registry().find(hWnd);
        if (it == Registry().end())
            return 0;
        CMessageDispatcher *d = it->second->m_pDispatcher;
        if (d->thread() != QThread::currentThread())
            reply = d->Send(hWnd, message, wParam, lParam);
    }
    // The lock is released by now: the handler that runs may itself post or send, which takes the
    // same non-recursive lock.
    if (reply.valid())
        return reply.get();
    CMessageWnd *target = CMessageWnd::FromHandle(hWnd);
    return target ? target->WindowProc(message, wParam, lParam) : 0;
}
