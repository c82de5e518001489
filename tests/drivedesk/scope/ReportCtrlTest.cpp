// The channel list control offscreen: rows with their colour records, moves
// and deletions, check-box presses, the cells' colours as drawn, and the
// double-click actions with their calls into the list bar (recorded here)
// and the signal properties dialog (answered on screen).
#include "ScopeTestSupport.h"

#include "CFormviewOsciView.h"
#include "CReportCtrl.h"
#include "CReportCtrlDelegate.h"
#include "CSignalProperty.h"

#include "DialogControls.h"
#include "ModalAnswer.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>
#include <tuple>

using namespace stest;

namespace {

// The control with its calls out recorded instead of reaching a list bar.
class CRecordingReportCtrl : public CReportCtrl {
public:
    using CReportCtrl::CReportCtrl;
    // The override does not call the base, so no list bar is needed. The arguments are kept in
    // call order, and a test can check both how often the control called out and with what.
    void NotifyScaleRadixChanged(int choice, int column, int record) override
    {
        scaleCalls.emplace_back(choice, column, record);
    }
    void NotifyPropertiesChanged(int row) override { propertyRows.push_back(row); }
    std::vector<std::tuple<int, int, int>> scaleCalls;
    std::vector<int> propertyRows;
};

// The list bar's column widths.
constexpr int COLUMN_WIDTHS[15] = {25, 15, 130, 65, 80, 65, 65, 65, 65, 70, 60, 60, 40, 65, 70};

// A COLORREF holds red in its low byte, then green, then blue. So 0x00FF0000 becomes QColor(0, 0,
// 255), which is blue and not red.
QColor Rgb(COLORREF c)
{
    return QColor(int(c & 0xFF), int(c >> 8 & 0xFF), int(c >> 16 & 0xFF));
}

// Fixture with a real, shown control of fifteen columns. The tests press and grab by cell
// geometry, so the columns must exist and the window must be exposed before a test body runs.
class ReportCtrl : public ::testing::Test {
protected:
    static void SetUpTestSuite() { mtest::SetUpModelEnvironment(); }
    void SetUp() override
    {
        // The channels are global and outlive a test. They are reset here and again in TearDown,
        // so no test sees colours or records left by another.
        ResetScope();
        parent.resize(900, 300);
        // The parent widget owns the list and deletes it with the fixture, so TearDown must not
        // delete it.
        list = new CRecordingReportCtrl(&parent);
        list->SetExtendedStyle(list->GetExtendedStyle() | CReportCtrl::LVS_EX_GRIDLINES
                               | CReportCtrl::LVS_EX_CHECKBOXES);
        // Columns 0 (check box) and 1 (swatch) have no title. A column at index 13 or 14 is the
        // signed or base column, so the order here matters to the double-click tests.
        for (int c = 0; c < 15; ++c)
            list->InsertColumn(c, c < 2 ? QString() : QStringLiteral("C%1").arg(c),
                               c < 3 ? CReportCtrl::LVCFMT_LEFT : CReportCtrl::LVCFMT_CENTER, COLUMN_WIDTHS[c]);
        list->FitToParent();
        parent.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }
    void TearDown() override { ResetScope(); }

