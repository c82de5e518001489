/*
 * Keeps one drive's records in files by kind and date, so that a month and day come round to the
 * same file each year. Opening has two halves: folders are made, recovered and searched for
 * missing files, then those files are created together and opened. Calls on the undated lists take
 * the lock and go straight to their CDataFile, while calls on day files first compare the clock
 * with the stored date and may move to new files and empty old ones. Other days are loaded into a
 * small ring of cached files. Positions in the configuration follow from the length of its type
 * text.
 */
#include "projstore/CConverterFile.h"

#include <algorithm>
#include <climits>
#include <list>
#include <string_view>
#include <vector>

#include "FileSystem.h"
#include "WorkFolder.h"

namespace {
// Any kind other than the first three gets the alarm prefix, so a kind that comes from a caller
// has to be checked beforehand, as Clear does. Names are both written and recognised through this
// function, which keeps the two alike.
const char *DayFilePrefix(int kind)
{
    switch (kind) {
    case CConverterFile::KIND_STATE:
        return "state_";
    case CConverterFile::KIND_FAULT:
        return "fault_";
    case CConverterFile::KIND_LOG:
        return "log_";
    default:
        return "alarmhandle_";
    }
}

// Month and day each stay below 256, so no two kinds or dates share a key: a fault file of 15
// March gives 2 * 65536 + 3 * 256 + 15 = 131855.
int CacheKey(int kind, int month, int day)
{
    return kind * 65536 + month * 256 + day;
}

// The magic twice, with no payload between, stands for an empty file. The string is static because
// tagNewFile entries keep a pointer to its bytes until ReplaceFiles has run.
const std::string &EmptyContainer()
{
    static const std::string empty = std::string(CFileBase::MAGIC) + CFileBase::MAGIC;
    return empty;
}

// The drive's own files, which live as long as it does.
const char *const OWN_FILES[] = {"config.db", "runtime.db", "mark.db", "modify.db"};

// A decimal number from low to high as the store writes it (no sign, no
// leading zero).
bool IsNumberIn(std::string_view text, int low, int high)
{
    // Two digits at most also keep n below 100. "12" passes as a month, while "05" and "123" do
    // not, so a name is recognised only in the form std::to_string gives it.
    if (text.empty() || text.size() > 2 || text[0] == '0')
        return false;
    int n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + (c - '0');
    }
    return n >= low && n <= high;
}

bool IsDayFileName(std::string_view name)
{
    constexpr std::string_view suffix = ".db";
    for (int kind : {CConverterFile::KIND_STATE, CConverterFile::KIND_FAULT, CConverterFile::KIND_LOG,
                     CConverterFile::KIND_ALARM_HANDLE}) {
        const std::string_view prefix = DayFilePrefix(kind);
        // The size must exceed prefix and suffix together, so at least one character is left for
        // the number and the subtraction below cannot wrap. "state_7.db" leaves "7" and passes;
        // "state_07.db" and "state_32.db" do not.
        if (name.size() > prefix.size() + suffix.size() && name.substr(0, prefix.size()) == prefix &&
            name.substr(name.size() - suffix.size()) == suffix)
            return IsNumberIn(name.substr(prefix.size(), name.size() - prefix.size() - suffix.size()), 1, 31);
    }
    return false;
}

// Those of the paths that do not exist, as new empty files.
void AddEmptyFiles(const std::vector<std::string> &paths, std::vector<projfs::tagNewFile> &files)
{
    const std::string &empty = EmptyContainer();
    for (const std::string &path : paths)
        if (!projfs::Exists(path))
            files.push_back({path, empty.data(), empty.size()});
}

// Copies the files that exist, written and flushed in batches of bounded
// size (a month of state files can hold hundreds of megabytes).
void CopyFiles(const std::string &workFolder, const std::vector<std::pair<std::string, std::string>> &copies)
{
    constexpr size_t BATCH_BYTES = 16u << 20;
    // Each tagNewFile points into a buffer held here, so the buffers may be dropped only after
    // ReplaceFiles has returned.
    std::list<std::vector<char>> contents;
    std::vector<projfs::tagNewFile> files;
    size_t bytes = 0;
    auto flush = [&] {
        if (!files.empty() && !projfs::ReplaceFiles(workFolder, files))
            projfs::Throw("create", workFolder);
        files.clear();
        contents.clear();
        bytes = 0;
    };
    for (const auto &[from, to] : copies) {
        std::vector<char> content;
        if (!projfs::ReadWholeFile(from, content))
            continue;
        contents.push_back(std::move(content));
        files.push_back({to, contents.back().data(), contents.back().size()});
        bytes += contents.back().size();
        // The limit is tested after a file is added, so a batch can run over it by part of one
        // file: two files of 10 MiB go out together as 20 MiB.
        if (bytes >= BATCH_BYTES)
            flush();
    }
    // Writes what stayed below the limit; with nothing pending it does nothing.
    flush();
}
} // namespace

