// Temporary files and undo records (not exported). Each file of the store has
// a work folder that holds them: a drive's folder for every file of that
// drive, otherwise the file's own folder. Their names begin with a backslash,
// which no project or drive name may hold, so they never meet a drive's
// folder, and one look into a drive's folder finds every one left behind.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace projfs {

// A file as its work folder knows it: the folder and the path below it.
struct tagWorkName {
    std::string strFolder;
    std::string strName; // "config.db", "12/state_20.db"
};

// The file's place below the work folder; a path outside it (or an empty
// work folder) has its own folder as work folder.
tagWorkName WorkNameOf(const std::string &path, const std::string &workFolder);
std::string TempPathOf(const tagWorkName &name);
std::string UndoPathOf(const tagWorkName &name);

// One file to write whole: the path and the bytes (owned by the caller).
struct tagNewFile {
    std::string strPath;
    const void *pData;
    size_t nLength;
};

// Files of one work folder.
struct tagWorkFiles {
    std::string strWork;
    const std::vector<tagNewFile> *pFiles;
};

// Writes every file as a temporary file in its work folder, flushes them
// together (writeback of all is started before waiting for any, and the
// waits run side by side), then renames each over its path and flushes the
// folders (syncFolders: files that are new and empty can do without, a name
// lost in a power failure is made again at the next open). A kill leaves
// each file old or new. False when a temporary file cannot be created; other
// failures throw. Either way no temporary file is left.
bool ReplaceFiles(const std::vector<tagWorkFiles> &groups, bool syncFolders = true);
bool ReplaceFiles(const std::string &workFolder, const std::vector<tagNewFile> &files, bool syncFolders = true);
bool ReplaceFile(const std::string &workFolder, const std::string &path, const void *data, size_t length);

// Writes a flushed copy of the bytes under the first free name of
// "<stem>1", "<stem>2", ... (an existing file is never replaced; a kill
// leaves no half copy under such a name) and returns that name; a copy of
// the same bytes there already is returned instead. Throws when it cannot.
std::string KeepCopy(const std::string &stem, const void *data, size_t length);

// What an interrupted write left for one file: its undo record is applied
// and its temporary file removed.
void RecoverFile(const tagWorkName &name);
// The same for every file of a work folder, in one look at the folder; the
// names of the other entries go into names (when given).
void RecoverWorkFolder(const std::string &workFolder, std::vector<std::string> *names = nullptr);

} // namespace projfs
