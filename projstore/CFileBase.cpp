#include "projstore/CFileBase.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "FileSystem.h"
#include "UndoRecord.h"
#include "WorkFolder.h"
#include "projstore/CFileException.h"

const char CFileBase::MAGIC[MAGIC_SIZE + 1] = "VELK_STUDIO_FILE";

CFileBase::CFileBase() : m_bOpen(false), m_nLength(0), m_bInvert(true), m_nIndex(0), m_nKeptUndo(-1) {}

CFileBase::~CFileBase()
{
    CloseBaseFile();
}

enErrorMessage CFileBase::OpenBaseFile(const std::string &path, const std::string &workFolder)
{
    CloseBaseFile();
    m_bInvert = true;
    if (path.empty())
        return EM_BAD_ARGUMENT;
    const projfs::tagWorkName name = projfs::WorkNameOf(path, workFolder);
    // The owner of a work folder recovers all of it before opening its files.
    if (workFolder.empty())
        projfs::RecoverFile(name);
    projfs::Fd fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    if (!fd.valid() && errno == ENOENT && !projfs::Exists(path)) {
        char empty[2 * MAGIC_SIZE];
        std::memcpy(empty, MAGIC, MAGIC_SIZE);
        std::memcpy(empty + MAGIC_SIZE, MAGIC, MAGIC_SIZE);
        if (!projfs::ReplaceFile(name.strFolder, path, empty, sizeof empty))
            return EM_CREATE_FAILED;
        fd = projfs::Fd(::open(path.c_str(), O_RDWR | O_CLOEXEC));
    }
    if (!fd.valid())
        return EM_OPEN_FAILED;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        projfs::Throw("stat", path);
    if (!S_ISREG(st.st_mode))
        return EM_OPEN_FAILED;
    // Shorter than two magics, or a payload beyond a 32-bit length: not ours.
    if (st.st_size < 2 * MAGIC_SIZE || st.st_size - 2 * MAGIC_SIZE > INT_MAX)
        return EM_INVALID_CONTENT;
    if (!HasMagics(fd.get(), path, st.st_size))
        return EM_INVALID_CONTENT;
    m_strPath = path;
    m_strWork = name.strFolder;
    m_nLength = int(st.st_size - 2 * MAGIC_SIZE);
    m_bOpen = true;
    return EM_SUCCESS;
}

// Head and tail; a small file (most of a project's) in one read.
bool CFileBase::HasMagics(int fd, const std::string &path, long long size)
{
    char small[512];
    const char *tail = small + MAGIC_SIZE;
    if (size <= (long long)sizeof small) {
        projfs::ReadAt(fd, path, small, size_t(size), 0);
        tail = small + (size - MAGIC_SIZE);
    } else {
        projfs::ReadAt(fd, path, small, MAGIC_SIZE, 0);
        projfs::ReadAt(fd, path, small + MAGIC_SIZE, MAGIC_SIZE, size - MAGIC_SIZE);
    }
    return std::memcmp(small, MAGIC, MAGIC_SIZE) == 0 && std::memcmp(tail, MAGIC, MAGIC_SIZE) == 0;
}

void CFileBase::CloseBaseFile()
{
    // A spoilt record left by the last write; one that fails to go is
    // removed at the next open of the work folder.
    if (m_nKeptUndo >= 0)
        ::unlink(projfs::UndoPathOf(projfs::WorkNameOf(m_strPath, m_strWork)).c_str());
    m_nKeptUndo = -1;
    m_bOpen = false;
    m_nLength = 0;
    m_bInvert = true;
}

enErrorMessage CFileBase::WriteBaseFile(const char *buffer, int offset, int length)
{
    if (!m_bOpen)
        return EM_NOT_OPEN;
    if (!buffer || offset < 0 || length < 0)
        return EM_BAD_ARGUMENT;
    if (offset > m_nLength)
        offset = m_nLength;
    long long end = (long long)offset + length;
    if (end > INT_MAX)
        return EM_BAD_ARGUMENT;
    bool extends = end > m_nLength;
    std::vector<char> bytes(buffer, buffer + length);
    Change(bytes.data(), length);
    if (extends)
        bytes.insert(bytes.end(), MAGIC, MAGIC + MAGIC_SIZE);
    WriteInPlace(bytes, MAGIC_SIZE + (long long)offset);
    if (extends)
        m_nLength = int(end);
    return EM_SUCCESS;
}

