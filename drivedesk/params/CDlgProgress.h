// Dialog 374: a progress bar while many replies of a drive are awaited (the
// drive search, parameter transfers). It ends itself when the steps reach
// the total, when the operator cancels (if allowed) or when no progress
// came for the time-out. The modal result is always IDCANCEL; callers read
// m_bCompleted. AddStep, SetPos and SetCaption may be called from any
// thread: the count is atomic and the window is updated on its own thread.
#pragma once

#include "CProgressView.h"

#include "WinMessage.h"

#include <QBasicTimer>
#include <QDialog>

#include <atomic>
#include <mutex>

class QProgressBar;

class CDlgProgress : public QDialog, public CMessageWnd, public CProgressView {
    Q_OBJECT
public:
    enum { IDD = 374 };
    static constexpr int IDC_PROGRESS = 1115;

    explicit CDlgProgress(QWidget *parent = nullptr);
    ~CDlgProgress() override;

    int DoModal();
    void AddStep(int n) override;
    void SetPos(int n) override;
    void SetTimeOut(int ms) override;
    // Escape, the close box, the time-out and a lost transfer end up here.
    void OnCancel() override;
    void reject() override { OnCancel(); }

    // CProgressView, for the drive search.
    void AddTotal(int n) override { m_nTotal += n; }
    void SetCancelAllowed(bool bAllowed) override { m_bCancelAllowed = bAllowed; }
    void SetCaption(const QString &text) override;
    bool RunModal() override;

    // The bar's position, for tests and the views.
    int GetBarPos() const;
    // Milliseconds of a monotonic clock, the time base of m_nLastTime.
    static int Now();

    std::atomic<int> m_nDone{0};
    std::atomic<int> m_nTotal{0};
    std::atomic<bool> m_bCancelAllowed{false};
    bool m_bCompleted = false;
    QString m_strTitle;                 // under m_TitleLock once the dialog runs
    std::atomic<int> m_nTimeOut{0};
    std::atomic<int> m_nLastTime{0};

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void OnInitDialog();
    void OnProgressDone();
    // The bar update on the dialog's thread; from another thread it is
    // handed over.
    void UpdateBar();
    void UpdateBarHere();

    QProgressBar *m_pBar = nullptr;
    QBasicTimer m_Timer;
    mutable std::mutex m_TitleLock;
    bool m_bRunning = false;
};
