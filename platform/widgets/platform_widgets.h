// The widget part of our layer for the window-system facilities: message
// boxes, dialog controls with their ids and texts, the colour, folder and
// file dialogs, help files.
#pragma once

#include "platform_core.h"

#include "CommonDialogs.h"
#include "DialogControls.h"
#include "HelpFiles.h"
#include "MessageBox.h"