// The mutex is recursive because locked methods call one another: Open holds it while OpenFolder
// takes it again, and that calls Close, which takes it a third time.
template <class F> auto CConverterFile::Locked(F f)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    return f();
}

// Day-file operations work on the current date's files: the date is checked
// first, and a day change is reported once the lock is released (the project
// then takes its own lock and every drive's, in that order).
template <class F> auto CConverterFile::Today(F f)
{
    bool rolled;
    // Declared outside the block so that it outlives the lock. This also means f must return a
    // value; a void f would not compile, which is why the lambda in Clear returns 0.
    decltype(f()) result;
    {
        std::lock_guard<std::recursive_mutex> guard(m_Lock);
        // The check and f share one hold of the lock, so no other thread can move the date between
        // them and a record added just after midnight lands in the new day's file.
        rolled = CheckTime();
        result = f();
    }
    if (rolled && m_DayChanged)
        m_DayChanged();
    return result;
}

// The date set here only gives the fields a value. OpenFolder reads the clock again, and CheckTime
// does nothing while m_bOpen is false.
CConverterFile::CConverterFile() : m_nCursor(0), m_bOpen(false)
{
    tagLocalDate today = GetLocalDate();
    m_nYear = today.nYear;
    m_nMonth = today.nMonth;
    m_nDay = today.nDay;
    m_nLatestStamp = MakeDateStamp(today);
}

CConverterFile::~CConverterFile()
{
    Close();
}

// Decides both whether LiveFiles includes the alarm file and whether EmptyDay empties old ones.
bool CConverterFile::IsAlarmModel() const
{
    return m_Info.strModel == "KQ6600";
}

CDataFile &CConverterFile::Live(int kind)
{
    switch (kind) {
    case KIND_STATE:
        return m_State;
    case KIND_FAULT:
        return m_Fault;
    case KIND_LOG:
        return m_Log;
    default:
        return m_AlarmHandle;
    }
}

std::string CConverterFile::MonthFolder(int month) const
{
    return m_strFolder + "/" + std::to_string(month);
}

// The year is no part of the path, which is what makes the files a ring: KIND_LOG, month 3, day 7
// is "3/log_7.db" below the drive's folder in every year.
std::string CConverterFile::DayFilePath(int kind, int month, int day) const
{
    return MonthFolder(month) + "/" + DayFilePrefix(kind) + std::to_string(day) + ".db";
}

// One drive takes the same path as several. The lock is held over both halves, so no other caller
// gets in between making the files and opening them.
enErrorMessage CConverterFile::Open(const std::string &projectFolder, const tagConverterInfo *info)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    return OpenMany(projectFolder, {{this, info}});
}

// "3" passes as a folder and "3/state_15.db" as a file; "13", "03/state_15.db" and anything two
// folders deep do not.
bool CConverterFile::IsOwnEntry(const std::string &relative, bool folder)
{
    const std::string_view path = relative;
    const size_t slash = path.find('/');
    if (slash != path.npos)
        return !folder && path.find('/', slash + 1) == path.npos && IsNumberIn(path.substr(0, slash), 1, 12) &&
               IsDayFileName(path.substr(slash + 1));
    if (folder)
        return IsNumberIn(path, 1, 12);
    // Temporary files and undo records begin with a backslash.
    return path[0] == '\\' || std::find(std::begin(OWN_FILES), std::end(OWN_FILES), path) != std::end(OWN_FILES);
}

