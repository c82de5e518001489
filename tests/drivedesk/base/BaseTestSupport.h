// Shared helpers of the program's tests, of every layer.
#pragma once

#include <QString>

// The text of a language key in the current language file.
QString Lang(const char *key);
