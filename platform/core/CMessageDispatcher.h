// The Qt object that carries window messages to a CMessageWnd on its
// thread. Posted messages wait in a queue of its own, and the thread is
// woken once for all that queued up meanwhile; messages a target marks as
// batched may wait a few milliseconds for company, so that a stream of
// notifications from other threads wakes it once per batch rather than
// once per message.
#pragma once

#include "WinMessage.h"

#include <QBasicTimer>
#include <QEvent>
#include <QObject>

#include <atomic>
#include <cstdint>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <unordered_map>

class CMessageWnd;

class CMessageDispatcher : public QObject {
public:
    // The type of a sent message's event.
    static QEvent::Type EventType();
    // The sent message's number an event carries, 0 for any other event.
    static UINT MessageOf(const QEvent *event);
    // True for the events that deliver queued posted messages.
    static bool IsDeliveryEvent(const QObject *receiver, const QEvent *event);

    explicit CMessageDispatcher(CMessageWnd *target);

    // Any thread; the caller keeps the dispatcher alive meanwhile.
    void Post(UINT message, WPARAM wParam, LPARAM lParam);
    std::future<LRESULT> Send(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    void SetPostMode(UINT message, enPostMode mode);
    void SetBatchDelay(int ms);
    // Called by the target as it dies: nothing more is delivered.
    void TargetGone() { m_pAlive->store(false); }

    bool event(QEvent *e) override;

protected:
    void timerEvent(QTimerEvent *e) override;

private:
    struct tagQueued {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        bool bBatched;
        bool bMerged;
        bool bDropped = false; // a later identical post stands for it
    };
    struct tagKeyHash {
        size_t operator()(const std::pair<UINT, std::pair<WPARAM, LPARAM>> &k) const
        {
            return std::hash<uint64_t>()(uint64_t(k.first) * 0x9E3779B97F4A7C15ull ^ uint64_t(k.second.first) ^
                                         (uint64_t(k.second.second) << 1));
        }
    };
    using tagKey = std::pair<UINT, std::pair<WPARAM, LPARAM>>;

    // Delivers what was queued when it was called, oldest first; false when
    // the target died meanwhile (and this object may be gone).
    bool Deliver();
    // With the lock held: makes sure the queue will be delivered, at once
    // or when the batch is due.
    void WakeLocked(bool now);

    CMessageWnd *m_pTarget;
    std::shared_ptr<std::atomic<bool>> m_pAlive = std::make_shared<std::atomic<bool>>(true);
    std::mutex m_Lock;
    std::deque<tagQueued> m_Queue;
    uint64_t m_nFrontSeq = 0; // sequence number of m_Queue.front()
    std::unordered_map<tagKey, uint64_t, tagKeyHash> m_Merging; // waiting merged post by key
    std::unordered_map<UINT, enPostMode> m_Modes;
    int m_nBatchMs = 0;
    size_t m_nUrgent = 0;       // queued posts that may not wait
    bool m_bWakePosted = false; // a delivery event is on its way
    bool m_bBatchDue = false;   // the batch timer runs
    QBasicTimer m_BatchTimer;   // the owner thread's only
};
