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
std::unordered_map<HWND, CMessageWnd *> &Registry()
{
    static std::unordered_map<HWND, CMessageWnd *> map;
    return map;
}
std::atomic<std::uintptr_t> g_NextHandle{1};

class CPostedMessageEvent : public QEvent {
public:
    CPostedMessageEvent(HWND h, UINT m, WPARAM w, LPARAM l)
        : QEvent(CMessageDispatcher::EventType()), hWnd(h), message(m), wParam(w), lParam(l) {}
    // The posting thread publishes the filled event, the receiving thread
    // takes it before reading: Qt's queue locks on futexes, which the thread
    // checker does not see, so the hand-over is made visible here as well.
    void Publish() { m_bFilled.store(true, std::memory_order_release); }
    void Receive() const { (void)m_bFilled.load(std::memory_order_acquire); }
    virtual std::shared_ptr<std::promise<LRESULT>> Reply() { return nullptr; }
    HWND hWnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;

private:
    std::atomic<bool> m_bFilled{false};
};

// A sent message from another thread; its sender waits on the promise, which
// is kept even when the target dies first and the event is dropped unhandled.
class CSentMessageEvent : public CPostedMessageEvent {
public:
    CSentMessageEvent(HWND h, UINT m, WPARAM w, LPARAM l, std::shared_ptr<std::promise<LRESULT>> p)
        : CPostedMessageEvent(h, m, w, l), m_Reply(std::move(p)) {}
    ~CSentMessageEvent() override
    {
        Receive();
        if (!m_Answered)
            m_Reply->set_value(0);
    }
    std::shared_ptr<std::promise<LRESULT>> Reply() override { return m_Reply; }
    void Answer(LRESULT r)
    {
        m_Answered = true;
        m_Reply->set_value(r);
    }

private:
    std::shared_ptr<std::promise<LRESULT>> m_Reply;
    bool m_Answered = false;
};

} // namespace

QEvent::Type CMessageDispatcher::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

UINT MessageOfEvent(const QEvent *event)
{
    if (!event || event->type() != CMessageDispatcher::EventType())
        return 0;
    return static_cast<const CPostedMessageEvent *>(event)->message;
}

bool CMessageDispatcher::event(QEvent *e)
{
    if (e->type() != EventType())
        return QObject::event(e);
    auto *m = static_cast<CPostedMessageEvent *>(e);
    m->Receive();
    LRESULT result = 0;
    if (IsWindow(m->hWnd))
        result = m_pTarget->WindowProc(m->message, m->wParam, m->lParam);
    if (m->Reply())
        static_cast<CSentMessageEvent *>(m)->Answer(result);
    return true;
}

CMessageWnd::CMessageWnd(QObject *owner)
    : m_pOwner(owner ? owner : QCoreApplication::instance())
{
    m_pDispatcher = new CMessageDispatcher(this);
    QThread *thread = m_pOwner ? m_pOwner->thread() : QThread::currentThread();
    if (thread != m_pDispatcher->thread())
        m_pDispatcher->moveToThread(thread);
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
    auto *event = new CPostedMessageEvent(hWnd, message, wParam, lParam);
    event->Publish();
    QCoreApplication::postEvent(it->second->m_pDispatcher, event);
    return true;
}

LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (!hWnd)
        return 0;
    std::future<LRESULT> reply;
    {
        std::lock_guard<std::mutex> lock(g_RegistryLock);
        auto it = Registry().find(hWnd);
        if (it == Registry().end())
            return 0;
        CMessageDispatcher *d = it->second->m_pDispatcher;
        if (d->thread() != QThread::currentThread()) {
            auto promise = std::make_shared<std::promise<LRESULT>>();
            reply = promise->get_future();
            auto *event = new CSentMessageEvent(hWnd, message, wParam, lParam, promise);
            event->Publish();
            QCoreApplication::postEvent(d, event);
        }
    }
    if (reply.valid())
        return reply.get();
    CMessageWnd *target = CMessageWnd::FromHandle(hWnd);
    return target ? target->WindowProc(message, wParam, lParam) : 0;
}
