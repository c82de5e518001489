/*
 * Keeps an open project together: the project file that names the drives, and one CConverterFile
 * for each drive opened with it or added later. The state is shared under one recursive lock, and
 * the private helpers count on their caller holding it. Work on the disk mostly runs through
 * Caught, which turns a CFileException into a plain failure result and keeps its text for the
 * message. New drives get their folders before the project file names them, and a deleted drive
 * leaves the project file before its folder goes. The last date stamped in the project file
 * decides which days are emptied at open, so it is moved on only after the drives.
 */
#include "projstore/CProjectAllFile.h"

#include <algorithm>
#include <cerrno>
#include <memory>
#include <unistd.h>

#include "FileSystem.h"
#include "projstore/CFileException.h"
#include "projstore/LocalDate.h"

CProjectAllFile *g_pProjectFile = nullptr;

using Guard = std::lock_guard<std::recursive_mutex>;

CProjectAllFile::CProjectAllFile() = default;

CProjectAllFile::~CProjectAllFile()
{
    // Saves as a normal close does. CloseAll catches a CFileException from the save, so it does
    // not leave the destructor, where it would end the program.
    CloseProject();
}

bool CProjectAllFile::IsOpen()
{
    Guard guard(m_Lock);
    return m_ProjectFile.IsOpen();
}

std::string CProjectAllFile::GetProjectFolder()
{
    // The string is copied while the lock is held, so a later close or open on another thread does
    // not change what the caller got.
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
    // Only the text is cleared here. m_strFailedFile keeps what the call's owner put there, and an
    // exception replaces it with the path it names. Exceptions of other types pass through.
    m_strLastError.clear();
    try {
        return call();
    } catch (const CFileException &e) {
        m_strLastError = e.what();
        m_strFailedFile = e.m_strPath;
        return failed;
    }
}

// For failures that came back as a code with no exception behind them. It writes only while
// m_strLastError is empty, so a text kept by Caught wins. The exception object is built for its
// wording and is not thrown: "open", a path and ENOENT give the same text a thrown one would.
void CProjectAllFile::NoteSystemError(enErrorMessage e, const char *operation, const std::string &path, int error)
{
    if ((e == EM_OPEN_FAILED || e == EM_CREATE_FAILED) && m_strLastError.empty() && error != 0 && !path.empty())
        m_strLastError = CFileException(operation, path, error).what();
}

// The folder, the kept names and the drives are let go even when closing the project file fails.
// The error text is replaced only on such a failure, so a caller that already holds a text must
// save it before this call and put it back after.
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
    m_KeptFolders.clear();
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
    // Takes the lock a second time on the same thread, which is why the mutex has to be recursive.
    CloseProject();
    m_strFailedFile.clear();
    m_strFailedDrive.clear();
    // A value left by some earlier call must not be reported as the cause; with 0 here
    // NoteSystemError adds no text unless errno is set during the open.
    errno = 0;
    enErrorMessage e = Caught([&] { return OpenAll(path); }, EM_OPEN_FAILED);
    if (e != EM_SUCCESS) {
        NoteSystemError(e, "open", m_strFailedFile, errno);
        // Closing may fail as well and write its own text; the reason the open failed is the one
        // to show.
        const std::string error = m_strLastError;
        CloseAll(false);
        m_strLastError = error;
    }
    return e;
}

