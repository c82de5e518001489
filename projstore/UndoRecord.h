// The undo record of a write in place (not exported): what the write will
// overwrite, written before it and spoilt (or removed) after it is flushed.
// A write cut short by a kill, a full disk or an I/O error is undone from
// it, at once or, when even that fails, at the next open of the file.
//
// The record is not flushed: a killed process leaves its written bytes to
// the kernel, and a flush per write would cost more than the write itself.
#pragma once

#include <string>

#include "FileSystem.h"
#include "WorkFolder.h"

namespace projfs {

struct tagUndoRecord {
    std::string strName;     // the file, below its work folder
    long long nOldSize = 0;  // the file's size before the write
    long long nPosition = 0; // where the saved bytes lie
    std::string bytes;       // the bytes the write overwrites
};

// The record's bytes: magic, length, checksum, then the fields.
std::string EncodeUndo(const tagUndoRecord &record);
// False for anything EncodeUndo did not make whole (a record torn while it
// was written: the write it guards never began).
bool DecodeUndo(const std::string &bytes, tagUndoRecord &record);

// Removes the record once its write is flushed; throws when it cannot.
void RemoveUndo(const tagWorkName &name);
// Puts the saved bytes back and cuts the file to its old size, flushed.
void RestoreFrom(int fd, const std::string &path, const tagUndoRecord &record);
// A write's record kept in place between writes: each write overwrites the
// record of the one before and spoils it once flushed, so a file's writes
// make and remove no file (which would cost more than the write). A spoilt
// record never decodes; the next open of the work folder removes it.
//
// Writes the record (keptSize: the size of the one kept, -1 when none; a
// record of that size overwrites it in place) and answers its descriptor;
// throws (leaving no record) on failure.
Fd WriteKeptUndo(const tagWorkName &name, const tagUndoRecord &record, long long keptSize, long long &size);
// Spoils the record once its write is flushed; throws when it cannot.
void SpoilUndo(int fd, const tagWorkName &name);

// Applies the record at the path (a name below the work folder), if it is
// whole and names that file, then removes it.
void ApplyUndo(const std::string &workFolder, const std::string &recordName);

} // namespace projfs
