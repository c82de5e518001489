// The tree-list control against a QTreeWidget doing the same work: the
// parameter tree of a drive (50 groups, n rows of 8 columns) with the same
// rows, the same row height (the QTreeWidget's, given to the tree list), the
// whole widget painted (header and scroll bars too) and the events that the
// work posts processed before the time is taken. Operations: build, expand
// and collapse, the first and a repeated paint, refreshing the value cells
// of 5,000 rows; on a flat list of 5,000 siblings: sorting, type-ahead, hit
// tests and mouse moves.
//
// Each figure is the median of alternating rounds of both sides, printed as
// the ratio tree-list / QTreeWidget with its spread. "--check" only checks
// that both sides do equal work (run by CTest); "--rounds N" and
// "--filter TEXT" choose the rounds and the operations.
#include "../CAlternatingRuns.h"

#include "CTreeListCtrl.h"
#include "CTreeListWnd.h"

#include <QApplication>
#include <QHeaderView>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QTreeWidget>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// The sizes in kSizes are multiples of kGroups, so r % kGroups fills the groups evenly: 2500 rows
// give 50 children to a group, 10000 give 200.
constexpr int kGroups = 50;
constexpr int kColumns = 8;
// More writes than rows at the smallest size: with 2500 rows a refresh sets each cell twice, with
// 5000 once, and with 10000 it reaches just the first half. Check works out its expected text from
// this.
constexpr int kRefreshCells = 5000;
constexpr int kSiblings = 5000;
const int kSizes[] = {2500, 5000, 10000};

// The row height both sides draw with: the QTreeWidget's own.
int g_RowHeight = 0;

// QWidget comes first in the base list, so it is already constructed when its pointer is handed to
// CMessageWnd. Swapping the bases would pass a widget that does not exist yet.
class CBenchParent : public QWidget, public CMessageWnd {
public:
    CBenchParent() : CMessageWnd(this) {}
};

// Both sides take their texts from here, which keeps the cell contents equal. Row 1234 gives
// "P12.34" in column 0 and 1234 * 7 + 7 = 8645 in column 7. Codes start again after 5000 rows (row
// 5000 is "P00.00" once more), so a row is identified by its index in the rows vector, not by its
// code.
QString CellText(int row, int column)
{
    if (column == 0)
        return QStringLiteral("P%1.%2").arg(row / 100 % 50, 2, 10, QChar('0')).arg(row % 100, 2, 10, QChar('0'));
    if (column == 1)
        return QStringLiteral("Parameter name of code %1").arg(row);
    return QString::number(row * 7 + column);
}

QImage WholeWidget(QWidget *w)
{
    QImage img(w->size(), QImage::Format_RGB32);
    // Black marks what nobody painted: Check takes a pixel that is still black as a blank picture.
    img.fill(Qt::black);
    QPainter p(&img);
    w->render(&p);
    return img;
}

// The timing templates are written against the members this type shares with tagTreeWidgetSide: a
// constructor taking the row count, Expand, Widget and Refresh. A change to one of these has to be
// made on both sides. The parent is declared before the control, so the control is destroyed
// first.
struct tagTreeListSide {
    CBenchParent parent;
    CTreeListCtrl ctrl;
    std::vector<HTREEITEM> groups, rows;

