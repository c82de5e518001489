// The three history views offscreen over drives that no link reaches, with
// the clock set by the test and day files seeded through the data store:
// the day buttons and combos, the date check and its messages, the rows of
// fault, state and alarm-handling days, the state history's pages and
// sliding window, and the run-control panel's alarm line.
#include "CFormViewHistoryAlarm.h"
#include "CFormViewHistoryStatus.h"
#include "CFormviewAlarmHandle.h"
#include "CViewControl.h"
#include "MonitorTestDrives.h"
#include "MonitorTreeCells.h"
#include "RunPanelLayout.h"

#include "DialogControls.h"
#include "MessageBox.h"
#include "TextFormat.h"
#include "projstore/LocalDate.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

// The date that both the data store and the views take as today. It is at file scope because the
// date hook is a plain function pointer and can carry no fixture.
tagLocalDate g_TestDate{2014, 6, 23};

// Reads the date at each call, so SetToday works at any point of a test without installing the
// hook again.
tagLocalDate TestDate()
{
    return g_TestDate;
}

// Fixes the clock and collects message boxes. Tests seed day files by moving the clock: a record
// goes into the file of whatever day it shows at that moment. They then call the view's handlers
// directly, as a click or a choice would.
class HistoryViewsTest : public CMonitorTablesTest {
protected:
    void SetUp() override
    {
        CMonitorTablesTest::SetUp();
        SetToday(2014, 6, 23);
        SetLocalDateHook(&TestDate);
        // Answers each message box at once with OK, so no modal box stops the test, and keeps its
        // text for the checks.
        SetMessageBoxHook([this](const QString &text, const QString &, UINT) {
            m_Messages << text;
            return IDOK;
        });
    }
    // The message hook holds a pointer to this fixture, so it has to be removed before the fixture
    // goes away. Both hooks are gone before the base class tears down its drives.
    void TearDown() override
    {
        SetMessageBoxHook({});
        SetLocalDateHook(nullptr);
        CMonitorTablesTest::TearDown();
    }

    // Affects records added and dates checked from now on. A view already open keeps its shown day
    // until a handler runs.
    static void SetToday(int y, int m, int d) { g_TestDate = {y, m, d}; }

    // Value 0 is the time of day in milliseconds, value 1 the fault code or first fault word, and
    // the drive's record follows from value 2.
    static tagValueInfo Fault(int ms, int code, std::vector<int32_t> recordValues = {})
    {
        tagValueInfo r;
        // nValueCount doubles as the write position below, so it has to be 0 before the first
        // value is stored. A string count of 0 marks a record without a text of its own.
        r.nStringCount = 0;
        r.nValueCount = 0;
        r.nValue[r.nValueCount++] = ms;
        r.nValue[r.nValueCount++] = code;
        for (int32_t v : recordValues)
            r.nValue[r.nValueCount++] = v;
        return r;
    }
    // Takes the whole record, time included, for layouts that Fault does not fit.
    static tagValueInfo Values(std::vector<int32_t> values)
    {
        tagValueInfo r;
        r.nStringCount = 0;
        r.nValueCount = int(values.size());
        for (size_t k = 0; k < values.size(); ++k)
            r.nValue[k] = values[k];
        return r;
    }
    // A state record of a KQ900 drive: its first two logged rows (run state
    // and output frequency) in value 1.
    static tagValueInfo State(int ms, uint16_t runState, uint16_t frequency)
    {
        // State(61000, 3, 5000) packs 0x00031388 into value 1. The run state is widened to
        // unsigned first, so that shifting a word of 0x8000 or more does not reach a sign bit.
        // Seven logged rows take values 1 to 4, and the zeros fill the remaining ones.
        return Values({ms, int32_t(uint32_t(runState) << 16 | frequency), 0, 0, 0});
    }

