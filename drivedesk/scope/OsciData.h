// The oscilloscope's channel table and the flags other subsystems read.
#pragma once

#include <QString>

#include <atomic>
#include <cstdint>

inline constexpr int OSCI_CHANNEL_COUNT = 20;
inline constexpr int OSCI_NO_DRIVE = 128;

struct tagOsciChannel {
    bool bUsed = false;
    QString strName;        // the drive's name first, up to the first backslash
    int nMachineNo = OSCI_NO_DRIVE; // the drive's project position + 1
    QString strModel;
    QString strVersion;
    int nLinkType = 0;      // 0 serial, 1 Ethernet
};

extern tagOsciChannel g_OsciChannel[OSCI_CHANNEL_COUNT];
extern uint32_t g_OsciSelect[OSCI_CHANNEL_COUNT][2];
extern int g_OsciChannelCount;
extern std::atomic<int> g_bOsciRunning;
extern std::atomic<int> g_bMachineListChanging;

// Empties the channel table and the selection; run once before the program starts.
void InitOsciData();
