// A control driven like a user would: QTest mouse and key events on its
// viewport, a window that has the focus, and a clock the test sets.
#pragma once

#include "TreeListFixture.h"

#include <QTest>

class TreeListInputTest : public TreeListTest {
protected:
    void SetUp() override
    {
        TreeListTest::SetUp();
        s_Now = 100000;
        SetTreeListClock([]() { return s_Now; });
        parent->activateWindow();
        QApplication::setActiveWindow(parent.get());
        (void)QTest::qWaitForWindowActive(parent.get(), 2000);
    }
    void TearDown() override
    {
        SetTreeListClock({});
        TreeListTest::TearDown();
    }

    static void Advance(std::uint32_t ms) { s_Now += ms; }
    QWidget *View() { return Wnd()->viewport(); }

    // A point on the text of a cell (column 0: the item's label).
    QPoint TextPoint(HTREEITEM item, int column = 0)
    {
        View()->repaint(); // texts are measured when painted
        RECT r{};
        GetCellRect(&r, St(), std::uint32_t(item), St().columnCount ? (0x81u | (UINT(column) << 24)) : 0x01u);
        return QPoint(r.left + 3, (r.top + r.bottom) / 2);
    }
    void Click(HTREEITEM item, int column = 0, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        QTest::mouseClick(View(), Qt::LeftButton, mods, TextPoint(item, column));
    }
    // Two presses 100 ms apart on the same spot.
    void DoubleClick(HTREEITEM item, int column = 0)
    {
        const QPoint p = TextPoint(item, column);
        QTest::mouseClick(View(), Qt::LeftButton, Qt::NoModifier, p);
        Advance(100);
        QTest::mouseDClick(View(), Qt::LeftButton, Qt::NoModifier, p);
        QTest::mouseRelease(View(), Qt::LeftButton, Qt::NoModifier, p);
    }
    void Key(int key, Qt::KeyboardModifiers mods = Qt::NoModifier) { QTest::keyClick(Wnd(), Qt::Key(key), mods); }
    void Move(const QPoint &p, Qt::MouseButtons buttons = Qt::NoButton)
    {
        QMouseEvent ev(QEvent::MouseMove, QPointF(p), View()->mapToGlobal(QPointF(p)), Qt::NoButton, buttons,
                       Qt::NoModifier);
        QApplication::sendEvent(View(), &ev);
    }
    size_t Count(UINT code) const
    {
        size_t n = 0;
        for (const auto &r : parent->records)
            n += r.code == code;
        return n;
    }

    // Rows of texts under the root, optionally with cells of further columns.
    std::vector<HTREEITEM> Fill(std::initializer_list<const char16_t *> texts)
    {
        std::vector<HTREEITEM> items;
        for (const char16_t *t : texts)
            items.push_back(Add(t));
        return items;
    }
    void Columns(int count, int width = 100)
    {
        for (int c = 0; c < count; ++c)
            ctrl->InsertColumn(c, u"C", width);
    }

    static inline std::uint32_t s_Now = 0;
};
