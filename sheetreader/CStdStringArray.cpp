/*
 * Stores rows of unequal length as they come and answers any position outside them with an empty
 * text.
 */
#include "CStdStringArray.h"

#include <algorithm>

const std::string &CStdStringArray::getString(int col, int row) const
{
    // Static, because the returned reference must outlive the call.
    static const std::string empty;
    if (row < 0 || row >= getRow())
        return empty;
    const auto &cells = m_Rows[static_cast<size_t>(row)];
    if (col < 0 || col >= static_cast<int>(cells.size()))
        return empty;
    return cells[static_cast<size_t>(col)];
}

void CStdStringArray::appendRow(std::vector<std::string> cells)
{
    // Widths 3, then 2 keep 3.
    m_nCols = std::max(m_nCols, static_cast<int>(cells.size()));
    m_Rows.push_back(std::move(cells));
}

void CStdStringArray::clear()
{
    std::vector<std::vector<std::string>>().swap(m_Rows); // its memory too
    m_nCols = 0;
}
