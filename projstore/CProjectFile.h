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

// A drive entry of the project file that an open left out, and why.
struct PROJSTORE_API tagDroppedEntry {
    enum enReason {
        NOT_AN_ENTRY = 1, // not the entry's form (too few fields, no parity)
        BAD_NUMBER = 2,   // nField holds strValue, which is no number that fits
        NOT_STORABLE = 3, // would not read back the same after a save
        DUPLICATE = 4,    // an earlier entry has the name
    };
    std::string strName; // empty when not even the name could be read
    enReason nReason = NOT_AN_ENTRY;
    int nField = -1;     // 3 link type, 4 address, 5 data port, 6 scope port, 7 COM port,
                         // 8 station, 9 baud, 10 data bits, 11 stop bits
    std::string strValue;
    bool operator==(const tagDroppedEntry &) const = default;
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
    // (project folder, that is folder/name, project name, drives) The
    // project file of a new project naming its drives, written whole at
    // once: it appears complete or not at all. The folder must exist.
    enErrorMessage CreateWithDrives(const std::string &projectFolder, const std::string &name,
                                    const std::vector<const tagConverterInfo *> &drives);
    // Whether a project of that name fits into the folder.
    static bool CanCreate(const std::string &folder, const std::string &name);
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
    // The drive entries the last open dropped, in file order. A later entry
    // with the name of an earlier one is dropped too. Such a file is copied
    // before anything rewrites it.
    const std::vector<tagDroppedEntry> &GetDroppedEntries() const { return m_Dropped; }
    // That copy, "<project file>.dropped-<n>"; empty when nothing was dropped.
    const std::string &GetDroppedCopy() const { return m_strDroppedCopy; }

    // The one rule for project and drive names: not empty, ".", "..", or
    // only dots and blanks; at most 255 bytes; no "/", "\", NUL or control
    // character (this also keeps the text's separators out); well-formed
    // UTF-8.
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
    tagConverterInfo *InitOneConverter(std::string_view entry, tagDroppedEntry *why = nullptr);

private:
    static tagConverterInfo *ParseEntry(std::string_view entry, tagDroppedEntry *why = nullptr);
    void KeepDroppedCopy(const std::string &path);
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
    std::vector<tagDroppedEntry> m_Dropped;
    std::string m_strDroppedCopy;
};