    // Rows as the list bar makes them: record k in row k, signal row 3k.
    void AddRows(int n)
    {
        // A failed ASSERT leaves only this helper, and the calling test goes on with fewer rows.
        for (int r = 0; r < n; ++r) {
            ASSERT_EQ(list->InsertRow(r, QString()), r);
            // The signal row goes in the high word and the channel record in the low one: row 2
            // gets 6 << 16 | 2, that is 0x00060002. Signal and record differ from row 1 on, so a
            // mix-up of the two shows.
            list->SetRowValue(r, (3 * r) << 16 | r);
            list->SetSwatchColor(r, g_OsciChannel[r].clrColor);
            list->SetCheck(r);
            list->SetCellText(r, 2, QStringLiteral("Drive\\Signal %1").arg(r));
            list->SetCellText(r, 13, QStringLiteral("N"));
            list->SetCellText(r, 14, QStringLiteral("10"));
        }
    }
    // visualRect is in viewport coordinates, so positions from here must be sent to the viewport
    // and not to the list itself, whose header shifts the origin.
    QPoint CellCentre(int row, int column) const
    {
        return list->visualRect(list->model()->index(row, column)).center();
    }
    // The grab is of the viewport alone, which lets the cell rectangle index the image directly.
    // This holds while one logical pixel is one image pixel.
    QColor PixelAt(int row, int column) const
    {
        const QImage image = list->viewport()->grab().toImage();
        const QRect cell = list->visualRect(list->model()->index(row, column));
        // A point of the cell away from its text and grid line.
        return image.pixelColor(cell.right() - 3, cell.bottom() - 3);
    }
    void DoubleClick(int row, int column)
    {
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, CellCentre(row, column));
    }

    QWidget parent;
    CRecordingReportCtrl *list = nullptr;
};

// Packs each pair and unpacks it again, so the three functions are checked against fixed values
// and not only against each other. Record 19 is 0x13, which gives 0x7FFF0013 with signal 0x7FFF.
TEST(ReportCtrlRowValue, KeepsSignalRowAndRecord)
{
    struct Case {
        int signal, record, value;
    } const cases[] = {{0, 0, 0}, {3, 1, 0x00030001}, {0x7FFF, 19, 0x7FFF0013}, {6, 0xFF, 0x000600FF}};
    for (const Case &c : cases) {
        EXPECT_EQ(ChannelRowValue(c.signal, c.record), c.value) << c.signal;
        EXPECT_EQ(ChannelRowSignal(c.value), c.signal) << c.value;
        EXPECT_EQ(ChannelRowRecord(c.value), c.record) << c.value;
    }
    // The control finds the channel by the low byte only.
    EXPECT_EQ(ChannelRowRecord(0x00030105), 5);
    // With the top bit set the value is a negative int. The signal must still come out as 0xFFFF
    // and not as -1, so the shifted sign bits have to be dropped.
    EXPECT_EQ(ChannelRowSignal(int(0xFFFF0001u)), 0xFFFF);
}

TEST_F(ReportCtrl, NewRowsTakeTheWindowColoursUntilTheSwatchIsPainted)
{
    // Row 0 is the neighbour that must stay unchanged when row 1 is painted below.
    ASSERT_EQ(list->InsertRow(0, QStringLiteral("a")), 0);
    ASSERT_EQ(list->InsertRow(5, QStringLiteral("b")), 1) << "a row past the end goes last";
    // A negative index is refused, whereas one past the end is moved to the end. Nothing is
    // inserted, so the list still has two rows.
    EXPECT_EQ(list->InsertRow(-1, QString()), -1);
    for (int c = 0; c < 15; ++c) {
        EXPECT_EQ(list->GetCellBackColor(1, c), CReportCtrl::WindowColour()) << c;
        EXPECT_EQ(list->GetCellTextColor(1, c), CReportCtrl::WindowTextColour()) << c;
    }
    EXPECT_EQ(list->GetRowValue(1), 0);
    list->SetSwatchColor(1, 0x000000FF);
    EXPECT_EQ(list->GetCellBackColor(1, 1), 0x000000FFu);
    EXPECT_EQ(list->GetCellBackColor(1, 2), CReportCtrl::WindowColour()) << "only the swatch column";
    EXPECT_EQ(list->GetCellBackColor(0, 1), CReportCtrl::WindowColour());
    // A row outside the list means every row; -1 the window colour.
    list->SetSwatchColor(7, 0x0000FF00);
    EXPECT_EQ(list->GetCellBackColor(0, 1), 0x0000FF00u);
    EXPECT_EQ(list->GetCellBackColor(1, 1), 0x0000FF00u);
    // The default is resolved when the colour is read: the getter returns the window colour and
    // not the -1 that was stored.
    list->SetSwatchColor(0, CReportCtrl::DEFAULT_COLOUR);
    EXPECT_EQ(list->GetCellBackColor(0, 1), CReportCtrl::WindowColour());

    // A column inserted later gets the defaults at its index in every row.
    list->InsertColumn(1, QStringLiteral("new"), CReportCtrl::LVCFMT_LEFT, 20);
    // Inserting at index 1 pushes the old swatch column to index 2. The cell colours must shift
    // with it, or the green would stay at index 1 and colour the new column.
    EXPECT_EQ(list->GetCellBackColor(1, 1), CReportCtrl::WindowColour());
    EXPECT_EQ(list->GetCellBackColor(1, 2), 0x0000FF00u) << "the swatch moved with its column";
    // A row that does not exist reads as 0, the same as a new row, so 0 alone does not prove that
    // a row is there.
    EXPECT_EQ(list->GetRowValue(99), 0);
}

