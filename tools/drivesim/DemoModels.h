// Drives of the demo models of dist/Database: each model's tables are read
// from the database folder and registered as a drive model, so a simulated
// drive answers like a drive of that model (identification, probe writes,
// status words, current fault and fault record, function codes with their
// defaults, and for KQ6600 the unit and alarm-handling registers).
#pragma once

#include "RegisterMap.h"

#include <cstdint>
#include <string>
#include <vector>

namespace drivesim {

struct DemoCode {
    uint32_t reg = 0;       // the serial register (the demo tables use the same over UDP)
    uint32_t ethReg = 0;
    int group = 0;
    int index = 0;
    uint16_t value = 0;     // factory default as the model computes it
    int readMode = 0;       // 2: a masked code the program never reads
};

struct DemoStatusRow {
    uint32_t reg = 0;
    uint32_t ethReg = 0;
};

struct DemoModel {
    std::string name;
    uint32_t identRegisterEth = 0;
    uint32_t identRegisterCom = 0;
    uint16_t identValue = 0;        // the model code of the identification register
    uint32_t messageRegister = 0;
    uint32_t controlRegister = 0;   // where the run-control panel writes its commands
    int exceptionCode = 0;
    int faultCodePos = 0;
    int faultRecordPos = 0;
    int faultRecordCount = 0;
    std::vector<DemoCode> codes;
    std::vector<DemoStatusRow> status;

    bool IsKQ6600() const { return name == "KQ6600"; }
    // Register of a code, -1 when the table has none.
    int CodeRegister(int group, int index) const;
    int FaultCodeRegister() const;
    int FaultRecordRegister() const;
};

// KQ6600 registers outside the tables.
constexpr uint32_t DEMO_UNIT_FIRST = 4105;
constexpr uint32_t DEMO_UNIT_COUNT = 202;
constexpr uint32_t DEMO_ALARM_HANDLE = 4328;
constexpr uint32_t DEMO_UNIT_RUN = 4332;

// Reads the tables of every demo model from the folder (the language code
// begins the file names) and registers each under its model name. Returns
// the models registered; a model whose tables cannot be read is left out.
std::vector<std::string> RegisterDemoModels(const std::string &databaseFolder, const std::string &language = "EN");
// The model read by RegisterDemoModels, or null.
const DemoModel *FindDemoModel(const std::string &name);

// The drive of that model enters the fault state with a fault code (1 and
// up; for KQ6600 the DSP fault word) and a fault record derived from it.
void RaiseDemoFault(RegisterMap &map, const DemoModel &model, uint16_t code);
// Back to running without a fault.
void ClearDemoFault(RegisterMap &map, const DemoModel &model);
// KQ6600: the four alarm-handling words.
void SetDemoAlarmHandle(RegisterMap &map, const uint16_t words[4]);

} // namespace drivesim
