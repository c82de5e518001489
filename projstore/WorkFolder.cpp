#include "WorkFolder.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <exception>
#include <fcntl.h>
#include <sys/stat.h>
#include <mutex>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "FileSystem.h"
#include "UndoRecord.h"

namespace projfs {

namespace {
const char TEMP_PREFIX[] = "\\new";
const char UNDO_PREFIX[] = "\\undo";

// Names below a work folder can be longer than a file name may be; a hash
// keeps the temporary names short and still one per file.
std::string HashName(const char *prefix, const std::string &name)
{
    uint64_t h = 0xcbf29ce484222325ULL; // FNV-1a
    for (unsigned char c : name) {
        h ^= c;
        h *= 0x100000001b3ULL;
    }
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", (unsigned long long)h);
    return std::string(prefix) + hex;
}

std::string Trimmed(std::string folder)
{
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    return folder;
}

bool StartsWith(const char *name, const char *prefix)
{
    return std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// Removes the temporary files of a batch that were not renamed; keeps errno.
void RemoveTemps(const std::vector<std::string> &temps, size_t from)
{
    int error = errno;
    for (size_t i = from; i < temps.size(); ++i)
        ::unlink(temps[i].c_str());
    errno = error;
}

// Writes the temporary file and starts its writeback; false when it cannot
// be created.
bool WriteTemp(const std::string &temp, const tagNewFile &file)
{
    Fd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0644));
    if (!fd.valid())
        return false;
    WriteAt(fd.get(), temp, file.pData, file.nLength, 0);
    // Only a start: the flushes below then wait for writes already on their way.
    ::sync_file_range(fd.get(), 0, 0, SYNC_FILE_RANGE_WRITE);
    return true;
}

void FlushTemp(const std::string &temp)
{
    Fd fd(::open(temp.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (!fd.valid())
        Throw("open", temp);
    SyncData(fd.get(), temp);
}

// Flushes side by side: the file system commits flushes that wait together
// as one, where one after another each waits for a commit of its own (2,048
// new files of a project took 0.2-2 s one by one, under 0.1 s sixteen at a
// time). The first failure is passed on once every flush has ended.
void FlushTemps(const std::vector<std::string> &temps)
{
    constexpr size_t FILES_PER_WORKER = 4, MAX_WORKERS = 16;
    const size_t workers = std::min(MAX_WORKERS, temps.size() / FILES_PER_WORKER);
    std::atomic<size_t> next{0};
    std::mutex lock;
    std::exception_ptr failure;
    auto work = [&] {
        for (size_t i; (i = next++) < temps.size();) {
            try {
                FlushTemp(temps[i]);
            } catch (...) {
                std::lock_guard<std::mutex> guard(lock);
                if (!failure)
                    failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    for (size_t i = 1; i < workers; ++i) {
        try {
            threads.emplace_back(work);
        } catch (const std::system_error &) {
            break; // fewer helpers; this thread does the rest
        }
    }
    work();
    for (std::thread &t : threads)
        t.join();
    if (failure)
        std::rethrow_exception(failure);
}
} // namespace

tagWorkName WorkNameOf(const std::string &path, const std::string &workFolder)
{
    const std::string work = Trimmed(workFolder);
    if (!work.empty() && path.size() > work.size() + 1 && path.compare(0, work.size(), work) == 0 &&
        path[work.size()] == '/')
        return {work, path.substr(work.size() + 1)};
    size_t slash = path.find_last_of('/');
    return {ParentFolder(path), slash == std::string::npos ? path : path.substr(slash + 1)};
}

std::string TempPathOf(const tagWorkName &name)
{
    return name.strFolder + "/" + HashName(TEMP_PREFIX, name.strName);
}

std::string UndoPathOf(const tagWorkName &name)
{
    return name.strFolder + "/" + HashName(UNDO_PREFIX, name.strName);
}

bool ReplaceFiles(const std::vector<tagWorkFiles> &groups, bool syncFolders)
{
    std::vector<const tagNewFile *> files;
    std::vector<std::string> temps;
    std::vector<tagWorkName> names;
    size_t renamed = 0;
    try {
        for (const tagWorkFiles &group : groups) {
            for (const tagNewFile &file : *group.pFiles) {
                names.push_back(WorkNameOf(file.strPath, group.strWork));
                temps.push_back(TempPathOf(names.back()));
                if (!WriteTemp(temps.back(), file)) {
                    temps.pop_back();
                    RemoveTemps(temps, 0);
                    return false;
                }
                files.push_back(&file);
            }
        }
        FlushTemps(temps);
        std::vector<std::string> folders;
        for (; renamed < files.size(); ++renamed) {
            const std::string &path = files[renamed]->strPath;
            if (::rename(temps[renamed].c_str(), path.c_str()) != 0)
                Throw("replace", path);
            // A whole new file: an undo record left for the old one is void.
            RemoveUndo(names[renamed]);
            std::string folder = ParentFolder(path);
            if (folders.empty() || folders.back() != folder)
                folders.push_back(folder);
        }
        for (const std::string &folder : folders)
            if (syncFolders)
                SyncFolder(folder);
    } catch (...) {
        RemoveTemps(temps, renamed);
        throw;
    }
    return true;
}

bool ReplaceFiles(const std::string &workFolder, const std::vector<tagNewFile> &files, bool syncFolders)
{
    return ReplaceFiles({{workFolder, &files}}, syncFolders);
}

bool ReplaceFile(const std::string &workFolder, const std::string &path, const void *data, size_t length)
{
    return ReplaceFiles(workFolder, {{path, data, length}});
}

std::string KeepCopy(const std::string &stem, const void *data, size_t length)
{
    // A copy of the same bytes made before serves again.
    for (int n = 1; n < 10000; ++n) {
        std::vector<char> old;
        const std::string path = stem + std::to_string(n);
        if (!Exists(path))
            break;
        if (ReadWholeFile(path, old) && old.size() == length && std::memcmp(old.data(), data, length) == 0)
            return path;
    }
    const std::string temp = TempPathOf(WorkNameOf(stem, std::string()));
    try {
        if (!WriteTemp(temp, {stem, data, length}))
            Throw("create", temp);
        FlushTemp(temp);
        for (int n = 1;; ++n) {
            const std::string path = stem + std::to_string(n);
            if (::link(temp.c_str(), path.c_str()) == 0) {
                ::unlink(temp.c_str());
                SyncFolder(ParentFolder(path));
                return path;
            }
            if (errno != EEXIST || n == 9999)
                Throw("create", path);
        }
    } catch (...) {
        ::unlink(temp.c_str());
        throw;
    }
}

void RecoverFile(const tagWorkName &name)
{
    const std::string undo = UndoPathOf(name);
    ApplyUndo(name.strFolder, undo.substr(name.strFolder.size() + 1));
    ::unlink(TempPathOf(name).c_str());
}

void RecoverWorkFolder(const std::string &workFolder, std::vector<std::string> *names)
{
    const std::string work = Trimmed(workFolder);
    std::vector<std::string> undos, temps;
    {
        DIR *dir = ::opendir(work.c_str());
        if (!dir)
            return;
        while (dirent *e = ::readdir(dir)) {
            if (e->d_name[0] != '\\') {
                if (names)
                    names->push_back(e->d_name);
                continue;
            }
            if (StartsWith(e->d_name, UNDO_PREFIX))
                undos.push_back(e->d_name);
            else if (StartsWith(e->d_name, TEMP_PREFIX))
                temps.push_back(e->d_name);
        }
        ::closedir(dir);
    }
    for (const std::string &name : undos)
        ApplyUndo(work, name);
    // A folder the user may not write keeps its stale temporary files; they
    // harm nothing, since every write makes its own afresh.
    for (const std::string &name : temps)
        ::unlink((work + "/" + name).c_str());
}

} // namespace projfs