// With a single column there is no column 1 to hold the swatch, so the colour goes to column 0.
TEST_F(ReportCtrl, ListsOfOneColumnPaintTheWholeRow)
{
    CReportCtrl narrow;
    narrow.InsertColumn(0, QString(), CReportCtrl::LVCFMT_LEFT, 50);
    narrow.InsertRow(0, QString());
    narrow.SetSwatchColor(0, 0x00123456);
    EXPECT_EQ(narrow.GetCellBackColor(0, 0), 0x00123456u);
}

TEST_F(ReportCtrl, CellsAreDrawnInTheirColoursAndTheSelectedRowKeepsItsChannelColour)
{
    AddRows(3);
    // Channel 1 is blue while the swatch of row 1 is green. The two differ on purpose, so the
    // drawn pixel tells which source was used: the swatch for a plain row, the channel named by
    // the row value for a selected one.
    g_OsciChannel[1].clrColor = 0x00FF0000; // blue
    list->SetSwatchColor(0, 0x000000FF);    // red
    list->SetSwatchColor(1, 0x0000FF00);    // green, not the channel's colour
    list->SetRowState(1, CReportCtrl::ROW_SELECTED);
    QApplication::processEvents();
    EXPECT_EQ(PixelAt(0, 1), QColor(255, 0, 0));
    EXPECT_EQ(PixelAt(0, 5), Rgb(CReportCtrl::WindowColour()));
    EXPECT_EQ(PixelAt(1, 1), QColor(0, 0, 255)) << "the highlighted row shows its channel colour";
    // The Active group is asked for explicitly, so the expected colour does not depend on whether
    // the offscreen window has the focus. Comparing rgb() leaves out the colour spec and the
    // 16-bit precision that QColor equality also looks at.
    const QColor highlight = list->palette().color(QPalette::Active, QPalette::Highlight);
    EXPECT_EQ(PixelAt(1, 5).rgb(), highlight.rgb());
    EXPECT_NE(PixelAt(1, 5), Rgb(CReportCtrl::WindowColour()));
}

TEST_F(ReportCtrl, TheSwatchOfARowScrolledUnderTheHeaderIsNotDrawnOverIt)
{
    // Twenty rows do not fit into the 300 pixel parent, so row 0 can be scrolled away. The check
    // on the scroll bar's maximum below confirms this; without scrolling the test would prove
    // nothing.
    AddRows(20);
    g_OsciChannel[0].clrColor = 0x00FF00FF;
    list->SetRowState(0, CReportCtrl::ROW_SELECTED);
    list->verticalScrollBar()->setValue(list->verticalScrollBar()->maximum());
    QApplication::processEvents();
    ASSERT_GT(list->verticalScrollBar()->maximum(), 0);
    // The whole control is grabbed here because the header lies outside the viewport. The
    // viewport's x offset is added to bring the section position into the same coordinates.
    const QImage image = list->grab().toImage();
    // The swatch column is 15 pixels wide, so 7 is its middle, where a swatch drawn too high would
    // show.
    const int x = list->horizontalHeader()->sectionViewportPosition(1) + 7 + list->viewport()->x();
    for (int y = 0; y < list->horizontalHeader()->height(); ++y)
        EXPECT_NE(image.pixelColor(x, y), QColor(255, 0, 255)) << y;
}