    // Picks a day as a user would. yearIndex 0 is last year and 1 this year; month and day are
    // given from 1 and turned into list positions.
    static void ShowDay(CHistoryDayView &view, int yearIndex, int month, int day)
    {
        view.Combo(CHistoryDayView::IDC_YEAR)->setCurrentIndex(yearIndex);
        view.Combo(CHistoryDayView::IDC_MONTH)->setCurrentIndex(month - 1);
        // Refills the day list to the length of the month, so it has to run before a day is
        // selected: day 31 has no entry while a shorter month is listed.
        view.OnMonthChanged();
        view.Combo(CHistoryDayView::IDC_DAY)->setCurrentIndex(day - 1);
        // Only this step checks the date and loads rows; the choices before it leave the shown day
        // alone.
        view.OnSpecifiedDay();
    }
    // The day whose rows are in the list, which may differ from the day chosen in the combos.
    static QString Shown(const CHistoryDayView &view)
    {
        return QString::asprintf("%04d-%02d-%02d", view.m_ShownDate.nYear, view.m_ShownDate.nMonth,
                                 view.m_ShownDate.nDay);
    }
    // Joins the three combo texts, so that one comparison covers the whole date.
    static QString ComboDate(const CHistoryDayView &view)
    {
        return view.Combo(CHistoryDayView::IDC_YEAR)->currentText() + "|" +
               view.Combo(CHistoryDayView::IDC_MONTH)->currentText() + "|" +
               view.Combo(CHistoryDayView::IDC_DAY)->currentText();
    }
    static QString ComboText(int year, int month, int day)
    {
        // A number below 10 is padded with two spaces, passed as the argument before the number:
        // for 6 June both month and day are padded, for 23 June only the month.
        auto pad = [](int n) { return n < 10 ? QStringLiteral("  ") : QString(); };
        return FormatText(Lang("IDS_CFormviewAlarmHandle_str2"), year) + "|" +
               FormatText(Lang("IDS_CFormviewAlarmHandle_str3"), pad(month), month) + "|" +
               FormatText(Lang("IDS_CFormviewAlarmHandle_str4"), pad(day), day);
    }

    // Texts of the message boxes in the order shown. Tests clear it before a step whose messages
    // they compare exactly.
    QStringList m_Messages;
};

// ---- day navigation ---------------------------------------------------------------------

TEST_F(HistoryViewsTest, TodayYesterdayAndAYearAgoPlusADayAreShownAndOlderOrLaterDaysRefused)
{
    // Seeds three days by moving the clock: one fault on the oldest day allowed, one yesterday and
    // two today. The clock has to end on 2014-06-23, because the view opens on the day it shows
    // then.
    SetToday(2013, 6, 24);
    CMachine *m = drives.Add("KQ900", "Mill");
    CConverterFile *folder = drives.Folder(m);
    folder->AddFault(Fault(3600000, 12));
    SetToday(2014, 6, 22);
    folder->AddFault(Fault(7200000, 3));
    SetToday(2014, 6, 23);
    folder->AddFault(Fault(10800000, 5));
    folder->AddFault(Fault(10860000, 12));

    CFormViewHistoryAlarm view;
    view.RebuildForDrive(m);
    // Only time and fault text are compared; the code columns have their own test. 10800000 ms is
    // 03:00:00, and the rows are in the order stored.
    EXPECT_EQ(Rows(view.m_Tree, 2), (std::vector<QStringList>{{"2014-06-23 03:00:00", m->GetAlarmText(5)},
                                                              {"2014-06-23 03:01:00", m->GetAlarmText(12)}}));
    EXPECT_EQ(ComboDate(view), ComboText(2014, 6, 23));

    // Stepping past today is refused with a message, and the shown day and its two rows stay.
    view.OnNextDay();
    EXPECT_EQ(m_Messages, QStringList{Lang("IDS_CFormviewAlarmHandle_str6")});
    EXPECT_EQ(Shown(view), "2014-06-23");
    EXPECT_EQ(view.m_Tree.GetCount(), 2u);

    view.OnPreviousDay();
    EXPECT_EQ(Shown(view), "2014-06-22");
    EXPECT_EQ(ComboDate(view), ComboText(2014, 6, 22));
    EXPECT_EQ(Rows(view.m_Tree, 2), (std::vector<QStringList>{{"2014-06-22 02:00:00", m->GetAlarmText(3)}}));

    // Year index 0 is 2013, which makes this the oldest day inside the window: one day later than
    // the same date a year ago.
    ShowDay(view, 0, 6, 24);
    EXPECT_EQ(Shown(view), "2013-06-24");
    EXPECT_EQ(Rows(view.m_Tree, 2), (std::vector<QStringList>{{"2013-06-24 01:00:00", m->GetAlarmText(12)}}));

    // The same date a year ago is refused; the combos go back to the shown day.
    m_Messages.clear();
    ShowDay(view, 0, 6, 23);
    EXPECT_EQ(m_Messages, QStringList{Lang("IDS_CFormviewAlarmHandle_str10")});
    EXPECT_EQ(Shown(view), "2013-06-24");
    EXPECT_EQ(ComboDate(view), ComboText(2013, 6, 24));
    EXPECT_EQ(view.m_Tree.GetCount(), 1u);

    // So is a later day chosen in the combos.
    m_Messages.clear();
    ShowDay(view, 1, 7, 1);
    EXPECT_EQ(m_Messages, QStringList{Lang("IDS_CFormviewAlarmHandle_str6")});
    // The refused choice of 2014-07-01 is undone, so the combos agree with the rows again. A later
    // step then starts from 2013-06-24.
    EXPECT_EQ(ComboDate(view), ComboText(2013, 6, 24));

    // Returns from any shown day in one call, and reads the day's file again.
    view.OnToday();
    EXPECT_EQ(Shown(view), "2014-06-23");
    EXPECT_EQ(view.m_Tree.GetCount(), 2u);
}

