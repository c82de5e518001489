/*
 * Turns a drive's STATUS table, stored run-time records and live status words into the rows and
 * texts of a list. StatusRowCount supplies the table limit that the record seeding, the two text
 * lookups and BlockRows work within. RuntimeRowsOf returns the record values as stored, so they
 * have to pass through ListedStatusRows before they serve as rows. BlockRows goes the other way,
 * from an incoming block of words to the rows it refreshes.
 */
#include "RunParamRows.h"

#include "CMachine.h"
#include "ConfigTables.h"

#include "NumberText.h"

#include "projstore/CConverterFile.h"

#include <algorithm>

namespace {

// KQ6600 keeps a 32-bit reading in rows 58 (high word) and 59 (low word).
constexpr int kKq6600HighRow = 58;
constexpr int kKq6600LowRow = 59;

// A drive without tables has a row count of 0, so the range check also guards the pointer chain in
// the return.
const tagStatusItem *StatusRow(const CMachine *pMachine, int row)
{
    if (row < 0 || row >= StatusRowCount(pMachine))
        return nullptr;
    return &pMachine->m_pConfigTables->pStatus->items[row];
}

} // namespace

int StatusRowCount(const CMachine *pMachine)
{
    const tagStatusTable *status = pMachine && pMachine->m_pConfigTables ? pMachine->m_pConfigTables->pStatus : nullptr;
    // A count outside 0 to STATUS_TABLE_SIZE is cut to that range, so callers can use the result
    // as an index limit.
    return status ? std::clamp<int>(status->count, 0, STATUS_TABLE_SIZE) : 0;
}

std::vector<int32_t> RuntimeRowsOf(CMachine *pMachine)
{
    const int rows = StatusRowCount(pMachine);
    return pMachine->WithLock([&] {
        std::vector<int32_t> values;
        CConverterFile *folder = pMachine->m_pConverterFile;
        if (!folder)
            return values;
        // Seeding happens only while there are no records, so a stored selection and its order
        // survive. With 3 rows the new records hold 0, 1, 2.
        if (folder->GetRuntimeCount() == 0) {
            for (int row = 0; row < rows; ++row) {
                tagValueInfo record;
                record.nValueCount = 1;
                record.nValue[0] = row;
                folder->AddRuntime(record);
            }
        }
        for (int k = 0; k < folder->GetRuntimeCount(); ++k) {
            const tagValueInfo *record = folder->GetRuntime(k);
            // A record without a value becomes -1, which keeps positions in step with the records
            // and is dropped by ListedStatusRows.
            values.push_back(record && record->nValueCount > 0 ? record->nValue[0] : -1);
        }
        return values;
    });
}

std::vector<int> ListedStatusRows(const std::vector<int32_t> &records, int statusCount)
{
    std::vector<int> rows;
    for (int32_t value : records) {
        if (value <= 0 || value >= statusCount)
            continue;
        // The first occurrence fixes the position: records 3, 0, 3, 7, 1 with a count of 5 give
        // rows 3, 1.
        if (std::find(rows.begin(), rows.end(), int(value)) == rows.end())
            rows.push_back(int(value));
    }
    return rows;
}

bool HasStatusRegister(const CMachine *pMachine, int row)
{
    return pMachine->GetStatusAddress(row) > 0;
}

QString StatusCodeText(const CMachine *pMachine, int row)
{
    const tagStatusItem *item = StatusRow(pMachine, row);
    return item ? FieldText(item->szName) : QString();
}

QString StatusNameText(const CMachine *pMachine, int row)
{
    const tagStatusItem *item = StatusRow(pMachine, row);
    return item ? FieldText(item->szText) : QString();
}

QString StatusValueText(const CMachine *pMachine, int row)
{
    if (row == kKq6600LowRow && pMachine->GetModelName() == QLatin1String("KQ6600")) {
        // Each word is cut to 16 bits before joining, so a negative low word cannot spill into the
        // high half. Words 1 and 0x86A0 give 100000; 0xFFFF and 0xFFFE give -2.
        const uint32_t high = static_cast<uint16_t>(pMachine->m_StatusWords[kKq6600HighRow].load());
        const uint32_t low = static_cast<uint16_t>(pMachine->m_StatusWords[kKq6600LowRow].load());
        return FormatInt(static_cast<int32_t>(high << 16 | low));
    }
    return pMachine->FormatStatusValue(row);
}

std::vector<int> BlockRows(const CMachine *pMachine, int block)
{
    std::vector<int> rows;
    const int start = RegisterSpanFirst(uint32_t(block)), words = RegisterSpanCount(uint32_t(block));
    int first = 0, run = 0;
    pMachine->FindStatusRow(start, &first, &run);
    if (first > 1000 || run <= 0)
        return rows;
    // The span comes from the block's word count; run only has to be positive. First row 0 with 4
    // words in a 3-row table gives rows 1 and 2.
    const int end = std::min(first + words, StatusRowCount(pMachine));
    for (int row = first; row < end; ++row)
        if (row != 0)
            rows.push_back(row);
    return rows;
}
