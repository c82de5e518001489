// The tree-list control against a QTreeWidget holding the same content:
// the parameter tree of a drive (50 groups, n rows of 8 columns), built,
// expanded and collapsed, painted into an 800 x 600 viewport, and its value
// cells refreshed. Prints each figure and the ratio tree-list / QTreeWidget.
#include "CTreeListCtrl.h"
#include "CTreeListWnd.h"

#include <QApplication>
#include <QImage>
#include <QPainter>
#include <QStyle>
#include <QStyleFactory>
#include <QTreeWidget>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int kGroups = 50;
constexpr int kColumns = 8;
constexpr int kRefreshCells = 5000;

class CBenchParent : public QWidget, public CMessageWnd {
public:
    CBenchParent() : CMessageWnd(this) {}
};

QString CellText(int row, int column)
{
    if (column == 0)
        return QStringLiteral("P%1.%2").arg(row / 100 % 50, 2, 10, QChar('0')).arg(row % 100, 2, 10, QChar('0'));
    if (column == 1)
        return QStringLiteral("Parameter name of code %1").arg(row);
    return QString::number(row * 7 + column);
}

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
        parent.show();
        for (int g = 0; g < kGroups; ++g)
            groups.push_back(ctrl.InsertItem(QStringLiteral("P%1").arg(g, 2, 10, QChar('0'))));
        for (int r = 0; r < n; ++r) {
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
    void Paint(QImage &img)
    {
        QPainter p(&img);
        static_cast<CTreeListWnd *>(ctrl.GetWidget())->viewport()->render(&p);
    }
    void Refresh(int round)
    {
        for (int k = 0; k < kRefreshCells; ++k)
            ctrl.SetItemText(rows[size_t(k) % rows.size()], kColumns - 1, QString::number(k + round));
    }
};

struct tagTreeWidgetSide {
    QTreeWidget tree;
    std::vector<QTreeWidgetItem *> groups, rows;

    explicit tagTreeWidgetSide(int n)
    {
        tree.resize(800, 600);
        tree.setColumnCount(kColumns);
        tree.setAlternatingRowColors(true);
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
    void Paint(QImage &img)
    {
        QPainter p(&img);
        tree.viewport()->render(&p);
    }
    void Refresh(int round)
    {
        for (int k = 0; k < kRefreshCells; ++k)
            rows[size_t(k) % rows.size()]->setText(kColumns - 1, QString::number(k + round));
    }
};

template <class Side>
void Build(benchmark::State &state)
{
    const int n = int(state.range(0));
    for (auto _ : state) {
        auto side = std::make_unique<Side>(n);
        benchmark::DoNotOptimize(side.get());
        state.PauseTiming();
        side.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

template <class Side>
void ExpandCollapse(benchmark::State &state)
{
    Side side(int(state.range(0)));
    QApplication::processEvents();
    for (auto _ : state) {
        side.Expand(true);
        side.Expand(false);
    }
}

template <class Side>
void FirstPaint(benchmark::State &state)
{
    QImage img(800, 600, QImage::Format_RGB32);
    for (auto _ : state) {
        state.PauseTiming();
        auto side = std::make_unique<Side>(int(state.range(0)));
        side->Expand(true);
        QApplication::processEvents();
        state.ResumeTiming();
        side->Paint(img);
        state.PauseTiming();
        side.reset();
        QApplication::processEvents();
        state.ResumeTiming();
    }
}

template <class Side>
void RepeatedPaint(benchmark::State &state)
{
    Side side(int(state.range(0)));
    side.Expand(true);
    QApplication::processEvents();
    QImage img(800, 600, QImage::Format_RGB32);
    side.Paint(img);
    for (auto _ : state)
        side.Paint(img);
}

template <class Side>
void RefreshAndPaint(benchmark::State &state)
{
    Side side(int(state.range(0)));
    side.Expand(true);
    QApplication::processEvents();
    QImage img(800, 600, QImage::Format_RGB32);
    int round = 0;
    for (auto _ : state) {
        side.Refresh(++round);
        side.Paint(img);
    }
}

#define DD_PAIR(fn)                                                                                 \
    BENCHMARK_TEMPLATE(fn, tagTreeListSide)->Name("TreeList/" #fn)->Arg(2500)->Arg(5000)->Arg(10000) \
        ->Unit(benchmark::kMillisecond)->MinTime(0.2);                                               \
    BENCHMARK_TEMPLATE(fn, tagTreeWidgetSide)->Name("QTreeWidget/" #fn)->Arg(2500)->Arg(5000)->Arg(10000) \
        ->Unit(benchmark::kMillisecond)->MinTime(0.2)

DD_PAIR(Build);
DD_PAIR(ExpandCollapse);
DD_PAIR(FirstPaint);
DD_PAIR(RepeatedPaint);
DD_PAIR(RefreshAndPaint);

// Flat lists of 5,000 siblings: sorting, type-ahead and hit testing.
constexpr int kSiblings = 5000;

QString SiblingText(int k)
{
    // Mixed case and a spread of first letters, in no order.
    const unsigned h = unsigned(k) * 2654435761u;
    const QChar first = QChar(((h >> 8) & 1) ? u'a' + int(h % 26) : u'A' + int(h % 26));
    return QString(first) + QStringLiteral("-%1-name").arg(h % 100000u, 5, 10, QChar('0'));
}

int CompareParams(LPARAM a, LPARAM b, LPARAM) { return a < b ? -1 : a > b ? 1 : 0; }
int CompareShuffled(LPARAM a, LPARAM b, LPARAM round)
{
    const unsigned x = unsigned(a) * 2246822519u + unsigned(round), y = unsigned(b) * 2246822519u + unsigned(round);
    return x < y ? -1 : x > y ? 1 : 0;
}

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
        parent.show();
        for (int k = 0; k < kSiblings; ++k) {
            const QString t = SiblingText(k);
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
        g_BenchNow += 5000;
        ctrl.SendMessage(WM_CHAR, u'#', 1);
    }
    void PrepareTypeAhead()
    {
        SetTreeListClock([]() { return g_BenchNow; });
        ctrl.SetItemText(ctrl.GetRowItem(0), 0, u"#first");
        ctrl.SelectItem(ctrl.GetRowItem(1));
    }
    void Move(int k)
    {
        const LPARAM pos = LPARAM((k * 37) % 780) | (LPARAM(20 + (k * 13) % 560) << 16);
        ctrl.SendMessage(WM_MOUSEMOVE, 0, pos);
    }
    HTREEITEM Hit(int k)
    {
        TVHITTESTINFO info{{(k * 37) % 780, 20 + (k * 13) % 560}, 0, 0};
        return ctrl.HitTest(&info);
    }
};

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
            item->setData(1, Qt::DisplayRole, (k * 7919) % kSiblings);
            items.append(item);
        }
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
        benchmark::DoNotOptimize(tree.indexAt(p));
    }
    QTreeWidgetItem *Hit(int k)
    {
        const QPoint p((k * 37) % 780, 20 + (k * 13) % 560);
        return tree.itemAt(p);
    }
};

template <class Side>
void SortByText(benchmark::State &state)
{
    Side side;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        side.Shuffle(++round);
        state.ResumeTiming();
        side.SortText();
    }
}