TEST_F(HistoryViewsTest, StepsAcrossTheNewYearMoveTheYearCombo)
{
    // On the first day of a year the step back needs the other entry of the year combo, so both
    // year, month and day lists have to follow.
    SetToday(2014, 1, 1);
    CMachine *m = drives.Add("KQ900", "Mill");
    CFormViewHistoryAlarm view;
    view.RebuildForDrive(m);
    view.OnPreviousDay();
    EXPECT_EQ(Shown(view), "2013-12-31");
    EXPECT_EQ(view.Combo(CHistoryDayView::IDC_YEAR)->currentIndex(), 0);
    EXPECT_EQ(ComboDate(view), ComboText(2013, 12, 31));
    view.OnNextDay();
    EXPECT_EQ(Shown(view), "2014-01-01");
    EXPECT_EQ(view.Combo(CHistoryDayView::IDC_YEAR)->currentIndex(), 1);
    EXPECT_EQ(ComboDate(view), ComboText(2014, 1, 1));
    // Both days lie inside the window, so crossing the year must raise no message.
    EXPECT_TRUE(m_Messages.isEmpty());
}

TEST_F(HistoryViewsTest, TheCombosListTheDaysOfTheChosenMonth)
{
    // March 2024 was chosen because the two years in the combo differ in February: 29 days in
    // 2024, 28 in 2023.
    SetToday(2024, 3, 10);
    CMachine *m = drives.Add("KQ900", "Mill");
    CFormViewHistoryAlarm view;
    view.RebuildForDrive(m);
    QComboBox *month = view.Combo(CHistoryDayView::IDC_MONTH);
    QComboBox *day = view.Combo(CHistoryDayView::IDC_DAY);
    EXPECT_EQ(day->count(), 31);
    month->setCurrentIndex(1);
    view.OnMonthChanged();
    EXPECT_EQ(day->count(), 29);
    view.Combo(CHistoryDayView::IDC_YEAR)->setCurrentIndex(0);
    // A new year puts month and day back to their first entries and refills the day list for
    // January. Choosing February again then counts the days of 2023.
    view.OnYearChanged();
    EXPECT_EQ(month->currentIndex(), 0);
    EXPECT_EQ(day->count(), 31);
    EXPECT_EQ(day->currentIndex(), 0);
    month->setCurrentIndex(1);
    view.OnMonthChanged();
    EXPECT_EQ(day->count(), 28);
    // Choosing changes no shown date.
    EXPECT_EQ(Shown(view), "2024-03-10");
}

