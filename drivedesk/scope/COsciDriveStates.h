// Which drives of the project are on line, by drive number (1 to 127): a
// snapshot taken once per datagram or poll, so the sample intake never
// walks the drive list per channel nor touches a drive object.
#pragma once

#include "OsciData.h"

#include <array>
#include <cstdint>
#include <list>

class CMachine;

class COsciDriveStates {
public:
    // Every drive number off line.
    COsciDriveStates() { m_Online.fill(0); }

    // From the project's drive list, in list order. The caller keeps the
    // list from changing meanwhile (the user-interface thread, or the
    // drive list's lock held).
    static COsciDriveStates FromList(const std::list<CMachine *> &drives);

    bool IsOnline(int driveNo) const
    {
        return driveNo > 0 && driveNo < OSCI_DRIVE_SLOTS && m_Online[size_t(driveNo)] != 0;
    }
    void SetOnline(int driveNo, bool online)
    {
        if (driveNo > 0 && driveNo < OSCI_DRIVE_SLOTS)
            m_Online[size_t(driveNo)] = online ? 1 : 0;
    }

private:
    std::array<uint8_t, OSCI_DRIVE_SLOTS> m_Online;
};