TEST_F(ReportCtrl, MovedRowsCarryEverythingAndLandWithinTheList)
{
    // Targets are clamped to the list: -5 becomes 0, and 100 becomes 3, the last of four rows. A
    // source outside the list, -1 or 4, gives -1 and moves nothing.
    const struct {
        int from, to, expected;
    } cases[] = {{2, -5, 0}, {2, 100, 3}, {2, 2, 2}, {1, 3, 3}, {-1, 0, -1}, {4, 0, -1}};
    for (const auto &c : cases) {
        list->DeleteAllRows();
        AddRows(4);
        // Row 2 is made unlike the others in image, swatch, check, selection and focus, so
        // anything lost or left behind by a move is noticed.
        list->SetItemImage(2, 3, 4);
        list->SetSwatchColor(2, 0x00ABCDEF);
        list->SetCheck(2, false);
        list->SetRowState(2, CReportCtrl::ROW_SELECTED | CReportCtrl::ROW_FOCUSED);
        const QString text = list->GetItemText(2, 2);
        ASSERT_EQ(list->MoveRow(c.from, c.to), c.expected) << c.from << " to " << c.to;
        if (c.expected < 0) {
            EXPECT_EQ(list->GetItemText(2, 2), text);
            continue;
        }
        // Where the marked row stands afterwards. If it was moved itself, that is the returned
        // index. In the case 1 to 3 another row leaves from above and lands below, so the marked
        // row goes up by one, from 2 to 1.
        const int at = c.from == 2 ? c.expected : 2 - (c.expected >= 2 && c.from < 2 ? 1 : 0);
        EXPECT_EQ(list->GetItemText(at, 2), text) << c.from << " to " << c.to;
        EXPECT_EQ(list->GetItemImage(at, 3), 4);
        EXPECT_EQ(list->GetRowValue(at), 6 << 16 | 2);
        EXPECT_EQ(list->GetCellBackColor(at, 1), 0x00ABCDEFu);
        EXPECT_EQ(list->GetRowState(at),
                  unsigned(CReportCtrl::ROW_SELECTED | CReportCtrl::ROW_UNCHECKED | CReportCtrl::ROW_FOCUSED));
        // A move that takes the row out and inserts it again could select a second row or leave a
        // spare record. The selection must stay single, and records and rows must both remain
        // four.
        EXPECT_EQ(list->GetSelectedCount(), 1);
        EXPECT_EQ(list->GetRecordCount(), 4);
        EXPECT_EQ(list->GetItemCount(), 4);
    }
}

TEST_F(ReportCtrl, DeletingRowsFreesTheirRecords)
{
    // The return value is the number of rows removed, and an empty list is accepted.
    EXPECT_EQ(list->DeleteAllRows(), 0);
    AddRows(3);
    EXPECT_EQ(list->GetRecordCount(), 3);
    EXPECT_EQ(list->DeleteAllRows(), 3);
    EXPECT_EQ(list->GetRecordCount(), 0);
    EXPECT_EQ(list->GetItemCount(), 0);

    AddRows(3);
    list->SetRowState(0, CReportCtrl::ROW_SELECTED);
    // With true as second argument the selection passes to the row that moves up. Old row 1 is now
    // row 0, as its value 3 << 16 | 1 shows.
    list->DeleteRow(0, true);
    EXPECT_EQ(list->GetRecordCount(), 2);
    EXPECT_EQ(list->GetRowValue(0), 3 << 16 | 1);
    EXPECT_EQ(list->GetFirstSelectedItem(), 0) << "the row that took its place is selected";
    list->DeleteRow(1, false);
    EXPECT_EQ(list->GetRecordCount(), 1);
    // An index past the end is ignored, even when a selection is asked for.
    list->DeleteRow(5, true);
    EXPECT_EQ(list->GetItemCount(), 1);
}

