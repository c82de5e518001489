// The open project: its project file and one data folder per drive.
#pragma once

#include <functional>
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
    // (folder, project name, drives, preparation) A new project made whole
    // with its drives: their folders and files first, flushed, then (after
    // prepare has run on each drive's files, when given) the project file
    // naming them all, which appears once, complete. A drive that cannot be
    // taken (GetFailedDrive names it), a prepare that fails or a system
    // error makes nothing: what the call made is removed again.
    enErrorMessage CreateProject(const std::string &folder, const std::string &name,
                                 const std::vector<tagConverterInfo> &drives,
                                 const std::function<bool(CConverterFile &)> &prepare = {});
    void CloseProject();
    enErrorMessage AddConverter(const tagConverterInfo *info);
    // Adds the drives in order, each answered as AddConverter would answer
    // it after the ones before; the drives taken get their folders with one
    // wait for the disk and are named by one save of the project file. Any
    // failure while writing them adds none of them (each answers it).
    std::vector<enErrorMessage> AddConverters(const std::vector<tagConverterInfo> &infos);
    enErrorMessage DelConverter(const std::string &name);
    // The folder of a drive whose entry the open dropped is kept from adds
    // of that name (EM_FOLDER_OF_DROPPED) until this releases it.
    void ReleaseDroppedFolder(const std::string &name);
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
    // file itself). Both empty after an open that went through. After a
    // create refused with EM_FOLDER_NOT_OURS, that folder.
    std::string GetFailedFile();
    std::string GetFailedDrive();
    const CProjectFile &GetProjectFile() const { return m_ProjectFile; }

protected:
    // (drive folder, last-use date, today)
    void ClearNotUsedFile(CConverterFile *file, int lastDate, int today);
    // Removes the store's own files of the drive's folder, and the folder
    // when nothing else is in it.
    void DelAllConverterFile(const std::string &name);

private:
    template <class F, class R> R Caught(F call, R failed);
    // A failure reported by its code alone gets the system's reason from the
    // errno the failed call left, for the file it names.
    void NoteSystemError(enErrorMessage e, const char *operation, const std::string &path, int error);
    enErrorMessage OpenAll(const std::string &path);
    bool CopyAll(const std::string &folder, const std::string &name);
    void OnDayChanged();
    void CloseAll(bool save);
    enErrorMessage Admit(const tagConverterInfo &info, const std::vector<const tagConverterInfo *> &taken);
    enErrorMessage AddFolders(const std::vector<const tagConverterInfo *> &taken);
    enErrorMessage CheckNewDrives(const std::string &projectFolder, const std::vector<tagConverterInfo> &drives);
    enErrorMessage CreateAll(const std::string &projectFolder, const std::string &name,
                             const std::vector<tagConverterInfo> &drives,
                             const std::function<bool(CConverterFile &)> &prepare);
    // Clears the way for a new drive's folder in folder: a folder of only
    // the store's files goes; one holding anything else is refused.
    static enErrorMessage FreeDriveFolder(const std::string &folder, const std::string &name);

    CProjectFile m_ProjectFile;
    std::string m_strFolder;
    std::list<CConverterFile *> m_ConverterList;
    std::string m_strLastError;
    std::string m_strFailedFile;
    std::string m_strFailedDrive;
    std::vector<std::string> m_KeptFolders; // of dropped entries
    // Guards all of the above: the midnight date stamp comes from a drive's thread.
    std::recursive_mutex m_Lock;
};

// Set by the program's main frame; null while the library is loaded.
PROJSTORE_API extern CProjectAllFile *g_pProjectFile;