// The view is opened on 22 June and the date changes while it is open. The fault of 2013-06-23 has
// the same month and day as the new today and must not appear as today's.
TEST_F(HistoryViewsTest, JustAfterMidnightTodayIsNotLastYearsSameDate)
{
    SetToday(2013, 6, 23);
    CMachine *m = drives.Add("KQ900", "Mill");
    CConverterFile *folder = drives.Folder(m);
    folder->AddFault(Fault(3600000, 12));
    SetToday(2014, 6, 22);
    folder->AddFault(Fault(7200000, 3));
    CFormViewHistoryAlarm view;
    view.RebuildForDrive(m);
    EXPECT_EQ(view.m_Tree.GetCount(), 1u);
    SetToday(2014, 6, 23);
    view.OnToday();
    EXPECT_EQ(Shown(view), "2014-06-23");
    // Today has no records yet, so the list is empty. That is a normal result and raises no
    // message.
    EXPECT_EQ(view.m_Tree.GetCount(), 0u);
    EXPECT_TRUE(m_Messages.isEmpty());
}

TEST_F(HistoryViewsTest, ButtonsAndCombosSitBesideTheList)
{
    CFormViewHistoryAlarm faults;
    CFormViewHistoryStatus states;
    // The element type is spelled out because the two addresses are of different classes and the
    // list type could not be deduced. Both views are shown, since isVisible is false for a child
    // of a hidden parent.
    for (CHistoryDayView *v : std::initializer_list<CHistoryDayView *>{&faults, &states}) {
        v->resize(800, 300);
        v->show();
    }
    EXPECT_FALSE(faults.Combo(CHistoryDayView::IDC_PAGE)->isVisible());
    EXPECT_TRUE(states.Combo(CHistoryDayView::IDC_PAGE)->isVisible());
    EXPECT_EQ(faults.Button(CHistoryDayView::IDC_TODAY)->text(), Lang("IDD375_1118"));
    EXPECT_EQ(states.Button(CHistoryDayView::IDC_SPECIFIED_DAY)->text(), Lang("IDD375_1120"));

    // The English texts need more than 60 and 70 pixels: all buttons grow
    // alike, two columns 10 apart and 10 from the right edge, the combos
    // centred under them and the list up to 10 before them.
    const QRect today = faults.Button(CHistoryDayView::IDC_TODAY)->geometry();
    // QRect::right() is left + width - 1, hence the + 1 wherever an edge is compared with a
    // distance.
    const QRect next = faults.Button(CHistoryDayView::IDC_NEXT_DAY)->geometry();
    const QRect year = faults.Combo(CHistoryDayView::IDC_YEAR)->geometry();
    EXPECT_GT(today.width(), 60);
    EXPECT_EQ(next.width(), today.width());
    EXPECT_EQ(next.right() + 1, 790);
    EXPECT_EQ(next.left(), today.right() + 1 + 10);
    // The fault view's rows start at 10 and are 30 apart: 10, 40, 70. The state view has the page
    // combo as an extra row and starts at 5 with rows 25 apart, so page is at 5 + 2 * 25 = 55 and
    // day at 5 + 5 * 25 = 130.
    EXPECT_EQ(QRect(today.left(), 10, today.width(), 20), today);
    EXPECT_EQ(next.top(), 40);
    EXPECT_GE(year.width(), 70);
    // Centring in whole pixels may round either way, so one pixel of difference is accepted.
    EXPECT_LE(std::abs(year.center().x() - (today.left() + next.right()) / 2), 1);
    EXPECT_EQ(year.top(), 70);
    EXPECT_EQ(faults.m_Tree.GetWidget()->geometry().width(), today.left() - 10);
    EXPECT_EQ(states.Combo(CHistoryDayView::IDC_PAGE)->geometry().top(), 55);
    EXPECT_EQ(states.Combo(CHistoryDayView::IDC_DAY)->geometry().top(), 130);

    // Texts that fit keep the sizes and places of the layout: 60 x 20
    // buttons, 70 x 20 combos, the list 150 pixels short of the edge.
    for (int id : {CHistoryDayView::IDC_TODAY, CHistoryDayView::IDC_PREVIOUS_DAY, CHistoryDayView::IDC_NEXT_DAY,
                   CHistoryDayView::IDC_SPECIFIED_DAY})
        states.Button(id)->setText(QStringLiteral("<"));
    // The combos grow with their entries too, so their contents are replaced by a single short
    // one.
    for (int id : {CHistoryDayView::IDC_PAGE, CHistoryDayView::IDC_YEAR, CHistoryDayView::IDC_MONTH,
                   CHistoryDayView::IDC_DAY}) {
        states.Combo(id)->clear();
        states.Combo(id)->addItem(QStringLiteral("1"));
    }
    // Resizing to the present size would send no resize event, and the new texts would not be
    // measured. Going by way of 801 forces the layout to run and to end at a width of 800.
    states.resize(801, 300);
    states.resize(800, 300);
    QApplication::processEvents();
    // The buttons span 660 to 720 and 730 to 790, with their middle at 725. A 70 pixel combo
    // starting at 690 has the same middle.
    EXPECT_EQ(states.Button(CHistoryDayView::IDC_TODAY)->geometry(), QRect(800 - 140, 5, 60, 20));
    EXPECT_EQ(states.Button(CHistoryDayView::IDC_NEXT_DAY)->geometry(), QRect(800 - 70, 30, 60, 20));
    EXPECT_EQ(states.Combo(CHistoryDayView::IDC_PAGE)->geometry(), QRect(800 - 110, 55, 70, 20));
    EXPECT_EQ(states.Combo(CHistoryDayView::IDC_DAY)->geometry(), QRect(800 - 110, 130, 70, 20));
    EXPECT_EQ(states.m_Tree.GetWidget()->geometry().width(), 650);
}