enErrorMessage CConverterFile::OpenMany(const std::string &projectFolder, const std::vector<tagDriveToOpen> &drives)
{
    // Sized once and never grown, because groups keeps pointers to its elements.
    std::vector<std::vector<projfs::tagNewFile>> missing(drives.size());
    std::vector<projfs::tagWorkFiles> groups;
    for (size_t i = 0; i < drives.size(); ++i) {
        auto [file, info] = drives[i];
        std::vector<std::string> paths;
        // A drive that fails here ends the run before any missing file is made, though the folders
        // of earlier drives exist by then.
        if (enErrorMessage e = file->OpenFolder(projectFolder, info, paths); e != EM_SUCCESS)
            return e;
        AddEmptyFiles(paths, missing[i]);
        groups.push_back({file->m_strFolder, &missing[i]});
    }
    // The missing files of every drive are made at once.
    if (!projfs::ReplaceFiles(groups, false)) {
        // The files of all drives are made by one call, so its failure cannot be laid to one of
        // them. The first drive records it, which is the right one when Open passes a single
        // drive.
        CConverterFile *first = drives.front().first;
        return first->Failed(first->m_strFolder, EM_CREATE_FAILED);
    }
    for (auto [file, info] : drives)
        if (enErrorMessage e = file->OpenFiles(); e != EM_SUCCESS)
            return e;
    return EM_SUCCESS;
}

enErrorMessage CConverterFile::OpenFolder(const std::string &projectFolder, const tagConverterInfo *info,
                                          std::vector<std::string> &missing)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    m_strFailedFile.clear();
    // The arguments are checked before Close, so a bad call leaves an open drive open and changes
    // only m_strFailedFile.
    if (!info || projectFolder.empty() || !CProjectFile::IsValidName(info->strName))
        return EM_BAD_ARGUMENT;
    Close();
    std::string folder = projectFolder;
    // "/data/p//" becomes "/data/p"; the size test keeps a lone "/" from becoming empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    m_strFolder = folder + "/" + info->strName;
    // A link in place of the folder is refused: the store would write
    // wherever it points.
    if (!projfs::MakeRealDirectory(m_strFolder))
        return Failed(m_strFolder, EM_CREATE_FAILED);
    m_Info = *info;
    m_bOpen = true;
    // The date has to be set before the month folder and LiveFiles are used, since both build
    // paths from it. Setting m_nLatestStamp to today means that opening empties no old days; days
    // missed while the drive was closed are left to a call of EmptyDaysAfter.
    tagLocalDate today = GetLocalDate();
    m_nYear = today.nYear;
    m_nMonth = today.nMonth;
    m_nDay = today.nDay;
    m_nLatestStamp = MakeDateStamp(today);
    if (!projfs::MakeRealDirectory(MonthFolder(m_nMonth)))
        return Failed(MonthFolder(m_nMonth), EM_CREATE_FAILED);
    std::vector<std::string> present;
    // Recovery comes before the search for missing files, because it may still change what the
    // folder holds.
    projfs::RecoverWorkFolder(m_strFolder, &present);
    for (const char *name : OWN_FILES)
        if (std::find(present.begin(), present.end(), name) == present.end())
            missing.push_back(FolderFile(name));
    // Today's day files are listed whether they exist or not; AddEmptyFiles drops those that do.
    for (const auto &[file, path] : LiveFiles())
        missing.push_back(path);
    return EM_SUCCESS;
}

enErrorMessage CConverterFile::OpenFiles()
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // OWN_FILES is addressed by position from here on, so its order must stay config, runtime,
    // mark, modify.
    enErrorMessage e = m_Config.OpenBaseFile(FolderFile(OWN_FILES[0]), m_strFolder);
    if (e == EM_SUCCESS)
        e = ReadConfigType();
    if (e != EM_SUCCESS)
        return Failed(FolderFile(OWN_FILES[0]), e);
    if ((e = m_Runtime.Open(FolderFile(OWN_FILES[1]), false, m_strFolder)) != EM_SUCCESS)
        return Failed(FolderFile(OWN_FILES[1]), e);
    if ((e = m_Mark.Open(FolderFile(OWN_FILES[2]), false, m_strFolder)) != EM_SUCCESS)
        return Failed(FolderFile(OWN_FILES[2]), e);
    if ((e = m_Modify.Open(FolderFile(OWN_FILES[3]), false, m_strFolder)) != EM_SUCCESS)
        return Failed(FolderFile(OWN_FILES[3]), e);
    // Not cleared, since a drive opened again on the same day has to keep the records already made
    // that day.
    return OpenLive(false);
}

enErrorMessage CConverterFile::Failed(const std::string &path, enErrorMessage e)
{
    m_strFailedFile = path;
    return e;
}

std::string CConverterFile::FolderFile(const char *name) const
{
    return m_strFolder + "/" + name;
}

