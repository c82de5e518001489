/*
 * Keeps received messages in a list under a lock and hands out copies, so a caller can walk a
 * result while other messages arrive.
 */
#include "CMessageSink.h"

#include <QCoreApplication>
#include <QThread>

LRESULT CMessageSink::WindowProc(UINT message, WPARAM wParam, LPARAM lParam)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Messages.push_back({message, wParam, lParam});
    return 0;
}

std::vector<CMessageSink::Message> CMessageSink::Messages() const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    return m_Messages;
}

std::vector<CMessageSink::Message> CMessageSink::MessagesOf(UINT message) const
{
    std::lock_guard<std::mutex> lock(m_Lock);
    std::vector<Message> out;
    for (const Message &m : m_Messages)
        if (m.message == message)
            out.push_back(m);
    return out;
}

void CMessageSink::Clear()
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_Messages.clear();
}

bool CMessageSink::WaitFor(UINT message, size_t count, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Runs before the deadline test, so even a timeout of 0 gets one round of events.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Counts messages recorded before the call too; use Clear first to wait for new ones.
        if (MessagesOf(message).size() >= count)
            return true;
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        QThread::msleep(1);
    }
}