// ---- fault history -------------------------------------------------------------------------

TEST_F(HistoryViewsTest, FaultRowsShowTheirCodesValuesAndARefusedRecordsText)
{
    CMachine *m = drives.Add("KQ900", "Mill");
    CConverterFile *folder = drives.Folder(m);
    // The high halves carry the codes' group and index.
    folder->AddFault(Fault(1000, 12, {int32_t(0x01020000 | 500), int32_t(0x01030000 | 231)}));
    // A record with a text and no code values: both code columns show that text, whereas a value
    // merely missing from a record shows g_UnknownText.
    tagValueInfo refused = Fault(2000, 7);
    refused.nStringCount = 1;
    refused.strValue[0] = "????";
    folder->AddFault(refused);
    CFormViewHistoryAlarm view;
    view.RebuildForDrive(m);
    const std::vector<tagFaultCodeColumn> codes = FaultCodeColumns(m);
    // Time and fault text come first, so code i is in column i + 2.
    ASSERT_EQ(view.m_Tree.GetColumnCount(), int(2 + codes.size()));
    // Formats the low half alone, so the expected cell for 0x01020000 | 500 is that of 500.
    auto value = [&](size_t i, uint16_t v) {
        return m->FormatValue(codes[i].nPacked >> 16, codes[i].nPacked & 0xFFFF, v);
    };
    ExpectCells(view.m_Tree, {{0, 0, "2014-06-23 00:00:01"},
                              {0, 1, m->GetAlarmText(12)},
                              {0, 2, value(0, 500)},
                              {0, 3, value(1, 231)},
                              {0, 4, g_UnknownText},
                              {1, 1, m->GetAlarmText(7)},
                              {1, 2, "????"},
                              {1, 3, "????"}});
}

