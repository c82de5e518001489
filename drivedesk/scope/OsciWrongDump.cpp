/*
 * Turns the items of a refused packet into text and stores them under a name not yet in use. The
 * bytes are built once in memory, and the search for a free name then reuses them for each
 * attempt.
 */
#include "OsciWrongDump.h"

#include <QDir>
#include <QFile>

namespace {

// Names tried past the first before the dump is given up.
constexpr int DUMP_NAME_TRIES = 1000;

QString DumpName(const SYSTEMTIME &t, int number)
{
    return QString::asprintf("%04d%02d%02d%02d%02d%02d-%d-WrongOsc.ows", t.wYear, t.wMonth, t.wDay, t.wHour,
                             t.wMinute, t.wSecond, number);
}

} // namespace

QByteArray FormatWrongOscDump(const std::vector<tagEthernetOscilloBody> &items)
{
    QByteArray out = QString::asprintf("WrongOsci:%4d,", 0).toLatin1() + "\r\n";
    for (const tagEthernetOscilloBody &item : items) {
        out += QByteArray::number(item.Channel) + ',' + QByteArray::number(item.Sequence) + ',';
        for (uint16_t s : item.Sample)
            out += QByteArray::number(s) + ',';
        out += "\r\n";
    }
    return out;
}

QString WriteWrongOscDump(const QString &folder, const SYSTEMTIME &time, int *pNumber,
                          const std::vector<tagEthernetOscilloBody> &items)
{
    if (folder.isEmpty() || !pNumber)
        return QString();
    const QByteArray bytes = FormatWrongOscDump(items);
    // A taken name raises both counters, while success returns before the step, so *pNumber stays
    // at the number used. The next dump in the same second finds that name taken and moves on by
    // one.
    for (int tries = 0; tries < DUMP_NAME_TRIES; ++tries, ++*pNumber) {
        QFile file(QDir(folder).filePath(DumpName(time, *pNumber)));
        // NewOnly makes the open fail when the file exists, so testing for the name and creating
        // the file are one step.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            if (file.exists())
                continue;
            return QString(); // the folder cannot take a file: the dump is skipped
        }
        const bool written = file.write(bytes) == bytes.size();
        file.close();
        if (!written) {
            // A short write, such as on a full disk, must not leave a truncated dump behind.
            file.remove();
            return QString();
        }
        return file.fileName();
    }
    return QString();
}
