// One drive's data folder: config.db, three lists that live as long as the
// drive, and day files of faults, states, logs and (model "KQ6600") alarm
// handling, held as a ring of one year.
#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "projstore/CDataFile.h"
#include "projstore/CFileBase.h"
#include "projstore/CProjectFile.h"
#include "projstore/LocalDate.h"
#include "projstore/ProjStoreApi.h"
#include "projstore/enErrorMessage.h"
#include "projstore/tagValueInfo.h"

class PROJSTORE_API CConverterFile {
public:
    // Day-file kinds, as used in cache keys and by Clear.
    enum { KIND_STATE = 1, KIND_FAULT = 2, KIND_LOG = 3, KIND_ALARM_HANDLE = 4 };
    static constexpr int CACHE_SIZE = 20;
    static constexpr int MAX_CONFIG_TYPE = 127; // bytes of UTF-8, without the zero
    static constexpr int MAX_CONFIG_GROUP = 255;

    CConverterFile();
    ~CConverterFile();
    CConverterFile(const CConverterFile &) = delete;
    CConverterFile &operator=(const CConverterFile &) = delete;

    // (project folder, drive record)
    enErrorMessage Open(const std::string &projectFolder, const tagConverterInfo *info);
    // The file or folder the last open stopped at; empty after one that went through.
    const std::string &GetFailedFile() const { return m_strFailedFile; }
    void Close();
    const tagConverterInfo &GetInfo() const { return m_Info; }
    void ModifyInfo(const tagConverterInfo *info);
    void SaveAs(const std::string &folder);
    const std::string &GetFolder() const { return m_strFolder; }

    int GetConfigSize();
    void ConfigSaveAs(const std::string &path);
    std::string GetConfigType();
    void SetConfigType(const std::string &type);
    unsigned short GetConfig(int group, int index);
    void getConfig(int group, unsigned short *buffer);
    bool SaveConfig(const unsigned short *buffer, int group);
    // Consecutive groups (100 values each) in one durable write.
    bool SaveConfigGroups(const unsigned short *buffer, int firstGroup, int groupCount);

    bool AddRuntime(const tagValueInfo &r);
    // AddRuntime of each record, written with one wait for the disk.
    bool AddRuntimes(const std::vector<tagValueInfo> &records);
    bool DelRuntime(int i);
    tagValueInfo *GetRuntime(int i);
    int GetRuntimeCount();
    bool AddMark(const tagValueInfo &r);
    bool DelMark(int i);
    tagValueInfo *GetMark(int i);
    int GetMarkCount();
    bool AddModify(const tagValueInfo &r);
    bool DelModify(int i);
    tagValueInfo *GetModify(int i);
    int GetModifyCount();
    bool AddFault(const tagValueInfo &r);
    bool DelFault(int i);
    bool GetFault(int i, tagValueInfo &out);
    int GetFaultCount();
    bool AddState(const tagValueInfo &r);
    bool DelState(int i);
    bool GetState(int i, tagValueInfo &out);
    int GetStateCount();
    bool AddLog(const tagValueInfo &r);
    bool DelLog(int i);
    bool GetLog(int i, tagValueInfo &out);
    int GetLogCount();
    bool AddAlarmHandle(const tagValueInfo &r);
    bool DelAlarmHandle(int i);
    bool GetAlarmHandle(int i, tagValueInfo &out);
    int GetAlarmHandleCount();

    // (month, day) the file of that day, its records read with ReadTip;
    // valid until the cache slot is reused (20 misses later), the date
    // changes or Close.
    const CDataFile *GetStateByTime(int month, int day);
    const CDataFile *GetFaultByTime(int month, int day);
    const CDataFile *GetLogByTime(int month, int day);
    const CDataFile *GetAlarmHandleByTime(int month, int day);
    // (kind, month, day)
    void Clear(int kind, int month, int day);

    // Empties the day files of every day after lastStamp up to and including
    // todayStamp (date stamps), when today is later.
    void EmptyDaysAfter(int lastStamp, int todayStamp);
    // Moves the live day files to today's date; true when the date changed.
    bool CheckDate();
    // Called (without this object's lock held) after the live files moved to
    // a new day.
    void SetDayChangedHook(std::function<void()> hook);

private:
    friend class CProjectAllFile;
    using tagDriveToOpen = std::pair<CConverterFile *, const tagConverterInfo *>;
    // Opens the folders of several drives as Open does each, making their
    // missing files with one wait for the disk; the first error ends it.
    static enErrorMessage OpenMany(const std::string &projectFolder, const std::vector<tagDriveToOpen> &drives);
    // Whether an entry of a drive's folder, by its path below the folder,
    // is one the store makes there (the folder may go only when every
    // entry is).
    static bool IsOwnEntry(const std::string &relative, bool folder);
    // Open in two halves: the folders, with the files missing there; then
    // the files, once the missing ones are made.
    enErrorMessage OpenFolder(const std::string &projectFolder, const tagConverterInfo *info,
                              std::vector<std::string> &missing);
    enErrorMessage OpenFiles();
    bool CheckTime();
    template <class F> auto Locked(F f);
    template <class F> auto Today(F f);
    bool IsAlarmModel() const;
    CDataFile &Live(int kind);
    std::string MonthFolder(int month) const;
    std::string FolderFile(const char *name) const;
    std::vector<std::pair<CDataFile *, std::string>> LiveFiles();
    enErrorMessage CreateMissing(const std::vector<std::string> &paths);
    std::string DayFilePath(int kind, int month, int day) const;
    enErrorMessage OpenLiveFiles(bool clear);
    enErrorMessage Failed(const std::string &path, enErrorMessage e);
    enErrorMessage OpenLive(bool clear);
    void CloseLiveFiles();
    enErrorMessage ReadConfigType();
    const CDataFile *ByTime(int kind, int month, int day);
    void EmptyDay(int month, int day, std::vector<std::string> &batch);
    void EmptyDayFile(int kind, int month, int day, std::vector<std::string> &batch);

    tagConverterInfo m_Info;
    std::string m_strFolder;
    CDataFile m_Runtime, m_Log, m_Fault, m_State, m_AlarmHandle, m_Mark, m_Modify;
    CFileBase m_Config;
    int m_nYear, m_nMonth, m_nDay;
    int m_nLatestStamp; // the latest date these files have been at
    CDataFile m_Cache[CACHE_SIZE];
    int m_nCursor;
    std::string m_strConfigType;
    bool m_bOpen;
    std::string m_strFailedFile;
    // The project rolls every drive over at midnight from whichever thread
    // sees the new day first; this lock keeps that apart from the drive's own
    // callers.
    std::recursive_mutex m_Lock;
    std::function<void()> m_DayChanged;
};