TEST_F(HistoryViewsTest, AnEmptyDayShowsNoRowsAndANewFaultOnlyChangesToday)
{
    SetToday(2014, 6, 22);
    CMachine *m = drives.Add("KQ6600", "Line");
    SetToday(2014, 6, 23);
    CFormViewHistoryAlarm view;
    view.RebuildForDrive(m);
    EXPECT_EQ(view.m_Tree.GetCount(), 0u);
    // A day without records counts as a successful query; false is kept for a missing drive.
    EXPECT_TRUE(view.QueryDay());

    CConverterFile *folder = drives.Folder(m);
    // The three further values land in values 2 to 4, which puts the unit number 14, shown as B2,
    // where a KQ6600 record has it.
    folder->AddFault(Fault(1000, 0x0005, {0, 0, 14}));
    // Whatever the run state: the fault may be gone by the next poll.
    m->m_StatusWords[0] = 3;
    view.AppendNewFaults();
    ExpectCells(view.m_Tree, {{0, 0, "2014-06-23 00:00:01"}, {0, 2, "B2"}});
    ASSERT_EQ(view.m_Tree.GetCount(), 1u);

    // While yesterday is shown, a new fault is stored under today and must not appear among
    // yesterday's rows. Going back to today reads both faults from the file.
    view.OnPreviousDay();
    EXPECT_EQ(view.m_Tree.GetCount(), 0u);
    folder->AddFault(Fault(2000, 0x0001, {0, 0, 1}));
    view.AppendNewFaults();
    EXPECT_EQ(view.m_Tree.GetCount(), 0u);
    view.OnToday();
    EXPECT_EQ(view.m_Tree.GetCount(), 2u);
}

// RebuildForDrive was not called, so the view has no drive and no columns. The query fails with a
// message instead of reading a file.
TEST_F(HistoryViewsTest, WithoutADriveTheQueryAsksForOne)
{
    CFormViewHistoryAlarm view;
    EXPECT_FALSE(view.QueryDay());
    EXPECT_EQ(m_Messages, QStringList{Lang("IDS_CFormviewAlarmHandle_str5")});
    EXPECT_EQ(view.m_Tree.GetColumnCount(), 0);
}

// ---- state history -------------------------------------------------------------------------

TEST_F(HistoryViewsTest, StateRowsShowTheLoggedWordsByTheirScale)
{
    CMachine *m = drives.Add("KQ900", "Mill");
    // 61000 ms is 00:01:01. Run state 3 has scale 1 and is shown as it is; frequency 5000 has
    // scale 100 and gives 50.00.
    drives.Folder(m)->AddState(State(61000, 3, 5000));
    CFormViewHistoryStatus view;
    view.RebuildForDrive(m);
    ASSERT_GE(view.m_Tree.GetColumnCount(), 3);
    EXPECT_EQ(view.m_Tree.GetColumnCount(), 1 + 7);
    ExpectCells(view.m_Tree, {{0, 0, "2014-06-23 00:01:01"}, {0, 1, "3"}, {0, 2, "50.00"}});
    const QStringList pages{FormatText(Lang("IDS_CFormviewAlarmHandle_str1"), 1)};
    EXPECT_EQ(view.Combo(CHistoryDayView::IDC_PAGE)->itemText(0), pages.front());
}

TEST_F(HistoryViewsTest, ADayOf1001StatesHasTwoPagesAndTheSecondOneRow)
{
    CMachine *m = drives.Add("KQ900", "Mill");
    CConverterFile *folder = drives.Folder(m);
    // One record a second, with its index as the frequency, so a cell tells which record is in its
    // row: record 999 shows 9.99.
    for (int k = 0; k < 1001; ++k)
        folder->AddState(State(k * 1000, 3, uint16_t(k)));
    CFormViewHistoryStatus view;
    view.RebuildForDrive(m);
    QComboBox *pages = view.Combo(CHistoryDayView::IDC_PAGE);
    EXPECT_EQ(pages->count(), 2);
    // A day opens on its last page. Pages hold 1000 records, so the second has only record 1000,
    // taken at 1000 s, which is 00:16:40.
    EXPECT_EQ(pages->currentIndex(), 1);
    EXPECT_EQ(view.m_Tree.GetCount(), 1u);
    EXPECT_EQ(Cell(view.m_Tree, 0, 0), "2014-06-23 00:16:40");
    pages->setCurrentIndex(0);
    // Selecting a page loads nothing by itself here; ShowPage reads it and clears m_bLastPage,
    // which decides how later records are treated.
    view.ShowPage();
    EXPECT_EQ(view.m_Tree.GetCount(), 1000u);
    EXPECT_FALSE(view.m_bLastPage);
    EXPECT_EQ(Cell(view.m_Tree, 999, 2), "9.99");
}