TEST_F(ReportCtrl, RowStatesComeInPairs)
{
    AddRows(2);
    // Each state has a flag for on and one for off, and a call changes only the pairs it names.
    // Zero names none, so it returns false and the row stays as AddRows left it, checked.
    EXPECT_FALSE(list->SetRowState(0, 0));
    EXPECT_EQ(list->GetRowState(0),
              unsigned(CReportCtrl::ROW_UNSELECTED | CReportCtrl::ROW_CHECKED | CReportCtrl::ROW_UNFOCUSED));
    EXPECT_TRUE(list->SetRowState(0, CReportCtrl::ROW_SELECTED | CReportCtrl::ROW_UNCHECKED | CReportCtrl::ROW_FOCUSED));
    EXPECT_EQ(list->GetRowState(0),
              unsigned(CReportCtrl::ROW_SELECTED | CReportCtrl::ROW_UNCHECKED | CReportCtrl::ROW_FOCUSED));
    // The check pair is not named here, so the row keeps the unchecked state from the call before.
    EXPECT_TRUE(list->SetRowState(0, CReportCtrl::ROW_UNSELECTED | CReportCtrl::ROW_UNFOCUSED));
    EXPECT_EQ(list->GetRowState(0),
              unsigned(CReportCtrl::ROW_UNSELECTED | CReportCtrl::ROW_UNCHECKED | CReportCtrl::ROW_UNFOCUSED));
}

TEST_F(ReportCtrl, ClickingACheckBoxTogglesItAndMakesItsRowTheOnlySelectedOne)
{
    AddRows(3);
    // Two other rows are selected first, so the press has to clear a multiple selection and take
    // the focus away from row 0.
    list->SetRowState(0, CReportCtrl::ROW_SELECTED | CReportCtrl::ROW_FOCUSED);
    list->SetRowState(1, CReportCtrl::ROW_SELECTED);
    QSignalSpy changes(list, &CReportCtrl::ItemChanged);
    // The point comes from the delegate's own geometry, so the press stays on the box if the
    // drawing is moved.
    const QPoint box = CReportCtrlDelegate::CheckBoxRect(list, 2).center();
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, box);
    EXPECT_FALSE(list->GetCheck(2));
    EXPECT_EQ(list->GetRowState(2),
              unsigned(CReportCtrl::ROW_SELECTED | CReportCtrl::ROW_UNCHECKED | CReportCtrl::ROW_FOCUSED));
    EXPECT_EQ(list->GetSelectedCount(), 1);
    // The list bar reads the check state from the state image: 2 checked, 1 not.
    bool seen = false;
    // The arguments are the row, its old state and its new state. The state image sits from bit 12
    // up, so a box being cleared shows as 2 before and 1 after. Selection changes emit the signal
    // too, hence the search through all of them.
    for (const QList<QVariant> &c : changes)
        if (c[0].toInt() == 2 && (c[1].toUInt() >> 12) == 2 && (c[2].toUInt() >> 12) == 1)
            seen = true;
    EXPECT_TRUE(seen);

    // The space key never toggles the box.
    QTest::keyClick(list, Qt::Key_Space);
    EXPECT_FALSE(list->GetCheck(2));
    // A right press on the box and a click beside it leave the check state.
    QTest::mouseClick(list->viewport(), Qt::RightButton, {}, CReportCtrlDelegate::CheckBoxRect(list, 0).center());
    // This press falls outside the box, so it only selects row 0.
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, CellCentre(0, 5));
    EXPECT_TRUE(list->GetCheck(0));
    EXPECT_EQ(list->GetFirstSelectedItem(), 0);
}

