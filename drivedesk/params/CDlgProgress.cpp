/*
 * Counts steps against a total and shows the share as a bar until the count is full, the dialog is
 * cancelled or progress stops for too long. Worker threads change atomics or the locked title, and
 * the widget work is queued to the dialog's own thread. A full count posts WM_PROGRESS_DONE, whose
 * handler ends the modal loop.
 */
#include "CDlgProgress.h"

#include "DialogControls.h"
#include "LanguageText.h"
#include "SharedMessages.h"

#include <QProgressBar>
#include <QThread>
#include <QTimerEvent>
#include <QVBoxLayout>

#include <chrono>

CDlgProgress::CDlgProgress(QWidget *parent) : QDialog(parent), CMessageWnd(this)
{
    m_strTitle = g_SoftTitle;
    setWindowTitle(QStringLiteral("Velk Studio"));
    m_pBar = new QProgressBar(this);
    SetDlgCtrlID(m_pBar, IDC_PROGRESS);
    m_pBar->setRange(0, 100);
    m_pBar->setValue(0);
    m_pBar->setMinimumWidth(300);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_pBar);
    SetMessageHandler(WM_PROGRESS_DONE, [this](WPARAM, LPARAM) {
        OnProgressDone();
        return LRESULT(0);
    });
}

CDlgProgress::~CDlgProgress() = default;

int CDlgProgress::Now()
{
    using namespace std::chrono;
    // Keeping the low 31 bits means the stamp is never negative as an int.
    return int(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count() & 0x7FFFFFFF);
}

int CDlgProgress::DoModal()
{
    OnInitDialog();
    const int result = exec();
    m_Timer.stop();
    // Updates and done messages that arrive after the loop has ended see this flag and do nothing.
    m_bRunning = false;
    (void)result;
    return IDCANCEL;
}

bool CDlgProgress::RunModal()
{
    DoModal();
    return m_bCompleted;
}

void CDlgProgress::OnInitDialog()
{
    m_bRunning = true;
    {
        std::lock_guard lock(m_TitleLock);
        if (!m_strTitle.isEmpty())
            setWindowTitle(m_strTitle);
    }
    m_Timer.start(10, this);
    // Steps that all came before the window opened still end it.
    UpdateBarHere();
}

void CDlgProgress::AddStep(int n)
{
    m_nDone += n;
    m_nLastTime = Now();
    UpdateBar();
}

void CDlgProgress::SetPos(int n)
{
    // Reporting the same position again is no progress, so it does not restart the time-out.
    if (m_nDone.exchange(n) == n)
        return;
    m_nLastTime = Now();
    UpdateBar();
}

void CDlgProgress::SetTimeOut(int ms)
{
    m_nTimeOut = ms;
    // The wait counts from this call, not from an older stamp.
    m_nLastTime = Now();
}

void CDlgProgress::SetCaption(const QString &text)
{
    {
        std::lock_guard lock(m_TitleLock);
        m_strTitle = text;
    }
    if (QThread::currentThread() == thread()) {
        setWindowTitle(text);
        return;
    }
    QMetaObject::invokeMethod(
        this,
        [this] {
            std::lock_guard lock(m_TitleLock);
            // The title is read when the call runs, so with several queued captions the latest one
            // is shown.
            setWindowTitle(m_strTitle);
        },
        Qt::QueuedConnection);
}

void CDlgProgress::UpdateBar()
{
    if (QThread::currentThread() == thread()) {
        UpdateBarHere();
        return;
    }
    QMetaObject::invokeMethod(this, [this] { UpdateBarHere(); }, Qt::QueuedConnection);
}

void CDlgProgress::UpdateBarHere()
{
    const int total = m_nTotal;
    if (!m_bRunning || !m_pBar || total <= 0)
        return;
    const int done = m_nDone;
    // The product is taken in 64 bits because a large count times 100 would overflow an int; 30 of
    // 40 gives 75.
    m_pBar->setValue(int(int64_t(done) * 100 / total));
    // Posted, not called: OnInitDialog can get here before exec has started, and closing at that
    // point would be lost.
    if (done >= total)
        PostMessage(GetSafeHwnd(), WM_PROGRESS_DONE, 0, 0);
}

int CDlgProgress::GetBarPos() const
{
    return m_pBar ? m_pBar->value() : 0;
}

void CDlgProgress::OnCancel()
{
    // The flag governs Escape, the close box and the time-out alike, as they all end here.
    if (!m_bCancelAllowed)
        return;
    m_bCompleted = false;
    done(IDCANCEL);
}

void CDlgProgress::OnProgressDone()
{
    if (!m_bRunning)
        return;
    m_bCompleted = true;
    done(IDCANCEL);
}

void CDlgProgress::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_Timer.timerId()) {
        const int timeOut = m_nTimeOut;
        // Taken modulo 2^31 like the stamps, so that the wait still ends
        // when the clock's low 31 bits wrap in between.
        const int elapsed = int((unsigned(Now()) - unsigned(m_nLastTime)) & 0x7FFFFFFFu);
        // A time-out of 0 turns the check off. A stamp of 0x7FFFFFF0 and a clock of 0x10 give 32
        // ms.
        if (timeOut > 0 && elapsed > timeOut)
            OnCancel();
    }
    QDialog::timerEvent(event);
}
