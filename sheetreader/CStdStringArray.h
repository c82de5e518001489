// One loaded table file: a matrix of cell texts (UTF-8), rows of any length.
#pragma once

#include <string>
#include <vector>

class CStdStringArray {
public:
    CStdStringArray() = default;

    // Number of rows.
    int getRow() const { return static_cast<int>(m_Rows.size()); }
    // Number of columns of the widest row.
    int getCol() const { return m_nCols; }
    // The cell text; "" for an empty cell and for a cell beyond its row or the matrix.
    const std::string &getString(int col, int row) const;

    void appendRow(std::vector<std::string> cells);
    void clear();

private:
    std::vector<std::vector<std::string>> m_Rows;
    int m_nCols = 0;
};
