// What the drive search needs of a progress window. The model includes no
// widget header: the shell installs a factory that makes the progress
// dialog; without one a windowless wait stands in (tests, tools).
#pragma once

#include <QString>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

class CProgressView {
public:
    virtual ~CProgressView() = default;
    // Before RunModal, on the user-interface thread.
    virtual void AddTotal(int n) = 0;
    virtual void SetCancelAllowed(bool bAllowed) = 0;
    // Any thread: replies arrive on link threads.
    virtual void SetCaption(const QString &text) = 0;
    virtual void AddStep(int n) = 0;
    // Any thread: the number of steps done so far (a transfer's answered items).
    virtual void SetPos(int n) = 0;
    // Before RunModal: ends it (not completed) when no step came for ms
    // milliseconds; 0 never. The time counts from this call.
    virtual void SetTimeOut(int ms) = 0;
    // User-interface thread: ends RunModal as not completed when cancelling
    // is allowed (a transfer that ended through a lost link).
    virtual void OnCancel() = 0;
    // User-interface thread; returns when the steps reach the total or the
    // user cancels. True when the steps reached the total.
    virtual bool RunModal() = 0;
};

using ProgressViewFactory = std::function<std::unique_ptr<CProgressView>()>;

void SetProgressViewFactory(ProgressViewFactory factory);
// A new progress view from the installed factory, or a windowless one.
std::unique_ptr<CProgressView> CreateProgressView();

// The windowless progress: RunModal keeps the event loop of the calling
// thread running until the steps reach the total, the time-out passes or a
// cancel comes.
class CProgressWait : public CProgressView {
public:
    void AddTotal(int n) override;
    void SetCancelAllowed(bool bAllowed) override;
    void SetCaption(const QString &text) override;
    void AddStep(int n) override;
    void SetPos(int n) override;
    void SetTimeOut(int ms) override;
    void OnCancel() override;
    bool RunModal() override;

    int GetDone() const;
    int GetTotal() const;
    QString GetCaption() const;

private:
    mutable std::mutex m_Lock;
    std::condition_variable m_Cond;
    int m_nDone = 0;
    int m_nTotal = 0;
    int m_nTimeOut = 0;
    bool m_bCancelAllowed = false;
    bool m_bCancelled = false;
    std::chrono::steady_clock::time_point m_LastStep;
    QString m_strCaption;
};