// The bytes the write covers of the old file (payload and tail magic) go into
// an undo record first; a single write is not atomic, and a kill or a full
// disk can stop it at any byte. The record's file is kept, spoilt, for the
// next write until the file closes.
void CFileBase::WriteInPlace(const std::vector<char> &bytes, long long position)
{
    const projfs::tagWorkName name = projfs::WorkNameOf(m_strPath, m_strWork);
    const long long size = 2LL * MAGIC_SIZE + m_nLength;
    projfs::Fd fd(projfs::OpenExisting(m_strPath));
    projfs::tagUndoRecord undo;
    undo.strName = name.strName;
    undo.nOldSize = size;
    undo.nPosition = position;
    undo.bytes.resize(size_t(std::min<long long>((long long)bytes.size(), size - position)));
    projfs::ReadAt(fd.get(), m_strPath, undo.bytes.data(), undo.bytes.size(), position);
    // While the record guards the write, closing must not remove it.
    const long long kept = m_nKeptUndo;
    m_nKeptUndo = -1;
    long long recordSize = -1;
    projfs::Fd record = projfs::WriteKeptUndo(name, undo, kept, recordSize);
    try {
        projfs::WriteAt(fd.get(), m_strPath, bytes.data(), bytes.size(), position);
        projfs::SyncData(fd.get(), m_strPath);
        projfs::SpoilUndo(record.get(), name);
        m_nKeptUndo = recordSize;
    } catch (const CFileException &) {
        try {
            projfs::RestoreFrom(fd.get(), m_strPath, undo);
            projfs::RemoveUndo(name);
        } catch (const CFileException &) {
            // The file is not what this object holds of it any more; the
            // record stays and the next open puts the old bytes back.
            CloseBaseFile();
        }
        throw;
    }
}

enErrorMessage CFileBase::ReadBaseFile(char *buffer, int offset, int length)
{
    if (!m_bOpen)
        return EM_NOT_OPEN;
    if (!buffer || offset < 0 || length < 0 || (long long)offset + length > m_nLength)
        return EM_BAD_ARGUMENT;
    if (length == 0)
        return EM_SUCCESS;
    projfs::Fd fd(projfs::OpenExisting(m_strPath));
    projfs::ReadAt(fd.get(), m_strPath, buffer, size_t(length), MAGIC_SIZE + (long long)offset);
    Change(buffer, length);
    return EM_SUCCESS;
}

enErrorMessage CFileBase::ClearBaseFile()
{
    if (!m_bOpen)
        return EM_NOT_OPEN;
    if (m_nLength == 0)
        return EM_SUCCESS;
    return ReplaceBaseFile("", 0);
}

enErrorMessage CFileBase::ReplaceBaseFile(const char *payload, int length)
{
    if (!m_bOpen)
        return EM_NOT_OPEN;
    if (!payload || length < 0)
        return EM_BAD_ARGUMENT;
    const std::vector<char> bytes = Container(payload, length);
    if (!projfs::ReplaceFile(m_strWork, m_strPath, bytes.data(), bytes.size())) {
        errno = errno ? errno : EIO;
        projfs::Throw("create", projfs::TempPathOf(projfs::WorkNameOf(m_strPath, m_strWork)));
    }
    m_nLength = length;
    return EM_SUCCESS;
}

std::vector<char> CFileBase::Container(const char *payload, int length) const
{
    std::vector<char> bytes;
    bytes.reserve(size_t(length) + 2 * MAGIC_SIZE);
    bytes.insert(bytes.end(), MAGIC, MAGIC + MAGIC_SIZE);
    bytes.insert(bytes.end(), payload, payload + length);
    Change(bytes.data() + MAGIC_SIZE, length);
    bytes.insert(bytes.end(), MAGIC, MAGIC + MAGIC_SIZE);
    return bytes;
}

enErrorMessage CFileBase::CreateBaseFile(const std::string &path, const char *payload, int length)
{
    CloseBaseFile();
    if (path.empty() || !payload || length < 0)
        return EM_BAD_ARGUMENT;
    const std::vector<char> bytes = Container(payload, length);
    // A failure after the rename (the folder's flush) takes the new file
    // back, so that a failed create leaves none.
    const auto takeBack = [&] {
        std::vector<char> now;
        if (projfs::ReadWholeFile(path, now) && now == bytes)
            ::unlink(path.c_str());
    };
    enErrorMessage e = EM_CREATE_FAILED;
    try {
        if (!projfs::ReplaceFile(std::string(), path, bytes.data(), bytes.size())) {
            errno = errno ? errno : EIO;
            projfs::Throw("create", projfs::TempPathOf(projfs::WorkNameOf(path, std::string())));
        }
        e = OpenBaseFile(path);
    } catch (const CFileException &) {
        const int error = errno;
        takeBack();
        errno = error;
        throw;
    }
    if (e != EM_SUCCESS)
        takeBack();
    return e;
}

int CFileBase::GetFileLength() const
{
    return m_bOpen ? m_nLength : -1;
}

enErrorMessage CFileBase::FlushBaseFile()
{
    if (!m_bOpen)
        return EM_NOT_OPEN;
    projfs::Fd fd(projfs::OpenExisting(m_strPath));
    projfs::SyncData(fd.get(), m_strPath);
    return EM_SUCCESS;
}

enErrorMessage CFileBase::SaveAs(const std::string &path)
{
    if (!m_bOpen)
        return EM_NOT_OPEN;
    std::vector<char> bytes;
    if (!projfs::ReadWholeFile(m_strPath, bytes))
        projfs::Throw("open", m_strPath);
    if (path.empty() || !projfs::ReplaceFile(std::string(), path, bytes.data(), bytes.size()))
        return EM_CREATE_FAILED;
    return EM_SUCCESS;
}

void CFileBase::Change(char *buffer, int length) const
{
    if (!m_bInvert || !buffer)
        return;
    for (int i = 0; i < length; ++i)
        buffer[i] = char(~static_cast<unsigned char>(buffer[i]));
}
