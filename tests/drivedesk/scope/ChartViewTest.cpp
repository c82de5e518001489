// The chart view and its frame offscreen: geometry, cursors by mouse and
// keys, box zoom and its undo, the time-axis dialog, the command states,
// the time labels as the screen shows them, replay steps redrawn, save as
// CSV through the real file dialog, pixels of a rendered chart, a page
// printed to a PDF file, and a live
// capture from a simulated drive shown by the redraw timer until the watch
// stops the silent run (127.0.0.166, ports 7096-7097).
#include "ScopeTestSupport.h"
#include "ScopeViewTestSupport.h"

#include "CDlgTimeAxis.h"
#include "CFormViewFrameOsci.h"
#include "CFormviewOsciView.h"
#include "CTrendPainterSurface.h"

#include "CMessageBoxCatcher.h"
#include "DialogControls.h"
#include "LanguageText.h"
#include "TextFormat.h"

#include "drivesim.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

using namespace stest;

namespace {

// Sends the event straight to the widget and returns once it has been handled, so a test can check
// the result on its next line. The position is in the widget's own coordinates. As in real Qt
// input, `button` is the one that changed, and `buttons` are those held after the change: a move
// carries NoButton plus the held one, a release carries the released one and an empty set.
void Mouse(QWidget *w, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(at), w->mapToGlobal(QPointF(at)), button, buttons, Qt::NoModifier);
    QApplication::sendEvent(w, &event);
}

// A whole left-button gesture with a single move straight to the target; nothing in between is
// visited. With `from` equal to `to` it becomes a click that still includes a move.
void Drag(QWidget *w, QPoint from, QPoint to)
{
    Mouse(w, QEvent::MouseButtonPress, from, Qt::LeftButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseMove, to, Qt::NoButton, Qt::LeftButton);
    Mouse(w, QEvent::MouseButtonRelease, to, Qt::LeftButton, Qt::NoButton);
}

// A COLORREF keeps red in its low byte while a QRgb keeps it in bits 16 to 23, so the raw numbers
// can't be compared: 0x0000FF is red here and becomes qRgb(255, 0, 0). Going through the painter's
// own conversion gives the value the chart draws with.
QRgb Rgb(COLORREF c)
{
    return CTrendPainterSurface::Colour(c).rgb();
}

// The channels and the project are globals shared by the tests, so each test starts and ends with
// a reset. The views are locals of the test bodies and are gone before TearDown runs, while
// `project` and `frame` are members and outlive it.
class ScopeChart : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mtest::SetUpModelEnvironment(); }
    void SetUp() override { ResetScope(); }
    void TearDown() override
    {
        // The project is closed while the temporary folder of `project` still exists, since
        // members are destroyed after TearDown.
        g_ProjectManage.CloseProject();
        ResetScope();
    }
    // A visible word channel of band 0..1000 holding `value` at 0..last.
    static void Flat(int k, int last, int32_t value, COLORREF colour)
    {
        tagOsciChannel &c = g_OsciChannel[k];
        c.bInUse = 1;
        c.bVisible = 1;
        c.nLinkKind = 1;
        c.nSignalType = 0;
        c.nScale = 1;
        c.nRangeMin = 0;
        c.nRangeMax = 1000;
        c.clrColor = colour;
        c.nListRow = k;
        for (int i = 0; i <= last; ++i)
            c.pSamples[i].store(value, std::memory_order_relaxed);
        // The count is raised but not lowered, so channels may be filled again or in another
        // order.
        g_OsciChannelCount = std::max<int>(g_OsciChannelCount, k + 1);
    }
    // Places the window by hand, as if `fill` samples had been taken and the plot showed the
    // `span` of them that end at index `newest`. The three belong together and are set under the
    // trend's lock, so no other holder of it meets a half-changed set.
    static void Counters(CTrend &t, int fill, int span, int newest)
    {
        std::lock_guard<std::recursive_mutex> lock(t.m_Lock);
        t.m_nFillCount = fill;
        t.m_nSpan = span;
        t.m_nNewest = newest;
    }
    // The size fixes the pixel positions used throughout the tests. A failed ASSERT here leaves
    // this helper, not the test that called it.
    void Show(CFormviewOsciView &view)
    {
        view.resize(1000, 600);
        view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
        // repaint() paints at once instead of queueing, so ChartImage() can be read right after
        // Show.
        view.repaint();
    }

    mtest::CTempProject project;
    CViewFrame frame;
};

