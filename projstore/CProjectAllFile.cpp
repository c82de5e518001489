#include "projstore/CProjectAllFile.h"

#include <memory>

#include "FileSystem.h"
#include "projstore/CFileException.h"
#include "projstore/LocalDate.h"

CProjectAllFile *g_pProjectFile = nullptr;

using Guard = std::lock_guard<std::recursive_mutex>;

CProjectAllFile::CProjectAllFile() = default;

CProjectAllFile::~CProjectAllFile()
{
    CloseProject();
}

bool CProjectAllFile::IsOpen()
{
    Guard guard(m_Lock);
    return m_ProjectFile.IsOpen();
}

std::string CProjectAllFile::GetProjectFolder()
{
    Guard guard(m_Lock);
    return m_strFolder;
}

std::string CProjectAllFile::GetLastFileError()
{
    Guard guard(m_Lock);
    return m_strLastError;
}

std::string CProjectAllFile::GetFailedFile()
{
    Guard guard(m_Lock);
    return m_strFailedFile;
}

std::string CProjectAllFile::GetFailedDrive()
{
    Guard guard(m_Lock);
    return m_strFailedDrive;
}

// Runs one of the calls the program opens, creates, saves and closes a
// project with: a system error becomes the call's failure, and its text and
// the file it names are kept for the message.
template <class F, class R> R CProjectAllFile::Caught(F call, R failed)
{
    m_strLastError.clear();
    try {
        return call();
    } catch (const CFileException &e) {
        m_strLastError = e.what();
        m_strFailedFile = e.m_strPath;
        return failed;
    }
}

void CProjectAllFile::CloseAll(bool save)
{
    try {
        if (save)
            m_ProjectFile.CloseProject();
        else
            m_ProjectFile.CloseWithoutSave();
    } catch (const CFileException &e) {
        m_strLastError = e.what();
    }
    m_strFolder.clear();
    for (CConverterFile *f : m_ConverterList)
        delete f;
    m_ConverterList.clear();
}

void CProjectAllFile::CloseProject()
{
    Guard guard(m_Lock);
    m_strLastError.clear();
    CloseAll(true);
}

enErrorMessage CProjectAllFile::OpenProject(const std::string &path)
{
    Guard guard(m_Lock);
    CloseProject();
    m_strFailedFile.clear();
    m_strFailedDrive.clear();
    enErrorMessage e = Caught([&] { return OpenAll(path); }, EM_OPEN_FAILED);
    if (e != EM_SUCCESS)
        CloseAll(false);
    return e;
}

enErrorMessage CProjectAllFile::OpenAll(const std::string &path)
{
    // The project file, unless a drive's file is named below.
    m_strFailedFile = path;
    enErrorMessage e = m_ProjectFile.OpenProject(path);
    if (e != EM_SUCCESS)
        return e;
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return EM_INVALID_CONTENT;
    m_strFolder = slash == 0 ? std::string(1, '/') : path.substr(0, slash);
    const int today = MakeDateStamp(GetLocalDate());
    const tagProjectSaveInfo &info = m_ProjectFile.GetInfo();
    for (int i = 0; i < info.nConverterCount; ++i) {
        auto *file = new CConverterFile;
        m_ConverterList.push_back(file);
        // On an error the days already emptied are not stamped as used: the
        // next open empties them again together with the drives not reached.
        m_strFailedDrive = info.pConverterInfo[i]->strName;
        if ((e = file->Open(m_strFolder, info.pConverterInfo[i])) != EM_SUCCESS) {
            m_strFailedFile = file->GetFailedFile();
            return e;
        }
        ClearNotUsedFile(file, info.nLastDate, today);
        file->SetDayChangedHook([this] { OnDayChanged(); });
    }
    m_strFailedDrive.clear();
    // Stamped now, not only at close, so a crash costs no recorded day. A
    // project that cannot take the stamp is not opened: its next open would
    // empty the days recorded now.
    if (!m_ProjectFile.StampDate(today))
        return EM_OPEN_FAILED;
    m_strFailedFile.clear();
    return EM_SUCCESS;
}

