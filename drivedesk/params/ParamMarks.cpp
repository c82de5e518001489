/*
 * Works on the watched-code list in a drive's data folder, where a code is a record holding its
 * code word as the first value. Reading, adding and removing each load the folder pointer and walk
 * or change the list within one hold of the drive's lock, so no index or record pointer outlives
 * it. A missing drive or folder gives an empty list or false.
 */
#include "ParamMarks.h"

#include "CMachine.h"

#include "projstore/CConverterFile.h"

tagValueInfo MakeMarkRecord(int codeWord)
{
    tagValueInfo record;
    record.nStringCount = 0;
    record.nValueCount = 1;
    record.nValue[0] = codeWord;
    return record;
}

bool HasMarkFolder(CMachine *pMachine)
{
    // The answer can be out of date by the next call, so the other functions load the pointer
    // again under the lock.
    return pMachine && pMachine->m_pConverterFile.load();
}

std::vector<int32_t> ReadMarkWords(CMachine *pMachine)
{
    if (!pMachine)
        return {};
    return pMachine->WithLock([pMachine] {
        std::vector<int32_t> words;
        if (CConverterFile *folder = pMachine->m_pConverterFile.load()) {
            const int n = folder->GetMarkCount();
            // Records without a value are skipped, so a position in the result need not be the
            // record's index in the folder.
            for (int i = 0; i < n; ++i)
                if (const tagValueInfo *mark = folder->GetMark(i); mark && mark->nValueCount > 0)
                    words.push_back(mark->nValue[0]);
        }
        return words;
    });
}

bool AddCodeMark(CMachine *pMachine, int codeWord)
{
    if (!pMachine)
        return false;
    return pMachine->WithLock([pMachine, codeWord] {
        CConverterFile *folder = pMachine->m_pConverterFile.load();
        // The store adds nothing for a record equal to one it keeps.
        return folder && folder->AddMark(MakeMarkRecord(codeWord));
    });
}

bool RemoveCodeMark(CMachine *pMachine, int codeWord)
{
    if (!pMachine)
        return false;
    return pMachine->WithLock([pMachine, codeWord] {
        CConverterFile *folder = pMachine->m_pConverterFile.load();
        if (!folder)
            return false;
        const int n = folder->GetMarkCount();
        // The loop ends with the first removal, so the count taken before it is not used on a
        // changed list.
        for (int i = 0; i < n; ++i) {
            const tagValueInfo *mark = folder->GetMark(i);
            if (mark && mark->nValueCount > 0 && mark->nValue[0] == codeWord)
                return folder->DelMark(i);
        }
        return false;
    });
}
