// Reading a monitoring view's list as the user sees it: the texts of a row
// by its place on screen, the state column's background, and a table of
// expected cells checked at once.
#pragma once

#include "CTreeListCtrl.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

inline QString Cell(const CTreeListCtrl &tree, int row, int column)
{
    return tree.GetItemString(tree.GetRowItem(row), column);
}

// Background of column 1 of a row.
inline COLORREF StateColour(const CTreeListCtrl &tree, int row)
{
    return COLORREF(tree.SendMessage(WM_TREELIST_GETBKCOLOR, tree.GetRowItem(row), 1));
}

// The texts of the first columns of every row, in the order shown.
inline std::vector<QStringList> Rows(const CTreeListCtrl &tree, int columns)
{
    std::vector<QStringList> rows;
    for (UINT r = 0; r < tree.GetRowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < columns; ++c)
            cells << Cell(tree, int(r), c);
        rows.push_back(cells);
    }
    return rows;
}

struct tagExpectedCell {
    int row;
    int column;
    QString text;
};

inline void ExpectCells(const CTreeListCtrl &tree, std::initializer_list<tagExpectedCell> cells)
{
    for (const tagExpectedCell &c : cells)
        EXPECT_EQ(Cell(tree, c.row, c.column), c.text) << "row " << c.row << ", column " << c.column;
}