// Returns at the first error with the members half filled; OpenProject then clears them with
// CloseAll(false), without saving.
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
    // "/p/x.vkx" gives "/p"; for "/x.vkx" the slash is at 0 and an empty folder would result, so
    // the root is written out.
    m_strFolder = slash == 0 ? std::string(1, '/') : path.substr(0, slash);
    // Folders of entries the project file dropped are remembered by name, so that Admit does not
    // wipe one when a drive of that name is added.
    for (const tagDroppedEntry &d : m_ProjectFile.GetDroppedEntries())
        if (!d.strName.empty())
            m_KeptFolders.push_back(d.strName);
    // Read once, so that all drives and the stamp below use the same day even if midnight passes
    // during the open.
    const int today = MakeDateStamp(GetLocalDate());
    const tagProjectSaveInfo &info = m_ProjectFile.GetInfo();
    for (int i = 0; i < info.nConverterCount; ++i) {
        auto *file = new CConverterFile;
        // Listed before it is opened: the list owns the object, so CloseAll deletes it when Open
        // fails or throws.
        m_ConverterList.push_back(file);
        // On an error the days already emptied are not stamped as used: the
        // next open empties them again together with the drives not reached.
        m_strFailedDrive = info.pConverterInfo[i]->strName;
        if ((e = file->Open(m_strFolder, info.pConverterInfo[i])) != EM_SUCCESS) {
            m_strFailedFile = file->GetFailedFile();
            return e;
        }
        // The emptying comes before the hook is set and before the stamp moves, since it needs the
        // old last date.
        ClearNotUsedFile(file, info.nLastDate, today);
        file->SetDayChangedHook([this] { OnDayChanged(); });
    }
    // From here a failure concerns no drive but the project file, which m_strFailedFile still
    // names.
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
    m_strFailedFile.clear();
    m_strFailedDrive.clear();
    if (first && !CProjectFile::IsValidName(first->strName))
        return EM_BAD_ARGUMENT;
    // A folder of the first drive's name that is not the store's is
    // refused before anything is made.
    if (first && CProjectFile::IsValidName(name)) {
        // Folder "/a" or "/a/" with name "b" gives "/a/b"; an empty folder gives just "b".
        const std::string projectFolder = (folder.empty() || folder.back() == '/' ? folder : folder + "/") + name;
        if (FreeDriveFolder(projectFolder, first->strName) != EM_SUCCESS) {
            m_strFailedFile = projectFolder + "/" + first->strName;
            m_strFailedDrive = first->strName;
            return EM_FOLDER_NOT_OURS;
        }
    }
    errno = 0;
    enErrorMessage e = Caught([&] { return m_ProjectFile.CreateProject(folder, name, first); }, EM_CREATE_FAILED);
    if (e != EM_SUCCESS) {
        NoteSystemError(e, "create", folder, errno);
        const std::string error = m_strLastError;
        CloseAll(false);
        m_strLastError = error;
        return e;
    }
    std::string path = m_ProjectFile.GetProjectFilePath();
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) {
        CloseAll(false);
        return EM_INVALID_CONTENT;
    }
    m_strFolder = path.substr(0, slash);
    return EM_SUCCESS;
}

enErrorMessage CProjectAllFile::CreateProject(const std::string &folder, const std::string &name,
                                              const std::vector<tagConverterInfo> &drives,
                                              const std::function<bool(CConverterFile &)> &prepare)
{
    Guard guard(m_Lock);
    CloseProject();
    m_strFailedFile.clear();
    m_strFailedDrive.clear();
    // At least one drive and at most MAX_CONVERTER of them; nothing has been made on disk yet.
    if (!CProjectFile::CanCreate(folder, name) || drives.empty() ||
        drives.size() > size_t(tagProjectSaveInfo::MAX_CONVERTER))
        return EM_BAD_ARGUMENT;
    // "/a//" becomes "/a", while "/" stays as it is, and the next line then adds no second slash
    // to it.
    std::string parent = folder;
    while (parent.size() > 1 && parent.back() == '/')
        parent.pop_back();
    const std::string projectFolder = (parent == "/" ? parent : parent + "/") + name;
    if (enErrorMessage e = CheckNewDrives(projectFolder, drives); e != EM_SUCCESS)
        return e;
    // Must be asked before CreateAll makes the folder; afterwards there is no telling whether this
    // call made it.
    const bool existed = projfs::Exists(projectFolder);
    errno = 0;
    enErrorMessage e = Caught([&] { return CreateAll(projectFolder, name, drives, prepare); }, EM_CREATE_FAILED);
    if (e == EM_SUCCESS)
        return e;
    NoteSystemError(e, "create", m_strFailedFile, errno);
    // Nothing of a failed create stays: the drives' folders (only the
    // store's files in them) and the project folder when this call made it.
    const std::string error = m_strLastError;
    CloseAll(false);
    m_strLastError = error;
    // The drives' objects are already gone, destroyed with CreateAll's own list when it returned
    // or threw, so none still works on a folder removed here.
    for (const tagConverterInfo &info : drives)
        projfs::RemoveOwnTree(projectFolder, info.strName, &CConverterFile::IsOwnEntry);
    // rmdir takes only an empty folder, so anything else that lies in it keeps it in place.
    if (!existed)
        ::rmdir(projectFolder.c_str());
    return e;
}