TEST_F(ScopeChart, AThousandBySixHundredChartHasItsPlotAndHandles)
{
    CFormviewOsciView view;
    Show(view);
    // The plot is 800 pixels wide and 543 high; the curve rows, cursor fractions and zoom results
    // in the other tests are worked out from these four edges.
    const RECT &p = view.Trend().m_rcPlot;
    EXPECT_EQ(p.left, 100);
    EXPECT_EQ(p.top, 31);
    EXPECT_EQ(p.right, 900);
    EXPECT_EQ(p.bottom, 574);
    EXPECT_EQ(view.m_rcPlotCopy.right, 900);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(view.TimerPeriod(k), 200) << k;
    // 20,000 samples are 10 seconds, at the 2,000 samples per second that the time-axis test shows
    // (30.5 s gives 61,000).
    EXPECT_EQ(view.Trend().m_nSpan, 20000);
}

TEST_F(ScopeChart, ArrowKeysMoveTheGrabbedCursorInsideThePlot)
{
    CFormviewOsciView view;
    Show(view);
    CTrend &t = view.Trend();
    // Cursor A is already selected in a new view, so the arrow keys act on it without a click.
    ASSERT_TRUE(t.m_bCursorASelected);
    ASSERT_EQ(t.m_nCursorA, 0);
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(t.m_nCursorA, 0) << "A does not leave the left edge";
    QTest::keyClick(&view, Qt::Key_Right);
    QTest::keyClick(&view, Qt::Key_Right);
    EXPECT_EQ(t.m_nCursorA, 2);

    // B's handle sits at the right edge.
    Mouse(&view, QEvent::MouseButtonPress, QPoint(900, 25), Qt::LeftButton, Qt::LeftButton);
    Mouse(&view, QEvent::MouseButtonRelease, QPoint(900, 25), Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(t.m_bCursorBSelected);
    QTest::keyClick(&view, Qt::Key_Right);
    // B is counted in pixels from the right edge, A from the left. Right therefore lowers B's
    // count, which is already at its limit of 0, and Left raises it.
    EXPECT_EQ(t.m_nCursorB, 0) << "B does not leave the right edge";
    QTest::keyClick(&view, Qt::Key_Left);
    EXPECT_EQ(t.m_nCursorB, 1);
    // The position is also kept as a fraction of the plot width: 1 pixel of 800.
    EXPECT_FLOAT_EQ(t.m_fCursorB, 1.0f / 800.0f);
}

TEST_F(ScopeChart, DraggingAHandleMovesItsCursor)
{
    CFormviewOsciView view;
    Show(view);
    // The press at y 25 is above the plot, whose top is 31, so it takes hold of the cursor's
    // handle instead of starting a zoom box. From there the pointer may go down into the plot; the
    // horizontal way counts: 300 - 100 = 200.
    Drag(&view, QPoint(100, 25), QPoint(300, 200));
    EXPECT_EQ(view.Trend().m_nCursorA, 200);
    EXPECT_FALSE(view.m_bDraggingCursor);
    // B from the right edge to x 700: 199 pixels from the right.
    Drag(&view, QPoint(900, 25), QPoint(700, 300));
    EXPECT_EQ(view.Trend().m_nCursorB, 199);
    EXPECT_TRUE(view.Trend().m_bCursorBSelected);
}

TEST_F(ScopeChart, ABoxDraggedLeftAndUpIsNormalisedAndTheRightButtonUndoesIt)
{
    CFormviewOsciView view;
    Show(view);
    Flat(0, 99999, 500, 0x0000FF);
    CTrend &t = view.Trend();
    // The window holds samples 80,000 to 99,999, so one plot pixel stands for 25 samples.
    Counters(t, 100000, 20000, 99999);
    t.m_bLive = 1;

    // A release at the press point zooms nothing.
    Drag(&view, QPoint(500, 300), QPoint(500, 300));
    EXPECT_FALSE(t.m_bZoomed);

    // From the lower right to the upper left of the left half.
    Drag(&view, QPoint(500, 573), QPoint(100, 31));
    ASSERT_TRUE(t.m_bZoomed);
    EXPECT_EQ(t.m_nSpan, 10000);
    EXPECT_EQ(t.m_nNewest, 89999);
    EXPECT_EQ(view.TimerPeriod(0), 205) << "a span of 5 s: 5 + 200 ms";

    // The press alone undoes the zoom, no release is needed. Span and newest sample must both
    // return exactly to what they were before the box.
    Mouse(&view, QEvent::MouseButtonPress, QPoint(400, 300), Qt::RightButton, Qt::RightButton);
    EXPECT_FALSE(t.m_bZoomed);
    EXPECT_EQ(t.m_nSpan, 20000);
    EXPECT_EQ(t.m_nNewest, 99999);
}

// Runs the time-axis dialog the view opens, typing text and pressing OK.
void AnswerTimeAxis(const QString &text)
{
    QTimer::singleShot(0, [text] {
        auto *dialog = qobject_cast<CDlgTimeAxis *>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        static_cast<QLineEdit *>(GetDlgItem(dialog, CDlgTimeAxis::IDC_SPAN))->setText(text);
        dialog->OnOK();
    });
}

TEST_F(ScopeChart, TheTimeAxisSetsTheSpanAndTheRedrawPeriod)
{
    CMessageBoxCatcher boxes;
    CFormviewOsciView view;
    Show(view);
    AnswerTimeAxis(QStringLiteral("30.5"));
    view.OnCommand(ID_OSCI_TIME_AXIS);
    EXPECT_EQ(view.Trend().m_nSpan, 61000);
    EXPECT_FLOAT_EQ(view.Trend().m_fSpanSeconds, 30.5f);
    // The period is 200 ms plus the whole seconds of the span: 30.5 s counts as 30 and gives 230.
    EXPECT_EQ(view.TimerPeriod(0), 230);
    EXPECT_EQ(g_bOsciUnsaved, 1);

    // The flag is cleared so that a second setting of it would show. 30.9 still has 30 whole
    // seconds, and then neither the period nor the flag may change.
    g_bOsciUnsaved = 0;
    AnswerTimeAxis(QStringLiteral("30.9"));
    view.OnCommand(ID_OSCI_TIME_AXIS);
    EXPECT_EQ(view.TimerPeriod(0), 230) << "the whole seconds did not change";
    EXPECT_EQ(g_bOsciUnsaved, 0);
    EXPECT_EQ(boxes.Count(), 0u);
}

// What the screen shows of a window: the offscreen platform's backing store.
QImage OnScreen(QWidget &w)
{
    return w.screen()->grabWindow(w.winId()).toImage().convertToFormat(QImage::Format_RGB32);
}

// The five times under the plot and the span title above it, on the screen
// as the chart last drew them, after every change of their texts.
TEST_F(ScopeChart, TheTimeLabelsAndTheSpanTitleReachTheScreenWhenTheyChange)
{
    CMessageBoxCatcher boxes;
    CFormviewOsciView view;
    Flat(0, 99999, 500, 0x0000FF);
    Counters(view.Trend(), 100000, 20000, 60000);
    Show(view);
    CTrend &t = view.Trend();
    // True once the label areas on the screen equal those in the chart's own image. Pending paint
    // events run first, since the chart may have asked for an update that is not painted yet. The
    // rectangles are cut to the image, because QImage::copy fills whatever lies outside it with
    // blank pixels.
    const auto labelsAsDrawn = [&] {
        QCoreApplication::processEvents();
        const QImage screen = OnScreen(view);
        const QImage &chart = view.ChartImage();
        for (const RECT &rc : {t.TimeTitleRect(), t.TimeLabelsRect()}) {
            const QRect r = QRect(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top).intersected(chart.rect());
            if (screen.size() != chart.size() || screen.copy(r) != chart.copy(r))
                return false;
        }
        return true;
    };
    // The texts must differ after the action; otherwise the comparison of screen and chart would
    // pass on labels that had no reason to be redrawn.
    const auto changes = [&](const char *what, const std::function<void()> &act) {
        const QStringList before = t.TimeLabelTexts();
        act();
        EXPECT_NE(t.TimeLabelTexts(), before) << what;
        EXPECT_TRUE(mtest::WaitUntil(labelsAsDrawn, std::chrono::seconds(3))) << what;
    };
    // The starting picture has to match first, so that a later mismatch belongs to the action
    // tried.
    ASSERT_TRUE(mtest::WaitUntil(labelsAsDrawn, std::chrono::seconds(3)));

    // A quarter of 20,000 is 5,000, so the newest sample goes from 60,000 to 55,000 and the times
    // move with it.
    changes("quarter page back", [&] { view.OnCommand(ID_OSCI_QUARTER_BACK); });
    changes("box zoom", [&] {
        Drag(&view, QPoint(300, 100), QPoint(600, 500));
        ASSERT_TRUE(t.m_bZoomed);
    });
    changes("undo zoom",
            [&] { Mouse(&view, QEvent::MouseButtonPress, QPoint(500, 300), Qt::RightButton, Qt::RightButton); });
    changes("time axis", [&] {
        AnswerTimeAxis(QStringLiteral("30.5"));
        view.OnCommand(ID_OSCI_TIME_AXIS);
    });
    // A run (paused or not) shows the time of day at the right edge: the
    // redraw timer brings the labels along with the plot.
    view.m_Capture.m_bRunning = 1;
    // The run exists as flags alone, with no capture started, which leaves the redraw as the one
    // thing under test.
    t.m_bLive = 1;
    changes("a run's redraw", [&] {
        // Lets time pass between the texts taken before and the redraw, as the right edge shows
        // the time of day.
        QTest::qWait(30);
        view.OnTimer(0);
    });
    // The flags are taken back by hand, so the view is not destroyed while it still claims to be
    // running.
    view.m_Capture.m_bRunning = 0;
    t.m_bLive = 0;
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(ScopeChart, TheTimeAxisDialogRefusesWhatIsOutOfRange)
{
    CMessageBoxCatcher boxes;
    const QString notPositive = GetLangText(QStringLiteral("IDS_CDlgTimeAxis_str1"));
    const QString tooLong = FormatText(GetLangText(QStringLiteral("IDS_CDlgTimeAxis_str2")), 600);
    // The accepted range is above 0 up to and including 600 seconds. Text that is not a number
    // gets the same message as zero or a negative one, and an accepted value must raise no
    // message, hence the empty strings.
    const struct {
        const char *text;
        bool accepted;
        QString message;
    } cases[] = {
        {"0", false, notPositive},  {"-3", false, notPositive}, {"abc", false, notPositive},
        {"600", true, QString()},   {"600.01", false, tooLong}, {"0.5", true, QString()},
    };
    for (const auto &c : cases) {
        // Without this an accepted case would still find the message of the case before it.
        boxes.Clear();
        CDlgTimeAxis dialog;
        auto *edit = static_cast<QLineEdit *>(GetDlgItem(&dialog, CDlgTimeAxis::IDC_SPAN));
        edit->setText(QString::fromLatin1(c.text));
        dialog.OnOK();
        EXPECT_EQ(dialog.result() == QDialog::Accepted, c.accepted) << c.text;
        EXPECT_EQ(boxes.LastText(), c.message) << c.text;
        if (c.accepted) {
            EXPECT_FLOAT_EQ(dialog.m_fValue, QString::fromLatin1(c.text).toFloat());
        }
    }

    // A third decimal is typed: cut back with a message.
    boxes.Clear();
    CDlgTimeAxis dialog;
    auto *edit = static_cast<QLineEdit *>(GetDlgItem(&dialog, CDlgTimeAxis::IDC_SPAN));
    // The keys are sent one by one, because QLineEdit reports typed text differently from setText.
    // The first five characters pass; the 5 at the end is the third decimal and causes the single
    // message.
    QTest::keyClicks(edit, QStringLiteral("12.345"));
    EXPECT_EQ(edit->text(), QStringLiteral("12.34"));
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.LastText(), GetLangText(QStringLiteral("IDS_CDlgTimeAxis_str3")));
}

TEST_F(ScopeChart, CommandStatesFollowTheRunAndTheRecords)
{
    CFormviewOsciView view;
    COsciCapture &c = view.m_Capture;
    // Records count from 1, so record 1 of 3 has no previous one and record 3 has no next one.
    c.m_nRecord = 1;
    c.m_nRecordCount = 3;
    EXPECT_FALSE(view.IsCommandEnabled(ID_OSCI_PREVIOUS));
    EXPECT_TRUE(view.IsCommandEnabled(ID_OSCI_NEXT));
    c.m_nRecord = 3;
    EXPECT_TRUE(view.IsCommandEnabled(ID_OSCI_PREVIOUS));
    EXPECT_FALSE(view.IsCommandEnabled(ID_OSCI_NEXT));
    EXPECT_FALSE(view.IsCommandEnabled(ID_OSCI_RUN)) << "no channels";
    EXPECT_FALSE(view.IsCommandEnabled(ID_OSCI_STOP));
    EXPECT_TRUE(view.IsCommandEnabled(ID_OSCI_PRINT));
    EXPECT_TRUE(view.IsCommandChecked(ID_OSCI_BOX_ZOOM));

    // The window ends at 50,000 of 100,000 samples, which leaves room on both sides. The quarter
    // step is 5,000: 50,000 becomes 45,000.
    Counters(view.Trend(), 100000, 20000, 50000);
    EXPECT_TRUE(view.IsCommandEnabled(ID_OSCI_QUARTER_BACK));
    EXPECT_TRUE(view.IsCommandEnabled(ID_OSCI_QUARTER_FORWARD));
    view.OnCommand(ID_OSCI_QUARTER_BACK);
    EXPECT_EQ(view.Trend().m_nNewest, 45000);
    // 98,000 + 5,000 would be 103,000, past the last index of 99,999, so the step is shortened.
    Counters(view.Trend(), 100000, 20000, 98000);
    view.OnCommand(ID_OSCI_QUARTER_FORWARD);
    EXPECT_EQ(view.Trend().m_nNewest, 99999) << "less than a quarter left: to the last sample";
}

TEST_F(ScopeChart, QuarterPageForwardOnAFullRingStopsAtItsLastSample)
{
    CFormviewOsciView view;
    Flat(0, OSCI_RING_LENGTH - 1, 500, 0x0000FF); // red
    // The row after the ring: what an index one past its end would read.
    g_OsciChannel[1].pSamples[0].store(900, std::memory_order_relaxed);
    // Fewer than 1,000 samples lie ahead while the step is 5,000, so an unlimited step would leave
    // the ring. With a full ring the last valid index is the length minus one, not the length.
    Counters(view.Trend(), OSCI_RING_LENGTH, 20000, OSCI_RING_LENGTH - 1000);
    Show(view);
    ASSERT_TRUE(view.IsCommandEnabled(ID_OSCI_QUARTER_FORWARD));
    view.OnCommand(ID_OSCI_QUARTER_FORWARD);
    EXPECT_EQ(view.Trend().m_nNewest, OSCI_RING_LENGTH - 1);
    // Reading one sample too far would give the 900 stored in the next channel's row.
    EXPECT_EQ(view.Trend().GetNewestValueText(0), QStringLiteral("500")) << "the channel's own newest sample";
    EXPECT_FALSE(view.IsCommandEnabled(ID_OSCI_QUARTER_FORWARD)) << "nothing lies beyond";
    view.OnCommand(ID_OSCI_QUARTER_FORWARD);
    EXPECT_EQ(view.Trend().m_nNewest, OSCI_RING_LENGTH - 1);

    // The curve's end at the right edge stays at 500; nothing goes up to 900.
    view.repaint();
    const QImage &img = view.ChartImage();
    // Rows 303 and 86: 500 * 543 / 1000 is 271 and 900 * 543 / 1000 is 488, both cut to integers.
    const int y500 = 574 - 500 * 543 / 1000, y900 = 574 - 900 * 543 / 1000;
    // The reference is taken from column 900 itself, ten rows above the 900 level, because cursor
    // B stands at the right edge and the column need not have the plot's background colour. Rows
    // 84 to 300 must then match it; the last two before the curve are left out.
    const QRgb above = img.pixel(900, y900 - 10);
    for (int y = y900 - 2; y < y500 - 2; ++y)
        ASSERT_EQ(img.pixel(900, y), above) << "the right edge column at y " << y;
}

// Two records of one channel in a trend file: flat at 200, then at 800.
// Stepping back shows record 1 without anything else forcing a redraw.
TEST_F(ScopeChart, SteppingThroughRecordsRedrawsTheChart)
{
    CMessageBoxCatcher boxes;
    CFormviewOsciView view;
    CTrend &t = view.Trend();
    const QString file = QString::fromStdString(project.Path()) + QStringLiteral("/Records.osc");
    Flat(0, 9999, 200, 0x0000FF);
    // A signal the model's table carries, so the file's channel is read back.
    SetFieldText(g_OsciChannel[0].szModel, QStringLiteral("KQ900"));
    g_OsciChannel[0].nSignalId = 0x3003; // output voltage
    Counters(t, 10000, 20000, 9999);
    // Set by hand, as no capture or file has filled in the trend's channel count before the first
    // write.
    t.m_nChannels = g_OsciChannelCount;
    ASSERT_EQ(t.WriteTrendFile(0, file, 1, 9999, 0), 0);
    // The same buffer is reused: record 1 is already in the file, so memory now holds record 2,
    // the one the view starts on.
    Flat(0, 9999, 800, 0x0000FF);
    ASSERT_EQ(t.WriteTrendFile(0, file, 2, 9999, 0), 0);
    view.m_strRecordFile = file;
    view.m_Capture.m_nRecordCount = 2;
    view.m_Capture.m_nRecord = 2;
    Show(view);

    const int H = 574 - 31;
    // True if the curve's colour is found at the level of `value` in every seventh column from 520
    // to 877. For 200 that is row 466, for 800 row 140. The window is twice as long as the data,
    // so the left half stays empty and is not looked at.
    const auto curveAt = [&](int value) {
        const QImage &img = view.ChartImage();
        const int y = 574 - value * H / 1000;
        for (int x = 520; x < 880; x += 7) // 10,000 samples fill the right half
            if (img.pixel(x, y) != Rgb(0x0000FF))
                return false;
        return true;
    };
    ASSERT_TRUE(curveAt(800));
    view.OnCommand(ID_OSCI_PREVIOUS);
    ASSERT_EQ(boxes.Count(), 0u) << boxes.LastText().toStdString();
    ASSERT_EQ(view.m_Capture.m_nRecord, 1);
    // Checks the loaded samples apart from the picture, so a failure tells a record not read from
    // a chart not redrawn.
    EXPECT_EQ(OsciSampleAt(0, 5000), 200);
    // Events are processed but nothing asks for a repaint here; the step itself has to do so. The
    // old curve must be gone as well, or a drawing laid over the previous one would pass.
    EXPECT_TRUE(mtest::WaitUntil([&] {
        QCoreApplication::processEvents();
        return curveAt(200) && !curveAt(800);
    }, std::chrono::seconds(5))) << "record 1 is drawn";
    view.OnCommand(ID_OSCI_NEXT);
    ASSERT_EQ(view.m_Capture.m_nRecord, 2);
    EXPECT_TRUE(mtest::WaitUntil([&] {
        QCoreApplication::processEvents();
        return curveAt(800) && !curveAt(200);
    }, std::chrono::seconds(5))) << "record 2 is drawn";
}

// Save as through the real file dialog: the user picks "CSV files" and types
// a name without an extension.
TEST_F(ScopeChart, SaveAsWithTheCsvFilterWritesACsvFileNamedSo)
{
    CMessageBoxCatcher boxes;
    CFormviewOsciView view;
    Flat(0, 9999, 500, 0x0000FF);
    Counters(view.Trend(), 10000, 20000, 9999);
    const QString folder = QString::fromStdString(project.Path());
    g_OsciHistoryFolder = folder;
    bool answered = false;
    // OnSaveWave doesn't return while its dialog is open, so the answers come from a timer that
    // the dialog's event loop keeps running. Ticks before the dialog appears do nothing.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (!dialog || answered)
            return;
        // Set before the dialog is worked on, so later ticks leave it alone.
        answered = true;
        // These are the object names inside Qt's own file dialog; a native dialog of the platform
        // has no such children.
        auto *types = dialog->findChild<QComboBox *>(QStringLiteral("fileTypeCombo"));
        auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
        ASSERT_NE(types, nullptr);
        ASSERT_NE(name, nullptr);
        ASSERT_EQ(types->currentText(), QStringLiteral("Trend files (*.osc)"));
        // As the user does: the keyboard on the file-type box.
        types->setFocus();
        // A key press makes the combo box emit its activated signal, which the file dialog acts
        // on. Setting the index from code would change the text without that signal.
        QTest::keyClick(types, Qt::Key_Down);
        ASSERT_EQ(types->currentText(), QStringLiteral("CSV files (*.csv)"));
        name->setText(QStringLiteral("export"));
        QTest::keyClick(name, Qt::Key_Return);
        // If the dialog did not accept the name it is dismissed, so that OnSaveWave returns and
        // the checks below can report the failure.
        if (dialog->isVisible())
            dialog->reject();
    });
    poll.start(20);
    view.OnSaveWave();
    poll.stop();
    ASSERT_TRUE(answered);
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/export.osc")));
    QFile csv(folder + QStringLiteral("/export.csv"));
    ASSERT_TRUE(csv.open(QIODevice::ReadOnly)) << "the chosen filter gives the name its extension";
    const QByteArray bytes = csv.readAll();
    // The file starts with the UTF-8 byte order mark.
    EXPECT_TRUE(bytes.startsWith("\xEF\xBB\xBF")) << "a CSV file, not a trend file";
    EXPECT_FALSE(bytes.contains("VELKTRENDFILE"));
    EXPECT_EQ(boxes.Count(), 0u) << boxes.LastText().toStdString();
}

