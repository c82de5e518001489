#include "FileSystem.h"

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "projstore/CFileException.h"

namespace projfs {

Fd::~Fd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

void Throw(const char *operation, const std::string &path)
{
    throw CFileException(operation, path, errno);
}

int OpenExisting(const std::string &path)
{
    int fd = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
    if (fd < 0)
        Throw("open", path);
    return fd;
}

void ReadAt(int fd, const std::string &path, void *buffer, size_t length, long long position)
{
    char *p = static_cast<char *>(buffer);
    while (length > 0) {
        ssize_t n = ::pread(fd, p, length, position);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Throw("read", path);
        if (n == 0) {
            errno = EIO; // the file shrank under us
            Throw("read", path);
        }
        p += n;
        length -= size_t(n);
        position += n;
    }
}

void WriteAt(int fd, const std::string &path, const void *buffer, size_t length, long long position)
{
    const char *p = static_cast<const char *>(buffer);
    while (length > 0) {
        ssize_t n = ::pwrite(fd, p, length, position);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Throw("write", path);
        p += n;
        length -= size_t(n);
        position += n;
    }
}

void SyncData(int fd, const std::string &path)
{
    if (::fdatasync(fd) != 0)
        Throw("flush", path);
}

static void SyncFolder(const std::string &folder)
{
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.valid() && ::fsync(dir.get()) != 0 && errno != EINVAL)
        Throw("flush", folder);
}

static std::string ParentFolder(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash + 1);
}

bool ReplaceFile(const std::string &path, const void *data, size_t length)
{
    std::string temp = path + ".new";
    {
        Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (!fd.valid())
            return false;
        WriteAt(fd.get(), temp, data, length, 0);
        if (::fsync(fd.get()) != 0)
            Throw("flush", temp);
    }
    if (::rename(temp.c_str(), path.c_str()) != 0) {
        int error = errno;
        ::unlink(temp.c_str());
        errno = error;
        Throw("replace", path);
    }
    SyncFolder(ParentFolder(path));
    return true;
}

void ReplaceFiles(const std::vector<std::string> &paths, const void *data, size_t length)
{
    std::vector<std::string> written;
    for (const std::string &path : paths) {
        std::string temp = path + ".new";
        Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
        if (!fd.valid())
            continue;
        WriteAt(fd.get(), temp, data, length, 0);
        written.push_back(path);
    }
    if (written.empty())
        return;
    {
        std::string first = written.front() + ".new";
        Fd fd(::open(first.c_str(), O_RDONLY | O_CLOEXEC));
        if (!fd.valid())
            Throw("open", first);
        if (::syncfs(fd.get()) != 0)
            Throw("flush", first);
    }
    std::vector<std::string> folders;
    for (const std::string &path : written) {
        std::string temp = path + ".new";
        if (::rename(temp.c_str(), path.c_str()) != 0) {
            int error = errno;
            ::unlink(temp.c_str());
            errno = error;
            Throw("replace", path);
        }
        std::string folder = ParentFolder(path);
        if (folders.empty() || folders.back() != folder)
            folders.push_back(folder);
    }
    for (const std::string &folder : folders)
        SyncFolder(folder);
}

bool ReadWholeFile(const std::string &path, std::vector<char> &bytes)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        Throw("stat", path);
    bytes.resize(size_t(st.st_size));
    ReadAt(fd.get(), path, bytes.data(), bytes.size(), 0);
    return true;
}

bool CopyFile(const std::string &from, const std::string &to)
{
    std::vector<char> bytes;
    return ReadWholeFile(from, bytes) && ReplaceFile(to, bytes.data(), bytes.size());
}

bool Exists(const std::string &path)
{
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0;
}

bool IsDirectory(const std::string &path)
{
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool MakeDirectory(const std::string &path)
{
    if (::mkdir(path.c_str(), 0755) == 0)
        return true;
    return errno == EEXIST && IsDirectory(path);
}

static void RemoveAt(int parent, const char *name)
{
    struct stat st {};
    if (::fstatat(parent, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return;
    if (!S_ISDIR(st.st_mode)) {
        ::unlinkat(parent, name, 0);
        return;
    }
    int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return;
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return;
    }
    std::vector<std::string> names;
    while (dirent *e = ::readdir(dir)) {
        std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    for (const std::string &n : names)
        RemoveAt(fd, n.c_str());
    ::closedir(dir);
    ::unlinkat(parent, name, AT_REMOVEDIR);
}

void RemoveTree(const std::string &folder, const std::string &name)
{
    Fd parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid())
        return;
    // Only a folder (or a link, which goes without its target): a plain file
    // of that name may be the project file itself.
    struct stat st {};
    if (::fstatat(parent.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        !(S_ISDIR(st.st_mode) || S_ISLNK(st.st_mode)))
        return;
    RemoveAt(parent.get(), name.c_str());
}

bool IsSameOrInside(const std::string &path, const std::string &folder)
{
    std::error_code ec;
    std::filesystem::path p = std::filesystem::weakly_canonical(path, ec);
    if (ec)
        return false;
    std::filesystem::path f = std::filesystem::weakly_canonical(folder, ec);
    if (ec)
        return false;
    std::string ps = p.lexically_normal().string(), fs = f.lexically_normal().string();
    while (ps.size() > 1 && ps.back() == '/')
        ps.pop_back();
    while (fs.size() > 1 && fs.back() == '/')
        fs.pop_back();
    if (ps == fs)
        return true;
    if (fs == "/")
        return true;
    return ps.size() > fs.size() && ps.compare(0, fs.size(), fs) == 0 && ps[fs.size()] == '/';
}

} // namespace projfs
