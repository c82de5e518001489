// The table-file format: UTF-8 CSV after RFC 4180 (comma separated, cells
// that hold a comma, a quote or a line break are quoted, a quote inside
// them doubled), an optional byte-order mark, lines ended by CR LF or LF.
// A line break inside a quoted cell becomes one LF. A line break at the end
// of the text does not start another row; an empty line is a row of one
// empty cell, so row numbers stay those a spreadsheet shows.
#pragma once

#include "CStdStringArray.h"

#include <string>
#include <string_view>

// Language keys of the loader's messages.
inline constexpr const char *SHEET_MSG_OPEN_FAILED = "IDS_CSheetReader_str1";
inline constexpr const char *SHEET_MSG_READ_FAILED = "IDS_CSheetReader_str2";
inline constexpr const char *SHEET_MSG_BAD_QUOTE = "IDS_CSheetReader_str3";
inline constexpr const char *SHEET_MSG_BAD_UTF8 = "IDS_CSheetReader_str4";
inline constexpr const char *SHEET_MSG_NOT_LOADED = "IDS_CSheetReader_str5";

// True when the bytes are well-formed UTF-8 (no overlong forms, no
// surrogates, nothing above U+10FFFF).
bool IsValidUtf8(std::string_view text);

// Parses a whole table file into out (cleared first). On a malformed text
// returns false with the language key of the fault in errorKey; out is
// then empty.
bool ParseCsvText(std::string_view text, CStdStringArray &out, std::string &errorKey);