    explicit tagTreeListSide(int n)
    {
        parent.resize(800, 600);
        RegisterTreeListClass();
        ctrl.Create(TL_WS_CHILD | TL_WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT,
                    QRect(0, 0, 800, 600), &parent, 1);
        ctrl.InsertColumn(0, u"Code", 80);
        for (int c = 1; c < kColumns; ++c)
            ctrl.InsertColumn(c, QStringLiteral("Column %1").arg(c), -1);
        ctrl.SetExtendedStyle(0, 0xF0000);
        ctrl.SetUserDataSize(256);
        ctrl.SetBkColor(0, RGB(220, 235, 255));
        ctrl.SetBkColor(1, RGB(238, 238, 242));
        ctrl.SetBkColor(2, RGB(220, 235, 255));
        // Needs g_RowHeight measured beforehand; main does that before any side is built.
        ctrl.SetItemHeight(g_RowHeight);
        // Shown before the items go in, as the QTreeWidget is, so both sides take their insertions
        // while visible.
        parent.show();
        for (int g = 0; g < kGroups; ++g)
            groups.push_back(ctrl.InsertItem(QStringLiteral("P%1").arg(g, 2, 10, QChar('0'))));
        for (int r = 0; r < n; ++r) {
            // Row r goes under group r % 50, so consecutive rows land in different groups: row 51
            // becomes the second child of group 1. The handle is kept at rows[r], which Refresh
            // and Text index by row number.
            const HTREEITEM h = ctrl.InsertItem(CellText(r, 0), groups[size_t(r % kGroups)]);
            rows.push_back(h);
            for (int c = 1; c < kColumns; ++c)
                ctrl.SetItemText(h, c, CellText(r, c));
        }
    }
    void Expand(bool open)
    {
        for (HTREEITEM g : groups)
            ctrl.Expand(g, open ? TVE_EXPAND : TVE_COLLAPSE);
    }
    QWidget *Widget() { return ctrl.GetWidget(); }
    void Refresh(int round)
    {
        // The modulo lets the writes wrap round when there are fewer rows than kRefreshCells. The
        // round is part of the value, so the next refresh brings new texts instead of repeating
        // the old ones.
        for (int k = 0; k < kRefreshCells; ++k)
            ctrl.SetItemText(rows[size_t(k) % rows.size()], kColumns - 1, QString::number(k + round));
    }
    int RowHeight() { return ctrl.GetItemHeight(); }
    int Items() { return int(ctrl.GetCount()); }
    int ShownRows() { return int(ctrl.GetRowCount()); }
    QString Text(int row, int column) { return QString::fromUtf16(ctrl.GetItemText(rows[size_t(row)], column)); }
};

// The tree owns its items, and deleting it deletes them; the two vectors hold plain pointers for
// access by index and must not free anything.
struct tagTreeWidgetSide {
    QTreeWidget tree;
    std::vector<QTreeWidgetItem *> groups, rows;

    explicit tagTreeWidgetSide(int n)
    {
        tree.resize(800, 600);
        tree.setColumnCount(kColumns);
        tree.setAlternatingRowColors(true);
        // Matches the tree list's single item height, and lets the view skip asking each row for
        // its size.
        tree.setUniformRowHeights(true);
        QStringList heads{QStringLiteral("Code")};
        for (int c = 1; c < kColumns; ++c)
            heads << QStringLiteral("Column %1").arg(c);
        tree.setHeaderLabels(heads);
        tree.show();
        for (int g = 0; g < kGroups; ++g) {
            auto *item = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("P%1").arg(g, 2, 10, QChar('0'))});
            groups.push_back(item);
        }
        for (int r = 0; r < n; ++r) {
            auto *item = new QTreeWidgetItem(groups[size_t(r % kGroups)]);
            for (int c = 0; c < kColumns; ++c)
                item->setText(c, CellText(r, c));
            rows.push_back(item);
        }
    }
    void Expand(bool open)
    {
        for (QTreeWidgetItem *g : groups)
            g->setExpanded(open);
    }
    QWidget *Widget() { return &tree; }
    void Refresh(int round)
    {
        for (int k = 0; k < kRefreshCells; ++k)
            rows[size_t(k) % rows.size()]->setText(kColumns - 1, QString::number(k + round));
    }
    // Measured on the first group, which is laid out at the top of an unscrolled tree. An item
    // inside a collapsed group would give an empty rectangle.
    int RowHeight() { return tree.visualItemRect(groups.front()).height(); }
    QString Text(int row, int column) { return rows[size_t(row)]->text(column); }
};

// Lays out a one-item tree under the current style and reads the row's height. It needs a running
// QApplication, and the events are processed first so that the pending layout is done when the
// rectangle is asked for.
int MeasureTreeWidgetRowHeight()
{
    QTreeWidget tree;
    tree.setUniformRowHeights(true);
    tree.setColumnCount(2);
    auto *item = new QTreeWidgetItem(&tree, QStringList{QStringLiteral("P00"), QStringLiteral("Parameter")});
    tree.resize(800, 600);
    tree.show();
    QApplication::processEvents();
    return tree.visualItemRect(item).height();
}

