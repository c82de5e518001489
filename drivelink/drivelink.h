// DriveLink: shared links to drives over serial lines and UDP, their task
// queues and scheduler, and the link registry. The transports and the frame
// code behind them are the library's own and are not part of this interface.
#pragma once

#include "DriveLinkTypes.h"
#include "ComPortPath.h"
#include "CCommuManage.h"
#include "CCommuAction.h"
