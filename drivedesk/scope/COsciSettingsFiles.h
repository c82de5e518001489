// The oscilloscope's three settings files: "OsciColorSet.ocst" (the five
// chart colours, auto-save and its folder; in the project folder) and, per
// drive in the drive's folder, "OsSCaleHex.osh" (scale and display base of
// every signal row) and "OscMaxMinVal.omv" (upper and lower display limit of
// every row). 8-bit text, CR LF, a magic line first and "12345678" last; a
// reader takes a file only whole, and a file is always written whole.
#pragma once

#include "OsciData.h"

#include <QString>

struct tagOsciColorSettings {
    // Background, surround, text, ruler lines, grid: the file's order.
    COLORREF colors[5] = {OSCI_DEFAULT_BACK, OSCI_DEFAULT_FRAME, OSCI_DEFAULT_TEXT, OSCI_DEFAULT_CURSOR,
                          OSCI_DEFAULT_GRID};
    bool bAutoSave = false;
    QString strFolder;
};

class COsciSettingsFiles {
public:
    static constexpr const char *COLOR_FILE = "OsciColorSet.ocst";
    static constexpr const char *SCALE_FILE = "OsSCaleHex.osh";
    static constexpr const char *RANGE_FILE = "OscMaxMinVal.omv";

    static bool WriteColorSet(const QString &path, const tagOsciColorSettings &settings);
    // False, and *pSettings untouched, unless magic and end line are right.
    static bool ReadColorSet(const QString &path, tagOsciColorSettings *pSettings);
    // The present colours and auto-save settings, and storing them.
    static tagOsciColorSettings CurrentColorSet();
    static void ApplyColorSet(const tagOsciColorSettings &settings);
    // The colour file of the project folder, or every default (the folder
    // being the project folder) when it is missing or not whole.
    static void LoadColorSet(const QString &projectFolder);
    // The folder of the open project file; empty without a project.
    static QString ProjectFolder();
    // A drive's folder in the project folder; empty without a project.
    static QString DriveFolder(const QString &driveName);
    // A file of the folder; empty when the folder is (never the root).
    static QString FileIn(const QString &folder, const char *name);

    // Per-drive files over the rows of a signal table.
    static bool WriteScaleHex(const QString &path, const tagSignalTable &table);
    static bool ReadScaleHex(const QString &path, tagSignalTable *pTable);
    static bool WriteMaxMin(const QString &path, const tagSignalTable &table);
    static bool ReadMaxMin(const QString &path, tagSignalTable *pTable);

    // The folder line: Latin-1 unless it holds a character beyond it, then UTF-8.
    static QByteArray FolderBytes(const QString &folder);
    // UTF-8 when the bytes are valid UTF-8 with a multi-byte sequence, else Latin-1.
    static QString FolderText(const QByteArray &bytes);
};