// Every drive must be one a create can take: a plain name, storable, met
// once, and no folder of the user's in its place.
enErrorMessage CProjectAllFile::CheckNewDrives(const std::string &projectFolder,
                                               const std::vector<tagConverterInfo> &drives)
{
    for (size_t i = 0; i < drives.size(); ++i) {
        const tagConverterInfo &info = drives[i];
        // Set before the checks, so each failing return leaves the name of the drive at fault; it
        // is cleared once all have passed.
        m_strFailedDrive = info.strName;
        if (!CProjectFile::IsValidName(info.strName))
            return EM_BAD_ARGUMENT;
        if (!CProjectFile::IsStorable(info))
            return EM_DRIVE_REFUSED;
        // Each name is compared with the earlier ones only, which finds every pair once: the third
        // drive is checked against the first and second.
        for (size_t j = 0; j < i; ++j)
            if (drives[j].strName == info.strName)
                return EM_DRIVE_REFUSED;
        // Only looks. A left-over folder of the store's passes and is removed later by CreateAll,
        // after all drives have been accepted.
        if (projfs::ClassifyTree(projectFolder, info.strName, &CConverterFile::IsOwnEntry) ==
            projfs::enTreeKind::Foreign) {
            m_strFailedFile = projectFolder + "/" + info.strName;
            return EM_FOLDER_NOT_OURS;
        }
    }
    m_strFailedDrive.clear();
    return EM_SUCCESS;
}

enErrorMessage CProjectAllFile::CreateAll(const std::string &projectFolder, const std::string &name,
                                          const std::vector<tagConverterInfo> &drives,
                                          const std::function<bool(CConverterFile &)> &prepare)
{
    if (!projfs::MakeDirectory(projectFolder)) {
        m_strFailedFile = projectFolder;
        return EM_CREATE_FAILED;
    }
    std::vector<const tagConverterInfo *> records;
    for (const tagConverterInfo &info : drives) {
        if (FreeDriveFolder(projectFolder, info.strName) != EM_SUCCESS)
            return EM_FOLDER_NOT_OURS;
        // Pointers into the caller's vector, which must stay unchanged until the project file has
        // been written from them.
        records.push_back(&info);
    }
    // Owns the drives until the project exists, so an early return or an exception destroys them
    // all.
    std::vector<std::unique_ptr<CConverterFile>> files;
    std::vector<CConverterFile::tagDriveToOpen> open;
    for (const tagConverterInfo *info : records) {
        files.push_back(std::make_unique<CConverterFile>());
        open.emplace_back(files.back().get(), info);
    }
    if (enErrorMessage e = CConverterFile::OpenMany(projectFolder, open); e != EM_SUCCESS) {
        // If several drives name a failed file, the last one in the list is reported.
        for (const auto &file : files)
            if (!file->GetFailedFile().empty())
                m_strFailedFile = file->GetFailedFile();
        return e;
    }
    for (size_t i = 0; i < files.size(); ++i) {
        // An empty prepare is skipped. One that returns false stops the create while no project
        // file names the drives yet.
        if (prepare && !prepare(*files[i])) {
            m_strFailedDrive = records[i]->strName;
            m_strFailedFile = files[i]->GetFolder();
            return EM_CREATE_FAILED;
        }
    }
    // The one write that makes the project: its file, naming every drive.
    m_strFailedFile = projectFolder + "/" + name + ".vkx";
    if (enErrorMessage e = m_ProjectFile.CreateWithDrives(projectFolder, name, records); e != EM_SUCCESS)
        return e;
    m_strFailedFile.clear();
    m_strFolder = projectFolder;
    // Ownership passes to m_ConverterList only now that the project file is written; from here
    // CloseAll deletes the objects.
    for (std::unique_ptr<CConverterFile> &file : files) {
        file->SetDayChangedHook([this] { OnDayChanged(); });
        m_ConverterList.push_back(file.release());
    }
    return EM_SUCCESS;
}

