// A message target that records every message it receives; stands in for the
// main frame in tests of code that posts to it.
#pragma once

#include "WinMessage.h"

#include <chrono>
#include <mutex>
#include <vector>

class CMessageSink : public CMessageWnd {
public:
    struct Message {
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
    };

    explicit CMessageSink(QObject *owner = nullptr) : CMessageWnd(owner) {}

    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    std::vector<Message> Messages() const;
    std::vector<Message> MessagesOf(UINT message) const;
    void Clear();

    // Runs the event loop of the calling thread until `count` messages of the
    // number have arrived or the time is up; true when they arrived.
    bool WaitFor(UINT message, size_t count = 1,
                 std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    mutable std::mutex m_Lock;
    std::vector<Message> m_Messages;
};
