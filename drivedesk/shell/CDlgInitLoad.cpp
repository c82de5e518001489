#include "CDlgInitLoad.h"

#include "DialogControls.h"
#include "LanguageText.h"
#include "NumberText.h"
#include "PrivateProfile.h"
#include "Settings.h"

#include <QGuiApplication>
#include <QMetaObject>
#include <QPainter>
#include <QProgressBar>
#include <QScreen>
#include <QEventLoop>

namespace {

int SplashSetting(const char *key, const char *defaultText)
{
    return DecimalToInt(GetPrivateProfileString(kSettingSection, QString::fromLatin1(key),
                                                QString::fromLatin1(defaultText), g_SettingIniPath));
}

} // namespace

CDlgInitLoad::CDlgInitLoad(const QString &appPath, QWidget *parent)
    : QDialog(parent, Qt::SplashScreen | Qt::FramelessWindowHint), CMessageWnd(this)
{
    m_Bitmap.load(appPath + QStringLiteral("splash.bmp"));
    m_pProgress = new QProgressBar(this);
    SetDlgCtrlID(m_pProgress, IDC_PROGRESS);
    m_pProgress->setRange(0, 100);
    m_pProgress->setValue(0);
    m_pProgress->setTextVisible(false);
    SetMessageHandler(WM_PROGRESS_DONE, [this](WPARAM w, LPARAM l) { return OnLoadDone(w, l); });
    OnInitDialog();
}

void CDlgInitLoad::OnInitDialog()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QPoint centre = screen ? screen->geometry().center() : QPoint(400, 300);
    if (!m_Bitmap.isNull()) {
        setFixedSize(m_Bitmap.size());
        move(centre.x() - m_Bitmap.width() / 2, centre.y() - m_Bitmap.height() / 2);
    } else {
        setFixedSize(580, 395);
        move(centre.x() - 290, centre.y() - 197);
    }
    if (SplashSetting("SPLASH-PROGRESS-SHOW", "1") != 0) {
        m_pProgress->setGeometry(SplashSetting("SPLASH-PROGRESS-X", "90"), SplashSetting("SPLASH-PROGRESS-Y", "300"),
                                 SplashSetting("SPLASH-PROGRESS-WIDTH", "400"), 18);
        m_pProgress->show();
    } else {
        m_pProgress->hide();
    }
    setWindowTitle(g_SoftTitle);
}

int CDlgInitLoad::GetProgressPos() const
{
    return m_pProgress->value();
}

void CDlgInitLoad::SetProgressPos(int percent)
{
    // From the loader's thread: the bar moves on the user-interface thread; a
    // call still queued when the splash goes is dropped with it.
    QMetaObject::invokeMethod(m_pProgress, "setValue", Qt::QueuedConnection, Q_ARG(int, percent));
}

void CDlgInitLoad::RunModal()
{
    // The close may come at any moment, even while the window is being shown;
    // the flag is only set and read on this thread, so it is looked at once
    // more right before the loop starts.
    if (m_bCloseRequested)
        return;
    setWindowModality(Qt::ApplicationModal);
    show();
    QEventLoop loop;
    m_pLoop = &loop;
    if (!m_bCloseRequested)
        loop.exec(QEventLoop::DialogExec);
    m_pLoop = nullptr;
    hide();
}

void CDlgInitLoad::RequestClose()
{
    m_bCloseRequested = true;
    PostMessage(GetSafeHwnd(), WM_PROGRESS_DONE, 0, 0);
}

LRESULT CDlgInitLoad::OnLoadDone(WPARAM, LPARAM)
{
    m_bCloseRequested = true;
    if (m_pLoop)
        m_pLoop->quit();
    return 0;
}

void CDlgInitLoad::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    if (!m_Bitmap.isNull())
        p.fillRect(rect(), QBrush(m_Bitmap));
    else
        p.fillRect(rect(), QColor(220, 235, 255));
}