// Makes room for a new drive's folder: nothing there is fine, a folder holding only the store's
// entries is deleted, and a foreign one is refused untouched.
enErrorMessage CProjectAllFile::FreeDriveFolder(const std::string &folder, const std::string &name)
{
    switch (projfs::ClassifyTree(folder, name, &CConverterFile::IsOwnEntry)) {
    case projfs::enTreeKind::Missing:
    case projfs::enTreeKind::File: // left alone: making the folder fails
        return EM_SUCCESS;
    case projfs::enTreeKind::Own:
        projfs::RemoveOwnTree(folder, name, &CConverterFile::IsOwnEntry);
        return EM_SUCCESS;
    default:
        return EM_FOLDER_NOT_OURS;
    }
}

void CProjectAllFile::ClearNotUsedFile(CConverterFile *file, int lastDate, int today)
{
    // A last date of 0 means there is no day to count from, so nothing is emptied.
    if (file && lastDate != 0)
        file->EmptyDaysAfter(lastDate, today);
}

// Both callers destroy the drive's CConverterFile before calling, so no object of this project
// still uses the folder. A refused name is passed over without a result.
void CProjectAllFile::DelAllConverterFile(const std::string &name)
{
    // Only a plain name inside the open project's folder: the name is one
    // path component, and the deletion never follows a symbolic link.
    if (!m_ProjectFile.IsOpen() || m_strFolder.empty() || !CProjectFile::IsValidName(name))
        return;
    projfs::RemoveOwnTree(m_strFolder, name, &CConverterFile::IsOwnEntry);
}

// The list keeps ownership: the pointer is good only until the drive is deleted or the project
// closes, and the lock is released on return. Null when no drive has the name.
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
    // One drive in gives exactly one result back, so front() has an element.
    return AddConverters({*info}).front();
}

// Results stand in the order of infos. The admitted drives succeed or fail together: for A, A, B
// with both names free, the second A is refused, and if AddFolders then fails, its error replaces
// the results of the first A and of B only.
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
    // Drives taken earlier in the same call count as if they were in the project: with
    // MAX_CONVERTER - 1 in the file and one taken, the sum reaches the limit and the next is
    // refused.
    if (!m_ProjectFile.IsOpen() ||
        m_ProjectFile.GetInfo().nConverterCount + int(taken.size()) >= tagProjectSaveInfo::MAX_CONVERTER)
        return EM_DRIVE_REFUSED;
    // The project file would refuse the record.
    if (!CProjectFile::IsStorable(info))
        return EM_DRIVE_REFUSED;
    // Must come before FreeDriveFolder, which would delete the folder. The name is blocked until
    // ReleaseDroppedFolder is called or the folder is gone.
    if (std::find(m_KeptFolders.begin(), m_KeptFolders.end(), info.strName) != m_KeptFolders.end() &&
        projfs::ClassifyTree(m_strFolder, info.strName, &CConverterFile::IsOwnEntry) != projfs::enTreeKind::Missing)
        return EM_FOLDER_OF_DROPPED;
    // A left-over folder of the store's goes whatever happens next.
    return FreeDriveFolder(m_strFolder, info.strName);
}