// Today's day files with their paths, in the order they are opened.
std::vector<std::pair<CDataFile *, std::string>> CConverterFile::LiveFiles()
{
    std::vector<std::pair<CDataFile *, std::string>> files;
    // On other models the alarm file is left out, m_AlarmHandle stays closed and AddAlarmHandle
    // returns false.
    for (int kind : {KIND_FAULT, KIND_STATE, KIND_ALARM_HANDLE, KIND_LOG})
        if (kind != KIND_ALARM_HANDLE || IsAlarmModel())
            files.emplace_back(&Live(kind), DayFilePath(kind, m_nMonth, m_nDay));
    return files;
}

// New files are made empty all at once, with one wait for the disk instead
// of one per file: a new drive makes eight. Their contents are flushed before
// a project file can name the drive; their names need not be, since a
// missing file is made again when the folder is opened.
enErrorMessage CConverterFile::CreateMissing(const std::vector<std::string> &paths)
{
    std::vector<projfs::tagNewFile> files;
    AddEmptyFiles(paths, files);
    // With nothing missing the call succeeds without touching the disk.
    if (files.empty() || projfs::ReplaceFiles(m_strFolder, files, false))
        return EM_SUCCESS;
    return EM_CREATE_FAILED;
}

// The way in after a day change; a first open has its files made by OpenMany, together with those
// of other drives, and calls OpenLive directly.
enErrorMessage CConverterFile::OpenLiveFiles(bool clear)
{
    std::vector<std::string> paths;
    for (const auto &[file, path] : LiveFiles())
        paths.push_back(path);
    enErrorMessage e = CreateMissing(paths);
    return e == EM_SUCCESS ? OpenLive(clear) : e;
}

// The live day files, which exist.
enErrorMessage CConverterFile::OpenLive(bool clear)
{
    for (const auto &[file, path] : LiveFiles())
        if (enErrorMessage e = file->Open(path, clear, m_strFolder); e != EM_SUCCESS)
            return Failed(path, e);
    return EM_SUCCESS;
}

void CConverterFile::CloseLiveFiles()
{
    m_Log.Close();
    m_Fault.Close();
    m_State.Close();
    m_AlarmHandle.Close();
}

enErrorMessage CConverterFile::ReadConfigType()
{
    m_strConfigType.clear();
    int length = m_Config.GetFileLength();
    // An empty file has no type yet. The type then counts as empty, and the first group starts at
    // byte 1, after its zero.
    if (length == 0)
        return EM_SUCCESS;
    char head[MAX_CONFIG_TYPE + 1];
    // One byte more than the longest type, so that the zero after 127 bytes of text still falls
    // into the buffer.
    int n = std::min(length, MAX_CONFIG_TYPE + 1);
    m_Config.ReadBaseFile(head, 0, n);
    for (int i = 0; i < n; ++i) {
        if (head[i] == '\0') {
            m_strConfigType.assign(head, size_t(i));
            return EM_SUCCESS;
        }
    }
    // Without a zero the start of the groups is unknown. The file is closed, so GetConfig answers
    // 0xFFFF and SaveConfigGroups refuses to write.
    m_Config.CloseBaseFile();
    return EM_INVALID_CONTENT;
}

// Frees the records that GetRuntime, GetMark and GetModify handed out and empties the files
// returned by the ByTime calls, so callers must let go of both first. With m_bOpen false, later
// date checks do nothing.
void CConverterFile::Close()
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    m_Log.Close();
    m_Runtime.Close();
    m_State.Close();
    m_Fault.Close();
    m_Mark.Close();
    m_Modify.Close();
    m_AlarmHandle.Close();
    m_Config.CloseBaseFile();
    for (CDataFile &slot : m_Cache)
        slot.Close();
    m_bOpen = false;
}

// A null pointer or an invalid name is ignored. m_strFolder keeps its value, so all paths still
// lead to the folder that was opened.
void CConverterFile::ModifyInfo(const tagConverterInfo *info)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    if (info && CProjectFile::IsValidName(info->strName))
        CopyConverterInfo(*info, m_Info);
}

void CConverterFile::SetDayChangedHook(std::function<void()> hook)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    m_DayChanged = std::move(hook);
}

