/*
 * Plays a fault on a running demo drive by writing its registers; the functions keep no state of
 * their own and work on the map and model passed in. Raising a fault writes the record, the fault
 * words and then the run state, and the write hook ends it when the reset command arrives. The
 * unit setters write at fixed offsets and take no model.
 */
#include "DemoPlay.h"

namespace drivesim {

namespace {

constexpr uint16_t kFaultState = 4;
constexpr uint16_t kFaultReset = 7;
// Offsets in the KQ6600 unit registers (from DEMO_UNIT_FIRST); the
// presence mask is the last of them.
constexpr uint32_t kUnitState = 0;
constexpr uint32_t kPhaseStates = 1;
// The four blocks from here start 48 words apart; SetDemoPowerUnit uses the first 36 words of
// each.
constexpr uint32_t kVersions = 7;
constexpr uint32_t kTenths = 55;
constexpr uint32_t kWholes = 103;
constexpr uint32_t kAlarms = 151;
constexpr uint32_t kPresence = DEMO_UNIT_COUNT - 1;

} // namespace

void SetDemoFaultRecord(RegisterMap &map, const DemoModel &model, uint16_t code)
{
    const int record = model.FaultRecordRegister();
    if (record >= 0)
        for (int k = 0; k < model.faultRecordCount; ++k)
            map.Set(uint32_t(record + k), uint16_t(code * 10 + k));
}

void SetDemoRunState(RegisterMap &map, const DemoModel &model, uint16_t state)
{
    if (model.status.empty())
        return;
    map.Set(model.status[0].reg, state);
    map.Set(model.status[0].ethReg, state);
}

void RaiseDemoFaultWords(RegisterMap &map, const DemoModel &model, uint16_t dsp, uint32_t arm, uint16_t cabinet)
{
    // The record first, so a drive seen in the fault state has it.
    SetDemoFaultRecord(map, model, dsp);
    const int fault = model.FaultCodeRegister();
    if (fault >= 0)
        map.Load(uint32_t(fault), {dsp, uint16_t(arm & 0xFFFF), uint16_t(arm >> 16), cabinet});
    SetDemoRunState(map, model, kFaultState);
}

void PlayDemoFaultReset(RegisterMap &map, const DemoModel &model)
{
    // The hook keeps these two pointers, so the map and the model must outlive it.
    const DemoModel *m = &model;
    RegisterMap *target = &map;
    map.SetWriteHook([m, target](uint32_t reg, uint16_t value) -> uint8_t {
        if (reg == m->controlRegister && value == kFaultReset && !m->status.empty() &&
            target->Get(m->status[0].reg) == kFaultState)
            ClearDemoFault(*target, *m);
        return 0;
    });
}

void SetDemoUnitState(RegisterMap &map, uint16_t state)
{
    map.Set(DEMO_UNIT_FIRST + kUnitState, state);
}

void SetDemoUnitPresence(RegisterMap &map, uint16_t mask)
{
    map.Set(DEMO_UNIT_FIRST + kPresence, mask);
}

void SetDemoPhaseStates(RegisterMap &map, uint16_t a, uint16_t b, uint16_t c)
{
    map.Load(DEMO_UNIT_FIRST + kPhaseStates, {a, b, c});
}

void SetDemoPowerUnit(RegisterMap &map, int k, const DemoPowerUnit &unit)
{
    // An index out of range is ignored. Index 13 (phase B, second unit) puts its version at 4105 +
    // 7 + 13 = 4125.
    if (k < 0 || k >= 36)
        return;
    const uint32_t u = uint32_t(k);
    map.Set(DEMO_UNIT_FIRST + kVersions + u, unit.version);
    map.Set(DEMO_UNIT_FIRST + kTenths + u, unit.tenths);
    map.Set(DEMO_UNIT_FIRST + kWholes + u, unit.whole);
    map.Set(DEMO_UNIT_FIRST + kAlarms + u, unit.alarms);
}

} // namespace drivesim
