// POSIX file helpers shared by the file classes (not exported).
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace projfs {

// Owns one descriptor; the library holds none between operations, so that a
// project of 256 drives fits the default limit of 1,024 descriptors.
class Fd {
public:
    explicit Fd(int fd = -1) : m_fd(fd) {}
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    Fd(Fd &&other) noexcept : m_fd(other.m_fd) { other.m_fd = -1; }
    Fd &operator=(Fd &&other) noexcept;
    ~Fd();
    int get() const { return m_fd; }
    bool valid() const { return m_fd >= 0; }

private:
    int m_fd;
};

[[noreturn]] void Throw(const char *operation, const std::string &path);

// Opens an existing file for reading and writing; throws when that fails.
int OpenExisting(const std::string &path);

void ReadAt(int fd, const std::string &path, void *buffer, size_t length, long long position);
// Every file write of the library goes through here (and the write hook).
void WriteAt(int fd, const std::string &path, const void *buffer, size_t length, long long position);
void SyncData(int fd, const std::string &path);
void SyncFolder(const std::string &folder);
// Cuts an open file to a length; throws when that fails.
void Truncate(int fd, const std::string &path, long long length);

// Reads a whole file; false when it cannot be opened (it may not exist).
bool ReadWholeFile(const std::string &path, std::vector<char> &bytes);

bool Exists(const std::string &path);
bool IsDirectory(const std::string &path);
// Creates one folder; true when it exists afterwards (a link to one counts).
bool MakeDirectory(const std::string &path);
// Creates one folder; true when a folder that is not a link exists
// afterwards. Drive folders are made this way, so that a link planted in
// the project cannot lead the store's writes elsewhere.
bool MakeRealDirectory(const std::string &path);
// The folder part of a path (without its last "/"), "." when it has none.
std::string ParentFolder(const std::string &path);
// Deletes the folder name inside folder with everything below it, never
// following a symbolic link (a link is removed, not its target). A plain
// file of that name is left alone.
void RemoveTree(const std::string &folder, const std::string &name);
// Says whether an entry below a folder, by its path below it ("12",
// "12/state_20.db"), is one the store makes there.
using OwnEntryTest = bool (*)(const std::string &relative, bool folder);
enum class enTreeKind { Missing, File, Own, Foreign };
// What folder/name is, looked at without following a link at any level:
// missing, a plain file, a real folder holding only entries own accepts
// (plain files and folders), or anything else (a link among them).
enTreeKind ClassifyTree(const std::string &folder, const std::string &name, OwnEntryTest own);
// Removes the entries below folder/name that own accepts and every folder
// left empty by that, the folder itself included; anything else stays,
// together with the folders above it. Never follows a link.
void RemoveOwnTree(const std::string &folder, const std::string &name, OwnEntryTest own);
// True when path is folder itself or lies inside it (both made canonical, the
// part of path that does not exist yet taken as written).
bool IsSameOrInside(const std::string &path, const std::string &folder);

} // namespace projfs
