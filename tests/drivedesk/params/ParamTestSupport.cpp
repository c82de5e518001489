/*
 * Builds parameter models from short code specs and converts record files between bytes and
 * structures. AddParamModel first registers a model that has only registers, then writes display,
 * limits and options into the registered tables. File reading goes through layers: ReadContainer
 * strips the magics and inverts the payload, ReadRecordFile splits it into records, and the modify
 * and mark readers accept only records of their own shape. The writers run the same layers in
 * reverse, so a change of format has to be made on both sides.
 */
#include "ParamTestSupport.h"

#include "MachineTestSupport.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace ptest {

namespace {

void SetOptions(tagFunCode &code, const QStringList &options)
{
    // tail points at the link to fill next, first the head and then the pNext of the newest node,
    // so the options keep their order without a special case for the first. The value-initialised
    // node ends the list.
    tagFunCodeOption **tail = &code.pOptions;
    for (const QString &text : options) {
        auto *node = new tagFunCodeOption{};
        SetFieldText(node->szText, text);
        // The number before the colon is the option's value, so 5:On gives 5 even as the second
        // entry.
        node->nValue = int16_t(text.section(u':', 0, 0).toInt());
        *tail = node;
        tail = &node->pNext;
    }
    code.nOptionCount = uint8_t(options.size());
}

} // namespace

CodeSpec Scaled(int scale, const char *min, const char *max, const char *def, int access)
{
    CodeSpec s;
    s.scale = scale;
    s.min = QString::fromLatin1(min);
    s.max = QString::fromLatin1(max);
    s.def = QString::fromLatin1(def);
    s.access = access;
    return s;
}

CodeSpec Options(const QStringList &options, int scale)
{
    CodeSpec s;
    s.display = 0;
    s.scale = scale;
    s.options = options;
    // The maximum is the number of the last option, so the highest value has to come last: 0:Off,
    // 5:On gives 5.
    s.max = options.isEmpty() ? QStringLiteral("0") : options.last().section(u':', 0, 0);
    return s;
}

CodeSpec Hex(const char *min, const char *max, const char *def)
{
    // The limits are passed as decimal text; display type 2 alone makes the code hexadecimal.
    CodeSpec s = Scaled(1, min, max, def);
    s.display = 2;
    return s;
}

CodeSpec Masked()
{
    CodeSpec s;
    s.display = 3;
    return s;
}

CodeSpec ReadOnly()
{
    CodeSpec s;
    s.access = 2;
    return s;
}

tagMachineTables *AddParamModel(const QString &name, const std::vector<std::vector<CodeSpec>> &groups,
                                tagMachineListItem row)
{
    // The base model needs a register for each code up front: code 12 of group 9 gets 0x1000 +
    // 0x900 + 12 = 0x190C. An empty group stays in place, so later groups keep their numbers.
    std::vector<std::vector<mtest::TestCode>> plain(groups.size());
    for (size_t g = 0; g < groups.size(); ++g)
        for (size_t i = 0; i < groups[g].size(); ++i)
            plain[g].push_back({CodeRegister(int(g), int(i))});
    tagMachineTables *t = mtest::AddTestModel(name, plain, {{0x3000}}, row);
    for (size_t g = 0; g < groups.size(); ++g) {
        for (size_t i = 0; i < groups[g].size(); ++i) {
            const CodeSpec &s = groups[g][i];
            tagFunCode &c = *t->groups[g].codes.Row(int(i));
            c.nDisplayType = s.display;
            // Masked codes get read mode 2 along with their display type; the other types get 0.
            c.nReadMode = s.display == 3 ? 2 : 0;
            c.nScale = int16_t(s.scale);
            c.nAccess = s.access;
            SetFieldText(c.szMin, s.min);
            SetFieldText(c.szMax, s.max);
            SetFieldText(c.szDefault, s.def);
            SetFieldText(c.szName, s.name.isEmpty() ? QStringLiteral("Code %1.%2").arg(g).arg(i) : s.name);
            SetOptions(c, s.options);
        }
    }
    return t;
}

namespace {

// The array has 17 bytes with its terminator, but the file holds 16, so the length is given as a
// number and not by sizeof.
const char kMagic[] = "VELK_STUDIO_FILE";

uint32_t Word(const std::vector<uint8_t> &p, size_t at)
{
    // Each byte is widened before the shift, since a byte of 0x80 or more shifted by 24 would not
    // fit a signed int. The caller makes sure that four bytes are there.
    return uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24;
}

} // namespace

