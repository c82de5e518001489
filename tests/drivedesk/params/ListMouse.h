// The mouse on a tree list as a user uses it: clicks on a cell, double
// clicks and right clicks, with the list's clock moved on between presses
// so that two clicks make a double click only when meant to. Install
// ListClock() with SetTreeListClock before using them.
#pragma once

#include "CTreeListCtrl.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QTest>

#include <cstdint>

namespace listmouse {

inline uint32_t &ClockValue()
{
    static uint32_t clock = 100000;
    return clock;
}

inline uint32_t ListClock()
{
    return ClockValue();
}

inline QWidget *Viewport(CTreeListCtrl &list)
{
    return qobject_cast<QAbstractScrollArea *>(list.GetWidget())->viewport();
}

inline QPoint CellPoint(CTreeListCtrl &list, HTREEITEM item, int column)
{
    // Pending layouts first: the columns share the width the list has.
    QApplication::processEvents();
    list.EnsureVisible(item, column);
    Viewport(list)->repaint();
    RECT r{};
    list.GetCellRect(item, column, &r, FALSE);
    return QPoint(column == 0 ? r.right - 6 : (r.left + r.right) / 2, (r.top + r.bottom) / 2);
}

inline void Click(CTreeListCtrl &list, HTREEITEM item, int column)
{
    ClockValue() += 1000;
    QTest::mouseClick(Viewport(list), Qt::LeftButton, Qt::NoModifier, CellPoint(list, item, column));
}

inline void DoubleClick(CTreeListCtrl &list, HTREEITEM item, int column)
{
    const QPoint p = CellPoint(list, item, column);
    ClockValue() += 1000;
    QTest::mouseClick(Viewport(list), Qt::LeftButton, Qt::NoModifier, p);
    ClockValue() += 100;
    QTest::mouseDClick(Viewport(list), Qt::LeftButton, Qt::NoModifier, p);
    QTest::mouseRelease(Viewport(list), Qt::LeftButton, Qt::NoModifier, p);
}

inline void RightClick(CTreeListCtrl &list, HTREEITEM item, int column)
{
    ClockValue() += 1000;
    QTest::mouseClick(Viewport(list), Qt::RightButton, Qt::NoModifier, CellPoint(list, item, column));
}

// A right click below the last row.
inline void RightClickEmpty(CTreeListCtrl &list)
{
    ClockValue() += 1000;
    QWidget *view = Viewport(list);
    QTest::mouseClick(view, Qt::RightButton, Qt::NoModifier, QPoint(view->width() / 2, view->height() - 4));
}

} // namespace listmouse
