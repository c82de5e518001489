// What the loader needs of the splash shown while the per-model tables load:
// the step counts, the progress position and the close when all is done.
// The splash dialog derives from it; the loader's thread only adds steps,
// sets the position and asks for the close.
#pragma once

#include "SharedMessages.h" // WM_PROGRESS_DONE, posted to the splash when every queued file is done

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

class CLoadSplash {
public:
    virtual ~CLoadSplash() = default;

    // Adds announced steps to the total (loader's thread).
    void AddTotal(int steps) { nTotal += steps; }
    // Adds done steps (when not 0) and, with a total, moves the progress to
    // done * 100 / total, kept within 0 to 100 (loader's thread).
    void StepProgress(int value);
    int GetDone() const { return nDone; }
    int GetTotal() const { return nTotal; }

    // Shows the splash modally until RequestClose; returns at once when the
    // close was requested before (user-interface thread).
    virtual void RunModal() = 0;
    // Asks the splash to close (loader's thread): the dialog posts
    // WM_PROGRESS_DONE to its window.
    virtual void RequestClose() = 0;

protected:
    // Sets the progress control (loader's thread: a cross-thread message).
    virtual void SetProgressPos(int percent) = 0;

    std::atomic<int> nDone{0};
    std::atomic<int> nTotal{0};
};

// A splash that shows nothing: RunModal waits for the close, at most limit
// when one is given (tests guard against a loader that never finishes).
class CWaitOnlySplash : public CLoadSplash {
public:
    CWaitOnlySplash() = default;
    explicit CWaitOnlySplash(std::chrono::milliseconds limit) : m_Limit(limit), m_bLimited(true) {}

    void RunModal() override
    {
        std::unique_lock lk(m_Lock);
        if (m_bLimited)
            m_Closed.wait_for(lk, m_Limit, [this] { return m_bClosed; });
        else
            m_Closed.wait(lk, [this] { return m_bClosed; });
    }
    void RequestClose() override
    {
        std::lock_guard lk(m_Lock);
        m_bClosed = true;
        m_Closed.notify_all();
    }

protected:
    void SetProgressPos(int) override {}

private:
    std::mutex m_Lock;
    std::condition_variable m_Closed;
    bool m_bClosed = false;
    std::chrono::milliseconds m_Limit{0};
    bool m_bLimited = false;
};
