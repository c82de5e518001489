// Private-profile (ini) files with the semantics the program relies on:
// section and key names compare case-insensitively, values are trimmed and one
// pair of enclosing quotes (" or ') is stripped, the first of duplicate
// sections and keys wins, and a read returns at most bufferSize - 1
// characters, like a read into a buffer of that many characters.
//
// Files are read as UTF-16LE when they start with its byte-order mark, as
// UTF-8 (with or without mark) when they are valid UTF-8, and byte for byte
// (Latin-1) otherwise, so that a write never alters what it does not touch.
// A write changes one line, keeps every other line, comment, the order and
// the file's encoding, and replaces the file atomically.
#pragma once

#include <QString>

// Characters a read takes when the caller names no buffer size (999 and the
// terminator of the original buffers).
constexpr int DEFAULT_PROFILE_BUFFER = 1000;

// The value of key in section of the file, or defaultText when the file,
// the section or the key is absent (trailing blanks of the default are
// dropped). Both are cut to bufferSize - 1 characters.
QString GetPrivateProfileString(const QString &section, const QString &key,
                                const QString &defaultText, const QString &filePath,
                                int bufferSize = DEFAULT_PROFILE_BUFFER);

// The value read as a decimal integer (see DecimalToInt), or defaultValue
// when the key is absent.
int GetPrivateProfileInt(const QString &section, const QString &key, int defaultValue,
                         const QString &filePath);

// Writes key=value into section, adding the section and key when they are
// absent and creating the file when it does not exist. False when the file
// cannot be written, when the value cannot be stored in the file's encoding,
// or when a name or the value would break the line structure (a line break,
// a key with "=", a section name with "]"); the file is then unchanged.
bool WritePrivateProfileString(const QString &section, const QString &key,
                               const QString &value, const QString &filePath);

// True when the file is text these functions read as written (UTF-8, or
// UTF-16LE with its mark; not the byte-for-byte reading of other files) and
// holds the section.
bool IsTextProfileWithSection(const QString &section, const QString &filePath);
