#include "projstore/CDataFile.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>
#include <vector>

namespace {
int Clamp(int count)
{
    return std::clamp(count, 0, tagValueInfo::MAX_COUNT);
}

// A string ends at its first zero byte on disk, so it does in memory too.
size_t TextLength(const std::string &s)
{
    size_t zero = s.find('\0');
    return zero == std::string::npos ? s.size() : zero;
}

tagValueInfo CopyOf(const tagValueInfo &r)
{
    tagValueInfo copy;
    copy.nStringCount = Clamp(r.nStringCount);
    copy.nValueCount = Clamp(r.nValueCount);
    for (int i = 0; i < copy.nStringCount; ++i)
        copy.strValue[i] = r.strValue[i].substr(0, TextLength(r.strValue[i]));
    for (int i = 0; i < copy.nValueCount; ++i)
        copy.nValue[i] = r.nValue[i];
    return copy;
}
} // namespace

CDataFile::CDataFile() = default;

CDataFile::~CDataFile()
{
    Close();
}

enErrorMessage CDataFile::Open(const std::string &path, bool clear, const std::string &workFolder)
{
    Close();
    enErrorMessage e = m_File.OpenBaseFile(path, workFolder);
    if (e != EM_SUCCESS)
        return e;
    if (clear)
        return m_File.ClearBaseFile();
    int length = m_File.GetFileLength();
    std::vector<char> payload(static_cast<size_t>(length));
    m_File.ReadBaseFile(payload.data(), 0, length);
    if (!Decode(payload.data(), payload.size(), m_TipList)) {
        Close();
        return EM_INVALID_CONTENT;
    }
    return EM_SUCCESS;
}

void CDataFile::Close()
{
    m_File.CloseBaseFile();
    FreeAll();
}

void CDataFile::FreeAll()
{
    for (tagValueInfo *r : m_TipList)
        delete r;
    m_TipList.clear();
}

tagValueInfo *CDataFile::GetTip(int index)
{
    if (index < 0 || index >= GetTipCount())
        return nullptr;
    auto it = m_TipList.begin();
    std::advance(it, index);
    return *it;
}

bool CDataFile::IsEqual(const tagValueInfo &a, const tagValueInfo &b)
{
    int values = Clamp(a.nValueCount), strings = Clamp(a.nStringCount);
    if (values != Clamp(b.nValueCount) || strings != Clamp(b.nStringCount))
        return false;
    for (int i = 0; i < values; ++i)
        if (a.nValue[i] != b.nValue[i])
            return false;
    for (int i = 0; i < strings; ++i)
        if (a.strValue[i].compare(0, TextLength(a.strValue[i]), b.strValue[i], 0,
                                  TextLength(b.strValue[i])) != 0)
            return false;
    return true;
}

int CDataFile::Find(const tagValueInfo &record) const
{
    int i = 0;
    for (const tagValueInfo *r : m_TipList) {
        if (IsEqual(*r, record))
            return i;
        ++i;
    }
    return -1;
}

bool CDataFile::AddTip(const tagValueInfo &record, bool skipIfPresent, bool writeNow)
{
    if (!m_File.IsOpen())
        return false;
    if (skipIfPresent && Find(record) >= 0)
        return true;
    auto copy = std::make_unique<tagValueInfo>(CopyOf(record));
    if (writeNow) {
        std::string bytes;
        Encode(*copy, bytes);
        m_File.WriteBaseFile(bytes.data(), m_File.GetFileLength(), int(bytes.size()));
    }
    m_TipList.push_back(copy.release());
    return true;
}

