// The open project in memory: the drive objects in the order of the
// project's drive records, the project's files, the drive the main frame
// shows and the path of the project file. Everything here runs on the
// user-interface thread; the drives' own threads never touch it. The one
// reader elsewhere, the oscilloscope's sample intake, holds m_ListLock for
// reading; every change of the list and every drive's destruction hold it
// for writing.
#pragma once

#include "projstore/projstore.h"

#include <QString>

#include <list>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

class CMachine;

class CProjectManage {
public:
    CProjectManage();
    ~CProjectManage();
    CProjectManage(const CProjectManage &) = delete;
    CProjectManage &operator=(const CProjectManage &) = delete;

    // (folder, project name, first drive) the project folder\name\name.vkx
    // with its first drive.
    bool CreateProject(const QString &folder, const QString &name, const tagConverterInfo *pInfo);
    // The same with all its drives, made whole or not at all: the project
    // file appears once, naming every drive, after their folders with their
    // run-time values; a failure leaves nothing of the new project.
    bool CreateProject(const QString &folder, const QString &name, const std::vector<tagConverterInfo> &drives);
    bool OpenProject(const QString &path);
    // The emptied path.
    QString CloseProject();
    bool AddMachine(const tagConverterInfo *pInfo);
    // AddMachine of each drive in order, their data folders and records
    // written at once; the number added (the failure reason tells the first
    // drive that was not).
    int AddMachines(const std::vector<tagConverterInfo> &infos);
    // False when the drive is not in the project or is its last drive (the
    // project file keeps at least one); the drive then stays.
    bool DeleteMachine(CMachine *pMachine);
    // Destroys every drive object; the project file and the views stay.
    void DeleteAllMachines();
    bool HasMachine(const CMachine *pMachine) const;
    // True when the drive may use these link settings (pSkip, the drive
    // being changed, is passed over); false on a conflict.
    bool CheckLinkConflict(const tagConverterInfo *pInfo, const CMachine *pSkip) const;
    // The drives sharing the drive's present link into pOut (room for every
    // drive of the project); 0 when the new settings clash with a drive on
    // another link.
    int GetMachinesOnSameLink(const tagConverterInfo *pInfo, CMachine *pMachine, CMachine **pOut) const;
    // Moves the drive to the new link settings: record, project file, link.
    // False when the project file could not be saved with them (the drive
    // uses them all the same).
    bool ModifyMachineLink(const tagConverterInfo *pInfo, CMachine *pMachine);
    // (folder or "<folder>.vkx", project name) a copy of the open project.
    bool SaveProjectAs(const QString &path, const QString &name);
    bool SetNextDriveNumber(int number);
    // The text, followed by the system's reason when the last call above
    // failed on the project's files (the text alone otherwise).
    QString WithFileError(const QString &text) const;
    bool HasFileError() const { return !m_strFileError.isEmpty(); }
    // The last AddMachines refused a drive whose folder holds what the
    // project did not make (the failure reason names it).
    bool HasRefusedFolder() const { return m_bFolderRefused; }
    // The drives the last AddMachines did not add since their folders hold
    // the data of entries the project file lost; ReleaseDroppedFolder lets
    // the next add of the name wipe it.
    const std::vector<tagConverterInfo> &GetKeptFolderDrives() const { return m_KeptFolderDrives; }
    void ReleaseDroppedFolder(const QString &name);
    // The folder a drive of that name gets.
    QString GetDriveFolder(const QString &name);
    // What the last OpenProject left out of the project file and why, with
    // where the file as it was is kept; empty when it left out nothing.
    QString GetDroppedReport() const { return m_strDropped; }
    // Connects the drive by its record: the address, then the UDP or serial link.
    static void Connect(CMachine *pMachine, const tagConverterInfo &info);

    QString GetProjectPath() const { return m_strProjectPath; }
    // Why the last create, open or added drive failed, said for the user's
    // message: the file and, for a drive's data, the drive. Empty after one
    // that went through.
    QString GetFailureReason() const { return m_strFailure; }
    CMachine *GetMachineAt(int index) const;
    // The drive's position in m_MachineList, -1 when it is not there.
    int IndexOfMachine(const CMachine *pMachine) const;
    int GetMachineCount() const { return int(m_MachineList.size()); }
    // A project is open between a successful create or open and the close.
    bool IsProjectOpen() const { return !m_strProjectPath.isEmpty(); }
    QString GetProjectName();
    // The drive's record name ("" without a data folder).
    static QString GetMachineName(const CMachine *pMachine);
    // A copy of the drive's record, taken under its lock (link kind 3
    // without a data folder).
    static tagConverterInfo GetMachineRecord(CMachine *pMachine);

    std::list<CMachine *> m_MachineList;
    // Readers off the user-interface thread only try it (a drive's
    // destruction waits for its link's threads while holding it).
    mutable std::shared_mutex m_ListLock;
    CProjectAllFile m_ProjectFile;
    CMachine *m_pActiveMachine = nullptr;
    QString m_strProjectPath;

private:
    // Position of each drive of m_MachineList, renewed with every change of
    // the list: every drive message the views receive asks for it.
    void IndexMachines();
    std::unordered_map<const CMachine *, int> m_MachineIndex;
    // A drive object for the record with its data folder, synchronised and
    // connected; null when the configuration is missing or not valid.
    CMachine *MakeMachine(const tagConverterInfo &info);
    // Takes the system error of the store's last call, if it had one.
    void NoteFileError();
    // Keeps the first failure reason of a call.
    void NoteFailure(const QString &text);
    // The drive object of a drive the store has just added, with its
    // run-time values; false (and the drive's record taken back) when it
    // cannot be made or its folder not written.
    bool StartAddedMachine(const tagConverterInfo &info);
    // A drive whose deletion the project file refused comes back at its place.
    void RestoreMachine(const std::string &name, int position);

    QString m_strFileError;
    bool m_bFolderRefused = false;
    std::vector<tagConverterInfo> m_KeptFolderDrives;
    QString m_strDropped;
    void NoteDroppedEntries();

    // The reason of a refusal by the data store; of the project file when
    // drive is empty, else of that drive's file.
    static QString StoreFailure(enErrorMessage e, const std::string &file, const std::string &drive);
    static QString NoTablesFailure(const tagConverterInfo &info);
    // One run-time value per status row of the drive's model, holding the
    // row index: what a new drive's folder starts with.
    static std::vector<tagValueInfo> StatusRows(const tagConverterInfo &info);

    QString m_strFailure;
};

extern CProjectManage g_ProjectManage;

// Both records on the same IPv4 address with a port in common (data or
// oscilloscope port of either).
bool SharesUdpPort(const tagConverterInfo &a, const tagConverterInfo &b);
// The model's configuration is loaded and valid.
bool IsMachineConfigValid(const QString &model, const QString &variant);
