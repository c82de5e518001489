// The optional login password that guards some commands, and the access code
// of the hidden parameter mode. Both live in setting.ini, section "Setting",
// as salted hashes ("PALO" and "ACCESS-CODE"); neither is ever kept in the
// clear. An empty or absent "PALO" means no password is set.
#pragma once

#include <QString>

// 1 after a successful login or when no password is set; never reset in a run.
extern bool g_bLoggedIn;

// "PALO" as stored ("Not Found" when absent).
QString ReadLoginPassword();

// True when a login password is set ("PALO" present and not empty).
bool IsLoginPasswordSet();

// True when entry is the login password; with no password set, only the
// empty entry matches. A value still in the old complemented form is
// accepted once and rewritten as a hash.
bool CheckLoginPassword(const QString &entry);

// Stores the hash of password, or the empty value (no password) for an empty
// one. False when setting.ini could not be written.
bool WriteLoginPassword(const QString &password);

// True when entry is the installation's access code ("ACCESS-CODE"); false
// when none is configured.
bool CheckAccessCode(const QString &entry);

// Longest password the dialogs accept, in UTF-16 units.
constexpr int LOGIN_PASSWORD_MAX_CHARS = 255;