enErrorMessage CProjectAllFile::AddFolders(const std::vector<const tagConverterInfo *> &taken)
{
    // The folders first, flushed, then the records: a failure leaves no
    // record behind, and a crash between the two leaves folders that the
    // next add wipes.
    std::vector<std::unique_ptr<CConverterFile>> files;
    // Holds plain pointers to the objects owned by files, so it must not be used once files is
    // cleared.
    std::vector<CConverterFile::tagDriveToOpen> drives;
    for (const tagConverterInfo *info : taken) {
        files.push_back(std::make_unique<CConverterFile>());
        drives.emplace_back(files.back().get(), info);
    }
    errno = 0;
    enErrorMessage e = Caught([&] { return CConverterFile::OpenMany(m_strFolder, drives); }, EM_CREATE_FAILED);
    if (e != EM_SUCCESS) {
        // Kept aside because the calls in the loop may change errno. Only the first drive naming a
        // file gets its text in, as NoteSystemError does not overwrite.
        const int error = errno;
        for (const auto &[file, info] : drives)
            if (!file->GetFailedFile().empty())
                NoteSystemError(e, "create", file->GetFailedFile(), error);
    }
    // The records are written only if every folder was made. This second Caught clears the error
    // text, which loses nothing because the first one succeeded.
    if (e == EM_SUCCESS && !Caught([&] { return m_ProjectFile.AddConverters(taken); }, false))
        e = EM_DRIVE_REFUSED;
    if (e != EM_SUCCESS) {
        // The objects go before their folders are deleted.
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
    // A project keeps at least one drive, so the last one is refused before anything is changed.
    if (m_ConverterList.size() == 1)
        return EM_LAST_DRIVE;
    // Saved before the folder goes, so the project never names a drive
    // whose folder is gone; a failed save keeps the drive as it was.
    if (!Caught([&] { return m_ProjectFile.DelConverterAndSave(name); }, false))
        return EM_DRIVE_REFUSED;
    CConverterFile *file = *it;
    // Taken off the list before it is deleted, so the list holds no pointer to a destroyed drive.
    m_ConverterList.erase(it);
    delete file;
    DelAllConverterFile(name);
    return EM_SUCCESS;
}

// Touches nothing on disk; it only lifts the block in Admit. A later add of that name then deletes
// the folder if it holds only the store's entries.
void CProjectAllFile::ReleaseDroppedFolder(const std::string &name)
{
    Guard guard(m_Lock);
    m_KeptFolders.erase(std::remove(m_KeptFolders.begin(), m_KeptFolders.end(), name), m_KeptFolders.end());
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
    // The target may be given as a project file: "/b/copy.vkx" with name "n" makes the folder
    // "/b/copy" and the file "/b/copy/n.vkx".
    if (dest.size() >= 4 && dest.compare(dest.size() - 4, 4, ".vkx") == 0)
        dest.erase(dest.size() - 4);
    while (dest.size() > 1 && dest.back() == '/')
        dest.pop_back();
    // A target equal to or inside the project's folder would mix the copy with the files it is
    // made from.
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
    // The caller gets no result; a system error shows only in GetLastFileError.
    Guard guard(m_Lock);
    if (m_ProjectFile.IsOpen())
        Caught([&] { return m_ProjectFile.setMaxNameNum(text); }, false);
}

void CProjectAllFile::ModifyInfo(const tagConverterInfo *info)
{
    Guard guard(m_Lock);
    // The true is there only to give Caught a result type; the outcome is not used, and a system
    // error is left in GetLastFileError.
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
    // Every drive has this hook, but one pass per day is enough: the first call moves them all and
    // stamps today, and later ones find today equal to the stamp. A clock set back gives a smaller
    // value and does not lower the stamp.
    if (today <= m_ProjectFile.GetInfo().nLastDate)
        return;
    // Every drive moves to the new day before the stamp says so; otherwise a
    // crash would leave an idle drive's stale days uncleared for good.
    for (CConverterFile *f : m_ConverterList)
        f->CheckDate();
    m_ProjectFile.StampDate(today);
}
