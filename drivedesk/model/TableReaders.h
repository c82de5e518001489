// Readers of the table files: each turns one loaded file (the loader's
// matrix of the file at that queue index) into the model. On the first bad
// cell the reader files the cell's message as the file's verdict
// (setResultBuffer) and returns -1; without a matrix it files the text of
// "IDS_CReadExcelConfigure_str1" and returns -1; otherwise 0. Whatever a
// failing reader filled stays; its configuration is discarded later.
#pragma once

#include "ConfigTables.h"

#include <QString>
#include <QStringList>

#include <string>

class CSheetReader;

// Language key of a reader message or marker: "IDS_CReadExcelConfigure_str<n>".
QString ReadExcelConfigureKey(int n);

// Keys beyond those of the original tables, for cells the readers refuse
// because they cannot be stored or used safely.
inline constexpr int READ_MSG_FAULT_RECORD_COUNT = 30; // MACHINE_LIST c11 outside 0..58 (KQ6600 0..56)
inline constexpr int READ_MSG_EXCEPTION_CODE = 31;     // MACHINE_LIST c8 is 0
inline constexpr int READ_MSG_MODEL_NAME = 32;         // MACHINE_LIST c0 holds a path separator
inline constexpr int READ_MSG_STATUS_PERIOD = 33;      // STATUS c6 not two digits 0..7

// Fault records hold at most 60 values: time, the fault words, then the codes.
inline constexpr int MAX_FAULT_RECORD_CODES = 58;
inline constexpr int MAX_FAULT_RECORD_CODES_KQ6600 = 56;

// The texts that mark group headers ("IDS_CReadExcelConfigure_str12") and the
// extra group ("_str16") in column 0, as UTF-8 like the cells; an empty text
// marks no row.
struct tagFunCodeMarkers {
    std::string group;
    std::string extra;
    // Reads the language file (each lookup does), so a loader takes them once.
    static tagFunCodeMarkers FromLanguage();
};


// The model list: a row that names a model the drive objects cannot use
// (see the READ_MSG_ keys above) leaves its slot empty and adds its cell's
// message to *pDropped; the other rows load. 0 whenever the file has data.
int ReadMachineList(CSheetReader &reader, int nFile, QStringList *pDropped = nullptr);
int ReadFunCodeTable(CSheetReader &reader, int nFile, tagMachineTables *pTables);
int ReadFunCodeTable(CSheetReader &reader, int nFile, tagMachineTables *pTables, const tagFunCodeMarkers &markers);
int ReadStatusTable(CSheetReader &reader, int nFile, tagStatusTable *pTable);
int ReadAlarmTable(CSheetReader &reader, int nFile, tagAlarmTable *pTable);
int ReadSignalTable(CSheetReader &reader, int nFile, tagSignalTable *pTable);
