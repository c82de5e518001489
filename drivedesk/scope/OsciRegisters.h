// The drive's oscilloscope registers: KQ6600 has its own set, every other
// model the default one. Each is written with the value 1 (function 6),
// but the set-up block, a function-7 write at the first signal row's slot
// register, which the demo tables keep equal to the set-up register here.
#pragma once

#include <QString>

#include <cstdint>

struct tagOsciRegisters {
    uint32_t nStart;        // a run starts
    uint32_t nStartSecond;  // the start write completed
    uint32_t nStop;
    uint32_t nFaultWave;    // upload the waveforms of the last fault
    uint32_t nSetup;        // the reply of the set-up block
};

inline constexpr tagOsciRegisters OSCI_REGISTERS_DEFAULT{0x3200, 0x3212, 0x3213, 0x3214, 0x3220};
inline constexpr tagOsciRegisters OSCI_REGISTERS_KQ6600{0x3202, 0x3200, 0x3201, 0x2004, 0x4100};

inline const tagOsciRegisters &OsciRegistersOf(const QString &model)
{
    return model == QLatin1String("KQ6600") ? OSCI_REGISTERS_KQ6600 : OSCI_REGISTERS_DEFAULT;
}
