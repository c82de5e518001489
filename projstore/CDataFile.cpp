/*
 * Holds a file's records as the bytes of its payload, with a list of where each one starts, and
 * turns them into tagValueInfo objects only on request. Opening checks the whole payload before
 * any record is used. ReadTip decodes a single record, while GetTip and GetAllTip decode
 * everything once, after which additions and deletions keep that list in step. Duplicates are
 * found by comparing encoded bytes, and file writes come before the change in memory. The bytes
 * are the master copy: Save writes them and not the decoded objects.
 */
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

// The end of the record at pos, or 0 when it is not one this system writes.
size_t RecordEnd(const unsigned char *p, size_t length, size_t pos)
{
    // A record is a value count, a string count, the strings with their zero bytes, then 4 bytes
    // per value: one value and the string "AB" take 2 + 3 + 4 = 9 bytes. A real end lies at least
    // 2 past pos, so 0 is free to mean failure.
    if (length - pos < 2)
        return 0;
    const size_t values = p[pos], strings = p[pos + 1];
    // DecodeRecord fills the fixed places of a tagValueInfo without checking, so larger counts
    // must be turned away here.
    if (values > size_t(tagValueInfo::MAX_COUNT) || strings > size_t(tagValueInfo::MAX_COUNT))
        return 0;
    pos += 2;
    for (size_t i = 0; i < strings; ++i) {
        const void *zero = std::memchr(p + pos, 0, length - pos);
        if (!zero)
            return 0;
        pos = size_t(static_cast<const unsigned char *>(zero) - p) + 1;
    }
    if ((length - pos) / 4 < values)
        return 0;
    return pos + 4 * values;
}

// The bytes of one whole record (as RecordEnd found it) into a record.
void DecodeRecord(std::string_view bytes, tagValueInfo &out)
{
    const auto *p = reinterpret_cast<const unsigned char *>(bytes.data());
    out.nValueCount = p[0];
    out.nStringCount = p[1];
    size_t pos = 2;
    for (int i = 0; i < out.nStringCount; ++i) {
        const size_t end = bytes.find('\0', pos);
        out.strValue[i].assign(bytes.data() + pos, end - pos);
        pos = end + 1;
    }
    for (int i = 0; i < out.nValueCount; ++i, pos += 4)
        out.nValue[i] = int32_t(uint32_t(p[pos]) | uint32_t(p[pos + 1]) << 8 | uint32_t(p[pos + 2]) << 16 |
                                uint32_t(p[pos + 3]) << 24);
}

std::unique_ptr<tagValueInfo> Decoded(std::string_view bytes)
{
    auto record = std::make_unique<tagValueInfo>();
    DecodeRecord(bytes, *record);
    return record;
}

// Room for more, growing by an eighth: a day that grows record by record
// holds little more than its bytes.
size_t GrownCapacity(size_t size, size_t needed, size_t unit)
{
    // The last term is 4096 bytes in units of the element. For 8000 offsets of 4 bytes and one
    // more, the room becomes 8000 + 1000 + 1024 = 10024.
    return std::max(needed, size + size / 8 + 4096 / unit);
}

template <class A>
void MakeRoom(std::vector<uint32_t, A> &c, size_t more)
{
    const size_t needed = c.size() + more;
    if (needed > c.capacity())
        c.reserve(GrownCapacity(c.size(), needed, sizeof(c[0])));
}

// A string's reserve at least doubles its room; reserved from empty it takes
// what is asked.
template <class A>
void MakeRoom(std::basic_string<char, std::char_traits<char>, A> &c, size_t more)
{
    const size_t needed = c.size() + more;
    if (needed <= c.capacity())
        return;
    std::basic_string<char, std::char_traits<char>, A> grown;
    grown.reserve(GrownCapacity(c.size(), needed, 1));
    grown.append(c);
    c.swap(grown);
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
    // Close has emptied the lists already, so only the file is left to clear.
    if (clear)
        return m_File.ClearBaseFile();
    const int length = m_File.GetFileLength();
    m_Bytes.resize(size_t(length));
    m_File.ReadBaseFile(m_Bytes.data(), 0, length);
    // One bad record refuses the whole file; since positions depend on the records before, nothing
    // after it could be found.
    if (!IndexRecords(m_Bytes, m_Offsets)) {
        Close();
        return EM_INVALID_CONTENT;
    }
    return EM_SUCCESS;
}

