// A record file: every record of a container loaded into memory, appended,
// found, deleted and rewritten.
#pragma once

#include <string>
#include <vector>

#include "projstore/CFileBase.h"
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
    int GetTipCount() const { return int(m_TipList.size()); }
    CValueInfoList *GetAllTip() { return &m_TipList; }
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
    void FreeAll();
    // Writes the whole list but one record (null: all of it).
    bool Rewrite(const tagValueInfo *skip);

    CValueInfoList m_TipList;
    CFileBase m_File;
};
