// The in-memory model of the configuration tables: the model list, and per
// (model, variant) the function-code groups, signal, status and alarm
// tables. Built once by the loader at start-up, read-only afterwards.
// Each table holds only the rows its file filled (CTableRows); a row not
// filled reads as the fresh record.
#pragma once

#include "COptionNodePool.h"
#include "CTableRows.h"

#include <QString>
#include <QStringView>

#include <cstddef>
#include <cstdint>
#include <list>

inline constexpr int MACHINE_LIST_SIZE = 100;
inline constexpr int FUNCODE_GROUP_COUNT = 50;
inline constexpr int FUNCODE_GROUP_SIZE = 100;
inline constexpr int FUNCODE_MAX_OPTIONS = 255;
inline constexpr int STATUS_TABLE_SIZE = 100;
inline constexpr int ALARM_TABLE_SIZE = 700;
inline constexpr int SIGNAL_TABLE_SIZE = 200;
inline constexpr int SIGNAL_MAX_TERMS = 8;

// One row of "MACHINE_LIST.db": one drive model.
struct tagMachineListItem {
    QString strModel;            // c0: key of the model's files and configurations
    int32_t nIdentRegisterEth = 0; // c1: identification register over UDP
    int32_t nIdentRegisterCom = 0; // c2: identification register over a serial line
    int32_t nControlRegister = 0;  // c3: run-control command register
    int32_t nCommErrorFamily = 0;  // c4: drive exception texts, family 1 or 2
    int32_t nRunStateScheme = 0;   // c5: run-state texts, scheme 1 or 2
    int32_t nHiddenGroup = 0;      // c6: group shown only in the hidden parameter mode
    int32_t nMessageRegister = 0;  // c7: a write acknowledged here shows a message
    int32_t nExceptionCode = 0;    // c8: exception code of a refused read (never 0)
    int32_t nFaultCodePos = 0;     // c9: current-fault code (KQ6600: g*100+i, else g<<8|i)
    int32_t nFaultRecordPos = 0;   // c10: first code of the fault record
    int32_t nFaultRecordCount = 0; // c11: codes in the fault record (at most 58, KQ6600 56)
    int32_t nControlMask = 0;      // c12: run-control buttons offered, bit i = button i
    int32_t nIdentValue = 0;       // c13: identification value; -1 accepts any
    int32_t nPasswordCode = 0;     // c14: the drive password code, group*256+index
    QString strSkipLanguages;      // c15: "EN,DE," - languages that do not load the model
};

// One option of an option list, or one description line.
struct tagFunCodeOption {
    char16_t szText[512];        // the whole line, its "value:" prefix included
    tagFunCodeOption *pNext;
    int16_t nValue;              // the option's value; 0 or -1 for description lines

    // new and delete of single nodes go through the nodes' own pool.
    static void *operator new(std::size_t bytes) { return COptionNodePool::Allocate(bytes); }
    static void operator delete(void *node) noexcept { COptionNodePool::Free(node); }
};
static_assert(sizeof(tagFunCodeOption) <= COptionNodePool::kNodeBytes);

// One function code. Column numbers of the FUNCODE table in brackets.
struct tagFunCode {
    int32_t nComRegister;        // [1] register on a serial link
    int32_t nEthRegister;        // [0] register on a UDP link
    int32_t nIndex;              // [2] the number after the "." of the code text
    char16_t szName[512];        // [3]
    char16_t szDefault[100];     // [4] factory default as text
    int32_t nAccess = 2;         // [6] 0 or 1 writable, 2 read only (a fresh record is read only)
    int32_t nReadMode;           // 2: never read from the drive (display type 3)
    int32_t nDisplayType;        // [7] 0 options, 1 scaled decimal, 2 hexadecimal, 3 masked
    tagFunCodeOption *pOptions;  // [11] owned list of nOptionCount nodes
    char16_t szUnit[20];         // [10]
    uint8_t nOptionCount;
    int16_t nScale;              // [5] never 0; |scale| = 10^decimals, negative = signed
    int32_t bMinIsCode;          // [8] the minimum names another code
    int32_t nMin;                // scaled minimum, or the named code as group << 16 | index
    int32_t bMaxIsCode;          // [9]
    int32_t nMax;
    char16_t szMin[20];          // [8] leading blanks removed
    char16_t szMax[20];          // [9] as in the cell
};

struct tagFunCodeGroup {
    CTableRows<tagFunCode, FUNCODE_GROUP_SIZE> codes; // filled from 0 in table order
    uint8_t count = 0;           // codes filled; 0 = the group is absent
    char16_t szName[200] = {};
};

// One status word the drive object polls. Columns in brackets.
struct tagStatusItem {
    int16_t nGroupDigits;        // [7] tens digit UDP, units digit serial: polling runs
    int16_t nLog;                // [8] 1: kept in the state records
    int32_t nEthRegister;        // [1]
    int32_t nComRegister;        // [2]
    char16_t szName[200];        // [3]
    char16_t szText[200];        // [4] shown beside the name (the unit)
    int16_t nScale;              // [5] never 0
    int32_t nPeriodDigits;       // [6] tens UDP, units serial: index into the period table
};

struct tagStatusTable {
    CTableRows<tagStatusItem, STATUS_TABLE_SIZE> items;
    int32_t count = 0;           // rows read; 0 when the table failed
};