void CConverterFile::SaveAs(const std::string &folder)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    if (!m_bOpen || folder.empty() || !CProjectFile::IsValidName(m_Info.strName))
        return;
    std::string base = folder;
    while (base.size() > 1 && base.back() == '/')
        base.pop_back();
    std::string dest = base + "/" + m_Info.strName;
    // A copy into the folder itself or below it would copy itself forever.
    if (projfs::IsSameOrInside(dest, m_strFolder) || !projfs::MakeRealDirectory(dest))
        return;
    std::vector<std::pair<std::string, std::string>> copies;
    for (const char *name : {"/runtime.db", "/mark.db", "/modify.db", "/config.db"})
        copies.emplace_back(m_strFolder + name, dest + name);
    CopyFiles(dest, copies);
    // Every day from 1 to 31 is tried in every month, as CopyFiles passes over what it cannot
    // read; 30 February simply has no file. Each month is a separate call, so its pending contents
    // are written before the next month is read.
    for (int month = 1; month <= 12; ++month) {
        std::string monthFolder = dest + "/" + std::to_string(month);
        // A month whose folder cannot be made is left out and the others are still copied.
        if (!projfs::MakeRealDirectory(monthFolder))
            continue;
        copies.clear();
        for (int day = 1; day <= 31; ++day)
            for (int kind = KIND_STATE; kind <= KIND_ALARM_HANDLE; ++kind)
                copies.emplace_back(DayFilePath(kind, month, day),
                                    monthFolder + "/" + DayFilePrefix(kind) + std::to_string(day) + ".db");
        CopyFiles(dest, copies);
    }
}

int CConverterFile::GetConfigSize()
{
    return Locked([&] { return m_Config.GetFileLength(); });
}

void CConverterFile::ConfigSaveAs(const std::string &path)
{
    Locked([&] { return m_Config.SaveAs(path); });
}

std::string CConverterFile::GetConfigType()
{
    return Locked([&] { return m_Config.IsOpen() ? m_strConfigType : std::string(); });
}

void CConverterFile::SetConfigType(const std::string &type)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // Cut at the first zero byte, because ReadConfigType would end the text there when the file is
    // opened again.
    std::string text = type.substr(0, type.find('\0'));
    // A longer text is refused, not shortened: with 128 bytes its zero would lie beyond the part
    // ReadConfigType searches.
    if (!m_Config.IsOpen() || text.size() > size_t(MAX_CONFIG_TYPE))
        return;
    m_Config.WriteBaseFile(text.c_str(), 0, int(text.size()) + 1);
    m_strConfigType = text;
}

unsigned short CConverterFile::GetConfig(int group, int index)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    if (!m_Config.IsOpen())
        return 0xFFFF;
    // The type text and its zero come first, then groups of 100 two-byte values. With the type
    // "ABC", value 5 of group 2 is at 3 + 1 + 400 + 10 = 414. The sum is made in long long so that
    // large arguments reach the range tests without overflowing.
    long long offset = (long long)m_strConfigType.size() + 1 + 200LL * group + 2LL * index;
    if (offset < 0)
        return 0;
    // The same value SaveConfigGroups puts into skipped groups, so a group never written reads
    // alike inside the file and beyond its end.
    if (offset + 2 > m_Config.GetFileLength())
        return 0xFFFF;
    unsigned char b[2];
    m_Config.ReadBaseFile(reinterpret_cast<char *>(b), int(offset), 2);
    // Low byte first on disk: 0x34, 0x12 is 0x1234.
    return static_cast<unsigned short>(b[0] | b[1] << 8);
}

void CConverterFile::getConfig(int group, unsigned short *buffer)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    if (!m_Config.IsOpen() || !buffer || group < 0)
        return;
    long long offset = (long long)m_strConfigType.size() + 1 + 200LL * group;
    // A group that is not wholly in the file is not read at all and the buffer keeps what it held.
    // Otherwise all 100 values are written, so the buffer needs room for them.
    if (offset + 200 > m_Config.GetFileLength())
        return;
    unsigned char b[200];
    m_Config.ReadBaseFile(reinterpret_cast<char *>(b), int(offset), 200);
    for (int i = 0; i < 100; ++i)
        buffer[i] = static_cast<unsigned short>(b[2 * i] | b[2 * i + 1] << 8);
}

bool CConverterFile::SaveConfig(const unsigned short *buffer, int group)
{
    return SaveConfigGroups(buffer, group, 1);
}

