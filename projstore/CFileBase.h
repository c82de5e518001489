// A container file: the magic "VELK_STUDIO_FILE" at head and tail, the
// payload between them stored with every byte inverted. Users address the
// payload by offsets from 0.
#pragma once

#include <string>

#include "projstore/ProjStoreApi.h"
#include "projstore/enErrorMessage.h"

class PROJSTORE_API CFileBase {
public:
    static constexpr int MAGIC_SIZE = 16;
    static const char MAGIC[MAGIC_SIZE + 1];

    CFileBase();
    virtual ~CFileBase();
    CFileBase(const CFileBase &) = delete;
    CFileBase &operator=(const CFileBase &) = delete;

    enErrorMessage OpenBaseFile(const std::string &path);
    void CloseBaseFile();
    bool IsOpen() const { return m_bOpen; }
    // (buffer, payload offset, length); the caller's buffer is never changed.
    enErrorMessage WriteBaseFile(const char *buffer, int offset, int length);
    enErrorMessage ReadBaseFile(char *buffer, int offset, int length);
    enErrorMessage ClearBaseFile();
    // Replaces the whole payload at once (new file beside, flushed, renamed over).
    enErrorMessage ReplaceBaseFile(const char *payload, int length);
    int GetFileLength() const;
    enErrorMessage FlushBaseFile();
    enErrorMessage SaveAs(const std::string &path);
    void SetIndex(int index) { m_nIndex = index; }
    int GetIndex() const { return m_bOpen ? m_nIndex : -1; }
    const std::string &GetPath() const { return m_strPath; }

protected:
    void Change(char *buffer, int length) const;

private:
    std::string m_strPath; // the file is opened per operation, never held
    bool m_bOpen;
    int m_nLength;
    bool m_bInvert;
    int m_nIndex;
};