TEST_F(HistoryViewsTest, NewStatesSlideTheLastPageAndOnlyAddEntriesToAnEarlierOne)
{
    CMachine *m = drives.Add("KQ900", "Mill");
    CConverterFile *folder = drives.Folder(m);
    // Exactly one full page, so the next record is the first to need a second.
    for (int k = 0; k < 1000; ++k)
        folder->AddState(State(k * 1000, 3, uint16_t(k)));
    CFormViewHistoryStatus view;
    view.RebuildForDrive(m);
    QComboBox *pages = view.Combo(CHistoryDayView::IDC_PAGE);
    EXPECT_EQ(pages->count(), 1);
    folder->AddState(State(1000 * 1000, 3, 1000));
    // Opening the day afresh would show one row on page 2. A view already on the last page keeps a
    // full list instead: record 0 drops out at the top and record 1000 joins at the end, while the
    // page combo moves to the new page.
    view.AppendNewStates();
    EXPECT_EQ(pages->count(), 2);
    EXPECT_EQ(pages->currentIndex(), 1);
    // The newest 1000: records 1 to 1000.
    ASSERT_EQ(view.m_Tree.GetCount(), 1000u);
    EXPECT_EQ(Cell(view.m_Tree, 0, 2), "0.01");
    EXPECT_EQ(Cell(view.m_Tree, 999, 2), "10.00");

    // Choosing an earlier page holds it still. The 1000 records added next make 2001 in all and so
    // a third page entry, but the selection and the rows from record 0 stay.
    pages->setCurrentIndex(0);
    view.ShowPage();
    for (int k = 1001; k < 2001; ++k)
        folder->AddState(State(k * 1000, 3, uint16_t(k)));
    view.AppendNewStates();
    EXPECT_EQ(pages->count(), 3);
    EXPECT_EQ(pages->currentIndex(), 0);
    EXPECT_EQ(Cell(view.m_Tree, 0, 2), "0.00");
    EXPECT_EQ(view.m_Tree.GetCount(), 1000u);
}

TEST_F(HistoryViewsTest, AStateDayOfNoRecordsHasOnePageAndNoRows)
{
    CMachine *m = drives.Add("KQ900", "Mill");
    CFormViewHistoryStatus view;
    // "NULL" stands for no drive, before the first one and again after RebuildForDrive(nullptr). A
    // drive without records still has page 1, so a page can be selected on an empty day.
    EXPECT_EQ(view.Combo(CHistoryDayView::IDC_PAGE)->currentText(), "NULL");
    view.RebuildForDrive(m);
    EXPECT_EQ(view.Combo(CHistoryDayView::IDC_PAGE)->count(), 1);
    EXPECT_EQ(view.Combo(CHistoryDayView::IDC_PAGE)->currentText(), FormatText(Lang("IDS_CFormviewAlarmHandle_str1"), 1));
    EXPECT_EQ(view.m_Tree.GetCount(), 0u);
    view.RebuildForDrive(nullptr);
    EXPECT_EQ(view.Combo(CHistoryDayView::IDC_PAGE)->currentText(), "NULL");
    EXPECT_EQ(view.m_Tree.GetColumnCount(), 0);
}

// ---- alarm-handling history -----------------------------------------------------------------

class AlarmHandleViewTest : public HistoryViewsTest {
protected:
    // Reads the text from the panel's own control, so the tests see what the view wrote there.
    QString AlarmLine() const { return GetWindowText(GetDlgItem(m_pPanel.get(), IDC_VC_ALARM_STATE)); }
    // The tests do not hand the panel to the view, yet RefreshAlarmState changes its line and
    // highlight, so it has to exist before that call. It starts without a drive.
    std::unique_ptr<CViewControl> m_pPanel = std::make_unique<CViewControl>();
};