// One fault or alarm code; the item for fault code n is item n - 1.
struct tagAlarmItem {
    int32_t nCode;               // [0]
    char16_t szName[200];        // [1]
    char16_t szText2[256];       // [2] at most 200 characters
    char16_t szText3[512];       // [3] with its continuation rows
    char16_t szText4[512];       // [4] with its continuation rows
};

struct tagAlarmTable {
    CTableRows<tagAlarmItem, ALARM_TABLE_SIZE> items;
    int32_t count = 0;
};

// One formula term; for conversion kinds 1 and 3 the first term holds
// {0, the fixed factor's float bits}.
struct tagSignalTerm {
    int32_t nKind;
    int32_t nValue;              // 1: the code as group << 16 | index
};

// One oscilloscope signal. Columns in brackets.
struct tagSignalItem {
    char16_t szName[100];        // [2]
    int16_t nScale;              // [3] negative: signed samples
    int16_t nRadix;              // display base, 10 after loading
    int32_t nValue6;             // [6] range maximum (raw)
    int32_t nValue7;             // [7] range minimum (raw)
    char16_t szUnit[8];          // [5] "NULL" stored as "-"
    int32_t nSignal;             // [0] signal id (the status register a serial link polls)
    int32_t nValue1;             // [1] slot register
    int32_t nValue10;            // [10] bit number of a bit row
    int32_t nValue13;            // [13] invertible flag
    int32_t nCode;               // [9] option code as group << 16 | index
    int32_t nFlag;               // [8] signal type: 0 word, 1 or 2 bit signal
    int32_t nKind;               // [11] conversion kind 0..6, 0: column 12 unused
    int32_t nTerms;              // [12] formula terms
    int16_t nValue4;             // [4] nominal value
    int32_t bHasFactor[SIGNAL_MAX_TERMS];
    float fFactor[SIGNAL_MAX_TERMS];
    tagSignalTerm terms[SIGNAL_MAX_TERMS];
};

struct tagSignalTable {
    int32_t nRows = 0;           // 0 when the table failed
    int32_t nFlagged = 0;        // rows whose signal type is not 0
    CTableRows<tagSignalItem, SIGNAL_TABLE_SIZE> items;
};

// The tables of one configuration. A base configuration owns its four
// tables; a variant holds its base's pointers and owns none.
struct tagMachineTables {
    tagFunCodeGroup groups[FUNCODE_GROUP_COUNT];
    tagFunCodeGroup extra;       // the run-control variables
    tagSignalTable *pEthSignal = nullptr;
    tagSignalTable *pComSignal = nullptr;
    tagStatusTable *pStatus = nullptr;
    tagAlarmTable *pAlarm = nullptr;
    uint8_t bValid = 0;          // every file of the configuration loaded and parsed
};

struct tagMachineConfig {
    tagMachineTables *pTables = nullptr; // owned
    QString strModel;
    QString strVariant;          // "" for the base tables
};

extern tagMachineListItem *g_pMachineListItems[MACHINE_LIST_SIZE];
extern std::list<tagMachineConfig *> g_MachineConfigList;

// The first configuration whose model and variant equal the arguments exactly.
tagMachineTables *FindMachineConfig(const QString &model, const QString &variant);
// The existing configuration, or a fresh one when the model list has the
// model; null otherwise.
tagMachineTables *GetOrAddMachineConfig(const QString &model, const QString &variant);
// A cleared tables block: fresh groups, no tables, not valid.
tagMachineTables *NewMachineTables();
// Frees the option lists (and with bBase the four tables) and clears bValid.
void FreeConfigTables(tagMachineTables *pTables, bool bBase);
// Frees one configuration: its tables, then the record.
void FreeMachineConfig(tagMachineConfig *pConfig);
// Frees every configuration and every model-list row.
void FreeAllMachineConfigs();
// The first model-list row of that model, or null.
tagMachineListItem *FindMachineListItem(const QString &model);

// Fixed-width text fields. Writes never pass the field: a longer text is
// cut at N - 1 characters, never inside a surrogate pair.
template <size_t N>
void SetFieldText(char16_t (&field)[N], QStringView text, size_t maxChars = N - 1)
{
    size_t n = static_cast<size_t>(text.size());
    if (maxChars > N - 1)
        maxChars = N - 1;
    if (n > maxChars) {
        n = maxChars;
        if (n > 0 && text[static_cast<qsizetype>(n - 1)].isHighSurrogate())
            --n;
    }
    for (size_t i = 0; i < n; ++i)
        field[i] = text[static_cast<qsizetype>(i)].unicode();
    field[n] = 0;
}

// Appends to a field; false (field unchanged) when the result would not fit.
template <size_t N>
bool AppendFieldText(char16_t (&field)[N], QStringView text)
{
    size_t len = 0;
    while (len < N && field[len])
        ++len;
    if (len + static_cast<size_t>(text.size()) > N - 1)
        return false;
    for (qsizetype i = 0; i < text.size(); ++i)
        field[len + static_cast<size_t>(i)] = text[i].unicode();
    field[len + static_cast<size_t>(text.size())] = 0;
    return true;
}

template <size_t N>
QString FieldText(const char16_t (&field)[N])
{
    size_t len = 0;
    while (len < N && field[len])
        ++len;
    return QString::fromUtf16(field, static_cast<qsizetype>(len));
}
