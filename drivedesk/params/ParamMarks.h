// The watched codes of a drive as its data folder keeps them ("mark.db"):
// one record per code, no string and one value, the code word
// (CodeWord). Every call takes the drive's lock, since the
// drive's own threads write the same folder.
#pragma once

#include "PackedCodes.h"

#include "projstore/tagValueInfo.h"

#include <cstdint>
#include <vector>

class CMachine;

inline int MarkCodeWord(int group, int index)
{
    return CodeWord(group, index);
}

tagValueInfo MakeMarkRecord(int codeWord);
// True when the drive keeps a data folder (and so its marks).
bool HasMarkFolder(CMachine *pMachine);
// The code words of the drive's marks in file order; empty without a folder.
std::vector<int32_t> ReadMarkWords(CMachine *pMachine);
// Appends the mark of the code word unless it is there already; false
// without a folder.
bool AddCodeMark(CMachine *pMachine, int codeWord);
// Removes the first mark of the code word; false when there is none.
bool RemoveCodeMark(CMachine *pMachine, int codeWord);