bool CConverterFile::SaveConfigGroups(const unsigned short *buffer, int firstGroup, int groupCount)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    // The count is compared with the groups left from firstGroup on, not added to it, so a huge
    // count cannot overflow: from group 250 on 6 groups fit, from 255 on just one.
    if (!m_Config.IsOpen() || !buffer || firstGroup < 0 || groupCount < 1 ||
        groupCount > MAX_CONFIG_GROUP + 1 - firstGroup)
        return false;
    const long long typeEnd = (long long)m_strConfigType.size(); // place of the type's zero byte
    const long long offset = typeEnd + 1 + 200LL * firstGroup;
    const long long length = m_Config.GetFileLength();
    // A block beyond the end goes to its own place: the gap takes the type
    // text (if it is not there yet) and 0xFFFF words for the missing groups.
    long long start = std::min(offset, length);
    std::string bytes;
    // In an empty file with no type, group 1 starts at 201: byte 0 becomes the type's zero and
    // bytes 1 to 200 become 0xFF, so group 0 reads as 0xFFFF throughout.
    for (long long p = start; p < offset; ++p)
        bytes.push_back(p < typeEnd ? m_strConfigType[size_t(p)] : p == typeEnd ? '\0' : char(0xFF));
    for (int i = 0; i < 100 * groupCount; ++i) {
        bytes.push_back(char(buffer[i] & 0xFF));
        bytes.push_back(char(buffer[i] >> 8));
    }
    // Gap and values go out in one call, starting at the old end of the file or inside it.
    m_Config.WriteBaseFile(bytes.data(), int(start), int(bytes.size()));
    return true;
}

// A record equal to one already in the list is not added again, and the call still returns true.
// The same holds for the other Add methods here.
bool CConverterFile::AddRuntime(const tagValueInfo &r)
{
    return Locked([&] { return m_Runtime.AddTip(r, true, true); });
}
// Duplicates are also looked for among the records passed in, not just in the list.
bool CConverterFile::AddRuntimes(const std::vector<tagValueInfo> &records)
{
    return Locked([&] { return m_Runtime.AddTips(records, true); });
}
// An index outside the list returns true as well, there being nothing to delete.
bool CConverterFile::DelRuntime(int i)
{
    return Locked([&] { return m_Runtime.DelTip(i); });
}
// The pointer leads into the list m_Runtime owns. It outlives the lock, but ends when that record
// is deleted or the drive is closed.
tagValueInfo *CConverterFile::GetRuntime(int i)
{
    return Locked([&] { return m_Runtime.GetTip(i); });
}
int CConverterFile::GetRuntimeCount()
{
    return Locked([&] { return m_Runtime.GetTipCount(); });
}
bool CConverterFile::AddMark(const tagValueInfo &r)
{
    return Locked([&] { return m_Mark.AddTip(r, true, true); });
}
bool CConverterFile::DelMark(int i)
{
    return Locked([&] { return m_Mark.DelTip(i); });
}
tagValueInfo *CConverterFile::GetMark(int i)
{
    return Locked([&] { return m_Mark.GetTip(i); });
}
int CConverterFile::GetMarkCount()
{
    return Locked([&] { return m_Mark.GetTipCount(); });
}
bool CConverterFile::AddModify(const tagValueInfo &r)
{
    return Locked([&] { return m_Modify.AddTip(r, true, true); });
}
bool CConverterFile::DelModify(int i)
{
    return Locked([&] { return m_Modify.DelTip(i); });
}
tagValueInfo *CConverterFile::GetModify(int i)
{
    return Locked([&] { return m_Modify.GetTip(i); });
}
int CConverterFile::GetModifyCount()
{
    return Locked([&] { return m_Modify.GetTipCount(); });
}
// The calls on faults, states, logs and alarm handling go through Today, so an index or count
// refers to the list of the date at that moment. Across midnight an index taken earlier no longer
// names the same record.
bool CConverterFile::AddFault(const tagValueInfo &r)
{
    return Today([&] { return m_Fault.AddTip(r, true, true); });
}
bool CConverterFile::DelFault(int i)
{
    return Today([&] { return m_Fault.DelTip(i); });
}
// Copied out under the lock, unlike GetRuntime, because a day change on another thread frees the
// live list. An index beyond the new list gives false.
bool CConverterFile::GetFault(int i, tagValueInfo &out)
{
    return Today([&] { return m_Fault.ReadTip(i, out); });
}
int CConverterFile::GetFaultCount()
{
    return Today([&] { return m_Fault.GetTipCount(); });
}
bool CConverterFile::AddState(const tagValueInfo &r)
{
    return Today([&] { return m_State.AddTip(r, true, true); });
}
bool CConverterFile::DelState(int i)
{
    return Today([&] { return m_State.DelTip(i); });
}
bool CConverterFile::GetState(int i, tagValueInfo &out)
{
    return Today([&] { return m_State.ReadTip(i, out); });
}
int CConverterFile::GetStateCount()
{
    return Today([&] { return m_State.GetTipCount(); });
}
bool CConverterFile::AddLog(const tagValueInfo &r)
{
    return Today([&] { return m_Log.AddTip(r, true, true); });
}
bool CConverterFile::DelLog(int i)
{
    return Today([&] { return m_Log.DelTip(i); });
}
bool CConverterFile::GetLog(int i, tagValueInfo &out)
{
    return Today([&] { return m_Log.ReadTip(i, out); });
}
int CConverterFile::GetLogCount()
{
    return Today([&] { return m_Log.GetTipCount(); });
}
bool CConverterFile::AddAlarmHandle(const tagValueInfo &r)
{
    return Today([&] { return m_AlarmHandle.AddTip(r, true, true); });
}
bool CConverterFile::DelAlarmHandle(int i)
{
    return Today([&] { return m_AlarmHandle.DelTip(i); });
}
bool CConverterFile::GetAlarmHandle(int i, tagValueInfo &out)
{
    return Today([&] { return m_AlarmHandle.ReadTip(i, out); });
}
int CConverterFile::GetAlarmHandleCount()
{
    return Today([&] { return m_AlarmHandle.GetTipCount(); });
}