TEST_F(ScopeChart, TheFrameSplitsSixToOneAndStaysOpen)
{
    CFormViewFrameOsci frameWindow;
    EXPECT_EQ(g_pFormViewFrameOsci, &frameWindow);
    ASSERT_NE(frameWindow.View(), nullptr);
    EXPECT_EQ(g_pFormviewOsciView, frameWindow.View());
    // 1/7 of 1,400 pixels holds the list's three rows (a smaller frame
    // gives the list those rows first).
    frameWindow.resize(800, 1400);
    frameWindow.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&frameWindow));
    // Confirms that the platform granted the size asked for; the split below is worked out from
    // it.
    ASSERT_EQ(frameWindow.height(), 1400);
    // Six sevenths of 1,400 is 1,200, which leaves 200 for the list.
    EXPECT_EQ(frameWindow.Splitter()->sizes().at(0), 1200);
    // close() returns false when the widget refuses the close event; it then also stays visible.
    EXPECT_FALSE(frameWindow.close());
    EXPECT_TRUE(frameWindow.isVisible());
}

TEST_F(ScopeChart, ARenderedChartShowsCurveGridAndCursors)
{
    CFormviewOsciView view;
    Flat(0, 99999, 500, 0x0000FF); // red
    Counters(view.Trend(), 100000, 20000, 99999);
    Show(view);
    const QImage &img = view.ChartImage();
    ASSERT_EQ(img.size(), QSize(1000, 600));
    // 574 - 271 = 303. Column 450 lies between grid lines and column 500 is the middle of 100 to
    // 900, so the same row 283 shows background in one and grid in the other.
    const int y = 574 - 500 * 543 / 1000;
    EXPECT_EQ(img.pixel(450, y), Rgb(0x0000FF)) << "the curve";
    EXPECT_EQ(img.pixel(450, y - 20), Rgb(g_clrOsciBack)) << "above it the plot";
    EXPECT_EQ(img.pixel(500, y - 20), Rgb(g_clrOsciGrid)) << "the middle grid column";
    EXPECT_EQ(img.pixel(20, 300), Rgb(g_clrOsciFrame)) << "beside the plot the frame";
    // Cursor A at the left edge: yellow NOT-XOR white is yellow.
    EXPECT_EQ(img.pixel(100, 300), qRgb(255, 255, 0));
    // The frame's bottom line in the ruler colour.
    EXPECT_EQ(img.pixel(500, 577), Rgb(g_clrOsciCursor));
}

