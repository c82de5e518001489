#include "ParamTestSupport.h"

#include "MachineTestSupport.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace ptest {

namespace {

void SetOptions(tagFunCode &code, const QStringList &options)
{
    tagFunCodeOption **tail = &code.pOptions;
    for (const QString &text : options) {
        auto *node = new tagFunCodeOption{};
        SetFieldText(node->szText, text);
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
    s.max = options.isEmpty() ? QStringLiteral("0") : options.last().section(u':', 0, 0);
    return s;
}

CodeSpec Hex(const char *min, const char *max, const char *def)
{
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

// The payload of a container: the bytes between its two magics, inverted.
bool ReadPayload(const std::string &path, std::vector<uint8_t> *payload)
{
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    static const char magic[] = "VELK_STUDIO_FILE";
    if (bytes.size() < 32 || std::memcmp(bytes.data(), magic, 16) != 0 ||
        std::memcmp(bytes.data() + bytes.size() - 16, magic, 16) != 0)
        return false;
    payload->assign(bytes.begin() + 16, bytes.end() - 16);
    for (uint8_t &b : *payload)
        b = uint8_t(~b);
    return true;
}

uint32_t Word(const std::vector<uint8_t> &p, size_t at)
{
    return uint32_t(p[at]) | uint32_t(p[at + 1]) << 8 | uint32_t(p[at + 2]) << 16 | uint32_t(p[at + 3]) << 24;
}

} // namespace

bool ReadMarkFile(const std::string &path, std::vector<uint32_t> *codes, std::vector<uint8_t> *payload)
{
    std::vector<uint8_t> p;
    if (!ReadPayload(path, &p))
        return false;
    if (payload)
        *payload = p;
    codes->clear();
    // Value count 1, string count 0, the code word.
    for (size_t pos = 0; pos < p.size(); pos += 6) {
        if (pos + 6 > p.size() || p[pos] != 1 || p[pos + 1] != 0)
            return false;
        codes->push_back(Word(p, pos + 2));
    }
    return true;
}

bool ReadModifyFile(const std::string &path, std::vector<ModifyBytes> *records, std::vector<uint8_t> *payload)
{
    std::vector<uint8_t> p;
    if (!ReadPayload(path, &p))
        return false;
    if (payload)
        *payload = p;
    records->clear();
    size_t pos = 0;
    const auto word = [&](size_t at) { return Word(p, at); };
    while (pos < p.size()) {
        // Value count, then string count: 0x03, 0x01 for a change record.
        if (pos + 2 > p.size() || p[pos] != 3 || p[pos + 1] != 1)
            return false;
        pos += 2;
        ModifyBytes r;
        while (pos < p.size() && p[pos])
            r.time += char(p[pos++]);
        if (pos + 1 + 12 > p.size())
            return false;
        ++pos;
        r.code = word(pos);
        r.newValue = word(pos + 4);
        r.oldValue = word(pos + 8);
        pos += 12;
        records->push_back(r);
    }
    return true;
}

} // namespace ptest