// Today brings the stored date up to date first; ByTime depends on it to tell the live file from
// an older one.
const CDataFile *CConverterFile::GetStateByTime(int month, int day)
{
    return Today([&] { return ByTime(KIND_STATE, month, day); });
}
const CDataFile *CConverterFile::GetFaultByTime(int month, int day)
{
    return Today([&] { return ByTime(KIND_FAULT, month, day); });
}
const CDataFile *CConverterFile::GetLogByTime(int month, int day)
{
    return Today([&] { return ByTime(KIND_LOG, month, day); });
}
const CDataFile *CConverterFile::GetAlarmHandleByTime(int month, int day)
{
    return Today([&] { return ByTime(KIND_ALARM_HANDLE, month, day); });
}

const CDataFile *CConverterFile::ByTime(int kind, int month, int day)
{
    if (!m_bOpen || month < 1 || month > 12 || day < 1 || day > 31)
        return nullptr;
    // Today's file is answered from the live list and is not cached, so one file is not held twice
    // and records added later are seen.
    if (month == m_nMonth && day == m_nDay)
        return &Live(kind);
    int key = CacheKey(kind, month, day);
    for (CDataFile &slot : m_Cache)
        if (slot.GetIndex() == key)
            return &slot;
    // Slots are reused in the order they were loaded, not by when they were last asked for.
    CDataFile &slot = m_Cache[m_nCursor];
    slot.Close();
    if (!projfs::MakeRealDirectory(MonthFolder(month)))
        return nullptr;
    // A write of this session whose undo failed left its record behind.
    projfs::RecoverWorkFolder(m_strFolder);
    if (slot.Open(DayFilePath(kind, month, day), false, m_strFolder) != EM_SUCCESS)
        return nullptr;
    slot.SetIndex(key);
    // Moves on only after a successful load, so a slot whose file would not open is the first to
    // be used again.
    m_nCursor = (m_nCursor + 1) % CACHE_SIZE;
    return &slot;
}

void CConverterFile::Clear(int kind, int month, int day)
{
    // Needed because DayFilePrefix and Live would take any other number for the alarm kind.
    if (kind < KIND_STATE || kind > KIND_ALARM_HANDLE)
        return;
    Today([&] {
        if (month == m_nMonth && day == m_nDay) {
            Live(kind).ClearFile();
            return 0;
        }
        // Loads the file into a slot if it is not there yet. The result is const, so the loop
        // below finds the slot again by its key and empties it there.
        if (!ByTime(kind, month, day))
            return 0;
        for (CDataFile &slot : m_Cache)
            if (slot.GetIndex() == CacheKey(kind, month, day))
                slot.ClearFile();
        return 0;
    });
}

// Reports the change by its return value only; the hook is called by Today, not from here.
bool CConverterFile::CheckDate()
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    return CheckTime();
}

