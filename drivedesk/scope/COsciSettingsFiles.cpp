/*
 * Converts settings between memory and their files. Each writer builds the whole content with
 * COsciFileWriter and passes it to Save; each reader parses into local storage and copies to the
 * caller's object only after the end line matched. The two per-row files share RowFile and
 * ReadRowFile and differ in magic and in the pair of item fields. CurrentColorSet and
 * ApplyColorSet move the colour settings from and to the globals, and LoadColorSet joins reading
 * and applying.
 */
#include "COsciSettingsFiles.h"

#include "COsciFileReader.h"
#include "COsciFileWriter.h"

#include "CProjectManage.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

#include <algorithm>
#include <vector>

namespace {

constexpr const char *COLOR_MAGIC = "VELKOsciColorSet20140731";
constexpr const char *SCALE_MAGIC = "VELKsSCaleHex";
constexpr const char *RANGE_MAGIC = "VELKMaxMin";
constexpr const char *END_LINE = "12345678";

bool Save(const QString &path, const QByteArray &bytes)
{
    if (path.isEmpty())
        return false;
    // QSaveFile replaces the target only at commit; a failed open or short write stops before it
    // and leaves the old file in place.
    QSaveFile out(path);
    return out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size() && out.commit();
}

int RowCount(const tagSignalTable &table)
{
    // Bounds the row count for writing and reading alike, so items is not indexed past
    // SIGNAL_TABLE_SIZE and a negative count means no rows.
    return std::clamp<int>(table.nRows, 0, SIGNAL_TABLE_SIZE);
}

// "index,a,b" per row between the magic and the end line.
QByteArray RowFile(const char *magic, const tagSignalTable &table, int32_t (*first)(const tagSignalItem &),
                   int32_t (*second)(const tagSignalItem &))
{
    COsciFileWriter w;
    w.Line(magic);
    for (int r = 0; r < RowCount(table); ++r)
        w.Line(QByteArray::number(r) + ',' + QByteArray::number(first(table.items[r])) + ','
               + QByteArray::number(second(table.items[r])));
    w.Line(END_LINE);
    return w.Data();
}

// The two values of every row, or false: a missing file, another magic, a
// negative index, a line count other than the table's rows, no end line.
bool ReadRowFile(const QString &path, const char *magic, int rows, std::vector<std::pair<int32_t, int32_t>> *pOut)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    COsciFileReader reader(&file);
    QByteArray line;
    if (!reader.ReadLine(&line, 256) || line != magic)
        return false;
    // The table decides how many lines are read. With one line too few the end line is taken as a
    // row and fails for lack of fields; with one too many the extra row stands where the end line
    // must be.
    for (int r = 0; r < rows; ++r) {
        if (!reader.ReadLine(&line, 256))
            return false;
        const QList<QByteArray> fields = line.split(',');
        // The index is not compared with r: values go to rows by their order in the file.
        if (fields.size() < 3 || fields[0].trimmed().toLongLong() < 0)
            return false;
        // toInt gives 0 for text that is not a number. Rows gathered before a later failure stay
        // in *pOut, so callers use it only after true.
        pOut->emplace_back(fields[1].trimmed().toInt(), fields[2].trimmed().toInt());
    }
    return reader.ReadLine(&line, 64) && line == END_LINE;
}

} // namespace

QByteArray COsciSettingsFiles::FolderBytes(const QString &folder)
{
    // One character above 0xFF turns the whole line to UTF-8, as Latin-1 has no byte for it.
    for (QChar c : folder)
        if (c.unicode() > 0xFF)
            return folder.toUtf8();
    return folder.toLatin1();
}

QString COsciSettingsFiles::FolderText(const QByteArray &bytes)
{
    bool multiByte = false;
    for (char c : bytes)
        multiByte = multiByte || (uint8_t(c) & 0x80);
    if (multiByte) {
        // Stateless makes a sequence cut off at the end count as an error. A lone byte E9 is
        // therefore refused here and read as Latin-1.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        const QString text = utf8(bytes);
        if (!utf8.hasError())
            return text;
    }
    return QString::fromLatin1(bytes);
}

bool COsciSettingsFiles::WriteColorSet(const QString &path, const tagOsciColorSettings &s)
{
    COsciFileWriter w;
    w.Line(COLOR_MAGIC);
    // The colours follow each other without line ends, and the auto-save line starts right after
    // the last one. The reader must take exactly as many values before it goes back to ReadLine.
    for (COLORREF c : s.colors)
        w.Int32(int32_t(c));
    w.Line(s.bAutoSave ? "TRUE" : "FALSE");
    w.Line(FolderBytes(s.strFolder));
    w.Line(END_LINE);
    return Save(path, w.Data());
}

