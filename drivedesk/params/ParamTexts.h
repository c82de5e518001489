// What the parameter views show of a function code: code texts, value and
// limit texts, row icons and colours, help lines and help contexts. No
// widget here: the group pages, the parameter tree and the change log ask
// these functions and put the answers into their lists.
#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

#include <cstdint>

class CMachine;
struct tagFunCode;
struct tagFunCodeGroup;

// Colours of the parameter lists (0x00BBGGRR, as the tree list takes them).
inline constexpr uint32_t PARAM_BACKGROUND = 0xFFEBDC;        // RGB(220,235,255)
inline constexpr uint32_t PARAM_ODD_ROWS = 0xF2EEEE;          // RGB(238,238,242)
inline constexpr uint32_t PARAM_VALUE_TEXT = 0x0000FF;        // RGB(255,0,0)
inline constexpr uint32_t PARAM_READ_ONLY_TEXT = 0x808080;    // RGB(128,128,128)
// A value not read from the drive since it came on line: never the drive's red.
inline constexpr uint32_t PARAM_UNREAD_VALUE_TEXT = 0xB4B4B4; // RGB(180,180,180)
inline constexpr uint32_t PARAM_EDITED_CELL = 0xC2FF81;       // RGB(129,255,194)
inline constexpr uint32_t PARAM_NEW_VALUE_CELL = 0xC6F9FF;    // RGB(255,249,198)

// Images of the parameter lists (bitmap 324).
inline constexpr int PARAM_IMAGE_GROUP_CLOSED = 0;
inline constexpr int PARAM_IMAGE_GROUP_OPEN = 1;
inline constexpr int PARAM_IMAGE_UNWATCHED = 7;
inline constexpr int PARAM_IMAGE_WATCHED = 8;
inline constexpr int PARAM_IMAGE_COUNT = 10;

// Help contexts: 10000 + the group; none selected.
inline constexpr int PARAM_HELP_GROUP_BASE = 10000;
inline constexpr int PARAM_HELP_NONE = 60000;

// Columns of the code lists (group page and parameter tree).
enum enCodeColumn {
    CODE_COL_MARK = 0,
    CODE_COL_CODE = 1,
    CODE_COL_NAME = 2,
    CODE_COL_VALUE = 3,
    CODE_COL_MIN = 4,
    CODE_COL_MAX = 5,
    CODE_COL_DEFAULT = 6,
    CODE_COL_UNIT = 7,
    CODE_COLUMN_COUNT = 8,
};

// "P%02d.%02d".
QString CodeText(int group, int index);
// A code text as the change records write it: the group is the number
// between the first character and the first ".", the index the number after
// it. False without a "." (both then -1).
bool ParseCodeText(QStringView text, int *group, int *index);
// The power-unit position of the medium-voltage model: 1-12 "A1".."A12",
// 13-24 "B1".., 25-36 "C1"..; every other value "0".
QString FormatUnitName(int value);

// The group of the drive's tables, or null (no tables, or group outside 0..49).
const tagFunCodeGroup *CodeGroup(const CMachine *pMachine, int group);
// The code record, or null: group outside 0..49 or index not below the
// group's count.
const tagFunCode *FindCode(const CMachine *pMachine, int group, int index);
// Number of codes of the group in the drive's tables; 0 when absent.
int CodeCount(const CMachine *pMachine, int group);
// The group the drive hides now (-1 while the hidden parameter mode is on).
int HiddenGroupOf(const CMachine *pMachine);
// True for the code the model list names as the drive's password code.
bool IsPasswordCode(const CMachine *pMachine, int group, int index);

// The row icon by access kind and read attribute.
int CodeRowImage(const tagFunCode &code);
// The change log's icon by access kind and read attribute.
int ChangeLogImage(const tagFunCode &code);
// Read-only codes are shown grey and never edited.
bool IsReadOnly(const tagFunCode &code);

// The value text every parameter view shows for the cached value: the
// password code "****", masked codes "****", option codes their option's
// text, and the medium-voltage model's unit positions (group 9, codes 12,
// 31, 50) and long readings (group 7, codes 2-4 from 10000 on) in their own
// forms; otherwise the drive's value text.
QString CodeValueText(const CMachine *pMachine, int group, int index);
// A code read with its group whose value has not come from the drive since
// it came on line: the list shows a default or an old value.
bool IsValueUnread(const CMachine *pMachine, int group, int index);
// The colour of the value cell: PARAM_VALUE_TEXT, or PARAM_UNREAD_VALUE_TEXT
// while the value is unread.
uint32_t ValueTextColor(const CMachine *pMachine, int group, int index);
// The same for another value of the code (a value of a parameter file).
QString CodeValueText(const CMachine *pMachine, int group, int index, uint16_t value);
// The option texts the drop-down editor offers: at most the code's option
// count and at most 100.
QStringList EditorOptionTexts(const tagFunCode &code);

// Minimum, maximum and default as shown: hexadecimal codes as "0x%04X" of
// the decimal number stored; texts that are no number stay as they are.
QString ShownLimitText(const tagFunCode &code, QStringView text);
QString MinimumText(const tagFunCode &code);
QString MaximumText(const tagFunCode &code);
QString DefaultText(const tagFunCode &code);
QString UnitText(const tagFunCode &code);
QString NameText(const tagFunCode &code);

// The title of a group page: "IDS_CFormViewMould_str15" with the group,
// " " and the group's name.
QString GroupPageTitle(const CMachine *pMachine, int group);
// The text of a group node of the parameter tree: "IDS_CDownloadDlg_str5"
// with the group, " " and the group's name.
QString GroupNodeText(const CMachine *pMachine, int group);
// The help list of a code: its head line, then its option texts.
QStringList CodeHelpLines(const CMachine *pMachine, int group, int index, bool english);