bool CConverterFile::CheckTime()
{
    if (!m_bOpen)
        return false;
    tagLocalDate today = GetLocalDate();
    const bool moved = today.nYear != m_nYear || today.nMonth != m_nMonth || today.nDay != m_nDay;
    if (moved) {
        // The old files are closed before the date moves and the new ones opened after it, because
        // LiveFiles takes its paths from m_nMonth and m_nDay.
        CloseLiveFiles();
        m_nYear = today.nYear;
        m_nMonth = today.nMonth;
        m_nDay = today.nDay;
        // Today's list is the live one now; a cached copy would go stale.
        for (int kind = KIND_STATE; kind <= KIND_ALARM_HANDLE; ++kind)
            for (CDataFile &slot : m_Cache)
                if (slot.GetIndex() == CacheKey(kind, m_nMonth, m_nDay))
                    slot.Close();
        if (!projfs::MakeRealDirectory(MonthFolder(m_nMonth)))
            return true;
        projfs::RecoverWorkFolder(m_strFolder);
        OpenLiveFiles(false);
    }
    // Moving past the latest day seen, the new day and any skipped one still
    // hold the records of a year before. A clock set back (and forward again)
    // empties nothing that was recorded. Emptying that failed is tried again
    // at the next call.
    const int stamp = MakeDateStamp(today);
    // With 10 March the latest day and 13 March today, the 11th, 12th and 13th are emptied. If the
    // clock then goes back to the 11th and forward to the 13th, nothing is; the 14th empties only
    // itself.
    if (stamp > m_nLatestStamp) {
        EmptyDaysAfter(m_nLatestStamp, stamp);
        // Reached only if no exception left the call above, which is what keeps the old stamp for
        // another try.
        m_nLatestStamp = stamp;
    }
    return moved;
}

void CConverterFile::EmptyDaysAfter(int lastStamp, int todayStamp)
{
    std::lock_guard<std::recursive_mutex> guard(m_Lock);
    if (!m_bOpen || !IsValidDateStamp(lastStamp) || !IsValidDateStamp(todayStamp))
        return;
    // Running day numbers step over month and year ends by themselves: from 31 December to 2
    // January gives 1 and 2 January.
    long last = DayNumber(SplitDateStamp(lastStamp));
    long today = DayNumber(SplitDateStamp(todayStamp));
    if (today <= last)
        return;
    // A year or more unused: every day of the ring, 29 February included.
    long first = last + 1, end = today + 1;
    if (today - last >= 366) {
        // Only month and day are used later, so any leap year serves: 366 days from 1 January name
        // each date of the ring once.
        first = DayNumber({2024, 1, 1});
        end = first + 366;
    }
    projfs::RecoverWorkFolder(m_strFolder);
    std::vector<std::string> batch;
    for (long n = first; n < end; ++n) {
        tagLocalDate d = DateOfDayNumber(n);
        // Files held open are emptied during this loop; the batch collects the paths of the others
        // for one write afterwards.
        EmptyDay(d.nMonth, d.nDay, batch);
    }
    const std::string &empty = EmptyContainer();
    std::vector<projfs::tagNewFile> files;
    for (const std::string &path : batch)
        files.push_back({path, empty.data(), empty.size()});
    if (!files.empty() && !projfs::ReplaceFiles(m_strFolder, files))
        projfs::Throw("create", m_strFolder);
}

void CConverterFile::EmptyDay(int month, int day, std::vector<std::string> &batch)
{
    EmptyDayFile(KIND_STATE, month, day, batch);
    EmptyDayFile(KIND_FAULT, month, day, batch);
    EmptyDayFile(KIND_LOG, month, day, batch);
    if (IsAlarmModel())
        EmptyDayFile(KIND_ALARM_HANDLE, month, day, batch);
}

// Files that no object holds open go into the batch, emptied together.
void CConverterFile::EmptyDayFile(int kind, int month, int day, std::vector<std::string> &batch)
{
    // Emptied through its own object, so that the list in memory and the file stay the same.
    // Replaced from outside, the file would be empty while the list still showed last year's
    // records.
    if (month == m_nMonth && day == m_nDay && Live(kind).IsOpen()) {
        Live(kind).ClearFile();
        return;
    }
    // A cached file is emptied through its slot for the same reason.
    for (CDataFile &slot : m_Cache) {
        if (slot.GetIndex() == CacheKey(kind, month, day)) {
            slot.ClearFile();
            return;
        }
    }
    // A day that has no file has nothing to empty; no need to create one.
    std::string path = DayFilePath(kind, month, day);
    if (!projfs::Exists(path))
        return;
    // Opened only to see whether it holds records. One that is already empty stays out of the
    // batch and costs no write.
    CFileBase file;
    if (file.OpenBaseFile(path, m_strFolder) == EM_SUCCESS && file.GetFileLength() > 0)
        batch.push_back(path);
}
