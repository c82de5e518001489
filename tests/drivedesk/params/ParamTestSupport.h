// Models for the parameter-view tests: codes of every display type, access
// and limit form in a few groups, registered as a configuration so that the
// value checks find them, and decoders of "modify.db" and "mark.db" from
// their bytes.
#pragma once

#include "ConfigTables.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <string>
#include <vector>

namespace ptest {

struct CodeSpec {
    int display = 1;             // 0 options, 1 scaled decimal, 2 hexadecimal, 3 masked
    int scale = 1;
    int access = 0;
    QString min = QStringLiteral("0");
    QString max = QStringLiteral("65535");
    QString def = QStringLiteral("0");
    QStringList options;         // "value:text"
    QString name;
};

// A scaled decimal code with its limits and default.
CodeSpec Scaled(int scale, const char *min, const char *max, const char *def, int access = 0);
CodeSpec Options(const QStringList &options, int scale = 1);
CodeSpec Hex(const char *min = "0", const char *max = "65535", const char *def = "0");
CodeSpec Masked();
CodeSpec ReadOnly();

// Code i of group g has register 0x1000 + g * 0x100 + i on both link kinds.
inline int CodeRegister(int group, int index)
{
    return 0x1000 + group * 0x100 + index;
}

// Adds the model (group g = groups[g]) with the model-list row given.
tagMachineTables *AddParamModel(const QString &name, const std::vector<std::vector<CodeSpec>> &groups,
                                tagMachineListItem row = {});

// A container's payload (the bytes between the magics, inverted back), and
// a container written around one.
bool ReadContainer(const std::string &path, std::vector<uint8_t> *payload);
bool WriteContainer(const std::string &path, const std::vector<uint8_t> &payload);

// A record of a record file as its bytes say: the strings, then the values.
struct RecordBytes {
    std::vector<std::string> texts;
    std::vector<uint32_t> values;
};
// Decodes every record (value count, string count, zero-ended strings,
// little-endian values); false for a file that is no container of them.
bool ReadRecordFile(const std::string &path, std::vector<RecordBytes> *records);
bool WriteRecordFile(const std::string &path, const std::vector<RecordBytes> &records);

// One record of "modify.db" as its bytes say.
struct ModifyBytes {
    std::string time;
    uint32_t code = 0, newValue = 0, oldValue = 0;
};
// Reads the container (magic, inverted payload, magic) and decodes the
// records of one string and three values; false for anything else.
bool ReadModifyFile(const std::string &path, std::vector<ModifyBytes> *records,
                    std::vector<uint8_t> *payload = nullptr);

// The code words of "mark.db" as its bytes say (records of one value and
// no string); false for anything else.
bool ReadMarkFile(const std::string &path, std::vector<uint32_t> *codes, std::vector<uint8_t> *payload = nullptr);

} // namespace ptest