enErrorMessage CProjectAllFile::CreateProject(const std::string &folder, const std::string &name,
                                              const tagConverterInfo *first)
{
    Guard guard(m_Lock);
    CloseProject();
    if (first && !CProjectFile::IsValidName(first->strName))
        return EM_BAD_ARGUMENT;
    enErrorMessage e = Caught([&] { return m_ProjectFile.CreateProject(folder, name, first); }, EM_CREATE_FAILED);
    if (e != EM_SUCCESS) {
        CloseAll(false);
        return e;
    }
    std::string path = m_ProjectFile.GetProjectFilePath();
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        CloseAll(false);
        return EM_INVALID_CONTENT;
    }
    m_strFolder = path.substr(0, slash);
    if (first)
        DelAllConverterFile(first->strName);
    return EM_SUCCESS;
}

void CProjectAllFile::ClearNotUsedFile(CConverterFile *file, int lastDate, int today)
{
    if (file && lastDate != 0)
        file->EmptyDaysAfter(lastDate, today);
}

void CProjectAllFile::DelAllConverterFile(const std::string &name)
{
    // Only a plain name inside the open project's folder: the name is one
    // path component, and the deletion never follows a symbolic link.
    if (!m_ProjectFile.IsOpen() || m_strFolder.empty() || !CProjectFile::IsValidName(name))
        return;
    projfs::RemoveTree(m_strFolder, name);
}

CConverterFile *CProjectAllFile::FindConverterFile(const std::string &name)
{
    Guard guard(m_Lock);
    for (CConverterFile *f : m_ConverterList)
        if (f->GetInfo().strName == name)
            return f;
    return nullptr;
}

enErrorMessage CProjectAllFile::AddConverter(const tagConverterInfo *info)
{
    if (!info)
        return EM_BAD_ARGUMENT;
    return AddConverters({*info}).front();
}

std::vector<enErrorMessage> CProjectAllFile::AddConverters(const std::vector<tagConverterInfo> &infos)
{
    Guard guard(m_Lock);
    m_strLastError.clear();
    std::vector<enErrorMessage> results;
    std::vector<const tagConverterInfo *> taken;
    for (const tagConverterInfo &info : infos) {
        results.push_back(Admit(info, taken));
        if (results.back() == EM_SUCCESS)
            taken.push_back(&info);
    }
    if (taken.empty())
        return results;
    if (enErrorMessage e = AddFolders(taken); e != EM_SUCCESS)
        for (size_t i = 0; i < infos.size(); ++i)
            if (results[i] == EM_SUCCESS)
                results[i] = e;
    return results;
}

// Whether the drive can join the project and the drives already taken.
enErrorMessage CProjectAllFile::Admit(const tagConverterInfo &info, const std::vector<const tagConverterInfo *> &taken)
{
    if (!CProjectFile::IsValidName(info.strName))
        return EM_BAD_ARGUMENT;
    if (FindConverterFile(info.strName))
        return EM_DRIVE_REFUSED;
    for (const tagConverterInfo *t : taken)
        if (t->strName == info.strName)
            return EM_DRIVE_REFUSED;
    if (!m_ProjectFile.IsOpen() ||
        m_ProjectFile.GetInfo().nConverterCount + int(taken.size()) >= tagProjectSaveInfo::MAX_CONVERTER)
        return EM_DRIVE_REFUSED;
    // A folder of that name goes whatever happens next.
    DelAllConverterFile(info.strName);
    // The project file would refuse the record.
    if (!CProjectFile::IsStorable(info))
        return EM_DRIVE_REFUSED;
    return EM_SUCCESS;
}