bool CDataFile::IndexRecords(std::string_view payload, COffsets &offsets)
{
    const auto *p = reinterpret_cast<const unsigned char *>(payload.data());
    // Counted first, so the index takes no more room than it needs.
    size_t count = 0;
    for (size_t pos = 0; pos < payload.size(); ++count) {
        pos = RecordEnd(p, payload.size(), pos);
        if (pos == 0)
            return false;
    }
    // Reached only with a sound payload, so a bad one leaves offsets unchanged.
    offsets.clear();
    offsets.reserve(count);
    for (size_t pos = 0; pos < payload.size(); pos = RecordEnd(p, payload.size(), pos))
        offsets.push_back(uint32_t(pos));
    return true;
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
    // Makes the next GetAllTip decode afresh, even if a new file is opened in between.
    m_bDecoded = false;
    // Swapped out, not cleared: a closed cache slot holds no memory.
    CPayload().swap(m_Bytes);
    COffsets().swap(m_Offsets);
}

std::string_view CDataFile::RecordBytes(int index) const
{
    const size_t start = m_Offsets[size_t(index)];
    // A record ends where the next begins, the last one at the end of the bytes. The view is good
    // only until m_Bytes changes.
    const size_t end = size_t(index) + 1 < m_Offsets.size() ? m_Offsets[size_t(index) + 1] : m_Bytes.size();
    return std::string_view(m_Bytes).substr(start, end - start);
}

bool CDataFile::ReadTip(int index, tagValueInfo &out) const
{
    if (index < 0 || index >= GetTipCount())
        return false;
    DecodeRecord(RecordBytes(index), out);
    return true;
}

CValueInfoList *CDataFile::GetAllTip()
{
    // Done once; from then on Append and DelTip also change m_TipList, so its order matches
    // m_Offsets.
    if (!m_bDecoded) {
        for (int i = 0; i < GetTipCount(); ++i)
            m_TipList.push_back(Decoded(RecordBytes(i)).release());
        m_bDecoded = true;
    }
    return &m_TipList;
}

tagValueInfo *CDataFile::GetTip(int index)
{
    if (index < 0 || index >= GetTipCount())
        return nullptr;
    auto it = GetAllTip()->begin();
    std::advance(it, index);
    return *it;
}

// Clamps counts and cuts strings just as Encode does, so two records are equal here exactly when
// their encoded bytes are.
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

// Equal records have equal bytes: the encoding keeps both counts, the
// strings up to their zero and the values.
int CDataFile::FindBytes(std::string_view encoded) const
{
    const size_t count = m_Offsets.size();
    for (size_t i = 0; i < count; ++i) {
        const size_t start = m_Offsets[i];
        const size_t end = i + 1 < count ? m_Offsets[i + 1] : m_Bytes.size();
        if (end - start == encoded.size() && std::memcmp(m_Bytes.data() + start, encoded.data(), encoded.size()) == 0)
            return int(i);
    }
    return -1;
}

int CDataFile::Find(const tagValueInfo &record) const
{
    std::string encoded;
    Encode(record, encoded);
    return FindBytes(encoded);
}

void CDataFile::Append(const std::string &encoded, const std::vector<uint32_t> &starts)
{
    const size_t base = m_Bytes.size();
    // Both rooms are made before anything is added, so a failed allocation here leaves bytes and
    // offsets matching.
    MakeRoom(m_Bytes, encoded.size());
    MakeRoom(m_Offsets, starts.size());
    m_Bytes += encoded;
    for (size_t k = 0; k < starts.size(); ++k) {
        // The starts count from the beginning of encoded: with 100 bytes present, 0 and 9 become
        // 100 and 109.
        m_Offsets.push_back(uint32_t(base + starts[k]));
        if (m_bDecoded)
            m_TipList.push_back(Decoded(RecordBytes(GetTipCount() - 1)).release());
    }
}

bool CDataFile::AddTip(const tagValueInfo &record, bool skipIfPresent, bool writeNow)
{
    if (!m_File.IsOpen())
        return false;
    std::string bytes;
    Encode(record, bytes);
    if (skipIfPresent && FindBytes(bytes) >= 0)
        return true;
    // The file calls take lengths as int, so the payload may not grow past INT_MAX.
    if (m_Bytes.size() + bytes.size() > size_t(INT_MAX))
        return false;
    // Without writeNow the record is in memory only until Save.
    if (writeNow)
        m_File.WriteBaseFile(bytes.data(), m_File.GetFileLength(), int(bytes.size()));
    Append(bytes, {0});
    return true;
}

