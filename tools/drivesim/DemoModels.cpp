/*
 * Builds simulated drive models from CSV tables and offers each one by name to the drive
 * simulator. RegisterDemoModels walks the machine list, LoadModel adds the function codes and
 * status words from the model's own tables, and the result goes into a mutex-guarded table and
 * into a loader that calls LoadRegisters on a register map. FindDemoModel sees a model only after
 * that registration. The fault functions change a map through registers that the model looks up by
 * group and index, so they depend on the codes LoadModel collected.
 */
#include "DemoModels.h"

#include "DemoPlay.h"
#include "DriveModels.h"

#include "CsvParser.h"

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>

namespace drivesim {

namespace {

std::mutex &DemoLock()
{
    static std::mutex lock;
    return lock;
}

// Callers hold DemoLock while they use the returned map; the function itself takes no lock.
std::map<std::string, std::shared_ptr<const DemoModel>> &DemoModels()
{
    static std::map<std::string, std::shared_ptr<const DemoModel>> models;
    return models;
}

bool ReadTable(const std::string &path, CStdStringArray &out)
{
    // Binary mode hands line breaks to the parser unchanged. A file that cannot be opened and a
    // text the parser rejects both give false, and the error key is dropped. An empty file is a
    // table without rows.
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    return ParseCsvText(text.str(), out, error);
}

// An empty or non-numeric cell, or one beyond the row's end, gives 0.
int Int(const CStdStringArray &t, int col, int row)
{
    return std::atoi(t.getString(col, row).c_str());
}

// The rule the program applies to a default text: scaled, rounded by a
// fifth of the last place away from zero, truncated to 16 bits.
uint16_t DefaultWord(const std::string &text, int scale)
{
    if (text == "Model dependent")
        return 100; // the drive's own type value
    const double d = std::strtod(text.c_str(), nullptr);
    const double s = std::abs(double(scale == 0 ? 1 : scale));
    // The added fifth makes up for binary fractions: 0.29 at scale 100 comes out just below 29 and
    // would be cut to 28, but 29.2 is cut to 29. A scale of 0 counts as 1, and the sign of the
    // scale is ignored.
    const double v = d >= 0 ? s * (d + 0.2 / s) : s * (d - 0.2 / s);
    // Going through int32_t lets a negative value wrap into 16 bits: -1.5 at scale 10 gives -15
    // and is stored as 65521.
    return static_cast<uint16_t>(static_cast<int32_t>(std::trunc(v)));
}

// A position packs group and index into one number: 1234 is group 12, index 34 for a KQ6600, while
// the other models use bytes, so 258 (0x0102) is group 1, index 2.
void DecodePos(bool kq6600, int pos, int &group, int &index)
{
    if (kq6600) {
        group = pos / 100;
        index = pos % 100;
    } else {
        group = (pos >> 8) & 0xFF;
        index = pos & 0xFF;
    }
}

bool LoadModel(const std::string &folder, const std::string &language, const CStdStringArray &list, int row,
               DemoModel &m)
{
    m.name = list.getString(0, row);
    m.identRegisterEth = uint32_t(Int(list, 1, row));
    m.identRegisterCom = uint32_t(Int(list, 2, row));
    m.messageRegister = uint32_t(Int(list, 7, row));
    m.controlRegister = uint32_t(Int(list, 3, row));
    m.exceptionCode = Int(list, 8, row);
    m.faultCodePos = Int(list, 9, row);
    m.faultRecordPos = Int(list, 10, row);
    m.faultRecordCount = Int(list, 11, row);
    m.identValue = uint16_t(Int(list, 13, row));

    const std::string prefix = folder + "/" + language + "_" + m.name + "_";
    CStdStringArray codes, status;
    // Both tables are required. On false the model is partly filled, and the caller discards it.
    if (!ReadTable(prefix + "FUNCODE.db", codes) || !ReadTable(prefix + "STATUS.db", status))
        return false;
    int group = -1, position = 0;
    bool extra = false;
    for (int r = 0; r < codes.getRow(); ++r) {
        const std::string c0 = codes.getString(0, r);
        if (c0 == "GROUP") {
            const std::string g = codes.getString(1, r);
            // The first character is skipped, so "P12" gives 12. A name shorter than three
            // characters gives -1, and its rows are skipped until the next GROUP row.
            group = g.size() >= 3 ? std::atoi(g.c_str() + 1) : -1;
            position = 0;
            continue;
        }
        if (c0.find("RUN CONTROL VARIABLES") != std::string::npos) {
            // Stays set to the end of the table, so later rows add no codes even under a new GROUP
            // row.
            extra = true;
            continue;
        }
        if (c0 == "/" || extra || group < 0 || codes.getString(2, r).empty())
            continue;
        DemoCode c;
        c.ethReg = uint32_t(Int(codes, 0, r));
        c.reg = uint32_t(Int(codes, 1, r));
        c.group = group;
        // Counts kept rows only, so a skipped row leaves no gap in the index that CodeRegister
        // searches for.
        c.index = position++;
        c.readMode = Int(codes, 7, r) == 3 ? 2 : 0;
        c.value = DefaultWord(codes.getString(4, r), Int(codes, 5, r));
        m.codes.push_back(c);
    }
    for (int r = 0; r < status.getRow(); ++r)
        m.status.push_back({uint32_t(Int(status, 2, r)), uint32_t(Int(status, 1, r))});
    return !m.status.empty();
}

// Later writes win where registers coincide, so the order matters: code defaults, status words,
// identification. Clearing the fault comes last, because the fault register may just have received
// a default as an ordinary code.
void LoadRegisters(const DemoModel &m, RegisterMap &map)
{
    for (const DemoCode &c : m.codes) {
        map.Set(c.reg, c.value);
        map.Set(c.ethReg, c.value);
    }
    // Running, every other status word a recognisable value.
    for (size_t i = 0; i < m.status.size(); ++i) {
        // The first status word gets 3, the state ClearDemoFault sets as well; the next ones get
        // 1001, 1002 and so on, so a mixed-up register shows in its value.
        const uint16_t v = i == 0 ? 3 : uint16_t(1000 + i);
        map.Set(m.status[i].reg, v);
        map.Set(m.status[i].ethReg, v);
    }
    map.Set(0x2103, m.identValue);
    map.Set(m.identRegisterCom, m.identValue);
    if (m.name == "LZR195")
        map.Set(m.identRegisterEth, 0x5613);
    else
        map.Set(m.identRegisterEth, m.identValue);
    map.Set(0x3200, 0);
    map.Set(0x3202, 0);
    if (m.IsKQ6600()) {
        for (uint32_t k = 0; k < DEMO_UNIT_COUNT; ++k)
            map.Set(DEMO_UNIT_FIRST + k, uint16_t(k + 1));
        map.Fill(DEMO_ALARM_HANDLE, 4, 0);
        map.Fill(DEMO_UNIT_RUN, 2, 0);
    }
    ClearDemoFault(map, m);
}

} // namespace

// Returns the first match, or -1 when the table has no such code. Callers test for a negative
// value before using it as a register.
int DemoModel::CodeRegister(int group, int index) const
{
    for (const DemoCode &c : codes)
        if (c.group == group && c.index == index)
            return int(c.reg);
    return -1;
}

int DemoModel::FaultCodeRegister() const
{
    int g, i;
    DecodePos(IsKQ6600(), faultCodePos, g, i);
    return CodeRegister(g, i);
}

int DemoModel::FaultRecordRegister() const
{
    int g, i;
    DecodePos(IsKQ6600(), faultRecordPos, g, i);
    return CodeRegister(g, i);
}

std::vector<std::string> RegisterDemoModels(const std::string &databaseFolder, const std::string &language)
{
    std::vector<std::string> names;
    CStdStringArray list;
    if (!ReadTable(databaseFolder + "/MACHINE_LIST.db", list))
        return names;
    for (int row = 0; row < list.getRow(); ++row) {
        auto model = std::make_shared<DemoModel>();
        // A row without a name or with unusable tables is passed over, and the remaining rows
        // still load.
        if (list.getString(0, row).empty() || !LoadModel(databaseFolder, language, list, row, *model))
            continue;
        {
            std::lock_guard<std::mutex> lock(DemoLock());
            DemoModels()[model->name] = model;
        }
        // The loader holds its own share of the model, so it stays valid even if the table entry
        // is replaced later.
        std::shared_ptr<const DemoModel> keep = model;
        RegisterDriveModel(model->name, [keep](RegisterMap &map) { LoadRegisters(*keep, map); });
        names.push_back(model->name);
    }
    return names;
}

// Returns null for an unknown name. The table keeps ownership, and registering the same name again
// replaces the entry, so look the model up anew after that.
const DemoModel *FindDemoModel(const std::string &name)
{
    std::lock_guard<std::mutex> lock(DemoLock());
    auto it = DemoModels().find(name);
    return it == DemoModels().end() ? nullptr : it->second.get();
}

void RaiseDemoFault(RegisterMap &map, const DemoModel &model, uint16_t code)
{
    if (model.IsKQ6600()) {
        RaiseDemoFaultWords(map, model, code, 0, 0);
        return;
    }
    // The fault record first, so a drive seen in the fault state has it.
    SetDemoFaultRecord(map, model, code);
    // The code is written before the state changes to 4, for the same reason as the record. A
    // model without this code skips the write.
    const int fault = model.FaultCodeRegister();
    if (fault >= 0)
        map.Set(uint32_t(fault), code);
    SetDemoRunState(map, model, 4);
}

void ClearDemoFault(RegisterMap &map, const DemoModel &model)
{
    // The reverse of raising: the state returns to 3 before the code is zeroed, so the fault state
    // is not shown with an empty code. A KQ6600 has four fault words to clear, the others one.
    SetDemoRunState(map, model, 3);
    const int fault = model.FaultCodeRegister();
    if (fault >= 0)
        map.Fill(uint32_t(fault), model.IsKQ6600() ? 4 : 1, 0);
}

// The array parameter is a plain pointer, so the caller has to supply four words; they go to
// consecutive registers.
void SetDemoAlarmHandle(RegisterMap &map, const uint16_t words[4])
{
    for (int k = 0; k < 4; ++k)
        map.Set(DEMO_ALARM_HANDLE + uint32_t(k), words[k]);
}

} // namespace drivesim
