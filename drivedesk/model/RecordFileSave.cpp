#include "RecordFileSave.h"

#include "projstore/CDataFile.h"
#include "projstore/CFileException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

bool Sync(const QString &path, int flags)
{
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool synced = ::fsync(fd) == 0;
    ::close(fd);
    return synced;
}

bool WriteContainer(const QString &path, const CValueInfoList &records)
{
    try {
        CDataFile file;
        if (file.Open(QFile::encodeName(path).toStdString(), true) != EM_SUCCESS)
            return false;
        for (const tagValueInfo *r : records)
            if (r && !file.AddTip(*r, false, false))
                return false;
        const bool saved = file.Save();
        file.Close();
        return saved;
    } catch (const CFileException &) {
        return false;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace

bool SaveRecordFileWhole(const QString &path, const CValueInfoList &records)
{
    const QFileInfo target(path);
    if (target.fileName().isEmpty() || target.isDir())
        return false;
    // A folder of its own beside the target: the same file system (so the
    // rename replaces the target in one step), and whatever the store leaves
    // of a failed write goes with it.
    QTemporaryDir work(target.absoluteDir().filePath(QStringLiteral(".") + target.fileName() + QStringLiteral("-XXXXXX")));
    if (!work.isValid())
        return false;
    const QString written = work.filePath(QStringLiteral("records"));
    if (!WriteContainer(written, records) || !Sync(written, O_RDONLY))
        return false;
    if (std::rename(QFile::encodeName(written).constData(), QFile::encodeName(target.absoluteFilePath()).constData()) !=
        0)
        return false;
    // The rename itself reaches the disk with its folder.
    Sync(target.absolutePath(), O_RDONLY | O_DIRECTORY);
    return true;
}