// Handed to every SecondsPerCall below, so both sides are timed under the same setting.
constexpr double kMinSeconds = 0.1;

// Build: everything inserted and the posted events (layout, painting of
// the window) processed; taking the widget down is not timed.
template <class Side>
double Build(int n)
{
    std::unique_ptr<Side> side;
    return SecondsPerCall(
        [&] {
            side = std::make_unique<Side>(n);
            QApplication::processEvents();
        },
        kMinSeconds,
        [&] {
            // Emptying the pointer here keeps the old widget's destruction out of the assignment
            // in the timed part. Events left by the teardown are processed here too, so they do
            // not count towards the next build.
            side.reset();
            QApplication::processEvents();
        });
}

template <class Side>
double ExpandCollapse(int n)
{
    Side side(n);
    QApplication::processEvents();
    return SecondsPerCall(
        [&] {
            // One figure covers both directions. Ending collapsed puts the tree back where the
            // next call expects it, and processing events after each step stops the two changes
            // from merging into one update.
            side.Expand(true);
            QApplication::processEvents();
            side.Expand(false);
            QApplication::processEvents();
        },
        kMinSeconds);
}

template <class Side>
double FirstPaint(int n)
{
    // Starts null and is filled by the last lambda, so that step has to run before the timed one,
    // which uses the pointer unchecked. Building, expanding and layout thus stay outside the
    // measured time.
    std::unique_ptr<Side> side;
    return SecondsPerCall([&] { WholeWidget(side->Widget()); }, kMinSeconds,
                          [&] {
                              side.reset();
                              side = std::make_unique<Side>(n);
                              side->Expand(true);
                              QApplication::processEvents();
                          });
}

template <class Side>
double RepeatedPaint(int n)
{
    Side side(n);
    side.Expand(true);
    QApplication::processEvents();
    // An untimed paint first, so that work done once on the first rendering does not enter the
    // figure.
    WholeWidget(side.Widget());
    return SecondsPerCall([&] { WholeWidget(side.Widget()); }, kMinSeconds);
}

// Refresh: the value cells of 5,000 rows set, and the repaint that follows
// processed.
template <class Side>
double RefreshCells(int n)
{
    Side side(n);
    side.Expand(true);
    QApplication::processEvents();
    int round = 0;
    return SecondsPerCall(
        [&] {
            // A new round for each call: QTreeWidgetItem drops a write that leaves the text
            // unchanged, and there would be no repaint to measure.
            side.Refresh(++round);
            QApplication::processEvents();
        },
        kMinSeconds);
}

// Flat lists of 5,000 siblings: sorting, type-ahead and hit testing.
QString SiblingText(int k)
{
    // Mixed case and a spread of first letters, in no order.
    const unsigned h = unsigned(k) * 2654435761u;
    const QChar first = QChar(((h >> 8) & 1) ? u'a' + int(h % 26) : u'A' + int(h % 26));
    return QString(first) + QStringLiteral("-%1-name").arg(h % 100000u, 5, 10, QChar('0'));
}

// Compares instead of subtracting, since a difference of two LPARAMs could overflow or lose its
// sign when cut to int.
int CompareParams(LPARAM a, LPARAM b, LPARAM) { return a < b ? -1 : a > b ? 1 : 0; }
int CompareShuffled(LPARAM a, LPARAM b, LPARAM round)
{
    // The multiplier is odd, so different parameters keep different keys modulo 2^32. There are no
    // ties, and the order is consistent, as a sort needs.
    const unsigned x = unsigned(a) * 2246822519u + unsigned(round), y = unsigned(b) * 2246822519u + unsigned(round);
    return x < y ? -1 : x > y ? 1 : 0;
}

// The time the tree list sees during type-ahead. It is a global because the lambda given to
// SetTreeListClock captures nothing.
std::uint32_t g_BenchNow = 0;

