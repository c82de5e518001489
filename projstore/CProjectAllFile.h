// The open project: its project file and one data folder per drive.
#pragma once

#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "projstore/CConverterFile.h"
#include "projstore/CProjectFile.h"
#include "projstore/ProjStoreApi.h"
#include "projstore/enErrorMessage.h"

// Opening, creating, saving and closing let no exception out: a system error
// gives the call's failure code (2 for an open, 1 for a create, 10 for a
// drive's add or delete, false for a copy) and GetLastFileError tells it.
class PROJSTORE_API CProjectAllFile {
public:
    CProjectAllFile();
    ~CProjectAllFile();
    CProjectAllFile(const CProjectAllFile &) = delete;
    CProjectAllFile &operator=(const CProjectAllFile &) = delete;

    enErrorMessage OpenProject(const std::string &path);
    // (folder, project name, first drive: only its name is used here)
    enErrorMessage CreateProject(const std::string &folder, const std::string &name,
                                 const tagConverterInfo *first);
    void CloseProject();
    enErrorMessage AddConverter(const tagConverterInfo *info);
    // Adds the drives in order, each answered as AddConverter would answer
    // it after the ones before; the drives taken get their folders with one
    // wait for the disk and are named by one save of the project file. Any
    // failure while writing them adds none of them (each answers it).
    std::vector<enErrorMessage> AddConverters(const std::vector<tagConverterInfo> &infos);
    enErrorMessage DelConverter(const std::string &name);
    CConverterFile *FindConverterFile(const std::string &name);
    // (folder, project name)
    bool SaveAs(const std::string &folder, const std::string &name);
    tagProjectSaveInfo GetInfo();
    void setMaxNum(const std::string &text);
    void ModifyInfo(const tagConverterInfo *info);
    bool IsOpen();
    std::string GetProjectFolder();
    // The system error of the last call above, as text; empty when none.
    std::string GetLastFileError();
    // Where the last OpenProject stopped: the file (or folder) it could not
    // open or read, and the drive whose data it is (empty for the project
    // file itself). Both empty after an open that went through.
    std::string GetFailedFile();
    std::string GetFailedDrive();
    const CProjectFile &GetProjectFile() const { return m_ProjectFile; }

protected:
    // (drive folder, last-use date, today)
    void ClearNotUsedFile(CConverterFile *file, int lastDate, int today);
    void DelAllConverterFile(const std::string &name);

private:
    template <class F, class R> R Caught(F call, R failed);
    enErrorMessage OpenAll(const std::string &path);
    bool CopyAll(const std::string &folder, const std::string &name);
    void OnDayChanged();
    void CloseAll(bool save);
    enErrorMessage Admit(const tagConverterInfo &info, const std::vector<const tagConverterInfo *> &taken);
    enErrorMessage AddFolders(const std::vector<const tagConverterInfo *> &taken);

    CProjectFile m_ProjectFile;
    std::string m_strFolder;
    std::list<CConverterFile *> m_ConverterList;
    std::string m_strLastError;
    std::string m_strFailedFile;
    std::string m_strFailedDrive;
    // Guards all of the above: the midnight date stamp comes from a drive's thread.
    std::recursive_mutex m_Lock;
};

// Set by the program's main frame; null while the library is loaded.
PROJSTORE_API extern CProjectAllFile *g_pProjectFile;
