/*
 * Carries messages from any thread to a CMessageWnd on the dispatcher's own thread. Posts enter a
 * locked queue, and one wake-up event serves all that gather before it is handled; a sent message
 * travels as its own Qt event and answers through a future. Both paths go through Deliver, which
 * calls the target without holding the lock. A handler may destroy the target and this object, so
 * the code that calls it keeps its own reference to the alive flag and checks that before touching
 * members again.
 */
#include "CMessageDispatcher.h"

#include <QCoreApplication>
#include <QTimerEvent>

#include <chrono>

namespace {

std::atomic<PostedMessageObserver> g_Observer{nullptr};

QEvent::Type DeliveryEventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// A sent message from another thread; its sender waits on the promise, which
// is kept even when the target dies first and the event is dropped unhandled.
class CSentMessageEvent : public QEvent {
public:
    CSentMessageEvent(HWND h, UINT m, WPARAM w, LPARAM l)
        : QEvent(CMessageDispatcher::EventType()), hWnd(h), message(m), wParam(w), lParam(l) {}
    ~CSentMessageEvent() override
    {
        // An event dropped unhandled never passed through event(), so the hand-over is taken here
        // before members are read.
        Receive();
        if (!m_bAnswered)
            m_Reply.set_value(0);
    }
    // The sending thread publishes the filled event, the receiving thread
    // takes it before reading: Qt's queue locks on futexes, which the thread
    // checker does not see, so the hand-over is made visible here as well.
    void Publish() { m_bFilled.store(true, std::memory_order_release); }
    void Receive() const { (void)m_bFilled.load(std::memory_order_acquire); }
    std::future<LRESULT> Reply() { return m_Reply.get_future(); }
    void Answer(LRESULT r)
    {
        // Keeps the destructor from setting the promise a second time, which would throw.
        m_bAnswered = true;
        m_Reply.set_value(r);
    }
    HWND hWnd;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;

private:
    std::promise<LRESULT> m_Reply;
    bool m_bAnswered = false;
    std::atomic<bool> m_bFilled{false};
};

LRESULT Call(CMessageWnd *target, UINT message, WPARAM wParam, LPARAM lParam)
{
    // Read once, so the null test and the later call use the same pointer.
    const PostedMessageObserver observer = g_Observer.load(std::memory_order_relaxed);
    if (!observer)
        return target->WindowProc(message, wParam, lParam);
    const auto t0 = std::chrono::steady_clock::now();
    const LRESULT result = target->WindowProc(message, wParam, lParam);
    // The target may be gone by now; only locals are used.
    observer(message, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    return result;
}

} // namespace

void SetPostedMessageObserver(PostedMessageObserver observer)
{
    g_Observer.store(observer);
}

QEvent::Type CMessageDispatcher::EventType()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

UINT CMessageDispatcher::MessageOf(const QEvent *event)
{
    // The type test must come before the cast, which is valid for sent messages alone.
    if (!event || event->type() != EventType())
        return 0;
    return static_cast<const CSentMessageEvent *>(event)->message;
}

bool CMessageDispatcher::IsDeliveryEvent(const QObject *receiver, const QEvent *event)
{
    return event && dynamic_cast<const CMessageDispatcher *>(receiver) &&
           (event->type() == DeliveryEventType() || event->type() == QEvent::Timer);
}

CMessageDispatcher::CMessageDispatcher(CMessageWnd *target) : m_pTarget(target) {}

void CMessageDispatcher::Post(UINT message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    // A message without a mode is urgent, and with a batch delay of 0 so is a merged one.
    auto mode = m_Modes.find(message);
    const bool merged = mode != m_Modes.end() && mode->second == POST_MERGED;
    const bool batched = mode != m_Modes.end() && mode->second != POST_AT_ONCE && m_nBatchMs > 0;
    // The number this post will have: with 7 at the front and 3 queued it is 10. A number minus
    // the front number gives the queue index.
    const uint64_t seq = m_nFrontSeq + m_Queue.size();
    if (merged) {
        auto [waiting, fresh] = m_Merging.try_emplace({message, {wParam, lParam}}, seq);
        if (!fresh) {
            // The older twin is marked, not removed, so the indexes of the others hold; the
            // message then arrives at the place of its latest post.
            m_Queue[size_t(waiting->second - m_nFrontSeq)].bDropped = true;
            waiting->second = seq;
        }
    }
    m_Queue.push_back({message, wParam, lParam, batched, merged});
    if (!batched)
        ++m_nUrgent;
    WakeLocked(!batched);
}

std::future<LRESULT> CMessageDispatcher::Send(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto *event = new CSentMessageEvent(hWnd, message, wParam, lParam);
    // Taken before posting, because afterwards Qt owns the event and the other thread may already
    // have deleted it.
    std::future<LRESULT> reply = event->Reply();
    event->Publish();
    QCoreApplication::postEvent(this, event);
    return reply;
}

void CMessageDispatcher::SetPostMode(UINT message, enPostMode mode)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    // Applies to later posts; those already queued keep their flags.
    m_Modes[message] = mode;
}

