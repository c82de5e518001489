/*
 * Turns the loader's done steps into a percentage, multiplied in 64 bits against overflow; 3 of 8
 * gives 37.
 */
#include "CLoadSplash.h"

void CLoadSplash::StepProgress(int value)
{
    if (value != 0)
        nDone += value;
    const int total = nTotal;
    if (total > 0) {
        long long percent = static_cast<long long>(nDone) * 100 / total;
        if (percent < 0)
            percent = 0;
        if (percent > 100)
            percent = 100;
        SetProgressPos(static_cast<int>(percent));
    }
}