TEST_F(ReportCtrl, HeaderClicksNeitherSortNorSelect)
{
    AddRows(3);
    // The texts start in descending order, so an ascending sort would move "z" away from row 0.
    list->SetCellText(0, 5, QStringLiteral("z"));
    list->SetCellText(2, 5, QStringLiteral("a"));
    QHeaderView *header = list->horizontalHeader();
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                      QPoint(header->sectionViewportPosition(5) + 5, header->height() / 2));
    EXPECT_EQ(list->GetItemText(0, 5), QStringLiteral("z"));
    EXPECT_EQ(list->GetSelectedCount(), 0);
}

TEST_F(ReportCtrl, DoubleClicksSwitchTheSignedAndBaseColumns)
{
    AddRows(2);
    // Record 7 differs from row 1, which shows that the call passes on the channel record and not
    // the list row.
    list->SetRowValue(1, 9 << 16 | 7);
    const struct {
        int column;
        const char *before, *after;
        int choice;
    } cases[] = {
        {13, "N", "Y", 0}, {13, "Y", "N", 1}, {14, "10", "16", 1}, {14, "16", "10", 0}, {14, "x", "16", 1},
    };
    // Column 13 reports 0 for a change to "Y" and 1 for "N"; column 14 reports 1 for "16" and 0
    // for "10". A text that is neither base, here "x", is treated like "10" and becomes "16".
    for (const auto &c : cases) {
        list->scaleCalls.clear();
        list->SetCellText(1, c.column, QString::fromLatin1(c.before));
        DoubleClick(1, c.column);
        EXPECT_EQ(list->GetItemText(1, c.column), QString::fromLatin1(c.after)) << c.column << c.before;
        ASSERT_EQ(list->scaleCalls.size(), 1u);
        EXPECT_EQ(list->scaleCalls[0], std::make_tuple(c.choice, c.column, 7)) << c.column << c.before;
    }
    // The check-box column does nothing.
    list->scaleCalls.clear();
    DoubleClick(1, 0);
    EXPECT_TRUE(list->scaleCalls.empty());
    EXPECT_TRUE(list->propertyRows.empty());
}

// Adds an open project with one drive and a filled channel 4, which the properties dialog needs.
class ReportCtrlProperties : public ReportCtrl {
protected:
    void SetUp() override
    {
        // The base SetUp resets the channels, so it must run before AddChannel. TearDown goes the
        // other way round and closes the project first.
        ReportCtrl::SetUp();
        mtest::UseSettings(300, 1, false, 1500);
        OpenTestProject(project.Path(), {UdpDrive("P", "KQ900", "127.0.0.175", 7110)});
        AddChannel(4, 0, 1);
    }
    void TearDown() override
    {
        g_ProjectManage.CloseProject();
        ReportCtrl::TearDown();
    }
    mtest::CTempProject project;
};

TEST_F(ReportCtrlProperties, DoubleClickOnAValueColumnOpensTheChannelsSignalProperties)
{
    CFormviewOsciView view;
    AddRows(2);
    // Row 1 points to channel 4, so list row and record can be told apart below.
    list->SetRowValue(1, 1 << 16 | 4);
    QString shownName;
    // The answer has to be registered before the double click, because the modal dialog holds up
    // that call until it is closed.
    OnNextModal<CSignalProperty>([&](CSignalProperty *dlg) {
        shownName = GetWindowText(GetDlgItem(dlg, CSignalProperty::IDC_NAME));
        qobject_cast<QAbstractButton *>(GetDlgItem(dlg, IDCANCEL))->click();
    });
    DoubleClick(1, 5);
    EXPECT_EQ(shownName, FieldText(g_OsciChannel[4].szName));
    EXPECT_TRUE(list->propertyRows.empty()) << "Cancel changes nothing";

    OnNextModal<CSignalProperty>(
        [](CSignalProperty *dlg) { qobject_cast<QAbstractButton *>(GetDlgItem(dlg, IDOK))->click(); });
    DoubleClick(1, 12);
    // The notification carries the list row, 1, and not the channel record, 4.
    EXPECT_EQ(list->propertyRows, std::vector<int>{1});
    EXPECT_TRUE(list->scaleCalls.empty());
}

} // namespace
