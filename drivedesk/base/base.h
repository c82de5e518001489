// What every part of the program shares (Qt Core only): language texts,
// settings, the shared window messages and flags, the login checks.
#pragma once

#include "CLanguageList.h"
#include "LanguageText.h"
#include "LoginPassword.h"
#include "PackedCodes.h"
#include "PasswordHash.h"
#include "Settings.h"
#include "SharedMessages.h"
