/*
 * Copies one day's records of a chosen kind out of a drive's data folder. CopyDayRecords does the
 * whole job inside the drive's lock: it fetches the folder, lets DayList pick the day's file,
 * limits the wanted range to what is there and copies record by record. The file pointer never
 * leaves the lock, so callers hold only plain copies.
 */
#include "HistoryRecords.h"

#include "CMachine.h"

#include "projstore/CConverterFile.h"
#include "projstore/CDataFile.h"
#include "projstore/CFileException.h"

#include <algorithm>
#include <memory>

namespace {

const CDataFile *DayList(CConverterFile *folder, enHistoryKind kind, int month, int day)
{
    switch (kind) {
    case enHistoryKind::HISTORY_FAULT:
        return folder->GetFaultByTime(month, day);
    case enHistoryKind::HISTORY_STATE:
        return folder->GetStateByTime(month, day);
    case enHistoryKind::HISTORY_ALARM_HANDLE:
        return folder->GetAlarmHandleByTime(month, day);
    }
    return nullptr;
}

tagHistoryRecord CopyRecord(const tagValueInfo &r)
{
    tagHistoryRecord copy;
    // The stored count is limited to the array's size, so a damaged record cannot make the copy
    // read past nValue.
    const int values = std::clamp(r.nValueCount, 0, tagValueInfo::MAX_COUNT);
    copy.values.assign(r.nValue, r.nValue + values);
    if (r.nStringCount > 0) {
        copy.bHasText = true;
        copy.strText = QString::fromStdString(r.strValue[0]);
    }
    return copy;
}

} // namespace

bool HasDataFolder(const CMachine *pMachine)
{
    return pMachine && pMachine->m_pConverterFile.load();
}

tagDayRecords CopyDayRecords(CMachine *pMachine, enHistoryKind kind, int month, int day, int first, int count)
{
    tagDayRecords out;
    if (!pMachine)
        return out;
    pMachine->WithLock([&] {
        CConverterFile *folder = pMachine->m_pConverterFile;
        if (!folder)
            return;
        const CDataFile *file = nullptr;
        try {
            file = DayList(folder, kind, month, day);
        } catch (const CFileException &) {
            // A day file that cannot be read counts as not found.
            return;
        }
        if (!file)
            return;
        out.bFound = true;
        out.nTotal = file->GetTipCount();
        first = std::clamp(first, 0, out.nTotal);
        // With 10 records, first 8 and the default count, n is 2. Taking the minimum against the
        // remainder avoids computing first + count, which would overflow for INT_MAX.
        const int n = std::min(count, out.nTotal - first);
        // An empty range still reports bFound and nTotal. A negative count also ends here, before
        // the cast to size_t below.
        if (n <= 0)
            return;
        out.records.reserve(size_t(n));
        // Records are decoded one at a time, only those asked for.
        auto record = std::make_unique<tagValueInfo>();
        // A record that cannot be read is skipped, so records may hold fewer than n entries and an
        // entry's position need not match its number in the day.
        for (int k = first; k < first + n; ++k)
            if (file->ReadTip(k, *record))
                out.records.push_back(CopyRecord(*record));
    });
    return out;
}