struct tagTreeListFlat {
    CBenchParent parent;
    CTreeListCtrl ctrl;
    tagTreeListFlat()
    {
        parent.resize(800, 600);
        RegisterTreeListClass();
        ctrl.Create(TL_WS_CHILD | TL_WS_VISIBLE, QRect(0, 0, 800, 600), &parent, 1);
        ctrl.InsertColumn(0, u"Name", 300);
        ctrl.InsertColumn(1, u"Value", -1);
        ctrl.SetItemHeight(g_RowHeight);
        parent.show();
        for (int k = 0; k < kSiblings; ++k) {
            const QString t = SiblingText(k);
            // 7919 shares no factor with 5000, so the parameters are the numbers 0 to 4999, each
            // once, in scattered order: k = 1 gets 2919, k = 2 gets 838. Sorting by callback
            // therefore has one possible result.
            const HTREEITEM h = ctrl.InsertItem(TVIF_TEXT | TVIF_PARAM, reinterpret_cast<const char16_t *>(t.utf16()),
                                                0, 0, 0, 0, LPARAM((k * 7919) % kSiblings), TVI_ROOT, TVI_LAST);
            ctrl.SetItemText(h, 1, QString::number(k));
        }
    }
    void Shuffle(int round)
    {
        TVSORTCB s{TVI_ROOT, CompareShuffled, LPARAM(round)};
        ctrl.SortChildrenCB(&s);
    }
    void SortText() { ctrl.SortChildren(TVI_ROOT); }
    void SortCallback()
    {
        TVSORTCB s{TVI_ROOT, CompareParams, 0};
        ctrl.SortChildrenCB(&s);
    }
    // One typed character whose only match is the row before the caret:
    // every row is looked at.
    void TypeAhead()
    {
        // Time jumps ahead before each character, so that '#' begins a new search rather than
        // extending the last one.
        g_BenchNow += 5000;
        ctrl.SendMessage(WM_CHAR, u'#', 1);
    }
    // Serves as the untimed step before a search as well as the first setup: a hit takes the caret
    // to row 0, and it must be back on row 1 for the next search to go through the whole list.
    void PrepareTypeAhead()
    {
        SetTreeListClock([]() { return g_BenchNow; });
        ctrl.SetItemText(ctrl.GetRowItem(0), 0, u"#first");
        ctrl.SelectItem(ctrl.GetRowItem(1));
    }
    void Move(int k)
    {
        // Packs the point as WM_MOUSEMOVE expects it, x in the low word and y in the high word. x
        // stays within 0 to 779 and y within 20 to 579; k = 100 gives (580, 200). The formulas are
        // repeated in Hit and on the other side, and must stay alike for both to probe the same
        // points.
        const LPARAM pos = LPARAM((k * 37) % 780) | (LPARAM(20 + (k * 13) % 560) << 16);
        ctrl.SendMessage(WM_MOUSEMOVE, 0, pos);
    }
    HTREEITEM Hit(int k)
    {
        TVHITTESTINFO info{{(k * 37) % 780, 20 + (k * 13) % 560}, 0, 0};
        return ctrl.HitTest(&info);
    }
};