template <class Side>
void SortByCallback(benchmark::State &state)
{
    Side side;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        side.Shuffle(++round);
        state.ResumeTiming();
        side.SortCallback();
    }
}

template <class Side>
void TypeAheadSearch(benchmark::State &state)
{
    Side side;
    side.PrepareTypeAhead();
    QApplication::processEvents();
    for (auto _ : state) {
        state.PauseTiming();
        side.PrepareTypeAhead();
        state.ResumeTiming();
        side.TypeAhead();
    }
}

template <class Side>
void HitTest(benchmark::State &state)
{
    Side side;
    QApplication::processEvents();
    int k = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(side.Hit(++k));
}

template <class Side>
void MouseMove(benchmark::State &state)
{
    Side side;
    QApplication::processEvents();
    int k = 0;
    for (auto _ : state)
        side.Move(++k);
}

#define DD_FLAT(fn)                                                                                      \
    BENCHMARK_TEMPLATE(fn, tagTreeListFlat)->Name("TreeList/" #fn "/5000")->Unit(benchmark::kMicrosecond)   \
        ->MinTime(0.2);                                                                                   \
    BENCHMARK_TEMPLATE(fn, tagTreeWidgetFlat)->Name("QTreeWidget/" #fn "/5000")->Unit(benchmark::kMicrosecond) \
        ->MinTime(0.2)

DD_FLAT(SortByText);
DD_FLAT(SortByCallback);
DD_FLAT(TypeAheadSearch);
DD_FLAT(HitTest);
DD_FLAT(MouseMove);

// Keeps the time per iteration of every run, for the ratio table.
class CRatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run> &runs) override
    {
        for (const Run &r : runs)
            if (r.iterations > 0)
                times[r.benchmark_name()] = r.GetAdjustedRealTime() * 1000.0 / benchmark::GetTimeUnitMultiplier(r.time_unit);
        ConsoleReporter::ReportRuns(runs);
    }
    std::map<std::string, double> times;
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen")
                                                                     : qgetenv("QT_QPA_PLATFORM"));
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // operation -> n -> (tree-list, QTreeWidget)
    std::map<std::string, std::map<int, std::pair<double, double>>> table;
    for (const auto &[name, t] : reporter.times) {
        const bool ours = name.rfind("TreeList/", 0) == 0;
        const bool theirs = name.rfind("QTreeWidget/", 0) == 0;
        if (!ours && !theirs)
            continue;
        std::string rest = name.substr(name.find('/') + 1);
        const std::string op = rest.substr(0, rest.find('/'));
        const int n = std::atoi(rest.substr(rest.find('/') + 1).c_str());
        (ours ? table[op][n].first : table[op][n].second) = t;
    }
    std::printf("\n%-16s %6s %13s %15s %7s\n", "operation", "n", "TreeList ms", "QTreeWidget ms", "ratio");
    for (const auto &[op, byN] : table)
        for (const auto &[n, t] : byN)
            std::printf("%-16s %6d %13.5f %15.5f %7.2f\n", op.c_str(), n, t.first, t.second,
                        t.second > 0 ? t.first / t.second : 0.0);
    benchmark::Shutdown();
    return 0;
}