// Two rules are kept apart here. The panel's line follows the alarm word of the drive the panel
// shows, whatever the view shows. The rows are read again only when that drive is also the view's
// and the shown day is today.
TEST_F(AlarmHandleViewTest, RowsFollowTodaysRecordsAndThePanelLineItsDrive)
{
    CMachine *a = drives.Add("KQ6600", "Line A");
    CMachine *b = drives.Add("KQ6600", "Line B");
    CConverterFile *folder = drives.Folder(a);
    folder->AddAlarmHandle(Values({3600000, 1, 0, 0x0001, 0}));
    CFormviewAlarmHandle view;
    view.RebuildForDrive(a);
    ASSERT_EQ(view.m_Tree.GetCount(), 1u);
    const tagAlarmTable *table = a->m_pConfigTables->pAlarm;
    EXPECT_EQ(Cell(view.m_Tree, 0, 0), "2014-06-23 01:00:00");
    // Source 0 starts at ALARM entry 58, so bit 0 gives "0 " followed by the text of that entry.
    EXPECT_EQ(Cell(view.m_Tree, 0, 1), "0 " + FieldText(table->items[58].szText2));

    // The panel shows drive b: its word sets the line, a's rows stay.
    m_pPanel->m_pMachine = b;
    b->m_AlarmHandleWords[0] = 1;
    // Stored for drive a while the panel shows b, so the refresh sets b's alarm line but leaves
    // this record out of the list until the panel shows a.
    folder->AddAlarmHandle(Values({3700000, 1, 98, 0x0002, 0}));
    view.RefreshAlarmState();
    EXPECT_EQ(AlarmLine(), Lang("IDS_CFormviewAlarmHandle_str8"));
    EXPECT_TRUE(m_pPanel->m_bAlarmHighlight);
    EXPECT_EQ(view.m_Tree.GetCount(), 1u);

    // The panel shows a: today's rows, and the line from a's word.
    m_pPanel->m_pMachine = a;
    a->m_AlarmHandleWords[0] = 0;
    // Reads the day again and so picks up the record stored earlier. A word of 0 switches the line
    // to its other text and takes the highlight away.
    view.RefreshAlarmState();
    EXPECT_EQ(view.m_Tree.GetCount(), 2u);
    EXPECT_EQ(AlarmLine(), Lang("IDS_CFormviewAlarmHandle_str9"));
    EXPECT_FALSE(m_pPanel->m_bAlarmHighlight);

    // Another day shown: the line follows, the rows stay.
    view.OnPreviousDay();
    EXPECT_EQ(view.m_Tree.GetCount(), 0u);
    // A word other than 0 sets the alarm line, not just 1.
    a->m_AlarmHandleWords[0] = 2;
    folder->AddAlarmHandle(Values({3800000, 2, 99, 0, 0x0001}));
    view.RefreshAlarmState();
    EXPECT_EQ(view.m_Tree.GetCount(), 0u);
    EXPECT_EQ(AlarmLine(), Lang("IDS_CFormviewAlarmHandle_str8"));
    // The record stored while yesterday was shown is not lost: loading today reads all three.
    view.OnToday();
    EXPECT_EQ(view.m_Tree.GetCount(), 3u);
}

// The panel has no drive, so there is no word to take the line from. Although the view's own drive
// reports 1, the refresh changes neither the line nor the two columns, time and text.
TEST_F(AlarmHandleViewTest, NoPanelDriveLeavesLineAndRows)
{
    CMachine *a = drives.Add("KQ6600", "Line A");
    CFormviewAlarmHandle view;
    view.RebuildForDrive(a);
    const QString before = AlarmLine();
    a->m_AlarmHandleWords[0] = 1;
    view.RefreshAlarmState();
    EXPECT_EQ(AlarmLine(), before);
    EXPECT_EQ(view.m_Tree.GetColumnCount(), 2);
}

} // namespace
