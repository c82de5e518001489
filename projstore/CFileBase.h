// A container file: the magic "VELK_STUDIO_FILE" at head and tail, the
// payload between them stored with every byte inverted. Users address the
// payload by offsets from 0.
#pragma once

#include <string>
#include <vector>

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

    // (path, work folder) The work folder holds the file's temporary and
    // undo files: a drive's folder for the files of that drive. Without one
    // the file's own folder holds them, and the open first undoes a write
    // that was cut short; with one, the owner recovers the whole work folder
    // before opening its files.
    enErrorMessage OpenBaseFile(const std::string &path, const std::string &workFolder = std::string());
    void CloseBaseFile();
    bool IsOpen() const { return m_bOpen; }
    // (buffer, payload offset, length); the caller's buffer is never changed.
    // A write that fails part way is undone before the exception leaves; if
    // even that fails, the object closes and the next open undoes it.
    enErrorMessage WriteBaseFile(const char *buffer, int offset, int length);
    enErrorMessage ReadBaseFile(char *buffer, int offset, int length);
    enErrorMessage ClearBaseFile();
    // Replaces the whole payload at once (new file beside, flushed, renamed over).
    enErrorMessage ReplaceBaseFile(const char *payload, int length);
    // Writes the file whole with its payload the same way, then opens it: it
    // appears once, complete (replacing a file of that path).
    enErrorMessage CreateBaseFile(const std::string &path, const char *payload, int length);
    int GetFileLength() const;
    enErrorMessage FlushBaseFile();
    enErrorMessage SaveAs(const std::string &path);
    void SetIndex(int index) { m_nIndex = index; }
    int GetIndex() const { return m_bOpen ? m_nIndex : -1; }
    const std::string &GetPath() const { return m_strPath; }
    const std::string &GetWorkFolder() const { return m_strWork; }

protected:
    void Change(char *buffer, int length) const;

private:
    static bool HasMagics(int fd, const std::string &path, long long size);
    std::vector<char> Container(const char *payload, int length) const;
    void WriteInPlace(const std::vector<char> &bytes, long long position);

    std::string m_strPath; // the file is opened per operation, never held
    std::string m_strWork;
    bool m_bOpen;
    int m_nLength;
    bool m_bInvert;
    int m_nIndex;
    long long m_nKeptUndo; // size of the spoilt undo record kept beside, -1: none
};