enErrorMessage CProjectAllFile::AddFolders(const std::vector<const tagConverterInfo *> &taken)
{
    // The folders first, flushed, then the records: a failure leaves no
    // record behind, and a crash between the two leaves folders that the
    // next add wipes.
    std::vector<std::unique_ptr<CConverterFile>> files;
    std::vector<CConverterFile::tagDriveToOpen> drives;
    for (const tagConverterInfo *info : taken) {
        files.push_back(std::make_unique<CConverterFile>());
        drives.emplace_back(files.back().get(), info);
    }
    enErrorMessage e = Caught([&] { return CConverterFile::OpenMany(m_strFolder, drives); }, EM_CREATE_FAILED);
    if (e == EM_SUCCESS && !Caught([&] { return m_ProjectFile.AddConverters(taken); }, false))
        e = EM_DRIVE_REFUSED;
    if (e != EM_SUCCESS) {
        files.clear();
        for (const tagConverterInfo *info : taken)
            DelAllConverterFile(info->strName);
        return e;
    }
    for (std::unique_ptr<CConverterFile> &file : files) {
        file->SetDayChangedHook([this] { OnDayChanged(); });
        m_ConverterList.push_back(file.release());
    }
    return EM_SUCCESS;
}

enErrorMessage CProjectAllFile::DelConverter(const std::string &name)
{
    Guard guard(m_Lock);
    m_strLastError.clear();
    auto it = m_ConverterList.begin();
    while (it != m_ConverterList.end() && (*it)->GetInfo().strName != name)
        ++it;
    if (it == m_ConverterList.end())
        return EM_DRIVE_NOT_FOUND;
    if (m_ConverterList.size() == 1)
        return EM_LAST_DRIVE;
    // Saved before the folder goes, so the project never names a drive
    // whose folder is gone; a failed save keeps the drive as it was.
    if (!Caught([&] { return m_ProjectFile.DelConverterAndSave(name); }, false))
        return EM_DRIVE_REFUSED;
    CConverterFile *file = *it;
    m_ConverterList.erase(it);
    delete file;
    DelAllConverterFile(name);
    return EM_SUCCESS;
}

bool CProjectAllFile::SaveAs(const std::string &folder, const std::string &name)
{
    Guard guard(m_Lock);
    return Caught([&] { return CopyAll(folder, name); }, false);
}

bool CProjectAllFile::CopyAll(const std::string &folder, const std::string &name)
{
    if (!m_ProjectFile.IsOpen() || !CProjectFile::IsValidName(name))
        return false;
    std::string dest = folder;
    if (dest.size() >= 4 && dest.compare(dest.size() - 4, 4, ".vkx") == 0)
        dest.erase(dest.size() - 4);
    while (dest.size() > 1 && dest.back() == '/')
        dest.pop_back();
    if (dest.empty() || projfs::IsSameOrInside(dest, m_strFolder))
        return false;
    if (!projfs::MakeDirectory(dest))
        return false;
    if (!m_ProjectFile.SaveAs(dest + "/" + name + ".vkx"))
        return false;
    for (CConverterFile *f : m_ConverterList)
        f->SaveAs(dest);
    return true;
}

tagProjectSaveInfo CProjectAllFile::GetInfo()
{
    Guard guard(m_Lock);
    return m_ProjectFile.GetInfo();
}

void CProjectAllFile::setMaxNum(const std::string &text)
{
    Guard guard(m_Lock);
    if (m_ProjectFile.IsOpen())
        Caught([&] { return m_ProjectFile.setMaxNameNum(text); }, false);
}

void CProjectAllFile::ModifyInfo(const tagConverterInfo *info)
{
    Guard guard(m_Lock);
    Caught(
        [&] {
            m_ProjectFile.ModifyConverterInfo(info);
            return true;
        },
        false);
}

void CProjectAllFile::OnDayChanged()
{
    Guard guard(m_Lock);
    if (!m_ProjectFile.IsOpen())
        return;
    const int today = MakeDateStamp(GetLocalDate());
    if (today <= m_ProjectFile.GetInfo().nLastDate)
        return;
    // Every drive moves to the new day before the stamp says so; otherwise a
    // crash would leave an idle drive's stale days uncleared for good.
    for (CConverterFile *f : m_ConverterList)
        f->CheckDate();
    m_ProjectFile.StampDate(today);
}
