/*
 * Marks drives on line by list position: the first is drive 1, and a null entry uses up its
 * number.
 */
#include "COsciDriveStates.h"

#include "CMachine.h"

COsciDriveStates COsciDriveStates::FromList(const std::list<CMachine *> &drives)
{
    COsciDriveStates states;
    int driveNo = 1;
    for (const CMachine *drive : drives) {
        if (driveNo > OSCI_MAX_DRIVES)
            break;
        states.SetOnline(driveNo, drive && drive->m_nLinkState == 0);
        ++driveNo;
    }
    return states;
}