bool CDataFile::AddTips(const std::vector<tagValueInfo> &records, bool skipIfPresent)
{
    if (!m_File.IsOpen())
        return false;
    std::string bytes, one;
    std::vector<uint32_t> starts;
    for (const tagValueInfo &record : records) {
        one.clear();
        Encode(record, one);
        // Compares with a record accepted earlier in this batch, which FindBytes cannot see
        // because m_Bytes is not changed until the end.
        const auto same = [&](size_t k) {
            const size_t end = k + 1 < starts.size() ? starts[k + 1] : bytes.size();
            return std::string_view(bytes).substr(starts[k], end - starts[k]) == one;
        };
        if (skipIfPresent) {
            bool seen = FindBytes(one) >= 0;
            for (size_t k = 0; !seen && k < starts.size(); ++k)
                seen = same(k);
            if (seen)
                continue;
        }
        starts.push_back(uint32_t(bytes.size()));
        bytes += one;
    }
    // A payload past 2 GiB is refused whole, never half in memory only.
    if (m_Bytes.size() + bytes.size() > size_t(INT_MAX) ||
        (!bytes.empty() &&
         m_File.WriteBaseFile(bytes.data(), m_File.GetFileLength(), int(bytes.size())) != EM_SUCCESS))
        return false;
    Append(bytes, starts);
    return true;
}

bool CDataFile::DelTip(int index)
{
    if (index < 0 || index >= GetTipCount())
        return true;
    // The file first: a rewrite that fails keeps the record in the list too.
    const bool open = m_File.IsOpen();
    if (open && !Rewrite(index))
        return false;
    const std::string_view gone = RecordBytes(index);
    // Start and length are taken before the erasing below changes both lists.
    const uint32_t start = m_Offsets[size_t(index)], length = uint32_t(gone.size());
    m_Bytes.erase(start, length);
    m_Offsets.erase(m_Offsets.begin() + index);
    // Later records move down by the length removed: from 0, 9, 20, deleting the second leaves 0,
    // 9.
    for (size_t k = size_t(index); k < m_Offsets.size(); ++k)
        m_Offsets[k] -= length;
    if (m_bDecoded) {
        auto it = std::next(m_TipList.begin(), index);
        delete *it;
        m_TipList.erase(it);
    }
    // With the file closed the record goes from memory alone, and false tells the caller that no
    // file was changed.
    return open;
}

bool CDataFile::Save()
{
    return m_File.IsOpen() && Rewrite(-1);
}

bool CDataFile::Rewrite(int skip)
{
    // A negative skip leaves out nothing, which is how Save writes all records.
    if (skip < 0)
        return m_File.ReplaceBaseFile(m_Bytes.data(), int(m_Bytes.size())) == EM_SUCCESS;
    const std::string_view gone = RecordBytes(skip);
    // Built as a copy, so that m_Bytes is still whole if the replacement fails.
    std::string bytes;
    bytes.reserve(m_Bytes.size() - gone.size());
    bytes.append(m_Bytes, 0, m_Offsets[size_t(skip)]);
    bytes.append(m_Bytes, m_Offsets[size_t(skip)] + gone.size());
    return m_File.ReplaceBaseFile(bytes.data(), int(bytes.size())) == EM_SUCCESS;
}

void CDataFile::ClearFile()
{
    if (m_File.IsOpen())
        m_File.ClearBaseFile();
    // The file stays open, so records can be added again straight away.
    FreeAll();
}

enErrorMessage CDataFile::SaveAs(const std::string &path)
{
    return m_File.SaveAs(path);
}

// Adds to the end of out without clearing it, so AddTips clears its string for each record. One
// value 1 and the string "A" give 01 01 41 00 01 00 00 00.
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
    // All records are measured before the first is decoded, so a bad payload adds nothing to the
    // list. On success the new objects go to the end of records and belong to its owner, who has
    // to delete them.
    std::vector<std::pair<size_t, size_t>> spans;
    for (size_t pos = 0; pos < length;) {
        const size_t end = RecordEnd(p, length, pos);
        if (end == 0)
            return false;
        spans.emplace_back(pos, end - pos);
        pos = end;
    }
    const std::string_view all(payload, length);
    for (const auto &[start, size] : spans)
        records.push_back(Decoded(all.substr(start, size)).release());
    return true;
}
