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
void WriteAt(int fd, const std::string &path, const void *buffer, size_t length, long long position);
void SyncData(int fd, const std::string &path);

// Writes a complete new file beside the path, flushes it to disk and renames
// it over the path, so a crash leaves either the old or the new file.
// False when the new file cannot be created; other failures throw.
bool ReplaceFile(const std::string &path, const void *data, size_t length);
// ReplaceFile for many files with the same content, flushed to disk with one
// sync of the file system instead of one per file. Paths whose new file
// cannot be created are left as they are.
void ReplaceFiles(const std::vector<std::string> &paths, const void *data, size_t length);
// Reads a whole file; false when it cannot be opened (it may not exist).
bool ReadWholeFile(const std::string &path, std::vector<char> &bytes);
// ReadWholeFile then ReplaceFile; false when the source is missing or the
// destination cannot be created.
bool CopyFile(const std::string &from, const std::string &to);

bool Exists(const std::string &path);
bool IsDirectory(const std::string &path);
// Creates one folder; true when it exists afterwards.
bool MakeDirectory(const std::string &path);
// Deletes the folder name inside folder with everything below it, never
// following a symbolic link (a link is removed, not its target). A plain
// file of that name is left alone.
void RemoveTree(const std::string &folder, const std::string &name);
// True when path is folder itself or lies inside it (both made canonical, the
// part of path that does not exist yet taken as written).
bool IsSameOrInside(const std::string &path, const std::string &folder);

} // namespace projfs
