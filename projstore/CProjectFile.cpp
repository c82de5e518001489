/*
 * Turns a project's header and list of drives into one text with separators, and reads that text
 * back. The state in memory is m_Info, which owns its drive entries. An operation that saves
 * changes m_Info first, lets BuildText make the whole text from it and hands that to m_File, and
 * SaveOrUndo restores the old state if the save fails. Opening runs the other way, from
 * InitFileData through InitAllConverter to ParseEntry. Nothing is saved unless a file is open and
 * m_bWritable is set, which happens only after a create or open has got far enough.
 */
#include "projstore/CProjectFile.h"

#include <charconv>
#include <climits>
#include <cstring>
#include <memory>
#include <unistd.h>
#include <vector>

#include "FileSystem.h"
#include "WorkFolder.h"
#include "projstore/CFileException.h"
#include "projstore/LocalDate.h"

namespace {
constexpr std::string_view SEP_FIELD = "/*/";
constexpr std::string_view SEP_ENTRY = "/&/";
constexpr std::string_view SEP_VALUE = "/^/";

// Accepts only a text that is a number from end to end: "12" passes, while "12x", " 12", "+12" and
// a value too large for T fail. After a failure out may still have been changed, as "12x" leaves
// 12 in it.
template <class T> bool ParseDecimal(std::string_view s, T &out)
{
    if (s.empty())
        return false;
    const char *end = s.data() + s.size();
    auto r = std::from_chars(s.data(), end, out);
    return r.ec == std::errc() && r.ptr == end;
}

// Well-formed UTF-8: no stray or missing continuation byte, no overlong
// form, no surrogate, nothing above U+10FFFF.
bool IsUtf8(std::string_view text)
{
    for (size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        size_t length;
        uint32_t code;
        if (b < 0x80) {
            ++i;
            continue;
        }
        // Lead bytes 0xC0 and 0xC1 could only start overlong two-byte forms, so the range starts
        // at 0xC2 and the check after the loop needs no case for length 2.
        if (b >= 0xC2 && b <= 0xDF) {
            length = 2;
            code = b & 0x1F;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3;
            code = b & 0x0F;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4;
            code = b & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused here, which also keeps the loop
        // below from reading past the end.
        if (text.size() - i < length)
            return false;
        for (size_t k = 1; k < length; ++k) {
            const auto c = static_cast<unsigned char>(text[i + k]);
            if ((c & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and ends
            // as 0x20AC.
            code = (code << 6) | (c & 0x3F);
        }
        // The lead byte alone does not settle these cases: E0 80 80 is overlong, and F4 can reach
        // 0x13FFFF.
        if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
            (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}
} // namespace

void CopyConverterInfo(const tagConverterInfo &from, tagConverterInfo &to)
{
    to = from;
}

// With the flag off, closing an object that never opened anything writes nothing.
CProjectFile::CProjectFile() : m_bWritable(false) {}

CProjectFile::~CProjectFile()
{
    // A destructor cannot pass a failed write on; the file keeps what was
    // last saved (every save replaces it whole).
    try {
        CloseProject();
    } catch (const CFileException &) {
    }
    FreeConverters();
    m_File.CloseBaseFile();
}

// A name becomes a folder and file name and also a field of the project text. Refusing "/" keeps
// it inside its parent folder and free of separators, since each of them holds one. Names of only
// dots and blanks are refused because "." and ".." mean existing folders; ".a" is accepted.
bool CProjectFile::IsValidName(std::string_view name)
{
    if (name.empty() || name.size() > 255)
        return false;
    bool onlyDotsAndBlanks = true;
    for (char c : name) {
        auto u = static_cast<unsigned char>(c);
        if (c == '/' || c == '\\' || u < 0x20 || u == 0x7F)
            return false;
        if (c != '.' && c != ' ')
            onlyDotsAndBlanks = false;
    }
    // The project text is UTF-8: any other bytes would not read back.
    return !onlyDotsAndBlanks && IsUtf8(name);
}

// Copies at most size - 1 bytes and always ends the buffer with a zero: "abcdef" into 4 bytes
// gives "abc". A null or zero-sized buffer is left alone.
void CProjectFile::StringToChar(const std::string &text, char *buffer, size_t size)
{
    if (!buffer || size == 0)
        return;
    size_t n = std::min(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

void CProjectFile::CharToString(const char *text, std::string &out)
{
    out = text ? text : "";
}

// The project's folder and file names must fit the file system, or the
// create would fail half way.
static bool FitsFileSystem(const std::string &folder, const std::string &name)
{
    long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
    // pathconf gives -1 on an error or when there is no fixed limit; the usual constant then
    // serves.
    if (nameMax <= 0)
        nameMax = NAME_MAX;
    const size_t file = name.size() + 4; // "<name>.vkx"
    // The 2 counts the slashes before the project folder and before the file, and "<" leaves room
    // for the ending zero. With a limit of 255 a name may have 251 bytes, fewer than IsValidName
    // allows.
    return file <= size_t(nameMax) && folder.size() + 2 + name.size() + file < PATH_MAX;
}

enErrorMessage CProjectFile::CreateProject(const std::string &folder, const std::string &name,
                                           const tagConverterInfo *)
{
    if (folder.empty() || name.empty() || !IsValidName(name) || !FitsFileSystem(folder, name))
        return EM_BAD_ARGUMENT;
    // Comes after the argument check, so a refused name leaves the open project as it was.
    CloseProject();
    std::string projectFolder = folder;
    if (projectFolder.back() != '/')
        projectFolder += '/';
    projectFolder += name;
    // Must be asked before the folder is made: the clean-up below removes the whole tree, which is
    // allowed only for a folder this call created.
    const bool existed = projfs::Exists(projectFolder);
    if (!projfs::MakeDirectory(projectFolder))
        return EM_CREATE_FAILED;
    enErrorMessage e = EM_PROJECT_SAVE_FAILED;
    try {
        e = CreateProjectFile(projectFolder, name);
    } catch (const CFileException &) {
        // Closes the file and drops the half-made state without a date stamp, before the folder is
        // removed.
        CloseWithoutSave();
        if (!existed)
            projfs::RemoveTree(projfs::ParentFolder(projectFolder), name);
        throw;
    }
    // A folder made here for nothing is not left behind.
    if (e != EM_SUCCESS && !existed)
        projfs::RemoveTree(projfs::ParentFolder(projectFolder), name);
    return e;
}

bool CProjectFile::CanCreate(const std::string &folder, const std::string &name)
{
    return !folder.empty() && IsValidName(name) && FitsFileSystem(folder, name);
}

enErrorMessage CProjectFile::CreateWithDrives(const std::string &projectFolder, const std::string &name,
                                              const std::vector<const tagConverterInfo *> &drives)
{
    // Leaves m_Info empty, so the count used as an index below starts at 0. The open project is
    // closed even when the arguments are then refused.
    CloseProject();
    if (!IsValidName(name) || drives.empty() || drives.size() > size_t(tagProjectSaveInfo::MAX_CONVERTER))
        return EM_BAD_ARGUMENT;
    for (const tagConverterInfo *info : drives)
        if (!info || !IsStorable(*info))
            return EM_BAD_ARGUMENT;
    m_Info.strProjectName = name;
    m_strProjectName = name;
    // The list gets copies of its own; the caller keeps its entries. Reset frees the copies if the
    // file cannot be created.
    for (const tagConverterInfo *info : drives)
        m_Info.pConverterInfo[m_Info.nConverterCount++] = new tagConverterInfo(*info);
    const std::string path = projectFolder + "/" + name + ".vkx";
    const std::string text = BuildText(m_Info);
    enErrorMessage e = EM_CREATE_FAILED;
    try {
        e = m_File.CreateBaseFile(path, text.data(), int(text.size()));
    } catch (const CFileException &) {
        Reset();
        throw;
    }
    if (e != EM_SUCCESS) {
        Reset();
        return e;
    }
    m_strPath = path;
    m_bWritable = true;
    return EM_SUCCESS;
}

enErrorMessage CProjectFile::CreateProjectFile(const std::string &projectFolder, const std::string &name)
{
    m_Info.strProjectName = name;
    m_strProjectName = name;
    std::string path = projectFolder + "/" + name + ".vkx";
    enErrorMessage e = m_File.OpenBaseFile(path);
    if (e != EM_SUCCESS)
        return e;
    m_strPath = path;
    // Save refuses to work without an open file and this flag, so both come before the first text
    // is written.
    m_bWritable = true;
    if (Save())
        return EM_SUCCESS;
    CloseWithoutSave();
    return EM_PROJECT_SAVE_FAILED;
}

enErrorMessage CProjectFile::OpenProject(const std::string &path)
{
    CloseProject();
    // Temporary files a kill left in the project folder go first.
    projfs::RecoverWorkFolder(projfs::ParentFolder(path));
    enErrorMessage e = m_File.OpenBaseFile(path);
    if (e != EM_SUCCESS)
        return e;
    m_bWritable = false;
    if (!InitFileData()) {
        FreeConverters();
        return EM_INVALID_CONTENT;
    }
    // The entries left out live on only in this file, which the open's
    // date stamp is about to rewrite.
    if (!m_Dropped.empty())
        KeepDroppedCopy(path);
    m_strPath = path;
    // Set last: until the entries are read and the copy of dropped ones is kept, Save and
    // StampDate refuse, so a failed open cannot overwrite the file.
    m_bWritable = true;
    return EM_SUCCESS;
}

void CProjectFile::KeepDroppedCopy(const std::string &path)
{
    std::vector<char> bytes;
    if (!projfs::ReadWholeFile(path, bytes))
        projfs::Throw("open", path);
    m_strDroppedCopy = projfs::KeepCopy(path + ".dropped-", bytes.data(), bytes.size());
}

// Walks the whole array and not just the counted part, so a slot without an entry must be null.
void CProjectFile::FreeConverters()
{
    for (tagConverterInfo *&p : m_Info.pConverterInfo) {
        delete p;
        p = nullptr;
    }
    m_Info.nConverterCount = 0;
}

void CProjectFile::CloseWithoutSave()
{
    // CloseProject stamps the date only while this flag is set, so clearing it first skips that
    // save.
    m_bWritable = false;
    CloseProject();
}

// Closing a writable project rewrites its file with today's date. State and file are let go even
// if that save throws, and the exception then goes on to the caller.
void CProjectFile::CloseProject()
{
    try {
        if (m_File.IsOpen() && m_bWritable)
            StampDate(MakeDateStamp(GetLocalDate()));
    } catch (const CFileException &) {
        // Closed all the same; the file keeps what was last saved.
        Reset();
        throw;
    }
    Reset();
}

void CProjectFile::Reset()
{
    FreeConverters();
    m_File.CloseBaseFile();
    m_Info.nLastDate = 0;
    m_Info.strProjectName.clear();
    // The second header field of a new project starts with this text.
    m_Info.strMaxNameNum = "1";
    m_strProjectName.clear();
    m_strPath.clear();
    m_bWritable = false;
    m_Dropped.clear();
    m_strDroppedCopy.clear();
}

bool CProjectFile::StampDate(int stamp)
{
    if (!m_File.IsOpen() || !m_bWritable)
        return false;
    // Never moves back: a clock set back must not make days look unused.
    const int old = m_Info.nLastDate;
    if (stamp > m_Info.nLastDate)
        m_Info.nLastDate = stamp;
    // Saves even when the date did not move, which is how a change made in memory alone, such as
    // DelConverter's, reaches the file on closing.
    return SaveOrUndo([&] { m_Info.nLastDate = old; });
}

// Expects the change to be in m_Info already, because Save builds its text from there. Both a
// false result and an exception run undo, so memory does not stay ahead of the file.
template <class F> bool CProjectFile::SaveOrUndo(F undo)
{
    bool saved = false;
    try {
        saved = Save();
    } catch (const CFileException &) {
        undo();
        throw;
    }
    if (!saved)
        undo();
    return saved;
}

// Writes the 13 fields in the order in which ParseEntry reads them, each closed by "/^/", with one
// more in front and "/&/" at the end. A change of order or number must be made in both.
std::string CProjectFile::BuildEntry(const tagConverterInfo &c)
{
    // Stop bits come before parity in the text.
    std::string t(SEP_VALUE);
    // The address is written as a signed number because ParseEntry reads it into an int32_t:
    // 0xFFFFFFFE is stored as -2, whereas 4294967294 would be refused as out of range.
    for (const std::string &field :
         {c.strModel, c.strVersion, c.strName, std::to_string(c.nLinkType),
          std::to_string(int32_t(c.nIPAddress)), std::to_string(c.nPort), std::to_string(c.nOsciPort),
          std::to_string(c.nComPort), std::to_string(c.nStation), std::to_string(c.nBaud),
          std::to_string(c.nDataBits), std::to_string(c.nStopBits), std::string(1, c.cParity)})
        (t += field) += SEP_VALUE;
    return t += SEP_ENTRY;
}

bool CProjectFile::IsStorable(const tagConverterInfo &c)
{
    if (!IsValidName(c.strName))
        return false;
    // Texts next to the separators may form one ("&/" after "/^/"): the entry
    // must hold no separator of its own and read back as it was written.
    std::string entry = BuildEntry(c);
    std::string_view body(entry.data(), entry.size() - SEP_ENTRY.size());
    // A field separator inside an entry would end the header's fifth field early and cut off the
    // drives after it.
    if (body.find(SEP_ENTRY) != body.npos || body.find(SEP_FIELD) != body.npos)
        return false;
    // Catches what the search above cannot: the model "x/^" followed by "/^/" reads back as "x",
    // so the entry is refused.
    std::unique_ptr<tagConverterInfo> back(ParseEntry(body));
    return back && back->strModel == c.strModel && back->strVersion == c.strVersion &&
           back->strName == c.strName && back->cParity == c.cParity;
}

// Writes four header fields and then the drive list as a fifth. A project P without drives gives
// P, 1, 0, 0 and a fifth field that is just "/&/".
std::string CProjectFile::BuildText(const tagProjectSaveInfo &info)
{
    std::string t(SEP_FIELD);
    for (const std::string &field : {info.strProjectName, info.strMaxNameNum, std::to_string(info.nLastDate),
                                     std::to_string(info.nConverterCount)})
        (t += field) += SEP_FIELD;
    t += SEP_ENTRY;
    for (int i = 0; i < info.nConverterCount; ++i)
        if (info.pConverterInfo[i])
            t += BuildEntry(*info.pConverterInfo[i]);
    return t += SEP_FIELD;
}

bool CProjectFile::Save()
{
    if (!m_File.IsOpen() || !m_bWritable)
        return false;
    std::string text = BuildText(m_Info);
    return m_File.ReplaceBaseFile(text.data(), int(text.size())) == EM_SUCCESS;
}

// Passes on only the path, so changes in m_Info that were not saved are not handed over.
bool CProjectFile::SaveAs(const std::string &path)
{
    return m_File.SaveAs(path) == EM_SUCCESS;
}

bool CProjectFile::AddConverter(const tagConverterInfo *info)
{
    return info && AddConverters({info});
}

// Takes all the drives or none, and checks them all before touching the list. The caller must rule
// out names already listed: they are not looked for here, and the next open would keep the first
// entry and drop the second.
bool CProjectFile::AddConverters(const std::vector<const tagConverterInfo *> &infos)
{
    if (!m_File.IsOpen() || !m_bWritable)
        return false;
    if (infos.empty())
        return true;
    // With 250 drives listed, 6 places are left and a call with 7 is refused.
    if (infos.size() > size_t(tagProjectSaveInfo::MAX_CONVERTER - m_Info.nConverterCount))
        return false;
    for (const tagConverterInfo *info : infos)
        if (!info || !IsStorable(*info))
            return false;
    const int old = m_Info.nConverterCount;
    for (const tagConverterInfo *info : infos)
        m_Info.pConverterInfo[m_Info.nConverterCount++] = new tagConverterInfo(*info);
    return SaveOrUndo([&] {
        // New entries stand at the end, so removing from the back down to the old count restores
        // the list exactly.
        while (m_Info.nConverterCount > old) {
            tagConverterInfo *&last = m_Info.pConverterInfo[--m_Info.nConverterCount];
            delete last;
            last = nullptr;
        }
    });
}

int CProjectFile::IndexOf(const std::string &name) const
{
    for (int i = 0; i < m_Info.nConverterCount; ++i)
        if (m_Info.pConverterInfo[i] && m_Info.pConverterInfo[i]->strName == name)
            return i;
    return -1;
}

// The index must be that of a listed entry, and the caller owns what it gets. Later entries move
// up to leave no gap: taking 1 from A, B, C leaves A, C and a count of 2.
tagConverterInfo *CProjectFile::TakeConverter(int index)
{
    tagConverterInfo *taken = m_Info.pConverterInfo[index];
    const int n = m_Info.nConverterCount;
    for (int j = index; j + 1 < n; ++j)
        m_Info.pConverterInfo[j] = m_Info.pConverterInfo[j + 1];
    m_Info.pConverterInfo[n - 1] = nullptr;
    m_Info.nConverterCount = n - 1;
    return taken;
}

// The reverse of TakeConverter: makes room at index and takes ownership, so an undone delete keeps
// the order. The list must have a free place.
void CProjectFile::PutConverter(int index, tagConverterInfo *info)
{
    for (int j = m_Info.nConverterCount; j > index; --j)
        m_Info.pConverterInfo[j] = m_Info.pConverterInfo[j - 1];
    m_Info.pConverterInfo[index] = info;
    ++m_Info.nConverterCount;
}

// Changes memory only; the entry leaves the file with the next save. An unknown name also gives
// true.
bool CProjectFile::DelConverter(const std::string &name)
{
    const int i = IndexOf(name);
    if (i >= 0)
        delete TakeConverter(i);
    return true;
}

bool CProjectFile::DelConverterAndSave(const std::string &name)
{
    const int i = IndexOf(name);
    if (i < 0)
        return false;
    std::unique_ptr<tagConverterInfo> taken(TakeConverter(i));
    // On a failed save, release gives the entry back to the list; otherwise taken frees it on
    // return.
    return SaveOrUndo([&] { PutConverter(i, taken.release()); });
}

// The name is the key by which the entry is found, so this changes the other values but cannot
// rename a drive. An unknown name or an entry that cannot be stored changes nothing.
void CProjectFile::ModifyConverterInfo(const tagConverterInfo *info)
{
    if (!info || !IsStorable(*info))
        return;
    const int i = IndexOf(info->strName);
    if (i < 0)
        return;
    tagConverterInfo &c = *m_Info.pConverterInfo[i];
    const tagConverterInfo old = c;
    CopyConverterInfo(*info, c);
    SaveOrUndo([&] { c = old; });
}

bool CProjectFile::setMaxNameNum(const std::string &text)
{
    // Every separator holds "/"; a number needs none.
    if (!m_File.IsOpen() || text.find('/') != std::string::npos)
        return false;
    const std::string old = m_Info.strMaxNameNum;
    m_Info.strMaxNameNum = text;
    // A project that is not writable is refused inside Save, and the old text comes back.
    return SaveOrUndo([&] { m_Info.strMaxNameNum = old; });
}

bool CProjectFile::InitFileData()
{
    int length = m_File.GetFileLength();
    std::string text(size_t(length), '\0');
    m_File.ReadBaseFile(text.data(), 0, length);
    std::string_view t = text;
    if (t.substr(0, SEP_FIELD.size()) != SEP_FIELD)
        return false;
    size_t pos = SEP_FIELD.size();
    std::string_view fields[5];
    for (std::string_view &f : fields) {
        size_t next = t.find(SEP_FIELD, pos);
        // The fifth field needs its closing separator too, so a text cut off within the drive list
        // is refused.
        if (next == t.npos)
            return false;
        f = t.substr(pos, next - pos);
        pos = next + SEP_FIELD.size();
    }
    int32_t date = 0, count = 0;
    // The count must be a number, but it does not steer the reading: the drives are counted from
    // the entries found.
    if (!ParseDecimal(fields[2], date) || !ParseDecimal(fields[3], count))
        return false;
    m_Info.strProjectName = std::string(fields[0]);
    m_strProjectName = m_Info.strProjectName;
    m_Info.strMaxNameNum = std::string(fields[1]);
    m_Info.nLastDate = date;
    return InitAllConverter(fields[4]);
}

// Refuses the part by returning false, or skips single bad entries and notes them in m_Dropped. A
// list from which no drive is taken also gives false, which OpenProject answers with
// EM_INVALID_CONTENT.
bool CProjectFile::InitAllConverter(std::string_view part)
{
    FreeConverters();
    m_Dropped.clear();
    if (part.substr(0, SEP_ENTRY.size()) != SEP_ENTRY)
        return false;
    part.remove_prefix(SEP_ENTRY.size());
    int made = 0;
    size_t pos = 0;
    while (pos < part.size()) {
        size_t next = part.find(SEP_ENTRY, pos);
        if (next == part.npos)
            break;
        tagDroppedEntry why;
        std::unique_ptr<tagConverterInfo> c(InitOneConverter(part.substr(pos, next - pos), &why));
        pos = next + SEP_ENTRY.size();
        if (!c) {
            m_Dropped.push_back(why);
            continue;
        }
        // Names decide folders on disk, and more than 256 drives do not fit
        // the header: such a file is refused whole rather than cut down.
        if (!IsValidName(c->strName) || made == tagProjectSaveInfo::MAX_CONVERTER) {
            FreeConverters();
            return false;
        }
        // An entry that would not read back the same after a save, or a
        // second entry for a folder already listed: two objects on one
        // folder would empty each other's day files.
        if (!IsStorable(*c) || IndexOf(c->strName) >= 0) {
            why.strName = c->strName;
            why.nReason = IsStorable(*c) ? tagDroppedEntry::DUPLICATE : tagDroppedEntry::NOT_STORABLE;
            m_Dropped.push_back(why);
            continue;
        }
        m_Info.pConverterInfo[made++] = c.release();
        // Kept in step inside the loop because IndexOf searches only up to this count when it
        // looks for duplicates.
        m_Info.nConverterCount = made;
    }
    return made > 0;
}

tagConverterInfo *CProjectFile::InitOneConverter(std::string_view entry, tagDroppedEntry *why)
{
    return ParseEntry(entry, why);
}

// Returns a new entry that the caller owns, or null with the reason in why, if given. Text after
// the thirteenth field is ignored.
tagConverterInfo *CProjectFile::ParseEntry(std::string_view entry, tagDroppedEntry *why)
{
    tagDroppedEntry ignored;
    tagDroppedEntry &out = why ? *why : ignored;
    out = tagDroppedEntry();
    if (entry.substr(0, SEP_VALUE.size()) != SEP_VALUE)
        return nullptr;
    entry.remove_prefix(SEP_VALUE.size());
    std::vector<std::string_view> f;
    size_t pos = 0;
    while (f.size() < 13) {
        size_t next = entry.find(SEP_VALUE, pos);
        if (next == entry.npos)
            return nullptr;
        f.push_back(entry.substr(pos, next - pos));
        pos = next + SEP_VALUE.size();
        // Noted as soon as it is read, so an entry refused for a later field can still be reported
        // by name.
        if (f.size() == 3)
            out.strName = std::string(f[2]);
    }
    if (f[12].empty())
        return nullptr;
    auto c = std::make_unique<tagConverterInfo>();
    c->strModel = std::string(f[0]);
    c->strVersion = std::string(f[1]);
    c->strName = std::string(f[2]);
    int32_t ip = 0;
    int32_t *numbers[] = {&c->nLinkType, &ip, &c->nPort, &c->nOsciPort, &c->nComPort,
                          &c->nStation, &c->nBaud, &c->nDataBits, &c->nStopBits};
    // Fields 3 to 11 are the numbers, in the order of the array. A baud of "9600x" is reported as
    // field 9 with that text.
    for (int i = 0; i < 9; ++i) {
        if (!ParseDecimal(f[3 + i], *numbers[i])) {
            out.nReason = tagDroppedEntry::BAD_NUMBER;
            out.nField = 3 + i;
            out.strValue = std::string(f[3 + i]);
            return nullptr;
        }
    }
    c->nIPAddress = uint32_t(ip);
    c->cParity = f[12][0];
    return c.release();
}