bool COsciSettingsFiles::ReadColorSet(const QString &path, tagOsciColorSettings *pSettings)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    COsciFileReader reader(&file);
    QByteArray line, autoSave, folder;
    if (!reader.ReadLine(&line, 256) || line != COLOR_MAGIC)
        return false;
    tagOsciColorSettings s;
    for (COLORREF &c : s.colors) {
        int32_t v = 0;
        if (!reader.ReadInt32(&v))
            return false;
        c = COLORREF(v);
    }
    if (!reader.ReadLine(&autoSave, 256) || !reader.ReadLine(&folder, 1 << 16) || !reader.ReadLine(&line, 64)
        || line != END_LINE)
        return false;
    // Anything but the exact text TRUE reads as off.
    s.bAutoSave = autoSave == "TRUE";
    s.strFolder = FolderText(folder);
    *pSettings = s;
    return true;
}

tagOsciColorSettings COsciSettingsFiles::CurrentColorSet()
{
    tagOsciColorSettings s;
    s.colors[0] = g_clrOsciBack;
    s.colors[1] = g_clrOsciFrame;
    s.colors[2] = g_clrOsciText;
    s.colors[3] = g_clrOsciCursor;
    s.colors[4] = g_clrOsciGrid;
    s.bAutoSave = g_bOsciAutoSave != 0;
    // The lock guards the folder string; the colours and the flag are read before it is taken.
    std::lock_guard<std::mutex> lock(g_OsciAutoSaveLock);
    s.strFolder = g_OsciAutoSaveFolder;
    return s;
}

void COsciSettingsFiles::ApplyColorSet(const tagOsciColorSettings &s)
{
    g_clrOsciBack = s.colors[0];
    g_clrOsciFrame = s.colors[1];
    g_clrOsciText = s.colors[2];
    g_clrOsciCursor = s.colors[3];
    g_clrOsciGrid = s.colors[4];
    g_bOsciAutoSave = s.bAutoSave ? 1 : 0;
    std::lock_guard<std::mutex> lock(g_OsciAutoSaveLock);
    g_OsciAutoSaveFolder = s.strFolder;
}

void COsciSettingsFiles::LoadColorSet(const QString &projectFolder)
{
    tagOsciColorSettings s;
    // Set before reading, because a failed ReadColorSet leaves s alone and the defaults then go
    // out with this folder.
    s.strFolder = projectFolder;
    const QString path = FileIn(projectFolder, COLOR_FILE);
    if (!path.isEmpty())
        ReadColorSet(path, &s);
    ApplyColorSet(s);
}

bool COsciSettingsFiles::WriteScaleHex(const QString &path, const tagSignalTable &table)
{
    // The radix passes through uint16_t, so -1 is written as 65535; ReadScaleHex turns it back the
    // same way.
    return Save(path, RowFile(SCALE_MAGIC, table, [](const tagSignalItem &i) { return int32_t(i.nScale); },
                              [](const tagSignalItem &i) { return int32_t(uint16_t(i.nRadix)); }));
}

bool COsciSettingsFiles::WriteMaxMin(const QString &path, const tagSignalTable &table)
{
    return Save(path, RowFile(RANGE_MAGIC, table, [](const tagSignalItem &i) { return i.nValue6; },
                              [](const tagSignalItem &i) { return i.nValue7; }));
}

bool COsciSettingsFiles::ReadScaleHex(const QString &path, tagSignalTable *pTable)
{
    std::vector<std::pair<int32_t, int32_t>> rows;
    // All rows are read before the table is touched, so a file that breaks off halfway changes
    // nothing.
    if (!pTable || !ReadRowFile(path, SCALE_MAGIC, RowCount(*pTable), &rows))
        return false;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (tagSignalItem *item = pTable->items.Row(int(r))) {
            item->nScale = int16_t(rows[r].first);
            item->nRadix = int16_t(uint16_t(rows[r].second));
        }
    }
    return true;
}

bool COsciSettingsFiles::ReadMaxMin(const QString &path, tagSignalTable *pTable)
{
    std::vector<std::pair<int32_t, int32_t>> rows;
    // Takes the row count from the table the values go into, which therefore has to be set up
    // beforehand.
    if (!pTable || !ReadRowFile(path, RANGE_MAGIC, RowCount(*pTable), &rows))
        return false;
    for (size_t r = 0; r < rows.size(); ++r) {
        if (tagSignalItem *item = pTable->items.Row(int(r))) {
            item->nValue6 = rows[r].first;
            item->nValue7 = rows[r].second;
        }
    }
    return true;
}

QString COsciSettingsFiles::ProjectFolder()
{
    const QString path = g_ProjectManage.GetProjectPath();
    return path.isEmpty() ? QString() : QFileInfo(path).absolutePath();
}

QString COsciSettingsFiles::DriveFolder(const QString &driveName)
{
    const QString project = ProjectFolder();
    // An empty drive name would otherwise give the project folder itself with a trailing slash.
    return project.isEmpty() || driveName.isEmpty() ? QString() : project + u'/' + driveName;
}

QString COsciSettingsFiles::FileIn(const QString &folder, const char *name)
{
    return folder.isEmpty() ? QString() : folder + u'/' + QLatin1String(name);
}
