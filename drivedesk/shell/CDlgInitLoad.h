// Dialog 442: the splash while the per-model tables load, with a progress bar.
// The loader's thread only adds steps, moves the bar (a queued call) and asks
// for the close (a posted WM_PROGRESS_DONE).
#pragma once

#include "CLoadSplash.h"
#include "WinMessage.h"

#include <QDialog>
#include <QPixmap>

#include <atomic>

class QEventLoop;
class QProgressBar;

class CDlgInitLoad : public QDialog, public CLoadSplash, public CMessageWnd {
    Q_OBJECT
public:
    enum { IDD = 442, IDC_PROGRESS = 1115 };

    // appPath: the program folder (ending with a separator), where the
    // optional "splash.bmp" lies.
    explicit CDlgInitLoad(const QString &appPath, QWidget *parent = nullptr);

    void RunModal() override;
    void RequestClose() override;

    QProgressBar *GetProgress() const { return m_pProgress; }
    bool HasBitmap() const { return !m_Bitmap.isNull(); }
    int GetProgressPos() const;

protected:
    void SetProgressPos(int percent) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void OnInitDialog();
    LRESULT OnLoadDone(WPARAM wParam, LPARAM lParam);

    QPixmap m_Bitmap;
    QProgressBar *m_pProgress = nullptr;
    std::atomic<bool> m_bCloseRequested{false};
    QEventLoop *m_pLoop = nullptr;
};
