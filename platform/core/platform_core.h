// The core part of our layer for the window-system facilities: window
// handles and messages, ini files, number and text formatting (Qt Core only).
#pragma once

#include "CMessageSink.h"
#include "NumberText.h"
#include "PrivateProfile.h"
#include "TextFormat.h"
#include "WinMessage.h"