// Column 0 holds the name, column 1 the number that stands in for the tree list's item parameter,
// and column 2 the shuffle key. The flat templates use it and tagTreeListFlat through the same
// member names.
struct tagTreeWidgetFlat {
    QTreeWidget tree;
    tagTreeWidgetFlat()
    {
        tree.resize(800, 600);
        tree.setColumnCount(3);
        tree.setUniformRowHeights(true);
        tree.setRootIsDecorated(false);
        tree.show();
        QList<QTreeWidgetItem *> items;
        for (int k = 0; k < kSiblings; ++k) {
            auto *item = new QTreeWidgetItem;
            item->setText(0, SiblingText(k));
            // Stored as an int, not as text, so that sorting this column compares numbers: 838
            // comes before 2919.
            item->setData(1, Qt::DisplayRole, (k * 7919) % kSiblings);
            items.append(item);
        }
        // The items are created without a parent and handed over in one call; from then on the
        // tree owns them.
        tree.addTopLevelItems(items);
    }
    void Shuffle(int round)
    {
        for (int k = 0; k < tree.topLevelItemCount(); ++k)
            tree.topLevelItem(k)->setData(2, Qt::DisplayRole, int((unsigned(k) * 2246822519u + unsigned(round)) >> 1));
        tree.sortItems(2, Qt::AscendingOrder);
    }
    void SortText() { tree.sortItems(0, Qt::AscendingOrder); }
    void SortCallback() { tree.sortItems(1, Qt::AscendingOrder); }
    void TypeAhead()
    {
        // A search without text resets the view's collected input, the counterpart of the clock
        // jump on the tree list's side.
        tree.keyboardSearch(QString());
        tree.keyboardSearch(QStringLiteral("#"));
    }
    void PrepareTypeAhead()
    {
        tree.topLevelItem(0)->setText(0, QStringLiteral("#first"));
        tree.setCurrentItem(tree.topLevelItem(1));
    }
    void Move(int k)
    {
        // What a mouse move costs the view: the cell under the point.
        const QPoint p((k * 37) % 780, 20 + (k * 13) % 560);
        // Volatile forces the result to be stored, so the lookup cannot be optimised away as
        // unused.
        volatile bool valid = tree.indexAt(p).isValid();
        (void)valid;
    }
    QTreeWidgetItem *Hit(int k)
    {
        const QPoint p((k * 37) % 780, 20 + (k * 13) % 560);
        return tree.itemAt(p);
    }
};

template <class Side>
double SortByText()
{
    Side side;
    int round = 0;
    // Shuffling before each timed sort matters: otherwise every sort after the first would run on
    // a list already in order.
    return SecondsPerCall([&] { side.SortText(); }, kMinSeconds, [&] { side.Shuffle(++round); });
}

template <class Side>
double SortByCallback()
{
    Side side;
    int round = 0;
    return SecondsPerCall([&] { side.SortCallback(); }, kMinSeconds, [&] { side.Shuffle(++round); });
}

template <class Side>
double TypeAheadSearch()
{
    Side side;
    side.PrepareTypeAhead();
    QApplication::processEvents();
    return SecondsPerCall([&] { side.TypeAhead(); }, kMinSeconds, [&] { side.PrepareTypeAhead(); });
}

// Calls in batches of 1,000, so that the clock is read seldom.
template <class Side>
double HitTest()
{
    Side side;
    QApplication::processEvents();
    int k = 0;
    // The volatile store keeps each hit test's result in use. Dividing the batch's time by 1000 at
    // the end gives seconds for one test.
    volatile bool hit = false;
    return SecondsPerCall(
               [&] {
                   for (int i = 0; i < 1000; ++i)
                       hit = side.Hit(++k) != 0;
               },
               kMinSeconds)
           / 1000;
}

template <class Side>
double MouseMove()
{
    Side side;
    QApplication::processEvents();
    int k = 0;
    return SecondsPerCall(
               [&] {
                   for (int i = 0; i < 1000; ++i)
                       side.Move(++k);
               },
               kMinSeconds)
           / 1000;
}

