// The project file "<name>.vkx": a container whose payload is one UTF-8 text
// listing the project's drives with their link settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "projstore/CFileBase.h"
#include "projstore/ProjStoreApi.h"
#include "projstore/enErrorMessage.h"

// One drive of a project.
struct PROJSTORE_API tagConverterInfo {
    std::string strModel;
    std::string strVersion;     // the model variant whose function-code table applies
    std::string strName;        // unique in the project; also its data folder's name
    int32_t nLinkType = 3;      // 0 serial, 1 Ethernet (UDP), 3 not set
    uint32_t nIPAddress = 0xFFFFFFFF; // host byte order
    int32_t nPort = -1;         // UDP data port
    int32_t nOsciPort = 0;      // UDP oscilloscope port
    int32_t nComPort = -1;      // n of "Com<n>"
    int32_t nStation = 0;       // Modbus station address
    int32_t nBaud = -1;
    int32_t nDataBits = -1;
    char cParity = '0';
    int32_t nStopBits = -1;
};

PROJSTORE_API void CopyConverterInfo(const tagConverterInfo &from, tagConverterInfo &to);

struct PROJSTORE_API tagProjectSaveInfo {
    static constexpr int MAX_CONVERTER = 256;

    std::string strProjectName;
    std::string strMaxNameNum = "1"; // next drive number
    int32_t nConverterCount = 0;
    int32_t nLastDate = 0;           // date stamp (see MakeDateStamp), 0 never closed
    tagConverterInfo *pConverterInfo[MAX_CONVERTER] = {}; // owned by CProjectFile
};

class PROJSTORE_API CProjectFile {
public:
    CProjectFile();
    ~CProjectFile();
    CProjectFile(const CProjectFile &) = delete;
    CProjectFile &operator=(const CProjectFile &) = delete;

    // (folder, project name, first drive: not used here)
    enErrorMessage CreateProject(const std::string &folder, const std::string &name,
                                 const tagConverterInfo *first);
    enErrorMessage OpenProject(const std::string &path);
    // Closes even when the last save throws (the exception then leaves).
    void CloseProject();
    bool Save();
    bool SaveAs(const std::string &path);
    // The changes that save put memory back when the save fails.
    bool AddConverter(const tagConverterInfo *info);
    // Appends every record with one save; none when one cannot be taken.
    bool AddConverters(const std::vector<const tagConverterInfo *> &infos);
    bool DelConverter(const std::string &name);
    // DelConverter, then Save; a failed save keeps the record.
    bool DelConverterAndSave(const std::string &name);
    void ModifyConverterInfo(const tagConverterInfo *info);
    bool setMaxNameNum(const std::string &text);
    const tagProjectSaveInfo &GetInfo() const { return m_Info; }
    std::string GetProjectFilePath() const { return m_strPath; }
    bool IsOpen() const { return m_File.IsOpen(); }

    // Sets the last-use date to the later of the stored one and the stamp,
    // and saves; false when not open or not writable.
    bool StampDate(int stamp);
    // Closes without writing anything (a project whose open failed half way).
    void CloseWithoutSave();
    // The drive entries the last open dropped, in file order: the drive
    // name, or an empty text for an entry that did not parse. A later entry
    // with the name of an earlier one is dropped too.
    const std::vector<std::string> &GetDroppedEntries() const { return m_Dropped; }

    // The one rule for project and drive names: not empty, ".", "..", or
    // only dots and blanks; at most 255 bytes; no "/", "\", NUL or control
    // character (this also keeps the text's separators out).
    static bool IsValidName(std::string_view name);
    // The text with a closing zero into a buffer of the given size (cut to fit).
    static void StringToChar(const std::string &text, char *buffer, size_t size);
    static void CharToString(const char *text, std::string &out);

    // The project text of a header, as saved, and one drive's entry in it.
    static std::string BuildText(const tagProjectSaveInfo &info);
    static std::string BuildEntry(const tagConverterInfo &info);
    // True when the drive's entry reads back unchanged (valid name, no text
    // that makes a separator).
    static bool IsStorable(const tagConverterInfo &info);

protected:
    bool InitFileData();
    bool InitAllConverter(std::string_view part);
    tagConverterInfo *InitOneConverter(std::string_view entry);

private:
    static tagConverterInfo *ParseEntry(std::string_view entry);
    void FreeConverters();
    void Reset();
    enErrorMessage CreateProjectFile(const std::string &projectFolder, const std::string &name);
    // Saves; when the save fails (false or an exception) undo() puts the
    // header back first.
    template <class F> bool SaveOrUndo(F undo);
    int IndexOf(const std::string &name) const;
    tagConverterInfo *TakeConverter(int index);
    void PutConverter(int index, tagConverterInfo *info);

    CFileBase m_File;
    std::string m_strProjectName;
    std::string m_strPath;
    tagProjectSaveInfo m_Info;
    bool m_bWritable; // false after a text that did not parse: never written over
    std::vector<std::string> m_Dropped;
};
