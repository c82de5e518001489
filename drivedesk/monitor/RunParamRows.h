// What the run-time value pane lists and shows, without a screen: the STATUS
// rows in the order of the drive's run-time records ("runtime.db", one
// record per listed row holding its index), the texts of a row and the
// values a block of status words brings.
#pragma once

#include <QString>

#include <cstdint>
#include <vector>

class CMachine;

// Rows of the drive's STATUS table; 0 without tables.
int StatusRowCount(const CMachine *pMachine);

// The values of the drive's run-time records, in stored order, read under
// the drive's lock. A drive without records first gets one per STATUS row,
// holding 0 to N - 1 in order.
std::vector<int32_t> RuntimeRowsOf(CMachine *pMachine);

// The rows to list, in record order: each row 1 to N - 1 once; row 0 (the
// run state, which the status and alarm views show), values outside the
// table and repeated rows list nothing.
std::vector<int> ListedStatusRows(const std::vector<int32_t> &records, int statusCount);

// A row is listed only when it has a register for the drive's link kind.
bool HasStatusRegister(const CMachine *pMachine, int row);
// Column 0 and 1 of a row's line: the row's two texts.
QString StatusCodeText(const CMachine *pMachine, int row);
QString StatusNameText(const CMachine *pMachine, int row);

// The value text of a row: for KQ6600 row 59 the 32-bit number of words 58
// (high) and 59 (low); otherwise the row's value text.
QString StatusValueText(const CMachine *pMachine, int row);

// The rows a status-word block (count << 16 | start register) fills: from
// the row of its start register on, one per word, never row 0 and never
// past the table; none when the start register is no STATUS row's.
std::vector<int> BlockRows(const CMachine *pMachine, int block);
