// Our layer in place of the window-system facilities the program uses.
#pragma once

#include "DialogControls.h"
#include "MessageBox.h"
#include "NumberText.h"
#include "PrivateProfile.h"
#include "TextFormat.h"
#include "WinMessage.h"