void CMessageDispatcher::SetBatchDelay(int ms)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_nBatchMs = ms > 0 ? ms : 0;
}

void CMessageDispatcher::WakeLocked(bool now)
{
    // A waiting post needs no event while the batch timer runs, but an urgent one still wakes the
    // thread and takes the whole queue with it.
    if (m_bWakePosted || (!now && m_bBatchDue))
        return;
    m_bWakePosted = true;
    QCoreApplication::postEvent(this, new QEvent(DeliveryEventType()));
}

bool CMessageDispatcher::event(QEvent *e)
{
    if (e->type() == DeliveryEventType()) {
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            // Cleared before delivery, so that a post made by a handler can wake the thread again.
            m_bWakePosted = false;
            // Only posts that may wait: they wait for the batch to fill.
            if (m_nUrgent == 0 && !m_Queue.empty() && m_nBatchMs > 0) {
                if (!m_bBatchDue) {
                    m_bBatchDue = true;
                    m_BatchTimer.start(m_nBatchMs, Qt::PreciseTimer, this);
                }
                return true;
            }
        }
        Deliver();
        return true;
    }
    if (e->type() != EventType())
        return QObject::event(e);
    // What was posted before a message is sent arrives before it.
    auto *sent = static_cast<CSentMessageEvent *>(e);
    sent->Receive();
    const auto alive = m_pAlive;
    // Returning without an answer is enough: the event's destructor gives the sender 0.
    if (!Deliver() || !alive->load())
        return true;
    sent->Answer(Call(m_pTarget, sent->message, sent->wParam, sent->lParam));
    return true;
}

void CMessageDispatcher::timerEvent(QTimerEvent *e)
{
    if (e->timerId() == m_BatchTimer.timerId())
        Deliver();
    else
        QObject::timerEvent(e);
}

bool CMessageDispatcher::Deliver()
{
    const auto alive = m_pAlive;
    uint64_t end = 0;
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        if (m_bBatchDue) {
            m_BatchTimer.stop();
            m_bBatchDue = false;
        }
        // Posts made during delivery are numbered from end upwards and left to their own wake-up,
        // so a handler that posts again cannot hold this loop forever.
        end = m_nFrontSeq + m_Queue.size();
    }
    // One at a time from the front: a handler that runs an event loop of its
    // own delivers the next ones from there, still in order.
    for (;;) {
        tagQueued q{};
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            if (m_Queue.empty() || m_nFrontSeq >= end)
                return true;
            q = m_Queue.front();
            m_Queue.pop_front();
            if (q.bMerged && !q.bDropped) {
                auto waiting = m_Merging.find({q.message, {q.wParam, q.lParam}});
                // The key is freed only if it still points at this entry; an identical post from
                // now on is delivered separately.
                if (waiting != m_Merging.end() && waiting->second == m_nFrontSeq)
                    m_Merging.erase(waiting);
            }
            ++m_nFrontSeq;
            // Dropped entries were counted as well, so this comes before they are skipped.
            if (!q.bBatched)
                --m_nUrgent;
        }
        if (q.bDropped)
            continue;
        if (!alive->load())
            return false;
        Call(m_pTarget, q.message, q.wParam, q.lParam);
        // Checked before the next round, which would lock a mutex that may be gone.
        if (!alive->load())
            return false;
    }
}