bool ReadContainer(const std::string &path, std::vector<uint8_t> *payload)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    // The braces keep this from being parsed as a function declaration; the iterators still select
    // the range constructor.
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    // 32 bytes is two magics around an empty payload, which is valid. The size test must come
    // first, or the second comparison could start before the buffer.
    if (bytes.size() < 32 || std::memcmp(bytes.data(), kMagic, 16) != 0 ||
        std::memcmp(bytes.data() + bytes.size() - 16, kMagic, 16) != 0)
        return false;
    payload->assign(bytes.begin() + 16, bytes.end() - 16);
    for (uint8_t &b : *payload)
        b = uint8_t(~b);
    return true;
}

bool WriteContainer(const std::string &path, const std::vector<uint8_t> &payload)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(kMagic, 16);
    for (uint8_t b : payload)
        out.put(char(~b));
    out.write(kMagic, 16);
    // A failed open leaves the stream in a failed state through the writes, so it is reported here
    // too.
    return bool(out);
}

bool ReadRecordFile(const std::string &path, std::vector<RecordBytes> *records)
{
    std::vector<uint8_t> p;
    if (!ReadContainer(path, &p))
        return false;
    // Records decoded before a defect stay in the list when the result is false, so callers should
    // use it only on success. An empty payload gives true and no records.
    records->clear();
    size_t pos = 0;
    while (pos < p.size()) {
        // Value count, string count, the zero-ended strings, the values.
        if (pos + 2 > p.size())
            return false;
        const size_t values = p[pos], strings = p[pos + 1];
        pos += 2;
        RecordBytes r;
        for (size_t k = 0; k < strings; ++k) {
            std::string text;
            while (pos < p.size() && p[pos])
                text += char(p[pos++]);
            // Reaching the end here means that the string has no terminating zero, so the record
            // is cut off.
            if (pos >= p.size())
                return false;
            ++pos;
            r.texts.push_back(text);
        }
        // This check covers all the Word calls below: three values need 12 more bytes.
        if (pos + 4 * values > p.size())
            return false;
        for (size_t k = 0; k < values; ++k, pos += 4)
            r.values.push_back(Word(p, pos));
        records->push_back(r);
    }
    return true;
}

bool WriteRecordFile(const std::string &path, const std::vector<RecordBytes> &records)
{
    std::vector<uint8_t> p;
    for (const RecordBytes &r : records) {
        // Both counts take one byte, so a record can carry at most 255 values and 255 strings.
        p.push_back(uint8_t(r.values.size()));
        p.push_back(uint8_t(r.texts.size()));
        for (const std::string &t : r.texts) {
            p.insert(p.end(), t.begin(), t.end());
            p.push_back(0);
        }
        for (uint32_t v : r.values)
            for (int b = 0; b < 4; ++b)
                p.push_back(uint8_t(v >> (8 * b)));
    }
    return WriteContainer(path, p);
}

namespace {

// The records of a file with the payload they came from.
bool ReadRecords(const std::string &path, std::vector<RecordBytes> *all, std::vector<uint8_t> *payload)
{
    std::vector<uint8_t> p;
    if (!ReadContainer(path, &p) || !ReadRecordFile(path, all))
        return false;
    // The payload is handed over before the callers check the record shape, so it can be filled
    // even when they return false.
    if (payload)
        *payload = p;
    return true;
}

} // namespace

bool ReadModifyFile(const std::string &path, std::vector<ModifyBytes> *records, std::vector<uint8_t> *payload)
{
    std::vector<RecordBytes> all;
    if (!ReadRecords(path, &all, payload))
        return false;
    records->clear();
    for (const RecordBytes &r : all) {
        // One string (the time), three values: a change record.
        if (r.texts.size() != 1 || r.values.size() != 3)
            return false;
        // The values lie in the order code, new value, old value.
        records->push_back({r.texts[0], r.values[0], r.values[1], r.values[2]});
    }
    return true;
}

bool ReadMarkFile(const std::string &path, std::vector<uint32_t> *codes, std::vector<uint8_t> *payload)
{
    std::vector<RecordBytes> all;
    if (!ReadRecords(path, &all, payload))
        return false;
    codes->clear();
    for (const RecordBytes &r : all) {
        // One value (the code word), no string: a mark record.
        if (!r.texts.empty() || r.values.size() != 1)
            return false;
        codes->push_back(r.values[0]);
    }
    return true;
}

} // namespace ptest
