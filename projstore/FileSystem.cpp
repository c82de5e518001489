/*
 * Wraps the POSIX calls for reading, writing, syncing, making and deleting files. Reads and writes
 * go by explicit position and loop until the whole length is done; their failures are thrown with
 * the path and errno, while the deleting functions pass over theirs. The tree functions open the
 * parent folder and work relative to descriptors without following links, so a name swapped for a
 * link during a walk is not entered. One walker both judges a tree and empties it, so both apply
 * the same test.
 */
#include "FileSystem.h"

#include <atomic>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "projstore/CFileException.h"
#include "projstore/WriteHook.h"

namespace {
std::atomic<PFunWrite> g_WriteHook{nullptr};
} // namespace

void SetWriteHook(PFunWrite hook)
{
    g_WriteHook.store(hook);
}

namespace projfs {

Fd::~Fd()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

Fd &Fd::operator=(Fd &&other) noexcept
{
    // Without this test a self-move would close the descriptor and then lose it.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = other.m_fd;
        other.m_fd = -1;
    }
    return *this;
}

void Throw(const char *operation, const std::string &path)
{
    // errno is read only here, so callers come straight from the failed call; another call in
    // between could replace the reason.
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
        // pread may return less than asked: of 100 bytes wanted, a return of 60 moves p and
        // position on by 60 and leaves 40 for the next round.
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
    // Loaded once, so that one call sends all its pieces the same way even when the hook is
    // changed meanwhile. A hook has to answer as pwrite does: the bytes taken, or -1 with errno
    // set.
    const PFunWrite hook = g_WriteHook.load();
    while (length > 0) {
        ssize_t n = hook ? hook(fd, p, length, off_t(position)) : ::pwrite(fd, p, length, off_t(position));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            Throw("write", path);
        if (n == 0) {
            // Going on without progress could loop forever, and errno may hold an old value, so a
            // reason is set.
            errno = EIO;
            Throw("write", path);
        }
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

void SyncFolder(const std::string &folder)
{
    Fd dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // A folder that cannot be opened is passed over, and EINVAL is accepted as the answer of a
    // file system that cannot sync folders.
    if (dir.valid() && ::fsync(dir.get()) != 0 && errno != EINVAL)
        Throw("flush", folder);
}

void Truncate(int fd, const std::string &path, long long length)
{
    while (::ftruncate(fd, off_t(length)) != 0) {
        if (errno != EINTR)
            Throw("truncate", path);
    }
}

std::string ParentFolder(const std::string &path)
{
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos)
        return ".";
    // "/a/b" gives "/a", but "/a" has to give "/", where a plain cut would leave an empty string.
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

bool ReadWholeFile(const std::string &path, std::vector<char> &bytes)
{
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd.valid())
        return false;
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        Throw("stat", path);
    // The size is taken once: bytes appended later are not read, and a file cut short in between
    // makes ReadAt throw.
    bytes.resize(size_t(st.st_size));
    ReadAt(fd.get(), path, bytes.data(), bytes.size(), 0);
    return true;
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

// Looks first: opening a project finds its folders there.
bool MakeDirectory(const std::string &path)
{
    if (IsDirectory(path) || ::mkdir(path.c_str(), 0755) == 0)
        return true;
    // Another process may have made the folder between the look and mkdir. A plain file of that
    // name gives EEXIST too, hence the second look.
    return errno == EEXIST && IsDirectory(path);
}

bool MakeRealDirectory(const std::string &path)
{
    struct stat st {};
    if (::lstat(path.c_str(), &st) == 0)
        return S_ISDIR(st.st_mode);
    if (::mkdir(path.c_str(), 0755) == 0)
        return true;
    return errno == EEXIST && ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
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
    // The names are gathered first, since deleting while readdir runs leaves it open which entries
    // it still returns.
    std::vector<std::string> names;
    while (dirent *e = ::readdir(dir)) {
        std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    // fd now belongs to dir and closedir closes it, so the recursion has to finish before that. An
    // entry that cannot be deleted makes the final removal fail, and the folders above it stay
    // too.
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

namespace {
// Walks the folder (its descriptor is taken over) below the relative path;
// true when every entry is one own accepts. Removing, it deletes those and
// goes on past the others; looking only, it stops at the first other.
bool WalkOwn(int fd, const std::string &relative, OwnEntryTest own, bool remove)
{
    DIR *dir = ::fdopendir(fd);
    if (!dir) {
        ::close(fd);
        return false;
    }
    std::vector<std::string> names;
    while (dirent *e = ::readdir(dir)) {
        std::string n = e->d_name;
        if (n != "." && n != "..")
            names.push_back(n);
    }
    bool allOwn = true;
    for (const std::string &n : names) {
        // own is asked by the path from the top of the walk: "state_20.db" met inside "12" becomes
        // "12/state_20.db".
        const std::string path = relative.empty() ? n : relative + "/" + n;
        struct stat st {};
        const bool known = ::fstatat(fd, n.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0;
        const bool folder = known && S_ISDIR(st.st_mode);
        // known comes first, since st holds nothing useful after a failed fstatat. A link, pipe or
        // device is refused without asking own.
        if (!known || !(folder || S_ISREG(st.st_mode)) || !own(path, folder)) {
            allOwn = false;
            if (remove)
                continue;
            break;
        }
        if (!folder) {
            if (remove)
                ::unlinkat(fd, n.c_str(), 0);
            continue;
        }
        const int sub = ::openat(fd, n.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub < 0 || !WalkOwn(sub, path, own, remove)) {
            allOwn = false;
            if (!remove)
                break;
        }
        if (remove)
            ::unlinkat(fd, n.c_str(), AT_REMOVEDIR); // only when emptied
    }
    ::closedir(dir);
    return allOwn;
}

// The folder/name itself, opened as a real folder (not a link); -1 when it
// is not one (kind tells whether anything is there).
int OpenRealFolder(int parent, const std::string &name, enTreeKind &kind)
{
    struct stat st {};
    if (::fstatat(parent, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        kind = errno == ENOENT ? enTreeKind::Missing : enTreeKind::Foreign;
        return -1;
    }
    // A real folder is Foreign for now, the answer that stands if the open below fails;
    // ClassifyTree decides anew once the contents are walked.
    kind = S_ISREG(st.st_mode) ? enTreeKind::File : enTreeKind::Foreign;
    if (!S_ISDIR(st.st_mode))
        return -1;
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}
} // namespace

enTreeKind ClassifyTree(const std::string &folder, const std::string &name, OwnEntryTest own)
{
    // A folder that cannot be looked into holds nothing the store could
    // delete; making the drive's folder there fails with the system's reason.
    Fd parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid())
        return enTreeKind::Missing;
    enTreeKind kind;
    const int fd = OpenRealFolder(parent.get(), name, kind);
    if (fd < 0)
        return kind;
    // An empty folder counts as Own, as the walk finds nothing to refuse.
    return WalkOwn(fd, std::string(), own, false) ? enTreeKind::Own : enTreeKind::Foreign;
}

void RemoveOwnTree(const std::string &folder, const std::string &name, OwnEntryTest own)
{
    Fd parent(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!parent.valid())
        return;
    enTreeKind kind;
    const int fd = OpenRealFolder(parent.get(), name, kind);
    if (fd < 0)
        return;
    WalkOwn(fd, std::string(), own, true);
    ::unlinkat(parent.get(), name.c_str(), AT_REMOVEDIR);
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
    // A trailing slash would make equal folders differ; the size test keeps "/" itself from
    // becoming empty.
    while (ps.size() > 1 && ps.back() == '/')
        ps.pop_back();
    while (fs.size() > 1 && fs.back() == '/')
        fs.pop_back();
    if (ps == fs)
        return true;
    // The root already ends in the slash that the last test looks for after the prefix, so "/a"
    // would fail there.
    if (fs == "/")
        return true;
    // With the folder "/a/b", "/a/b/c" has a slash at index 4 and is inside, while "/a/bc" has a
    // "c" there and is not.
    return ps.size() > fs.size() && ps.compare(0, fs.size(), fs) == 0 && ps[fs.size()] == '/';
}

} // namespace projfs
