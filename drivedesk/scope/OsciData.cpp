#include "OsciData.h"

tagOsciChannel g_OsciChannel[OSCI_CHANNEL_COUNT];
uint32_t g_OsciSelect[OSCI_CHANNEL_COUNT][2] = {};
int g_OsciChannelCount = 0;
std::atomic<int> g_bOsciRunning{0};
std::atomic<int> g_bMachineListChanging{0};

void InitOsciData()
{
    for (auto &c : g_OsciChannel)
        c = tagOsciChannel();
    for (auto &s : g_OsciSelect)
        s[0] = s[1] = 0;
    g_OsciChannelCount = 0;
}
