// A record file: every record of a container held in memory as the payload's
// bytes with the offset of each record, appended, found, deleted and
// rewritten. A record is decoded when it is read; the list of decoded records
// is made only for callers that walk it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "projstore/CFileBase.h"
#include "projstore/CPageAllocator.h"
#include "projstore/ProjStoreApi.h"
#include "projstore/enErrorMessage.h"
#include "projstore/tagValueInfo.h"

class PROJSTORE_API CDataFile {
public:
    CDataFile();
    ~CDataFile();
    CDataFile(const CDataFile &) = delete;
    CDataFile &operator=(const CDataFile &) = delete;

    // (path, clear, work folder: see CFileBase::OpenBaseFile)
    enErrorMessage Open(const std::string &path, bool clear, const std::string &workFolder = std::string());
    void Close();
    bool IsOpen() const { return m_File.IsOpen(); }
    int GetTipCount() const { return int(m_Offsets.size()); }
    // Record index decoded into out; false (out untouched) outside the list.
    bool ReadTip(int index, tagValueInfo &out) const;
    // The decoded list, made at the first call and kept until Close: read
    // only, for small files that callers walk (a day of records is read
    // with ReadTip instead).
    CValueInfoList *GetAllTip();
    tagValueInfo *GetTip(int index);
    int Find(const tagValueInfo &record) const;
    // (record, skip if present, write now); false when the file is not open.
    bool AddTip(const tagValueInfo &record, bool skipIfPresent, bool writeNow);
    // Appends the records with one write, as AddTip (writing now) would one
    // by one; a failed write (an exception) adds none of them.
    bool AddTips(const std::vector<tagValueInfo> &records, bool skipIfPresent);
    // A rewrite that fails (an exception) leaves the list as it was.
    bool DelTip(int index);
    bool Save();
    void ClearFile();
    enErrorMessage SaveAs(const std::string &path);
    void SetIndex(int index) { m_File.SetIndex(index); }
    int GetIndex() const { return m_File.GetIndex(); }
    int GetFileLength() const { return m_File.GetFileLength(); }

    static bool IsEqual(const tagValueInfo &a, const tagValueInfo &b);
    // Appends the record's bytes (value count, string count, zero-ended
    // strings, little-endian values).
    static void Encode(const tagValueInfo &record, std::string &out);
    // Decodes a whole payload; false for anything this system never writes.
    static bool Decode(const char *payload, size_t length, CValueInfoList &records);

private:
    using CPayload = std::basic_string<char, std::char_traits<char>, CPageAllocator<char>>;
    using COffsets = std::vector<uint32_t, CPageAllocator<uint32_t>>;

    void FreeAll();
    // The offset of every record of the payload; false for a payload this
    // system never writes.
    static bool IndexRecords(std::string_view payload, COffsets &offsets);
    std::string_view RecordBytes(int index) const;
    int FindBytes(std::string_view encoded) const;
    // Appends encoded records (starting at the given offsets) to memory.
    void Append(const std::string &encoded, const std::vector<uint32_t> &starts);
    // Writes the whole payload but one record (-1: all of it).
    bool Rewrite(int skip);

    CPayload m_Bytes;                // the payload, as the records encode
    COffsets m_Offsets;              // where each record starts in it
    CValueInfoList m_TipList;        // decoded, while m_bDecoded
    bool m_bDecoded = false;
    CFileBase m_File;
};