bool CDataFile::AddTips(const std::vector<tagValueInfo> &records, bool skipIfPresent)
{
    if (!m_File.IsOpen())
        return false;
    std::vector<std::unique_ptr<tagValueInfo>> copies;
    std::string bytes;
    for (const tagValueInfo &record : records) {
        const auto same = [&](const std::unique_ptr<tagValueInfo> &c) { return IsEqual(*c, record); };
        if (skipIfPresent && (Find(record) >= 0 || std::any_of(copies.begin(), copies.end(), same)))
            continue;
        copies.push_back(std::make_unique<tagValueInfo>(CopyOf(record)));
        Encode(*copies.back(), bytes);
    }
    // A payload past 2 GiB is refused whole, never half in memory only.
    if (bytes.size() > size_t(INT_MAX) ||
        (!bytes.empty() &&
         m_File.WriteBaseFile(bytes.data(), m_File.GetFileLength(), int(bytes.size())) != EM_SUCCESS))
        return false;
    for (std::unique_ptr<tagValueInfo> &copy : copies)
        m_TipList.push_back(copy.release());
    return true;
}

bool CDataFile::DelTip(int index)
{
    if (index < 0 || index >= GetTipCount())
        return true;
    auto it = m_TipList.begin();
    std::advance(it, index);
    // The file first: a rewrite that fails keeps the record in the list too.
    const bool open = m_File.IsOpen();
    if (open && !Rewrite(*it))
        return false;
    delete *it;
    m_TipList.erase(it);
    return open;
}

bool CDataFile::Save()
{
    return m_File.IsOpen() && Rewrite(nullptr);
}

bool CDataFile::Rewrite(const tagValueInfo *skip)
{
    std::string bytes;
    for (const tagValueInfo *r : m_TipList)
        if (r != skip)
            Encode(*r, bytes);
    return m_File.ReplaceBaseFile(bytes.data(), int(bytes.size())) == EM_SUCCESS;
}

void CDataFile::ClearFile()
{
    if (m_File.IsOpen())
        m_File.ClearBaseFile();
    FreeAll();
}

enErrorMessage CDataFile::SaveAs(const std::string &path)
{
    return m_File.SaveAs(path);
}

void CDataFile::Encode(const tagValueInfo &record, std::string &out)
{
    int values = Clamp(record.nValueCount), strings = Clamp(record.nStringCount);
    out.push_back(char(values));
    out.push_back(char(strings));
    for (int i = 0; i < strings; ++i) {
        out.append(record.strValue[i], 0, TextLength(record.strValue[i]));
        out.push_back('\0');
    }
    for (int i = 0; i < values; ++i) {
        uint32_t v = uint32_t(record.nValue[i]);
        for (int b = 0; b < 4; ++b)
            out.push_back(char((v >> (8 * b)) & 0xFF));
    }
}

bool CDataFile::Decode(const char *payload, size_t length, CValueInfoList &records)
{
    const auto *p = reinterpret_cast<const unsigned char *>(payload);
    size_t pos = 0;
    CValueInfoList loaded;
    auto fail = [&loaded] {
        for (tagValueInfo *r : loaded)
            delete r;
        return false;
    };
    while (pos < length) {
        if (length - pos < 2)
            return fail();
        auto record = std::make_unique<tagValueInfo>();
        record->nValueCount = p[pos];
        record->nStringCount = p[pos + 1];
        pos += 2;
        if (record->nValueCount > tagValueInfo::MAX_COUNT || record->nStringCount > tagValueInfo::MAX_COUNT)
            return fail();
        for (int i = 0; i < record->nStringCount; ++i) {
            const void *zero = std::memchr(p + pos, 0, length - pos);
            if (!zero)
                return fail();
            size_t end = size_t(static_cast<const unsigned char *>(zero) - p);
            record->strValue[i].assign(payload + pos, end - pos);
            pos = end + 1;
        }
        if ((length - pos) / 4 < size_t(record->nValueCount))
            return fail();
        for (int i = 0; i < record->nValueCount; ++i, pos += 4)
            record->nValue[i] = int32_t(uint32_t(p[pos]) | uint32_t(p[pos + 1]) << 8 |
                                        uint32_t(p[pos + 2]) << 16 | uint32_t(p[pos + 3]) << 24);
        loaded.push_back(record.release());
    }
    records.splice(records.end(), loaded);
    return true;
}