// Both sides do the same work: the same items, row height, rows shown and
// texts after a refresh, and a whole-widget picture of the same size that
// is not blank.
int Check()
{
    int failures = 0;
    // Reports a failure and carries on, so one run lists all the checks that do not hold.
    auto expect = [&](bool ok, const char *what) {
        if (!ok) {
            std::fprintf(stderr, "check failed: %s\n", what);
            ++failures;
        }
    };
    const int n = 2500;
    tagTreeListSide ours(n);
    tagTreeWidgetSide peer(n);
    QApplication::processEvents();
    expect(ours.RowHeight() == g_RowHeight && peer.RowHeight() == g_RowHeight, "same row height");
    expect(ours.Items() == kGroups + n, "the tree list holds every row");
    ours.Expand(true);
    peer.Expand(true);
    QApplication::processEvents();
    int peerShown = 0;
    // The iterator visits collapsed items too, hence the condition: a group always counts, a child
    // only if it has a row's height or its group is expanded. With 2500 rows the sum has to be
    // 2550.
    for (QTreeWidgetItemIterator it(&peer.tree); *it; ++it)
        peerShown += peer.tree.visualItemRect(*it).height() == g_RowHeight || !(*it)->parent() || (*it)->parent()->isExpanded();
    expect(peerShown == kGroups + n && ours.ShownRows() == kGroups + n, "both show every row when expanded");
    const int fitOurs = int(ours.ctrl.GetVisibleCount()), fitPeer = peer.tree.viewport()->height() / g_RowHeight;
    // One row of leeway, because the division drops a partly visible row and the two headers need
    // not be equally high.
    expect(std::abs(fitOurs - fitPeer) <= 1, "as many rows fit on both");
    ours.Refresh(7);
    peer.Refresh(7);
    QApplication::processEvents();
    // The last k that hits row 123: (5000 - 1 - 123) / 2500 is 1, so k = 2623. Round 7 first
    // writes "130" there and then "2630", and the later text must be the one that remains.
    const int lastWrite = (kRefreshCells - 1 - 123) / n * n + 123; // the refresh wraps round the rows
    expect(ours.Text(123, kColumns - 1) == QString::number(lastWrite + 7)
               && peer.Text(123, kColumns - 1) == ours.Text(123, kColumns - 1),
           "a refresh sets the same texts");
    const QImage a = WholeWidget(ours.Widget()), b = WholeWidget(peer.Widget());
    expect(a.size() == b.size() && a.size() == QSize(800, 600), "whole widgets of the same size are painted");
    expect(a.pixel(400, 300) != qRgb(0, 0, 0) && b.pixel(400, 300) != qRgb(0, 0, 0), "both pictures are painted");
    std::printf("bench_treelist checks: %s\n", failures ? "FAILED" : "passed");
    return failures ? 1 : 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Set before QApplication is constructed, since that is when the platform plugin is chosen.
    // Without a setting from the environment the benchmark runs offscreen and needs no display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    // A fixed style keeps the measured row height and the painting from depending on the desktop's
    // own style.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication app(argc, argv);
    // Comes after the application exists, as widgets need it, and before Check or any run, as both
    // tree-list types read the height in their constructors.
    g_RowHeight = MeasureTreeWidgetRowHeight();
    // Recognised only as the first argument left after QApplication has removed the options it
    // handles itself. Check's result becomes the exit code, 1 on failure, which CTest reads.
    if (argc >= 2 && std::strcmp(argv[1], "--check") == 0)
        return Check();

    CAlternatingRuns runs(argc, argv);
    auto sized = [&](const char *op, double (*ours)(int), double (*peer)(int)) {
        // Gives one comparison per size, named like "Build/2500". The inner lambdas copy n and the
        // function pointers, so they do not depend on the loop variable staying alive.
        for (const int n : kSizes)
            runs.Compare(std::string(op) + "/" + std::to_string(n), [=] { return ours(n); }, [=] { return peer(n); });
    };
    sized("Build", Build<tagTreeListSide>, Build<tagTreeWidgetSide>);
    sized("ExpandCollapse", ExpandCollapse<tagTreeListSide>, ExpandCollapse<tagTreeWidgetSide>);
    sized("FirstPaint", FirstPaint<tagTreeListSide>, FirstPaint<tagTreeWidgetSide>);
    sized("RepeatedPaint", RepeatedPaint<tagTreeListSide>, RepeatedPaint<tagTreeWidgetSide>);
    sized("Refresh5000Cells", RefreshCells<tagTreeListSide>, RefreshCells<tagTreeWidgetSide>);
    runs.Compare("SortByText/5000", SortByText<tagTreeListFlat>, SortByText<tagTreeWidgetFlat>);
    runs.Compare("SortByCallback/5000", SortByCallback<tagTreeListFlat>, SortByCallback<tagTreeWidgetFlat>);
    runs.Compare("TypeAheadSearch/5000", TypeAheadSearch<tagTreeListFlat>, TypeAheadSearch<tagTreeWidgetFlat>);
    runs.Compare("HitTest/5000", HitTest<tagTreeListFlat>, HitTest<tagTreeWidgetFlat>);
    runs.Compare("MouseMove/5000", MouseMove<tagTreeListFlat>, MouseMove<tagTreeWidgetFlat>);
    std::printf("row height of both sides: %d pixels\n", g_RowHeight);
    runs.Print("TreeList", "QTreeWidget");
    return 0;
}
