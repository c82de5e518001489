// What a demo drive reports, changed while it runs: its run state, the
// KQ6600 fault words and power units, and the fault reset it takes from the
// program, so that a test can play a fault from its start to its reset.
//
// The fault record that comes with a fault holds code x 10 + k in its code k
// (code: the fault code, for KQ6600 the DSP fault word).
#pragma once

#include "DemoModels.h"
#include "RegisterMap.h"

#include <cstdint>

namespace drivesim {

// The fault record of a fault code.
void SetDemoFaultRecord(RegisterMap &map, const DemoModel &model, uint16_t code);
// Status row 0, over both links: 1 to 5 (3 stopped, 4 fault).
void SetDemoRunState(RegisterMap &map, const DemoModel &model, uint16_t state);

// KQ6600: the fault state with its three fault words, the DSP word, the
// 32-bit ARM word (low half first) and the cabinet word, and the fault
// record of the DSP word.
void RaiseDemoFaultWords(RegisterMap &map, const DemoModel &model, uint16_t dsp, uint32_t arm, uint16_t cabinet);

// From now on a fault-reset command (7) written to the model's command
// register while the drive is in the fault state clears the fault; every
// write is stored as before. Replaces the map's write hook.
void PlayDemoFaultReset(RegisterMap &map, const DemoModel &model);

// KQ6600 power units, k = 12 x phase + unit (phase 0 A, 1 B, 2 C; unit 0-11).
struct DemoPowerUnit {
    uint16_t version = 0;   // two versions: bits 8-11 and 6-7, bits 2-5 and 0-1
    uint16_t tenths = 0;    // a measured value in tenths
    uint16_t whole = 0;     // a measured value in whole units
    uint16_t alarms = 0;    // bit b: ALARM entry 44 + b
};
// 0 normal, 1 a unit fault, anything else unknown.
void SetDemoUnitState(RegisterMap &map, uint16_t state);
// Bit u: unit u + 1 exists in every phase.
void SetDemoUnitPresence(RegisterMap &map, uint16_t mask);
// Per phase, bit u: unit u + 1 is working.
void SetDemoPhaseStates(RegisterMap &map, uint16_t a, uint16_t b, uint16_t c);
void SetDemoPowerUnit(RegisterMap &map, int k, const DemoPowerUnit &unit);

} // namespace drivesim