TEST_F(ScopeChart, APrintedPageHoldsTheChartAndTheLegend)
{
    CFormviewOsciView view;
    Flat(0, 99999, 500, 0x0000FF);
    Counters(view.Trend(), 100000, 20000, 99999);
    Show(view);

    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("chart.pdf"));
    ASSERT_TRUE(view.PrintToPdf(pdf));
    QFile file(pdf);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_TRUE(bytes.startsWith("%PDF-"));
    // The page size is read from the PDF text as four numbers in brackets: left, bottom, right and
    // top. With the origin at 0 the third is the width and the fourth the height.
    const qsizetype box = bytes.indexOf("/MediaBox");
    ASSERT_GE(box, 0);
    const QByteArray after = bytes.mid(box);
    const qsizetype open = after.indexOf('['), close = after.indexOf(']');
    const QList<QByteArray> numbers = after.mid(open + 1, close - open - 1).simplified().split(' ');
    ASSERT_EQ(numbers.size(), 4);
    EXPECT_GT(numbers[2].toDouble(), numbers[3].toDouble()) << "landscape";
    EXPECT_TRUE(bytes.contains("/Image")) << "the chart goes as an image";
    EXPECT_EQ(view.Trend().m_bDrawn, 0);
    // Printing lays the chart out for the page, so the plot rectangle has to be put back to the
    // screen's 900 afterwards.
    EXPECT_EQ(view.Trend().m_rcPlot.right, 900) << "the screen's plot is back";

    // The same page on an image: the chart above, the legend's rows under it.
    QImage page(1123, 794, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    const RECT rc{0, 0, 1123, 794};
    view.DrawPage(painter, rc, false);
    painter.end();
    const int lh = CTrendPainterSurface::FontLineHeight(view.font());
    // The legend is placed from the bottom up: three line heights and 10 pixels for one channel.
    // With a line height of 16 it would start at 794 - 48 - 10 = 736.
    const int legend = CFormviewOsciView::LegendTop(rc, 1, lh);
    EXPECT_EQ(legend, 794 - 3 * lh - 10);
    bool curve = false, legendInk = false;
    // The same red is looked for above and below the legend's top, since the curve and the
    // channel's legend entry share the colour. The ten rows after the top are skipped so that the
    // two areas stay apart.
    for (int x = 0; x < 1090; ++x) {
        for (int yy = 0; yy < legend; ++yy)
            curve = curve || page.pixel(x, yy) == qRgb(255, 0, 0);
        for (int yy = legend + 10; yy < 794; ++yy)
            legendInk = legendInk || page.pixel(x, yy) == qRgb(255, 0, 0);
    }
    EXPECT_TRUE(curve) << "the curve in the chart";
    EXPECT_TRUE(legendInk) << "the channel's colour in the legend";
    EXPECT_EQ(page.pixel(1100, 300), qRgb(255, 255, 255)) << "right of 1090 nothing";
}

TEST_F(ScopeChart, ALiveCaptureIsRedrawnUntilTheWatchStopsItsSilentDrive)
{
    CMessageBoxCatcher boxes;
    drivesim::UdpServer server("127.0.0.166", 7096, 7097);
    drivesim::OscilloDrive osc(server, "KQ900");
    ASSERT_TRUE(drivesim::LoadDriveModel("KQ900", server.Drive().Registers()));
    ASSERT_TRUE(server.Start());
    osc.SetRate(100);
    // The silence is arranged before the run starts: 200 packets give the redraw something to
    // show, then the drive stops sending.
    osc.Inject({drivesim::OscilloInjection::Silence, 200});
    const tagConverterInfo record = UdpDrive("L", "KQ900", "127.0.0.166", 7096);
    ASSERT_TRUE(g_ProjectManage.CreateProject(QString::fromStdString(project.Path()), QStringLiteral("Live"), &record));
    CMachine *drive = g_ProjectManage.GetMachineAt(0);
    // The link has to be up before the oscilloscope is started on the drive.
    ASSERT_TRUE(mtest::WaitUntil([&] { return drive->m_nLinkState == 0; }));

    CFormviewOsciView view;
    Show(view);
    AddChannel(0, 0, 0);
    g_OsciChannel[0].clrColor = 0x00FF00;
    g_OsciChannel[0].nRangeMin = 0;
    // The band takes in every unsigned 16-bit value, so such a sample cannot fall outside the
    // plot.
    g_OsciChannel[0].nRangeMax = 65535;
    EXPECT_TRUE(view.IsCommandEnabled(ID_OSCI_RUN));
    view.StartOscilloscope();
    ASSERT_TRUE(mtest::WaitUntil([&] { return view.IsRunning(); }));
    // Printing is refused during a run and allowed again once it has ended, as the last check
    // confirms.
    EXPECT_FALSE(view.IsCommandEnabled(ID_OSCI_PRINT));
    // The redraw timer shows the samples as they come.
    const auto curveShown = [&] {
        const QImage &img = view.ChartImage();
        for (int x = 101; x < 900; x += 3)
            for (int y = 31; y < 574; ++y)
                if (img.pixel(x, y) == qRgb(0, 255, 0))
                    return true;
        return false;
    };
    ASSERT_TRUE(mtest::WaitUntil(curveShown));
    // The drive falls silent after 200 packets: the watch ends the run.
    ASSERT_TRUE(mtest::WaitUntil([&] { return !view.IsRunning(); }, std::chrono::seconds(30)));
    EXPECT_EQ(boxes.LastText(), GetLangText(QStringLiteral("IDS_CFormviewOsciView_str32")));
    EXPECT_TRUE(view.IsCommandEnabled(ID_OSCI_PRINT));
}

} // namespace
